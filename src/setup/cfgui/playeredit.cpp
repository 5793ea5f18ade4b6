/*
 * Builds the field list of a player record and runs the player edit screen. EditPlayerScreen reads
 * record n into a local copy, notes whether the player was dead or had no hit points before
 * editing, and binds PlayerFields to that copy. After a change it offers W (look up the weapon and
 * armour names from their numbers, then save), S (save), or any other key to discard. Before
 * writing, RaiseHitPoints gives hit points to a player the sysop has no longer marked dead.
 */
#include "setup/cfgui/playeredit.h"

#include "setup/cfgui/players.h"
#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/tables.h"

namespace {

// Upper limits for small counters and for gold, experience and day numbers.
constexpr int64_t kMaxSmall = 32000;
constexpr int64_t kMaxBig = 2000000000;
// The numbers alone do not change the stored weapon and armour names; W on the next screen looks
// them up.
const char* const kNumberOnlyHelp = "Sets the number only; use W below to match the name.";

}  // namespace

// Every field holds the address of a member of `r`, so `r` must outlive the returned TFields.
TFields PlayerFields(TPlayerRec& r) {
  TFields f;
  AddField(f, "Name", kFieldText, &r.name, 20);
  AddField(f, "BBS real name (login key)", kFieldText, &r.realName, 50);
  AddField(f, "Sex (M/F)", kFieldText, &r.sex, 1);
  AddField(f, "Level", kFieldNumber, &r.level, 0, 1, 12);
  AddField(f, "Experience", kFieldNumber, &r.experience, 0, 0, kMaxBig);
  AddField(f, "Hit points", kFieldNumber, &r.hitPoints, 0, 0, kMaxSmall);
  AddField(f, "Max hit points", kFieldNumber, &r.maxHitPoints, 0, 1, kMaxSmall);
  AddField(f, "Strength", kFieldNumber, &r.strength, 0, 0, kMaxSmall);
  AddField(f, "Defence", kFieldNumber, &r.defence, 0, 0, kMaxSmall);
  AddField(f, "Charm", kFieldNumber, &r.charm, 0, 0, kMaxSmall);
  AddField(f, "Gold on hand", kFieldNumber, &r.gold, 0, 0, kMaxBig);
  AddField(f, "Gold in bank", kFieldNumber, &r.bank, 0, 0, kMaxBig);
  AddField(f, "Gems", kFieldNumber, &r.gems, 0, 0, kMaxSmall);
  AddField(f, "Weapon number (0-15)", kFieldNumber, &r.weaponNum, 0, 0, 15, kNumberOnlyHelp);
  AddField(f, "Armour number (0-15)", kFieldNumber, &r.armourNum, 0, 0, 15, kNumberOnlyHelp);
  AddField(f, "Forest fights left", kFieldNumber, &r.forestFights, 0, 0, kMaxSmall);
  AddField(f, "Player fights left", kFieldNumber, &r.playerFights, 0, 0, kMaxSmall);
  AddField(f, "Class (1 DK, 2 Mystic, 3 Thief)", kFieldNumber, &r.charClass, 0, 0, 3);
  // skills[0] to skills[2] are the skill levels. skills[3] to skills[5] appear further down as
  // today's uses left.
  AddField(f, "Death Knight skill", kFieldNumber, &r.skills[0], 0, 0, 40);
  AddField(f, "Mystical skill", kFieldNumber, &r.skills[1], 0, 0, 40);
  AddField(f, "Thieving skill", kFieldNumber, &r.skills[2], 0, 0, 40);
  AddField(f, "Dragon kills", kFieldNumber, &r.dragonKills, 0, 0, kMaxSmall);
  AddField(f, "Player kills", kFieldNumber, &r.playerKills, 0, 0, kMaxSmall);
  AddField(f, "Kids", kFieldNumber, &r.kids, 0, 0, kMaxSmall);
  AddField(f, "Has horse", kFieldFlag, &r.hasHorse);
  AddField(f, "Has amulet of accuracy", kFieldFlag, &r.hasAmulet);
  AddField(f, "Dead", kFieldFlag, &r.dead);
  AddField(f, "Sleeping at the Inn", kFieldFlag, &r.atInn);
  AddField(f, "Marked as playing now", kFieldFlag, &r.onNow, 0, 0, 0,
           "Clear this if a crashed node left the player on line.");
  AddField(f, "Married to (record, -1 none)", kFieldNumber, &r.marriedTo, 0, -1, kMaxSmall);
  AddField(f, "Lays", kFieldNumber, &r.lays, 0, 0, kMaxSmall);
  AddField(f, "TODAY: Death Knight uses left", kFieldNumber, &r.skills[3], 0, 0, 100);
  AddField(f, "TODAY: Mystical uses left", kFieldNumber, &r.skills[4], 0, 0, 100);
  AddField(f, "TODAY: Thieving uses left", kFieldNumber, &r.skills[5], 0, 0, 100);
  AddField(f, "TODAY: Seen master", kFieldFlag, &r.seenMaster);
  AddField(f, "TODAY: Seen dragon", kFieldFlag, &r.seenDragon);
  AddField(f, "TODAY: Flirted at the Inn", kFieldFlag, &r.flirtedInn);
  AddField(f, "TODAY: Flirted with a player", kFieldFlag, &r.dayFlags[2]);
  AddField(f, "TODAY: Heard the bard", kFieldFlag, &r.heardBard);
  AddField(f, "TODAY: Divorced", kFieldFlag, &r.divorcedToday);
  AddField(f, "TODAY: In high spirits", kFieldFlag, &r.dayFlags[1]);
  AddField(f, "TODAY: Weird forest event due", kFieldFlag, &r.dayFlags[0]);
  AddField(f, "TODAY: Left the bank", kFieldFlag, &r.leftBank);
  AddField(f, "TODAY: Gold transferred", kFieldNumber, &r.goldTransferred, 0, 0, kMaxBig);
  AddField(f, "Day last played (game day number)", kFieldNumber, &r.lastDay, 0, 0, kMaxBig,
           "Set it below today's day and the player gets a new day at their next login.");
  AddField(f, "Day last reincarnated", kFieldNumber, &r.reincarnatedDay, 0, 0, kMaxBig);
  AddField(f, "Days gone (dead and away)", kFieldNumber, &r.daysGone, 0, 0, kMaxSmall);
  AddField(f, "Maelis: met", kFieldFlag, &r.dayFlags[3]);
  AddField(f, "Maelis: count", kFieldNumber, &r.maelisCount, 0, 0, kMaxSmall);
  AddField(f, "Done the tower", kFieldFlag, &r.doneTower);
  return f;
}

bool RaiseHitPoints(TPlayerRec& rec, bool deadOrNoHpWhenRead) {
  // Nothing changes when the player was alive with hit points at read time, is still marked dead,
  // or already has hit points. For example, a player read dead with 0 hit points, whom the sysop
  // unmarks, gets a maximum of 50 and true. With a maximum of 0, that player gets 1.
  if (!deadOrNoHpWhenRead || rec.dead || rec.hitPoints >= 1) return false;
  // A maximum below 1 (possible in a record the game wrote) would leave the
  // player as dead as before.
  rec.hitPoints = rec.maxHitPoints < 1 ? 1 : rec.maxHitPoints;
  return true;
}

void EditPlayerScreen(TGameFolder& game, int n) {
  TPlayerRec rec = ReadPlayer(game, n);
  if (!rec.valid) return;
  // Taken before the field list runs, because the fields write straight into rec.
  const bool deadOrNoHp = rec.dead || rec.hitPoints < 1;
  const std::string title = "Player #" + std::to_string(n) + ": " + ShownPlayerName(rec.name);
  TFields fields = PlayerFields(rec);
  // When nothing was changed, the screen returns without asking and without writing.
  if (!EditFields(title, fields)) return;

  Title(title);
  MenuRow("W", "Also set weapon/armour names from their numbers");
  MenuRow("S", "Save changes");
  MenuRow("Q", "Discard changes");
  SayLn();
  Say("  Choice: ", kColNormal);
  const std::string key = ReadKey();
  SayLn(KeyEcho(key));
  // Any key but W or S discards the edited copy.
  if (key != "W" && key != "S") return;
  if (key == "W") {
    // The names follow the numbers only on W; S writes whatever names the record already had.
    rec.weaponName = WeapArmNameByNum(game, TWeapArmKind::Weapons, static_cast<int>(rec.weaponNum));
    rec.armourName = WeapArmNameByNum(game, TWeapArmKind::Armours, static_cast<int>(rec.armourNum));
  }
  if (RaiseHitPoints(rec, deadOrNoHp)) {
    SayLn("  Hit points were 0 - set to " + std::to_string(rec.hitPoints) +
              " so the player is alive.",
          kColKey);
  }
  // Written after the revival, so the raised hit points are part of the saved record.
  WritePlayer(game, rec);
  SayLn("  Saved.", kColSuccess);
  Pause();
}
