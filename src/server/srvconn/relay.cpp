#include "server/srvconn/relay.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "platform/clock.h"
#include "server/srvconn/callerchat.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"

namespace {

constexpr int kDefaultQuitMs = 30 * 1000;
// The stop reason of a game ended by the server's own stop or restart.
const char* const kStopReason = "shutdown";

uint64_t Now() { return plat::TickCount64(); }

int MsUntil(uint64_t deadline) {
  uint64_t now = Now();
  return now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, 1u << 30));
}

}  // namespace

int DoorQuitMsFromText(const char* text) {
  int32_t ms = 0;
  if (text && TryParseInt(Trim(text), &ms) && ms > 0) return ms;
  return kDefaultQuitMs;
}

int DoorQuitMs() {
  // Read once, like the server minute: the environment must not be read
  // while another thread may be changing it for a program it starts.
  static const int ms = DoorQuitMsFromText(std::getenv("KELVSRV_DOOR_QUIT_MS"));
  return ms;
}

TDoorRelay::TDoorRelay(TTerm& term, int slot, const std::string& userName, int idleMs)
    : IdleMs(idleMs), term_(term), slot_(slot), user_(userName) {}

std::string TDoorRelay::Colour(const char* code) const {
  return term_.Ansi() ? std::string("\x1b[") + code + "m" : std::string();
}

namespace {

// Without a wake event (the system gave none) a relay looks for a kick this
// often, as it did before it could be woken.
constexpr int kUnwokenPassMs = 20;

// Output held after it went out is given back when it grew this large, so an
// idle player does not keep a burst's buffer.
constexpr size_t kKeptOutputCapacity = 4096;

// What one send gives a writable socket at least (the system reports
// writable only with far more room free than this).
constexpr size_t kSmallestSend = 512;

// The slot's wake registration for the length of one relay.
class TWakeRegistration {
 public:
  TWakeRegistration(int slot, plat::TWakeEvent* wake) : slot_(slot) { SetSlotWake(slot, wake); }
  ~TWakeRegistration() { SetSlotWake(slot_, nullptr); }
  TWakeRegistration(const TWakeRegistration&) = delete;
  TWakeRegistration& operator=(const TWakeRegistration&) = delete;

 private:
  int slot_;
};

}  // namespace

int TDoorRelay::Run(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir) {
  std::string error;
  if (!child_.Start(program, args, workDir, &error)) {
    startError_ = error.empty() ? std::string("unknown error") : error;
    Logf("[%d] unable to run %s: %s", slot_ + 1, program.c_str(), startError_.c_str());
    return -1;
  }
  {
    // Registered before the first look at the kick flag: a kick either came
    // before (the flag is seen) or finds the event.
    TWakeRegistration registered(slot_, &wake_);
    reason_ = Relay();
    if (!reason_.empty()) StopGame();
    MoveFinalOutput();
  }
  int code = -1;
  child_.Wait(-1, &code);
  return code;
}

std::string TDoorRelay::Over() {
  if (term_.Closed()) return "hung up";
  if (SlotKicked(slot_)) {
    const std::string notice = StopNotice();
    const bool stop = !notice.empty();
    out_ += "\r\n" + Colour("1;31") + (stop ? notice : "The sysop has closed this connection.") +
            Colour("0") + "\r\n";
    return stop ? kStopReason : "kicked";
  }
  if (IdleMs >= 0 && Now() - term_.LastInput() >= static_cast<uint64_t>(IdleMs)) {
    out_ += "\r\n" + Colour("1;31") + "Idle too long - goodbye." + Colour("0") + "\r\n";
    return "idle";
  }
  return std::string();
}

bool TDoorRelay::NoteExit(int ready) {
  if ((ready & plat::kDoorExited) && !exited_) exited_ = !child_.Running();
  return exited_;
}

std::string TDoorRelay::Relay() {
  for (;;) {
    if (NodeNeedsAttention(slot_)) AttendToSysop();
    TakeKeys();
    const std::string why = Over();
    if (!why.empty()) return why;
    if (exited_ && out_.empty() && (outEnded_ || child_.OutputWaiting() == 0)) return why;

    int want = 0;
    // The socket is read only when its keys have somewhere to go; until then
    // the caller's TCP window holds them back.
    if (!term_.HasInput() && keys_.size() < kMaxKeys) want |= plat::kDoorSocketIn;
    // One chunk of output at a time: the next is read from the game only
    // once the caller's socket has taken the last, so a caller who does not
    // read holds the game up, not the relay.
    if (!out_.empty())
      want |= plat::kDoorSocketOut;
    else if (!outEnded_)
      want |= plat::kDoorOutput;
    if (!keys_.empty() && inOpen_) want |= plat::kDoorInput;
    if (!exited_) want |= plat::kDoorExited;
    int ms = -1;
    if (IdleMs >= 0) ms = MsUntil(term_.LastInput() + static_cast<uint64_t>(IdleMs));
    if (!wake_.Valid() && (ms < 0 || ms > kUnwokenPassMs)) ms = kUnwokenPassMs;
    // A web caller's connection is kept alive through a quiet game.
    const int keep = term_.KeepAlive();
    if (keep >= 0 && (ms < 0 || keep < ms)) ms = keep;

    const int ready = plat::WaitForDoor(term_.Socket(), child_, want, ms, &wake_);
    NoteExit(ready);
    if (ready & plat::kDoorSocketOut) {
      Deliver(true);
      // A full chunk last time: the game is writing fast, and the pipe
      // likely holds more; read it now rather than wait for it again.
      if (lastReadFull_ && !outEnded_ && out_.empty()) ReadChunk();
    }
    if (ready & plat::kDoorOutput) ReadChunk();
    // Decodes telnet commands into the terminal's input; notices a hang-up.
    if (ready & plat::kDoorSocketIn) term_.Receive();
    TakeKeys();
    GiveKeys();
  }
}

void TDoorRelay::StopGame() {
  if (reason_ == kStopReason)
    Logf("[%d] %s: the server is shutting down; stopping the game", slot_ + 1, user_.c_str());
  else
    Logf("[%d] %s %s in a game", slot_ + 1, user_.c_str(), reason_.c_str());
  // End of input tells the game to save and quit; keys it never read go too.
  keys_.clear();
  child_.CloseInput();
  inOpen_ = false;

  const uint64_t deadline = Now() + static_cast<uint64_t>(std::max(QuitMs, 0));
  const uint64_t stallMs = static_cast<uint64_t>(std::max(StallMs, 0));
  uint64_t heldSince = 0;  // since when the output held has gone nowhere
  while (!exited_) {
    const int left = MsUntil(deadline);
    if (left <= 0) break;
    if (out_.empty()) {
      heldSince = 0;
    } else if (heldSince == 0) {
      heldSince = Now();
    } else if (Now() - heldSince >= stallMs) {
      // The caller takes nothing: from now on the game's last words are
      // read and dropped, so it is never held up writing them.
      term_.Close();
      out_.clear();
      heldSince = 0;
    }
    int want = plat::kDoorExited;
    if (!out_.empty())
      want |= plat::kDoorSocketOut;
    else if (!outEnded_)
      want |= plat::kDoorOutput;
    int ms = left;
    if (heldSince != 0) ms = std::min(ms, MsUntil(heldSince + stallMs));
    // No wake event here: the kick that set it is being answered.
    const int ready = plat::WaitForDoor(term_.Socket(), child_, want, ms);
    NoteExit(ready);
    if (ready & plat::kDoorOutput) ReadChunk();
    if (Deliver((ready & plat::kDoorSocketOut) != 0)) heldSince = 0;
  }
  if (!exited_ && child_.Running()) {
    Logf("[%d] game did not quit; stopping it", slot_ + 1);
    child_.Terminate(1);
  }
}

void TDoorRelay::AttendToSysop() {
  // Reset before the look: a kick after it sets the event again, and its
  // flag is read after this.
  wake_.Reset();
  TNodeWork work = TakeNodeWork(slot_, MessagesAtOnce);
  if (!work.Keys.empty()) term_.InjectInput(work.Keys);
  for (const std::string& m : work.Messages) out_ += MessageAtBottom(m, term_);
  if (!work.ChatWanted) return;
  // What the game said goes out first, so the screen kept is the caller's.
  if (!DeliverWithin(StallMs)) return;
  const std::string screen = NodeScreen(slot_);
  RunCallerChat(term_, slot_, &wake_);
  if (term_.Closed() || SlotKicked(slot_)) return;  // the kick's notice comes next
  // The caller's screen as the server last drew it, then the game is asked
  // to draw it properly (or the caller is asked to press a key).
  term_.Send(Colour("0") + (screen.compare(0, 4, "\x1b[2J") == 0 ? "" : "\x1b[2J\x1b[H") + screen);
  if (!RedrawKey.empty())
    keys_ += RedrawKey;
  else
    out_ += "\r\n" + Colour("1;33") + kBackToGameLine + Colour("0") + "\r\n";
}

void TDoorRelay::TakeKeys() {
  if (!term_.HasInput()) return;
  if (!inOpen_) {
    term_.TakeInput();  // the game has closed its input: keys go nowhere
    return;
  }
  keys_ += term_.TakeInput(kMaxKeys - keys_.size());
}

void TDoorRelay::GiveKeys() {
  if (keys_.empty() || !inOpen_) return;
  const int n = child_.WriteInputSome(keys_.data(), keys_.size());
  if (n < 0) {
    // The game no longer reads its input; a failed write is not an error.
    inOpen_ = false;
    keys_.clear();
    return;
  }
  keys_.erase(0, static_cast<size_t>(n));
}

int TDoorRelay::ReadChunk() {
  // Only the pages a read fills are touched, so a few bytes of echo cost a
  // few bytes of stack.
  char buf[kOutChunk];
  const int n = child_.ReadOutput(buf, sizeof buf, 0);
  if (n == 0) outEnded_ = true;
  lastReadFull_ = n == static_cast<int>(sizeof buf);
  if (n > 0 && !term_.Closed()) out_.append(buf, static_cast<size_t>(n));
  return n;
}

// Sends what is held, as much as the caller's socket takes now: never more
// than its free room, so a caller who stops reading cannot hold the relay in
// a send (a kick or a stall must still be seen).
bool TDoorRelay::Deliver(bool socketWritable) {
  if (out_.empty()) return false;
  if (term_.Closed()) {
    out_.clear();
    return false;
  }
  if (!socketWritable &&
      !(plat::WaitForDoor(term_.Socket(), child_, plat::kDoorSocketOut, 0) & plat::kDoorSocketOut))
    return false;
  // Half the room: every byte may go out doubled (telnet's IAC); a third for
  // a UTF-8 caller, who gets up to three bytes for each. A socket that
  // reports itself writable always has room for the smallest piece, so that
  // much (an echo, a line) goes without asking.
  size_t n = out_.size();
  if (n > kSmallestSend) {
    const size_t room = plat::SockSendRoom(term_.Socket()) / (term_.Utf8() ? 3 : 2);
    n = std::min(n, std::max(room, kSmallestSend));
  }
  if (n < out_.size()) {
    term_.Send(out_.substr(0, n));
    out_.erase(0, n);
    return true;
  }
  term_.Send(out_);
  if (out_.capacity() > kKeptOutputCapacity)
    std::string().swap(out_);
  else
    out_.clear();
  return true;
}

bool TDoorRelay::DeliverWithin(int ms) {
  const uint64_t deadline = Now() + static_cast<uint64_t>(std::max(ms, 0));
  while (!out_.empty()) {
    if (term_.Closed()) {
      out_.clear();
      break;
    }
    const int left = MsUntil(deadline);
    if (left <= 0) {
      term_.Close();  // stalled: the caller counts as gone
      out_.clear();
      return false;
    }
    const int ready = plat::WaitForDoor(term_.Socket(), child_, plat::kDoorSocketOut, left);
    Deliver((ready & plat::kDoorSocketOut) != 0);
  }
  return true;
}

void TDoorRelay::MoveFinalOutput() {
  size_t moved = 0;
  while (DeliverWithin(StallMs) && !outEnded_ && moved < kMaxFinalOutput) {
    const int n = ReadChunk();
    if (n <= 0) break;
    moved += static_cast<size_t>(n);
  }
  DeliverWithin(StallMs);
}

namespace {

// The redraw key of the game the session is playing; none for the set-up
// program (the slot names no game then).
std::string RedrawKeyFor(TConnThread& s) {
  const char letter = Slots().SlotCopy(s.Slot()).game;
  const TGameCfg* game = letter == ' ' ? nullptr : FindGame(s.Cfg(), letter);
  return game ? RedrawKeyBytes(game->RedrawKey) : std::string();
}

}  // namespace

int RunDoor(TConnThread& s, const std::string& program, const std::vector<std::string>& args,
            const std::string& workDir) {
  TDoorRelay relay(s.Term(), s.Slot(), s.User().Name, IdleTimeoutMs(s.Cfg()));
  relay.MessagesAtOnce = s.Cfg().NodeMessagesInGames;
  relay.RedrawKey = RedrawKeyFor(s);
  const int code = relay.Run(program, args, workDir);
  if (!relay.StartError().empty()) {
    s.Term().SendLine(s.Colour("1;31") + "The game could not be started.  Tell the sysop." +
                      s.Colour("0"));
    s.PressAnyKey();
  }
  return code;
}
