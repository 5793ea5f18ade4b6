/*
 * Runs a private tmux server for one test and drives a single named session in it. Every command
 * goes through Tmux, which adds this pane's socket and an empty config file, then waits up to ten
 * seconds for tmux to exit. Start creates the session that Screen, Type and Keys target by name.
 * WaitFor and WaitGone poll the captured screen every 50 ms until the deadline. Once Start has
 * been called, the destructor kills the server; it always removes the socket file.
 */
#include "e2e/consolepane.h"

#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace e2e {

namespace {

constexpr int kTmuxCallMs = 10000;

}  // namespace

std::string TConsolePane::Unavailable() {
  if (plat::kPathSep == '\\') return "the console tests drive a POSIX terminal (tmux)";
  TRunResult r = RunToEnd("tmux", {"-V"}, kTmuxCallMs);
  if (!r.started || !r.finished || r.exitCode != 0) return "tmux is not installed";
  return "";
}

TConsolePane::TConsolePane(const std::string& folder, const std::string& name)
    : socket_(JoinPath(folder, "tmux-" + name + ".sock")), name_(name) {}

TConsolePane::~TConsolePane() {
  if (started_) Tmux({"kill-server"});
  plat::RemoveFile(socket_);
}

bool TConsolePane::Tmux(const std::vector<std::string>& args, std::string* output) {
  // -f /dev/null keeps any user tmux config out, and -S makes every call reach only this pane's
  // server.
  std::vector<std::string> all = {"-S", socket_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  TRunResult r = RunToEnd("tmux", all, kTmuxCallMs);
  if (output) *output = r.output;
  return r.started && r.finished && r.exitCode == 0;
}

bool TConsolePane::Start(const std::string& command, int cols, int rows) {
  // Set before the call, so a start that fails still has the destructor run kill-server.
  started_ = true;
  return Tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-s",
               name_, command});
}

std::string TConsolePane::Screen() {
  std::string out;
  Tmux({"capture-pane", "-p", "-t", name_}, &out);
  return out;
}

bool TConsolePane::WaitFor(const std::string& text, int timeoutMs) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (Screen().find(text) != std::string::npos) return true;
    if (MsLeft(deadline) == 0) return false;
    plat::SleepMs(50);
  }
}

bool TConsolePane::WaitGone(const std::string& text, int timeoutMs) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (Screen().find(text) == std::string::npos) return true;
    if (MsLeft(deadline) == 0) return false;
    plat::SleepMs(50);
  }
}

bool TConsolePane::Type(const std::string& text) {
  return Tmux({"send-keys", "-t", name_, "-l", text});
}

bool TConsolePane::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", name_};
  args.insert(args.end(), keys.begin(), keys.end());
  return Tmux(args);
}

std::string ShQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A quote closes the string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    if (c == '\'')
      q += "'\\''";
    else
      q.push_back(c);
  }
  return q + "'";
}

}  // namespace e2e
