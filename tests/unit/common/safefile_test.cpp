#include <gtest/gtest.h>

#include <string>

#include "common/safefile.h"
#include "platform/fs.h"

namespace {

class LoadRecoveringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelvsafe");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/users.dat";
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  std::string dir_, path_;
};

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
  ASSERT_TRUE(plat::ReplaceFileAtomic(path_, "v1", &error)) << error;
  ASSERT_TRUE(plat::ReplaceFileAtomic(path_, "v2", &error)) << error;
  std::string content;
  bool exists = false;
  ASSERT_TRUE(LoadRecovering(path_, &content, &exists));
  EXPECT_EQ(content, "v2");
}

}  // namespace
