// The kelv.ini reader.
//
// Every key a file defines is found under its section, in any case, with
// the value of its last definition (trimmed), and a key the file does not
// define is not found; numbers and flags read from any value without harm.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>

#include "common/text.h"
#include "fuzzcheck.h"
#include "setup/kelvrec/ini.h"

namespace {

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string probe = in.ConsumeRandomLengthString(16);
  const std::string text = in.ConsumeRemainingBytesAsString();
  const TIni ini = TIni::FromText(text);

  // What the file defines, by the documented rules: section -> key -> value.
  std::map<std::pair<std::string, std::string>, std::string> want;
  std::string section;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = Lower(Trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    want[{section, Lower(Trimmed(line.substr(0, eq)))}] = Trimmed(line.substr(eq + 1));
  }
  for (const auto& [where, value] : want) {
    std::string upperKey = where.second;
    for (char& c : upperKey)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    FUZZ_CHECK(ini.Has(where.first, upperKey), "missing " + FuzzShow(where.first) + "|" +
                                                   FuzzShow(where.second) + " in " +
                                                   FuzzShow(text));
    FUZZ_CHECK(ini.ReadText(where.first, where.second, "\x01") == value,
               "value of " + FuzzShow(where.second) + ": " +
                   FuzzShow(ini.ReadText(where.first, where.second, "")) + ", wanted " +
                   FuzzShow(value));
    ini.ReadInteger(where.first, where.second, 0);
    ini.ReadFlag(where.first, where.second, false);
  }
  const bool defined = want.count({"", Lower(probe)}) > 0;
  FUZZ_CHECK(ini.Has("", probe) == defined,
             "key " + FuzzShow(probe) + " found: " + std::to_string(!defined) + " in " +
                 FuzzShow(text));
  return 0;
}
