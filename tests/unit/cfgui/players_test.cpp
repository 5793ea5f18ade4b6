/*
 * Tests for the player editor, run through TPlayerFixture. Most tests write player records, queue
 * keystrokes with Type and run PlayerEditor on the fixture's game. They then check the screen
 * text, the raw record bytes and the files left in the game directory. Records are compared byte
 * for byte, against EncodePlayerRec or against the bytes read before the run, so an unwanted
 * rewrite shows even where the decoded fields would match. A raw flag162 marks records that must
 * not be written at all. The last test calls NewDayFor directly to walk its day rule case by case.
 */
#include "setup/cfgui/players.h"

#include <gtest/gtest.h>

#include "setup/cfgui/playerops.h"
#include "unit/cfgui/playerfixture.h"

namespace {

using PlayersTest = TPlayerFixture;

// Offset of flag162, a flag the editor never touches: a record that holds
// 0x01 there keeps it only as long as nobody rewrites the record (a rewrite
// writes a true flag as 0xFF).
constexpr size_t kFlag162 = 162;

// Takes the record by value and returns the changed copy, so callers splice it back into the file
// bytes themselves. The record must be longer than kFlag162 bytes.
std::string WithRawFlag162(std::string bytes) {
  bytes[kFlag162] = '\x01';
  return bytes;
}

// Four records cover each status: alive, dead with on-now and at-inn set, deleted (name "X"), and
// alive at the inn. The backquote colour codes in "`2Grave`4digger Bob" must not appear in the
// listed name.
TEST_F(PlayersTest, ListScreen) {
  TPlayerRec dead = SamplePlayer("`2Grave`4digger Bob");
  dead.level = 12;
  dead.experience = 2000000000;
  dead.dead = true;
  dead.onNow = true;
  dead.atInn = true;
  TPlayerRec gone = SamplePlayer("X");
  TPlayerRec inn = SamplePlayer("Bob");
  inn.atInn = true;
  WritePlayers({SamplePlayer("Alice"), dead, gone, inn});
  Type({"q"});
  PlayerEditor(game);
  Flush();
  const std::string raw = io.Take();
  std::string bar = " KELV 5.02 FP Setup - Player Editor (4 records)";
  // The title bar is padded with spaces to 79 columns, so the expected line is built the same way.
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "   #   Name                   Lvl  Experience  Status",
      "    0  Alice" + std::string(17, ' ') + "   5       12345  alive",
      "    1  Gravedigger Bob" + std::string(7, ' ') + "  12  2000000000  dead  on inn",
      "    2  (deleted)",
      "    3  Bob" + std::string(19, ' ') + "   5       12345  alive inn",
      "",
      "  [E] Edit a player",
      "  [D] Delete a player (mark as X)",
      "  [O] Clear the \"on now\" flag for everyone",
      "  [R] New day for a player (today's counts reset at their next login)",
      "  [A] New day for everyone",
      "  [Q] Back",
      "  Choice: Q",
      "",
  };
  // The whole screen is compared line by line, from the title bar down to the echoed "Q" that
  // leaves the editor.
  EXPECT_EQ(ScreenLines(raw), want);
  // Status words in their colours: dead 12, alive 10, on 14, inn 8; a deleted row dim.
  EXPECT_NE(raw.find("\033[0;1;31;40mdead \033[0;1;33;40m on\033[0;1;30;40m inn"),
            std::string::npos);
  // Alive is drawn in the bright green sequence, apart from the dead/on/inn run checked just
  // above.
  EXPECT_NE(raw.find("\033[0;1;32;40malive"), std::string::npos);
  const size_t deleted = raw.find("    2  (deleted)");
  ASSERT_NE(deleted, std::string::npos);
  // rfind finds the last escape sequence before the deleted row, which must be the dim one; 12 is
  // the length of "\033[0;1;30;40m" (ESC, '[' and 10 more characters).
  EXPECT_EQ(raw.substr(raw.rfind("\033[", deleted), 12), "\033[0;1;30;40m");
  // The column header is drawn in the same green as the alive status.
  EXPECT_NE(raw.find("\033[0;1;32;40m   #   Name"), std::string::npos);
}

// Row layout: the index is right-aligned in 5 columns ("    7", "  123"), the name is padded to 22
// ("Zed" plus 19 spaces), then level and experience follow. A deleted record shows only
// "(deleted)".
TEST_F(PlayersTest, RowTextAndShownNames) {
  TPlayerRec r = SamplePlayer("Zed");
  EXPECT_EQ(PlayerRowText(7, r), "    7  Zed" + std::string(19, ' ') + "   5       12345  alive");
  r.name = "X";
  EXPECT_EQ(PlayerRowText(123, r), "  123  (deleted)");
  // The colour pair "`%" is dropped, while ESC and DEL each become '?', which leaves the rest of
  // "[2J" as harmless text.
  EXPECT_EQ(ShownPlayerName("`%Ev\033[2Jil\x7f"), "Ev?[2Jil?") << "no escape reaches the screen";
}

// Sixteen records make two pages of fifteen. The keys n, n, p, p give pages 0, 1, 1, 0, 0: the
// second n and second p cannot turn a page but still redraw. Enter then leaves without drawing
// again.
TEST_F(PlayersTest, PagesOfFifteen) {
  std::vector<TPlayerRec> recs;
  for (int i = 0; i < 16; ++i) recs.push_back(SamplePlayer("P" + std::to_string(i)));
  WritePlayers(recs);
  Type({"n", "n", "p", "p", "\r"});
  PlayerEditor(game);
  std::string s = Screen();
  std::vector<std::string> pages;
  // The screen is split at each title, so each piece holds exactly one drawing of the list.
  for (size_t at = s.find("Player Editor (16 records)"); at != std::string::npos;) {
    size_t next = s.find("Player Editor (16 records)", at + 1);
    pages.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(pages.size(), 5u) << "each key redraws, also those that cannot turn a page";
  for (size_t i : {0u, 3u, 4u}) {
    EXPECT_NE(pages[i].find("   14  P14 "), std::string::npos);
    EXPECT_EQ(pages[i].find("   15  P15"), std::string::npos);
    EXPECT_NE(pages[i].find("  [N] Next page"), std::string::npos);
    EXPECT_EQ(pages[i].find("Previous page"), std::string::npos);
  }
  for (size_t i : {1u, 2u}) {
    EXPECT_NE(pages[i].find("   15  P15 "), std::string::npos);
    EXPECT_EQ(pages[i].find("   14  P14"), std::string::npos);
    EXPECT_NE(pages[i].find("  [P] Previous page"), std::string::npos);
    EXPECT_EQ(pages[i].find("Next page"), std::string::npos);
  }
}

// With no records, e, d, r, a and n each just redraw (six titles with the first). O still prints
// "Done." and waits for the space, giving the seventh title, and Escape leaves.
TEST_F(PlayersTest, WithoutRecordsOnlyOAndQDoAnything) {
  Type({"e", "d", "r", "a", "n", "o", " ", "\033"});
  PlayerEditor(game);
  std::string s = Screen();
  EXPECT_EQ(CountOf(s, "Player Editor (0 records)"), 7u);
  EXPECT_EQ(s.find("Record number"), std::string::npos);
  EXPECT_EQ(s.find("new day"), std::string::npos);
  EXPECT_EQ(CountOf(s, "  Done."), 1u);
  // Every queued key was read, so none of them opened a prompt that swallowed the following keys.
  EXPECT_TRUE(io.Drained());
  // The "new day for everyone" key did nothing, so the game state file was never created.
  EXPECT_FALSE(plat::FileExists(Path("state.bin")));
}

TEST_F(PlayersTest, DeleteMarksXAndRemovesOnlyThatMailFile) {
  std::vector<TPlayerRec> recs;
  for (const char* n : {"Ann", "Ben", "Cid", "Dot", "`2Eve", "Fay"})
    recs.push_back(SamplePlayer(n));
  recs[4].onNow = true;
  WritePlayers(recs);
  const std::string before = PlayerBytes();
  for (const char* m : {"mail4.kld", "mail40.kld", "MAIL5.KLD"}) MakeFile(m);
  // Delete 4 (yes), then 3 (no), then a number out of range.
  Type({"d", "4\r", "y", "d", "3\r", "n", "d", "6\r", " ", "q"});
  PlayerEditor(game);
  TPlayerRec want = recs[4];
  want.name = "X";
  want.realName = "X";
  want.onNow = false;
  // A delete sets both names to "X" and clears on-now, leaving every other byte as written.
  EXPECT_EQ(RecBytes(4), EncodePlayerRec(want)) << "every other field as it was";
  std::string rest = PlayerBytes(), restBefore = before;
  // Cutting record 4 out of both copies lets the rest of the file be compared in one step.
  rest.erase(4 * kPlayerRecSize, kPlayerRecSize);
  restBefore.erase(4 * kPlayerRecSize, kPlayerRecSize);
  EXPECT_EQ(rest, restBefore) << "no other record changed";
  EXPECT_FALSE(plat::FileExists(Path("mail4.kld")));
  EXPECT_TRUE(plat::FileExists(Path("mail40.kld")));
  EXPECT_TRUE(plat::FileExists(Path("MAIL5.KLD")));
  std::string s = Screen();
  EXPECT_NE(s.find("  Record number to delete (0..5): 0"), std::string::npos);
  EXPECT_NE(s.find("  Delete Eve? (y/N) Yes\r\n"), std::string::npos);
  EXPECT_NE(s.find("  Delete Dot? (y/N) No\r\n"), std::string::npos);
  EXPECT_NE(s.find("  Not a number in range - unchanged."), std::string::npos);
  EXPECT_NE(s.find("    4  (deleted)"), std::string::npos);
  // The title after the refused delete still counts six records, so a record marked X is not
  // removed from the file.
  EXPECT_NE(s.find("Player Editor (6 records)", s.rfind("Delete Dot")), std::string::npos)
      << "a deleted record still counts";
}

// Record 0 has no mail file and its delete still goes ahead. Record 1's file is stored in upper
// case and is still found.
TEST_F(PlayersTest, DeleteWithoutMailFileAndOfAMarkedCaseMailFile) {
  WritePlayers({SamplePlayer("Ann"), SamplePlayer("Ben")});
  MakeFile("MAIL1.KLD");
  Type({"d", "0\r", "y", "d", "1\r", "y", "q"});
  PlayerEditor(game);
  EXPECT_EQ(RecAt(0).name, "X");
  EXPECT_EQ(RecAt(1).name, "X");
  EXPECT_FALSE(plat::FileExists(Path("MAIL1.KLD"))) << "found in any letter case";
  EXPECT_TRUE(io.Drained());
}

// Only record 1 has on-now set. Records 0 and 2 carry a raw 0x01 at flag162, which a rewrite would
// turn into 0xFF. Their unchanged bytes therefore prove that O wrote no record whose flag was
// already clear.
TEST_F(PlayersTest, ClearOnNowRewritesOnlyMarkedRecords) {
  TPlayerRec on = SamplePlayer("On");
  on.onNow = true;
  WritePlayers({SamplePlayer("Off"), on, SamplePlayer("Off2")});
  // Records 0 and 2 hold a raw 0x01 flag that a rewrite would turn into 0xFF.
  std::string bytes = PlayerBytes();
  bytes.replace(0, kPlayerRecSize, WithRawFlag162(bytes.substr(0, kPlayerRecSize)));
  bytes.replace(2 * kPlayerRecSize, kPlayerRecSize,
                WithRawFlag162(bytes.substr(2 * kPlayerRecSize, kPlayerRecSize)));
  ASSERT_TRUE(plat::WriteWholeFile(Path("player.bin"), bytes));
  Type({"o", " ", "q"});
  PlayerEditor(game);
  const std::string after = PlayerBytes();
  EXPECT_EQ(after.substr(0, kPlayerRecSize), bytes.substr(0, kPlayerRecSize));
  EXPECT_EQ(after.substr(2 * kPlayerRecSize), bytes.substr(2 * kPlayerRecSize));
  on.onNow = false;
  EXPECT_EQ(RecBytes(1), EncodePlayerRec(on));
  std::string s = Screen();
  EXPECT_NE(s.find("  Choice: O\r\n  Done.\r\n\r\n  Press any key..."), std::string::npos) << s;
  // The single " on" line comes from the list drawn before O; the redraw afterwards shows no
  // record as on.
  EXPECT_EQ(CountOf(s, " on\r\n"), 1u) << "listed as on before, not after";
}

// New day for everyone, on game day 0 (no state.bin) and 57.
TEST_F(PlayersTest, NewDayForEveryone) {
  // Each round closes the game files before state.bin is removed or rewritten, so the editor reads
  // the day freshly from disk.
  for (int64_t today : {0, 57}) {
    SCOPED_TRACE(today);
    CloseGameFiles(game);
    plat::RemoveFile(Path("state.bin"));
    // Day 0 is represented by having no state.bin at all.
    if (today != 0) WriteGameDay(today);
    TPlayerRec due = SamplePlayer("Due");
    due.lastDay = today;
    TPlayerRec other = SamplePlayer("Other");
    other.lastDay = today + 5;
    TPlayerRec deleted = SamplePlayer("X");
    deleted.lastDay = today;
    TPlayerRec unnamed = SamplePlayer("");
    unnamed.lastDay = today;
    TPlayerRec playing = SamplePlayer("Playing");
    playing.lastDay = today;
    playing.onNow = true;
    WritePlayers({due, other, deleted, unnamed, playing});
    std::string bytes = PlayerBytes();
    // Records 1 to 3 (later day, deleted and unnamed) get the raw flag, so any write to them
    // changes their bytes.
    for (int n : {1, 2, 3}) {
      const size_t at = static_cast<size_t>(n) * kPlayerRecSize;
      bytes.replace(at, kPlayerRecSize, WithRawFlag162(bytes.substr(at, kPlayerRecSize)));
    }
    ASSERT_TRUE(plat::WriteWholeFile(Path("player.bin"), bytes));

    Type({"a", "y", " ", "q"});
    PlayerEditor(game);
    // A due player's last day becomes one less than today, except on day 0 where it becomes 1. For
    // example, today 57 gives 56 and today 0 gives 1. Either way it no longer equals today.
    const int64_t newDay = today == 0 ? 1 : today - 1;
    due.lastDay = newDay;
    // A player who is on now is still given the new day.
    playing.lastDay = newDay;
    EXPECT_EQ(RecBytes(0), EncodePlayerRec(due));
    EXPECT_EQ(RecBytes(4), EncodePlayerRec(playing));
    for (int n : {1, 2, 3}) {
      EXPECT_EQ(RecBytes(n), bytes.substr(static_cast<size_t>(n) * kPlayerRecSize, kPlayerRecSize))
          << "record " << n << " is not written";
    }
    EXPECT_EQ(plat::FileExists(Path("state.bin")), today != 0)
        << "day 0 comes from a missing state.bin, which is not created";
    std::string s = Screen();
    EXPECT_NE(s.find("  Give every player a new day at their next login? (y/N) Yes\r\n  Done.\r\n"),
              std::string::npos);
  }
}

// Answering n at the question leaves the file identical and prints no "Done.".
TEST_F(PlayersTest, NewDayForEveryoneAnsweredNoChangesNothing) {
  TPlayerRec due = SamplePlayer("Due");
  due.lastDay = 0;
  WritePlayers({due});
  const std::string before = PlayerBytes();
  Type({"a", "n", "q"});
  PlayerEditor(game);
  EXPECT_EQ(PlayerBytes(), before);
  EXPECT_EQ(Screen().find("Done."), std::string::npos);
}

// On game day 10, Tod (last day 10, on now) becomes 9 and is told their next login gets it. Ear
// (last day 4) is not due and keeps its bytes, but still gets the same message.
TEST_F(PlayersTest, NewDayForOnePlayer) {
  WriteGameDay(10);
  TPlayerRec today = SamplePlayer("`3Tod");
  today.lastDay = 10;
  today.onNow = true;
  TPlayerRec earlier = SamplePlayer("Ear");
  earlier.lastDay = 4;
  WritePlayers({today, earlier});
  const std::string before = PlayerBytes();
  Type({"r", "0\r", " ", "r", "1\r", " ", "q"});
  PlayerEditor(game);
  today.lastDay = 9;
  EXPECT_EQ(RecBytes(0), EncodePlayerRec(today));
  EXPECT_EQ(RecBytes(1), before.substr(kPlayerRecSize)) << "not today: left alone";
  std::string s = Screen();
  EXPECT_NE(s.find("  Tod is playing now - their next login gets it.\r\n"
                   "  Tod gets a new day at the next login.\r\n"),
            std::string::npos)
      << s;
  // The " 1" before the line is the echoed answer to the second prompt, which ties the message to
  // Ear.
  EXPECT_NE(s.find(" 1\r\n  Ear gets a new day at the next login.\r\n"), std::string::npos)
      << "the line is shown although nothing changed";
}

// Each case gives a name, a last day, today's day, whether NewDayFor should write, and the last
// day afterwards. Only a last day equal to today is written, mapped to today-1 or 1 on day 0. A
// name of "X" or "" is never written, and 2147483648 against day 0 is simply not equal.
TEST_F(PlayersTest, NewDayForAcrossTheDayRule) {
  const struct {
    const char* name;
    int64_t lastDay, today;
    bool written;
    int64_t after;
  } cases[] = {
      {"Amy", 0, 0, true, 1},
      {"Amy", 57, 57, true, 56},
      {"Amy", 1, 1, true, 0},
      {"Amy", 56, 57, false, 56},
      {"Amy", 2147483648LL, 0, false, 2147483648LL},
      {"X", 5, 5, false, 5},
      {"", 5, 5, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.lastDay));
    // Each case rewrites player.bin, so the files the game has open are closed first.
    CloseGameFiles(game);
    TPlayerRec r = SamplePlayer(c.name);
    r.lastDay = c.lastDay;
    WritePlayers({r});
    EXPECT_EQ(NewDayFor(game, 0, c.today), c.written);
    EXPECT_EQ(RecAt(0).lastDay, c.after);
  }
  // Index 3 lies past the single record left by the last case, and the call reports that nothing
  // was written.
  EXPECT_FALSE(NewDayFor(game, 3, 0)) << "no such record";
}

}  // namespace
