// bbses.dat as a sysop may have edited it: read in every encoding and
// line-end style, unreadable lines logged and kept, nothing lost on a save.
#include <gtest/gtest.h>

#include "bbs_fixture.h"
#include "common/text.h"
#include "unit/platform/acl_probe.h"
#include "unit/srvutil/text_variants.h"

namespace {

class BBSHandEdit : public TBBSTest {};

const std::vector<std::string> kLines = {
    "AB\tFirst BBS\t" + std::string(40, 'a') + "\t\t2025-01-01\t\t\t2",
    "CD\tSecond BBS\t" + std::string(40, 'b') + "\tD\t2025-01-02\t10.0.0.1\t\t0",
};

TEST_F(BBSHandEdit, EveryStyleReadsAndBadLinesAreKept) {
  for (const TTextVariant& v : TextVariants(kLines)) {
    SCOPED_TRACE(v.what);
    LoadFile(v.bytes);
    EXPECT_EQ(BBSListing().size(), 2u);
    TBBS b;
    EXPECT_TRUE(GetBBS("AB", &b));
    EXPECT_TRUE(GetBBS("CD", &b) && b.Disabled);
  }

  const struct {
    std::string line;
    const char* logged;
  } cases[] = {
      {"A-B\tBad Tag\t\t\t\t\t\t0",
       "bbses.dat line 2 cannot be read (the tag \"A-B\" is not 2 to 8 letters or digits)"},
      {"ab\tTwin\t\t\t\t\t\t0", "bbses.dat line 2 cannot be read (the tag ab is taken by an "
                                "earlier line)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetLogForTests();
    plat::RemoveFile(BBSesPath() + ".rejected");
    LoadFile(kLines[0] + "\r\n" + c.line + "\r\n" + kLines[1] + "\r\n");
    EXPECT_TRUE(LogHas(c.logged));
    EXPECT_EQ(BBSListing().size(), 2u);
    // The next save keeps both good lines and sets the bad one aside.
    TouchBBS("CD");
    const std::string saved = ReadFile("bbses.dat");
    EXPECT_NE(saved.find(kLines[0] + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("CD\tSecond BBS\t"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(c.line), std::string::npos) << saved;
    EXPECT_NE(ReadFile("bbses.dat.rejected").find(c.line + "\r\n"), std::string::npos);
    if (OwnerOnlyIsKept(dir_)) {
      EXPECT_TRUE(plat::IsOwnerOnly(BBSesPath()));
      EXPECT_TRUE(plat::IsOwnerOnly(BBSesPath() + ".rejected"));
    }
  }
}

}  // namespace
