// TTerm: a caller's terminal over telnet or rlogin. Owns the socket; decodes
// telnet commands and line endings into Input, answers option offers, learns
// the window size (NAWS), hands out keys and edited lines, and detects ANSI.
// Belongs to its session thread; only Close may be called from another thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wakeevent.h"
#include "server/srvnet/keyreader.h"
#include "server/srvnet/linesock.h"
#include "server/srvnet/telnetdecoder.h"
#include "server/srvnet/termtap.h"
#include "server/srvnet/termwire.h"

class TTerm {
 public:
  TTerm(TSocketHandle sock, bool telnet, const std::string& peerAddress);
  virtual ~TTerm();
  TTerm(const TTerm&) = delete;
  TTerm& operator=(const TTerm&) = delete;

  void Close();
  // The session's own end of the conversation: a wire says goodbye and waits
  // a moment for the client's answer, then the connection closes.
  void Finish();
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
  // One key as the answer to a question or a menu. Arrow and function keys
  // are read whole and passed over (a menu has no use for them); a lone Esc
  // is 27. A line end that comes with the key or within a second after it
  // (a line-mode client sends "n" and then Enter) is dropped, so that it
  // does not answer the next prompt too.
  uint8_t GetKey(int ms);
  // Any one key, named keys included (kKeyUp...): for "press any key". 0 on
  // time-out or hang-up.
  int ReadKey(int ms);
  // GetKey for the question asked when DetectAnsi had no answer: 0 also when
  // the terminal's late cursor report comes first (Ansi is then set).
  uint8_t GetAnsiAnswer(int ms);
  // An edited line. The text is CP437: what a UTF-8 caller types is turned
  // back into it, one byte a character.
  std::string ReadText(int longest, bool mask, int ms);
  // What the last ReadText could not take into its text (characters with no
  // CP437 form, as the caller sent them), so that a caller can say so
  // instead of using a text that is not what was typed.
  const std::string& LastRefused() const { return lastRefused_; }
  // Whether the last ReadText ended with Enter (an empty line typed) rather
  // than a time-out or a hang-up.
  bool LastTextEntered() const { return lastEntered_; }

  // Decodes received bytes (telnet commands, line endings) into the input.
  void Parse(const uint8_t* data, size_t len);

  // The caller's bytes not yet taken, as typed (after telnet decoding).
  bool HasInput() const { return !keys_.Pending().empty(); }
  const std::string& PendingInput() const { return keys_.Pending(); }
  // Takes up to `most` of them as they are (a game gets the caller's bytes).
  std::string TakeInput(size_t most = SIZE_MAX);
  // Adds keys as if the caller had typed them (a sysop typing to this node).
  void InjectInput(const std::string& keys) { keys_.Add(keys); }

  bool Telnet() const { return telnet_; }
  const std::string& PeerAddress() const { return peerAddress_; }
  int Rows() const { return decoder_.Rows(); }
  int Cols() const { return decoder_.Cols(); }
  bool Ansi() const { return ansi_; }
  void SetAnsi(bool on) { ansi_ = on; }
  bool Utf8() const { return utf8_; }
  void SetUtf8(bool on) { utf8_ = on; }
  // The terminal type: the rlogin one with its speed as the client sent it,
  // or the one a telnet client reported.
  std::string TermType() const;
  // What the caller's client has said of its character set (terminal type,
  // LANG, CHARSET).
  TCharsetHint CharsetHint() const;
  const TTelnetDecoder& Decoder() const { return decoder_; }
  int LateReports() const { return lateReports_; }
  bool Closed() const { return closed_; }
  uint64_t LastInput() const { return lastInput_; }
  TSocketHandle Socket() const { return sock_; }
  // Gives the socket back to whoever passed it in: this terminal no longer
  // closes it.
  void ReleaseSocket() { sock_ = kInvalidSocket; }
  // The caller's bytes travel inside `wire` (a WebSocket); `early` is what
  // the client sent with its request. Set before the session's first byte.
  void SetWire(std::unique_ptr<TTermWire> wire, const std::string& early);
  bool HasWire() const { return wire_ != nullptr; }
  // Sends the wire's keep-alive when nothing has been sent for its quiet
  // spell; waits that do not go through Poll (a game's relay) call it, and
  // wait no longer than what it returns: the ms until the next one is due
  // (-1: none ever).
  int KeepAlive();
  int MsUntilKeepAlive() const;
  // Gets a copy of what Send writes (a sysop watching this node); set by the
  // session's own thread before its first screen, not owned.
  void SetTap(TTermTap* tap) { tap_ = tap; }
  TTermTap* Tap() const { return tap_; }

  // While set, a wait for the caller's bytes also ends when this event is
  // set (another thread has something to show): the wait then gives what it
  // would on a time-out and Woken says why. The owner resets both; a wake
  // is only attached for the length of one wait.
  void SetWake(const plat::TWakeEvent* wake) { wake_ = wake; }
  const plat::TWakeEvent* Wake() const { return wake_; }
  bool Woken() const { return woken_; }
  void ClearWoken() { woken_ = false; }

  // When not 0, the tick count at which this conversation ends whatever the
  // caller does: waits and sends stop there and the terminal closes. The
  // log-in sets it, so a caller who drips one key at a time cannot hold a
  // slot past it.
  void SetDeadline(uint64_t tick) { deadline_ = tick; }
  bool DeadlinePassed() const;

  // Waits of the protocol, in milliseconds; tests shorten them.
  struct TWaits {
    int AnsiDetectMs = 2500;
    // A caller who takes no byte of output for this long counts as gone.
    int SendStallMs = ::SendStallMs();
    int TelnetSettleMs = 400;
    int RLoginHandshakeMs = 10000;
    int Utf8ProbeMs = 1500;
    // A line end this soon after a one-key answer belongs to the answer.
    int LateLineEndMs = 1000;
  };
  TWaits& Waits() { return waits_; }

  // Bounds on what a caller can make us hold.
  static constexpr size_t kMaxSubNeg = TTelnetDecoder::kMaxSubNeg;
  static constexpr size_t kMaxInput = 64 * 1024;
  static constexpr size_t kMaxRLoginHandshake = 4096;

 private:
  int NextKey(int ms, bool endOnLateReport, bool namedKeys);
  uint8_t TakeAnswer(uint8_t key);
  std::string ForCaller(const std::string& text) const;
  void SendReplies();
  // A UTF-8 character whose first byte is `lead`, read from what follows;
  // its CP437 byte, or -1 (and the bytes kept in lastRefused_).
  int TakeUtf8Char(uint8_t lead, int ms);
  // The longest a send may wait now (the stall bound, cut by Deadline); 0
  // once the deadline has passed.
  int SendBoundMs() const;
  bool SendBytes(const std::string& bytes, bool mayHold = true);
  // Bytes already wrapped for the wire, whole, within `bound` ms.
  bool SendWired(const std::string& wired, int bound);
  // The same within the send bound; a failed send closes the connection.
  bool SendWiredOrClose(const std::string& wired);
  // Received bytes: unwrapped when there is a wire, then parsed.
  bool TakeReceived(const uint8_t* data, size_t len);
  void SendText(const std::string& raw, bool mayHold);
  // Removes the first cursor report (ESC [ row ; col R) from the input;
  // false when there is none yet. `strict` asks for both numbers.
  bool TakeCursorReport(bool strict, int* col);
  // Drops late reports from the input; true when one was dropped.
  bool DropLateReports();

  TSocketHandle sock_;
  std::unique_ptr<TTermWire> wire_;
  std::string early_;  // wire bytes that came before the session began
  // A wire's frames go out whole: one send at a time (the session's and a
  // stop notice's).
  std::mutex sendMu_;
  std::atomic<uint64_t> lastSend_{0};
  TTermTap* tap_ = nullptr;  // not owned
  const bool telnet_;
  const std::string peerAddress_;
  TTelnetDecoder decoder_;
  TKeyReader keys_;
  std::string rloginTermType_;
  // Written by the session thread, read also by the thread that tells every
  // caller of a stop: atomic.
  std::atomic<bool> ansi_{true};
  // The caller's terminal shows UTF-8: what is sent is taken as CP437 and
  // written as UTF-8.
  std::atomic<bool> utf8_{false};
  std::atomic<bool> closed_{false};
  std::atomic<uint64_t> lastInput_{0};
  std::atomic<uint64_t> deadline_{0};
  const plat::TWakeEvent* wake_ = nullptr;
  bool woken_ = false;
  TWaits waits_;
  std::string lastRefused_;
  bool lastEntered_ = false;
  int holds_ = 0;
  std::string held_;
  // Cursor requests sent whose report was given up: a report that still
  // comes must not reach a prompt as typed text.
  int unanswered_ = 0;
  // Cursor reports that came after their request had been given up and were
  // taken out of the input.
  int lateReports_ = 0;
  // When a one-key answer was taken with nothing after it (0: none): a line
  // end that comes soon after is the answer's.
  uint64_t answerAt_ = 0;
  // The input begins with such a line end.
  bool lateLineEnd_ = false;
};

// The rlogin handshake's bytes as received, once they hold four NULs: NUL
// client-user NUL server-user NUL term/speed NUL. The three fields trimmed,
// and in *rest the offset of what the caller sent after the handshake. False
// when the bytes do not hold a whole handshake or do not begin with NUL.
bool SplitRLoginHandshake(const std::string& got, std::string* clientUser, std::string* serverUser,
                          std::string* termType, size_t* rest);
