/*
 * Drives a private tmux server through its command line: each call runs tmux on this object's
 * socket with an empty config, allows ten seconds, and succeeds only on exit code 0. Start makes
 * the session "kelv" that the other methods target, and sets the flag for the destructor's
 * kill-server.
 */
#include "e2e/tmuxrun.h"

#include "e2e/harness.h"
#include "platform/clock.h"

namespace e2e {

namespace {

constexpr int kTmuxCommandMs = 10000;

}  // namespace

bool TTmuxPane::Available() {
  TRunResult r = RunToEnd("tmux", {"-V"}, kTmuxCommandMs);
  return r.started && r.finished && r.exitCode == 0;
}

TTmuxPane::TTmuxPane(const std::string& folder) : socket_(JoinPath(folder, "tmux.sock")) {}

TTmuxPane::~TTmuxPane() {
  if (started_) Tmux({"kill-server"});
}

bool TTmuxPane::Tmux(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> all = {"-S", socket_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  TRunResult r = RunToEnd("tmux", all, kTmuxCommandMs);
  if (output) *output = r.output;
  return r.started && r.finished && r.exitCode == 0;
}

bool TTmuxPane::Start(const std::string& command) {
  // Set before the call, so even a failed Start is cleaned up by the destructor.
  started_ = true;
  return Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "kelv", command});
}

std::string TTmuxPane::Capture() {
  std::string out;
  Tmux({"capture-pane", "-p", "-t", "kelv"}, &out);
  return out;
}

bool TTmuxPane::WaitForText(const std::string& text, int timeoutMs) {
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (Capture().find(text) != std::string::npos) return true;
    // Checked after a capture, so a zero timeout still looks once; otherwise it polls every 50 ms.
    if (MsLeft(deadline) == 0) return false;
    plat::SleepMs(50);
  }
}

bool TTmuxPane::SendKeys(const std::string& keys) {
  return Tmux({"send-keys", "-t", "kelv", keys});
}

std::string TTmuxPane::PaneTty() {
  std::string out;
  Tmux({"display-message", "-p", "-t", "kelv", "#{pane_tty}"}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TTmuxPane::KillPane() { return Tmux({"kill-pane", "-t", "kelv"}); }

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q.push_back(c);
    }
  }
  return q + "'";
}

}  // namespace e2e
