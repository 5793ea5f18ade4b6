/*
 * Draws the town square and sends each menu key to the place it names, coming back to the square
 * when that place returns. The loop checks for death before every redraw, so a player killed
 * elsewhere stops at the square. It ends on Q, or on any key the switch does not list.
 */
#include "game/town.h"

#include "common/text.h"
#include "game/forest.h"
#include "game/lists.h"
#include "game/master.h"
#include "game/shops.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

long long LL(int64_t v) { return static_cast<long long>(v); }

void ShowSquare(TGame& g) {
  const std::string rule = "  `8" + std::string(58, '-') + "`7";
  g.io.ClearScreen();
  g.io.Line("  `%Kelvmoor`7, the town square" + std::string(24, ' ') + "Day " +
            std::to_string(g.today));
  g.io.Line(rule);
  g.io.Line("  `$(F)`7orest, the Thornwood        `$(S)`7tats");
  g.io.Line("  `$(W)`7eapons at Brannoc's         `$(L)`7ist of players");
  g.io.Line("  `$(A)`7rmour at Sefa's             `$(H)`7ealer's hut");
  g.io.Line("  `$(M)`7aster's training ground     `$(Q)`7uit to the menu");
  g.io.Line(rule);
  // The shared state is read on every redraw, so a hero recorded by another node shows the next
  // time the square is drawn.
  g.io.Line("  `7Latest hero: `%" + ReadState(g.folder).latestHero + "`7");
  std::string status = Format("  `7HP `0%lld`7/`0%lld`7   Gold `$%lld`7   Fights left `0%lld`7",
                              LL(g.player.hitPoints), LL(g.player.maxHitPoints),
                              LL(g.player.gold), LL(g.player.forestFights));
  const int64_t minutes = g.io.MinutesLeft();
  // The minutes column is shown only when MinutesLeft reports zero or more.
  if (minutes >= 0) status += Format("   Minutes left `0%lld`7", LL(minutes));
  g.io.Line(status);
  g.io.Write("  `7Your choice: ");
}

}  // namespace

void Town(TGame& g) {
  while (g.Live()) {
    if (g.player.dead) {
      g.io.Line();
      g.io.Line("  `@You are dead.`7 The town's bells toll for you until tomorrow.");
      g.io.Pause();
      return;
    }
    ShowSquare(g);
    switch (g.io.ReadChoice("FWAMSLHQ")) {
      case 'F':
        Forest(g);
        break;
      case 'W':
        GearShop(g, TWeapArmKind::Weapons);
        break;
      case 'A':
        GearShop(g, TWeapArmKind::Armours);
        break;
      case 'M':
        MasterHall(g);
        break;
      case 'S':
        ShowStats(g);
        break;
      case 'L':
        ListPlayers(g);
        break;
      case 'H':
        Healer(g);
        break;
      default:  // Q, or the visit ended
        return;
    }
  }
}
