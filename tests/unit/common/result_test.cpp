/*
 * Tests TResult, which pairs an EFailure code with a message, its Sentence form, and FailureText,
 * which joins an action, a path and a cause.
 */
#include "common/result.h"

#include <gtest/gtest.h>

namespace {

TEST(Result, OkAndFailCarryTheCodeAndMessage) {
  const TResult ok = TResult::Ok();
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.code, EFailure::kNone);
  EXPECT_EQ(ok.message, "");

  const TResult failed = TResult::Fail(EFailure::kWrite, "cannot write a.dat: disk full");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.code, EFailure::kWrite);
  EXPECT_EQ(failed.message, "cannot write a.dat: disk full");
}

// Sentence capitalises the first character and adds a full stop only when the message lacks one; a
// leading slash stays as it is.
TEST(Result, SentenceCapitalisesAndEndsWithOneFullStop) {
  struct TCase {
    const char* message;
    const char* sentence;
  } cases[] = {
      {"cannot write a.dat: disk full", "Cannot write a.dat: disk full."},
      // A system text of its own ends in a full stop (Windows' do).
      {"cannot write A.DAT: Access is denied.", "Cannot write A.DAT: Access is denied."},
      {"Already capital", "Already capital."},
      {"/srv/a.dat: no such file", "/srv/a.dat: no such file."},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TResult::Fail(EFailure::kRead, c.message).Sentence(), c.sentence) << c.message;
}

// With an empty cause, the colon is dropped along with it.
TEST(Result, FailureTextLeavesOutAMissingCause) {
  EXPECT_EQ(FailureText("unable to read", "/srv/users.dat", "Permission denied"),
            "unable to read /srv/users.dat: Permission denied");
  EXPECT_EQ(FailureText("unable to read", "/srv/users.dat", ""), "unable to read /srv/users.dat");
}

}  // namespace
