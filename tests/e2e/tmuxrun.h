// A private tmux server for tests of full-screen programs on a real
// terminal: one session of one pane running a shell command, read back with
// capture-pane. Only for systems that have tmux (the tests skip otherwise).
#pragma once
#include <string>
#include <vector>

namespace e2e {

class TTmuxPane {
 public:
  // Whether a tmux program can be run here.
  static bool Available();

  // The server's socket lives in `folder`, so no user's tmux is touched.
  explicit TTmuxPane(const std::string& folder);
  ~TTmuxPane();  // ends the private server
  TTmuxPane(const TTmuxPane&) = delete;
  TTmuxPane& operator=(const TTmuxPane&) = delete;

  // Starts an 80x25 session whose one pane runs `command` through sh.
  bool Start(const std::string& command);
  // The pane's visible text, lines joined by LF.
  std::string Capture();
  // True once the pane shows `text`.
  bool WaitForText(const std::string& text, int timeoutMs);
  // Keys as tmux names them ("q", "Enter", "Escape").
  bool SendKeys(const std::string& keys);
  // The terminal device of the pane (for stty -F).
  std::string PaneTty();
  // Closes the pane: its programs lose their terminal (SIGHUP).
  bool KillPane();

 private:
  bool Tmux(const std::vector<std::string>& args, std::string* output = nullptr);
  std::string socket_;
  bool started_ = false;
};

// Single-quotes a text for sh.
std::string ShellQuote(const std::string& s);

}  // namespace e2e
