// TTerm: a caller's terminal over telnet or rlogin. Owns the socket; decodes
// telnet commands and line endings into Input, answers option offers, learns
// the window size (NAWS), hands out keys and edited lines, and detects ANSI.
// Belongs to its session thread; only Close may be called from another thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include "platform/wakeevent.h"
#include "server/srvnet/linesock.h"
#include "server/srvnet/termtap.h"

class TTerm {
 public:
  TTerm(TSocketHandle sock, bool telnet, const std::string& peerAddress);
  virtual ~TTerm();
  TTerm(const TTerm&) = delete;
  TTerm& operator=(const TTerm&) = delete;

  void Close();
  void Send(const std::string& text);
  void SendLine(const std::string& text);
  void SendCommand(uint8_t command, uint8_t option);
  // Send for a thread other than the session's own (the stop notice): never
  // held back by a THold of the session.
  void SendFromElsewhere(const std::string& text);

  // While one is alive, what the session sends is gathered and goes out in
  // one piece when the last one ends, so a screen made of many lines costs
  // one send and reaches the caller as few packets. A wait for the caller's
  // bytes sends what is gathered first, and a screen larger than a socket's
  // usual room goes out as it grows. Only for the session's own thread, and
  // never around a wait that is not the terminal's own (a game's relay).
  class THold {
   public:
    explicit THold(TTerm& term) : term_(term) { ++term_.holds_; }
    ~THold() {
      if (--term_.holds_ == 0) term_.SendHeld();
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TTerm& term_;
  };
  // Sends what a THold has gathered so far.
  void SendHeld();
  void StartTelnet();
  bool ReadRLogin(std::string* clientUser, std::string* serverUser, std::string* termType);
  void DetectAnsi();
  // Whether an ANSI terminal shows UTF-8: one two-byte character is written
  // between two cursor-position requests, and a UTF-8 terminal moves one
  // column where a CP437 one moves two. Sets Utf8; no answer leaves it false.
  void DetectUtf8();
  bool Poll(int ms);
  // Takes what the socket holds without waiting, once a wait has said it is
  // readable (bytes, or the caller's hang-up, which closes the terminal).
  bool Receive();
  std::string ReadAvailable(int ms);
  // One key as the answer to a question or a menu. A line end that has come
  // with it (a line-mode client sends "n" and Enter together) is dropped, so
  // that it does not answer the next prompt too.
  uint8_t GetKey(int ms);
  // GetKey for the question asked when DetectAnsi had no answer: 0 also when
  // the terminal's late cursor report comes first (Ansi is then set).
  uint8_t GetAnsiAnswer(int ms);
  std::string ReadText(int longest, bool mask, int ms);
  // The bytes outside printable ASCII that the last ReadText left out of its
  // text (letters such as "ä"), so that a caller can say so instead of using
  // a text that is not what was typed.
  std::string LastRefused;

  // Decodes received bytes (telnet commands, line endings) into Input.
  void Parse(const uint8_t* data, size_t len);

  std::string Input;
  int TelnetState = 0;
  uint8_t TelnetCmd = 0;
  std::string SubNeg;
  bool LastWasCR = false;
  TSocketHandle Sock;
  bool Telnet;
  std::string PeerAddress;
  int Rows = 24;
  int Cols = 80;
  // Written by the session thread, read also by the thread that tells every
  // caller of a stop (KickAllForStop): atomic.
  std::atomic<bool> Ansi{true};
  // The caller's terminal shows UTF-8: what is sent is taken as CP437 and
  // written as UTF-8.
  std::atomic<bool> Utf8{false};
  // The rlogin terminal type with its speed, as the client sent it.
  std::string TermType;
  // Cursor reports that came after their request had been given up and were
  // taken out of the input.
  int LateReports = 0;
  std::atomic<bool> Closed{false};
  std::atomic<uint64_t> LastInput{0};
  // Gets a copy of what Send writes (a sysop watching this node); set by the
  // session's own thread before its first screen, not owned.
  TTermTap* Tap = nullptr;

  // While set, a wait for the caller's bytes also ends when this event is
  // set (another thread has something to show): the wait then gives what it
  // would on a time-out and Woken says why. The owner resets both; a wake
  // is only attached for the length of one wait.
  const plat::TWakeEvent* Wake = nullptr;
  bool Woken = false;

  // When not 0, the tick count at which this conversation ends whatever the
  // caller does: waits and sends stop there and the terminal closes. The
  // log-in sets it, so a caller who drips one key at a time cannot hold a
  // slot past it.
  std::atomic<uint64_t> Deadline{0};
  bool DeadlinePassed() const;

  // Waits of the protocol, in milliseconds; tests shorten them.
  int AnsiDetectMs = 2500;
  // A caller who takes no byte of output for this long counts as gone.
  int SendStallMs = ::SendStallMs();
  int TelnetSettleMs = 400;
  int RLoginHandshakeMs = 10000;
  int Utf8ProbeMs = 1500;

  // Bounds on what a caller can make us hold.
  static constexpr size_t kMaxSubNeg = 64;
  static constexpr size_t kMaxInput = 64 * 1024;
  static constexpr size_t kMaxRLoginHandshake = 4096;

 private:
  uint8_t NextKey(int ms, bool endOnLateReport);
  uint8_t TakeAnswer(uint8_t key);
  std::string ForCaller(const std::string& text) const;
  void TakeData(uint8_t b);
  void EndSubNeg();
  // The longest a send may wait now (the stall bound, cut by Deadline); 0
  // once the deadline has passed.
  int SendBoundMs() const;
  bool SendBytes(const std::string& bytes, bool mayHold = true);
  void SendText(const std::string& raw, bool mayHold);
  int holds_ = 0;
  std::string held_;
  size_t subNegSeen_ = 0;  // bytes taken since IAC SB, escapes included
  // Removes the first cursor report (ESC [ row ; col R) from Input; false
  // when there is none yet. `strict` asks for both numbers.
  bool TakeCursorReport(bool strict, int* col);
  // Drops late reports from Input; true when one was dropped.
  bool DropLateReports();
  bool HoldsPartialReport() const;

  // Cursor requests sent whose report was given up: a report that still
  // comes must not reach a prompt as typed text.
  int unanswered_ = 0;
};

// The rlogin handshake's bytes as received, once they hold four NULs: NUL
// client-user NUL server-user NUL term/speed NUL. The three fields trimmed,
// and in *rest the offset of what the caller sent after the handshake. False
// when the bytes do not hold a whole handshake or do not begin with NUL.
bool SplitRLoginHandshake(const std::string& got, std::string* clientUser,
                          std::string* serverUser, std::string* termType, size_t* rest);
