#include "setup/cfgev/evscreen.h"

#include <vector>

#include "common/text.h"
#include "platform/fs.h"
#include "setup/cfgev/generate.h"
#include "setup/cfgev/ladyev.h"
#include "setup/cfgev/ldyscript.h"
#include "setup/cfgev/takeover.h"
#include "setup/cfgev/uninstall.h"
#include "setup/cfgui/cfgfiles.h"
#include "setup/cfgui/screens.h"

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
bool SaveAndGenerate(const TLadyEvs& evs) {
  if (!SaveLadyEvents(evs)) {
    Fail("  Cannot write " + LadyEventsPath() + " - nothing was changed.");
    return false;
  }
  std::vector<std::string> failed = GenerateScripts(evs);
  if (!failed.empty()) {
    for (const std::string& f : failed) SayLn("  Cannot write " + f + ".", kColError);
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

// The script in the game folder for the answer, copied in when it is
// elsewhere; empty when there is none (or the sysop keeps the old copy).
bool BringScript(const std::string& answer, std::string* inGame) {
  const std::string game = GameFolder();
  if (answer.find_first_of("/\\") == std::string::npos) {
    *inGame = EventFilePath(answer);
    return true;
  }
  if (!plat::FileExists(answer)) {
    *inGame = std::string();
    return true;
  }
  const std::string name = BaseName(answer);
  *inGame = EventFilePath(name);
  if (plat::FullPath(answer) == plat::FullPath(*inGame)) return true;
  if (plat::FileExists(*inGame) &&
      !AskYesNo(BaseName(*inGame) + " is already in the game directory - replace it?"))
    return false;
  if (!CopyFileBytes(answer, *inGame)) {
    Fail("  Cannot copy " + answer + " to " + *inGame + ".");
    return false;
  }
  return true;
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

void InstallEvent(const std::string& answer) {
  std::string path;
  if (!BringScript(answer, &path)) return;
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
  TLadyEvs evs = LoadLadyEvents();
  if (FindLadyEvent(evs, s.ev.id) >= 0) {
    Fail("  " + s.ev.id + " is already installed (uninstall it first to reinstall).");
    return;
  }
  if (!AskYesNo("Install this event?")) return;
  if (!s.replaceId.empty()) {
    int old = FindLadyEvent(evs, s.replaceId);
    if (old >= 0) {
      UninstallEventFiles(evs[static_cast<size_t>(old)], s.ev.file);
      evs.erase(evs.begin() + old);
    }
  }
  std::string dir;
  if (!s.makeDir.empty() && SafeGamePath(GameFolder(), s.makeDir, &dir)) plat::CreateDirs(dir);
  evs.push_back(s.ev);
  if (!SaveAndGenerate(evs)) return;
  SayLn("  Installed.", kColSuccess);
  Pause();
}

void LadyEventsScreen() {
  if (!plat::FileExists(LadyEventsPath()) && !TakeOverExistingScripts()) {
    Fail("  Cannot write " + LadyEventsPath() + ".");
    return;
  }
  for (;;) {
    TLadyEvs evs = LoadLadyEvents();
    ShowList(evs);
    const std::string key = ReadKey();
    SayLn(KeyEcho(key));
    if (key == "Q" || key == "\033" || key == "\r") return;
    if (key == "I") {
      SayLn("  The event's .LDY file: its name in the game directory, or a full path", kColDim);
      SayLn("  (up to 70 characters; it is copied into the game directory).", kColDim);
      const std::string answer = Trim(AskText("File", std::string(), 70));
      SayLn();
      if (!answer.empty()) InstallEvent(answer);
    } else if (key == "G") {
      SaveAndGenerate(evs);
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
        SaveAndGenerate(evs);
      } else if (AskYesNo("Uninstall " + ev.name + "?")) {
        UninstallEventFiles(ev, std::string());
        evs.erase(evs.begin() + i);
        SaveAndGenerate(evs);
      }
    }
  }
}
