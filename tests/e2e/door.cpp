/*
 * Helpers shared by the game-visit tests: starting the server with the test door as both of its
 * programs, making a caller and entering the door over telnet, picking values from the door's
 * start-up lines, and sending one console command through the admin port. AdminCommand takes the
 * port and key from kelvsrv.key, sends AUTH then CMD, and reads the reply with ReadAdminLine. That
 * function's caller-owned buffer carries any bytes past one line into the next call.
 * LockFreedWithin polls a run-file lock every 20 ms until it can take it or time runs out.
 */
#include "e2e/door.h"

#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/runfile.h"

namespace e2e {

namespace {

const std::string kSep(1, plat::kPathSep);

// Reads one LF-ended line (CR before it dropped) within the time left.
bool ReadAdminLine(plat::TSocketHandle s, std::string* buffer, std::string* line,
                   uint64_t deadline) {
  for (;;) {
    // A line already buffered by an earlier read is returned without waiting, and the bytes after
    // its LF stay in the buffer.
    size_t lf = buffer->find('\n');
    if (lf != std::string::npos) {
      *line = buffer->substr(0, lf);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      buffer->erase(0, lf + 1);
      return true;
    }
    int left = MsLeft(deadline);
    // A time-out or an unreadable socket returns false and leaves any partial line in the buffer;
    // n <= 0 below means the peer closed or the read failed.
    if (left == 0 || plat::WaitReadable(s, left) != 1) return false;
    char buf[4096];
    int n = plat::SockRecv(s, buf, sizeof buf);
    if (n <= 0) return false;
    buffer->append(buf, static_cast<size_t>(n));
  }
}

bool SendText(plat::TSocketHandle s, const std::string& text) {
  // A short send counts as failure; nothing is retried.
  return plat::SockSend(s, text.data(), text.size()) == static_cast<int>(text.size());
}

}  // namespace

std::string TestDoorPath() {
  return JoinPath(KELV_BUILD_DIR, plat::kPathSep == '\\' ? "testdoor.exe" : "testdoor");
}

::testing::AssertionResult StartWithDoor(TServerDir& srv, int quitMs, int maxNodes) {
  if (!plat::FileExists(TestDoorPath()))
    return ::testing::AssertionFailure() << "the test door is not built: " << TestDoorPath();
  srv.Set("GameExe", TestDoorPath());
  srv.Set("ConfigExe", TestDoorPath());
  srv.WriteIni();
  if (maxNodes != 20) {
    std::string ini = srv.ReadFile("kelvsrv.ini");
    size_t at = ini.find("MaxNodes=20");
    if (at == std::string::npos) return ::testing::AssertionFailure() << "no MaxNodes in " << ini;
    // 11 is the length of "MaxNodes=20", so maxNodes 4 turns that text into "MaxNodes=4".
    ini.replace(at, 11, "MaxNodes=" + std::to_string(maxNodes));
    srv.WriteFile("kelvsrv.ini", ini);
  }
  // The server reads the variable once, from the environment it was started
  // with; later servers of this test program get the default back.
  plat::SetEnvVar("KELVSRV_DOOR_QUIT_MS", std::to_string(quitMs));
  ::testing::AssertionResult started = srv.StartAndWait();
  // Put back to 30000, the same as the quitMs default, so servers started later in this program
  // see the default.
  plat::SetEnvVar("KELVSRV_DOOR_QUIT_MS", "30000");
  return started;
}

std::string GameDirText(TServerDir& srv) {
  return srv.ServerDirText() + "games" + kSep + "A" + kSep;
}

std::string DropPathText(TServerDir& srv, int node) {
  return srv.ServerDirText() + "nodes" + kSep + "A" + std::to_string(node) + kSep + "DOOR32.SYS";
}

::testing::AssertionResult NewCaller(TTelnetClient& c, TServerDir& srv, const std::string& name,
                                     bool ansi, const std::string& before) {
  if (!c.Connect(srv.TelnetPort())) return ::testing::AssertionFailure() << "cannot connect";
  // Sent before the name prompt is awaited, so a window-size report reaches the server first.
  if (!before.empty()) c.Send(before);
  auto r = ReachNamePrompt(c, ansi);
  if (!r) return r;
  c.SendLine("NEW");
  if (!(r = c.ExpectText("New account name: "))) return r;
  c.SendLine(name);
  if (!(r = c.ExpectText("Choose a password (4 or more characters): "))) return r;
  c.SendLine("secret1");
  if (!(r = c.ExpectText("Type it again: "))) return r;
  c.SendLine("secret1");
  if (!(r = c.ExpectText("Account made.  Welcome, " + name + "."))) return r;
  return c.ExpectText("Your choice: ");
}

::testing::AssertionResult EnterDoor(TTelnetClient& c, const std::string& key,
                                     std::string* startLines) {
  c.Send(key);
  auto r = c.ExpectText("TESTDOOR START\r\n", 8000);
  if (!r) return r;
  if (!(r = c.ExpectText("READY\r\n", 5000))) return r;
  // The start-up lines hold no escape sequences: the raw view has them whole.
  const std::string& raw = c.Raw();
  // rfind takes the newest START, so a second visit on one connection returns that visit's lines;
  // READY itself is left out of the substring.
  size_t from = raw.rfind("TESTDOOR START\r\n");
  size_t to = raw.find("READY\r\n", from);
  if (startLines) *startLines = raw.substr(from, to - from);
  return ::testing::AssertionSuccess();
}

std::string DoorLine(const std::string& startLines, const std::string& name) {
  std::vector<std::string> all = DoorLines(startLines, name);
  return all.empty() ? std::string("<no " + name + " line>") : all.front();
}

std::vector<std::string> DoorLines(const std::string& startLines, const std::string& name) {
  std::vector<std::string> values;
  const std::string prefix = name + " ";
  for (const std::string& line : SplitLines(startLines))
    if (line.compare(0, prefix.size(), prefix) == 0) values.push_back(line.substr(prefix.size()));
  return values;
}

std::string EscapedDrop(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string NawsReport(int cols, int rows) {
  // Width and height go as two bytes each, high byte first: 300 columns gives 1 then 44.
  const char bytes[] = {'\xff',
                        '\xfb',
                        31,  // IAC WILL NAWS
                        '\xff',
                        '\xfa',
                        31,
                        static_cast<char>(cols >> 8),
                        static_cast<char>(cols & 255),
                        static_cast<char>(rows >> 8),
                        static_cast<char>(rows & 255),
                        '\xff',
                        '\xf0'};
  return std::string(bytes, sizeof bytes);
}

std::vector<std::string> AdminCommand(TServerDir& srv, const std::string& command,
                                      bool* reached) {
  std::vector<std::string> reply;
  // Without `reached` a server that cannot be reached fails the test.
  auto fail = [&](const std::string& why) {
    // With reached, the failure is reported only through it. Without it, ADD_FAILURE marks the
    // test failed but lets it go on, and an empty reply comes back.
    if (reached)
      *reached = false;
    else
      ADD_FAILURE() << why;
  };
  if (reached) *reached = true;
  // The key file must split into exactly two space-separated fields: the admin port, then the key
  // sent with AUTH.
  std::vector<std::string> key = SplitAt(Trim(srv.ReadFile("kelvsrv.key")), ' ');
  if (key.size() != 2) {
    fail("no usable kelvsrv.key");
    return reply;
  }
  plat::TSocketHandle s = plat::TcpConnect("127.0.0.1", StrToIntDef(key[0], 0));
  if (s == plat::kInvalidSocket) {
    fail("cannot connect to the admin port " + key[0]);
    return reply;
  }
  // One five-second deadline covers the AUTH answer and every reply line; if it passes before the
  // closing ".", the lines read so far are returned.
  const uint64_t deadline = plat::TickCount64() + 5000;
  std::string buffer, line;
  if (!SendText(s, "AUTH " + key[1] + "\n") || !ReadAdminLine(s, &buffer, &line, deadline) ||
      line != "OK") {
    fail("the admin port refused the key: " + line);
  } else if (SendText(s, "CMD " + command + "\n")) {
    // The reply block ends with a lone "."; lines that begin with "." have
    // one more in front.
    while (ReadAdminLine(s, &buffer, &line, deadline) && line != ".")
      reply.push_back(!line.empty() && line[0] == '.' ? line.substr(1) : line);
  }
  plat::SockClose(s);
  return reply;
}

bool LockFreedWithin(const std::string& path, int ms) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
  plat::TRunFile probe;
  while (!probe.Acquire(path)) {
    if (plat::TickCount64() >= end) return false;
    plat::SleepMs(20);
  }
  return true;
}

}  // namespace e2e
