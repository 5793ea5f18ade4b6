/*
 * Checks how a game folder finds and keeps its data files. GameFilePath and MenuFilePath build
 * paths from GamePrefix, MenuDir and the names found on disk. The player and state helpers open
 * player.bin and state.bin once per TGameFolder and keep them open until CloseGameFiles is called
 * or the folder object is destroyed. Player records are read and written by number under
 * per-record locks, taken around one access or kept for a read-modify-write and later released by
 * UnlockPlayer. A second TRecFile, or a helper process opened on the same file, shows from outside
 * whether a lock is held.
 */
#include "setup/kelvrec/gamefiles.h"

#include <gtest/gtest.h>

#include <string>

#include "kelvrec_fixture.h"
#include "lock_helper.h"
#include "platform/clock.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/recfile.h"

namespace {

class GameFilesTest : public GameDirTest {
 protected:
  // Returns the path of a subfolder of the game folder ending in the separator, so a file name can
  // be appended directly.
  std::string Sub(const std::string& name) const { return In(name) + plat::kPathSep; }
  // player.bin with `count` players named P0, P1, ...
  void MakePlayers(int count) {
    // The records are concatenated with no header, so PlayerCount afterwards equals count.
    std::string data;
    for (int i = 0; i < count; ++i) {
      TPlayerRec p;
      p.name = "P" + std::to_string(i);
      p.gold = 1000 + i;
      data += EncodePlayerRec(p);
    }
    Write(In("player.bin"), data);
  }
};

TEST_F(GameFilesTest, GameFilePathRule) {
  ASSERT_TRUE(plat::CreateDirs(In("data")));
  ASSERT_TRUE(plat::CreateDirs(In("sub") + plat::kPathSep + "inner"));
  const std::string abs = plat::MakeTempDir("kelvabs");
  ASSERT_FALSE(abs.empty());
  const char sep = plat::kPathSep;
  struct {
    std::string prefix;
    std::string expected;
  } cases[] = {
      {"", In("player.bin")},
      {"data", Sub("data") + "player.bin"},    // a folder gets its separator
      {"data/", Sub("data") + "player.bin"},   // and not a second one
      {"data\\", Sub("data") + "player.bin"},  // either separator is read
      {"sub\\inner", Sub("sub") + "inner" + sep + "player.bin"},
      {"pre_", In("pre_player.bin")},           // a plain file-name prefix
      {"nodir/", Sub("nodir") + "player.bin"},  // not a folder: put in front as it is
      {abs, abs + sep + "player.bin"},          // absolute: not joined
  };
  // A separator is added only when the prefix is an existing folder that lacks one; a prefix
  // already ending in either separator is kept as it is. Any other prefix is glued to the name. An
  // absolute prefix is not placed under the game folder.
  for (const auto& c : cases) {
    game.settings.GamePrefix = c.prefix;
    EXPECT_EQ(GameFilePath(game, "player.bin"), c.expected) << "GamePrefix " << c.prefix;
  }
  plat::RemoveTree(abs);
}

TEST_F(GameFilesTest, FileNamesMatchInAnyCase) {
  // On a case-sensitive system the lookup also scans the folder. A name differing only in case is
  // found, a missing name comes back as asked, and an exact match is preferred.
  if (plat::kPathSep == '\\')
    GTEST_SKIP() << "Windows names files without regard to case: any spelling is the file";
  Write(In("WEAPON.BIN"), "");
  EXPECT_EQ(GameFilePath(game, "weapon.bin"), In("WEAPON.BIN"));
  EXPECT_EQ(GameFilePath(game, "armour.bin"), In("armour.bin"));  // missing: as asked
  Write(In("weapon.bin"), "");                              // an exact match wins
  EXPECT_EQ(GameFilePath(game, "weapon.bin"), In("weapon.bin"));
}

TEST_F(GameFilesTest, MenuFileLookup) {
  ASSERT_TRUE(plat::CreateDirs(In("menus")));
  ASSERT_TRUE(plat::CreateDirs(In("data")));
  Write(In("weapon.bin"), "game folder");
  Write(Sub("data") + "weapon.bin", "data folder");

  // When MenuDir exists and holds the file, that file is used. An existing MenuDir without the
  // file yields the plain game folder, ignoring GamePrefix. An empty or missing MenuDir yields the
  // GamePrefix path.
  game.settings.GamePrefix = "data";
  EXPECT_EQ(MenuFilePath(game, "weapon.bin"), Sub("data") + "weapon.bin");  // no MenuDir: game base
  game.settings.MenuDir = "menus";
  EXPECT_EQ(MenuFilePath(game, "weapon.bin"), In("weapon.bin"));  // not in MenuDir: game folder
  Write(Sub("menus") + "weapon.bin", "menu folder");
  EXPECT_EQ(MenuFilePath(game, "weapon.bin"), Sub("menus") + "weapon.bin");
  game.settings.MenuDir = "missing";  // not a folder: the game file base
  EXPECT_EQ(MenuFilePath(game, "weapon.bin"), Sub("data") + "weapon.bin");
  game.settings.GamePrefix = "";
  game.settings.MenuDir = "";
  EXPECT_EQ(MenuFilePath(game, "armour.bin"), In("armour.bin"));
}

TEST_F(GameFilesTest, ReadPlayerInAndOutOfRange) {
  MakePlayers(3);
  EXPECT_EQ(PlayerCount(game), 3);
  TPlayerRec p = ReadPlayer(game, 2);
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.recNo, 2);
  EXPECT_EQ(p.name, "P2");
  EXPECT_EQ(p.gold, 1002);
  // Index 3 is one past the last of three records and -1 is negative. Both return default records
  // with valid false and recNo -1 instead of throwing.
  for (int n : {3, 5, -1}) {
    TPlayerRec d = ReadPlayer(game, n);
    EXPECT_FALSE(d.valid) << n;
    EXPECT_EQ(d.recNo, -1) << n;
    EXPECT_EQ(d.name, "") << n;
    EXPECT_EQ(d.gold, 500) << n;  // the defaults
  }
}

// Each folder keeps its own files open: a second folder in the same program
// reads and writes its own player.bin and state.bin, never the first one's.
TEST_F(GameFilesTest, TwoFoldersKeepTheirOwnFilesOpen) {
  MakePlayers(3);
  const std::string otherDir = plat::MakeTempDir("kelvrec2");
  ASSERT_FALSE(otherDir.empty());
  {
    TGameFolder other(otherDir + plat::kPathSep);
    EXPECT_EQ(PlayerCount(game), 3);  // game's player.bin is open now
    EXPECT_EQ(PlayerCount(other), 0);
    TPlayerRec p = ReadPlayer(game, 1);
    // recNo 0 aims the write at the other folder's empty file, which grows to one record.
    p.recNo = 0;
    WritePlayer(other, p);
    EXPECT_EQ(PlayerCount(other), 1);
    EXPECT_EQ(PlayerCount(game), 3);
    EXPECT_EQ(ReadPlayer(game, 0).name, "P0");

    TStateRec st;
    st.daysRunning = 7;
    WriteState(other, st);
    // This read creates game's state.bin with default values, which is why its bytes later equal
    // an encoded default TStateRec.
    EXPECT_EQ(ReadState(game).daysRunning, 0);
    EXPECT_EQ(ReadState(other).daysRunning, 7);
  }  // other's files are closed with it
  std::string bytes;
  ASSERT_TRUE(plat::ReadWholeFile(otherDir + plat::kPathSep + "player.bin", &bytes));
  TPlayerRec back;
  DecodePlayerRec(bytes, back);
  EXPECT_EQ(back.name, "P1");
  EXPECT_EQ(Read(In("state.bin")), EncodeStateRec(TStateRec()));
  plat::RemoveTree(otherDir);
}

TEST_F(GameFilesTest, PlayerLocksAreTakenAroundEachAccessOrKept) {
  MakePlayers(2);
  TRecFile other(In("player.bin"), kPlayerRecSize);

  // A plain read takes the record lock and releases it again, so the second handle can lock the
  // record at once with a zero time-out.
  TPlayerRec p = ReadPlayer(game, 0);
  ASSERT_TRUE(other.LockRec(0, 0)) << "the read did not release its lock";
  other.UnlockRec(0);

  p = ReadPlayer(game, 0, true);  // kept for a read-modify-write
  EXPECT_FALSE(other.LockRec(0, 0));
  p.gold = 42;
  WritePlayer(game, p);  // the lock was held before: it stays held
  EXPECT_FALSE(other.LockRec(0, 0));
  UnlockPlayer(game, 0);
  EXPECT_TRUE(other.LockRec(0, 0));
  other.UnlockRec(0);
  EXPECT_EQ(ReadPlayer(game, 0).gold, 42);
  EXPECT_EQ(ReadPlayer(game, 1).gold, 1001);

  // This read did not keep the lock. Passing true to WritePlayer keeps the lock the write takes
  // until UnlockPlayer is called.
  p = ReadPlayer(game, 1);
  p.name = "Renamed";
  WritePlayer(game, p, true);
  EXPECT_FALSE(other.LockRec(1, 0));
  UnlockPlayer(game, 1);
  EXPECT_TRUE(other.LockRec(1, 0));
  other.UnlockRec(1);
  EXPECT_EQ(ReadPlayer(game, 1).name, "Renamed");
}

TEST_F(GameFilesTest, WritingANeverReadPlayerIsRefused) {
  MakePlayers(1);
  // A record that was never read keeps recNo -1. WritePlayer throws EFileError for it, and record
  // 0 stays as it was.
  TPlayerRec fresh;
  fresh.name = "Nobody";
  EXPECT_THROW(WritePlayer(game, fresh), EFileError);
  EXPECT_EQ(ReadPlayer(game, 0).name, "P0");
}

TEST_F(GameFilesTest, ReadPlayerWaitsWhileAnotherProgramHoldsTheRecord) {
  MakePlayers(1);
  plat::TChildProcess holder;
  // The helper process holds the record's lock and prints held. ReadPlayer must then block for at
  // least 200 ms until the lock is gone, and still return a valid record.
  ASSERT_TRUE(StartHelper(&holder, {"hold", In("player.bin"), "807", "0", "400"}));
  ASSERT_EQ(ReadAnswer(&holder, 4), "held");
  const uint64_t start = plat::TickCount64();
  TPlayerRec p = ReadPlayer(game, 0);
  const uint64_t waited = plat::TickCount64() - start;
  EXPECT_TRUE(p.valid);
  EXPECT_GE(waited, 200u);
  int code = -1;
  EXPECT_TRUE(holder.Wait(10000, &code));
  EXPECT_EQ(code, 0);
}

TEST_F(GameFilesTest, ReadStateCreatesAMissingOrEmptyFile) {
  // ReadState on a folder without state.bin writes a default record into a new file, so
  // StateFileAvailable turns true.
  EXPECT_FALSE(StateFileAvailable(game));
  TStateRec s = ReadState(game);
  EXPECT_EQ(s.latestHero, "Master Halvard");
  EXPECT_EQ(Read(In("state.bin")), EncodeStateRec(TStateRec()));
  EXPECT_TRUE(StateFileAvailable(game));

  s.daysRunning = 12;
  WriteState(game, s);
  // Closing forces the next ReadState to reopen the file, which shows that the value 12 reached
  // the disk.
  CloseGameFiles(game);
  EXPECT_EQ(ReadState(game).daysRunning, 12);

  CloseGameFiles(game);
  // An empty file is treated like a missing one and refilled with one full default record.
  Write(In("state.bin"), "");
  EXPECT_EQ(ReadState(game).daysRunning, 0);
  EXPECT_EQ(Read(In("state.bin")).size(), size_t(kStateRecSize));
}

TEST_F(GameFilesTest, CloseReleasesLocksAndForgetsTheFiles) {
  MakePlayers(1);
  TPlayerRec p = ReadPlayer(game, 0, true);
  ASSERT_TRUE(p.valid);
  {
    TRecFile other(In("player.bin"), kPlayerRecSize);
    EXPECT_FALSE(other.LockRec(0, 0));
    // Closing drops the lock that was kept, together with the open file.
    CloseGameFiles(game);
    EXPECT_TRUE(other.LockRec(0, 0));
    other.UnlockRec(0);
  }  // closed: on Windows an open file's name outlives its deletion

  // A reset deletes the files; the next use opens new ones.
  ASSERT_TRUE(plat::RemoveFile(In("player.bin")));
  // PlayerCount reopens player.bin by name and creates it again, empty.
  EXPECT_EQ(PlayerCount(game), 0);
  EXPECT_TRUE(plat::FileExists(In("player.bin")));
}

TEST_F(GameFilesTest, ThePlayerFileFollowsGamePrefix) {
  ASSERT_TRUE(plat::CreateDirs(In("data")));
  game.settings.GamePrefix = "data";
  // With GamePrefix naming a folder, both files are created there and none in the game folder
  // itself.
  TStateRec s = ReadState(game);
  EXPECT_EQ(PlayerCount(game), 0);
  EXPECT_TRUE(plat::FileExists(Sub("data") + "player.bin"));
  EXPECT_TRUE(plat::FileExists(Sub("data") + "state.bin"));
  EXPECT_FALSE(plat::FileExists(In("player.bin")));
  EXPECT_EQ(s.wonBy, -1);
}

}  // namespace
