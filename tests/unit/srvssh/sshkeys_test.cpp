// Host keys: made once, owner-only, read back with the same fingerprints;
// a file that is there but cannot be read is never replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "unit/platform/acl_probe.h"
#include "server/srvssh/sshkeys.h"

namespace {

class SshKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = plat::MakeTempDir("kelv-sshkeys-") + plat::kPathSep; }
  void TearDown() override { plat::RemoveTree(dir_); }
  std::string Read(const char* name) {
    std::string bytes;
    plat::ReadWholeFile(dir_ + name, &bytes);
    return bytes;
  }
  std::string dir_;
};

TEST_F(SshKeysTest, MadeOnceOwnerOnlyAndReadBackTheSame) {
  std::vector<TSshHostKey> first, second;
  ASSERT_TRUE(LoadSshHostKeys(dir_, &first).ok());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].Kind, "ed25519");
  EXPECT_EQ(first[1].Kind, "rsa");
  for (const TSshHostKey& k : first) {
    SCOPED_TRACE(k.File);
    EXPECT_EQ(k.Fingerprint.compare(0, 7, "SHA256:"), 0) << k.Fingerprint;
    EXPECT_EQ(k.Fingerprint.size(), 7u + 43u) << k.Fingerprint;  // 32 bytes, base64, no padding
    // Wine does not keep file ACLs: there only Linux's own build can tell.
    if (OwnerOnlyIsKept(dir_)) {
      EXPECT_TRUE(plat::IsOwnerOnly(k.File));
    }
  }
  EXPECT_NE(first[0].Fingerprint, first[1].Fingerprint);
  const std::string ed = Read(kSshEd25519KeyFile), rsa = Read(kSshRsaKeyFile);
  ASSERT_FALSE(ed.empty());
  ASSERT_FALSE(rsa.empty());

  ASSERT_TRUE(LoadSshHostKeys(dir_, &second).ok());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].Fingerprint, first[0].Fingerprint);
  EXPECT_EQ(second[1].Fingerprint, first[1].Fingerprint);
  EXPECT_EQ(Read(kSshEd25519KeyFile), ed);
  EXPECT_EQ(Read(kSshRsaKeyFile), rsa);
}

TEST_F(SshKeysTest, OnlyTheMissingKeyIsMade) {
  std::vector<TSshHostKey> keys;
  ASSERT_TRUE(LoadSshHostKeys(dir_, &keys).ok());
  const std::string ed = Read(kSshEd25519KeyFile);
  const std::string rsaFp = keys[1].Fingerprint;
  ASSERT_TRUE(plat::RemoveFile(dir_ + kSshRsaKeyFile));
  ASSERT_TRUE(LoadSshHostKeys(dir_, &keys).ok());
  EXPECT_EQ(Read(kSshEd25519KeyFile), ed);
  EXPECT_NE(keys[1].Fingerprint, rsaFp);
}

TEST_F(SshKeysTest, AKeyThatCannotBeReadIsAnErrorAndStays) {
  struct TCase {
    const char* what;
    std::string bytes;
  };
  const std::vector<TCase> cases = {
      {"not a key", "not a key\n"},
      {"empty", ""},
      {"cut short", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(plat::WriteWholeFile(dir_ + kSshEd25519KeyFile, c.bytes));
    std::vector<TSshHostKey> keys;
    const TResult loaded = LoadSshHostKeys(dir_, &keys);
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(loaded.message.find(kSshEd25519KeyFile), std::string::npos) << loaded.message;
    EXPECT_EQ(Read(kSshEd25519KeyFile), c.bytes);
  }
  // A folder where the key should be is not replaced either.
  ASSERT_TRUE(plat::RemoveFile(dir_ + kSshEd25519KeyFile));
  ASSERT_TRUE(plat::CreateDirs(dir_ + kSshEd25519KeyFile));
  std::vector<TSshHostKey> keys;
  const TResult loaded = LoadSshHostKeys(dir_, &keys);
  EXPECT_EQ(loaded.code, EFailure::kRead);
  // The file and the system's cause.
  const std::string named = "unable to read " + dir_ + kSshEd25519KeyFile + ": ";
  EXPECT_EQ(loaded.message.rfind(named, 0), 0u) << loaded.message;
  EXPECT_GT(loaded.message.size(), named.size()) << loaded.message;
  EXPECT_TRUE(plat::DirExists(dir_ + kSshEd25519KeyFile));
}

}  // namespace
