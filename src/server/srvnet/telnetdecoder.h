// TTelnetDecoder: the caller's byte stream turned into typed bytes, with the
// telnet conversation kept on the side. No socket: bytes go in through Feed,
// the typed bytes come out of it, and the answers the conversation needs
// are gathered for the owner to send (TakeReplies). The terminal, the web
// gateway's sessions and any other gateway feed a caller's bytes through
// this one type.
//
// Options are negotiated the way RFC 1143 (the "Q method") lays out: each
// side of each option is NO, YES, WANTNO or WANTYES, a request is answered
// only when it changes the state, so two peers can never loop, and a request
// that is refused is answered once however often it is repeated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace telnet {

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
constexpr uint8_t kOptTType = 24;
constexpr uint8_t kOptNAWS = 31;
constexpr uint8_t kOptNewEnviron = 39;
constexpr uint8_t kOptCharset = 42;

}  // namespace telnet

// What the caller's side has said about its character set.
enum class TCharsetHint { Unknown, Cp437, Utf8 };

class TTelnetDecoder {
 public:
  // `telnet` false: a plain stream (rlogin), where every byte is data.
  explicit TTelnetDecoder(bool telnet) : telnet_(telnet) {}

  // The opening offers: we will echo and suppress go-ahead, we ask for
  // binary both ways, the window size, the terminal type and the caller's
  // environment (its LANG), and we will talk about character sets.
  // The states of those options become WANTYES. Empty for a plain stream.
  std::string Offer();

  // Decodes `len` bytes: data (line ends folded into one CR) is appended to
  // *typed, no more than `room` bytes in all (the rest of a flood is
  // dropped); commands are acted on and their answers gathered.
  void Feed(const uint8_t* data, size_t len, std::string* typed, size_t room = SIZE_MAX);
  // The bytes to send back (answers, sub-negotiation requests); empties them.
  std::string TakeReplies();

  // Asks to turn our side of an option on or off (WILL or WONT), keeping to
  // the Q method; the request, if one is needed, joins the replies.
  void RequestUs(uint8_t option, bool enable);

  // The states of one side of an option, as the Q method names them.
  enum class TState { No, Yes, WantNo, WantYes };
  TState Us(uint8_t option) const { return us_[option].state; }
  TState Him(uint8_t option) const { return him_[option].state; }

  // Whether we echo what the caller types: not once the caller has refused
  // it or has had it turned off (it echoes for itself then). Until it says
  // anything we do, as a client that says nothing (a raw socket) does not.
  bool ServerEchoes() const {
    const TState s = us_[telnet::kOptEcho].state;
    return !telnet_ || s == TState::Yes || s == TState::WantYes || (s == TState::No && !echoOff_);
  }
  // Every offer answered, and the terminal type and environment asked for
  // have come: nothing more is expected from the caller's client.
  bool Settled() const;

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // The terminal type the caller reported (TERMINAL-TYPE IS), as sent.
  const std::string& TermType() const { return termType_; }
  // LANG or LC_ALL as the caller's NEW-ENVIRON sent it (LC_ALL wins).
  const std::string& Lang() const { return lang_; }
  // The character set agreed through CHARSET: "UTF-8", "CP437" or empty.
  const std::string& Charset() const { return charset_; }
  // What the caller's own words say of its character set, strongest first:
  // an agreed CHARSET, then LC_ALL/LANG, then the terminal type. Unknown
  // when nothing it said settles it (`vt100` needs the probe).
  TCharsetHint Hint() const;

  // Bounds on what a caller can make us hold.
  static constexpr size_t kMaxSubNeg = 64;

 private:
  struct TSide {
    TState state = TState::No;
    bool queued = false;   // the opposite was asked for while waiting (Q method's OPPOSITE)
    bool refused = false;  // we refused the peer's request once; repeats get no answer
  };
  void Command(uint8_t cmd, uint8_t option);
  void Negotiate(uint8_t cmd, uint8_t option);
  void Reply(uint8_t cmd, uint8_t option);
  void TakeData(uint8_t b, std::string* typed, size_t room);
  void EndSubNeg();
  void OnHimEnabled(uint8_t option);
  void OnUsEnabled(uint8_t option);
  void SubNegReply(const std::string& payload);
  void TakeEnviron();
  void TakeCharsetRequest();
  void NoteEcho();

  enum class TParse { Data, AfterIAC, Option, SubNeg, SubNegIAC };
  bool telnet_;
  TParse parse_ = TParse::Data;
  uint8_t cmd_ = 0;
  std::string subNeg_;
  size_t subNegSeen_ = 0;  // bytes taken since IAC SB, escapes included
  bool lastWasCR_ = false;
  std::string replies_;
  TSide us_[256];
  TSide him_[256];
  int rows_ = 24;
  int cols_ = 80;
  std::string termType_;
  std::string lang_;
  bool langFromLcAll_ = false;
  std::string charset_;
  bool echoOff_ = false;  // our echo has been refused or turned off
  bool ttypeAsked_ = false;
  bool environAsked_ = false;
};

// Whether a terminal type names a CP437 terminal (ansi, ansi-bbs, pcansi,
// syncterm, cterm, scoansi), a UTF-8 one (xterm*, *-256color, linux,
// screen*, tmux*), or neither (vt100, vt220, unknown names: the probe says).
TCharsetHint CharsetOfTermType(const std::string& termType);
// The same for a locale name (LANG, LC_ALL): "*.UTF-8" or "*.utf8" is UTF-8.
TCharsetHint CharsetOfLocale(const std::string& locale);
