/*
 * Decides which settings edits and resets a relayed session may make; every check returns Ok when
 * the session is not relayed. Otherwise the folders GamePrefix and MenuDir name are resolved by
 * the same game file path rule and must lie inside the game folder. The settings that start
 * programs may not change at all.
 */
#include "setup/cfgkit/dataguard.h"

#include "platform/realpath.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

std::string FolderOfPath(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

// The folder MenuDir names, joined to the game folder like GamePrefix.
std::string MenuFolder(const std::string& gameDir, const TSettings& s) {
  // MenuDir is put in GamePrefix's place, so the menu folder comes from exactly the rule
  // DataFolder applies.
  TSettings asPrefix = s;
  asPrefix.GamePrefix = s.MenuDir;
  return DataFolder(gameDir, asPrefix);
}

bool Inside(const std::string& folder, const std::string& gameDir) {
  // An empty folder counts as outside, so a rule that yields no folder part is refused.
  return !folder.empty() && plat::PathInside(folder, gameDir);
}

}  // namespace

std::string DataFolder(const std::string& gameDir, const TSettings& s) {
  // The folder part of where the game file path rule puts player.bin.
  return FolderOfPath(GameFilePath(gameDir, s, "player.bin"));
}

TCfgResult DataFolderRefusal(const TGameFolder& game, const TSettings& before,
                             const TSettings& edited) {
  if (!game.relayed) return TCfgResult::Ok();
  const std::string& gameDir = game.dir;
  // Values that stay as they were were set by someone allowed to.
  const bool prefixChanged = edited.GamePrefix != before.GamePrefix;
  const bool menuChanged = edited.MenuDir != before.MenuDir;
  // An empty MenuDir is not checked against the game folder.
  if ((prefixChanged && !Inside(DataFolder(gameDir, edited), gameDir)) ||
      (menuChanged && !edited.MenuDir.empty() && !Inside(MenuFolder(gameDir, edited), gameDir)))
    return TCfgResult::Fail(TCfgError::kRefused,
                            "a folder outside the game folder can be set only at the server's "
                            "own console; nothing was saved");
  return TCfgResult::Ok();
}

TCfgResult ResetRefusal(const TGameFolder& game, const std::string& folder) {
  if (!game.relayed || Inside(folder, game.dir)) return TCfgResult::Ok();
  return TCfgResult::Fail(TCfgError::kRefused,
                          "the game's data folder " + folder +
                              " is outside the game folder: only the server's own console can "
                              "reset it");
}

TCfgResult ProgramSettingsRefusal(const TGameFolder& game, const TSettings& before,
                                  const TSettings& edited) {
  if (!game.relayed) return TCfgResult::Ok();
  // A difference in any one of these four settings refuses the whole save.
  if (edited.DOSBoxCommand == before.DOSBoxCommand && edited.DOSBoxCycles == before.DOSBoxCycles &&
      edited.PreCommands == before.PreCommands && edited.DOSGameDir == before.DOSGameDir)
    return TCfgResult::Ok();
  return TCfgResult::Fail(TCfgError::kRefused,
                          "the IGM settings that start DOSBox-X and DOS commands can be changed "
                          "only at the server's own console; nothing was saved");
}
