// The SSH gateway's own logic, kept free of libssh so that tests and the fuzz
// target can drive it with any values: what a channel request is answered,
// what it tells the session, and the telnet conversation that the gateway
// holds with the session on the caller's behalf.
//
// An SSH caller reaches an ordinary telnet session through a socket pair. The
// session speaks telnet (option offers, NAWS for the window size); the
// caller's SSH client does not, so TTelnetPeer plays the telnet client: it
// takes the commands out of what the session sends, answers them, reports the
// PTY's size as NAWS, and doubles 0xFF in what the caller types.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class TTelnetPeer {
 public:
  // What the PTY request said (or the defaults, 80 x 24, no type).
  void SetTermType(const std::string& termType) { termType_ = termType; }
  // A new window size. Returns the NAWS sub-negotiation for the session when
  // the session has asked for it (DO NAWS) and the size differs from the last
  // one sent; otherwise empty (it goes out when DO NAWS comes).
  std::string Resize(int cols, int rows);

  // Takes bytes the session sent: the caller's share is appended to
  // *toCaller, answers to telnet commands to *toSession. Keeps its state
  // across calls, so a command split between two reads is understood.
  void FromSession(const char* data, size_t len, std::string* toCaller, std::string* toSession);
  // What the caller typed, made safe for the telnet session (IAC doubled).
  static std::string ForSession(const char* data, size_t len);

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  bool NawsOn() const { return naws_; }

  // A sub-negotiation longer than this is dropped (ours are a few bytes).
  static constexpr size_t kMaxSubNeg = 64;

 private:
  std::string NawsBytes() const;
  void Option(uint8_t cmd, uint8_t opt, std::string* toSession);
  void SubNeg(std::string* toSession);

  std::string termType_;
  int cols_ = 80, rows_ = 24;
  int sentCols_ = -1, sentRows_ = -1;
  bool naws_ = false;     // we said WILL NAWS
  bool ttype_ = false;    // we said WILL TERMINAL-TYPE
  bool him_[256] = {};    // options the session has on its side (we said DO)
  bool us_[256] = {};     // options we have on our side (we said WILL)
  int state_ = 0;
  uint8_t cmd_ = 0;
  std::string sub_;
  size_t subSeen_ = 0;
};

// A PTY size as an SSH client sent it (any 32-bit values) made usable:
// 0 (the client did not say) gives the default; very large values are cut
// to what NAWS can carry.
int SshPtyCols(int64_t cols);
int SshPtyRows(int64_t rows);

// A terminal type as a client sent it, kept only as letters, digits and
// ".-_+" and cut to 40 characters ("xterm-256color"); anything else is
// dropped.
std::string CleanTermType(const std::string& raw);

// What the caller's locale says of UTF-8: 1 yes, 0 no, -1 it does not say.
// LC_ALL comes before LC_CTYPE before LANG; "C" and "POSIX" say nothing.
int LocaleSaysUtf8(const std::string& value);

// The kinds of request an SSH client makes on its session channel.
enum class TSshRequest { Pty, Env, Shell, Exec, Subsystem, WindowChange, X11, Agent, Other };

// One session channel's requests and what they are answered. Only a shell is
// given; before it a PTY and environment values are taken; after it, window
// changes. Everything else is refused.
class TSshChannelRules {
 public:
  // Whether a request of this kind is granted now (the caller replies
  // success or failure by it).
  bool Pty(const std::string& termType, int64_t cols, int64_t rows);
  bool Env(const std::string& name, const std::string& value);
  bool Shell();
  bool Refused(TSshRequest kind) const;  // exec, subsystem, X11, agent, others: always true
  // A window change; returns the bytes the session should get (may be empty).
  std::string WindowChange(int64_t cols, int64_t rows);

  bool ShellStarted() const { return shell_; }
  const std::string& TermType() const { return termType_; }
  // -1, 0 or 1 as LocaleSaysUtf8, from the environment values taken.
  int Utf8Hint() const;
  TTelnetPeer& Peer() { return peer_; }

  // Bounds on what a client can make us keep.
  static constexpr size_t kMaxEnvName = 64;
  static constexpr size_t kMaxEnvValue = 256;
  static constexpr int kMaxEnvValues = 16;

 private:
  TTelnetPeer peer_;
  std::string termType_;
  bool pty_ = false;
  bool shell_ = false;
  int envTaken_ = 0;
  std::string lang_, lcCtype_, lcAll_;
};

// The log-in rule for an SSH user name and password, apart from the account
// store: `new` in any case signs up whatever the password.
bool IsSignUpName(const std::string& name);

// Counts an SSH connection's password tries: at most kMaxTries wrong ones,
// and at most kMaxRequests authentication requests of any kind (a client that
// offers keys or "none" forever is let go too).
class TSshAuthTally {
 public:
  static constexpr int kMaxTries = 3;
  static constexpr int kMaxRequests = 20;
  void Request() { ++requests_; }
  void Wrong() { ++wrong_; }
  bool Exhausted() const { return wrong_ >= kMaxTries || requests_ >= kMaxRequests; }
  int WrongCount() const { return wrong_; }

 private:
  int wrong_ = 0;
  int requests_ = 0;
};
