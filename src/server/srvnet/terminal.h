// TTerm: a caller's terminal over telnet or rlogin. Owns the socket; decodes
// telnet commands and line endings into Input, answers option offers, learns
// the window size (NAWS), hands out keys and edited lines, and detects ANSI.
// Belongs to its session thread; only Close may be called from another thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include "server/srvnet/linesock.h"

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
  void StartTelnet();
  bool ReadRLogin(std::string* clientUser, std::string* serverUser, std::string* termType);
  void DetectAnsi();
  bool Poll(int ms);
  // Takes what the socket holds without waiting, once a wait has said it is
  // readable (bytes, or the caller's hang-up, which closes the terminal).
  bool Receive();
  std::string ReadAvailable(int ms);
  uint8_t GetKey(int ms);
  std::string ReadText(int longest, bool mask, int ms);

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
  bool Ansi = true;
  std::atomic<bool> Closed{false};
  std::atomic<uint64_t> LastInput{0};

  // Waits of the protocol, in milliseconds; tests shorten them.
  int AnsiDetectMs = 2500;
  int TelnetSettleMs = 400;
  int RLoginHandshakeMs = 10000;

  // Bounds on what a caller can make us hold.
  static constexpr size_t kMaxSubNeg = 64;
  static constexpr size_t kMaxInput = 64 * 1024;
  static constexpr size_t kMaxRLoginHandshake = 4096;

 private:
  void TakeData(uint8_t b);
  void EndSubNeg();
};
