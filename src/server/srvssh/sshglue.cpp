/*
 * Translates between an SSH channel and the telnet stream of an ordinary session. TTelnetPeer
 * doubles IAC in caller bytes bound for the session. It parses the session's output with a byte
 * state machine that carries over between calls, handing plain text to the caller and telnet
 * replies back to the session. It answers option offers and sends NAWS window sizes and the
 * terminal type once they are agreed. TSshChannelRules gates the channel's requests: one PTY, set
 * before the shell, and a bounded number of locale variables, which Utf8Hint reads later.
 */
#include "server/srvssh/sshglue.h"

#include <algorithm>

#include "common/text.h"
#include "server/srvnet/telnetdecoder.h"

namespace {

// The telnet bytes are the session's own decoder's.
using namespace telnet;  // NOLINT(google-build-using-namespace)
constexpr uint8_t kTTypeIs = 0;
constexpr uint8_t kTTypeSend = 1;

// States of FromSession's parser, kept in state_ between calls, so a command split across two
// reads is finished by the next one.
enum : int { kData, kAfterIAC, kOption, kSub, kSubIAC };

// NAWS carries each number in 16 bits.
constexpr int64_t kMaxSize = 65535;

// A three-byte telnet command, such as IAC DO option.
std::string Cmd(uint8_t cmd, uint8_t opt) {
  return std::string{static_cast<char>(kIAC), static_cast<char>(cmd), static_cast<char>(opt)};
}

// Appends a byte of a sub-negotiation, doubling IAC.
void SubByte(std::string* out, uint8_t b) {
  out->push_back(static_cast<char>(b));
  if (b == kIAC) out->push_back(static_cast<char>(b));
}

}  // namespace

// For 80 columns and 24 rows this gives IAC SB NAWS 0 80 0 24 IAC SE; a size byte of 255 is sent
// twice so it is not read as IAC.
std::string TTelnetPeer::NawsBytes() const {
  std::string out = {static_cast<char>(kIAC), static_cast<char>(kSB), static_cast<char>(kOptNAWS)};
  SubByte(&out, static_cast<uint8_t>(cols_ >> 8));
  SubByte(&out, static_cast<uint8_t>(cols_ & 0xFF));
  SubByte(&out, static_cast<uint8_t>(rows_ >> 8));
  SubByte(&out, static_cast<uint8_t>(rows_ & 0xFF));
  out += {static_cast<char>(kIAC), static_cast<char>(kSE)};
  return out;
}

// The size is kept even before NAWS is agreed, so a later DO NAWS reports it; nothing is returned
// when NAWS is off or the size equals the last one sent.
std::string TTelnetPeer::Resize(int cols, int rows) {
  cols_ = SshPtyCols(cols);
  rows_ = SshPtyRows(rows);
  if (!naws_ || (cols_ == sentCols_ && rows_ == sentRows_)) return std::string();
  sentCols_ = cols_;
  sentRows_ = rows_;
  return NawsBytes();
}

// Caller bytes are data to the session, so each IAC is doubled to keep the session's decoder from
// taking it as a command.
std::string TTelnetPeer::ForSession(const char* data, size_t len) {
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    out.push_back(data[i]);
    if (static_cast<uint8_t>(data[i]) == kIAC) out.push_back(data[i]);
  }
  return out;
}

// The session offers or asks; we agree to what a terminal does (binary, no
// go-ahead, the session echoing, our window size and terminal type) and
// decline the rest. An option already in the state asked for is not answered
// again, so two sides can never bounce offers back and forth.
void TTelnetPeer::Option(uint8_t cmd, uint8_t opt, std::string* toSession) {
  switch (cmd) {
    case kWILL: {
      const bool want = opt == kOptBinary || opt == kOptEcho || opt == kOptSGA;
      if (want && !him_[opt]) {
        him_[opt] = true;
        *toSession += Cmd(kDO, opt);
      } else if (!want) {
        *toSession += Cmd(kDONT, opt);
      }
      break;
    }
    case kWONT:
      if (him_[opt]) {
        him_[opt] = false;
        *toSession += Cmd(kDONT, opt);
      }
      break;
    case kDO: {
      const bool want =
          opt == kOptBinary || opt == kOptSGA || opt == kOptNAWS || opt == kOptTType;
      if (want && !us_[opt]) {
        us_[opt] = true;
        *toSession += Cmd(kWILL, opt);
        // The size is sent as soon as NAWS is agreed and recorded as sent, so Resize will not
        // repeat it.
        if (opt == kOptNAWS) {
          naws_ = true;
          sentCols_ = cols_;
          sentRows_ = rows_;
          *toSession += NawsBytes();
        }
        if (opt == kOptTType) ttype_ = true;
      } else if (!want) {
        *toSession += Cmd(kWONT, opt);
      }
      break;
    }
    case kDONT:
      if (us_[opt]) {
        us_[opt] = false;
        if (opt == kOptNAWS) naws_ = false;
        if (opt == kOptTType) ttype_ = false;
        *toSession += Cmd(kWONT, opt);
      }
      break;
  }
}

// Only TERMINAL-TYPE SEND gets an answer; every other sub-negotiation is discarded, and sub_ is
// cleared either way.
void TTelnetPeer::SubNeg(std::string* toSession) {
  // TERMINAL-TYPE SEND: answered with IS and the PTY's type.
  if (ttype_ && sub_.size() >= 2 && static_cast<uint8_t>(sub_[0]) == kOptTType &&
      static_cast<uint8_t>(sub_[1]) == kTTypeSend) {
    std::string out = {static_cast<char>(kIAC), static_cast<char>(kSB),
                       static_cast<char>(kOptTType), static_cast<char>(kTTypeIs)};
    for (char c : termType_.empty() ? std::string("unknown") : termType_)
      SubByte(&out, static_cast<uint8_t>(c));
    out += {static_cast<char>(kIAC), static_cast<char>(kSE)};
    *toSession += out;
  }
  sub_.clear();
}

void TTelnetPeer::FromSession(const char* data, size_t len, std::string* toCaller,
                              std::string* toSession) {
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = static_cast<uint8_t>(data[i]);
    // subSeen_ is reset at each SB, so this counts the bytes of one sub-negotiation, including the
    // IAC SE that would close it.
    if ((state_ == kSub || state_ == kSubIAC) && ++subSeen_ > kMaxSubNeg) {
      // A sub-negotiation that never ends: dropped, and what follows is
      // taken as text again.
      sub_.clear();
      state_ = kData;
    }
    switch (state_) {
      case kData:
        if (b == kIAC)
          state_ = kAfterIAC;
        else
          toCaller->push_back(static_cast<char>(b));
        break;
      case kAfterIAC:
        if (b == kIAC) {
          toCaller->push_back(static_cast<char>(b));
          state_ = kData;
        } else if (b == kSB) {
          sub_.clear();
          subSeen_ = 0;
          state_ = kSub;
        } else if (b >= kWILL) {
          cmd_ = b;
          state_ = kOption;
        } else {
          state_ = kData;  // NOP, GA, and the like
        }
        break;
      case kOption:
        Option(cmd_, b, toSession);
        state_ = kData;
        break;
      case kSub:
        if (b == kIAC)
          state_ = kSubIAC;
        else
          sub_.push_back(static_cast<char>(b));
        break;
      case kSubIAC:
        if (b == kSE) {
          SubNeg(toSession);
          state_ = kData;
        } else {
          // Inside a sub-negotiation IAC IAC is one literal 255; IAC followed by any byte but SE
          // or IAC drops both bytes and stays in the sub-negotiation.
          if (b == kIAC) sub_.push_back(static_cast<char>(b));
          state_ = kSub;
        }
        break;
    }
  }
}

// Zero, negative or missing sizes fall back to 80 by 24; large ones are capped at 65535 so they
// fit NAWS.
int SshPtyCols(int64_t cols) {
  if (cols <= 0) return 80;
  return static_cast<int>(std::min(cols, kMaxSize));
}

int SshPtyRows(int64_t rows) {
  if (rows <= 0) return 24;
  return static_cast<int>(std::min(rows, kMaxSize));
}

// Keeps at most 40 characters from a safe set and drops the rest, so "xterm 256color!" becomes
// "xterm256color".
std::string CleanTermType(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    if (out.size() >= 40) break;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || c == '+';
    if (ok) out.push_back(c);
  }
  return out;
}

// Answers 1 for a UTF-8 codeset, 0 for another codeset and -1 when the value names none.
// "en_US.UTF-8@euro" gives codeset "utf-8" and 1, "de_DE.ISO-8859-1" gives 0, and "en_US" gives
// -1.
int LocaleSaysUtf8(const std::string& value) {
  const std::string v = LowerAscii(Trim(value));
  if (v.empty() || v == "c" || v == "posix") return -1;
  // language_territory.codeset@modifier
  size_t dot = v.find('.');
  if (dot == std::string::npos) return -1;
  std::string codeset = v.substr(dot + 1, v.find('@', dot) - dot - 1);
  return codeset == "utf-8" || codeset == "utf8" ? 1 : 0;
}

bool TSshChannelRules::Pty(const std::string& termType, int64_t cols, int64_t rows) {
  if (shell_ || pty_) return false;  // one PTY, before the shell
  pty_ = true;
  termType_ = CleanTermType(termType);
  peer_.SetTermType(termType_);
  peer_.Resize(SshPtyCols(cols), SshPtyRows(rows));
  return true;
}

// Any LC_ name is counted against the limit even when it is not stored; names outside LANG and LC_
// are refused without being counted.
bool TSshChannelRules::Env(const std::string& name, const std::string& value) {
  if (shell_ || envTaken_ >= kMaxEnvValues) return false;
  if (name.size() > kMaxEnvName || value.size() > kMaxEnvValue) return false;
  std::string* slot = nullptr;
  if (name == "LANG")
    slot = &lang_;
  else if (name == "LC_ALL")
    slot = &lcAll_;
  else if (name == "LC_CTYPE")
    slot = &lcCtype_;
  else if (name.compare(0, 3, "LC_") == 0)
    slot = nullptr;  // taken and not needed
  else
    return false;
  ++envTaken_;
  if (slot) *slot = value;
  return true;
}

bool TSshChannelRules::Shell() {
  if (shell_) return false;
  shell_ = true;
  return true;
}

// Only PTY, env, shell and window-change requests are allowed; every other kind is refused.
bool TSshChannelRules::Refused(TSshRequest kind) const {
  switch (kind) {
    case TSshRequest::Pty:
    case TSshRequest::Env:
    case TSshRequest::Shell:
    case TSshRequest::WindowChange:
      return false;
    default:
      return true;
  }
}

std::string TSshChannelRules::WindowChange(int64_t cols, int64_t rows) {
  return peer_.Resize(SshPtyCols(cols), SshPtyRows(rows));
}

// LC_ALL is read first, then LC_CTYPE, then LANG; the first one that names a codeset decides.
int TSshChannelRules::Utf8Hint() const {
  for (const std::string* v : {&lcAll_, &lcCtype_, &lang_}) {
    int says = LocaleSaysUtf8(*v);
    if (says >= 0) return says;
  }
  return -1;
}

bool IsSignUpName(const std::string& name) { return SameText(name, "new"); }
