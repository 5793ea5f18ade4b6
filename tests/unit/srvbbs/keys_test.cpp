// Keys: their shape and alphabet, the forms a door may send them in, and the
// stored hash (checked against digests computed outside this code).
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "bbs_fixture.h"

namespace {

const std::string kAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

TEST(BBSKeys, MadeKeysHaveFourGroupsFromTheAlphabet) {
  const std::regex shape("[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}");
  std::set<char> seen;
  std::set<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    std::string key = NewKey();
    ASSERT_EQ(key.size(), 19u) << key;
    ASSERT_TRUE(std::regex_match(key, shape)) << key;
    ASSERT_EQ(key.find_first_of("01IO"), std::string::npos) << key;
    for (char c : key)
      if (c != '-') seen.insert(c);
    keys.insert(key);
  }
  // 4800 characters drawn: every one of the 32 turns up, and no key repeats.
  EXPECT_EQ(seen.size(), kAlphabet.size());
  EXPECT_EQ(keys.size(), 300u);
}

TEST(BBSKeys, NormaliseDropsSpacesAndDashesAndUpperCases) {
  const struct {
    const char* typed;
    const char* normal;
  } cases[] = {
      {"ABCD-EFGH-JKLM-NPQR", "ABCDEFGHJKLMNPQR"},
      {"abcd-efgh-jklm-npqr", "ABCDEFGHJKLMNPQR"},
      {"abcdefghjklmnpqr", "ABCDEFGHJKLMNPQR"},
      {" ab cd - ef gh--jk lm np qr ", "ABCDEFGHJKLMNPQR"},
      {"a\tb", "A\tB"},  // only spaces and dashes go
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseKey(c.typed), c.normal) << c.typed;
}

TEST(BBSKeys, HashIsSha1OfTheFixedTextNulAndKey) {
  // sha1(b"quapzin-tev\0" + key), computed with Python's hashlib.
  EXPECT_EQ(KeyHash("ABCDEFGHJKLMNPQR"), "ddcaf740d0562cdd28695d736d8d790620f7ec1c");
  EXPECT_EQ(KeyHash("2345678923456789"), "fd10f298a20075d777dc4f10287a674f5549fc22");
}

class BBSKeyLookup : public TBBSTest {};

// A damaged file may hold a NUL inside a field: a save keeps the whole
// field, so saving and loading again changes nothing.
TEST_F(BBSKeyLookup, SaveKeepsAFieldWithANulWhole) {
  const std::string line("FOO\tFoo\0BBS\thash\tD\t2024-01-02\t\t\t7\r\n", 35);
  LoadFile(line);
  EXPECT_TRUE(SetBBSDisabled("FOO", true).ok());  // changes nothing, saves
  EXPECT_EQ(ReadFile("bbses.dat"), line);
}

TEST_F(BBSKeyLookup, EveryFormOfOneKeyFindsTheBBS) {
  LoadFile("FOO\tFoo BBS\tfd10f298a20075d777dc4f10287a674f5549fc22\t\t2024-01-02\t\t\t0\r\n");
  const struct {
    const char* sent;
    bool found;
  } cases[] = {
      {"2345-6789-2345-6789", true},  {"2345678923456789", true},
      {"2345 6789 2345 6789", true},  {" 2345-6789 - 2345-6789 ", true},
      {"234567892345678", false},    // 15 characters
      {"23456789234567892", false},  // 17 characters
      {"2345-6789-2345-6788", false}, {"", false},
  };
  for (const auto& c : cases) {
    TBBS b;
    EXPECT_EQ(FindBBSByKey(c.sent, &b), c.found) << c.sent;
    if (c.found) {
      EXPECT_EQ(b.Tag, "FOO");
    }
  }
}

TEST_F(BBSKeyLookup, LowerCaseLettersInAKeyStillMatch) {
  std::string key = Add("AB", "Letters BBS");
  std::string lower;
  for (char c : key) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  TBBS b;
  EXPECT_TRUE(FindBBSByKey(lower, &b)) << lower;
  EXPECT_EQ(b.Tag, "AB");
}

TEST_F(BBSKeyLookup, ADisabledBBSIsFoundAndSaysSo) {
  std::string key = Add("OFF", "Switched Off");
  ASSERT_TRUE(SetBBSDisabled("off", true).ok());
  TBBS b;
  ASSERT_TRUE(FindBBSByKey(key, &b));
  EXPECT_TRUE(b.Disabled);
}

TEST_F(BBSKeyLookup, NewKeyRetiresTheOldOne) {
  std::string oldKey = Add("AB", "Keyed BBS");
  std::string newKey;
  ASSERT_TRUE(NewBBSKey("ab", &newKey).ok());
  EXPECT_NE(newKey, oldKey);
  TBBS b;
  EXPECT_FALSE(FindBBSByKey(oldKey, &b));
  ASSERT_TRUE(FindBBSByKey(newKey, &b));
  EXPECT_EQ(b.Tag, "AB");
  // The change is on disk: a reload knows only the new key.
  ASSERT_TRUE(LoadBBSes().ok());
  EXPECT_FALSE(FindBBSByKey(oldKey, &b));
  EXPECT_TRUE(FindBBSByKey(newKey, &b));
  EXPECT_FALSE(NewBBSKey("NONE", &newKey).ok());
}

TEST_F(BBSKeyLookup, TwoBBSesKeepTheirOwnKeys) {
  std::string foo = Add("FOO", "Foo BBS");
  std::string bar = Add("BAR", "Bar BBS");
  TBBS b;
  ASSERT_TRUE(FindBBSByKey(foo, &b));
  EXPECT_EQ(b.Tag, "FOO");
  ASSERT_TRUE(FindBBSByKey(bar, &b));
  EXPECT_EQ(b.Tag, "BAR");
  // Only the hash is stored, never the key.
  std::string file = ReadFile("bbses.dat");
  EXPECT_EQ(file.find(NormaliseKey(foo)), std::string::npos);
  EXPECT_EQ(file.find(foo), std::string::npos);
  EXPECT_NE(file.find(KeyHash(NormaliseKey(foo))), std::string::npos);
}

}  // namespace
