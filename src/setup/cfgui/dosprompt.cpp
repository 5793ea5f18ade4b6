#include "setup/cfgui/dosprompt.h"

#include "platform/below.h"
#include "platform/dosrun.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/screens.h"
#include "setup/doorkit/door.h"

namespace {

std::string FolderOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string WithoutTrailingSep(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::string DosRunFolderName(unsigned long processId) { return "RUN" + std::to_string(processId); }

void RemoveDosRunFolder(const std::string& kelvfp, const std::string& run) {
  // Walked from KELVFP one name at a time: the link is removed as a link,
  // never followed, even if something put a link where a folder was.
  plat::RemoveLinkBelow(kelvfp, {run, "DOSC"}, "KELV", nullptr);
  plat::RemoveDirBelow(kelvfp, {run}, "DOSC", nullptr);
  plat::RemoveFileBelow(kelvfp, {run}, "KELVCFG.CONF", nullptr);
  plat::RemoveDirBelow(kelvfp, {}, run, nullptr);
}

std::string FindDosBox(const std::string& programPath, std::string* expected) {
  const std::string sep(1, plat::kPathSep);
  *expected = FolderOf(programPath) + sep + "dosbox" + sep + "dosbox-x" + plat::kExeSuffix;
  if (plat::FileExists(*expected)) return *expected;
  // A system-wide DOSBox-X (a distribution's package) serves as well.
  return plat::FindOnPath("dosbox-x");
}

std::vector<std::string> DosPromptConf(const std::string& cDrive, const std::string& dosboxDir,
                                       bool linked) {
  std::vector<std::string> lines = {"[autoexec]", "MOUNT C \"" + cDrive + "\"",
                                    "MOUNT E \"" + dosboxDir + "\"", "C:"};
  if (linked) {
    lines.push_back("CD \\KELV");
    lines.push_back(
        "ECHO The game folder is C:\\KELV - run IGM set-up programs here.  Type EXIT to close.");
  } else {
    lines.push_back(
        "ECHO The game folder is C:\\ - run IGM set-up programs here.  Type EXIT to close.");
  }
  return lines;
}

void DosPrompt(TGameFolder& game) {
  std::string expected;
  const std::string dosbox = FindDosBox(plat::ExecutablePath(), &expected);
  if (dosbox.empty()) {
    SayLn();
    SayLn("  DOSBox-X is not here: " + expected);
    SayLn(std::string("  Keep the dosbox folder from the zip next to kelvcfg") + plat::kExeSuffix +
              ".",
          kColDim);
    Pause();
    return;
  }
  const std::string sep(1, plat::kPathSep);
  const std::string kelvfp = plat::LocalDataDir() + sep + "KELVFP";
  // Each run has a work folder of its own, so two DOS prompts at once (two
  // games, or two sysops) never share the link or the configuration file.
  const std::string run = DosRunFolderName(plat::OwnProcessId());
  const std::string work = kelvfp + sep + run + sep + "DOSC";
  plat::CreateDirs(work);
  const std::string gameDir = WithoutTrailingSep(GameFolder(game));
  // A link left by an earlier run of the same process id goes first. Only
  // a link or an empty folder is ever removed, so a real folder named KELV
  // keeps its content and the game folder is mounted directly instead.
  const std::string link = work + sep + "KELV";
  std::string linkError;
  const plat::TBelowResult cleared =
      plat::RemoveLinkBelow(kelvfp, {run, "DOSC"}, "KELV", &linkError);
  const bool linked =
      (cleared == plat::TBelowResult::kDone || cleared == plat::TBelowResult::kMissing) &&
      plat::MakeFolderLink(link, gameDir, &linkError) && plat::DirExists(link);
  const std::string conf = kelvfp + sep + run + sep + "KELVCFG.CONF";
  const TCfgResult saved =
      SaveLines(DosPromptConf(linked ? work : gameDir, FolderOf(dosbox), linked), conf);
  if (!saved.ok()) {
    SayLn();
    SayLn("  " + saved.Sentence(), kColError);
    RemoveDosRunFolder(kelvfp, run);
    Pause();
    return;
  }
  SayLn();
  SayLn("  DOSBox-X is open in its own window.  Run the IGM's set-up there; type EXIT");
  SayLn("  (or close the window) to come back here.");
  Flush();
  int exitCode = -1;
  std::string error;
  const bool ran = plat::RunInOwnWindow(dosbox, {"-conf", conf}, std::string(), &exitCode, &error);
  RemoveDosRunFolder(kelvfp, run);
  if (!ran) {
    SayLn("  Unable to start " + dosbox + ": " + error, kColError);
    Pause();
  }
}
