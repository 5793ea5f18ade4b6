#include "server/srvnet/terminal.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/cp437.h"

namespace {

constexpr uint8_t kIAC = 255;
constexpr uint8_t kSE = 240;
constexpr uint8_t kSB = 250;
constexpr uint8_t kWILL = 251;
constexpr uint8_t kWONT = 252;
constexpr uint8_t kDO = 253;
constexpr uint8_t kDONT = 254;
constexpr uint8_t kOptBinary = 0;
constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSGA = 3;
constexpr uint8_t kOptNAWS = 31;

enum : int { kData = 0, kAfterIAC = 1, kOption = 2, kSubNeg = 3, kSubNegIAC = 4 };

constexpr size_t kPollChunk = 2048;
constexpr size_t kRLoginChunk = 1024;
constexpr int kRLoginWaitMs = 500;
constexpr int kAnsiPollMs = 100;
constexpr int kEscapeKeyMs = 100;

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
    : Sock(sock), Telnet(telnet), PeerAddress(peerAddress) {
  LastInput = plat::TickCount64();
}

// The handle is released here and only here, by the owning thread: a kick
// from another thread merely shuts the connection down, so the descriptor
// number cannot be handed to a new caller while this session still uses it.
TTerm::~TTerm() {
  Close();
  CloseSocket(Sock);
  Sock = kInvalidSocket;
}

bool TTerm::DeadlinePassed() const {
  const uint64_t d = Deadline;
  return d != 0 && plat::TickCount64() >= d;
}

int TTerm::SendBoundMs() const {
  const uint64_t d = Deadline;
  if (d == 0) return SendStallMs;
  return std::min(SendStallMs, MsLeft(d));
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
    return !Closed;
  }
  const int bound = SendBoundMs();
  if (bound <= 0 || !SendAll(Sock, bytes, bound)) {
    Close();
    return false;
  }
  return true;
}

void TTerm::Close() {
  if (Closed.exchange(true)) return;
  // Shutting down wakes a session thread that waits in Poll on this socket.
  if (IsValidSocket(Sock)) plat::SockShutdown(Sock);
}

void TTerm::SendHeld() {
  if (held_.empty()) return;
  std::string bytes;
  bytes.swap(held_);
  if (!Closed) SendBytes(bytes, false);
}

void TTerm::Send(const std::string& raw) {
  if (Tap && !Closed) Tap->Copy(raw, Rows, Cols);
  SendText(raw, true);
}

void TTerm::SendFromElsewhere(const std::string& raw) { SendText(raw, false); }

void TTerm::SendText(const std::string& raw, bool mayHold) {
  if (Closed || raw.empty()) return;
  // A UTF-8 caller gets a translated copy; everyone else the bytes as they
  // are, copied only when an IAC must be doubled.
  std::string translated;
  if (Utf8) translated = ForCaller(raw);
  const std::string& text = Utf8 ? translated : raw;
  const char iac = static_cast<char>(kIAC);
  size_t at = Telnet ? text.find(iac) : std::string::npos;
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
  return Utf8 ? plat::Cp437ToUtf8(text) : text;
}

void TTerm::SendLine(const std::string& text) { Send(text + "\r\n"); }

void TTerm::SendCommand(uint8_t command, uint8_t option) {
  if (Closed) return;
  const char bytes[3] = {static_cast<char>(kIAC), static_cast<char>(command),
                         static_cast<char>(option)};
  SendBytes(std::string(bytes, 3));
}

void TTerm::StartTelnet() {
  if (!Telnet) return;
  // WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY, DO NAWS.
  static const uint8_t kOffer[18] = {kIAC, kWILL, kOptEcho,   kIAC, kWILL, kOptSGA,
                                     kIAC, kDO,   kOptSGA,    kIAC, kWILL, kOptBinary,
                                     kIAC, kDO,   kOptBinary, kIAC, kDO,   kOptNAWS};
  if (!Closed) SendBytes(std::string(reinterpret_cast<const char*>(kOffer), sizeof kOffer));
  // The answers to the offers (and a window size) are decoded; anything typed
  // in this moment is thrown away with them.
  ReadAvailable(TelnetSettleMs);
}

bool TTerm::Poll(int ms) {
  SendHeld();  // the caller answers what it has seen
  if (Closed) return false;
  if (Deadline != 0) {
    const int left = MsLeft(Deadline);
    if (left <= 0) {
      Close();
      return false;
    }
    if (ms < 0 || ms > left) ms = left;
  }
  int ready = plat::WaitReadable(Sock, ms, Wake);
  if (ready == plat::kWoken) {
    Woken = true;
    return false;
  }
  if (ready == 0) return false;
  if (ready < 0) {
    // The socket cannot be waited on any more; treat it as a hang-up so that
    // callers waiting without limit do not spin.
    Close();
    return false;
  }
  return Receive();
}

bool TTerm::Receive() {
  if (Closed) return false;
  uint8_t buf[kPollChunk];
  int n = plat::SockRecv(Sock, buf, sizeof buf);
  if (n < 1) {
    Close();
    return false;
  }
  LastInput = plat::TickCount64();
  Parse(buf, static_cast<size_t>(n));
  DropLateReports();
  return true;
}

std::string TTerm::ReadAvailable(int ms) {
  if (Input.empty()) Poll(ms);
  std::string out;
  out.swap(Input);
  return out;
}

uint8_t TTerm::GetKey(int ms) { return TakeAnswer(NextKey(ms, false)); }

uint8_t TTerm::GetAnsiAnswer(int ms) { return TakeAnswer(NextKey(ms, true)); }

// Drops the line end of a one-key answer. A line-mode client sends the key
// and its line end together, so only a line end that has already arrived
// is the answer's: one typed later belongs to whatever comes next (a game
// started by a menu key may be waiting for exactly that Enter).
uint8_t TTerm::TakeAnswer(uint8_t key) {
  if (key == 0 || key == 13) return key;
  if (Input.empty() && !Closed) Poll(0);
  if (!Input.empty() && Input[0] == '\r') Input.erase(0, 1);
  return key;
}

uint8_t TTerm::NextKey(int ms, bool endOnLateReport) {
  const uint64_t start = plat::TickCount64();
  const int lateBefore = LateReports;
  bool waitedForReport = false;
  for (;;) {
    if (!Input.empty()) {
      // The start of a late report is not a key yet: give its rest a moment.
      if (!waitedForReport && !Closed && HoldsPartialReport()) {
        waitedForReport = true;
        Poll(kEscapeKeyMs);
        continue;
      }
      uint8_t b = static_cast<uint8_t>(Input[0]);
      Input.erase(0, 1);
      return b;
    }
    if (endOnLateReport && LateReports != lateBefore) return 0;
    if (Closed || Woken) return 0;
    if (ms < 0) {
      // No periodic look: a kick or a stop shuts the socket down, which
      // ends this wait as a hang-up would.
      Poll(-1);
      continue;
    }
    uint64_t elapsed = plat::TickCount64() - start;
    if (elapsed >= static_cast<uint64_t>(ms)) return 0;
    Poll(static_cast<int>(static_cast<uint64_t>(ms) - elapsed));
  }
}

std::string TTerm::ReadText(int longest, bool mask, int ms) {
  std::string text;
  LastRefused.clear();
  for (;;) {
    uint8_t key = NextKey(ms, false);
    if (key == 0) return std::string();
    if (key == 13) {
      SendLine("");
      return text;
    }
    if (key == 8 || key == 127) {
      if (!text.empty()) {
        text.pop_back();
        Send("\b \b");
      }
    } else if (key == 27) {
      // Arrow and function keys arrive as ESC [ parameters final-byte; the
      // whole sequence is swallowed.
      if (NextKey(kEscapeKeyMs, false) == '[') {
        for (;;) {
          uint8_t k = NextKey(kEscapeKeyMs, false);
          if (k == 0 || (k >= 64 && k <= 126)) break;
        }
      }
    } else if (key >= 32 && key <= 126) {
      if (static_cast<int>(text.size()) < longest) {
        text.push_back(static_cast<char>(key));
        Send(mask ? std::string("*") : std::string(1, static_cast<char>(key)));
      }
    } else if (key >= 128 && LastRefused.size() < 64) {
      LastRefused.push_back(static_cast<char>(key));
    }
    if (Closed) return text;
  }
}

// rlogin handshake: NUL client-user NUL server-user NUL term/speed NUL.
bool TTerm::ReadRLogin(std::string* clientUser, std::string* serverUser, std::string* termType) {
  const uint64_t deadline =
      plat::TickCount64() + static_cast<uint64_t>(std::max(RLoginHandshakeMs, 0));
  std::string got;
  while (std::count(got.begin(), got.end(), '\0') < 4) {
    if (Closed) return false;
    if (got.size() > kMaxRLoginHandshake) {
      // Four short fields never need this much; a peer that keeps sending
      // without them is not an rlogin client.
      Close();
      return false;
    }
    int left = MsLeft(deadline);
    if (left <= 0) return false;
    int ready = plat::WaitReadable(Sock, std::min(left, kRLoginWaitMs));
    if (ready == 0) continue;
    char buf[kRLoginChunk];
    int n = ready > 0 ? plat::SockRecv(Sock, buf, sizeof buf) : -1;
    if (n < 1) {
      Close();
      return false;
    }
    LastInput = plat::TickCount64();
    got.append(buf, static_cast<size_t>(n));
  }
  size_t pos = 0;
  if (!SplitRLoginHandshake(got, clientUser, serverUser, termType, &pos)) return false;
  TermType = *termType;
  Send(std::string(1, '\0'));
  if (pos < got.size()) Parse(reinterpret_cast<const uint8_t*>(got.data()) + pos, got.size() - pos);
  return !Closed;
}

bool SplitRLoginHandshake(const std::string& got, std::string* clientUser,
                          std::string* serverUser, std::string* termType, size_t* rest) {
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
  Ansi = false;
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(std::max(AnsiDetectMs, 0));
  while (!Closed) {
    int left = MsLeft(deadline);
    if (left <= 0) break;
    Poll(std::min(left, kAnsiPollMs));
    if (TakeCursorReport(false, nullptr)) {
      Ansi = true;
      return;
    }
  }
  ++unanswered_;
}

void TTerm::DetectUtf8() {
  if (Closed || !Ansi) return;
  // "\xC3\xA9" is one character (e acute) in UTF-8 and two in CP437.
  Send("\x1b[6n\xC3\xA9\x1b[6n");
  int cols[2] = {0, 0};
  int got = 0;
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(std::max(Utf8ProbeMs, 0));
  while (got < 2 && !Closed) {
    if (TakeCursorReport(true, &cols[got])) {
      ++got;
      continue;
    }
    int left = MsLeft(deadline);
    if (left <= 0) break;
    Poll(std::min(left, kAnsiPollMs));
  }
  unanswered_ += 2 - got;
  Utf8 = got == 2 && cols[1] == cols[0] + 1;
  // The probe character is wiped; the log-in screen clears the rest.
  Send("\r\x1b[K");
}

// The report is ESC [ row ; col R. Every ESC [ is tried, so an arrow key
// pressed before the report arrives does not hide it.
bool TTerm::TakeCursorReport(bool strict, int* col) {
  for (size_t esc = Input.find("\x1b["); esc != std::string::npos;
       esc = Input.find("\x1b[", esc + 1)) {
    size_t end = CursorReportEnd(Input, esc, strict, col);
    if (end != std::string::npos) {
      Input.erase(esc, end - esc + 1);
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
    ++LateReports;
    Ansi = true;
    dropped = true;
  }
  return dropped;
}

// Input begins with what may still become a late report: ESC, ESC [, then
// digits and semicolons only.
bool TTerm::HoldsPartialReport() const {
  if (unanswered_ == 0 || Input.empty() || Input[0] != '\x1b') return false;
  if (Input.size() == 1) return true;
  if (Input[1] != '[') return false;
  for (size_t i = 2; i < Input.size(); ++i)
    if (!IsDigitOrSemicolon(Input[i])) return false;
  return true;
}

void TTerm::Parse(const uint8_t* data, size_t len) {
  for (size_t k = 0; k < len; ++k) {
    const uint8_t b = data[k];
    if (!Telnet) {
      TakeData(b);
      continue;
    }
    // Every sub-negotiation we take fits in kMaxSubNeg bytes. One that runs
    // on (an undoubled IAC, no IAC SE) is dropped there, and this byte and
    // those after it are read as input again instead of being swallowed.
    if ((TelnetState == kSubNeg || TelnetState == kSubNegIAC) && ++subNegSeen_ > kMaxSubNeg) {
      SubNeg.clear();
      TelnetState = kData;
    }
    switch (TelnetState) {
      case kData:
        if (b == kIAC)
          TelnetState = kAfterIAC;
        else
          TakeData(b);
        break;
      case kAfterIAC:
        if (b == kSB) {
          SubNeg.clear();
          subNegSeen_ = 0;
          TelnetState = kSubNeg;
        } else if (b >= kWILL && b <= kDONT) {
          TelnetCmd = b;
          TelnetState = kOption;
        } else {
          if (b == kIAC) TakeData(b);
          TelnetState = kData;  // NOP, GA and the like are ignored
        }
        break;
      case kOption:
        if (TelnetCmd == kWILL && b != kOptBinary && b != kOptSGA && b != kOptNAWS)
          SendCommand(kDONT, b);
        else if (TelnetCmd == kDO && b != kOptBinary && b != kOptEcho && b != kOptSGA)
          SendCommand(kWONT, b);
        TelnetState = kData;
        break;
      case kSubNeg:
        if (b == kIAC)
          TelnetState = kSubNegIAC;
        else if (SubNeg.size() < kMaxSubNeg)
          SubNeg.push_back(static_cast<char>(b));
        break;
      case kSubNegIAC:
        if (b == kSE) {
          EndSubNeg();
          TelnetState = kData;
          break;
        }
        if (b == kIAC && SubNeg.size() < kMaxSubNeg) SubNeg.push_back(static_cast<char>(b));
        TelnetState = kSubNeg;
        break;
      default:
        TelnetState = kData;
        break;
    }
  }
}

// NAWS: 31, width high, width low, height high, height low.
void TTerm::EndSubNeg() {
  if (SubNeg.size() >= 5 && static_cast<uint8_t>(SubNeg[0]) == kOptNAWS) {
    auto byteAt = [this](size_t i) { return static_cast<int>(static_cast<uint8_t>(SubNeg[i])); };
    Cols = byteAt(1) * 256 + byteAt(2);
    Rows = byteAt(3) * 256 + byteAt(4);
    if (Rows < 10 || Rows > 200) Rows = 24;
    if (Cols < 40 || Cols > 400) Cols = 80;
  }
  SubNeg.clear();
}

// Folds CR LF, CR NUL, lone CR and lone LF into one carriage return.
void TTerm::TakeData(uint8_t b) {
  if (LastWasCR && (b == 0 || b == 10)) {
    LastWasCR = false;
    return;
  }
  LastWasCR = (b == 13);
  // Keys beyond the bound are dropped: nobody types ahead this far, and a
  // flood must not grow memory without limit.
  if (Input.size() < kMaxInput) Input.push_back(static_cast<char>(b == 10 ? 13 : b));
}
