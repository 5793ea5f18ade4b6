/*
 * Draws two screens from the player record and the roster. ShowStats prints the current player's
 * numbers, including attack and guard worked out from the gear tables in g.tables. ListPlayers
 * reads every live record, ranks the records with RankPlayers and prints one line per player. Both
 * screens end with a pause, and neither writes anything back.
 */
#include "game/lists.h"

#include <algorithm>

#include "common/text.h"
#include "game/colours.h"
#include "game/roster.h"

namespace {

long long LL(int64_t v) { return static_cast<long long>(v); }

// Pads the label to 26 columns so that every value starts in the same column whatever the label's
// length.
std::string Row(const char* label, const std::string& value) {
  return std::string("  `7") + PadVisible(label, 26) + "`!" + value + "`7";
}

// The %+ format always shows the sign: a bonus of 5 prints as "(+5)" and -2 as "(-2)".
std::string GearText(const std::string& name, int64_t bonus) {
  return name + "`7 (" + Format("%+lld", LL(bonus)) + ")";
}

}  // namespace

void ShowStats(TGame& g) {
  const TPlayerRec& p = g.player;
  g.io.ClearScreen();
  g.io.Line("  `%" + p.name + "`7, level " + std::to_string(p.level) +
            (p.sex == "F" ? ", a woman of " : ", a man of ") + "Kelvmoor");
  g.io.Line();
  g.io.Line(Row("Experience", std::to_string(p.experience)));
  g.io.Line(Row("Hit points", Format("%lld of %lld", LL(p.hitPoints), LL(p.maxHitPoints))));
  g.io.Line(Row("Strength", Format("%lld, attack %lld", LL(p.strength),
                                   LL(AttackPower(p, g.tables.weapons)))));
  g.io.Line(Row("Defence", Format("%lld, guard %lld", LL(p.defence),
                                  LL(DefencePower(p, g.tables.armours)))));
  g.io.Line(Row("Weapon", GearText(p.weaponName, GearBonus(g.tables.weapons, p.weaponNum))));
  g.io.Line(Row("Armour", GearText(p.armourName, GearBonus(g.tables.armours, p.armourNum))));
  g.io.Line(Row("Gold on hand", std::to_string(p.gold)));
  g.io.Line(Row("Gems", std::to_string(p.gems)));
  g.io.Line(Row("Forest fights left today", std::to_string(p.forestFights)));
  g.io.Line(Row("Dragon kills", std::to_string(p.dragonKills)));
  // Guards the lookup so that a level of 0, or one beyond the master table, leaves out the Next
  // level row instead of indexing out of range. Level 3 reads masters[2].
  if (p.level >= 1 && p.level <= static_cast<int64_t>(g.tables.masters.size())) {
    const TTrainerRec& m = g.tables.masters[static_cast<size_t>(p.level - 1)];
    // When the player is not ready, the shortfall is expNeeded minus experience: 500 needed with
    // 320 earned shows "180 more experience".
    g.io.Line(Row("Next level", MasterIsReady(p, m)
                                    ? std::string("ready for your master")
                                    : Format("%lld more experience",
                                             LL(m.expNeeded - p.experience))));
  }
  g.io.Line(Row("Game day", std::to_string(g.today)));
  g.io.Line();
  g.io.Pause();
}

// Takes the list by value and sorts that copy. stable_sort keeps players with equal experience in
// their input order, which is record order when the list comes from LivePlayers.
std::vector<TPlayerRec> RankPlayers(std::vector<TPlayerRec> players) {
  std::stable_sort(players.begin(), players.end(), [](const TPlayerRec& a, const TPlayerRec& b) {
    return a.experience > b.experience;
  });
  return players;
}

void ListPlayers(TGame& g) {
  const std::vector<TPlayerRec> players = RankPlayers(LivePlayers(g.folder));
  g.io.ClearScreen();
  g.io.Line("  `%The Heroes of Kelvmoor`7");
  g.io.Line();
  g.io.Line("  `0Name                  Level  Experience  Status`7");
  for (const TPlayerRec& p : players) {
    // Our own line shows the visit's numbers, which may be ahead of the file.
    const TPlayerRec& shown = p.recNo == g.player.recNo ? g.player : p;
    std::string status = shown.dead ? "`@slain" : "`0alive";
    if (shown.onNow) status += "`$ on now";
    // The name is padded to 20 columns, and the level and experience are right-aligned in 5 and 10
    // columns so they sit under the header.
    g.io.Line("  `!" + PadVisible(shown.name, 20) +
              Format("`7  %5lld  %10lld  ", LL(shown.level), LL(shown.experience)) + status +
              "`7");
  }
  g.io.Line();
  g.io.Pause();
}
