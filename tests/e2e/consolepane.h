// kelvsrv's console on a real terminal for the end-to-end tests: a private
// tmux server (its socket in the test's folder, so no user's tmux is
// touched) with one session of a chosen size running a shell command, read
// back with capture-pane. Only where tmux is installed; the tests skip
// otherwise.
#pragma once
#include <string>
#include <vector>

namespace e2e {

class TConsolePane {
 public:
  // Why the console tests cannot run here, or empty when they can.
  static std::string Unavailable();

  // `name` tells the panes of one test apart.
  TConsolePane(const std::string& folder, const std::string& name);
  ~TConsolePane();  // ends the private tmux server and what runs in it
  TConsolePane(const TConsolePane&) = delete;
  TConsolePane& operator=(const TConsolePane&) = delete;

  // Runs `command` through sh in a cols x rows terminal.
  bool Start(const std::string& command, int cols, int rows);
  // The screen's text, rows joined by LF.
  std::string Screen();
  // True once the screen shows `text` within the time-out.
  bool WaitFor(const std::string& text, int timeoutMs = 10000);
  // True once the screen no longer shows `text`.
  bool WaitGone(const std::string& text, int timeoutMs = 10000);
  // Typed as it stands (no key names).
  bool Type(const std::string& text);
  // Keys by tmux's names: "Enter", "Escape", "Up", "PPage", "BSpace" ...
  bool Keys(const std::vector<std::string>& keys);
  bool TypeLine(const std::string& text) { return Type(text) && Keys({"Enter"}); }

 private:
  bool Tmux(const std::vector<std::string>& args, std::string* output = nullptr);
  std::string socket_;
  std::string name_;
  bool started_ = false;
};

// A text quoted for sh.
std::string ShQuote(const std::string& s);

}  // namespace e2e
