// kelvcfg: the set-up program for one game folder.
#include <string>
#include <vector>

#include "platform/fs.h"
#include "setup/cfgui/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunKelvcfg(args, plat::ExecutablePath());
}
