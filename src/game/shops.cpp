/*
 * Runs the two gear shops and the healer as loops that redraw, take one choice and pause, until
 * the player leaves or the visit ends. GearShop reloads the chosen table into g.tables and then
 * binds references to the player's matching number and name fields. Buy, which both shops share,
 * therefore updates whichever slot the shop sells. Each purchase or heal takes gold from the
 * in-memory player and saves at once.
 */
#include "game/shops.h"

#include <algorithm>

#include "common/text.h"
#include "game/colours.h"

namespace {

// Holds the words that differ between the weapon and armour shops, so that one set of screens
// serves both.
struct TShopWords {
  const char* title;
  const char* keeper;
  const char* item;  // column header and "a ..."
  const char* bonus;
};

const TShopWords kWeaponWords = {"Brannoc's Weapons", "Brannoc", "Weapon", "Strength"};
const TShopWords kArmourWords = {"Sefa's Armour", "Sefa", "Armour", "Defence"};

long long LL(int64_t v) { return static_cast<long long>(v); }

void ShowStock(TGame& g, const TShopWords& w, const std::vector<TWeapArmRec>& rows) {
  g.io.ClearScreen();
  g.io.Line("  `$" + PadVisible(w.title, 40) + "`7Gold: `$" + std::to_string(g.player.gold) + "`7");
  g.io.Line();
  g.io.Line(std::string("  `0 #  ") + PadVisible(w.item, 22) + "      Price  " + w.bonus + "`7");
  // Row 0 is neither listed nor sold. Numbering starts at 1 to match the choices GearShop accepts.
  for (size_t n = 1; n < rows.size(); ++n) {
    g.io.Line(Format("  `7%2d  ", static_cast<int>(n)) + PadVisible(rows[n].name, 22) + "`7" +
              Format("%11lld  %+7lld", LL(rows[n].price), LL(rows[n].bonus)));
  }
}

void Buy(TGame& g, const TShopWords& w, const std::vector<TWeapArmRec>& rows, int64_t& num,
         std::string& name, int64_t choice) {
  // choice has already been checked against the table size by GearShop.
  const TWeapArmRec& item = rows[static_cast<size_t>(choice)];
  if (choice == num) {
    g.io.Line("  `7" + std::string(w.keeper) + ": \"You already have one of those.\"");
    return;
  }
  // The carried item's trade-in value counts towards the price: an item priced 500, with a carried
  // item priced 300, costs 350. The cost never goes below 0 when the trade-in exceeds the price.
  const int64_t tradeIn = TradeInValue(rows, num);
  const int64_t cost = std::max<int64_t>(item.price - tradeIn, 0);
  if (cost > g.player.gold) {
    g.io.Line("  `7" + std::string(w.keeper) + ": \"Come back when your purse is heavier.\"");
    return;
  }
  // The question shows the full price and the trade-in separately, while the gold taken is their
  // difference.
  std::string question = "  `7Buy " + item.name + "`7 for `$" + std::to_string(item.price) + "`7";
  if (tradeIn > 0) question += " less `$" + std::to_string(tradeIn) + "`7 for your " + name + "`7";
  if (!g.io.AskYesNo(question + "?")) return;
  g.player.gold -= cost;
  // num and name refer to the player's own fields, so this changes the item carried in g.player.
  num = choice;
  name = item.name;
  g.Save();
  g.io.Line("  `7" + std::string(w.keeper) + ": \"A fine choice. Use it well.\"");
}

}  // namespace

void GearShop(TGame& g, TWeapArmKind kind) {
  const bool weapons = kind == TWeapArmKind::Weapons;
  const TShopWords& w = weapons ? kWeaponWords : kArmourWords;
  std::vector<TWeapArmRec>& rows = weapons ? g.tables.weapons : g.tables.armours;
  // Reloaded into g.tables, so the stats screen, which reads g.tables, also sees the reloaded
  // rows.
  rows = LoadWeapArmTable(g.folder, kind);
  int64_t& num = weapons ? g.player.weaponNum : g.player.armourNum;
  std::string& name = weapons ? g.player.weaponName : g.player.armourName;
  while (g.Live()) {
    ShowStock(g, w, rows);
    g.io.Line();
    g.io.Line("  `7You have: " + name + "`7" +
              (TradeInValue(rows, num) > 0
                   ? " (" + std::string(w.keeper) + " gives " +
                         std::to_string(TradeInValue(rows, num)) + " for it)"
                   : ""));
    g.io.Write("  `7Buy which number (Enter leaves)? ");
    int64_t choice = 0;
    // When ReadNumber reports no number, the shop is left at once, without the pause.
    if (!g.io.ReadNumber(&choice, 2)) return;
    if (choice < 1 || choice >= static_cast<int64_t>(rows.size())) {
      g.io.Line("  `7" + std::string(w.keeper) + ": \"I have nothing by that number.\"");
    } else {
      Buy(g, w, rows, num, name, choice);
    }
    g.io.Pause();
  }
}

void Healer(TGame& g) {
  while (g.Live()) {
    g.io.ClearScreen();
    g.io.Line("  `0Mother Aldith's Hut`7");
    g.io.Line();
    const int64_t price = HealPricePerPoint(g.player);
    const int64_t missing = std::max<int64_t>(g.player.maxHitPoints - g.player.hitPoints, 0);
    g.io.Line(Format("  `7Hit points `0%lld`7 of `0%lld`7.  Gold: `$%lld`7.  Healing costs %lld "
                     "gold a point.",
                     LL(g.player.hitPoints), LL(g.player.maxHitPoints), LL(g.player.gold),
                     LL(price)));
    // A player already at full health is sent away without a menu.
    if (missing == 0) {
      g.io.Line("  `7Aldith: \"Not a scratch on you. Off you go.\"");
      g.io.Pause();
      return;
    }
    g.io.Line();
    g.io.Line(Format("  `$(H)`7eal every wound (%lld gold)", LL(missing * price)));
    g.io.Line("  `$(R)`7eturn to town");
    g.io.Write("  `7Your choice: ");
    if (g.io.ReadChoice("HR\r\x1b") != 'H') return;
    // Heals only what the purse covers: 30 points missing at 4 gold a point, with 50 gold on hand,
    // mends 12 points for 48 gold.
    const int64_t points = std::min(missing, g.player.gold / price);
    if (points == 0) {
      g.io.Line("  `7Aldith: \"No coin, no cure, dearie.\"");
      g.io.Pause();
      return;
    }
    g.player.gold -= points * price;
    g.player.hitPoints += points;
    g.Save();
    g.io.Line(Format("  `7Aldith's salves mend %lld hit points.", LL(points)));
    g.io.Pause();
  }
}
