/*
 * Matches file names against "*" and "?" patterns, ignoring letter case, in one pass that
 * backtracks only to the latest star.
 */
#include "setup/cfgkit/wildcard.h"

#include "common/text.h"

bool WildcardMatchNoCase(const std::string& pattern, const std::string& name) {
  // Greedy match with one back-track point: the last "*" seen.
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      // On a mismatch after a star, that star takes one more name character: "A*C" on "abxc"
      // retries C at b, then at x, then matches c.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
