// The demo game (kelv) played end to end: the server runs it as game A, a
// caller plays it over telnet, and player.bin is read back byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/client.h"
#include "e2e/harness.h"

namespace e2e {

// The game next to kelvsrv in the build folder.
std::string KelvPath();

// Makes kelv the server's GameExe and kelvcfg its ConfigExe, and starts it.
::testing::AssertionResult StartWithGame(TServerDir& srv);

// The game folder of game A in the server folder, relative (for ReadFile)
// and in full with a trailing separator (for kelvcfg's -p).
std::string GameFile(const std::string& name);
std::string GameDirFull(TServerDir& srv);

// From the server's menu: enters game A as a player new to it, takes the
// offered name (the account name) and a sex, and waits for the town.
::testing::AssertionResult MakeCharacter(TTelnetClient& c, const std::string& name);
// From the server's menu: enters game A as a known player and waits for the
// town.
::testing::AssertionResult EnterGame(TTelnetClient& c, const std::string& name);

// From the town's prompt: into the forest and up to a fight's first prompt.
::testing::AssertionResult StartForestFight(TTelnetClient& c);

enum class TFightOutcome { kWon, kSlain, kFailed };
// From a fight's prompt: attacks until the fight ends. Won: back at the
// town's prompt. Slain: back at the server's menu (the dead leave the game).
TFightOutcome FinishFight(TTelnetClient& c, std::string* transcript);

// From the town's prompt: quits to the server's menu.
::testing::AssertionResult QuitGame(TTelnetClient& c);

// One player record as read from player.bin's bytes.
struct TPlayerView {
  std::string name;
  std::string realName;
  int64_t level = 0;
  int64_t experience = 0;
  int64_t gold = 0;
  int64_t forestFights = 0;
  int64_t hitPoints = 0;
  bool dead = false;
  bool onNow = false;
};
std::vector<TPlayerView> ReadPlayers(const std::string& playerBin);
// The record whose name is `name`; a record named "<none>" when none is.
TPlayerView PlayerNamed(const std::vector<TPlayerView>& players, const std::string& name);

}  // namespace e2e
