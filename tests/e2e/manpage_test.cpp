// kelvsrv(8) and kelvcfg(8) say what each program's -help says: every
// option of the usage text is an entry of the page, with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "e2e/cfgrun.h"
#include "e2e/harness.h"
#include "platform/fs.h"

namespace e2e {
namespace {

TEST(ManPages, EveryOptionOfTheHelpTextIsInThePage) {
  const std::string build = KELV_BUILD_DIR;
  struct {
    std::string program;
    const char* name;
  } cases[] = {{KelvsrvPath(), "kelvsrv"}, {KelvcfgPath(), "kelvcfg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = build + "/man/" + c.name + ".8.gz";
    if (!plat::FileExists(page)) GTEST_SKIP() << "no manual pages in this build";
    TRunResult help = RunToEnd(c.program, {"-help"}, 5000);
    TRunResult troff = RunToEnd("gzip", {"-dc", page}, 5000);
    ASSERT_EQ(troff.exitCode, 0);
    std::string text = troff.output;
    // troff's escaped minus, read back as the usage text writes it.
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    EXPECT_NE(text.find(std::string(".TH ") + UpperAscii(c.name) + " 8 "), std::string::npos);
    int options = 0;
    for (const std::string& line : SplitAt(help.output, '\n')) {
      if (line.rfind("  -", 0) != 0) continue;
      const std::string entry = Trim(line.substr(0, line.find("  ", 2)));
      EXPECT_NE(text.find(".TP\n.B " + entry + "\n"), std::string::npos) << entry;
      const size_t gap = line.find("  ", 2);
      if (gap != std::string::npos) {
        EXPECT_NE(text.find(Trim(line.substr(gap))), std::string::npos) << line;
      }
      ++options;
    }
    EXPECT_GE(options, 2);
  }
}

}  // namespace
}  // namespace e2e
