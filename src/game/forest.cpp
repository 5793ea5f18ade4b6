/*
 * Runs the forest menu and its two kinds of fight, the level's monster and the Gravewyrm, and
 * settles each outcome: a win pays gold and experience, a loss goes through SettleDeath, and
 * fleeing just saves. RunFight only changes hit points, so every save happens here. Lost gold, the
 * day's log and the latest hero are written under the game lock.
 */
#include "game/forest.h"

#include "common/text.h"

namespace {

void SettleVictory(TGame& g, const TFoe& foe) {
  ApplyVictory(g.player, foe.gold, foe.experience);
  g.io.Line(Format("  `7You find `$%lld`7 gold and gain `0%lld`7 experience.",
                   static_cast<long long>(foe.gold), static_cast<long long>(foe.experience)));
  g.Save();
}

void SettleFight(TGame& g, const TFoe& foe, TFightEnd end) {
  if (end == TFightEnd::kWon) {
    SettleVictory(g, foe);
  } else if (end == TFightEnd::kLost) {
    SettleDeath(g, foe);
  } else if (end == TFightEnd::kFled) {
    // Fleeing changed only hit points, but those must still be written.
    g.Save();
  }
  // kLeft: the visit is over; its end saves the player as the fight left them.
}

bool ReadyToFight(TGame& g) {
  if (g.player.hitPoints >= 1) return true;
  g.io.Line("  `7You are too badly hurt to fight. The healer in town can help.");
  g.io.Pause();
  return false;
}

void LookForTrouble(TGame& g) {
  if (g.player.forestFights <= 0) {
    g.io.Line("  `7You are too tired for more fighting today. Come back tomorrow.");
    g.io.Pause();
    return;
  }
  if (!ReadyToFight(g)) return;
  const int index = MonsterIndexFor(g.player.level, static_cast<int>(g.tables.monsters.size()),
                                    g.dice);
  if (index < 0) return;
  // The fight is spent before it starts, so fleeing or the visit ending still costs one; a
  // negative monster index spends nothing.
  g.player.forestFights -= 1;
  const TFoe foe = FoeFromMonster(g.tables.monsters[static_cast<size_t>(index)]);
  SettleFight(g, foe, RunFight(g, foe, true));
  // SettleDeath has already paused, and an ended visit has no one to wait for.
  if (g.Live() && !g.player.dead) g.io.Pause();
}

void SeekDragon(TGame& g) {
  if (g.player.seenDragon) {
    g.io.Line("  `7The Gravewyrm's lair is silent. It will not stir again today.");
    g.io.Pause();
    return;
  }
  if (!ReadyToFight(g)) return;
  // Set before the fight, so a flight or a loss also uses up the day's chance.
  g.player.seenDragon = true;
  const TFoe foe = FoeFromMonster(g.tables.dragon);
  g.io.Line("  `7The ground trembles. `@" + foe.name + "`7 rises from the barrow!");
  const TFightEnd end = RunFight(g, foe, true);
  if (end == TFightEnd::kWon) {
    g.player.dragonKills += 1;
    SettleVictory(g, foe);
    {
      TGameLockScope lock(g.locks, kGameLockWaitMs);
      // When the lock stays busy for kGameLockWaitMs, the win still counts but the latest hero is
      // not recorded.
      if (lock.Held()) SetLatestHero(g.folder, g.player.name);
    }
    g.Log("`%" + g.player.name + "`7 has slain " + foe.name + "`7!");
    g.io.Line("  `%The realm will sing of you. You are its latest hero!`7");
  } else {
    SettleFight(g, foe, end);
  }
  if (g.Live() && !g.player.dead) g.io.Pause();
}

}  // namespace

void SettleDeath(TGame& g, const TFoe& foe) {
  const int64_t lost = ApplyDeath(g.player);
  {
    TGameLockScope lock(g.locks, kGameLockWaitMs);
    // Without the lock, the amount ApplyDeath returned is not added.
    if (lock.Held()) AddLostGold(g.folder, lost);
  }
  // The record is saved before the log line, which waits for the game lock again.
  g.Save();
  g.Log(g.player.name + "`7 was slain by " + foe.name + "`7 in the forest.");
  g.io.Line();
  g.io.Line("  `@You have been slain.`7 The forest keeps your gold.");
  g.io.Line("  `7You will wake again tomorrow.");
  g.io.Pause();
}

void Forest(TGame& g) {
  while (g.Live() && !g.player.dead) {
    g.io.ClearScreen();
    g.io.Line(Format("  `2The Thornwood`7                    Forest fights left today: `$%lld`7",
                     static_cast<long long>(g.player.forestFights)));
    g.io.Line();
    g.io.Line("  `$(L)`7ook for something to fight");
    const bool dragonNear = g.player.level >= kMaxLevel;
    if (dragonNear) g.io.Line("  `$(G)`7o down into the Gravewyrm's barrow");
    g.io.Line("  `$(R)`7eturn to town");
    g.io.Line();
    g.io.Write(Format("  `7HP `0%lld`7/`0%lld`7  Your choice: ",
                      static_cast<long long>(g.player.hitPoints),
                      static_cast<long long>(g.player.maxHitPoints)));
    // ReadChoice returns only these keys or 0, so the else below takes R, Enter, Escape and an
    // ended visit alike.
    const int key = g.io.ReadChoice(dragonNear ? "LGR\r\x1b" : "LR\r\x1b");
    if (key == 'L') {
      LookForTrouble(g);
    } else if (key == 'G') {
      SeekDragon(g);
    } else {
      return;
    }
  }
}
