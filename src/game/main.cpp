// kelv: the demo game. KELV Server starts it for each visit with
//   kelv -d <DOOR32.SYS> -p <game folder> -r <rows>
// and relays its standard input and output to the caller.
#include <cstdint>
#include <string>
#include <vector>

#include "game/bytelink.h"
#include "game/gameargs.h"
#include "game/gameio.h"
#include "game/visit.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/doorio.h"
#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

void Print(const std::string& text) { plat::DoorWriteOutput(text.data(), text.size()); }

uint64_t DiceSeed() {
  uint64_t seed = 0;
  if (!plat::RandomBytes(&seed, sizeof seed)) seed = plat::TickCount64();
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  TGameArgs parsed;
  std::string error = ParseGameArgs(args, &parsed);
  TDropInfo drop;
  if (error.empty()) error = ReadDropFile(parsed.dropPath, &drop);
  if (!error.empty()) {
    Print("kelv: " + error + "\r\n" + kGameUsage);
    return 1;
  }
  TGameFolder folder(plat::FullPath(parsed.gameDir));
  if (folder.dir.empty() || (folder.dir.back() != '/' && folder.dir.back() != '\\'))
    folder.dir += plat::kPathSep;

  plat::DoorIoOpen();
  TDoorLink link;
  TGameIo io(link, drop.ansi, parsed.rows);
  TDice dice(DiceSeed());
  const int code = RunVisit(folder, io, drop, dice);
  if (io.Ansi()) link.Write("\x1b[0m");
  plat::DoorIoClose();
  return code;
}
