/*
 * Shows a log without colour codes, pausing after every kLogLinesPerPrompt lines; any key but Q
 * goes on.
 */
#include "setup/cfgui/logview.h"

#include <vector>

#include "platform/fs.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"

void ViewLog(TGameFolder& game, const std::string& fileName) {
  Title("Log: " + fileName);
  const std::string path = GameFilePath(game, fileName);
  if (!plat::FileExists(path)) {
    SayLn("  (no log yet)", kColDim);
    Pause();
    return;
  }
  const std::vector<std::string> lines = LoadLines(path);
  int shown = 0;
  for (const std::string& line : lines) {
    SayLn(StripColours(line), kColNormal);
    if (++shown % kLogLinesPerPrompt != 0) continue;
    Say("  -- more (Q to stop) --", kColDim);
    const bool stop = ReadKey() == "Q";
    SayLn(std::string(), kColNormal);
    if (stop) return;
  }
  Pause();
}
