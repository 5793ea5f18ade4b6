// The test program's entry. Started as `unit_kelvrec --kelv-helper CMD ...`
// it is instead a second program taking record locks, for the tests that
// show locks excluding other processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lock_helper.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/recfile.h"

namespace {

void Out(const std::string& s) { plat::WriteStdout(s.data(), s.size()); }

// Commands:
//   hold PATH SIZE N MS   locks record N (one attempt), prints "held" and
//                         holds it MS milliseconds, or prints "busy"
//   try PATH SIZE N       prints "got" when record N's lock can be taken
//                         at once, else "busy"
int RunHelper(int argc, char** argv) {
  const std::string cmd = argv[0];
  try {
    if (cmd == "hold" && argc == 5) {
      TRecFile file(argv[1], std::atoi(argv[2]));
      if (!file.LockRec(std::atoi(argv[3]), 0)) {
        Out("busy");
        return 3;
      }
      Out("held");
      plat::SleepMs(std::atoi(argv[4]));
      return 0;
    }
    if (cmd == "try" && argc == 4) {
      TRecFile file(argv[1], std::atoi(argv[2]));
      Out(file.LockRec(std::atoi(argv[3]), 0) ? "got" : "busy");
      return 0;
    }
  } catch (const EFileError& e) {
    Out(std::string("error: ") + e.what());
    return 4;
  }
  Out("unknown helper command " + cmd);
  return 99;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kHelperFlag) == 0) return RunHelper(argc - 2, argv + 2);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
