#include "server/srvnet/telnetdecoder.h"

#include "common/text.h"

using namespace telnet;

namespace {

// TERMINAL-TYPE and NEW-ENVIRON sub-negotiation commands.
constexpr uint8_t kIs = 0;
constexpr uint8_t kSend = 1;
constexpr uint8_t kInfo = 2;
constexpr uint8_t kEnvVar = 0;
constexpr uint8_t kEnvValue = 1;
constexpr uint8_t kEnvEsc = 2;
constexpr uint8_t kEnvUserVar = 3;
// CHARSET sub-negotiation commands.
constexpr uint8_t kCsRequest = 1;
constexpr uint8_t kCsAccepted = 2;
constexpr uint8_t kCsRejected = 3;

// The options we take on our side, and those we let the caller take.
bool WeAgree(uint8_t option) {
  return option == kOptBinary || option == kOptEcho || option == kOptSGA || option == kOptCharset;
}
bool HeMay(uint8_t option) {
  return option == kOptBinary || option == kOptSGA || option == kOptNAWS || option == kOptTType ||
         option == kOptNewEnviron || option == kOptCharset;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const char* suffix) {
  const std::string x(suffix);
  return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

}  // namespace

TCharsetHint CharsetOfTermType(const std::string& termType) {
  // A type may come with its speed ("ansi/38400", from rlogin).
  std::string t = LowerAscii(Trim(termType.substr(0, termType.find('/'))));
  if (t.empty()) return TCharsetHint::Unknown;
  if (t == "ansi" || t == "ansi-bbs" || t == "pcansi" || t == "syncterm" || t == "cterm" ||
      t == "scoansi")
    return TCharsetHint::Cp437;
  if (t.find("utf8") != std::string::npos || t.find("utf-8") != std::string::npos)
    return TCharsetHint::Utf8;
  if (StartsWith(t, "xterm") || EndsWith(t, "-256color") || t == "linux" ||
      StartsWith(t, "screen") || StartsWith(t, "tmux"))
    return TCharsetHint::Utf8;
  return TCharsetHint::Unknown;
}

TCharsetHint CharsetOfLocale(const std::string& locale) {
  const std::string l = LowerAscii(locale);
  if (l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos)
    return TCharsetHint::Utf8;
  return TCharsetHint::Unknown;
}

TCharsetHint TTelnetDecoder::Hint() const {
  if (charset_ == "UTF-8") return TCharsetHint::Utf8;
  if (charset_ == "CP437") return TCharsetHint::Cp437;
  if (!lang_.empty()) {
    TCharsetHint h = CharsetOfLocale(lang_);
    if (h != TCharsetHint::Unknown) return h;
  }
  return CharsetOfTermType(termType_);
}

std::string TTelnetDecoder::Offer() {
  if (!telnet_) return std::string();
  // In the order older clients have always seen them.
  auto doOption = [this](uint8_t option) {
    if (him_[option].state != TState::No) return;
    him_[option].state = TState::WantYes;
    Reply(kDO, option);
  };
  RequestUs(kOptEcho, true);
  RequestUs(kOptSGA, true);
  doOption(kOptSGA);
  RequestUs(kOptBinary, true);
  for (uint8_t option : {kOptBinary, kOptNAWS, kOptTType, kOptNewEnviron}) doOption(option);
  return TakeReplies();
}

bool TTelnetDecoder::Settled() const {
  if (!telnet_) return true;
  if (ttypeAsked_ || environAsked_) return false;
  for (int o = 0; o < 256; ++o) {
    if (us_[o].state == TState::WantYes || us_[o].state == TState::WantNo) return false;
    if (him_[o].state == TState::WantYes || him_[o].state == TState::WantNo) return false;
  }
  return true;
}

std::string TTelnetDecoder::TakeReplies() {
  std::string out;
  out.swap(replies_);
  return out;
}

void TTelnetDecoder::Reply(uint8_t cmd, uint8_t option) {
  replies_.push_back(static_cast<char>(kIAC));
  replies_.push_back(static_cast<char>(cmd));
  replies_.push_back(static_cast<char>(option));
}

void TTelnetDecoder::SubNegReply(const std::string& payload) {
  replies_.push_back(static_cast<char>(kIAC));
  replies_.push_back(static_cast<char>(kSB));
  for (char c : payload) {
    replies_.push_back(c);
    if (static_cast<uint8_t>(c) == kIAC) replies_.push_back(c);
  }
  replies_.push_back(static_cast<char>(kIAC));
  replies_.push_back(static_cast<char>(kSE));
}

void TTelnetDecoder::RequestUs(uint8_t option, bool enable) {
  if (!telnet_) return;
  TSide& s = us_[option];
  switch (s.state) {
    case TState::No:
      if (enable) {
        s.state = TState::WantYes;
        Reply(kWILL, option);
      }
      break;
    case TState::Yes:
      if (!enable) {
        s.state = TState::WantNo;
        Reply(kWONT, option);
      }
      break;
    case TState::WantNo:
      s.queued = enable;  // asked back on once the peer has answered
      break;
    case TState::WantYes:
      s.queued = !enable;
      break;
  }
  if (option == kOptEcho) NoteEcho();
}

void TTelnetDecoder::NoteEcho() {
  const TState s = us_[kOptEcho].state;
  if (s == TState::Yes) echoOff_ = false;
  if (s == TState::No || s == TState::WantNo) echoOff_ = true;
}

// One received WILL/WONT (about the caller's side) or DO/DONT (about ours).
void TTelnetDecoder::Command(uint8_t cmd, uint8_t option) {
  Negotiate(cmd, option);
  if (option == kOptEcho && (cmd == kDO || cmd == kDONT)) NoteEcho();
}

void TTelnetDecoder::Negotiate(uint8_t cmd, uint8_t option) {
  const bool aboutHim = cmd == kWILL || cmd == kWONT;
  const bool enable = cmd == kWILL || cmd == kDO;
  TSide& s = aboutHim ? him_[option] : us_[option];
  const uint8_t yes = aboutHim ? kDO : kWILL;
  const uint8_t no = aboutHim ? kDONT : kWONT;
  const bool agree = aboutHim ? HeMay(option) : WeAgree(option);
  if (enable) {
    switch (s.state) {
      case TState::No:
        if (agree) {
          s.state = TState::Yes;
          Reply(yes, option);
          aboutHim ? OnHimEnabled(option) : OnUsEnabled(option);
        } else if (!s.refused) {
          // Refused once; the same request again changes nothing and gets
          // no answer, so a flood of it is not answered in kind.
          s.refused = true;
          Reply(no, option);
        }
        break;
      case TState::Yes:
        break;  // already on: nothing to answer
      case TState::WantNo:
        // A WILL/DO answering our WONT/DONT is the peer's error; RFC 1143
        // takes it as "off", or as "on" when we had since asked for on.
        s.state = s.queued ? TState::Yes : TState::No;
        if (s.queued) aboutHim ? OnHimEnabled(option) : OnUsEnabled(option);
        s.queued = false;
        break;
      case TState::WantYes:
        if (s.queued) {
          s.state = TState::WantNo;
          s.queued = false;
          Reply(no, option);
        } else {
          s.state = TState::Yes;
          aboutHim ? OnHimEnabled(option) : OnUsEnabled(option);
        }
        break;
    }
  } else {
    switch (s.state) {
      case TState::No:
        break;
      case TState::Yes:
        s.state = TState::No;
        Reply(no, option);
        break;
      case TState::WantNo:
        if (s.queued) {
          s.state = TState::WantYes;
          s.queued = false;
          Reply(yes, option);
        } else {
          s.state = TState::No;
        }
        break;
      case TState::WantYes:
        // Refused: off, with no answer (the refusal is the answer).
        s.state = TState::No;
        s.queued = false;
        break;
    }
  }
}

// The caller now does an option we asked for: ask what it can tell us.
void TTelnetDecoder::OnHimEnabled(uint8_t option) {
  if (option == kOptTType) {
    ttypeAsked_ = true;
    SubNegReply(std::string{static_cast<char>(kOptTType), static_cast<char>(kSend)});
  } else if (option == kOptNewEnviron) {
    std::string ask{static_cast<char>(kOptNewEnviron), static_cast<char>(kSend)};
    ask += static_cast<char>(kEnvVar);
    ask += "LC_ALL";
    ask += static_cast<char>(kEnvVar);
    ask += "LANG";
    environAsked_ = true;
    SubNegReply(ask);
  }
}

void TTelnetDecoder::OnUsEnabled(uint8_t option) {
  if (option == kOptCharset) {
    std::string ask{static_cast<char>(kOptCharset), static_cast<char>(kCsRequest)};
    ask += ";UTF-8;IBM437";
    SubNegReply(ask);
  }
}

void TTelnetDecoder::Feed(const uint8_t* data, size_t len, std::string* typed, size_t room) {
  for (size_t k = 0; k < len; ++k) {
    const uint8_t b = data[k];
    if (!telnet_) {
      TakeData(b, typed, room);
      continue;
    }
    // Every sub-negotiation we take fits in kMaxSubNeg bytes. One that runs
    // on (an undoubled IAC, no IAC SE) is dropped there, and this byte and
    // those after it are read as input again instead of being swallowed.
    if ((parse_ == TParse::SubNeg || parse_ == TParse::SubNegIAC) && ++subNegSeen_ > kMaxSubNeg) {
      subNeg_.clear();
      parse_ = TParse::Data;
    }
    switch (parse_) {
      case TParse::Data:
        if (b == kIAC)
          parse_ = TParse::AfterIAC;
        else
          TakeData(b, typed, room);
        break;
      case TParse::AfterIAC:
        if (b == kSB) {
          subNeg_.clear();
          subNegSeen_ = 0;
          parse_ = TParse::SubNeg;
        } else if (b >= kWILL && b <= kDONT) {
          cmd_ = b;
          parse_ = TParse::Option;
        } else {
          if (b == kIAC) TakeData(b, typed, room);
          parse_ = TParse::Data;  // NOP, GA and the like are ignored
        }
        break;
      case TParse::Option:
        Command(cmd_, b);
        parse_ = TParse::Data;
        break;
      case TParse::SubNeg:
        if (b == kIAC)
          parse_ = TParse::SubNegIAC;
        else if (subNeg_.size() < kMaxSubNeg)
          subNeg_.push_back(static_cast<char>(b));
        break;
      case TParse::SubNegIAC:
        if (b == kSE) {
          EndSubNeg();
          parse_ = TParse::Data;
          break;
        }
        if (b == kIAC && subNeg_.size() < kMaxSubNeg) subNeg_.push_back(static_cast<char>(b));
        parse_ = TParse::SubNeg;
        break;
    }
  }
}

// Folds CR LF, CR NUL, lone CR and lone LF into one carriage return.
void TTelnetDecoder::TakeData(uint8_t b, std::string* typed, size_t room) {
  if (lastWasCR_ && (b == 0 || b == 10)) {
    lastWasCR_ = false;
    return;
  }
  lastWasCR_ = (b == 13);
  // Keys beyond the bound are dropped: nobody types ahead this far, and a
  // flood must not grow memory without limit.
  if (typed->size() < room) typed->push_back(static_cast<char>(b == 10 ? 13 : b));
}

void TTelnetDecoder::EndSubNeg() {
  const std::string sn = subNeg_;
  subNeg_.clear();
  if (sn.empty()) return;
  auto byteAt = [&sn](size_t i) { return static_cast<int>(static_cast<uint8_t>(sn[i])); };
  const uint8_t option = static_cast<uint8_t>(sn[0]);
  if (option == kOptNAWS && sn.size() >= 5) {
    // NAWS: 31, width high, width low, height high, height low.
    cols_ = byteAt(1) * 256 + byteAt(2);
    rows_ = byteAt(3) * 256 + byteAt(4);
    if (rows_ < 10 || rows_ > 200) rows_ = 24;
    if (cols_ < 40 || cols_ > 400) cols_ = 80;
  } else if (option == kOptTType && sn.size() >= 2 && byteAt(1) == kIs) {
    // Only printable ASCII is kept: the name reaches `who` and the log.
    std::string name;
    for (size_t i = 2; i < sn.size(); ++i)
      if (sn[i] > 32 && sn[i] < 127) name.push_back(sn[i]);
    termType_ = name;
    ttypeAsked_ = false;
  } else if (option == kOptNewEnviron && sn.size() >= 2 &&
             (byteAt(1) == kIs || byteAt(1) == kInfo)) {
    subNeg_ = sn;
    environAsked_ = false;
    TakeEnviron();
    subNeg_.clear();
  } else if (option == kOptCharset && sn.size() >= 2) {
    if (byteAt(1) == kCsAccepted) {
      const std::string name = UpperAscii(sn.substr(2));
      if (name == "UTF-8" || name == "UTF8")
        charset_ = "UTF-8";
      else if (name == "IBM437" || name == "CP437")
        charset_ = "CP437";
    } else if (byteAt(1) == kCsRequest) {
      subNeg_ = sn;
      TakeCharsetRequest();
      subNeg_.clear();
    } else if (byteAt(1) == kCsRejected) {
      charset_.clear();
    }
  }
}

// IS/INFO VAR name VALUE value ...; ESC quotes the byte after it.
void TTelnetDecoder::TakeEnviron() {
  std::string name, value;
  bool inValue = false, haveVar = false;
  auto finish = [&]() {
    if (!haveVar) return;
    const std::string v = Trim(value);
    if (name == "LC_ALL" && !v.empty()) {
      lang_ = v;
      langFromLcAll_ = true;
    } else if (name == "LANG" && !v.empty() && !langFromLcAll_) {
      lang_ = v;
    }
  };
  for (size_t i = 2; i < subNeg_.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(subNeg_[i]);
    if (b == kEnvVar || b == kEnvUserVar) {
      finish();
      name.clear();
      value.clear();
      inValue = false;
      haveVar = true;
      continue;
    }
    if (b == kEnvValue) {
      inValue = true;
      continue;
    }
    if (b == kEnvEsc && i + 1 < subNeg_.size()) b = static_cast<uint8_t>(subNeg_[++i]);
    if (b < 32 || b > 126) continue;  // a locale name is plain ASCII
    (inValue ? value : name).push_back(static_cast<char>(b));
  }
  finish();
}

// REQUEST [TTABLE ]<sep>name<sep>name...: UTF-8 is taken when offered, then
// CP437 under one of its names; anything else is rejected.
void TTelnetDecoder::TakeCharsetRequest() {
  std::string list = subNeg_.substr(2);
  if (list.rfind("[TTABLE]", 0) == 0) list = list.size() > 9 ? list.substr(9) : std::string();
  if (list.empty()) return;
  const char sep = list[0];
  std::string pick;
  bool utf8 = false;
  size_t from = 1;
  while (from <= list.size()) {
    size_t end = list.find(sep, from);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(from, end - from);
    const std::string upper = UpperAscii(name);
    if (upper == "UTF-8" || upper == "UTF8") {
      pick = name;
      utf8 = true;
      break;
    }
    if (pick.empty() && (upper == "IBM437" || upper == "CP437")) pick = name;
    from = end + 1;
  }
  if (!pick.empty()) charset_ = utf8 ? "UTF-8" : "CP437";
  std::string answer{static_cast<char>(kOptCharset),
                     static_cast<char>(pick.empty() ? kCsRejected : kCsAccepted)};
  answer += pick;
  SubNegReply(answer);
}
