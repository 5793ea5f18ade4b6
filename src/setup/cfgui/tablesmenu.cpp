/*
 * Shows the game tables menu in a loop and hands each number key to its table's editor. When that
 * editor returns, the menu is drawn again. Q, Escape or Enter leave the menu; any other key simply
 * redraws it.
 */
#include "setup/cfgui/tablesmenu.h"

#include <string>

#include "setup/cfgui/masteredit.h"
#include "setup/cfgui/monsteredit.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgui/tableshow.h"
#include "setup/cfgui/weaparmedit.h"

void EditGameTables(TGameFolder& game) {
  for (;;) {
    Title("Edit Game Tables");
    SayLn("  Edits are saved as override files in the game directory; kelv.js reads the", kColDim);
    SayLn("  same files, so a shared game directory works with both.", kColDim);
    SayLn();
    MenuRow("1", "Weapons (Brannoc's)");
    MenuRow("2", "Armour (Sefa's)");
    MenuRow("3", "Masters (Halvard's training)");
    MenuRow("4", "Forest monsters");
    MenuRow("5", "The Gravewyrm");
    MenuRow("Q", "Back");
    std::string key = ReadChoice();
    if (IsLeaveKey(key)) return;
    // Weapons and armour share one editor, which is told the kind to edit.
    if (key == "1") EditWeapArm(game, TWeapArmKind::Weapons);
    if (key == "2") EditWeapArm(game, TWeapArmKind::Armours);
    if (key == "3") EditMasters(game);
    if (key == "4") EditMonsters(game);
    if (key == "5") EditDragon(game);
  }
}
