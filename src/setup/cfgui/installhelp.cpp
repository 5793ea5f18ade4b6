#include "setup/cfgui/installhelp.h"

#include <string>

#include "platform/sysnames.h"
#include "setup/cfgkit/screens.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

// A label and its value (a folder, a command line): on one row when they fit
// 80 columns, else the value on a row of its own, so that a command is never
// broken in the middle.
void LabelledValue(const std::string& label, const std::string& value, int colour = -1) {
  const std::string row = label + value;
  const std::string first = row.size() <= 79 ? row : label;
  if (colour >= 0)
    SayLn(first, colour);
  else
    SayLn(first);
  if (row.size() > 79) SayLn("      " + value);
}

}  // namespace

void ShowInstallHelp(TGameFolder& game) {
  const std::string& dir = game.dir;
  const bool windows = plat::WindowsBuild();
  const std::string program = std::string("kelv") + plat::ProgramSuffix();
  Title(windows ? "Installing on a Windows BBS (DOOR32.SYS)" : "Installing on a BBS (DOOR32.SYS)");
  SayLn("  Synchronet: SCFG > External Programs > Online Programs (Doors), add:", kColNormal);
  SayLn();
  SayLn("    Name                       KELV - Kelvmoor", kColValue);
  LabelledValue("    Start-up Directory         ", dir);
  LabelledValue("    Command Line               ", dir + program + " -d %n -r %r");
  SayLn("    Multiple Concurrent Users  Yes");
  SayLn("    Native Executable          Yes");
  SayLn("    I/O Method                 Socket  (older versions: Intercept I/O No)");
  SayLn("    BBS Drop File Type         Mystic DOOR32.SYS");
  SayLn("    Place Drop File In         Node Directory");
  SayLn();
  SayLn("  Mystic: a menu item with command D3 (Exec DOOR32 door), data:", kColNormal);
  LabelledValue("    ", dir + program + " -d %P", kColValue);
  SayLn();
  SetColour(kColNormal);
  SayLn("  Other BBS software: run \"" + program + " -d <path of DOOR32.SYS>\"; the game uses");
  // The Windows game has a local-play switch; the game of the other builds
  // has none.
  SayLn(windows ? "  the caller's socket from it.  Local play: \"kelv -l -u <name>\"."
                : "  the caller's socket from it.");
  SayLn("  (Not needed with KELV Server, which runs the game itself.)");
  SayLn("  IGMs: O (Other Places) > D opens DOSBox-X at C:\\KELV to set them up");
  SayLn(windows ? "  (DOSPROMPT.BAT does the same).  WINDOWS.TXT has the details."
                : "  (DOSPROMPT.BAT does the same).  The README has the details.");
  Pause();
}
