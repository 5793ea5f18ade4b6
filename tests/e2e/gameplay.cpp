/*
 * Plays the kelv game through a running server and reads back its saved players. StartWithGame
 * points the server at the built game and its config program. The play helpers each send keys and
 * wait for the next screen text, and each stops at the first text that fails to come. The helpers
 * expect a set order: MakeCharacter or EnterGame from the server menu reaches the town,
 * StartForestFight and FinishFight go from the town back to it, and QuitGame returns to the menu.
 * ReadPlayers decodes player.bin's fixed-size records for checks made afterwards.
 */
#include "e2e/gameplay.h"

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_drive.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace e2e {

std::string KelvPath() {
  // A backslash separator means a Windows build, where the program carries its .exe extension.
  return JoinPath(KELV_BUILD_DIR, plat::kPathSep == '\\' ? "kelv.exe" : "kelv");
}

::testing::AssertionResult StartWithGame(TServerDir& srv) {
  // Checking first gives a readable failure rather than a server that starts and cannot launch the
  // game later.
  if (!plat::FileExists(KelvPath()))
    return ::testing::AssertionFailure() << "the game is not built: " << KelvPath();
  srv.Set("GameExe", KelvPath());
  srv.Set("ConfigExe", KelvcfgPath());
  return srv.StartAndWait();
}

std::string GameFile(const std::string& name) { return JoinPath(JoinPath("games", "A"), name); }

std::string GameDirFull(TServerDir& srv) {
  const std::string sep(1, plat::kPathSep);
  // Built by hand so the result always ends in a separator, e.g. "/tmp/x/" gives
  // "/tmp/x/games/A/".
  return srv.ServerDirText() + "games" + sep + "A" + sep;
}

namespace {

::testing::AssertionResult ExpectTown(TTelnetClient& c) {
  // The 10 s wait covers the game's start-up; the prompt that follows uses the client's default
  // wait.
  auto r = c.ExpectText("Kelvmoor, the town square", 10000);
  if (r) r = c.ExpectText("Your choice: ");
  return r;
}

}  // namespace

::testing::AssertionResult MakeCharacter(TTelnetClient& c, const std::string& name) {
  c.Send("a");
  // The name in brackets is the one offered, so the bare carriage return sent next accepts it.
  auto r = c.ExpectText("\"What name will you go by?\" [" + name + "] ", 10000);
  if (r) {
    c.Send("\r");
    r = c.ExpectText("\"And are you a (M)an or a (W)oman?\" ");
  }
  if (r) {
    c.Send("w");
    r = c.ExpectText("Welcome, " + name + ".");
  }
  if (r) r = c.ExpectText("Press a key to go on...");
  if (r) {
    c.Send(" ");
    r = ExpectTown(c);
  }
  return r;
}

::testing::AssertionResult EnterGame(TTelnetClient& c, const std::string& name) {
  c.Send("a");
  auto r = c.ExpectText("Welcome, " + name + ".", 10000);
  if (r) r = c.ExpectText("Press a key to go on...");
  if (r) {
    c.Send(" ");
    r = ExpectTown(c);
  }
  return r;
}

::testing::AssertionResult StartForestFight(TTelnetClient& c) {
  c.Send("f");
  auto r = c.ExpectText("(L)ook for something to fight");
  if (r) r = c.ExpectText("Your choice: ");
  if (r) {
    c.Send("l");
    r = c.ExpectText("You face ");
  }
  if (r) r = c.ExpectText("(R)un away: ");
  return r;
}

TFightOutcome FinishFight(TTelnetClient& c, std::string* transcript) {
  const std::string kPause = "Press a key to go on...";
  std::string seen;
  c.Send("a");
  // The whole fight, across all its rounds, must end within 30 s of the first attack.
  const uint64_t deadline = plat::TickCount64() + 30000;
  for (;;) {
    if (MsLeft(deadline) == 0) return TFightOutcome::kFailed;
    // Short 50 ms slices keep the deadline and the prompt check responsive.
    seen += c.TakePlainFor(50);
    // Updated on every pass, so the caller sees what arrived even when the fight times out.
    if (transcript) *transcript = seen;
    if (seen.find(kPause) != std::string::npos) break;
    // Each round ends at the next prompt: attack again.
    const size_t prompt = seen.rfind("(R)un away: ");
    // 12 is the length of "(R)un away: ", so only a prompt at the very end of the text is
    // answered. The "|" appended below moves the end past it, so the same prompt is not answered
    // twice.
    if (prompt != std::string::npos && seen.size() == prompt + 12) {
      seen += "|";  // this prompt is answered
      c.Send("a");
    }
  }
  // Death is checked first, since a slain player also reaches the pause text.
  if (seen.find("You have been slain.") != std::string::npos) {
    c.Send(" ");
    // The town tolls for the dead, and the visit ends.
    if (!c.ExpectText("You are dead.") || !c.ExpectText(kPause)) return TFightOutcome::kFailed;
    c.Send(" ");
    if (!c.ExpectText("[A] Kelvmoor", 10000) || !c.ExpectText("Your choice: "))
      return TFightOutcome::kFailed;
    return TFightOutcome::kSlain;
  }
  // A pause with neither death nor loot counts as a failure.
  if (seen.find("You find ") == std::string::npos) return TFightOutcome::kFailed;
  c.Send(" ");
  if (!c.ExpectText("(L)ook for something to fight") || !c.ExpectText("Your choice: "))
    return TFightOutcome::kFailed;
  c.Send("r");
  return ExpectTown(c) ? TFightOutcome::kWon : TFightOutcome::kFailed;
}

::testing::AssertionResult QuitGame(TTelnetClient& c) {
  c.Send("q");
  auto r = c.ExpectText("You leave Kelvmoor behind. Farewell, ");
  if (r) r = c.ExpectText("[A] Kelvmoor", 10000);
  if (r) r = c.ExpectText("Your choice: ");
  return r;
}

namespace {

// Cuts a fixed-width field at its first NUL, e.g. width 20 holding "Ann\0..." gives "Ann".
std::string TextAt(const std::string& rec, size_t at, size_t width) {
  std::string s = rec.substr(at, width);
  return s.substr(0, s.find('\0'));
}

// Reads a 16-bit value as two's complement: 65535 gives -1, and 32767 stays 32767.
int64_t Signed16(int64_t v) { return v >= 32768 ? v - 65536 : v; }

}  // namespace

std::vector<TPlayerView> ReadPlayers(const std::string& playerBin) {
  using namespace prec;
  std::vector<TPlayerView> out;
  // Only whole records are read; a trailing partial record is ignored.
  for (size_t n = 0; (n + 1) * kSize <= playerBin.size(); ++n) {
    const std::string rec = RecordOf(playerBin, static_cast<int>(n));
    TPlayerView p;
    p.name = TextAt(rec, kName, 20);
    p.realName = TextAt(rec, kRealName, 50);
    p.level = IntAt(rec, kLevel, 1);
    p.experience = IntAt(rec, kExperience, 4);
    p.gold = IntAt(rec, kGold, 4);
    p.forestFights = Signed16(IntAt(rec, kForestFights, 2));
    p.hitPoints = Signed16(IntAt(rec, kHitPoints, 2));
    // Any nonzero byte counts as set.
    p.dead = rec[kDead] != '\0';
    p.onNow = rec[kOnNow] != '\0';
    out.push_back(p);
  }
  return out;
}

// The first record with the name wins; later duplicates are never returned.
TPlayerView PlayerNamed(const std::vector<TPlayerView>& players, const std::string& name) {
  for (const TPlayerView& p : players)
    if (p.name == name) return p;
  TPlayerView none;
  none.name = "<none>";
  return none;
}

}  // namespace e2e
