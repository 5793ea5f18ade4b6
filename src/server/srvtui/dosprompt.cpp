/*
 * Prepares a DOSBox-X prompt on a game folder. PrepareDosMount reads the game's kelv.ini to choose
 * between mounting the game folder itself as C: and mounting a DOSC folder under the server's
 * nodes folder that reaches the game through a KELV folder link. DosPromptConf then writes the
 * configuration text that mounts the chosen folder, changes to the game's folder and prints
 * instructions; it needs the mount that PrepareDosMount returned.
 */
#include "server/srvtui/dosprompt.h"

#include <vector>

#include "common/text.h"
#include "platform/fs.h"
#include "platform/launch.h"

bool KelvIniRunsInDriveRoot(const std::string& kelvIni) {
  for (const std::string& line : SplitLines(kelvIni)) {
    std::string packed;
    // Dropping blanks and upper-casing lets "dosgamedir = c:\" match as well.
    for (char c : line)
      if (!IsBlank(c)) packed.push_back(UpperChar(c));
    const std::string key = "DOSGAMEDIR=";
    if (packed.compare(0, key.size(), key) == 0 && packed.substr(key.size()) == "C:\\") return true;
  }
  return false;
}

namespace {

bool GameRunsInDriveRoot(const std::string& gameFolder) {
  std::string name, content;
  // A missing or unreadable kelv.ini counts as not running in the drive root.
  if (!plat::FindNameNoCase(gameFolder, "kelv.ini", &name)) return false;
  if (!plat::ReadWholeFile(gameFolder + plat::kPathSep + name, &content)) return false;
  return KelvIniRunsInDriveRoot(content);
}

}  // namespace

TDosMount PrepareDosMount(const std::string& serverDir, char letter,
                          const std::string& gameFolder) {
  TDosMount m{gameFolder, "C:\\"};
  if (GameRunsInDriveRoot(gameFolder)) return m;
  const std::string drive =
      serverDir + "nodes" + plat::kPathSep + letter + "DOS" + plat::kPathSep + "DOSC";
  plat::CreateDirs(drive);
  const std::string link = drive + plat::kPathSep + "KELV";
  // The link of an earlier run goes; a real folder with content stays (and
  // is then what C:\KELV\ shows).
  if (plat::RemoveFolderLink(link)) {
    std::string error;
    plat::MakeFolderLink(link, gameFolder, &error);
  }
  if (plat::DirExists(link)) m = {drive, "C:\\KELV\\"};
  return m;
}

std::string DosPromptConf(char letter, const TDosMount& mount) {
  const std::string l(1, letter);
  const std::string& g = mount.DosGameDir;
  const std::vector<std::string> lines = {
      "[sdl]",
      "autolock=false",
      "[dosbox]",
      "title=KELV Server - game " + l + " (DOS prompt)",
      "memsize=16",
      "[cpu]",
      "cycles=auto",
      "[autoexec]",
      "@ECHO OFF",
      "MOUNT C \"" + mount.Mount + "\"",
      "C:",
      "CD " + g,
      "CLS",
      "ECHO KELV Server: game " + l + "'s folder is " + g + " here.",
      "ECHO.",
      "ECHO Unzip an IGM into a folder of its own in the game folder (in Windows,",
      "ECHO or here), then run its set-up program, e.g.  CD " + g + "VAULT  then  VAULTCFG",
      "ECHO Set IGMs up for: KELV folder " + g + ", COM1 with a FOSSIL driver, drop file in D:\\",
      "ECHO (KELV Server loads its FOSSIL driver for COM1 before each IGM).",
      "ECHO Type EXIT to close this window.",
      "ECHO.",
  };
  std::string text;
  // Every line, the last one included, ends in CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
