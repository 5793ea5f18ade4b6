#include "setup/cfgev/evscreen.h"

#include <vector>

#include "common/text.h"
#include "platform/fs.h"
#include "platform/realpath.h"
#include "setup/cfgev/gamepath.h"
#include "setup/cfgev/generate.h"
#include "setup/cfgev/ladyev.h"
#include "setup/cfgev/ldyscript.h"
#include "setup/cfgev/takeover.h"
#include "setup/cfgev/uninstall.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/dataguard.h"
#include "setup/cfgkit/screens.h"

namespace {

std::string Fit(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string BaseName(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

void Fail(const std::string& text) {
  SayLn(text, kColError);
  Pause();
}

// Saves the list and makes the scripts again; false (after saying so) when
// the list could not be written.
bool SaveAndGenerate(TGameFolder& game, const TLadyEvs& evs) {
  const TCfgResult saved = SaveLadyEvents(game, evs);
  if (!saved.ok()) {
    Fail("  " + saved.Sentence() + " Nothing was changed.");
    return false;
  }
  const std::vector<TCfgResult> failed = GenerateScripts(game, evs);
  if (!failed.empty()) {
    for (const TCfgResult& f : failed) SayLn("  " + f.Sentence(), kColError);
    Pause();
  }
  return true;
}

void ShowScript(const TInstallScript& s) {
  SayLn("  Event   : " + s.ev.name, kColValue);
  SayLn("  Author  : " + s.ev.author + "   (id " + s.ev.id + ")", kColValue);
  SayLn("  Where   : " + s.ev.target, kColValue);
  if (!s.ev.disp.empty()) SayLn("  Shown as: " + StripColours(s.ev.disp), kColValue);
  if (!s.replaceId.empty()) SayLn("  Replaces: " + s.replaceId, kColValue);
  SayLn("  Code    :", kColValue);
  for (const std::string& c : s.ev.code) SayLn("    " + c, kColDim);
  SayLn();
}

// A script copied into the game folder for an install, taken back out (or
// the file it replaced put back) when the install does not go through, so
// that a failed or declined install leaves the game folder as it was.
class TBroughtScript {
 public:
  ~TBroughtScript() {
    if (!copied_ || kept_) return;
    if (hadOld_)
      plat::ReplaceFileAtomic(path_, old_, nullptr);
    else
      plat::RemoveFile(path_);
  }
  // Writes data over path (the old file's bytes kept for the undo).
  bool Copy(const std::string& path, const std::string& data) {
    path_ = path;
    // A file that cannot be read first is not replaced: the undo could not
    // put it back.
    hadOld_ = plat::FileExists(path);
    if (hadOld_ && !plat::ReadWholeFile(path, &old_)) return false;
    // Replaced by a rename, so a link of that name is replaced, not written
    // through.
    if (!plat::ReplaceFileAtomic(path, data, nullptr)) return false;
    copied_ = true;
    return true;
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_, old_;
  bool hadOld_ = false, copied_ = false, kept_ = false;
};

void RefuseOutside() {
  Fail("  In a remote session event scripts are installed only from the game directory.");
}

// The script in the game folder for the answer, copied in when it is
// elsewhere; false (after saying why) when the install ends here.
bool BringScript(TGameFolder& game, const std::string& answer, std::string* inGame,
                 TBroughtScript* brought) {
  const std::string gameDir = GameFolder(game);
  const bool isPath = answer.find_first_of("/\\") != std::string::npos;
  if (isPath && !plat::FileExists(answer)) {
    Fail("  File not found: " + answer);
    return false;
  }
  // A sysop over the server's relay reaches only the game folder: no path
  // elsewhere, and no link in the game folder that leads out of it.
  const std::string source = isPath ? answer : EventFilePath(game, answer);
  if (game.relayed && plat::FileExists(source) && !plat::PathInside(source, gameDir)) {
    RefuseOutside();
    return false;
  }
  if (!isPath) {
    *inGame = source;
    return true;
  }
  const std::string name = BaseName(answer);
  *inGame = EventFilePath(game, name);
  if (plat::FullPath(answer) == plat::FullPath(*inGame)) return true;
  std::string data;
  if (!plat::ReadWholeFile(answer, &data)) {
    Fail("  Cannot read " + answer + ".");
    return false;
  }
  // A script that cannot be installed is not copied in at all.
  const TInstallScript s = ParseInstallLines(SplitLines(data), name);
  if (!s.error.empty()) {
    Fail("  Can't install " + name + ": " + s.error + ".");
    return false;
  }
  if (plat::FileExists(*inGame) &&
      !AskYesNo(BaseName(*inGame) + " is already in the game directory - replace it?"))
    return false;
  if (!brought->Copy(*inGame, data)) {
    Fail("  Cannot copy " + answer + " to " + *inGame + ".");
    return false;
  }
  return true;
}

// Makes the folder an install script asks for.
void MakeEventDir(TGameFolder& game, const std::string& named) {
  // A path outside the game folder is ignored, as for every script path.
  TScriptPath p;
  if (!ParseScriptPath(named, &p)) return;
  std::string error;
  if (!MakeScriptFolder(GameFolder(game), named, &error))
    SayLn("  The folder " + named + " was not made: " + error + ".", kColError);
}

void AskEventNumber(const TLadyEvs& evs, int* index) {
  int64_t n = 0;
  *index = -1;
  if (AskNumber("Event number", 1, 1, static_cast<int64_t>(evs.size()), &n))
    *index = static_cast<int>(n - 1);
}

void ViewEvent(const TLadyEv& ev) {
  SayLn();
  SayLn("  " + ev.name + " (" + ev.id + ") in " + ev.file + ", " + ev.target, kColValue);
  if (!ev.disp.empty()) SayLn("  Shown as: " + StripColours(ev.disp), kColValue);
  for (const std::string& c : ev.code) SayLn("    " + c, kColDim);
  Pause();
}

void ShowList(const TLadyEvs& evs) {
  Title("LADY events (forest, Inn, bank and Other Places scripts)");
  SayLn("  Installed events.  KELV.LDY, INN.LDY, BANK.LDY and the @LADY lines in", kColDim);
  SayLn("  3RDPARTY.DAT are made from this list; each forest event has the same chance.",
        kColDim);
  SayLn();
  if (evs.empty()) SayLn("  (none - the game's built-in events run)", kColDim);
  for (size_t i = 0; i < evs.size(); ++i) {
    const TLadyEv& ev = evs[i];
    Say(Format("  %2d  ", static_cast<int>(i + 1)), kColKey);
    if (ev.enabled)
      Say("on   ", kColSuccess);
    else
      Say("off  ", kColError);
    Say(Fit(ev.name, 15) + " ", kColValue);
    Say(Fit(ev.target, 12), kColNormal);
    SayLn(Fit(ev.file, 14) + " " + ev.author.substr(0, 22), kColDim);
  }
  SayLn();
  MenuRow("I", "Install an event from its .LDY file");
  MenuRow("U", "Uninstall an event");
  MenuRow("E", "Turn an event on or off");
  MenuRow("V", "View an event's code");
  MenuRow("G", "Make the script files again");
  MenuRow("Q", "Back");
  Say("  Choice: ", kColNormal);
}

}  // namespace

void InstallEvent(TGameFolder& game, const std::string& answer) {
  std::string path;
  TBroughtScript brought;
  if (!BringScript(game, answer, &path, &brought)) return;
  if (path.empty() || !plat::FileExists(path)) {
    Fail("  File not found: " + answer);
    return;
  }
  const std::string file = BaseName(path);
  TInstallScript s = ParseInstallScript(path);
  if (!s.error.empty()) {
    Fail("  Can't install " + file + ": " + s.error + ".");
    return;
  }
  ShowScript(s);
  TLadyEvs evs = LoadLadyEvents(game);
  if (FindLadyEvent(evs, s.ev.id) >= 0) {
    Fail("  " + s.ev.id + " is already installed (uninstall it first to reinstall).");
    return;
  }
  if (!AskYesNo("Install this event?")) return;
  // From here the copy belongs to the installed event.
  brought.Keep();
  if (!s.replaceId.empty()) {
    int old = FindLadyEvent(evs, s.replaceId);
    if (old >= 0) {
      UninstallEventFiles(game, evs[static_cast<size_t>(old)], s.ev.file);
      evs.erase(evs.begin() + old);
    }
  }
  if (!s.makeDir.empty()) MakeEventDir(game, s.makeDir);
  evs.push_back(s.ev);
  if (!SaveAndGenerate(game, evs)) return;
  SayLn("  Installed.", kColSuccess);
  Pause();
}

void LadyEventsScreen(TGameFolder& game) {
  if (!plat::FileExists(LadyEventsPath(game))) {
    const TCfgResult taken = TakeOverExistingScripts(game);
    if (!taken.ok()) {
      Fail("  " + taken.Sentence());
      return;
    }
  }
  for (;;) {
    TLadyEvs evs = LoadLadyEvents(game);
    ShowList(evs);
    const std::string key = ReadKey();
    SayLn(KeyEcho(key));
    if (key == "Q" || key == "\033" || key == "\r") return;
    if (key == "I") {
      SayLn("  The event's .LDY file: its name in the game directory, or a full path", kColDim);
      SayLn("  (up to 70 characters; it is copied into the game directory).", kColDim);
      const std::string answer = Trim(AskText("File", std::string(), 70));
      SayLn();
      if (!answer.empty()) InstallEvent(game, answer);
    } else if (key == "G") {
      // Only the scripts: the list file is left as the sysop wrote it.
      const std::vector<TCfgResult> failed = GenerateScripts(game, evs);
      for (const TCfgResult& f : failed) SayLn("  " + f.Sentence(), kColError);
      SayLn("  Done.", kColSuccess);
      Pause();
    } else if ((key == "U" || key == "E" || key == "V") && !evs.empty()) {
      int i = -1;
      AskEventNumber(evs, &i);
      if (i < 0) continue;
      TLadyEv& ev = evs[static_cast<size_t>(i)];
      if (key == "V") {
        ViewEvent(ev);
      } else if (key == "E") {
        ev.enabled = !ev.enabled;
        SaveAndGenerate(game, evs);
      } else if (AskYesNo("Uninstall " + ev.name + "?")) {
        UninstallEventFiles(game, ev, std::string());
        evs.erase(evs.begin() + i);
        SaveAndGenerate(game, evs);
      }
    }
  }
}
