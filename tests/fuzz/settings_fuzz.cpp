// kelvsrv.ini: the settings reader and the console's edits (set, setgame,
// addgame, delgame) on any file content.
//
// Reading any file must not fail. An edit either answers an error and
// leaves the file's bytes alone, or changes only what it must: a setting
// rewrites at most the one line of its key (the first in the sections of
// that name) and keeps every other line in order, adding a game keeps every
// line, deleting one keeps every line outside its sections; and the edit
// shows in the file afterwards.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "platform/fs.h"
#include "server/srvutil/inifile.h"
#include "server/srvutil/settings.h"

namespace {

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t j = 0;
  for (const std::string& line : part) {
    while (j < whole.size() && whole[j] != line) ++j;
    if (j == whole.size()) return false;
    ++j;
  }
  return true;
}

// The lines of `lines` outside every section named `section`, and in
// *keyLine the index of the first line of `key` inside one of them (a
// section named twice reads, and is written, as one).
std::vector<std::string> Outside(const std::vector<std::string>& lines, const std::string& section,
                                 const std::string& key, size_t* keyLine) {
  std::vector<std::string> out;
  bool inside = false;
  *keyLine = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (IniSectionName(lines[i], &name)) inside = SameText(name, section);
    if (inside && !key.empty() && *keyLine == std::string::npos && !IniIsComment(lines[i]) &&
        IniKeyValue(lines[i], &k, &v) && SameText(k, key))
      *keyLine = i;
    if (!inside) out.push_back(lines[i]);
  }
  return out;
}

std::string PickKey(FuzzedDataProvider& in, const std::vector<TSettingDef>& defs) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeRandomLengthString(12);
  return defs[in.ConsumeIntegralInRange<size_t>(0, defs.size() - 1)].Key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ServerDir = FuzzScratchDir();
  const int op = in.ConsumeIntegralInRange(0, 3);
  const char letter = in.ConsumeBool() ? static_cast<char>(in.ConsumeIntegralInRange('A', 'D'))
                                       : in.ConsumeIntegral<char>();
  std::string key = op == 0 ? PickKey(in, kServerSettingDefs) : PickKey(in, kGameSettingDefs);
  const std::string value = in.ConsumeRandomLengthString(40);
  const std::string before = in.ConsumeRemainingBytesAsString();
  FuzzWriteFile(SettingsPath(), before);

  const TResult loaded = LoadSettings();
  if (!loaded.ok()) {
    // A file that is not text or has no [Server] section is refused, with a
    // reason, and never written over.
    FUZZ_CHECK(!loaded.message.empty(), "refused without a reason");
    std::string after;
    FUZZ_CHECK(plat::ReadWholeFile(SettingsPath(), &after) && after == before,
               "a refused file was changed");
    return 0;
  }
  std::vector<std::string> listing;
  ListSettings(listing);

  TResult answer;
  std::string section = "Server";
  if (op == 0) {
    answer = SetServerSetting(key, value);
  } else if (op == 1) {
    answer = SetGameSetting(letter, key, value);
    section = std::string("Game ") + UpperChar(letter);
  } else {
    answer = op == 2 ? AddGame(letter) : DeleteGame(letter);
    section = std::string("Game ") + UpperChar(letter);
    key.clear();
  }
  const std::string after = FuzzReadFile(SettingsPath());
  if (!answer.ok()) {
    FUZZ_CHECK(!answer.message.empty(), "refused without a reason");
    FUZZ_CHECK(after == before, "a refused edit (" + answer.message + ") changed the file");
    return 0;
  }
  const TIniFile was(before), now(after);
  size_t keyLine;
  if (op <= 1) {
    std::vector<std::string> kept = was.Lines();
    Outside(kept, section, key, &keyLine);
    if (keyLine != std::string::npos) kept.erase(kept.begin() + static_cast<long>(keyLine));
    FUZZ_CHECK(IsSubsequence(kept, now.Lines()), "set " + key + " lost a line of\n" +
                                                     FuzzShow(before) + "\n  now\n" +
                                                     FuzzShow(after));
    std::string stored;
    FUZZ_CHECK(now.FindValue(section, key, &stored), "the setting is not in the file");
  } else if (op == 2) {
    FUZZ_CHECK(IsSubsequence(was.Lines(), now.Lines()), "addgame lost a line of\n" +
                                                            FuzzShow(before));
    FUZZ_CHECK(now.SectionExists(section), "the game is not in the file");
  } else {
    FUZZ_CHECK(IsSubsequence(Outside(was.Lines(), section, "", &keyLine), now.Lines()),
               "delgame lost a line of\n" + FuzzShow(before) + "\n  now\n" + FuzzShow(after));
    FUZZ_CHECK(!now.SectionExists(section), "the game is still in the file");
  }
  return 0;
}
