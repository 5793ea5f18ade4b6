/*
 * Drives the caller's side of server conversations for end-to-end tests. Pump reads one chunk from
 * the socket, logs it to the transcript and hands it to Decode. Decode strips telnet commands into
 * commands_ and passes data bytes to AddRaw, which builds raw_ and a plain_ view without ESC [
 * sequences. The Expect methods search these buffers from a consumed position and pump until a
 * deadline, so each expectation starts after the previous match. The free functions chain
 * expectations into the shared log-in and account steps.
 */
#include "e2e/client.h"

#include "common/text.h"
#include "platform/clock.h"

namespace e2e {

namespace {

// Failure messages carry the end of a conversation; the start is rarely the
// interesting part and a runaway server must not flood the test log.
constexpr size_t kMaxShown = 6000;

}  // namespace

std::string Tail(const std::string& s) {
  // For example, a 10000-byte text comes back as "..." followed by its last 6000 bytes.
  if (s.size() <= kMaxShown) return s;
  return "..." + s.substr(s.size() - kMaxShown);
}

int MsLeft(uint64_t deadline) {
  uint64_t now = plat::TickCount64();
  // Subtracting only while the deadline is ahead keeps a passed deadline at 0 instead of wrapping
  // the unsigned value.
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c == '\n') {
      // A line feed also breaks the shown line, so transcripts stay readable.
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 32 || c >= 127) {
      // Bytes 127 and up are shown in hex too; for example, 255 is shown as \xFF.
      out += Format("\\x%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TTelnetClient::TTelnetClient(bool telnet, bool ansi) : telnet_(telnet), ansi_(ansi) {
  plat::NetStartup();
}

TTelnetClient::~TTelnetClient() { Close(); }

bool TTelnetClient::Connect(int port) { return ConnectFrom("", port); }

bool TTelnetClient::ConnectFrom(const std::string& localAddress, int port) {
  // The old connection is closed, but buffers, consumed positions and decoder states are kept.
  Close();
  sock_ = plat::TcpConnectFrom(localAddress, ServerAddress, port);
  closed_ = sock_ == plat::kInvalidSocket;
  transcript_ += closed_ ? "-- connect failed\n" : "-- connected\n";
  return !closed_;
}

void TTelnetClient::Close() {
  if (sock_ != plat::kInvalidSocket) plat::SockClose(sock_);
  sock_ = plat::kInvalidSocket;
  closed_ = true;
}

bool TTelnetClient::Send(const std::string& bytes) {
  if (sock_ == plat::kInvalidSocket) return false;
  transcript_ += ">> " + Visible(bytes) + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    // SockSend may take fewer bytes than asked, so the loop sends the rest. A zero or negative
    // count returns false even if part of the data has gone out.
    int n = plat::SockSend(sock_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TTelnetClient::Pump(int ms) {
  if (closed_ || sock_ == plat::kInvalidSocket) return false;
  // Only a result of 1 counts as readable. A time-out or an error returns false without marking
  // the connection closed.
  if (plat::WaitReadable(sock_, ms) != 1) return false;
  uint8_t buf[4096];
  int n = plat::SockRecv(sock_, buf, sizeof(buf));
  // A zero or negative receive is taken as the server closing the connection.
  if (n <= 0) {
    closed_ = true;
    transcript_ += "-- closed by the server\n";
    return false;
  }
  transcript_ +=
      "<< " + Visible(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n))) + "\n";
  Decode(buf, static_cast<size_t>(n));
  return true;
}

void TTelnetClient::Decode(const uint8_t* data, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    uint8_t b = data[i];
    if (!telnet_) {
      AddRaw(static_cast<char>(b));
      continue;
    }
    // iacState_ persists across calls, so a command split between two receives is still decoded.
    switch (iacState_) {
      case 0:  // data
        if (b == 255)
          iacState_ = 1;
        else
          AddRaw(static_cast<char>(b));
        break;
      case 1:  // after IAC
        // IAC IAC stands for one data byte 255.
        if (b == 255) {
          AddRaw(static_cast<char>(b));
          iacState_ = 0;
        } else if (b == 250) {
          iacState_ = 3;
        } else if (b >= 251) {
          commands_.emplace_back(b, -1);
          iacState_ = 2;
        } else {
          commands_.emplace_back(b, -1);
          iacState_ = 0;
        }
        break;
      case 2:  // option byte of WILL/WONT/DO/DONT
        // The pair pushed in state 1 is still last here, so back() exists.
        commands_.back().second = b;
        iacState_ = 0;
        break;
      case 3:  // sub-negotiation
        if (b == 255) iacState_ = 4;
        break;
      default:  // IAC inside a sub-negotiation
        // Any byte after IAC other than 240 returns to skipping the sub-negotiation.
        iacState_ = b == 240 ? 0 : 3;
        break;
    }
  }
}

void TTelnetClient::AddRaw(char c) {
  raw_ += c;
  unsigned char u = static_cast<unsigned char>(c);
  switch (escState_) {
    case 0:
      if (u == 27)
        escState_ = 1;
      else
        plain_ += c;
      break;
    case 1:
      // ESC followed by anything but [ drops both bytes from plain_.
      if (c == '[') {
        escState_ = 2;
        escBuf_.clear();
      } else {
        escState_ = 0;
      }
      break;
    default:
      // A byte from 64 to 126 ends the sequence. Parameter bytes gather in escBuf_, capped at 32
      // bytes.
      if (u >= 64 && u <= 126) {
        escState_ = 0;
        // ESC [ 6 n asks for the cursor position. The reply claims row 24, column 80 and is sent
        // at once, from inside Pump.
        if (c == 'n' && escBuf_ == "6") {
          ++cursorRequests_;
          if (ansi_) Send("\x1b[24;80R");
        }
      } else if (escBuf_.size() < 32) {
        escBuf_ += c;
      }
      break;
  }
}

::testing::AssertionResult TTelnetClient::ExpectText(const std::string& text, int timeoutMs) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    size_t at = plain_.find(text, plainPos_);
    if (at != std::string::npos) {
      // Consuming up to the end of the match means text before it can no longer satisfy a later
      // expectation.
      plainPos_ = at + text.size();
      return ::testing::AssertionSuccess();
    }
    int left = MsLeft(deadline);
    // closed_ is checked after the search, so text that arrived before the close still matches.
    if (closed_ || left == 0) break;
    Pump(left);
  }
  return ::testing::AssertionFailure()
         << "expected \"" << Visible(text) << "\" within " << timeoutMs << " ms"
         << (closed_ ? " (connection closed)" : "") << "; not yet consumed: \""
         << Visible(plain_.substr(plainPos_)) << "\"\nconversation:\n"
         << Transcript();
}

::testing::AssertionResult TTelnetClient::ExpectRaw(const std::string& bytes, int timeoutMs) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    size_t at = raw_.find(bytes, rawPos_);
    if (at != std::string::npos) {
      rawPos_ = at + bytes.size();
      return ::testing::AssertionSuccess();
    }
    int left = MsLeft(deadline);
    if (closed_ || left == 0) break;
    Pump(left);
  }
  return ::testing::AssertionFailure()
         << "expected bytes \"" << Visible(bytes) << "\" within " << timeoutMs << " ms"
         << (closed_ ? " (connection closed)" : "") << "; not yet consumed: \""
         << Visible(raw_.substr(rawPos_)) << "\"\nconversation:\n"
         << Transcript();
}

bool TTelnetClient::WaitClosed(int timeoutMs) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  while (!closed_) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    Pump(left);
  }
  return closed_;
}

std::string TTelnetClient::TakePlainFor(int ms) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(ms);
  for (;;) {
    int left = MsLeft(deadline);
    if (closed_ || left == 0) break;
    Pump(left);
  }
  // Everything unconsumed is returned, including text received before this call.
  std::string out = plain_.substr(plainPos_);
  plainPos_ = plain_.size();
  return out;
}

std::string TTelnetClient::TakeRaw() {
  std::string out = raw_.substr(rawPos_);
  rawPos_ = raw_.size();
  return out;
}

std::string TTelnetClient::Transcript() const { return Tail(transcript_); }

// ---------------------------------------------------------------------------

const std::vector<std::pair<int, int>>& TelnetOffer() {
  // The first number is the command (251 WILL, 253 DO), matching the pairs Decode records.
  static const std::vector<std::pair<int, int>> offer = {{251, 1}, {251, 3}, {253, 3},
                                                         {251, 0}, {253, 0}, {253, 31},
                                                         {253, 24}, {253, 39}};
  return offer;
}

::testing::AssertionResult ReachNamePrompt(TTelnetClient& c, bool ansi) {
  if (!ansi) {
    auto r = c.ExpectText("Does your terminal show ANSI colour? (Y/n) ", 8000);
    if (!r) return r;
    // One key, no line end: a CR here would answer the name prompt.
    c.Send("n");
  }
  return c.ExpectText("Your name (or NEW for a new account): ", 8000);
}

::testing::AssertionResult MakeAccount(TTelnetClient& c, const std::string& name,
                                       const std::string& password) {
  c.SendLine("NEW");
  auto r = c.ExpectText("New account name: ");
  if (!r) return r;
  c.SendLine(name);
  if (!(r = c.ExpectText("Choose a password (4 or more characters): "))) return r;
  c.SendLine(password);
  if (!(r = c.ExpectText("Type it again: "))) return r;
  c.SendLine(password);
  if (!(r = c.ExpectText("Account made.  Welcome, " + name + "."))) return r;
  return ExpectMenu(c);
}

::testing::AssertionResult AddAccount(int telnetPort, const std::string& name,
                                      const std::string& password) {
  TTelnetClient c;
  if (!c.Connect(telnetPort)) return ::testing::AssertionFailure() << "cannot connect";
  auto r = ReachNamePrompt(c);
  // MakeAccount runs only once the name prompt is reached, so r holds the failure of the step that
  // failed.
  if (!r || !(r = MakeAccount(c, name, password))) return r;
  // The menu key Q, sent without a line end, should make the server end the call.
  c.Send("q");
  if (!c.WaitClosed(5000))
    return ::testing::AssertionFailure() << "the server did not end the call after Q";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ExpectMenu(TTelnetClient& c) {
  // Each part must come after the previous one, since ExpectText consumes up to each match.
  for (const char* part :
       {"KELV Test", "[A] Kelvmoor", "0 on now", "[W] Who's on", "[Q] Quit", "Your choice: "}) {
    auto r = c.ExpectText(part);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult LogIn(TTelnetClient& c, const std::string& name,
                                 const std::string& password) {
  c.SendLine(name);
  auto r = c.ExpectText("Password: ");
  if (!r) return r;
  c.SendLine(password);
  return ExpectMenu(c);
}

}  // namespace e2e
