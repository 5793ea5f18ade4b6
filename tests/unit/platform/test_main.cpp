// The test program's entry. Started as `unit_platform --kelv-helper CMD ...`
// it is instead a small stand-in program for the process, lock and
// inheritance tests, so they need no outside tools and run the same on every
// system.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/doorio.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/runfile.h"
#include "run_helper.h"

namespace {

void Out(const std::string& s) { plat::WriteStdout(s.data(), s.size()); }

int Ms(const char* text) { return std::atoi(text); }

// Commands (arguments after the command name):
//   cat                  copies input to output until input ends
//   late-cat MS          reads nothing for MS, then does what cat does
//   args A...            prints each argument followed by "|"; the last one
//                        goes to standard error instead
//   exit N               ends with code N
//   sleep MS             waits, then ends with 0
//   print-sleep TEXT MS  prints TEXT, waits
//   drip N MS            prints "0,1,...,N-1," one number every MS
//   pwd                  prints the full path of its working folder
//   env NAME             prints the variable's value, or "<unset>"
//   lock PATH MS         takes the run-file lock on PATH, prints "held",
//                        holds it MS; prints "refused" and ends with 3 if taken
//   spawn-lock PATH      starts `lock PATH` as a child of its own, prints
//                        "started" once the child holds the lock, waits
//   listen PORT          prints "free" when it can listen on PORT, else "busy"
//   write-closed         writes to a program that has ended, prints the
//                        result ("true"/"false") and then "|survived"
//   handles              prints the handles it holds (ListOwnHandles), one
//                        a line
//   door-echo MS         opens its input and output as a door program and
//                        waits for input MS at a time: prints "." for each
//                        time-out, "[hex]" for what it reads, "E" at the end
//                        of input (then ends with 0), "H" on a hang-up (ends 3)
int RunHelper(int argc, char** argv) {
  const std::string cmd = argv[0];
  if (cmd == "late-cat" && argc == 2) plat::SleepMs(Ms(argv[1]));
  if (cmd == "cat" || (cmd == "late-cat" && argc == 2)) {
    // Raw reads: the C++ streams are in text mode on Windows, where byte 26
    // ends the input and CR LF turns into LF.
    char buf[4096];
    for (size_t n; (n = plat::DoorReadInput(buf, sizeof(buf))) > 0;) plat::WriteStdout(buf, n);
    return 0;
  }
  if (cmd == "args") {
    for (int i = 1; i + 1 < argc; ++i) Out(std::string(argv[i]) + "|");
    if (argc > 1) {
      std::fputs(argv[argc - 1], stderr);
      std::fflush(stderr);
    }
    return 0;
  }
  if (cmd == "exit" && argc == 2) return std::atoi(argv[1]);
  if (cmd == "sleep" && argc == 2) {
    plat::SleepMs(Ms(argv[1]));
    return 0;
  }
  if (cmd == "print-sleep" && argc == 3) {
    Out(argv[1]);
    plat::SleepMs(Ms(argv[2]));
    return 0;
  }
  if (cmd == "drip" && argc == 3) {
    for (int i = 0, n = std::atoi(argv[1]); i < n; ++i) {
      Out(std::to_string(i) + ",");
      plat::SleepMs(Ms(argv[2]));
    }
    return 0;
  }
  if (cmd == "pwd") {
    Out(plat::FullPath("."));
    return 0;
  }
  if (cmd == "env" && argc == 2) {
    const char* v = std::getenv(argv[1]);
    Out(v ? v : "<unset>");
    return 0;
  }
  if (cmd == "lock" && argc == 3) {
    plat::TRunFile rf;
    if (!rf.Acquire(argv[1])) {
      Out("refused");
      return 3;
    }
    Out("held");
    plat::SleepMs(Ms(argv[2]));
    return 0;
  }
  if (cmd == "spawn-lock" && argc == 2) {
    plat::TChildProcess child;
    std::string error;
    if (!child.Start(SelfPath(), {kHelperFlag, "lock", argv[1], "60000"}, "", &error)) {
      Out("failed: " + error);
      return 4;
    }
    char buf[4];
    if (child.ReadOutput(buf, 4, 10000) != 4) return 5;
    Out("started");
    plat::SleepMs(60000);
    return 0;
  }
  if (cmd == "write-closed") {
    // Started through TChildProcess, this program has the default broken-pipe
    // action, unlike the test program that may have turned it off.
    plat::TChildProcess child;
    std::string error;
    if (!child.Start(SelfPath(), {kHelperFlag, "exit", "0"}, "", &error)) {
      Out("failed: " + error);
      return 4;
    }
    int code = -1;
    if (!child.Wait(10000, &code)) return 5;
    // Wine reports a process ended a little before it closes the process's
    // pipe ends, so a write may still be taken for a moment: keep writing
    // until the broken pipe shows (or two seconds pass).
    bool written = true;
    for (int tries = 0; tries < 100 && written; ++tries) {
      written = child.WriteInput("x", 1);
      if (written) plat::SleepMs(20);
    }
    Out(written ? "true" : "false");
    Out("|survived");
    return 0;
  }
  if (cmd == "door-echo" && argc == 2) {
    plat::DoorIoOpen();
    for (;;) {
      const plat::TDoorWait w = plat::DoorWaitInput(Ms(argv[1]));
      if (w == plat::TDoorWait::kHangup) {
        plat::DoorWriteOutput("H", 1);
        return 3;
      }
      if (w == plat::TDoorWait::kTimeout) {
        plat::DoorWriteOutput(".", 1);
        continue;
      }
      char buf[256];
      const size_t n = plat::DoorReadInput(buf, sizeof(buf));
      if (n == 0) {
        plat::DoorWriteOutput("E", 1);
        plat::DoorIoClose();
        return 0;
      }
      std::string echo = "[";
      for (size_t i = 0; i < n; ++i) {
        static const char kHex[] = "0123456789abcdef";
        echo += kHex[(buf[i] >> 4) & 15];
        echo += kHex[buf[i] & 15];
      }
      echo += "]";
      plat::DoorWriteOutput(echo.data(), echo.size());
    }
  }
  if (cmd == "handles") {
    for (const std::string& h : plat::ListOwnHandles()) Out(h + "\n");
    return 0;
  }
  if (cmd == "listen" && argc == 2) {
    plat::TSocketHandle s = plat::TcpListen("127.0.0.1", std::atoi(argv[1]), 1);
    Out(s == plat::kInvalidSocket ? "busy" : "free");
    plat::SockClose(s);
    return 0;
  }
  std::fprintf(stderr, "unknown helper command %s\n", cmd.c_str());
  return 99;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kHelperFlag) == 0) return RunHelper(argc - 2, argv + 2);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
