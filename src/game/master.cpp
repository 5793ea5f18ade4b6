/*
 * Runs the training ground menu. Each pass looks up the master for the player's current level and
 * lets the player question or challenge that master until they return. A challenge checks the
 * once-a-day flag, then readiness, then hit points, and marks the day's chance used before the
 * fight. A win applies the level-up and saves; a loss leaves the player at 1 hit point and saves.
 */
#include "game/master.h"

#include "game/fight.h"

namespace {

// Level n maps to masters[n-1]. The result is null when the level is below 1 or beyond the table,
// and the hall reads that as no master being left.
const TTrainerRec* MasterFor(const TGame& g) {
  const int64_t level = g.player.level;
  if (level < 1 || level > static_cast<int64_t>(g.tables.masters.size())) return nullptr;
  return &g.tables.masters[static_cast<size_t>(level - 1)];
}

void Question(TGame& g, const TTrainerRec& m) {
  if (MasterIsReady(g.player, m)) {
    g.io.Line("  `7" + m.name + "`7: \"You are ready. Challenge me when you dare.\"");
  } else {
    g.io.Line("  `7" + m.name + "`7: \"You need `0" +
              std::to_string(m.expNeeded - g.player.experience) +
              "`7 more experience before you face me.\"");
  }
}

void Challenge(TGame& g, const TTrainerRec& m) {
  if (g.player.seenMaster) {
    g.io.Line("  `7" + m.name + "`7: \"Once a day is enough. Come back tomorrow.\"");
    return;
  }
  if (!MasterIsReady(g.player, m)) {
    Question(g, m);
    return;
  }
  if (g.player.hitPoints < 1) {
    g.io.Line("  `7" + m.name + "`7: \"See the healer first. I fight no one half dead.\"");
    return;
  }
  // Set before the fight, so the day's chance is marked used whatever the fight's outcome.
  g.player.seenMaster = true;
  g.io.Line("  `7" + m.name + "`7: \"" + FillWeaponToken(m.readyLine1, g.player.weaponName) +
            "`7\"");
  g.io.Line("  `7" + m.name + "`7: \"" + m.readyLine2 + "`7\"");
  const TFightEnd end = RunFight(g, FoeFromMaster(m), false);
  if (end == TFightEnd::kWon) {
    ApplyLevelUp(g.player, m);
    g.Save();
    g.Log(g.player.name + "`7 bested " + m.name + "`7 and is now level " +
          std::to_string(g.player.level) + ".");
    g.io.Line("  `%You are now level " + std::to_string(g.player.level) + "!`7");
  } else if (end == TFightEnd::kLost) {
    // A lost master fight is not a death: the player is left standing at 1 hit point, and dead is
    // not set.
    g.player.hitPoints = 1;
    g.Save();
    g.io.Line("  `7" + m.name + "`7 helps you up. \"Not today. Heal, and try again tomorrow.\"");
  }
}

}  // namespace

void MasterHall(TGame& g) {
  while (g.Live()) {
    g.io.ClearScreen();
    g.io.Line("  `%Halvard's Training Ground`7");
    g.io.Line();
    // Looked up again on every pass, so after a level-up the next pass shows the new level's
    // master.
    const TTrainerRec* m = MasterFor(g);
    if (m == nullptr) {
      g.io.Line("  `7Halvard bows to you. \"There is nothing left that we can teach you.\"");
      g.io.Line("  `7\"Only the Gravewyrm remains. Seek it in the forest.\"");
      g.io.Pause();
      return;
    }
    g.io.Line("  `7Your master is `!" + m->name + "`7, who fights with " + m->weapon + "`7.");
    g.io.Line();
    g.io.Line("  `$(Q)`7uestion your master");
    g.io.Line("  `$(C)`7hallenge your master");
    g.io.Line("  `$(R)`7eturn to town");
    g.io.Write("  `7Your choice: ");
    // Enter, Escape and any other value returned fall to the final else and leave the hall.
    const int key = g.io.ReadChoice("QCR\r\x1b");
    if (key == 'Q') {
      Question(g, *m);
    } else if (key == 'C') {
      Challenge(g, *m);
    } else {
      return;
    }
    g.io.Pause();
  }
}
