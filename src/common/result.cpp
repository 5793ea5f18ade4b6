/*
 * Turns a stored failure message into a sentence and joins the parts of a failure text.
 */
#include "common/result.h"

std::string TResult::Sentence() const {
  std::string s = message;
  // Only an ASCII lower-case first letter is raised; an empty message yields ".".
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  if (s.empty() || s.back() != '.') s += ".";
  return s;
}

std::string FailureText(const std::string& what, const std::string& path,
                        const std::string& cause) {
  return what + " " + path + (cause.empty() ? std::string() : ": " + cause);
}
