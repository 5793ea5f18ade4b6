#include "setup/cfgui/installhelp.h"

#include <string>

#include "setup/cfgui/screens.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/gamefiles.h"

void ShowInstallHelp() {
  const std::string& dir = GameDir;
  Title("Installing on a Windows BBS (DOOR32.SYS)");
  SayLn("  Synchronet: SCFG > External Programs > Online Programs (Doors), add:", kColNormal);
  SayLn();
  SayLn("    Name                       KELV - Kelvmoor", kColValue);
  SayLn("    Start-up Directory         " + dir);
  SayLn("    Command Line               " + dir + "kelv.exe -d %n -r %r");
  SayLn("    Multiple Concurrent Users  Yes");
  SayLn("    Native Executable          Yes");
  SayLn("    I/O Method                 Socket  (older versions: Intercept I/O No)");
  SayLn("    BBS Drop File Type         Mystic DOOR32.SYS");
  SayLn("    Place Drop File In         Node Directory");
  SayLn();
  SayLn("  Mystic: a menu item with command D3 (Exec DOOR32 door), data:", kColNormal);
  SayLn("    " + dir + "kelv.exe -d %P", kColValue);
  SayLn();
  SetColour(kColNormal);
  SayLn("  Other BBS software: run \"kelv.exe -d <path of DOOR32.SYS>\"; the game uses");
  SayLn("  the caller's socket from it.  Local play: \"kelv -l -u <name>\".");
  SayLn("  (Not needed with KELV Server, which runs the game itself.)");
  SayLn("  IGMs: O (Other Places) > D opens DOSBox-X at C:\\KELV to set them up");
  SayLn("  (DOSPROMPT.BAT does the same).  WINDOWS.TXT has the details.");
  Pause();
}
