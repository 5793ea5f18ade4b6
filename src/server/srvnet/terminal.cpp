#include "server/srvnet/terminal.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/cp437.h"

namespace {

using namespace telnet;

constexpr size_t kPollChunk = 2048;
constexpr size_t kRLoginChunk = 1024;
constexpr int kRLoginWaitMs = 500;
constexpr int kAnsiPollMs = 100;
constexpr int kEscapeKeyMs = 100;
// The longest wait for the rest of a UTF-8 character.
constexpr int kUtf8RestMs = 200;

// Milliseconds left until `deadline`, or 0 once it has passed.
int MsLeft(uint64_t deadline) {
  uint64_t now = plat::TickCount64();
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

bool IsDigitOrSemicolon(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// A cursor report ESC [ row ; col R that begins at `esc`: the index of its
// final R, or npos. A strict report has exactly two numbers; ANSI detection
// takes any run of digits and semicolons, as terminals vary. `col` gets the
// number after the last semicolon (0 when there is none).
size_t CursorReportEnd(const std::string& in, size_t esc, bool strict, int* col) {
  size_t i = esc + 2;
  size_t semi = std::string::npos;
  int semis = 0;
  while (i < in.size() && IsDigitOrSemicolon(in[i])) {
    if (in[i] == ';') {
      semi = i;
      ++semis;
    }
    ++i;
  }
  if (i >= in.size() || in[i] != 'R') return std::string::npos;
  if (strict && (semis != 1 || semi == esc + 2 || semi + 1 == i)) return std::string::npos;
  if (col) {
    int value = 0;
    if (semi != std::string::npos)
      for (size_t k = semi + 1; k < i && value < 100000; ++k) value = value * 10 + (in[k] - '0');
    *col = value;
  }
  return i;
}

}  // namespace

TTerm::TTerm(TSocketHandle sock, bool telnet, const std::string& peerAddress)
    : sock_(sock),
      telnet_(telnet),
      peerAddress_(peerAddress),
      decoder_(telnet),
      keys_([] { return plat::TickCount64(); }, kEscapeKeyMs) {
  lastInput_ = plat::TickCount64();
}

// The handle is released here and only here, by the owning thread: a kick
// from another thread merely shuts the connection down, so the descriptor
// number cannot be handed to a new caller while this session still uses it.
TTerm::~TTerm() {
  Close();
  CloseSocket(sock_);
  sock_ = kInvalidSocket;
}

bool TTerm::DeadlinePassed() const {
  const uint64_t d = deadline_;
  return d != 0 && plat::TickCount64() >= d;
}

int TTerm::SendBoundMs() const {
  const uint64_t d = deadline_;
  if (d == 0) return waits_.SendStallMs;
  return std::min(waits_.SendStallMs, MsLeft(d));
}

// What a THold gathers goes out once it reaches this much, so a long screen
// does not wait for its end (a socket takes at least this much at once).
constexpr size_t kHeldSendBytes = 16 * 1024;

// A send that stalls past its bound, or fails, ends the connection: the
// caller is gone as far as this session is concerned. Under a THold the
// bytes are only gathered.
bool TTerm::SendBytes(const std::string& bytes, bool mayHold) {
  if (mayHold && holds_ > 0) {
    held_ += bytes;
    if (held_.size() >= kHeldSendBytes) SendHeld();
    return !closed_;
  }
  const int bound = SendBoundMs();
  const bool sent =
      bound > 0 && (wire_ ? SendWired(wire_->Wrap(bytes), bound) : SendAll(sock_, bytes, bound));
  if (!sent) {
    Close();
    return false;
  }
  return true;
}

// The other sender holds the lock for at most its own send's bound, and a
// stop or a kick that ends the connection ends that send at once.
bool TTerm::SendWired(const std::string& wired, int bound) {
  std::lock_guard<std::mutex> lock(sendMu_);
  if (!SendAll(sock_, wired, bound)) return false;
  lastSend_ = plat::TickCount64();
  return true;
}

void TTerm::SetWire(std::unique_ptr<TTermWire> wire, const std::string& early) {
  wire_ = std::move(wire);
  early_ = early;
  lastSend_ = plat::TickCount64();
}

int TTerm::MsUntilKeepAlive() const {
  if (!wire_ || closed_) return -1;
  const int quiet = wire_->QuietMs();
  if (quiet <= 0) return -1;
  const uint64_t due = lastSend_ + static_cast<uint64_t>(quiet);
  return MsLeft(due);
}

bool TTerm::SendWiredOrClose(const std::string& wired) {
  const int bound = SendBoundMs();
  if (bound > 0 && SendWired(wired, bound)) return true;
  Close();
  return false;
}

int TTerm::KeepAlive() {
  const int due = MsUntilKeepAlive();
  if (due != 0) return due;
  SendWiredOrClose(wire_->KeepAlive());
  return MsUntilKeepAlive();
}

// The longest the goodbye's own send may take: the caller is leaving.
constexpr int kGoodbyeSendMs = 2000;

void TTerm::Finish() {
  if (wire_ && !closed_) {
    SendHeld();
    const std::string bye = wire_->Goodbye();
    if (!closed_ && !bye.empty() &&
        SendWired(bye, std::max(1, std::min(waits_.SendStallMs, kGoodbyeSendMs)))) {
      // The client answers the goodbye; until it has (or a moment has
      // passed) its bytes are read and dropped, so the connection does not
      // end in a reset that could cost the client the goodbye itself.
      const uint64_t end =
          plat::TickCount64() + static_cast<uint64_t>(std::max(wire_->GoodbyeWaitMs(), 0));
      uint8_t buf[kPollChunk];
      for (;;) {
        const int left = MsLeft(end);
        if (left <= 0 || plat::WaitReadable(sock_, left) != 1) break;
        const int n = plat::SockRecv(sock_, buf, sizeof buf);
        if (n < 1) break;
        std::string data, replies;
        if (!wire_->Unwrap(buf, static_cast<size_t>(n), &data, &replies)) break;
      }
    }
  }
  Close();
}

void TTerm::Close() {
  if (closed_.exchange(true)) return;
  // Shutting down wakes a session thread that waits in Poll on this socket.
  if (IsValidSocket(sock_)) plat::SockShutdown(sock_);
}

void TTerm::SendHeld() {
  if (held_.empty()) return;
  std::string bytes;
  bytes.swap(held_);
  if (!closed_) SendBytes(bytes, false);
}

void TTerm::Send(const std::string& raw) {
  if (tap_ && !Closed()) tap_->Copy(raw, Rows(), Cols());
  SendText(raw, true);
}

void TTerm::SendFromElsewhere(const std::string& raw) { SendText(raw, false); }

void TTerm::SendText(const std::string& raw, bool mayHold) {
  if (closed_ || raw.empty()) return;
  // A UTF-8 caller gets a translated copy; everyone else the bytes as they
  // are, copied only when an IAC must be doubled.
  std::string translated;
  const bool utf8 = utf8_;
  if (utf8) translated = ForCaller(raw);
  const std::string& text = utf8 ? translated : raw;
  const char iac = static_cast<char>(kIAC);
  size_t at = telnet_ ? text.find(iac) : std::string::npos;
  if (at == std::string::npos) {
    SendBytes(text, mayHold);
    return;
  }
  std::string wire;
  wire.reserve(text.size() + text.size() / 8 + 16);
  size_t from = 0;
  while (at != std::string::npos) {
    wire.append(text, from, at + 1 - from);
    wire.push_back(iac);
    from = at + 1;
    at = text.find(iac, from);
  }
  wire.append(text, from, std::string::npos);
  SendBytes(wire, mayHold);
}

// Screens and game output are written in CP437. A UTF-8 terminal gets each
// byte from 0x80 up as its character; UTF-8 holds no byte 255, so nothing
// of it needs the telnet doubling.
std::string TTerm::ForCaller(const std::string& text) const {
  return utf8_ ? plat::Cp437ToUtf8(text) : text;
}

void TTerm::SendLine(const std::string& text) { Send(text + "\r\n"); }

void TTerm::SendCommand(uint8_t command, uint8_t option) {
  if (closed_) return;
  const char bytes[3] = {static_cast<char>(kIAC), static_cast<char>(command),
                         static_cast<char>(option)};
  SendBytes(std::string(bytes, 3));
}

// The decoder's answers go out as they are (no IAC doubling: they are
// commands).
void TTerm::SendReplies() {
  std::string replies = decoder_.TakeReplies();
  if (!replies.empty() && !closed_) SendBytes(replies);
}

void TTerm::StartTelnet() {
  if (!telnet_) return;
  const std::string offer = decoder_.Offer();
  if (!closed_) SendBytes(offer);
  // The answers to the offers (a window size, the terminal type, the
  // environment) are decoded until the client has answered everything or
  // the moment is over; anything typed meanwhile is thrown away with them.
  const uint64_t end =
      plat::TickCount64() + static_cast<uint64_t>(std::max(waits_.TelnetSettleMs, 0));
  while (!closed_ && !decoder_.Settled()) {
    const int left = MsLeft(end);
    if (left <= 0) break;
    Poll(left);
  }
  keys_.Pending().clear();
}

std::string TTerm::TermType() const { return telnet_ ? decoder_.TermType() : rloginTermType_; }

TCharsetHint TTerm::CharsetHint() const {
  return telnet_ ? decoder_.Hint() : CharsetOfTermType(rloginTermType_);
}

bool TTerm::Poll(int ms) {
  SendHeld();  // the caller answers what it has seen
  if (closed_) return false;
  if (!early_.empty()) {
    std::string early;
    early.swap(early_);
    return TakeReceived(reinterpret_cast<const uint8_t*>(early.data()), early.size());
  }
  const uint64_t end = ms < 0 ? UINT64_MAX : plat::TickCount64() + static_cast<uint64_t>(ms);
  for (;;) {
    int wait = ms < 0 ? -1 : MsLeft(end);
    if (deadline_ != 0) {
      const int left = MsLeft(deadline_);
      if (left <= 0) {
        Close();
        return false;
      }
      if (wait < 0 || wait > left) wait = left;
    }
    // A wire's keep-alive falls due within the wait: wait only until then.
    const int quiet = MsUntilKeepAlive();
    const bool forKeepAlive = quiet >= 0 && (wait < 0 || quiet < wait);
    if (forKeepAlive) wait = quiet;
    int ready = plat::WaitReadable(sock_, wait, wake_);
    if (ready == plat::kWoken) {
      woken_ = true;
      return false;
    }
    if (ready == 0) {
      if (!forKeepAlive) return false;
      KeepAlive();
      if (closed_) return false;
      continue;
    }
    if (ready < 0) {
      // The socket cannot be waited on any more; treat it as a hang-up so that
      // callers waiting without limit do not spin.
      Close();
      return false;
    }
    return Receive();
  }
}

bool TTerm::Receive() {
  if (closed_) return false;
  uint8_t buf[kPollChunk];
  int n = plat::SockRecv(sock_, buf, sizeof buf);
  if (n < 1) {
    Close();
    return false;
  }
  return TakeReceived(buf, static_cast<size_t>(n));
}

bool TTerm::TakeReceived(const uint8_t* data, size_t len) {
  if (wire_) {
    std::string typed, replies;
    const bool open = wire_->Unwrap(data, len, &typed, &replies);
    if (!replies.empty() && !SendWiredOrClose(replies)) return false;
    if (!open) {
      Close();
      return false;
    }
    // Only the caller's own bytes count as input: a client answering our
    // keep-alives is not a caller at the keyboard.
    if (typed.empty()) return true;
    lastInput_ = plat::TickCount64();
    Parse(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
  } else {
    lastInput_ = plat::TickCount64();
    Parse(data, len);
  }
  DropLateReports();
  return true;
}

void TTerm::Parse(const uint8_t* data, size_t len) {
  const size_t before = keys_.Pending().size();
  std::string typed;
  decoder_.Feed(data, len, &typed, kMaxInput > before ? kMaxInput - before : 0);
  SendReplies();
  if (typed.empty()) return;
  // A line end that is the first thing after a one-key answer, soon after
  // it, is the answer's own (a client that sends Enter in a write of its
  // own).
  if (answerAt_ != 0) {
    if (before == 0 && typed[0] == '\r' &&
        plat::TickCount64() - answerAt_ < static_cast<uint64_t>(waits_.LateLineEndMs))
      lateLineEnd_ = true;
    answerAt_ = 0;
  }
  keys_.Add(typed);
}

std::string TTerm::TakeInput(size_t most) {
  // A game gets every byte, a late line end too.
  lateLineEnd_ = false;
  answerAt_ = 0;
  std::string& pending = keys_.Pending();
  if (most >= pending.size()) {
    std::string out;
    out.swap(pending);
    return out;
  }
  std::string out = pending.substr(0, most);
  pending.erase(0, most);
  return out;
}

std::string TTerm::ReadAvailable(int ms) {
  if (!HasInput()) Poll(ms);
  return TakeInput();
}

uint8_t TTerm::GetKey(int ms) {
  return TakeAnswer(static_cast<uint8_t>(NextKey(ms, false, false)));
}

int TTerm::ReadKey(int ms) {
  const int key = NextKey(ms, false, true);
  return key < 256 ? TakeAnswer(static_cast<uint8_t>(key)) : key;
}

uint8_t TTerm::GetAnsiAnswer(int ms) {
  return TakeAnswer(static_cast<uint8_t>(NextKey(ms, true, false)));
}

// Drops the line end of a one-key answer: one that has come with it, or
// one that comes soon after (Parse marks it). Only the first thing after
// the answer, so Enter typed later still reaches the next prompt.
uint8_t TTerm::TakeAnswer(uint8_t key) {
  if (key == 0 || key == 13) return key;
  if (!HasInput() && !closed_) Poll(0);
  std::string& pending = keys_.Pending();
  if (!pending.empty()) {
    if (pending[0] == '\r') pending.erase(0, 1);
  } else {
    answerAt_ = plat::TickCount64();
  }
  return key;
}

int TTerm::NextKey(int ms, bool endOnLateReport, bool namedKeys) {
  const uint64_t start = plat::TickCount64();
  const int lateBefore = lateReports_;
  for (;;) {
    if (lateLineEnd_) {
      lateLineEnd_ = false;
      std::string& pending = keys_.Pending();
      if (!pending.empty() && pending[0] == '\r') pending.erase(0, 1);
    }
    int key = 0, waitMs = -1;
    if (keys_.Next(&key, &waitMs, closed_)) {
      if (key < 256 || namedKeys) return key;
      continue;  // an arrow or function key: passed over
    }
    if (endOnLateReport && lateReports_ != lateBefore) return 0;
    if (closed_ || woken_) return 0;
    if (waitMs >= 0) {
      // The start of a sequence: its rest is given its moment (even past
      // the key's time-out), and then it is read as it stands.
      Poll(waitMs);
      continue;
    }
    if (ms < 0) {
      // No periodic look: a kick or a stop shuts the socket down, which
      // ends this wait as a hang-up would.
      Poll(-1);
      continue;
    }
    const uint64_t elapsed = plat::TickCount64() - start;
    if (elapsed >= static_cast<uint64_t>(ms)) return 0;
    Poll(static_cast<int>(static_cast<uint64_t>(ms) - elapsed));
  }
}

// The rest of a UTF-8 character begun by `lead`.
int TTerm::TakeUtf8Char(uint8_t lead, int ms) {
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  uint32_t cp = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
  std::string raw(1, static_cast<char>(lead));
  bool ok = lead >= 0xC2 && lead <= 0xF4;
  while (ok && more-- > 0) {
    const int k = NextKey(std::min(ms < 0 ? kUtf8RestMs : ms, kUtf8RestMs), false, false);
    if (k < 0x80 || k > 0xBF) {
      ok = false;
      // A byte that is no continuation is a key of its own: put it back.
      if (k != 0) keys_.Pending().insert(0, 1, static_cast<char>(k));
      break;
    }
    raw.push_back(static_cast<char>(k));
    cp = (cp << 6) | (static_cast<uint32_t>(k) & 0x3F);
  }
  const int b = ok && cp <= 0xFFFF ? plat::Cp437Byte(static_cast<char16_t>(cp)) : -1;
  if (b < 0x80) {
    if (lastRefused_.size() < 64) lastRefused_ += raw;
    return -1;
  }
  return b;
}

std::string TTerm::ReadText(int longest, bool mask, int ms) {
  std::string text;
  lastRefused_.clear();
  lastEntered_ = false;
  // A password is never shown as typed: a client that echoes for itself is
  // asked to let us echo (stars) for the length of this line.
  const bool askedEcho = mask && telnet_ && !decoder_.ServerEchoes() &&
                         decoder_.Us(kOptEcho) == TTelnetDecoder::TState::No;
  if (askedEcho) {
    decoder_.RequestUs(kOptEcho, true);
    SendReplies();
  }
  for (;;) {
    const int key = NextKey(ms, false, false);
    if (key == 0) {
      text.clear();
      break;
    }
    if (key == 13) {
      SendLine("");
      lastEntered_ = true;
      break;
    }
    int ch = key;
    if (key == 8 || key == 127) {
      if (!text.empty()) {
        text.pop_back();
        if (decoder_.ServerEchoes()) Send("\b \b");
      }
      ch = -1;
    } else if (key >= 128) {
      // UTF-8 callers send a character as several bytes; it is kept as its
      // one CP437 byte, or refused when the code page has none. Other
      // callers' bytes beyond ASCII are refused: which character one
      // stands for depends on a terminal we know nothing of.
      if (utf8_) {
        ch = TakeUtf8Char(static_cast<uint8_t>(key), ms);
      } else {
        ch = -1;
        if (lastRefused_.size() < 64) lastRefused_.push_back(static_cast<char>(key));
      }
    } else if (key < 32) {
      ch = -1;  // Esc and other control keys (arrow keys never get here)
    }
    if (ch >= 32 && static_cast<int>(text.size()) < longest) {
      text.push_back(static_cast<char>(ch));
      if (decoder_.ServerEchoes())
        Send(mask ? std::string("*") : std::string(1, static_cast<char>(ch)));
    }
    if (closed_) break;
  }
  if (askedEcho) {
    decoder_.RequestUs(kOptEcho, false);
    SendReplies();
  }
  return text;
}

// rlogin handshake: NUL client-user NUL server-user NUL term/speed NUL.
bool TTerm::ReadRLogin(std::string* clientUser, std::string* serverUser, std::string* termType) {
  const uint64_t deadline =
      plat::TickCount64() + static_cast<uint64_t>(std::max(waits_.RLoginHandshakeMs, 0));
  std::string got;
  while (std::count(got.begin(), got.end(), '\0') < 4) {
    if (closed_) return false;
    if (got.size() > kMaxRLoginHandshake) {
      // Four short fields never need this much; a peer that keeps sending
      // without them is not an rlogin client.
      Close();
      return false;
    }
    int left = MsLeft(deadline);
    if (left <= 0) return false;
    int ready = plat::WaitReadable(sock_, std::min(left, kRLoginWaitMs));
    if (ready == 0) continue;
    char buf[kRLoginChunk];
    int n = ready > 0 ? plat::SockRecv(sock_, buf, sizeof buf) : -1;
    if (n < 1) {
      Close();
      return false;
    }
    lastInput_ = plat::TickCount64();
    got.append(buf, static_cast<size_t>(n));
  }
  size_t pos = 0;
  if (!SplitRLoginHandshake(got, clientUser, serverUser, termType, &pos)) return false;
  rloginTermType_ = *termType;
  Send(std::string(1, '\0'));
  if (pos < got.size()) Parse(reinterpret_cast<const uint8_t*>(got.data()) + pos, got.size() - pos);
  return !closed_;
}

bool SplitRLoginHandshake(const std::string& got, std::string* clientUser, std::string* serverUser,
                          std::string* termType, size_t* rest) {
  if (std::count(got.begin(), got.end(), '\0') < 4 || got[0] != '\0') return false;
  size_t pos = 1;
  std::string* fields[3] = {clientUser, serverUser, termType};
  for (std::string* field : fields) {
    size_t nul = got.find('\0', pos);
    *field = Trim(got.substr(pos, nul - pos));
    pos = nul + 1;
  }
  *rest = pos;
  return true;
}

void TTerm::DetectAnsi() {
  Send("\x1b[6n");
  ansi_ = false;
  const uint64_t deadline =
      plat::TickCount64() + static_cast<uint64_t>(std::max(waits_.AnsiDetectMs, 0));
  while (!closed_) {
    int left = MsLeft(deadline);
    if (left <= 0) break;
    Poll(std::min(left, kAnsiPollMs));
    if (TakeCursorReport(false, nullptr)) {
      ansi_ = true;
      return;
    }
  }
  ++unanswered_;
}

void TTerm::DetectUtf8() {
  if (closed_ || !ansi_) return;
  // "\xC3\xA9" is one character (e acute) in UTF-8 and two in CP437.
  Send("\x1b[6n\xC3\xA9\x1b[6n");
  int cols[2] = {0, 0};
  int got = 0;
  const uint64_t deadline =
      plat::TickCount64() + static_cast<uint64_t>(std::max(waits_.Utf8ProbeMs, 0));
  while (got < 2 && !closed_) {
    if (TakeCursorReport(true, &cols[got])) {
      ++got;
      continue;
    }
    int left = MsLeft(deadline);
    if (left <= 0) break;
    Poll(std::min(left, kAnsiPollMs));
  }
  unanswered_ += 2 - got;
  utf8_ = got == 2 && cols[1] == cols[0] + 1;
  // The probe character is wiped; the log-in screen clears the rest.
  Send("\r\x1b[K");
}

// The report is ESC [ row ; col R. Every ESC [ is tried, so an arrow key
// pressed before the report arrives does not hide it.
bool TTerm::TakeCursorReport(bool strict, int* col) {
  std::string& in = keys_.Pending();
  for (size_t esc = in.find("\x1b["); esc != std::string::npos; esc = in.find("\x1b[", esc + 1)) {
    size_t end = CursorReportEnd(in, esc, strict, col);
    if (end != std::string::npos) {
      in.erase(esc, end - esc + 1);
      return true;
    }
  }
  return false;
}

// A report whose request was given up is still a report: it is taken out of
// what the caller typed, and it shows that the terminal knows ANSI.
bool TTerm::DropLateReports() {
  bool dropped = false;
  while (unanswered_ > 0 && TakeCursorReport(true, nullptr)) {
    --unanswered_;
    ++lateReports_;
    ansi_ = true;
    dropped = true;
  }
  return dropped;
}
