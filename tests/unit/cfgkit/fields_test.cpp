/*
 * Tests the field editor on the scripted io. AddField binds each field to a variable, and
 * FieldText shows that variable's value at the moment it is asked. EditFields draws the fields as
 * a paged menu, applies queued keys to the bound variables and returns whether any edit was made.
 * Keys are queued with Type before the call, and the output is read afterwards with Screen or
 * Shown.
 */
#include "setup/cfgkit/fields.h"

#include <gtest/gtest.h>

#include "setup/cfgkit/screens.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

class FieldsTest : public TCfgFixture {
 protected:
  // n number fields "Field 1".. bound to values_[i] = i + 1.
  TFields Numbers(int n) {
    // The vector is sized before any address is taken, and it must not be resized while the fields
    // are in use. A reallocation would leave each field pointing at freed storage.
    values_.assign(static_cast<size_t>(n), 0);
    TFields f;
    for (int i = 0; i < n; ++i) {
      values_[static_cast<size_t>(i)] = i + 1;
      AddField(f, "Field " + std::to_string(i + 1), kFieldNumber, &values_[static_cast<size_t>(i)],
               0, 0, 1000);
    }
    return f;
  }
  std::vector<int64_t> values_;
};

TEST_F(FieldsTest, FieldTextByKind) {
  bool b = true;
  int64_t n = -12;
  std::string s = "`2Red";
  TFields f;
  AddField(f, "Flag", kFieldFlag, &b);
  AddField(f, "Number", kFieldNumber, &n, 0, -100, 100);
  AddField(f, "Text", kFieldText, &s, 20);
  EXPECT_EQ(FieldText(f[0]), "Yes");
  EXPECT_EQ(FieldText(f[1]), "-12");
  EXPECT_EQ(FieldText(f[2]), "`2Red");
  b = false;
  EXPECT_EQ(FieldText(f[0]), "No") << "the field shows the variable as it is now";
}

// Values start at column 40: "  [1] Clean mode" is 16 characters plus 24 blanks. The text value is
// shown with its colour codes stripped, and Q leaves with false because nothing changed.
TEST_F(FieldsTest, SmallListScreen) {
  bool flag = false;
  int64_t days = 15;
  std::string name = "`4Grave`2wyrm";
  TFields f;
  AddField(f, "Clean mode", kFieldFlag, &flag);
  AddField(f, "Inactivity days", kFieldNumber, &days, 0, 0, 365);
  AddField(f, "Dragon name", kFieldText, &name, 60);
  Type({"Q"});
  EXPECT_FALSE(EditFields("Game Options", f, "Changes are saved on leaving."));
  std::vector<std::string> lines = Shown();
  std::string bar = " KELV 5.02 FP Setup - Game Options";
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "  [1] Clean mode" + std::string(24, ' ') + "No",
      "  [2] Inactivity days" + std::string(19, ' ') + "15",
      "  [3] Dragon name" + std::string(23, ' ') + "Gravewyrm",
      "",
      "  Changes are saved on leaving.",
      "  [Q] Done",
      "",
      "  Choice: ",
  };
  EXPECT_EQ(lines, want);
}

// Keys run 1 to 9 and then letters, so the 15th field is F and all fifteen fit on one page.
TEST_F(FieldsTest, FifteenFieldsMakeOnePage) {
  TFields f = Numbers(15);
  Type({"\r"});
  EXPECT_FALSE(EditFields("List", f));
  std::string s = Screen();
  EXPECT_EQ(s.find("(page"), std::string::npos);
  EXPECT_EQ(s.find("Next page"), std::string::npos);
  EXPECT_EQ(s.find("Previous page"), std::string::npos);
  EXPECT_NE(s.find("  [F] Field 15"), std::string::npos);
}

// Page 1 holds fields 1 to 15, so field 16 is alone on page 2 under key 1. Page 1 is drawn three
// times: at the start, after the first "-" and after the second.
TEST_F(FieldsTest, SixteenFieldsMakeTwoPages) {
  TFields f = Numbers(16);
  // Page 2 (only key 1), back with "-", then "-" again (no earlier page), done.
  Type({"+", "-", "-", "\033"});
  EXPECT_FALSE(EditFields("List", f));
  std::string s = Screen();
  size_t p2 = s.find("List  (page 2 of 2)");
  ASSERT_NE(p2, std::string::npos) << s;
  size_t back = s.find("List  (page 1 of 2)", p2);
  ASSERT_NE(back, std::string::npos);
  std::string page1 = s.substr(0, p2), page2 = s.substr(p2, back - p2);
  EXPECT_NE(page1.find("  [+] Next page"), std::string::npos);
  EXPECT_EQ(page1.find("Previous page"), std::string::npos);
  EXPECT_NE(page2.find("  [1] Field 16"), std::string::npos);
  EXPECT_EQ(page2.find("  [2] "), std::string::npos) << "only key 1 on the second page";
  EXPECT_NE(page2.find("  [-] Previous page"), std::string::npos);
  EXPECT_EQ(page2.find("Next page"), std::string::npos);
  EXPECT_EQ(CountOf(s, "(page 1 of 2)"), 3u) << "the second '-' redraws page 1";
}

// Key 2 names no row on page 2. The page is drawn again and field 2 on page 1 keeps its value.
TEST_F(FieldsTest, KeyOfMissingRowOnLastPageRedrawsWithoutChange) {
  TFields f = Numbers(16);
  Type({"+", "2", "q"});
  EXPECT_FALSE(EditFields("List", f));
  EXPECT_EQ(values_[1], 2);
  EXPECT_EQ(CountOf(Screen(), "(page 2 of 2)"), 2u);
}

// "+" moves to page 2, "1" opens field 16, then "77" and Enter store the new value.
TEST_F(FieldsTest, NumberEditStoresAndCounts) {
  TFields f = Numbers(16);
  Type({"+", "1", "7", "7", "\r", "Q"});
  EXPECT_TRUE(EditFields("List", f));
  EXPECT_EQ(values_[15], 77) << "key 1 of page 2 is the 16th field";
}

// "xy" is refused, the blank dismisses the pause after the error, and no change is reported.
TEST_F(FieldsTest, FailedNumberEditChangesNothing) {
  TFields f = Numbers(3);
  Type({"2", "x", "y", "\r", " ", "Q"});
  EXPECT_FALSE(EditFields("List", f));
  EXPECT_EQ(values_[1], 2);
  EXPECT_NE(Screen().find("Not a number in range - unchanged."), std::string::npos);
}

// The flag ends where it began, yet each toggle counts as a change. The help text follows each
// choice, and after the first toggle the row shows No at column 40 (12 + 28).
TEST_F(FieldsTest, FlagToggledTwiceStillCountsAsChanged) {
  bool flag = true;
  TFields f;
  AddField(f, "Maelis", kFieldFlag, &flag, 0, 0, 0, "The Maelis event.");
  Type({"1", "1", "Q"});
  EXPECT_TRUE(EditFields("Flags", f));
  EXPECT_TRUE(flag);
  std::string s = Screen();
  EXPECT_EQ(CountOf(s, "Choice: 1\r\n\r\n  The Maelis event.\r\n"), 2u) << s;
  EXPECT_NE(s.find("Maelis" + std::string(28, ' ') + "No"), std::string::npos);
}

// The list shows "Red Slime" without codes, but the editor line holds the codes, and the End key
// moves past them before "!" is added.
TEST_F(FieldsTest, ColouredTextShownStrippedButEditedWithCodes) {
  std::string name = "`4Red `2Slime";
  TFields f;
  AddField(f, "Name", kFieldText, &name, 60);
  Type({"1", "\033[F", "!", "\r", "Q"});  // KEY_END keeps the text, then append
  EXPECT_TRUE(EditFields("Monster", f));
  EXPECT_EQ(name, "`4Red `2Slime!");
  std::string s = Screen();
  EXPECT_NE(s.find("  [1] Name" + std::string(30, ' ') + "Red Slime\r\n"), std::string::npos);
  EXPECT_NE(s.find("  Name: `4Red `2Slime"), std::string::npos) << "edited with its codes";
  EXPECT_NE(s.find("  [1] Name" + std::string(30, ' ') + "Red Slime!\r\n"), std::string::npos);
}

// Enter in a choice keeps the value and is no change. The "KEY=label" options are not printed as a
// help line, while "2" picks the second key.
TEST_F(FieldsTest, ChoiceEnterKeepsValueAndIsNoChange) {
  std::string drop = "DOOR32";
  TFields f;
  AddField(f, "Drop file", kFieldChoice, &drop, 0, 0, 0, "DOOR32=DOOR32.SYS|DORINFO=DORINFO1.DEF");
  Type({"1", "\r", "Q"});
  EXPECT_FALSE(EditFields("Node", f));
  EXPECT_EQ(drop, "DOOR32");
  std::string s = Screen();
  EXPECT_EQ(s.find("DOOR32=DOOR32.SYS"), std::string::npos) << "options are not a help line";
  Type({"1", "2", "Q"});
  EXPECT_TRUE(EditFields("Node", f));
  EXPECT_EQ(drop, "DORINFO");
}

// Only "1" and "5" are queued, so the input runs out inside the number editor and EHangup comes
// out of EditFields.
TEST_F(FieldsTest, HangupInsideEditorRaises) {
  TFields f = Numbers(2);
  Type({"1", "5"});
  EXPECT_THROW(EditFields("List", f), EHangup);
}

}  // namespace
