/*
 * Checks case-insensitive wildcard matching against a table of pattern, name and expected result.
 * In these patterns `*` spans any run of characters, including none, and `?` stands for exactly
 * one character. The whole name must match, so trailing or leading extra text fails.
 */
#include "setup/cfgkit/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardTest, Table) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"player.bin", "player.bin", true},
      {"player.bin", "PLAYER.BIN", true},
      {"player.bin", "player.bin.bak", false},
      {"player.bin", "xplayer.bin", false},
      {"mail*.kld", "mail.kld", true},
      {"mail*.kld", "MAIL12.KLD", true},
      {"mail*.kld", "mail1.kld.old", false},
      {"mail*.kld", "email1.kld", false},
      {"temp*", "TEMP", true},
      {"temp*", "temp.dat", true},
      {"temp*", "atemp", false},
      {"nodeon.*", "NODEON.3", true},
      {"nodeon.*", "nodeon", false},
      {"*.lock", ".lock", true},
      {"*.lock", "a.b.LOCK", true},
      {"*.lock", "a.lock.x", false},
      {"war*.bin", "war.bin.bin", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b", "xaxxb", true},
      {"*a*b", "xaxxbx", false},
  };
  for (const auto& c : cases) {
    // The pattern and name go into the failure message, so a failing row names itself.
    EXPECT_EQ(WildcardMatchNoCase(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

}  // namespace
