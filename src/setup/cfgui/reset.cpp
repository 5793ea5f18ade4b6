/*
 * Deletes the files of a game so that the next start begins a new one. ResetGame takes the folder
 * holding player.bin and asks ResetRefusal whether a reset may go ahead. On screen it explains
 * what will be deleted and asks twice. It then closes the open game files before DeleteGameFiles
 * removes every file in that folder matching kResetPatterns. The outcome goes to the screen or to
 * standard output, depending on ask.
 */
#include "setup/cfgui/reset.h"

#include "common/text.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "setup/cfgui/cfgargs.h"
#include "setup/cfgkit/dataguard.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgkit/wildcard.h"
#include "setup/kelvrec/gamefiles.h"

const std::vector<std::string> kResetPatterns = {
    "player.bin", "state.bin",  "mail*.kld", "quote*.kld",  "msg*.kld",   "out*.kld",
    "lognow.kld", "logold.kld", "bar.kld",   "darkbar.kld", "garden.kld", "dirt.kld",
    "scores.kld", "temp*",      "nodeon.*",  "war*.bin",    "mess*.bin",  "*.lock",
};

int DeleteGameFiles(const std::string& folder) {
  int count = 0;
  for (const std::string& pattern : kResetPatterns) {
    // Listed again for each pattern, so a file is never counted twice.
    for (const std::string& name : plat::ListFiles(folder)) {
      // The path is made by joining folder and name, so folder must end with its separator, as
      // ResetFolder's result does. For example, the pattern "mail*.kld" also matches "MAIL3.KLD".
      if (WildcardMatchNoCase(pattern, name) && plat::RemoveFile(folder + name)) ++count;
    }
  }
  return count;
}

namespace {

std::string ResetFolder(TGameFolder& game) {
  std::string path = GameFilePath(game, "player.bin");
  size_t sep = path.find_last_of("/\\");
  // Keeps the trailing separator: "games/kelv/player.bin" gives "games/kelv/". A path without a
  // separator gives an empty string.
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

}  // namespace

void ResetGame(TGameFolder& game, bool ask) {
  std::string folder = ResetFolder(game);
  const TCfgResult allowed = ResetRefusal(game, folder);
  if (!allowed.ok()) {
    if (ask) {
      Title("Reset Game");
      SayLn("  " + allowed.Sentence(), kColError);
      Pause();
    } else {
      std::string line = allowed.Sentence() + StdLineEnd();
      plat::WriteStdout(line.data(), line.size());
    }
    return;
  }
  if (ask) {
    Title("Reset Game");
    SayLn("  This starts a brand new game: every player, all mail, the daily log, the", kColError);
    SayLn("  bar and garden talk, the dirt and the game state are deleted.", kColError);
    SayLn("  kelv.ini and the item/monster tables are kept.", kColNormal);
    SayLn();
    SayLn("  Game directory: " + folder, kColValue);
    SayLn();
    if (!AskYesNo("Really reset the game?")) return;
    if (!AskYesNo("Are you sure?  This cannot be undone.")) return;
  }
  // Closes this program's handles first so that none of them keeps a file open while it is being
  // removed; a file that cannot be removed would be skipped and not counted.
  CloseGameFiles(game);
  int count = DeleteGameFiles(folder);
  if (ask) {
    SayLn();
    SayLn("  Game reset: " + std::to_string(count) + " files removed.", kColSuccess);
    Pause();
  } else {
    std::string line =
        "Game reset: " + std::to_string(count) + " files removed from " + folder + StdLineEnd();
    plat::WriteStdout(line.data(), line.size());
  }
}
