// The rlogin branch of the log-in. The handshake is read so that the door
// gets its acknowledgement and a clear refusal rather than a dead line.
#include "server/srvconn/session.h"
#include "server/srvutil/log.h"

bool TConnThread::RLoginLogin(int* requestedGame) {
  *requestedGame = -1;
  std::string clientUser, serverUser, termType;
  if (!term_->ReadRLogin(&clientUser, &serverUser, &termType)) return false;
  term_->Ansi = true;
  Logf("[%d] rlogin log-in is not available yet (%s)", slot_ + 1, term_->PeerAddress.c_str());
  term_->SendLine("KELV Server: rlogin log-in is not available here yet.");
  Pause(2000);
  return false;
}
