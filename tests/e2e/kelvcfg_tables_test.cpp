// kelvcfg's table editors driven over pipes as a remote sysop drives them,
// with the bytes of the override files checked after each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"

namespace e2e {
namespace {

// One row of a table as the list shows it: the name and the numbers after it.
struct TShownRow {
  std::string name;
  std::vector<int64_t> numbers;
};

// Splits a list line "  <n>  <name...> <num> ... <num>" with `count` numbers.
TShownRow ParseRow(const std::string& line, size_t count) {
  TShownRow row;
  std::vector<std::string> w = Words(line);
  if (w.size() < count + 2) return row;
  for (size_t i = 1; i + count < w.size(); ++i) row.name += (i > 1 ? " " : "") + w[i];
  for (size_t i = w.size() - count; i < w.size(); ++i) row.numbers.push_back(std::stoll(w[i]));
  return row;
}

std::string Row(int n, int width) {
  std::string s = std::to_string(n);
  return "  " + std::string(static_cast<size_t>(width) - s.size(), ' ') + s + " ";
}

// trainers.bin: name T(30), weapon T(20), three lines T(50), five I16, I32.
constexpr size_t kMasterSize = 214;
std::string MasterBytes(int level) {
  const std::string n = std::to_string(level);
  return TextField("Trainer " + n, 30) + TextField("Stick " + n, 20) +
         TextField("Beaten " + n, 50) + TextField("Ready &PWE " + n, 50) +
         TextField("Go " + n, 50) + LeInt(100 + level, 2) + LeInt(200 + level, 2) +
         LeInt(level, 2) + LeInt(2 * level, 2) + LeInt(3 * level, 2) + LeInt(1000 * level, 4);
}

TEST(KelvcfgTables, FourMastersShownWithBuiltInRestAndSavedAsEleven) {
  TTempFolder game;
  std::string four;
  for (int level = 1; level <= 4; ++level) four += MasterBytes(level);
  ASSERT_TRUE(game.Write("trainers.bin", four));

  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "4", kTablesMenuEnd));
  ASSERT_TRUE(Step(cfg, "3", kListEnd));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  ASSERT_NE(LineStarting(screen, " KELV 5.02 FP Setup - Masters (Halvard's training)"), "");

  // Levels 1..4 from the file, exactly as the list formats them.
  // (the name column is 30 wide)
  const std::string pad(21, ' ');
  const std::string mine[] = {"   1   Trainer 1" + pad + "   101    201    1    2    3       1000",
                              "   2   Trainer 2" + pad + "   102    202    2    4    6       2000",
                              "   3   Trainer 3" + pad + "   103    203    3    6    9       3000",
                              "   4   Trainer 4" + pad + "   104    204    4    8   12       4000"};
  for (const std::string& line : mine) {
    EXPECT_NE(LineStarting(screen, line), "") << line << "\n" << Visible(cfg.Output());
  }
  // Levels 5..11 are the built-in masters.
  std::vector<TShownRow> builtIn;
  for (int level = 5; level <= 11; ++level) {
    TShownRow r = ParseRow(LineStarting(screen, Row(level, 2) + "  "), 6);
    ASSERT_EQ(r.numbers.size(), 6u) << "level " << level;
    EXPECT_EQ(r.name.find("Trainer"), std::string::npos);
    builtIn.push_back(r);
  }
  EXPECT_EQ(LineStarting(screen, "  12 "), "");

  ASSERT_TRUE(Step(cfg, "s", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  Saved " + game.Path("trainers.bin") + "\r\n"), std::string::npos);
  const std::string saved = game.Read("trainers.bin");
  ASSERT_EQ(saved.size(), 11 * kMasterSize);
  EXPECT_EQ(saved.substr(0, four.size()), four) << "the file's masters are written back as read";
  for (size_t k = 4; k < 11; ++k) {
    const std::string rec = saved.substr(k * kMasterSize, kMasterSize);
    const TShownRow& shown = builtIn[k - 4];
    // The list shows the name whole (its column is the field's 30).
    EXPECT_EQ(TextAt(rec, 0, 30), shown.name) << "record " << k;
    const int64_t numbers[] = {LeIntAt(rec, 200, 2, true), LeIntAt(rec, 202, 2, true),
                               LeIntAt(rec, 204, 2, true), LeIntAt(rec, 206, 2, true),
                               LeIntAt(rec, 208, 2, true), LeIntAt(rec, 210, 4, true)};
    EXPECT_EQ(std::vector<int64_t>(numbers, numbers + 6), shown.numbers) << "record " << k;
    EXPECT_NE(TextAt(rec, 30, 20), "") << "a weapon is written for master " << k + 1;
  }

  // Saving stays in the list; nothing is left unsaved, so Q leaves at once.
  ASSERT_TRUE(Step(cfg, " ", "Masters (Halvard's training)"));
  ASSERT_TRUE(Step(cfg, "q", kTablesMenuEnd));
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  EXPECT_EQ(cfg.Output().find("Save changes first?"), std::string::npos);
  EXPECT_EQ(game.Read("trainers.bin"), saved);
}

TEST(KelvcfgTables, WeaponsTitleBeforeAndAfterAnEditThenSavedAndRestored) {
  TTempFolder game;
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "4", kTablesMenuEnd));
  ASSERT_TRUE(Step(cfg, "1", kListEnd));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, " KELV 5.02 FP Setup - Weapons (built-in defaults) "), "");
  EXPECT_NE(LineStarting(screen, "   #  Name                      Price         Strength"), "");
  std::vector<TShownRow> rows;
  for (int n = 1; n <= 15; ++n) {
    TShownRow r = ParseRow(LineStarting(screen, Row(n, 2) + " "), 2);
    ASSERT_EQ(r.numbers.size(), 2u) << "row " << n;
    rows.push_back(r);
  }

  ASSERT_TRUE(Step(cfg, "e", "  Item number (1..15): "));
  ASSERT_TRUE(Step(cfg, "\r", kFieldsEnd));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), " KELV 5.02 FP Setup - Weapons #1 "), "");
  ASSERT_TRUE(Step(cfg, "1", "  Name: "));
  ASSERT_TRUE(Step(cfg, "Twig\r", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "q", kListEnd));
  screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, " KELV 5.02 FP Setup - Weapons (custom: weapon.bin) "), "")
      << "unsaved changes make the table custom";
  EXPECT_EQ(ParseRow(LineStarting(screen, "   1  "), 2).name, "Twig");
  EXPECT_FALSE(game.Exists("weapon.bin")) << "nothing is written before S";

  ASSERT_TRUE(Step(cfg, "s", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  Saved " + game.Path("weapon.bin")), std::string::npos);
  const std::string saved = game.Read("weapon.bin");
  ASSERT_EQ(saved.size(), 15u * 28u);
  rows[0].name = "Twig";
  for (size_t k = 0; k < 15; ++k) {
    const std::string rec = saved.substr(k * 28, 28);
    EXPECT_EQ(rec.substr(0, 20), TextField(rows[k].name, 20)) << "record " << k;
    EXPECT_EQ(rec.substr(20), LeInt(rows[k].numbers[0], 4) + LeInt(rows[k].numbers[1], 4))
        << "record " << k;
  }

  // S leaves for the tables menu; back in, the file makes the table custom.
  ASSERT_TRUE(Step(cfg, " ", kTablesMenuEnd));
  ASSERT_TRUE(Step(cfg, "1", "Weapons (custom: weapon.bin)"));
  ASSERT_TRUE(Step(cfg, "r", "Delete weapon.bin and use the built-in table? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", kTablesMenuEnd));
  EXPECT_FALSE(game.Exists("weapon.bin"));
  ASSERT_TRUE(Step(cfg, "1", "Weapons (built-in defaults)"));
  ASSERT_TRUE(Step(cfg, "q", kTablesMenuEnd));
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

TEST(KelvcfgTables, DragonEditAnsweredNoLeavesTheFile) {
  TTempFolder game;
  // dragon.bin: name T(60), strength, gold I32, weapon T(60), experience,
  // hit points I32, death line T(100).
  const std::string dragon = TextField("`4Old Smoulder", 60) + LeInt(3000, 4) + LeInt(10, 4) +
                             TextField("Breath", 60) + LeInt(5, 4) + LeInt(20000, 4) +
                             TextField("It falls.", 100);
  ASSERT_EQ(dragon.size(), 236u);
  ASSERT_TRUE(game.Write("dragon.bin", dragon));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "4", kTablesMenuEnd));
  ASSERT_TRUE(Step(cfg, "5", kFieldsEnd));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  // Values start at column 34 of the label; the name without its colour code.
  EXPECT_NE(LineStarting(screen, "  [1] Name" + std::string(30, ' ') + "Old Smoulder"), "");
  EXPECT_NE(LineStarting(screen, "  [4] Strength" + std::string(26, ' ') + "3000"), "");
  ASSERT_TRUE(Step(cfg, "4", "  Strength (1..2000000000): "));
  ASSERT_TRUE(Step(cfg, "4000\r", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "q", "  Save to dragon.bin? (y/N) "));
  ASSERT_TRUE(Step(cfg, "n", kTablesMenuEnd));
  EXPECT_EQ(game.Read("dragon.bin"), dragon);
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

}  // namespace
}  // namespace e2e
