// Game visits end to end: the test door (tests/door/testdoor.cpp) as the
// server's game and set-up program, and the few steps the visit tests share.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/client.h"
#include "e2e/harness.h"

namespace e2e {

// The test door next to kelvsrv in the build folder.
std::string TestDoorPath();

// Makes the test door the server's GameExe and ConfigExe and starts the
// server, giving a game that ignores the end of its input `quitMs` to end
// (the KELVSRV_DOOR_QUIT_MS hook; only this server sees the value), with
// `maxNodes` nodes for game A.
::testing::AssertionResult StartWithDoor(TServerDir& srv, int quitMs = 30000, int maxNodes = 20);

// Full paths the server gives the door, and the expected drop file bytes.
std::string GameDirText(TServerDir& srv);  // games/A/, with a trailing separator
std::string DropPathText(TServerDir& srv, int node);

// Connects a caller, makes an account (password "secret1") and waits for
// the menu's prompt, whoever else is playing. `before` is sent at once after
// connecting (a window-size report, say).
::testing::AssertionResult NewCaller(TTelnetClient& c, TServerDir& srv, const std::string& name,
                                     bool ansi = true, const std::string& before = "");

// Presses the game's key at the menu and waits for the door's READY; the
// door's start-up lines are consumed and returned (plain view).
::testing::AssertionResult EnterDoor(TTelnetClient& c, const std::string& key,
                                     std::string* startLines);
// One "NAME value" line of the door's start-up output, without the name.
std::string DoorLine(const std::string& startLines, const std::string& name);
// Every value of the lines that begin with `name` (HANDLE, ARG).
std::vector<std::string> DoorLines(const std::string& startLines, const std::string& name);
// The door's DROP line for these bytes: CR as \r, LF as \n.
std::string EscapedDrop(const std::string& bytes);

// The window-size report a telnet client sends (IAC SB NAWS ... IAC SE).
std::string NawsReport(int cols, int rows);

// One console command through the admin port, as an attached console sends
// it: the reply lines. With `reached`, a server that cannot be reached (in
// the middle of a restart, say) sets it false instead of failing the test.
std::vector<std::string> AdminCommand(TServerDir& srv, const std::string& command,
                                      bool* reached = nullptr);

// Waits until a run-file lock that another process holds is free (that
// process has ended).
bool LockFreedWithin(const std::string& path, int ms);

}  // namespace e2e
