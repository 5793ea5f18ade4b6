/*
 * Lists the IGM entries of the third-party list file and lets the sysop add and remove them, or
 * open a DOS prompt where an IGM's own set-up program can add itself. Each pass of the screen loop
 * rereads the file and rebuilds the entries, so the list shows changes made from the DOS prompt or
 * by another session. Adding and removing both reread the lines just before changing them and
 * write them with SaveIgmFile. Only failures are reported.
 */
#include "setup/cfgui/otherplaces.h"

#include <string>
#include <vector>

#include "common/text.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/dataguard.h"
#include "setup/cfgui/dosprompt.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgkit/thirdparty.h"

namespace {

std::string FileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Success prints nothing; a failure is shown and waits for a key so the message is seen before the
// screen is redrawn.
void ShowSaveResult(const TCfgResult& saved) {
  if (saved.ok()) return;
  SayLn("  The list was not changed: " + saved.message + ".", kColError);
  Pause();
}

void AddIgm(const std::string& path) {
  SayLn("  DOS command line, e.g.  C:\\KELV\\VAULT\\VAULT.EXE * C:\\KELV\\ 1", kColDim);
  std::string command = Trim(AskText("Command", std::string(), 76));
  // An empty command, like an empty name below, cancels without touching the file.
  if (command.empty()) return;
  SayLn("  Name as players see it (` colour codes allowed)", kColDim);
  std::string name = Trim(AskText("Name", std::string(), 60));
  if (name.empty()) return;
  std::vector<std::string> lines = LoadLines(path);
  AddIgmEntry(lines, command, name);
  ShowSaveResult(SaveIgmFile(lines, path));
}

void RemoveIgm(const std::string& path, const std::vector<TIgmEntry>& entries) {
  int64_t n = 0;
  // The list is numbered from 1, so entry n is at index n - 1. The caller never comes here with an
  // empty list.
  if (!AskNumber("Number to remove", 1, 1, static_cast<int64_t>(entries.size()), &n)) return;
  const TIgmEntry& entry = entries[static_cast<size_t>(n - 1)];
  if (!AskYesNo("Remove " + StripColours(entry.name) + "?")) return;
  std::vector<std::string> lines = LoadLines(path);
  // The file is read again: the entry must still be where the list showed it.
  if (!RemoveIgmEntry(lines, entry)) {
    // The failure is reported through the same path as a write error, so the sysop sees that the
    // list was not changed.
    ShowSaveResult(TCfgResult::Fail(TCfgError::kChanged, "the file changed meanwhile"));
    return;
  }
  ShowSaveResult(SaveIgmFile(lines, path));
}

}  // namespace

void OtherPlacesScreen(TGameFolder& game) {
  for (;;) {
    // Recomputed on every pass, so the screen follows the path ThirdPartyPath gives now.
    const std::string path = ThirdPartyPath(game);
    const std::vector<TIgmEntry> entries = FindIgmEntries(LoadLines(path));
    Title("Other Places - DOS KELV IGMs (" + FileNameOf(path) + ")");
    SayLn("  Each IGM is a DOS KELV 4.06 In-Game Module, run in DOSBox-X, where this", kColDim);
    SayLn("  game folder is C:\\KELV\\ and the caller is on COM1.  * in the command is", kColDim);
    SayLn("  replaced with the node number.  To add one: unzip it into a folder in the",
          kColDim);
    SayLn("  game folder, press D and run its set-up program (give it C:\\KELV\\ as", kColDim);
    SayLn("  KELV's folder); most IGMs add themselves here.  If not, press A.", kColDim);
    SayLn("  Game folder: " + GameFolder(game) + "  (C:\\KELV\\ in DOSBox-X)", kColDim);
    SayLn();
    if (entries.empty()) SayLn("  (none)", kColDim);
    for (size_t k = 0; k < entries.size(); ++k) {
      Say(Format("  %2d  ", static_cast<int>(k + 1)), kColKey);
      SayLn(StripColours(entries[k].name), kColNormal);
      SayLn("      " + entries[k].command, kColDim);
    }
    SayLn();
    // DOSBox-X would open on the server's desktop, unseen by a sysop who
    // reaches this screen over the server's relay.
    if (!game.relayed) MenuRow("D", "DOS prompt (DOSBox-X at C:\\KELV) to set up an IGM");
    MenuRow("A", "Add an IGM");
    MenuRow("R", "Remove an IGM");
    MenuRow("Q", "Back");
    Say("  Choice: ", kColNormal);
    std::string key = ReadKey();
    SayLn(KeyEcho(key));
    // Q, Esc and Enter all leave.
    if (key == "Q" || key == "\033" || key == "\r") return;
    // D is ignored when relayed, matching the row that is not shown.
    if (key == "D" && !game.relayed) DosPrompt(game);
    if (key == "A") AddIgm(path);
    // R on an empty list is ignored; the number prompt would otherwise have the range 1 to 0.
    if (key == "R" && !entries.empty()) RemoveIgm(path, entries);
  }
}
