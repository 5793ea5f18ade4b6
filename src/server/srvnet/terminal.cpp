#include "server/srvnet/terminal.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"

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

void TTerm::Close() {
  if (Closed.exchange(true)) return;
  // Shutting down wakes a session thread that waits in Poll on this socket.
  if (IsValidSocket(Sock)) plat::SockShutdown(Sock);
}

void TTerm::Send(const std::string& text) {
  if (Closed || text.empty()) return;
  std::string wire;
  if (Telnet && text.find(static_cast<char>(kIAC)) != std::string::npos) {
    wire.reserve(text.size() + 16);
    for (char c : text) {
      wire.push_back(c);
      if (static_cast<uint8_t>(c) == kIAC) wire.push_back(c);
    }
  }
  if (!SendAll(Sock, wire.empty() ? text : wire)) Close();
}

void TTerm::SendLine(const std::string& text) { Send(text + "\r\n"); }

void TTerm::SendCommand(uint8_t command, uint8_t option) {
  if (Closed) return;
  const char bytes[3] = {static_cast<char>(kIAC), static_cast<char>(command),
                         static_cast<char>(option)};
  SendAll(Sock, std::string(bytes, 3));
}

void TTerm::StartTelnet() {
  if (!Telnet) return;
  // WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY, DO NAWS.
  static const uint8_t kOffer[18] = {kIAC, kWILL, kOptEcho,   kIAC, kWILL, kOptSGA,
                                     kIAC, kDO,   kOptSGA,    kIAC, kWILL, kOptBinary,
                                     kIAC, kDO,   kOptBinary, kIAC, kDO,   kOptNAWS};
  if (!Closed) SendAll(Sock, std::string(reinterpret_cast<const char*>(kOffer), sizeof kOffer));
  // The answers to the offers (and a window size) are decoded; anything typed
  // in this moment is thrown away with them.
  ReadAvailable(TelnetSettleMs);
}

bool TTerm::Poll(int ms) {
  if (Closed) return false;
  int ready = plat::WaitReadable(Sock, ms);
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
  return true;
}

std::string TTerm::ReadAvailable(int ms) {
  if (Input.empty()) Poll(ms);
  std::string out;
  out.swap(Input);
  return out;
}

uint8_t TTerm::GetKey(int ms) {
  const uint64_t start = plat::TickCount64();
  for (;;) {
    if (!Input.empty()) {
      uint8_t b = static_cast<uint8_t>(Input[0]);
      Input.erase(0, 1);
      return b;
    }
    if (Closed) return 0;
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
  for (;;) {
    uint8_t key = GetKey(ms);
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
      if (GetKey(kEscapeKeyMs) == '[') {
        for (;;) {
          uint8_t k = GetKey(kEscapeKeyMs);
          if (k == 0 || (k >= 64 && k <= 126)) break;
        }
      }
    } else if (key >= 32 && key <= 126) {
      if (static_cast<int>(text.size()) < longest) {
        text.push_back(static_cast<char>(key));
        Send(mask ? std::string("*") : std::string(1, static_cast<char>(key)));
      }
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
  if (got[0] != '\0') return false;
  size_t pos = 1;
  std::string* fields[3] = {clientUser, serverUser, termType};
  for (std::string* field : fields) {
    size_t nul = got.find('\0', pos);
    *field = Trim(got.substr(pos, nul - pos));
    pos = nul + 1;
  }
  Send(std::string(1, '\0'));
  if (pos < got.size()) Parse(reinterpret_cast<const uint8_t*>(got.data()) + pos, got.size() - pos);
  return !Closed;
}

void TTerm::DetectAnsi() {
  Send("\x1b[6n");
  Ansi = false;
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(std::max(AnsiDetectMs, 0));
  while (!Closed) {
    int left = MsLeft(deadline);
    if (left <= 0) break;
    Poll(std::min(left, kAnsiPollMs));
    // The report is ESC [ row ; col R. Every ESC [ is tried, so an arrow key
    // pressed before the report arrives does not hide it.
    for (size_t esc = Input.find("\x1b["); esc != std::string::npos;
         esc = Input.find("\x1b[", esc + 1)) {
      size_t i = esc + 2;
      while (i < Input.size() && IsDigitOrSemicolon(Input[i])) ++i;
      if (i < Input.size() && Input[i] == 'R') {
        Ansi = true;
        Input.erase(esc, i - esc + 1);
        return;
      }
    }
  }
}

void TTerm::Parse(const uint8_t* data, size_t len) {
  for (size_t k = 0; k < len; ++k) {
    const uint8_t b = data[k];
    if (!Telnet) {
      TakeData(b);
      continue;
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
