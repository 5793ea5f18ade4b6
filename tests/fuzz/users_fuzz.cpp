// users.dat: the account store's reading of its file's text and the text
// it writes, in memory (no disk, no global).
//
// Any bytes read. Written and read again, the store is the same store: the
// same accounts field for field and the same next number, with no line set
// aside and nothing to note; and a second write gives the very bytes of the
// first.
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvutil/datafile.h"
#include "server/srvutil/users.h"

namespace {

std::string Describe(const std::vector<TUser>& users) {
  std::string out;
  for (const TUser& u : users) {
    out += Format("%d|", u.Id) + u.Name + "|" + (u.RLogin ? "R" : "") + (u.Sysop ? "S" : "") +
           (u.Disabled ? "D" : "") + "|" + u.Salt + "|" + u.Hash + "|" + u.Created + "|" +
           u.LastCall + Format("|%d\n", u.Calls);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::vector<TDataLine> lines = DataLinesOf(file);
  size_t rejected = 0;
  std::vector<std::string> notes;
  const TUsersRead first = ReadUserLines(
      lines, [&](const TDataLine&, const std::string&) { ++rejected; }, &notes);
  FUZZ_CHECK(first.Users.size() + rejected == lines.size(),
             "a line was neither read nor set aside: " + FuzzShow(file));
  for (const TUser& u : first.Users) FUZZ_CHECK(u.Id > 0, Describe(first.Users));

  const std::string saved = UsersFileText(first.Users);
  std::vector<std::string> notesAgain;
  const TUsersRead second = ReadUserLines(
      DataLinesOf(saved),
      [&](const TDataLine& line, const std::string& why) {
        FUZZ_CHECK(false, "the saved line " + FuzzShow(line.Text) + " does not read: " + why);
      },
      &notesAgain);
  FUZZ_CHECK(notesAgain.empty(), "the saved file needs a note: " + notesAgain.front());
  FUZZ_CHECK(Describe(first.Users) == Describe(second.Users),
             "the store changed on save and load of\n  " + FuzzShow(file) + "\n  saved as\n  " +
                 FuzzShow(saved));
  FUZZ_CHECK(first.NextId == second.NextId, FuzzShow(saved));
  FUZZ_CHECK(UsersFileText(second.Users) == saved, "a second save wrote other bytes");
  return 0;
}
