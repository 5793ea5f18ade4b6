/*
 * Tests LoadRecovering, which reads a data file and settles any temporary file left beside it by
 * an unfinished write. A lone temporary file that passes the caller's check is moved into place
 * and reported as recovered. A torn one is deleted and reported as cut short. A committed file
 * always wins over a temporary one. Each test runs in its own temporary directory, which is
 * removed afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/safefile.h"
#include "platform/fs.h"

namespace {

class LoadRecoveringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh directory, so files left by one test cannot affect another.
    dir_ = plat::MakeTempDir("kelvsafe");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/users.dat";
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  std::string dir_, path_;
};

// With no committed file, the .tmp file becomes the file itself and the .tmp name is gone
// afterwards.
TEST_F(LoadRecoveringTest, LoneTemporaryFileIsPutInPlace) {
  ASSERT_TRUE(plat::WriteWholeFile(path_ + ".tmp", "new\r\n"));
  std::string content;
  bool exists = false;
  ASSERT_TRUE(LoadRecovering(path_, &content, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(content, "new\r\n");
  EXPECT_TRUE(plat::FileExists(path_));
  EXPECT_FALSE(plat::FileExists(path_ + ".tmp"));
  std::string onDisk;
  ASSERT_TRUE(plat::ReadWholeFile(path_, &onDisk));
  EXPECT_EQ(onDisk, "new\r\n");
}

TEST_F(LoadRecoveringTest, CommittedFileWinsOverTemporary) {
  // A .tmp next to the file is an unfinished write: never trusted.
  ASSERT_TRUE(plat::WriteWholeFile(path_, "committed"));
  ASSERT_TRUE(plat::WriteWholeFile(path_ + ".tmp", "half"));
  std::string content;
  bool exists = false;
  ASSERT_TRUE(LoadRecovering(path_, &content, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(content, "committed");
}

// A crash while the very first save was writing leaves only a torn
// temporary file: it is removed, never put in place, and the reader is told.
TEST_F(LoadRecoveringTest, TornTemporaryFilesAreNeverPutInPlace) {
  // Each case gives the temporary file's name and content, and whether it counts as whole and so
  // should be put in place.
  const struct {
    const char* what;
    std::string name;
    std::string content;
    bool whole;
  } cases[] = {
      {"older name, whole", "users.dat.tmp", "1\tAnn\r\n", true},
      {"own name, whole", "users.dat.tmp.77.3", "1\tAnn\r\n2\tBob\r\n", true},
      {"cut inside a line", "users.dat.tmp.77.4", "1\tAnn\r\n2\tB", false},
      {"empty", "users.dat.tmp.77.5", "", false},
      {"zero-filled", "users.dat.tmp.77.6", std::string("1\tAnn\r\n\0\0\0\n", 10), false},
      {"a line that does not parse", "users.dat.tmp.77.7", "1\tAnn\r\nbad\r\n", false},
  };
  // The check rejects text whose last line has no LF, or any line that starts with b; otherwise it
  // returns LooksComplete. For example, "1\tAnn\r\n2\tB" fails because no LF follows "2\tB". The
  // empty and zero-filled cases pass the line scan, so LooksComplete alone decides them.
  const auto check = [](const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos || text.compare(at, 1, "b") == 0) return false;
      at = end + 1;
    }
    return LooksComplete(text);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // After a whole case the temporary file sits at path_; removing it keeps the next case from
    // finding a committed file, which would otherwise win.
    plat::RemoveFile(path_);
    ASSERT_TRUE(plat::WriteWholeFile(dir_ + "/" + c.name, c.content));
    std::string content;
    bool exists = false;
    std::vector<std::string> notes;
    EXPECT_EQ(LoadRecovering(path_, &content, &exists, check, &notes), c.whole);
    EXPECT_EQ(exists, c.whole);
    EXPECT_FALSE(plat::FileExists(dir_ + "/" + c.name));
    // Each case produces exactly one note, whether the file was recovered or discarded.
    ASSERT_EQ(notes.size(), 1u);
    if (c.whole) {
      EXPECT_EQ(content, c.content);
      EXPECT_NE(notes[0].find("recovered"), std::string::npos) << notes[0];
    } else {
      EXPECT_FALSE(plat::FileExists(path_));
      EXPECT_NE(notes[0].find("cut short"), std::string::npos) << notes[0];
    }
  }
  // Names that belong to another file are left alone.
  EXPECT_TRUE(IsTempFileOf("users.dat.tmp", "users.dat"));
  EXPECT_TRUE(IsTempFileOf("users.dat.tmp.12.1", "users.dat"));
  EXPECT_FALSE(IsTempFileOf("users.dat.tmpx", "users.dat"));
  EXPECT_FALSE(IsTempFileOf("users.dat", "users.dat"));
  EXPECT_FALSE(IsTempFileOf("xusers.dat.tmp", "users.dat"));
}

// A missing file returns false and leaves content untouched, while an empty file returns true with
// exists set, so empty and absent stay distinct.
TEST_F(LoadRecoveringTest, NothingThereAndUnreadable) {
  std::string content = "unchanged";
  bool exists = true;
  EXPECT_FALSE(LoadRecovering(path_, &content, &exists));
  EXPECT_FALSE(exists);
  EXPECT_EQ(content, "unchanged");

  ASSERT_TRUE(plat::WriteWholeFile(path_, ""));
  exists = false;
  EXPECT_TRUE(LoadRecovering(path_, &content, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(content, "");
}

TEST_F(LoadRecoveringTest, RoundTripWithReplace) {
  std::string error;
  // Two atomic replacements in a row must leave nothing behind that LoadRecovering would prefer
  // over v2.
  ASSERT_TRUE(plat::ReplaceFileAtomic(path_, "v1", &error)) << error;
  ASSERT_TRUE(plat::ReplaceFileAtomic(path_, "v2", &error)) << error;
  std::string content;
  bool exists = false;
  ASSERT_TRUE(LoadRecovering(path_, &content, &exists));
  EXPECT_EQ(content, "v2");
}

}  // namespace
