// The built-in masters of Halvard's training ground, one per level 1..11.
// A player of level L challenges master L to reach level L + 1. Each master
// is a match for a well-equipped player of that level (all below the
// dragon); the experience needed grows by about three times a level.
#include "setup/kelvrec/stock.h"

namespace {

// One master as written in the table. The six numbers follow the order of the last member line, so
// Pell the Drillmaster's 12, 15, 12, 5, 3, 120 are strength 12, hitPoints 15, hpGained 12,
// strGained 5, defGained 3 and expNeeded 120.
struct TMasterRow {
  const char* name;
  const char* weapon;
  const char* beaten;
  const char* ready1;
  const char* ready2;
  int64_t strength, hitPoints, hpGained, strGained, defGained, expNeeded;
};

// Row i is the master of level i + 1. Strength and hit points rise from 12 and 15 to 1350 and
// 2800, all under the dragon's 2000 strength. expNeeded runs 120, 450, 1300, 3800 and on to
// 7000000, about three times a row.
const TMasterRow kMasters[kMasterRows] = {
    {"Pell the Drillmaster", "Quarterstaff", "Ha! You'll do. Off with you, level two.",
     "A &PWE? Fine. Show me your stance.", "Feet apart. Eyes on me. Begin!", 12, 15, 12, 5, 3, 120},
    {"Wenna Quickstep", "Twin Daggers", "Faster than you look. Well fought.",
     "Can your &PWE keep up with my feet?", "Try to land one blow. Just one.", 22, 32, 16, 8, 5,
     450},
    {"Old Corvin", "Walking Cane", "My old bones concede. You have earned it.",
     "Don't let the cane fool you, &PWE or no.",
     "I was beating pups like you before you were born.", 38, 60, 22, 12, 8, 1300},
    {"Brother Ashdown", "Iron Flail", "The abbey will hear of you. Go in peace.",
     "Lay down that &PWE and pray... no? Then fight.", "May the stronger spirit prevail.", 62, 105,
     30, 18, 12, 3800},
    {"Isolde of the Marches", "Lance", "Yield! I yield. You ride well on foot.",
     "The marches bred me hard. Is your &PWE hard too?", "Guard yourself, stranger.", 100, 180, 40,
     26, 18, 11000},
    {"Tamsin Greyhelm", "Greataxe", "A clean win. Wear the grey with pride.",
     "I have split shields thicker than your &PWE.", "Come, then. Let us see your mettle.", 160,
     300, 55, 38, 26, 32000},
    {"Ruarc the Unbowed", "Bare Knuckles", "I bow. First time in twenty years.",
     "Put away that &PWE. Or don't. It won't help.", "No one has made me kneel. Yet.", 250, 480, 75,
     55, 38, 95000},
    {"Dame Ysolt", "Rapier", "Touche, and again touche. Splendid.",
     "En garde! A &PWE is so very... rustic.", "Let us dance, you and I.", 390, 760, 100, 80, 55,
     280000},
    {"Fenwick Ironjaw", "Warhammer", "You broke my jaw again. I like you.",
     "I'll flatten you and your &PWE together.", "Iron jaw, iron will, iron hammer.", 600, 1200,
     135, 115, 80, 820000},
    {"Morvaine the Silent", "Shadow Blade", "...Well done. Go.", "...Your &PWE. Show me.", "...",
     900, 1850, 180, 165, 115, 2400000},
    {"Halvard's Champion", "Sunsteel Sword", "Halvard taught you well. Only the wyrm remains.",
     "Many have raised a &PWE against me. Few twice.", "Earn the last lesson, if you can.", 1350,
     2800, 240, 235, 165, 7000000},
};

}  // namespace

// Built once, on the first call, and then shared: every caller gets the same vector, in table
// order, so index 0 is level 1. Each text field is copied from the row's pointer into the record's
// own string, with beaten going to beatenLine and ready1 and ready2 to readyLine1 and readyLine2.
const std::vector<TTrainerRec>& StockMasters() {
  static const std::vector<TTrainerRec> rows = [] {
    std::vector<TTrainerRec> out;
    for (const TMasterRow& r : kMasters) {
      TTrainerRec rec;
      rec.name = r.name;
      rec.weapon = r.weapon;
      rec.beatenLine = r.beaten;
      rec.readyLine1 = r.ready1;
      rec.readyLine2 = r.ready2;
      rec.strength = r.strength;
      rec.hitPoints = r.hitPoints;
      rec.hpGained = r.hpGained;
      rec.strGained = r.strGained;
      rec.defGained = r.defGained;
      rec.expNeeded = r.expNeeded;
      out.push_back(rec);
    }
    return out;
  }();
  return rows;
}
