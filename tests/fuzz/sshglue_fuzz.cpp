// The SSH gateway's glue with arbitrary values: the bytes of the input are
// read as a script of channel requests (PTY, environment, shell, window
// changes) and of session output, the way libssh would hand them over.
// Properties, not only "no crash":
//  - session output fed whole and cut at any point gives the same text for
//    the caller and the same answers for the session;
//  - what goes to the caller is never longer than what came in;
//  - every answer to the session is well-formed telnet (IAC commands and
//    sub-negotiations that end in IAC SE);
//  - a window size report decodes to the size asked for, clamped;
//  - what the caller typed reaches the session with every IAC doubled and
//    nothing else changed.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "server/srvssh/sshglue.h"

namespace {

struct TReader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  int64_t Size() {
    int64_t v = 0;
    for (int i = 0; i < 5; ++i) v = (v << 8) | Byte();
    return v - (int64_t{1} << 38);  // negative values too
  }
  std::string Text(size_t most) {
    size_t len = std::min<size_t>(Byte(), most);
    len = std::min(len, n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
};

// Checks that the bytes are only whole telnet commands and sub-negotiations.
void CheckTelnet(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    FUZZ_CHECK(static_cast<uint8_t>(s[i]) == 255, FuzzShow(s));
    FUZZ_CHECK(i + 2 < s.size(), FuzzShow(s));
    const uint8_t cmd = static_cast<uint8_t>(s[i + 1]);
    if (cmd >= 251) {
      i += 3;
      continue;
    }
    FUZZ_CHECK(cmd == 250, FuzzShow(s));
    size_t j = i + 2;
    bool ended = false;
    while (j + 1 < s.size()) {
      if (static_cast<uint8_t>(s[j]) == 255) {
        if (static_cast<uint8_t>(s[j + 1]) == 240) {
          ended = true;
          j += 2;
          break;
        }
        FUZZ_CHECK(static_cast<uint8_t>(s[j + 1]) == 255, FuzzShow(s));
        j += 2;
      } else {
        ++j;
      }
    }
    FUZZ_CHECK(ended, FuzzShow(s));
    i = j;
  }
}

// The size inside a NAWS report (IAC SB 31 ... IAC SE), IACs undoubled.
void CheckNaws(const std::string& s, int cols, int rows) {
  if (s.empty()) return;
  CheckTelnet(s);
  std::string body;
  for (size_t i = 3; i + 2 < s.size(); ++i) {
    body.push_back(s[i]);
    if (static_cast<uint8_t>(s[i]) == 255) ++i;
  }
  FUZZ_CHECK(body.size() == 4, FuzzShow(s));
  auto at = [&](size_t k) { return static_cast<int>(static_cast<uint8_t>(body[k])); };
  FUZZ_CHECK(at(0) * 256 + at(1) == cols, FuzzShow(s));
  FUZZ_CHECK(at(2) * 256 + at(3) == rows, FuzzShow(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReader in{data, size};
  TSshChannelRules rules;
  TSshChannelRules twin;  // gets the same, with session output cut in pieces
  while (in.n > 0) {
    switch (in.Byte() % 7) {
      case 0: {
        std::string term = in.Text(200);
        int64_t c = in.Size(), r = in.Size();
        bool a = rules.Pty(term, c, r);
        FUZZ_CHECK(a == twin.Pty(term, c, r), "pty");
        FUZZ_CHECK(rules.TermType().size() <= 40, FuzzShow(rules.TermType()));
        for (char ch : rules.TermType())
          FUZZ_CHECK(ch > 32 && ch < 127, FuzzShow(rules.TermType()));
        break;
      }
      case 1: {
        std::string name = in.Text(100), value = in.Text(255);
        FUZZ_CHECK(rules.Env(name, value) == twin.Env(name, value), "env");
        int hint = rules.Utf8Hint();
        FUZZ_CHECK(hint >= -1 && hint <= 1, "hint");
        break;
      }
      case 2:
        FUZZ_CHECK(rules.Shell() == twin.Shell(), "shell");
        break;
      case 3: {
        int64_t c = in.Size(), r = in.Size();
        std::string naws = rules.WindowChange(c, r);
        FUZZ_CHECK(naws == twin.WindowChange(c, r), "resize");
        CheckNaws(naws, SshPtyCols(c), SshPtyRows(r));
        FUZZ_CHECK(rules.Peer().Cols() >= 1 && rules.Peer().Cols() <= 65535, "cols");
        break;
      }
      case 4: {
        std::string out = in.Text(255);
        size_t cut = out.empty() ? 0 : in.Byte() % (out.size() + 1);
        std::string c1, s1, c2, s2;
        rules.Peer().FromSession(out.data(), out.size(), &c1, &s1);
        twin.Peer().FromSession(out.data(), cut, &c2, &s2);
        twin.Peer().FromSession(out.data() + cut, out.size() - cut, &c2, &s2);
        FUZZ_CHECK(c1 == c2, FuzzShow(out));
        FUZZ_CHECK(s1 == s2, FuzzShow(out));
        FUZZ_CHECK(c1.size() <= out.size(), FuzzShow(out));
        CheckTelnet(s1);
        break;
      }
      case 5: {
        std::string typed = in.Text(255);
        std::string sent = TTelnetPeer::ForSession(typed.data(), typed.size());
        std::string back;
        for (size_t i = 0; i < sent.size(); ++i) {
          back.push_back(sent[i]);
          if (static_cast<uint8_t>(sent[i]) == 255) {
            FUZZ_CHECK(i + 1 < sent.size() && static_cast<uint8_t>(sent[i + 1]) == 255,
                       FuzzShow(sent));
            ++i;
          }
        }
        FUZZ_CHECK(back == typed, FuzzShow(typed));
        break;
      }
      case 6: {
        std::string v = in.Text(255);
        int says = LocaleSaysUtf8(v);
        FUZZ_CHECK(says >= -1 && says <= 1, FuzzShow(v));
        break;
      }
    }
  }
  return 0;
}
