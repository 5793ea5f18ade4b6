// How both programs report an expected failure: a code the caller can act on
// and a message for the sysop that carries the system's own cause ("cannot
// write /srv/kelv/users.dat: No space left on device"). A function returns
// this, or raises, never both. Exceptions stay for record file I/O errors of
// the set-up program and for a caller hanging up.
#pragma once
#include <string>
#include <utility>

enum class EFailure {
  kNone,
  kRead,      // a file could not be read
  kWrite,     // a file could not be written
  kRemove,    // a file could not be deleted
  kChanged,   // a file changed under the screen that showed it
  kRefused,   // not allowed in this session
  kBusy,      // in use by someone else; may work later
  kInvalid,   // the input is not acceptable
  kNotFound,  // nothing has that name
  kExists,    // the name is taken
  kSystem,    // the system could not give what was needed (random bytes, ...)
};

struct [[nodiscard]] TResult {
  EFailure code = EFailure::kNone;
  std::string message;  // empty when ok; else lower-case, no full stop

  bool ok() const { return code == EFailure::kNone; }
  static TResult Ok() { return TResult(); }
  static TResult Fail(EFailure code, std::string message) {
    TResult r;
    r.code = code;
    r.message = std::move(message);
    return r;
  }
  // The message as a line of its own: "Cannot write X: cause."
  std::string Sentence() const;
};

// The text of a failed write or read: "<what> <path>: <cause>", the cause
// left out when the system gave none.
std::string FailureText(const std::string& what, const std::string& path, const std::string& cause);
