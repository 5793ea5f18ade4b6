// The line file under users.dat and bbses.dat: lines read from the bytes in
// memory, and the load, set-aside and rewrite that both stores share.
#include "server/srvutil/linestore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace {

using TLines = std::vector<std::pair<size_t, std::string>>;

// Reduces each line to its number and text, so whole vectors can be compared in one EXPECT_EQ.
TLines Plain(const std::vector<TDataLine>& lines) {
  TLines out;
  for (const TDataLine& l : lines) out.emplace_back(l.Number, l.Text);
  return out;
}

// CR LF, LF and a lone CR each end a line. Blank and all-space lines are skipped but still
// counted, so "a" and "b" keep numbers 2 and 4. A UTF-8 or UTF-16 LE mark is dropped, and the
// UTF-16 text comes out as plain bytes. NULs without a mark leave the lines as they are.
TEST(DataLinesOf, EncodingsAndLineEndsAsASysopsEditorLeavesThem) {
  struct TCase {
    const char* what;
    std::string bytes;
    TLines want;
  };
  const TCase cases[] = {
      {"CR LF", "a\tb\r\nc\r\n", {{1, "a\tb"}, {2, "c"}}},
      {"LF, no end on the last line", "a\nb", {{1, "a"}, {2, "b"}}},
      {"a lone CR", "a\rb\r", {{1, "a"}, {2, "b"}}},
      {"blank lines keep their numbers out", "\r\na\r\n  \r\nb\r\n", {{2, "a"}, {4, "b"}}},
      {"UTF-8 byte order mark",
       "\xEF\xBB\xBF"
       "a\r\n",
       {{1, "a"}}},
      {"UTF-16 LE with its mark",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       {{1, "a"}, {2, "b"}}},
      {"not text: lines as they are",
       std::string("a\0x\r\nb\r\n", 8),
       {{1, std::string("a\0x", 3)}, {2, "b"}}},
      {"nothing", "", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Plain(DataLinesOf(c.bytes)), c.want) << c.what;
}

class LineFileTest : public TServerDirTest {};

// rfind from position 0 tests whether the line starts with "bad".
bool NotBad(const std::string& line) { return line.rfind("bad", 0) != 0; }

// Load returns all three lines, the bad one included. The caller's Reject adds a note naming the
// file, the line number, the reason, and the .rejected file. The next Save writes the rejected
// line there under a "; … set aside" header before rewriting the main file, and it clears
// HasRejected so a later save adds nothing more.
TEST_F(LineFileTest, RejectedLinesGoAsideOnceBeforeTheFirstRewrite) {
  WriteFile("things.dat", "one\r\nbad line\r\ntwo\r\n");
  TLineFile file("things.dat");
  std::vector<TDataLine> lines;
  std::vector<std::string> notes;
  const TResult loaded = file.Load(NotBad, &lines, &notes);
  ASSERT_TRUE(loaded.ok()) << loaded.message;
  ASSERT_EQ(lines.size(), 3u);
  file.Reject(lines[1], "it is bad", &notes);
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes.back().find("things.dat line 2 cannot be read (it is bad): it is kept in "
                              "things.dat.rejected"),
            std::string::npos)
      << notes.back();
  EXPECT_TRUE(file.HasRejected());

  const TResult saved = file.Save("one\r\ntwo\r\n");
  ASSERT_TRUE(saved.ok()) << saved.message;
  EXPECT_EQ(ReadFile("things.dat"), "one\r\ntwo\r\n");
  const std::string kept = ReadFile("things.dat.rejected");
  EXPECT_NE(kept.find("; things.dat line 2, set aside "), std::string::npos) << kept;
  EXPECT_NE(kept.find("\r\nbad line\r\n"), std::string::npos) << kept;
  EXPECT_FALSE(file.HasRejected());
  ASSERT_TRUE(file.Save("one\r\n").ok());
  EXPECT_EQ(ReadFile("things.dat.rejected"), kept) << "set aside twice";
}

// A folder at the .rejected path makes setting aside fail. Save then returns kWrite and leaves
// things.dat untouched, since it holds the only copy of the line, and the line stays pending.
TEST_F(LineFileTest, NoRewriteWhenTheRejectedLinesCannotBeKept) {
  WriteFile("things.dat", "bad\r\n");
  TLineFile file("things.dat");
  std::vector<TDataLine> lines;
  std::vector<std::string> notes;
  ASSERT_TRUE(file.Load(NotBad, &lines, &notes).ok());
  file.Reject(lines.at(0), "bad", &notes);
  // A folder where the set-aside file would go.
  ASSERT_TRUE(plat::CreateDirs(ServerDir + "things.dat.rejected"));
  const TResult saved = file.Save("");
  EXPECT_EQ(saved.code, EFailure::kWrite);
  // Says what could not be done, and the system's cause of it.
  const std::string named = "the lines it could not read cannot be kept aside: ";
  EXPECT_EQ(saved.message.rfind(named, 0), 0u) << saved.message;
  // The + 2 requires a system cause to follow the fixed opening of the message.
  EXPECT_GT(saved.message.size(), named.size() + 2) << saved.message;
  EXPECT_EQ(ReadFile("things.dat"), "bad\r\n") << "the only copy of the line was dropped";
  EXPECT_TRUE(file.HasRejected());
}

// A missing file loads as success with the output emptied of earlier contents. A folder in its
// place fails with kRead and names the full path.
TEST_F(LineFileTest, MissingFileIsEmptyAndAFolderIsRefused) {
  TLineFile file("things.dat");
  std::vector<TDataLine> lines{{1, "left over"}};
  std::vector<std::string> notes;
  EXPECT_TRUE(file.Load(NotBad, &lines, &notes).ok());
  EXPECT_TRUE(lines.empty());
  ASSERT_TRUE(plat::CreateDirs(ServerDir + "things.dat"));
  const TResult loaded = file.Load(NotBad, &lines, &notes);
  EXPECT_EQ(loaded.code, EFailure::kRead);
  EXPECT_EQ(loaded.message, "unable to read " + ServerDir + "things.dat: it is a folder");
}

}  // namespace
