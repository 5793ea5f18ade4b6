// The log-in of a caller whose gateway has already met them: SSH checked the
// account's password, so the caller goes straight on; or the caller asked
// for a new account, and the sign-up screens come at once.
#include "server/srvconn/session.h"
#include "server/srvutil/log.h"
#include "server/srvutil/users.h"

std::string TConnThread::TakePresetName() {
  std::string name;
  name.swap(presetName_);
  return name;
}

bool TConnThread::GatewayLogin() {
  if (intro_.SignUp) {
    // The ordinary log-in screen, with "new" already given as the name.
    presetName_ = "new";
    return TelnetLogin();
  }
  // The account is read again: it may have changed since the gateway looked.
  TUser account;
  if (!FindUser(intro_.User, &account) || account.RLogin) return false;
  user_ = account;
  if (account.Disabled) {
    Term().SendLine(Colour("1;31") + "That account is disabled." + Colour("0"));
    Pause(1000);
    return false;
  }
  return true;
}
