// The settings editor's working copy: loading, the changed test, the
// commands a save sends, and the row texts.
#include "server/srvtui/settingsmodel.h"

#include <gtest/gtest.h>

#include "platform/fs.h"

namespace {

// Builds a model from three server lines, then one seven-field game line per letter: letter, name,
// folder, 20, 60 and 1. The server fields therefore load in the order Name, TelnetPort,
// TelnetEnabled. Games A and B land at indices 0 and 1. The cases below index by these positions.
// The EXPECT_TRUE marks a failed load inside whichever test called this.
TSettingsModel Loaded(std::vector<std::string> games = {"A", "B"}) {
  std::vector<std::string> lines = {"S\tName\tKELV Test", "S\tTelnetPort\t23",
                                    "S\tTelnetEnabled\t1"};
  for (const std::string& g : games)
    lines.push_back("G\t" + g + "\tGame " + g + "\tgames\\" + g + "\t20\t60\t1");
  TSettingsModel m;
  EXPECT_TRUE(m.Load(lines));
  return m;
}

// Of the nine lines, four server fields and one game survive. A server key this console has no
// description for is still kept. A line with too few fields, a kind other than S or G, or a game
// with no letter is dropped.
TEST(SettingsModel, LoadKeepsKnownServerKeysAndWellFormedGames) {
  TSettingsModel m;
  EXPECT_TRUE(m.Load({
      "S\tTelnetPort\t2323",
      "S\tGameExe\tkelv.exe",  // a program setting: a field too
      "S\tFromANewerServer\tx",  // a key this console does not describe
      "S\tName",               // too few fields
      "X\tName\tother",        // not a setting line
      "G\tC\tThird\tgames\\C\t5\t30\t0",
      "G\t\tNo letter\tdir\t1\t1\t1",  // no letter
      "G\tD\tShort\tdir",              // too few fields
      "S\tTelnetEnabled\t0",
  }));
  // Fields keep the order of their lines. Value and Loaded both start as the read text, so
  // Changed() is false until they differ.
  ASSERT_EQ(m.Fields.size(), 4u);
  EXPECT_EQ(m.Fields[0].Key, "TelnetPort");
  EXPECT_EQ(m.Fields[0].Label, "Telnet port");
  EXPECT_EQ(m.Fields[0].Value, "2323");
  EXPECT_EQ(m.Fields[0].Loaded, "2323");
  EXPECT_FALSE(m.Fields[0].IsYesNo);
  EXPECT_EQ(m.Fields[1].Label, "Game program");
  // Shown under its own name, and still sent back as a set.
  EXPECT_EQ(m.Fields[2].Label, "FromANewerServer");
  EXPECT_EQ(m.Fields[2].Help, "");
  EXPECT_TRUE(m.Fields[3].IsYesNo);
  // Game fields sit at fixed indices: 0 name, 1 folder, 2 at once, 3 minutes, 4 enabled. Only the
  // enabled field is yes/no. The folder keeps the backslash exactly as it was read.
  ASSERT_EQ(m.Games.size(), 1u);
  EXPECT_EQ(m.Games[0].Letter, 'C');
  EXPECT_EQ(m.Games[0].Fields[1].Value, "games\\C");
  EXPECT_TRUE(m.Games[0].Fields[4].IsYesNo);
  EXPECT_FALSE(m.Changed());

  TSettingsModel none;
  // A load that finds only game lines reports false.
  EXPECT_FALSE(none.Load({"G\tA\tKelvmoor\tgames\\A\t20\t60\t1"}));
}

// Each case starts from a fresh two-game model, applies its edit, and checks Changed() and the
// exact commands in order.
TEST(SettingsModel, ChangesAndTheCommandsASaveSends) {
  struct {
    const char* name;
    void (*edit)(TSettingsModel&);
    bool changed;
    // Commands come in a fixed order: deletions first, then additions, then one setgame per field.
    std::vector<std::string> commands;
  } cases[] = {
      {"nothing", [](TSettingsModel&) {}, false, {}},
      {"a field edited and put back",
       [](TSettingsModel& m) {
         m.Fields[1].Value = "24";
         // Putting back the loaded value cancels the edit, so no command is sent.
         m.Fields[1].Value = "23";
       },
       false,
       {}},
      {"server fields",
       [](TSettingsModel& m) {
         m.Fields[0].Value = "New Name";
         m.Fields[2].Value = "0";
       },
       true,
       {"set Name New Name", "set TelnetEnabled 0"}},
      {"a game field",
       [](TSettingsModel& m) { m.Games[1].Fields[2].Value = "5"; },
       true,
       {"setgame B MaxNodes 5"}},
      {"a game removed", [](TSettingsModel& m) { m.Games[0].Removed = true; }, true, {"delgame A"}},
      {"remove B and add a game: B again, all five fields",
       [](TSettingsModel& m) {
         // Removing B frees its letter, so AddGame reuses it. The save deletes the old B, adds a
         // new one, and then sends all five default fields. The folder is built with the platform
         // path separator.
         m.Games[1].Removed = true;
         EXPECT_EQ(m.Games[static_cast<size_t>(m.AddGame())].Letter, 'B');
       },
       true,
       {"delgame B", "addgame B", "setgame B Name Kelvmoor", std::string("setgame B Dir games") + plat::kPathSep + "B",
        "setgame B MaxNodes 20", "setgame B TimeLimit 60", "setgame B Enabled 1"}},
      {"add then remove is no change",
       [](TSettingsModel& m) {
         // A game both added and removed within one edit never reaches the server, and its edits
         // count for nothing.
         int i = m.AddGame();
         m.Games[static_cast<size_t>(i)].Fields[0].Value = "Edited";
         m.Games[static_cast<size_t>(i)].Removed = true;
       },
       false,
       {}},
      {"a removed game's edits are not sent",
       [](TSettingsModel& m) {
         // A removed loaded game sends only its delgame; its field edits are dropped.
         m.Games[0].Fields[0].Value = "Edited";
         m.Games[0].Removed = true;
       },
       true,
       {"delgame A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSettingsModel m = Loaded();
    c.edit(m);
    EXPECT_EQ(m.Changed(), c.changed);
    EXPECT_EQ(m.SaveCommands(), c.commands);
  }
}

// AddGame returns the index in Games of the game it adds, taking the lowest free letter. With A
// and C loaded, that is B, and then D. When all 26 letters are in use it returns -1.
TEST(SettingsModel, AddGameTakesTheFirstFreeLetter) {
  TSettingsModel m = Loaded({"A", "C"});
  int i = m.AddGame();
  ASSERT_GE(i, 0);
  const TSetGame& g = m.Games[static_cast<size_t>(i)];
  EXPECT_EQ(g.Letter, 'B');
  // The new game's Loaded values equal its defaults. IsNew, not a difference in values, marks it
  // as new.
  EXPECT_TRUE(g.IsNew);
  EXPECT_EQ(g.Fields[0].Value, "Kelvmoor");
  EXPECT_EQ(g.Fields[1].Value, std::string("games") + plat::kPathSep + "B");
  EXPECT_EQ(g.Fields[2].Value, "20");
  EXPECT_EQ(g.Fields[3].Value, "60");
  EXPECT_EQ(g.Fields[4].Value, "1");
  EXPECT_EQ(g.Fields[4].Loaded, "1");
  EXPECT_EQ(m.Games[static_cast<size_t>(m.AddGame())].Letter, 'D');

  std::vector<std::string> all;
  for (char c = 'A'; c <= 'Z'; ++c) all.push_back(std::string(1, c));
  TSettingsModel full = Loaded(all);
  EXPECT_EQ(full.AddGame(), -1);
  // A removed game's letter is free again, so Z can be taken.
  full.Games[25].Removed = true;
  EXPECT_EQ(full.Games[static_cast<size_t>(full.AddGame())].Letter, 'Z');
}

// A field row is two spaces, then the label padded to 32 columns with a dot leader, then the
// value. For "Telnet port" (11 characters) that is 11 + 1 + 19 dots + 1 = 32. A 29-character label
// leaves room for one dot; a 30-character one leaves room for none. A blank value shows "(blank)",
// a yes/no value shows Yes or No, and "(changed)" follows when Value differs from Loaded.
TEST(SettingsModel, RowTexts) {
  TSetField f{"Key", "Telnet port", "", false, "2323", "2323"};
  EXPECT_EQ(FieldRowText(f), "  Telnet port ................... 2323");
  f.Value = "";
  EXPECT_EQ(FieldRowText(f), "  Telnet port ................... (blank)   (changed)");
  TSetField yn{"Key", "Open", "", true, "0", "1"};
  EXPECT_EQ(FieldRowText(yn), "  Open .......................... No   (changed)");
  yn.Value = "1";
  EXPECT_EQ(ShownValue(yn), "Yes");
  TSetField longLabel{"Key", std::string(30, 'L'), "", false, "v", "v"};
  EXPECT_EQ(FieldRowText(longLabel), "  " + std::string(30, 'L') + "  v") << "no dots";
  longLabel.Label = std::string(29, 'L');
  EXPECT_EQ(FieldRowText(longLabel), "  " + std::string(29, 'L') + " . v");

  TSettingsModel m = Loaded({"A"});
  m.Games[0].Fields[0].Value = std::string(40, 'N');
  m.Games[0].Fields[1].Value = "a-very-long-folder-name";
  m.Games[0].Fields[4].Value = "0";
  // A game row cuts the name to 30 characters and the folder to 14 ("a-very-long-fo"). It then
  // shows the node count and minutes, and CLOSED when disabled.
  EXPECT_EQ(GameRowText(m.Games[0]),
            "  Game A  " + std::string(30, 'N') + " a-very-long-fo  20 at once, 60 min  CLOSED");
  // An added game shows "open", followed by "(new)".
  EXPECT_EQ(GameRowText(m.Games[static_cast<size_t>(m.AddGame())]),
            std::string("  Game B  Kelvmoor                       games") + plat::kPathSep +
                "B         20 at once, 60 min  open   (new)");
}

}  // namespace
