// The settings editor over a fake link: what it loads and shows, the keys,
// and which commands a save sends.
#include "server/srvtui/settingseditor.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "unit/srvtui/fakes.h"

namespace {

using fakes::Ch;
using fakes::kEnter;
using fakes::kEsc;
using fakes::Key;
using plat::EConKey;

// "S" lines are a setting name and its value: sixteen of them, each one a row in the list. "G"
// lines are a game's letter, name, folder, players at once, minutes and open flag, as the setgame
// commands in a later test show.
const std::vector<std::string> kSettings = {
    "S\tName\tKELV Test",
    "S\tTelnetPort\t2323",
    "S\tTelnetEnabled\t1",
    "S\tRLoginPort\t5513",
    "S\tRLoginEnabled\t1",
    "S\tBind\t",
    "S\tMaxConnections\t32",
    "S\tIdleMinutes\t10",
    "S\tAllowNewUsers\t1",
    "S\tRLoginAllow\t",
    "S\tBBSSignup\t1",
    "S\tPublicAddress\t",
    "S\tDeny\t",
    "S\tSysops\t",
    "S\tAdminPort\t2399",
    "S\tGameExe\tkelv.exe",
    "G\tA\tKelvmoor\tgames\\A\t20\t60\t1",
    "G\tB\tSecond\tgames\\B\t5\t30\t0",
};

class SettingsEditorTest : public testing::Test {
 protected:
  // The width must be set before UpdateSize so the screen lays itself out at 120 columns.
  SettingsEditorTest() : screen(term) {
    // Wide enough for the longest rows and questions uncut.
    term.Cols = 120;
    screen.UpdateSize();
    // The fake link answers "settings" with the current table and "restart" with one line. Any
    // command listed in errors also gets that error line.
    link.OnCommand = [this](const std::string& line, std::vector<std::string>& out) {
      if (line == "settings") out = settings;
      if (line == "restart") out.push_back("Restarting (0 connected; their games save first).");
      auto err = errors.find(line);
      if (err != errors.end()) out.push_back(err->second);
    };
  }

  // Builds an editor on the shared screen and link, and runs it through the keys and checks queued
  // before this call.
  void Run() { TSettingsEditor(screen, link).Run(); }

  // The commands after the first "settings".
  std::vector<std::string> Sent() const {
    // Needs at least one recorded command, since it skips the first. The tests expect that first
    // command to be "settings".
    return std::vector<std::string>(link.Commands.begin() + 1, link.Commands.end());
  }
  // Gathers what the editor wrote to the log pane: up to 20 rows at width 100, trimmed, with blank
  // rows dropped.
  std::vector<std::string> PaneLines() {
    std::vector<std::string> out;
    for (const TRow& r : screen.Pane().Visible(20, 100)) {
      std::string s = r.Text;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (!s.empty()) out.push_back(s);
    }
    return out;
  }
  // The list row that shows `text` (rows 4 to height - 3).
  const fakes::TFakeTerm::TWritten* ListRow(const std::string& text) {
    // Rows 1 and 2 are the title and the help line, and the bottom rows hold the hint, message and
    // question lines. This returns null when the text is not on screen, for example when it has
    // scrolled away or been removed.
    for (int r = 4; r <= term.Rows - 3; ++r)
      if (term.Row(r).find(text) != std::string::npos) return term.At(r);
    return nullptr;
  }

  fakes::TFakeTerm term;
  TConsoleScreen screen;
  fakes::TFakeLink link;
  std::vector<std::string> settings = kSettings;
  std::map<std::string, std::string> errors;
};

TEST_F(SettingsEditorTest, MainScreen) {
  // A Then check runs when the editor next waits for a key, so these checks see the first screen.
  term.Then([&] {
    EXPECT_EQ(term.Row(1), " Settings - kelvsrv.ini");
    EXPECT_EQ(term.At(1)->Bg, kBlue);
    EXPECT_EQ(term.Row(2), " Up/Down choose   Enter change   S save   Esc leave");
    EXPECT_EQ(term.Row(4), "  Server name ................... KELV Test");
    EXPECT_EQ(term.At(4)->Bg, kLightCyan) << "the first field is selected";
    EXPECT_EQ(term.Row(5), "  Telnet port ................... 2323");
    EXPECT_EQ(term.At(5)->Fg, kWhite);
    EXPECT_EQ(term.Row(6), "  Telnet on ..................... Yes");
    // An empty value is shown as "(blank)".
    EXPECT_EQ(term.Row(9), "  Listen on address ............. (blank)");
    EXPECT_EQ(term.Row(12), "  Telnet players make accounts .. Yes");
    EXPECT_EQ(term.Row(14), "  BBSes may sign up ............. Yes") << "a yes/no field like the others";
    EXPECT_EQ(term.Row(23), " Shown on the log-in screen and the game menu.");
    EXPECT_EQ(term.At(23)->Fg, kDarkGrey);
    EXPECT_EQ(term.Row(25),
              " Changes are used when the server restarts; you are asked after saving.");
    EXPECT_NE(ListRow("  Game program .................. kelv.exe"), nullptr)
        << "every setting the server lists is a field";
  });
  // Down past the last field reaches the games; the list scrolls.
  for (int i = 0; i < 16; ++i) term.Keys({Key(EConKey::Down)});
  term.Then([&] {
    const auto* row = ListRow("  Game A  Kelvmoor");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Bg, kLightCyan);
    EXPECT_EQ(term.Row(23), " Enter to change this game.");
    ASSERT_NE(ListRow("  Games"), nullptr);
    EXPECT_EQ(ListRow("  Games")->Fg, kLightCyan);
  });
  // One more scrolls game B into view.
  term.Keys({Key(EConKey::Down)});
  term.Then([&] {
    ASSERT_NE(ListRow("  Game B"), nullptr);
    std::string b = ListRow("  Game B")->Text;
    while (b.back() == ' ') b.pop_back();
    EXPECT_EQ(
        b, "  Game B  Second                         games\\B          5 at once, 30 min  CLOSED");
  });
  // From game B, the first Up goes to game A and the second skips the heading to reach the last
  // field.
  term.Keys({Key(EConKey::Up), Key(EConKey::Up)});
  term.Then([&] {
    ASSERT_NE(ListRow("  Game program"), nullptr);
    EXPECT_EQ(ListRow("  Game program")->Bg, kLightCyan) << "Up from the first game: last field";
  });
  term.Keys({Key(EConKey::PgDn)});
  term.Then([&] {
    // PgDn selects the last entry, "Add a game".
    EXPECT_EQ(ListRow("  Add a game")->Bg, kLightCyan);
    EXPECT_EQ(term.Row(23), " A new game gets its own folder and players.");
  });
  term.Keys({Key(EConKey::PgUp), Key(EConKey::Home)});
  // The Home key brings the selection back to the first field on row 4.
  term.Then([&] { EXPECT_EQ(term.At(4)->Bg, kLightCyan); });
  Run();
}

TEST_F(SettingsEditorTest, NothingChanged) {
  // Saving with no changes only shows a grey message on row 24 and sends nothing.
  term.Keys({Ch('S')});
  term.Then([&] {
    EXPECT_EQ(term.Row(24), " Nothing has changed.");
    EXPECT_EQ(term.At(24)->Fg, kLightGrey);
  });
  term.Keys({Key(EConKey::Down)});
  term.Then([&] { EXPECT_EQ(term.Row(24), "") << "the message goes with the next key"; });
  term.Keys({kEsc});  // nothing changed: leaves without a question
  bool after = false;
  // This check should never run, because the editor leaves on Esc without waiting for another key.
  term.Then([&] { after = true; });
  term.CloseWhenDone = false;
  Run();
  EXPECT_FALSE(after);
  EXPECT_EQ(link.Commands, std::vector<std::string>{"settings"});
  EXPECT_TRUE(PaneLines().empty());
}

// On an 80-column console a question longer than the bottom row starts on
// the row above, broken at a space: both rows read whole, ending in (Y/N).
TEST_F(SettingsEditorTest, TheRestartQuestionIsWholeAt80Columns) {
  term.Cols = 80;
  screen.UpdateSize();
  // Down then Enter opens the telnet port for editing. A backspace turns 2323 into 232, and typing
  // 4 makes it 2324.
  term.Keys({Key(EConKey::Down), kEnter});
  term.Keys({Ch(8)});
  term.Type("4");
  term.Keys({kEnter, Ch('s')});
  term.Then([&] {
    EXPECT_EQ(term.Row(24),
              "Restart the server now to use them (players online are disconnected");
    EXPECT_EQ(term.Row(25), "first)? (Y/N)");
    EXPECT_EQ(term.At(24)->Fg, kLightRed);
  });
  term.Keys({Ch('n')});
  Run();
  // "n" declines the restart, so only the set command goes out.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"set TelnetPort 2324"}));
}

TEST_F(SettingsEditorTest, EditAPortSaveAndRestart) {
  term.Keys({Key(EConKey::Down), kEnter});
  term.Then([&] {
    EXPECT_EQ(term.Row(25), " Telnet port: 2323");
    EXPECT_EQ(term.At(25)->Fg, kYellow);
  });
  // Codes 8 and 127 each delete one character, turning 2323 into 23. Even with Left and a trailing
  // space typed, the saved value comes out 2399.
  term.Keys({Ch(8), Ch(127), Key(EConKey::Left)});
  term.Type("99 ");
  term.Keys({kEnter});
  term.Then([&] {
    // A value that differs from the loaded one is marked "(changed)".
    EXPECT_EQ(term.Row(5), "  Telnet port ................... 2399   (changed)");
    EXPECT_EQ(term.Row(25),
              " Changes are used when the server restarts; you are asked after saving.");
  });
  // A lowercase "s" saves as well. The restart question replaces the hint on row 25.
  term.Keys({Ch('s')});
  term.Then([&] {
    EXPECT_EQ(term.Row(25),
              "Restart the server now to use them (players online are disconnected first)? (Y/N)");
  });
  term.Keys({Ch('y')});
  Run();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"set TelnetPort 2399", "restart"}));
  // The restart reply is added to the pane after the saved notice.
  EXPECT_EQ(PaneLines(), (std::vector<std::string>{
                             "Settings saved to kelvsrv.ini.",
                             "Restarting (0 connected; their games save first).",
                         }));
}

TEST_F(SettingsEditorTest, SavedWithoutARestart) {
  term.Keys({Key(EConKey::Down), Key(EConKey::Down), kEnter});  // Telnet on: flips at once
  term.Then([&] { EXPECT_EQ(term.Row(6), "  Telnet on ..................... No   (changed)"); });
  // A second flip brings back the loaded value, so the change marker goes away.
  term.Keys({kEnter});
  term.Then([&] { EXPECT_EQ(term.Row(6), "  Telnet on ..................... Yes"); });
  // A third flip then a save sends just the one setting that differs. "n" then gives the
  // next-start notice.
  term.Keys({kEnter, Ch('S'), Ch('n')});
  Run();
  EXPECT_EQ(Sent(), std::vector<std::string>{"set TelnetEnabled 0"});
  EXPECT_EQ(PaneLines(), (std::vector<std::string>{
                             "Settings saved to kelvsrv.ini.",
                             "They will be used the next time the server starts (type restart).",
                         }));
}

TEST_F(SettingsEditorTest, TextEditingKeys) {
  term.Cols = 80;
  screen.UpdateSize();
  term.Keys({kEnter});
  // Esc while editing leaves the name as it was.
  term.Keys({Ch(27)});  // Esc keeps the old value
  term.Keys({kEnter});
  // Nine backspaces remove all of "KELV Test".
  for (int i = 0; i < 9; ++i) term.Keys({Ch(8)});
  term.Type(std::string(100, 'x'));  // the row stays shorter than width - 2
  term.Keys({kEnter});
  term.Then([&] {
    std::string expected = "  Server name ................... " + std::string(63, 'x');
    // The list row is cut to width - 1, which is 79 characters.
    EXPECT_EQ(term.Row(4), expected.substr(0, 79));
  });
  Run();
  // " Server name: " (14) + 63 typed = 77 = width - 3.
  EXPECT_EQ(link.Commands.size(), 1u);
}

TEST_F(SettingsEditorTest, EscAfterAChangeAsks) {
  // Enter opens the name, "Z" is added to the end, and Enter keeps it.
  term.Keys({kEnter, Ch('Z'), kEnter, kEsc});
  term.Then([&] { EXPECT_EQ(term.Row(25), "Leave without saving the changes? (Y/N)"); });
  term.Keys({Ch('n')});
  term.Then([&] {
    EXPECT_EQ(term.Row(1), " Settings - kelvsrv.ini") << "still in the editor";
    EXPECT_EQ(term.Row(4), "  Server name ................... KELV TestZ   (changed)");
  });
  // An uppercase "Y" confirms leaving, and the changed name is never sent.
  term.Keys({kEsc, Ch('Y')});
  bool after = false;
  term.Then([&] { after = true; });
  term.CloseWhenDone = false;
  Run();
  EXPECT_FALSE(after);
  EXPECT_EQ(link.Commands, std::vector<std::string>{"settings"});
  EXPECT_TRUE(PaneLines().empty()) << "leaving without saving adds nothing";
}

TEST_F(SettingsEditorTest, RemovingBAndAddingAGameReusesB) {
  // "Add a game" is the last entry, so one Up from it selects game B.
  term.Keys({Key(EConKey::PgDn), Key(EConKey::Up), kEnter});  // game B
  term.Then([&] {
    EXPECT_EQ(term.Row(1), " Settings - game B");
    EXPECT_EQ(term.Row(2), " Up/Down choose   Enter change   Esc back to the settings");
    EXPECT_EQ(term.Row(4), "  Game name ..................... Second");
    EXPECT_EQ(term.Row(8), "  Open .......................... No");
    EXPECT_EQ(term.Row(10), "  Remove this game from the server");
    EXPECT_EQ(term.At(10)->Fg, kLightRed);
    EXPECT_EQ(term.Row(23), " Shown on the game menu.");
  });
  // Five Downs reach the remove row (as the game C test uses), and the extra two show that the
  // selection stops there.
  for (int i = 0; i < 7; ++i) term.Keys({Key(EConKey::Down)});  // stops at the remove row
  term.Then([&] {
    EXPECT_EQ(term.At(10)->Bg, kLightCyan);
    EXPECT_EQ(term.Row(23),
              " Its folder (players, settings) is kept; add the game again to bring it back.");
  });
  term.Keys({kEnter});
  term.Then([&] { EXPECT_EQ(term.Row(25), "Remove game B from the server? (Y/N)"); });
  term.Keys({Ch('y')});
  term.Then([&] { EXPECT_EQ(ListRow("  Game B"), nullptr) << "a removed game is not listed"; });
  // The new game takes B, the first free letter, and starts with game A's numbers and an open
  // flag.
  term.Keys({Key(EConKey::PgDn), kEnter});  // add a game: the game screen of the new one
  term.Then([&] {
    EXPECT_EQ(term.Row(1), " Settings - game B");
    // A new game's folder is written with this system's separator.
    EXPECT_EQ(term.Row(5), std::string("  Folder ........................ games") + plat::kPathSep + "B");
  });
  term.Keys({kEsc});
  term.Then([&] {
    const auto* row = ListRow("  Game B");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->Text.find("20 at once, 60 min  open   (new)"), std::string::npos);
  });
  term.Keys({Ch('s'), Ch('n')});
  Run();
  // The delete is sent before the add, then each field of the new game is set on its own line.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "delgame B",
                        "addgame B",
                        "setgame B Name Kelvmoor",
                        std::string("setgame B Dir games") + plat::kPathSep + "B",
                        "setgame B MaxNodes 20",
                        "setgame B TimeLimit 60",
                        "setgame B Enabled 1",
                    }));
}

TEST_F(SettingsEditorTest, AddingAGameAndRemovingItIsNoChange) {
  // With A and B taken, the new game becomes C.
  term.Keys({Key(EConKey::PgDn), kEnter});  // game C
  term.Then([&] { EXPECT_EQ(term.Row(1), " Settings - game C"); });
  for (int i = 0; i < 5; ++i) term.Keys({Key(EConKey::Down)});
  // Enter on the remove row and "Y" confirm the removal, leaving nothing to save.
  term.Keys({kEnter, Ch('Y'), Ch('S')});
  term.Then([&] { EXPECT_EQ(term.Row(24), " Nothing has changed."); });
  Run();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SettingsEditorTest, ARefusedChangeShowsWhyAndReloads) {
  errors["set TelnetPort 99999"] = "ERR TelnetPort: 99999 is not a port (1 to 65535)";
  term.Keys({Key(EConKey::Down), kEnter});
  // Four backspaces clear "2323" before the new value is typed.
  for (int i = 0; i < 4; ++i) term.Keys({Ch(8)});
  term.Type("99999");
  term.Keys({kEnter, Key(EConKey::Down), kEnter, Ch('s')});  // also turns telnet off
  term.Then([&] {
    // The "ERR " prefix is dropped and "Not saved: " is put in front. The list is then reloaded
    // from the server, so the refused value is gone.
    EXPECT_EQ(term.Row(24), " Not saved: TelnetPort: 99999 is not a port (1 to 65535)");
    EXPECT_EQ(term.At(24)->Fg, kLightRed);
    EXPECT_EQ(term.Row(5), "  Telnet port ................... 2323") << "reloaded";
  });
  Run();
  // The refused set does not stop the next one from being sent. A second "settings" request
  // follows them.
  EXPECT_EQ(link.Commands, (std::vector<std::string>{"settings", "set TelnetPort 99999",
                                                     "set TelnetEnabled 0", "settings"}));
  EXPECT_TRUE(PaneLines().empty());
}

TEST_F(SettingsEditorTest, NoSettingsNoEditor) {
  // A table with no "S" lines gives the editor nothing to edit. It reports this in red in the pane
  // and leaves without reading a key.
  settings = {"G\tA\tKelvmoor\tgames\\A\t20\t60\t1"};
  term.Then([&] { ADD_FAILURE() << "the editor asked for a key"; });
  Run();
  EXPECT_EQ(PaneLines(), std::vector<std::string>{"The server did not send its settings."});
  EXPECT_EQ(screen.Pane().Visible(1, 80)[0].Fg, kLightRed);
}

TEST_F(SettingsEditorTest, TwentySixGamesAreTheMost) {
  // Keeping the first 16 lines keeps every setting and drops games A and B, before A to Z are
  // added.
  settings.resize(16);
  for (char c = 'A'; c <= 'Z'; ++c)
    settings.push_back(std::string("G\t") + c + "\tGame\tgames\\" + c + "\t20\t60\t1");
  term.Keys({Key(EConKey::PgDn), kEnter});
  term.Then([&] {
    // With 26 games, Add a game only shows a message and stays on the settings screen.
    EXPECT_EQ(term.Row(24), " There are already 26 games.");
    EXPECT_EQ(term.Row(1), " Settings - kelvsrv.ini");
  });
  Run();
}

}  // namespace
