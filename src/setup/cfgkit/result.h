// How the set-up program reports an expected failure: a code the caller can
// act on and a message for the sysop that carries the system's own cause
// ("cannot write C:\KELV\NODE1.DAT: Access is denied"). Exceptions stay for
// record file I/O errors and for the caller hanging up.
#pragma once
#include <string>
#include <utility>

enum class TCfgError {
  kNone,
  kRead,     // a file could not be read
  kWrite,    // a file could not be written
  kRemove,   // a file could not be deleted
  kChanged,  // a file changed under the screen that showed it
  kRefused,  // not allowed in this session
};

struct [[nodiscard]] TCfgResult {
  TCfgError code = TCfgError::kNone;
  std::string message;  // empty when ok; else lower-case, no full stop

  bool ok() const { return code == TCfgError::kNone; }
  static TCfgResult Ok() { return TCfgResult(); }
  static TCfgResult Fail(TCfgError code, std::string message) {
    TCfgResult r;
    r.code = code;
    r.message = std::move(message);
    return r;
  }
  // The message as a line of its own: "Cannot write X: cause."
  std::string Sentence() const;
};
