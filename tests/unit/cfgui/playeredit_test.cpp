/*
 * Tests the player record editor built on PlayerFields, a table of 50 rows bound by address to
 * members of a TPlayerRec. EditPlayerScreen shows the rows fifteen to a page, with "+" moving on,
 * and Q opens a prompt where S saves, W sets weapon and armour names and saves, and any other key
 * discards. A save writes only the bytes of changed fields, so carried-through fields of the
 * record survive. The hit-point rule (RaiseHitPoints) may raise a record's hit points on saving.
 * TPlayerFixture writes player.bin and reads it back by record.
 */
#include "setup/cfgui/playeredit.h"

#include <gtest/gtest.h>

#include "setup/cfgui/players.h"
#include "setup/kelvrec/tables.h"
#include "setup/kelvrec/weaparmrec.h"
#include "unit/cfgui/playerfixture.h"

namespace {

using PlayerEditTest = TPlayerFixture;

// std::visit turns whichever pointer the variant holds into a const void*, so addresses of text,
// number and flag members can be compared with a single type.
const void* FieldTarget(const TField& f) {
  return std::visit([](auto* p) { return static_cast<const void*>(p); }, f.value);
}

TEST_F(PlayerEditTest, FiftyFieldsInOrder) {
  TPlayerRec r;
  TFields f = PlayerFields(r);
  const int T = kFieldText, N = kFieldNumber, F = kFieldFlag;
  // S and B are the two common upper bounds: 32000 for most counts and 2000000000 for gold,
  // experience and day numbers.
  const int64_t S = 32000, B = 2000000000;
  const struct {
    const char* label;
    int kind;
    int64_t min, max;  // text: max is the longest text
    const void* target;
  } want[] = {
      {"Name", T, 0, 20, &r.name},
      {"BBS real name (login key)", T, 0, 50, &r.realName},
      {"Sex (M/F)", T, 0, 1, &r.sex},
      {"Level", N, 1, 12, &r.level},
      {"Experience", N, 0, B, &r.experience},
      {"Hit points", N, 0, S, &r.hitPoints},
      {"Max hit points", N, 1, S, &r.maxHitPoints},
      {"Strength", N, 0, S, &r.strength},
      {"Defence", N, 0, S, &r.defence},
      {"Charm", N, 0, S, &r.charm},
      {"Gold on hand", N, 0, B, &r.gold},
      {"Gold in bank", N, 0, B, &r.bank},
      {"Gems", N, 0, S, &r.gems},
      {"Weapon number (0-15)", N, 0, 15, &r.weaponNum},
      {"Armour number (0-15)", N, 0, 15, &r.armourNum},
      {"Forest fights left", N, 0, S, &r.forestFights},
      {"Player fights left", N, 0, S, &r.playerFights},
      {"Class (1 DK, 2 Mystic, 3 Thief)", N, 0, 3, &r.charClass},
      {"Death Knight skill", N, 0, 40, &r.skills[0]},
      {"Mystical skill", N, 0, 40, &r.skills[1]},
      {"Thieving skill", N, 0, 40, &r.skills[2]},
      {"Dragon kills", N, 0, S, &r.dragonKills},
      {"Player kills", N, 0, S, &r.playerKills},
      {"Kids", N, 0, S, &r.kids},
      {"Has horse", F, 0, 0, &r.hasHorse},
      {"Has amulet of accuracy", F, 0, 0, &r.hasAmulet},
      {"Dead", F, 0, 0, &r.dead},
      {"Sleeping at the Inn", F, 0, 0, &r.atInn},
      {"Marked as playing now", F, 0, 0, &r.onNow},
      {"Married to (record, -1 none)", N, -1, S, &r.marriedTo},
      {"Lays", N, 0, S, &r.lays},
      {"TODAY: Death Knight uses left", N, 0, 100, &r.skills[3]},
      {"TODAY: Mystical uses left", N, 0, 100, &r.skills[4]},
      {"TODAY: Thieving uses left", N, 0, 100, &r.skills[5]},
      {"TODAY: Seen master", F, 0, 0, &r.seenMaster},
      {"TODAY: Seen dragon", F, 0, 0, &r.seenDragon},
      {"TODAY: Flirted at the Inn", F, 0, 0, &r.flirtedInn},
      {"TODAY: Flirted with a player", F, 0, 0, &r.dayFlags[2]},
      {"TODAY: Heard the bard", F, 0, 0, &r.heardBard},
      {"TODAY: Divorced", F, 0, 0, &r.divorcedToday},
      {"TODAY: In high spirits", F, 0, 0, &r.dayFlags[1]},
      {"TODAY: Weird forest event due", F, 0, 0, &r.dayFlags[0]},
      {"TODAY: Left the bank", F, 0, 0, &r.leftBank},
      {"TODAY: Gold transferred", N, 0, B, &r.goldTransferred},
      {"Day last played (game day number)", N, 0, B, &r.lastDay},
      {"Day last reincarnated", N, 0, B, &r.reincarnatedDay},
      {"Days gone (dead and away)", N, 0, S, &r.daysGone},
      {"Maelis: met", F, 0, 0, &r.dayFlags[3]},
      {"Maelis: count", N, 0, S, &r.maelisCount},
      {"Done the tower", F, 0, 0, &r.doneTower},
  };
  // The table holds 50 rows in screen order, so row i's label, kind and member are checked by
  // position.
  ASSERT_EQ(f.size(), 50u);
  for (size_t i = 0; i < f.size(); ++i) {
    const auto& w = want[i];
    EXPECT_EQ(f[i].label, w.label) << i;
    EXPECT_EQ(f[i].kind, w.kind) << w.label;
    EXPECT_EQ(FieldTarget(f[i]), w.target) << w.label;
    // Flags have no range, so their min and max of 0 are not compared, and text rows compare only
    // maxLen.
    if (w.kind == T) {
      EXPECT_EQ(f[i].maxLen, w.max) << w.label;
    }
    if (w.kind == N) {
      EXPECT_EQ(f[i].min, w.min) << w.label;
      EXPECT_EQ(f[i].max, w.max) << w.label;
    }
  }
  // Rows 13 and 14 edit the weapon and armour numbers, which leave the names alone until W is used
  // at the save prompt.
  EXPECT_EQ(f[13].help, "Sets the number only; use W below to match the name.");
  EXPECT_EQ(f[14].help, f[13].help);
  EXPECT_EQ(f[28].help, "Clear this if a crashed node left the player on line.");
  EXPECT_EQ(f[44].help,
            "Set it below today's day and the player gets a new day at their next login.");
}

TEST_F(PlayerEditTest, SavedFieldChangesOnlyItsBytes) {
  WritePlayers({SamplePlayer("Ann"), SamplePlayer("Ben"), SamplePlayer("Cid")});
  const std::string before = PlayerBytes();
  // Charm (key A) to 42 on record 1, then S.
  Type({"a", "42\r", "q", "s", " "});
  EditPlayerScreen(game, 1);
  std::string want = before;
  // Record 1 starts at kPlayerRecSize; charm is a little-endian 16-bit value at offset 116, so 42
  // is the bytes 42 then 0, and every other byte must match the file before.
  want[kPlayerRecSize + 116] = 42;  // charm, I16 at offset 116
  want[kPlayerRecSize + 117] = 0;
  EXPECT_EQ(PlayerBytes(), want);
  std::string s = Screen();
  EXPECT_NE(s.find(" KELV 5.02 FP Setup - Player #1: Ben  (page 1 of 4)"), std::string::npos);
  EXPECT_NE(s.find("  [W] Also set weapon/armour names from their numbers\r\n"
                   "  [S] Save changes\r\n"
                   "  [Q] Discard changes\r\n\r\n"
                   "  Choice: S\r\n"
                   "  Saved.\r\n\r\n  Press any key..."),
            std::string::npos)
      << s;
  // Ben is alive with 40 hit points, so the hit-point rule has nothing to report.
  EXPECT_EQ(s.find("Hit points were"), std::string::npos);
  EXPECT_TRUE(io.Drained());
}

TEST_F(PlayerEditTest, MaelisCountIsSavedAsASignedByte) {
  WritePlayers({SamplePlayer("Ann")});
  // With 15 rows a page, page 4 starts at field 45 and key 4 is field 48, Maelis count. 200 passes
  // the 0..32000 range check.
  Type({"+", "+", "+", "4", "200\r", "q", "s", " "});
  EditPlayerScreen(game, 0);
  // The count is stored in one signed byte at offset 194, so 200 is written as 127, the largest it
  // can hold.
  EXPECT_EQ(static_cast<unsigned char>(RecBytes(0)[194]), 127);
  EXPECT_NE(Screen().find("  [4] Maelis: count" + std::string(21, ' ') + "200"), std::string::npos)
      << "shown as entered until saved";
}

TEST_F(PlayerEditTest, DiscardingOrNotChangingWritesNothing) {
  WritePlayers({SamplePlayer("Ann")});
  const std::string before = PlayerBytes();
  const std::vector<std::vector<std::string>> runs = {
      {"a", "42\r", "q", "q"},     // Q discards
      {"a", "42\r", "q", "x"},     // so does any other key
      {"a", "42\r", "q", "\033"},  //
      {"5", "abc\r", " ", "q"},    // a refused number is no change: no save screen
      {"q"},
  };
  for (const auto& keys : runs) {
    Type(keys);
    EditPlayerScreen(game, 0);
    EXPECT_TRUE(io.Drained()) << keys[0] << keys.back();
    EXPECT_EQ(PlayerBytes(), before);
  }
  // Only the three runs with an accepted change showed the save prompt.
  EXPECT_EQ(CountOf(Screen(), "Save changes"), 3u);
}

TEST_F(PlayerEditTest, RecordThatDoesNotExistReturnsAtOnce) {
  WritePlayers({SamplePlayer("Ann")});
  // With one record, index 1 is past the end and -1 is below it, and both return before anything
  // is drawn.
  EditPlayerScreen(game, 1);
  EditPlayerScreen(game, -1);
  EXPECT_EQ(Screen(), "");
}

TEST_F(PlayerEditTest, DeletedRecordIsEditedUnderItsName) {
  // The record named only "X" is still loaded and shown with that name in the title and in row 1.
  WritePlayers({SamplePlayer("X")});
  Type({"q"});
  EditPlayerScreen(game, 0);
  std::string s = Screen();
  EXPECT_NE(s.find("Player #0: X  (page 1 of 4)"), std::string::npos);
  EXPECT_NE(s.find("  [1] Name" + std::string(30, ' ') + "X\r\n"), std::string::npos);
}

// The hit-point rule on saving, for players read dead or without hit points.
TEST_F(PlayerEditTest, HitPointRule) {
  // Page 2 starts at field 15, so key C is field 26, Dead, and "c" toggles it.
  const std::vector<std::string> undead = {"+", "c"};  // page 2, key C: Dead
  const std::vector<std::string> charm = {"a", "9\r"};
  // Key 6 is field 5, Hit points, and entering 0 sets them to 0 by hand.
  const std::vector<std::string> noHp = {"6", "0\r"};
  const struct {
    const char* what;
    bool dead;
    int64_t hp, maxHp;
    std::vector<std::string> edit;
    int64_t hpAfter;
  } cases[] = {
      {"dead, 0 hp, Dead turned off", true, 0, 25, undead, 25},
      {"alive with 0 hp, other change", false, 0, 25, charm, 25},
      {"alive with -3 hp, other change", false, -3, 25, charm, 25},
      {"stays dead", true, 0, 25, charm, 0},
      {"alive with hit points", false, 10, 25, charm, 10},
      {"dead with hit points, Dead turned off", true, 10, 25, undead, 10},
      {"read alive with hit points, set to 0", false, 30, 25, noHp, 0},
      {"maximum below 1 in the file", false, 0, 0, charm, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing the game files makes each case open the newly written player.bin rather than one
    // already held open.
    CloseGameFiles(game);
    TPlayerRec r = SamplePlayer("Hal");
    r.dead = c.dead;
    r.hitPoints = c.hp;
    r.maxHitPoints = c.maxHp;
    WritePlayers({r});
    std::vector<std::string> keys = c.edit;
    keys.insert(keys.end(), {"q", "s", " "});
    Type(keys);
    EditPlayerScreen(game, 0);
    EXPECT_TRUE(io.Drained());
    const TPlayerRec after = RecAt(0);
    EXPECT_EQ(after.hitPoints, c.hpAfter);
    const std::string line =
        "  Hit points were 0 - set to " + std::to_string(c.hpAfter) + " so the player is alive.";
    // A raise is reported only when the rule, not the sysop's own entry, changed the hit points,
    // and the line comes just before "Saved.".
    const bool raised = c.hpAfter != c.hp && c.edit != noHp;
    std::string s = Screen();
    EXPECT_EQ(s.find(line + "\r\n  Saved.") != std::string::npos, raised) << s;
    if (!raised) {
      EXPECT_EQ(s.find("Hit points were"), std::string::npos);
    }
  }
}

TEST_F(PlayerEditTest, RaiseHitPointsDirect) {
  TPlayerRec r;
  r.hitPoints = 0;
  r.maxHitPoints = 33;
  // The second argument tells whether the record was read dead or without hit points. With false,
  // hit points stay 0 even though the maximum is 33.
  EXPECT_FALSE(RaiseHitPoints(r, false)) << "read alive with hit points";
  EXPECT_EQ(r.hitPoints, 0);
  r.dead = true;
  EXPECT_FALSE(RaiseHitPoints(r, true)) << "still dead";
  r.dead = false;
  // Alive, and read dead or without hit points, the record is raised to its maximum of 33, and
  // true reports the raise.
  EXPECT_TRUE(RaiseHitPoints(r, true));
  EXPECT_EQ(r.hitPoints, 33);
}

TEST_F(PlayerEditTest, WSetsNamesFromNumbersThenSaves) {
  // weapon.bin overrides weapons 1..3; armours come from the built-in table.
  std::string weapons;
  for (const char* n : {"Twig", "Club", "Test Blade"}) {
    TWeapArmRec w;
    w.name = n;
    weapons += EncodeWeapArmRec(w);
  }
  // The three encoded records in weapon.bin are weapons 1, 2 and 3 in file order, so weapon 3 is
  // "Test Blade".
  MakeFile("weapon.bin", weapons);
  WritePlayers({SamplePlayer("Ann")});
  // Weapon 3 (key E), armour 5 (key F).
  Type({"e", "3\r", "f", "5\r", "q", "w", " "});
  EditPlayerScreen(game, 0);
  const TPlayerRec r = RecAt(0);
  EXPECT_EQ(r.weaponNum, 3);
  EXPECT_EQ(r.weaponName, "Test Blade");
  EXPECT_EQ(r.armourNum, 5);
  EXPECT_EQ(r.armourName, LoadWeapArmTable(game, TWeapArmKind::Armours)[5].name);
  // The armour name must change from the sample's, so armour 5's name was taken from the table.
  EXPECT_NE(r.armourName, SamplePlayer("Ann").armourName);
  EXPECT_NE(Screen().find("  Choice: W\r\n  Saved."), std::string::npos);
}

TEST_F(PlayerEditTest, NumbersAloneKeepTheNames) {
  WritePlayers({SamplePlayer("Ann")});
  // S saves the new number alone, so the sample's weapon name "Stick" stays.
  Type({"e", "3\r", "q", "s", " "});
  EditPlayerScreen(game, 0);
  EXPECT_EQ(RecAt(0).weaponNum, 3);
  EXPECT_EQ(RecAt(0).weaponName, "Stick");
}

}  // namespace
