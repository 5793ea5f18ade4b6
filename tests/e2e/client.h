// The caller's side of a conversation with the server, for the end-to-end
// tests: a telnet (or raw rlogin) client read with time-outs, and the log-in
// steps that many tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/net.h"

namespace e2e {

// Bytes as readable text for failure messages: ESC as \e, other controls as \xNN.
std::string Visible(const std::string& bytes);
// The end of a long text, for failure messages.
std::string Tail(const std::string& s);
// Milliseconds from now until `deadline` (a tick count), 0 once it passed.
int MsLeft(uint64_t deadline);

// A caller: a TCP connection read with time-outs. In telnet mode the telnet
// commands the server sends are taken out of the stream (and recorded); in
// raw mode (rlogin) every byte is data. When it acts as an ANSI terminal it
// answers the cursor-position request ESC[6n with ESC[24;80R at once.
class TTelnetClient {
 public:
  explicit TTelnetClient(bool telnet = true, bool ansi = true);
  ~TTelnetClient();
  TTelnetClient(const TTelnetClient&) = delete;
  TTelnetClient& operator=(const TTelnetClient&) = delete;

  bool Connect(int port);
  // From another local address, e.g. "127.0.0.2": the server sees a caller
  // of that address.
  bool ConnectFrom(const std::string& localAddress, int port);
  // The server's address Connect goes to: "::1" makes an IPv6 caller.
  std::string ServerAddress = "127.0.0.1";
  void Close();

  // Waits until `text` has arrived after what earlier expectations consumed
  // and consumes up to its end. Plain view: escape sequences (ESC [ ... final)
  // are left out, so "[A]" matches a menu key drawn in colours.
  ::testing::AssertionResult ExpectText(const std::string& text, int timeoutMs = 5000);
  // The same on the bytes as received (telnet commands removed, escapes kept).
  ::testing::AssertionResult ExpectRaw(const std::string& bytes, int timeoutMs = 5000);
  // True when the server closes the connection within the time-out; whatever
  // arrives before that is kept.
  bool WaitClosed(int timeoutMs);
  // Collects for `ms` and answers the plain text that arrived in that time
  // beyond what was consumed, consuming it.
  std::string TakePlainFor(int ms);
  // What is received but not yet consumed (raw view), consuming it.
  std::string TakeRaw();

  bool Send(const std::string& bytes);
  bool SendLine(const std::string& text) { return Send(text + "\r\n"); }

  // Everything received so far (telnet commands removed), consumed or not.
  const std::string& Raw() const { return raw_; }
  bool PeerClosed() const { return closed_; }
  int CursorRequests() const { return cursorRequests_; }
  // Telnet commands received, as IAC-less pairs (command, option).
  const std::vector<std::pair<int, int>>& Commands() const { return commands_; }
  std::string Transcript() const;

 private:
  // One receive (up to `ms`); false on time-out or close.
  bool Pump(int ms);
  void Decode(const uint8_t* data, size_t len);
  void AddRaw(char c);

  bool telnet_, ansi_;
  plat::TSocketHandle sock_ = plat::kInvalidSocket;
  bool closed_ = false;
  int iacState_ = 0;
  std::string raw_, plain_;
  size_t rawPos_ = 0, plainPos_ = 0;
  int escState_ = 0;    // plain view: 0 text, 1 after ESC, 2 inside ESC [
  std::string escBuf_;  // the control sequence being read (for ESC[6n)
  int cursorRequests_ = 0;
  std::vector<std::pair<int, int>> commands_;
  std::string transcript_;
};

// What the server offers every telnet caller first, as (command, option):
// WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, WILL BINARY,
// DO BINARY, DO NAWS.
const std::vector<std::pair<int, int>>& TelnetOffer();

// The log-in conversation up to the name prompt: answers the ANSI question
// with "n" when the client is not an ANSI terminal.
::testing::AssertionResult ReachNamePrompt(TTelnetClient& c, bool ansi = true);
// From the name prompt: NEW, name, password twice, "Account made.  Welcome,
// <name>." and the menu.
::testing::AssertionResult MakeAccount(TTelnetClient& c, const std::string& name,
                                       const std::string& password);
// A whole call that makes an account: connect, reach the name prompt, make
// it, quit from the menu and wait for the server to end the call.
::testing::AssertionResult AddAccount(int telnetPort, const std::string& name,
                                      const std::string& password);
// The menu of the test settings (server "KELV Test", game A "Kelvmoor", nobody
// playing) up to its prompt "Your choice: ".
::testing::AssertionResult ExpectMenu(TTelnetClient& c);
// From the name prompt: name, password, the menu's prompt.
::testing::AssertionResult LogIn(TTelnetClient& c, const std::string& name,
                                 const std::string& password);

}  // namespace e2e
