// TTermTap: who else sees what a session sends its caller. A terminal with a
// tap hands it a copy of every text it sends, before telnet escaping and
// before any UTF-8 translation (the CP437 bytes the session wrote), together
// with the caller's window size. The tap is called on the session's thread,
// in the middle of the caller's output: it must never block or wait for
// anyone who watches.
#pragma once
#include <string>

class TTermTap {
 public:
  virtual ~TTermTap() = default;
  virtual void Copy(const std::string& text, int rows, int cols) = 0;
};
