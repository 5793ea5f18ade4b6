// testdoor: a scriptable stand-in for the game program, for the tests of the
// server's game visits. It shows what the server gave it, then does what the
// caller types.
//
// At start it writes these lines (each ended by CR LF):
//   TESTDOOR START
//   ARGS <count>
//   ARG <i> <argument>        one per argument, i from 1
//   CWD <full path of its working folder>
//   HANDLE <n> <what>         one per handle it inherited (plat::ListOwnHandles)
//   DROP <bytes>              the file after -d, CR as \r, LF as \n, a backslash
//                             as \\, other control bytes as \xNN; "DROP MISSING"
//                             when there is no -d or the file cannot be read
//   READY
//
// Then it reads commands from standard input, one per line (a CR or an LF
// ends a line; longer lines than 200 bytes are ignored):
//   echo on | echo off   write every byte after this line back as it is read
//                        (off at start)
//   flood N              write "FLOOD BEGIN" CR LF, then N bytes where byte i
//                        is i mod 256, then CR LF "FLOOD END" CR LF
//   sleep MS             read nothing for MS milliseconds, then write "AWAKE"
//   take N               read the next N bytes as data (not commands), then
//                        write "TOOK N <FNV-1a 32-bit of them, 8 hex digits>"
//   ignore-eof           at the end of input, keep running until killed
//   spawn-child PATH     start a copy of itself, in this program's own process
//                        group, that holds the run-file lock PATH and sleeps a
//                        minute; write "CHILD HOLDS LOCK" once it does
//   exit N               write "BYE N" and end with exit code N
// Anything else is answered with "WHAT <line>". At the end of input it writes
// "EOF" and ends with code 0, or with ignore-eof "EOF IGNORED" and waits.
//
// `testdoor --hold-lock PATH` is the child of spawn-child.
//
// `testdoor -conf PATH` stands in for DOSBox-X: it writes "DOSBOX STANDIN"
// to its output and records, in dosbox-run.txt beside itself, "ARG <i> <arg>"
// per argument, "CONF <the file, escaped>", and "SEES <names>": the files
// of the folder KELV in the DOSC folder beside the configuration file, as
// the DOS prompt's C:\KELV shows them ("SEES MISSING" without that folder).
// With a file dosbox-hold beside it, it records in dosbox-run-<pid>.txt
// instead and waits until that file is gone (see StandInDosBox).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/doorio.h"
#include "platform/dosrun.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/runfile.h"

namespace {

constexpr size_t kMaxCommand = 200;

void Out(const std::string& text) { plat::DoorWriteOutput(text.data(), text.size()); }
void Line(const std::string& text) { Out(text + "\r\n"); }

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

long long Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

class TDoor {
 public:
  int Run(const std::vector<std::string>& args);

 private:
  bool Fill();
  bool ReadCommand(std::string* line);
  bool Take(size_t n, uint32_t* hash);
  void Flood(long long n);
  void SpawnChild(const std::string& lockPath);

  std::string in_;
  bool echo_ = false;
  bool ignoreEof_ = false;
};

// Reads what waits on standard input into in_; false at its end.
bool TDoor::Fill() {
  char buf[4096];
  if (plat::DoorWaitInput(-1) != plat::TDoorWait::kInput) return false;
  size_t n = plat::DoorReadInput(buf, sizeof buf);
  if (n == 0) return false;
  if (echo_) plat::DoorWriteOutput(buf, n);
  in_.append(buf, n);
  return true;
}

bool TDoor::ReadCommand(std::string* line) {
  bool skipping = false;  // inside a line too long to be a command
  for (;;) {
    const size_t end = in_.find_first_of("\r\n");
    if (end == std::string::npos) {
      if (in_.size() > kMaxCommand) {
        in_.clear();
        skipping = true;
      }
      if (!Fill()) return false;
      continue;
    }
    *line = in_.substr(0, end);
    in_.erase(0, end + 1);
    if (skipping) {
      skipping = false;
      continue;
    }
    if (!line->empty() && line->size() <= kMaxCommand) return true;
  }
}

bool TDoor::Take(size_t n, uint32_t* hash) {
  uint32_t h = 2166136261u;
  while (n > 0) {
    if (in_.empty() && !Fill()) return false;
    size_t k = in_.size() < n ? in_.size() : n;
    for (size_t i = 0; i < k; ++i) {
      h ^= static_cast<unsigned char>(in_[i]);
      h *= 16777619u;
    }
    in_.erase(0, k);
    n -= k;
  }
  *hash = h;
  return true;
}

void TDoor::Flood(long long n) {
  Line("FLOOD BEGIN");
  std::string chunk;
  for (long long i = 0; i < n;) {
    chunk.clear();
    for (; i < n && chunk.size() < 65536; ++i) chunk.push_back(static_cast<char>(i % 256));
    Out(chunk);
  }
  Line("");
  Line("FLOOD END");
}

// The children spawn-child leaves running, kept where the leak checker of a
// sanitizer build sees them as still in use (a plain array: it is still
// there when the checker looks, after the static destructors have run).
plat::TChildProcess* gLeftRunning[16];
size_t gLeftCount = 0;

void TDoor::SpawnChild(const std::string& lockPath) {
  // Left running on purpose: only the end of this program's group ends it.
  auto* child = new plat::TChildProcess;
  if (gLeftCount < sizeof gLeftRunning / sizeof gLeftRunning[0]) gLeftRunning[gLeftCount++] = child;
  child->OwnGroup = false;
  std::string error;
  if (!child->Start(plat::ExecutablePath(), {"--hold-lock", lockPath}, "", &error)) {
    Line("CHILD FAILED " + error);
    return;
  }
  std::string said;
  const uint64_t end = plat::TickCount64() + 10000;
  char buf[64];
  while (said.find("LOCKED") == std::string::npos && plat::TickCount64() < end) {
    int n = child->ReadOutput(buf, sizeof buf, 100);
    if (n == 0) break;
    if (n > 0) said.append(buf, static_cast<size_t>(n));
  }
  Line(said.find("LOCKED") != std::string::npos ? "CHILD HOLDS LOCK" : "CHILD FAILED " + said);
}

int TDoor::Run(const std::vector<std::string>& args) {
  // Listed first, before this program opens anything of its own.
  const std::vector<std::string> handles = plat::ListOwnHandles();
  plat::DoorIoOpen();
  Line("TESTDOOR START");
  Line("ARGS " + std::to_string(args.size()));
  for (size_t i = 0; i < args.size(); ++i) Line("ARG " + std::to_string(i + 1) + " " + args[i]);
  Line("CWD " + plat::FullPath("."));
  for (const std::string& h : handles) Line("HANDLE " + h);
  std::string drop;
  bool haveDrop = false;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-d") haveDrop = plat::ReadWholeFile(args[i + 1], &drop);
  Line(haveDrop ? "DROP " + Escaped(drop) : std::string("DROP MISSING"));
  Line("READY");

  std::string cmd;
  while (ReadCommand(&cmd)) {
    size_t blank = cmd.find(' ');
    const std::string word = cmd.substr(0, blank);
    const std::string arg = blank == std::string::npos ? std::string() : cmd.substr(blank + 1);
    if (cmd == "echo on" || cmd == "echo off") {
      echo_ = cmd == "echo on";
      // What came with the command and is read already is echoed too.
      if (echo_) Out(in_);
    } else if (word == "flood") {
      Flood(Number(arg));
    } else if (word == "sleep") {
      plat::SleepMs(static_cast<int>(Number(arg)));
      Line("AWAKE");
    } else if (word == "take") {
      const long long n = Number(arg);
      uint32_t hash = 0;
      if (n < 0 || !Take(static_cast<size_t>(n), &hash)) break;
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
      Line("TOOK " + std::to_string(n) + " " + hex);
    } else if (cmd == "ignore-eof") {
      ignoreEof_ = true;
    } else if (word == "spawn-child" && !arg.empty()) {
      SpawnChild(arg);
    } else if (word == "exit") {
      Line("BYE " + arg);
      return static_cast<int>(Number(arg));
    } else {
      Line("WHAT " + cmd);
    }
  }
  if (!ignoreEof_) {
    Line("EOF");
    return 0;
  }
  Line("EOF IGNORED");
  for (;;) plat::SleepMs(1000);
}

int HoldLock(const std::string& path) {
  plat::TRunFile lock;
  if (!lock.Acquire(path)) {
    Line("REFUSED");
    return 3;
  }
  Line("LOCKED");
  plat::SleepMs(60000);
  return 0;
}

// The files the DOS prompt's C:\KELV shows for the configuration file.
std::string Sees(const std::string& confPath) {
  const std::string conffolder = confPath.substr(0, confPath.find_last_of("/\\") + 1);
  const std::string kelv = conffolder + "DOSC" + plat::kPathSep + "KELV";
  std::string sees = plat::DirExists(kelv) ? std::string() : std::string(" MISSING");
  for (const std::string& name : plat::ListFiles(kelv)) sees += " " + name;
  return sees;
}

int StandInDosBox(const std::vector<std::string>& args) {
  Line("DOSBOX STANDIN");
  std::string record;
  for (size_t i = 0; i < args.size(); ++i)
    record += "ARG " + std::to_string(i + 1) + " " + args[i] + "\n";
  std::string conf;
  plat::ReadWholeFile(args[1], &conf);
  record += "CONF " + Escaped(conf) + "\n";
  record += "SEES" + Sees(args[1]) + "\n";
  const std::string self = plat::ExecutablePath();
  const std::string here = self.substr(0, self.find_last_of("/\\") + 1);
  // With dosbox-hold beside it, runs overlap: each records in a file of its
  // own, stays open until dosbox-hold is gone, and then records what its
  // C:\KELV shows at its end ("SEES-END").
  if (!plat::FileExists(here + "dosbox-hold"))
    return plat::WriteWholeFile(here + "dosbox-run.txt", record) ? 0 : 2;
  const std::string own = here + "dosbox-run-" + std::to_string(plat::OwnProcessId()) + ".txt";
  if (!plat::WriteWholeFile(own + ".part", record) || !plat::RenameFile(own + ".part", own))
    return 2;
  for (int i = 0; i < 300 && plat::FileExists(here + "dosbox-hold"); ++i) plat::SleepMs(100);
  record += "SEES-END" + Sees(args[1]) + "\n";
  return plat::WriteWholeFile(own + ".part", record) && plat::RenameFile(own + ".part", own) ? 0
                                                                                             : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--hold-lock") return HoldLock(args[1]);
  if (args.size() == 2 && args[0] == "-conf") return StandInDosBox(args);
  TDoor door;
  return door.Run(args);
}
