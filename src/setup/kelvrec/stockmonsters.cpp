// The built-in forest monsters, 11 to a level (10 on level 12), and the
// dragon. Names and texts are listed here; the numbers come from one curve
// per column: each level multiplies strength by 1.6, hit points by 1.65, gold
// by 2.3 and experience by 2.5 (level 12 stays below the dragon's strength), and within a level the
// eleven monsters spread from 0.8 to 1.2 times the level's middle value.
#include <cmath>

#include "setup/kelvrec/stock.h"

namespace {

// Holds only a monster's texts. Its four numbers are not stored; Curve computes them from the
// monster's index.
struct TMonsterRow {
  const char* name;
  const char* weapon;
  const char* death;
};

// Rows are in level order, 11 to a level, so a row's position alone gives its level and its place
// within the level. Level 12 has 10 rows, making 131 in all. Adding or removing a row shifts the
// level and place of every later row.
const TMonsterRow kMonsters[kMonsterRows] = {
    // Level 1
    {"Mud Grub", "Slimy Mandibles", "The grub bursts with a wet pop."},
    {"Thornrat", "Barbed Tail", "The thornrat squeals once and lies still."},
    {"Bog Toad", "Sticky Tongue", "The toad croaks its last croak."},
    {"Crazed Squirrel", "Tiny Claws", "The squirrel drops its acorn, and then itself."},
    {"Stray Cur", "Yellow Teeth", "The cur whimpers off into the ferns to die."},
    {"Gutter Imp", "Rusty Fork", "The imp vanishes in a puff of foul smoke."},
    {"Moss Beetle", "Pincers", "You crack the beetle's shell."},
    {"Cutpurse Lad", "Bent Knife", "The lad drops your purse and his own."},
    {"Puddle Slime", "Acid Splash", "The slime soaks into the ground."},
    {"Owlbat", "Hooked Beak", "The owlbat flaps once more and falls."},
    {"Burrow Weasel", "Needle Teeth", "The weasel goes limp in the grass."},
    // Level 2
    {"Ragged Bandit", "Notched Sword", "The bandit gasps, \"Not... for a few coins...\""},
    {"Sporeling", "Choking Spores", "The sporeling crumbles into dust."},
    {"Thicket Boar", "Tusks", "The boar crashes down among the brambles."},
    {"Grave Robber", "Shovel", "The robber falls into a grave of his own digging."},
    {"Spitting Newt", "Venom Spit", "The newt shrivels and stops spitting."},
    {"Briar Wolf", "Thorny Fangs", "The wolf howls once and is silent."},
    {"Hedge Goblin", "Sharpened Stake", "The goblin curses you in its own tongue and dies."},
    {"Crow Swarm", "A Hundred Beaks", "The crows scatter, leaving their dead behind."},
    {"Lost Drunkard", "Broken Bottle", "The drunkard falls asleep. Forever."},
    {"Nettle Sprite", "Stinging Dust", "The sprite's light winks out."},
    {"Pit Viper", "Fangs", "The viper coils up and dies."},
    // Level 3
    {"Bandit Archer", "Short Bow", "The archer's last arrow flies wide."},
    {"Cave Bear Cub", "Clumsy Paws", "The cub whimpers for a mother who does not come."},
    {"Marsh Hag", "Withered Claws", "The hag cackles one last time and sinks into the mud."},
    {"Bone Walker", "Its Own Femur", "The bones clatter apart."},
    {"Gloom Moth", "Blinding Wings", "The moth's wings fold for good."},
    {"Feral Hunter", "Hunting Spear", "The hunter becomes the hunted, and then the dead."},
    {"Hobgoblin Scout", "Spiked Buckler", "The scout will report nothing now."},
    {"Stone Crab", "Crushing Claw", "You pry the crab open. Lunch?"},
    {"Ash Kobold", "Smouldering Torch", "The kobold's torch gutters out with it."},
    {"Thorn Dryad", "Whipping Vines", "The dryad withers back into her tree."},
    {"Dire Badger", "Digging Claws", "The badger finally gives up."},
    // Level 4
    {"Orc Raider", "Jagged Cleaver", "The orc falls with a grunt of surprise."},
    {"Wailing Shade", "Freezing Touch", "The shade's wail fades into the wind."},
    {"Tusked Hog", "Gouging Tusks", "The hog squeals and topples."},
    {"Fen Lurker", "Drowning Grip", "The lurker slides back into the black water."},
    {"Rogue Knight", "Stolen Longsword", "The knight dies without his honour."},
    {"Copper Golem", "Green Fists", "The golem grinds to a halt, its runes dark."},
    {"Blight Spider", "Rotting Bite", "The spider curls its legs and dies."},
    {"Wood Troll", "Uprooted Sapling", "The troll topples like a felled oak."},
    {"Ember Hound", "Burning Jaws", "The hound's fire goes out."},
    {"Mad Hermit", "Gnarled Staff", "The hermit mutters something wise and dies."},
    {"Gnoll Brute", "Flail of Bones", "The gnoll yelps and falls."},
    // Level 5
    {"Ogre Thug", "Iron-bound Club", "The ogre falls, and the ground shakes."},
    {"Barrow Wight", "Grave Blade", "The wight returns to its barrow for good."},
    {"Venomtail", "Scorpion Sting", "The venomtail's sting twitches, then stops."},
    {"Moor Banshee", "Death Shriek", "The banshee's shriek ends in a sigh."},
    {"Mercenary Captain", "Broadsword", "The captain will not be paid this time."},
    {"Clay Colossus", "Crushing Fists", "The colossus cracks and crumbles."},
    {"Hill Giant Youth", "Tree Trunk", "The young giant falls and cries for his mother."},
    {"Razorwing", "Bladed Feathers", "The razorwing spirals to the ground."},
    {"Fungal Horror", "Poison Tendrils", "The horror rots away before your eyes."},
    {"Cursed Ranger", "Black Arrows", "The ranger's curse is lifted at last."},
    {"Ironhide Boar", "Steel Tusks", "Even iron hide has its limits."},
    // Level 6
    {"Swamp Troll", "Mossy Maul", "The troll sinks into the swamp, bubbling."},
    {"Nightstalker", "Silent Claws", "The nightstalker fades with the shadows."},
    {"Gargoyle", "Stone Talons", "The gargoyle shatters into gravel."},
    {"Witch of the Bent Oak", "Hex Bolts", "The witch screams and burns to ash."},
    {"Ghoul Pack", "Filthy Claws", "The last ghoul falls upon the others."},
    {"Wolf Lord", "Alpha's Fangs", "The pack will need a new lord."},
    {"Fallen Paladin", "Tarnished Holy Sword", "The paladin whispers a prayer and dies in peace."},
    {"Shardback Lizard", "Crystal Spines", "The lizard's shards dim and crack."},
    {"Dusk Harpy", "Rending Talons", "The harpy shrieks and plummets."},
    {"Bramble Behemoth", "Thorned Limbs", "The behemoth collapses into a heap of briars."},
    {"Mire Serpent", "Crushing Coils", "The serpent uncoils and lies still."},
    // Level 7
    {"Minotaur", "Double Axe", "The minotaur bellows and falls to its knees."},
    {"Frost Wraith", "Icy Grasp", "The wraith melts into mist."},
    {"Cave Giant", "Stalactite Club", "The giant falls and the cave echoes."},
    {"Bog Mummy", "Peat-stained Wraps", "The mummy unravels into the mud."},
    {"Cinder Drake", "Fiery Breath", "The drake's fire dies in its throat."},
    {"Deathwatch Ogre", "Executioner's Axe", "The ogre's watch is over."},
    {"Stonehide Basilisk", "Petrifying Gaze", "The basilisk turns its gaze inward and stills."},
    {"Black Rider", "Cruel Lance", "The rider falls; the horse runs on alone."},
    {"Plague Bearer", "Festering Touch", "The bearer falls, and the flies with it."},
    {"Tomb Knight", "Ancient Blade", "The knight lies down in his tomb once more."},
    {"Howling Yeti", "Frozen Fists", "The yeti's howl turns to a whimper."},
    // Level 8
    {"Manticore", "Spiked Tail", "The manticore roars its last."},
    {"Shadow Weaver", "Web of Night", "The weaver's threads come undone."},
    {"Storm Giant", "Lightning Spear", "The giant falls like thunder."},
    {"Lich Acolyte", "Necrotic Bolt", "The acolyte's master will be displeased."},
    {"Magma Elemental", "Molten Fists", "The elemental cools into black rock."},
    {"Iron Sentinel", "Halberd", "The sentinel's watch ends with a clang."},
    {"Chimera", "Three Heads", "All three heads fall silent."},
    {"Dread Huntress", "Barbed Net", "The huntress falls into her own net."},
    {"Grave Titan", "Tombstone Hammer", "The titan crumbles into a field of graves."},
    {"Hydra Hatchling", "Snapping Heads", "No heads grow back this time."},
    {"Mountain Wyvern", "Venom Barb", "The wyvern tumbles down the slope."},
    // Level 9
    {"Bone Dragon Whelp", "Skeletal Jaws", "The whelp's bones scatter in the wind."},
    {"Vampire Count", "Crimson Rapier", "The count turns to dust with a hiss."},
    {"Abyssal Hound", "Hellish Jaws", "The hound returns to the pit that spawned it."},
    {"Frost Giant Jarl", "Glacier Axe", "The jarl falls, and the snow covers him."},
    {"Sand Wurm", "Grinding Maw", "The wurm burrows no more."},
    {"Sorcerer of Veils", "Illusory Blades", "The sorcerer's last illusion is his life."},
    {"Fire Giant", "Burning Greatsword", "The giant's flames sputter out."},
    {"Nightmare Steed", "Flaming Hooves", "The steed gallops back into bad dreams."},
    {"Crypt Lord", "Soul Scythe", "The crypt lord's reign ends."},
    {"Thunderbird", "Storm Wings", "The thunderbird's cry fades to a rumble."},
    {"Ancient Treant", "Crushing Boughs", "The treant settles, and takes root forever."},
    // Level 10
    {"Elder Basilisk", "Stone Gaze", "The basilisk's eyes glaze over."},
    {"Demon Knight", "Hellforged Blade", "The demon knight burns away."},
    {"Kraken Spawn", "Slimy Tentacles", "The spawn slithers into a pool and dies."},
    {"Storm Wyvern", "Lightning Barb", "The wyvern falls in a burst of sparks."},
    {"Obsidian Golem", "Glass Fists", "The golem shatters into a thousand shards."},
    {"Lich Lord", "Staff of Bones", "The lich lord's phylactery cracks."},
    {"Sphinx of Riddles", "Lion's Claws", "The sphinx sighs, \"You solved the last riddle.\""},
    {"Void Reaver", "Nullblade", "The reaver is swallowed by its own void."},
    {"Hellfire Beast", "Infernal Breath", "The beast's fire is quenched."},
    {"Rune Giant", "Runed Greatclub", "The giant's runes flicker and die."},
    {"Blood Hydra", "Seven Heads", "The hydra's seventh head falls last."},
    // Level 11
    {"Pit Fiend", "Barbed Whip", "The fiend returns to the pit, screaming."},
    {"Behemoth", "Trampling Feet", "The behemoth falls, and the forest shakes."},
    {"Dracolich", "Deathly Breath", "The dracolich crumbles into dust and old scales."},
    {"Titan Warlord", "Warlord's Glaive", "The warlord's army will wait in vain."},
    {"Forest Leviathan", "Gaping Maw", "The leviathan sinks into the earth."},
    {"Archmage Gone Mad", "Wild Magic", "The archmage laughs, and is gone."},
    {"Deathmask Wraith", "Soul Drain", "The mask clatters to the ground, empty."},
    {"Phoenix of Ruin", "Ash Storm", "The phoenix burns out. It does not rise."},
    {"Star Devourer", "Gravity Crush", "The devourer collapses into itself."},
    {"Gorgon Queen", "Serpent Hair", "The queen's serpents hiss their last."},
    {"Iron Leviathan", "Steam Cannon", "The leviathan's boilers burst."},
    // Level 12
    {"Shadow Dragon", "Darkfire Breath", "The shadow dragon dissolves into night."},
    {"Demon Prince", "Crown of Horns", "The prince's crown rolls away."},
    {"Elder Titan", "Mountain Fist", "The titan falls, and the forest goes quiet."},
    {"The Hollow King", "Empty Crown", "The Hollow King's armour falls empty."},
    {"Worldroot Horror", "Root Tendrils", "The horror withers down to its roots."},
    {"Chaos Wyrm", "Warping Breath", "The wyrm's chaos settles into order."},
    {"Night Empress", "Moonblade", "The empress fades at the break of dawn."},
    {"Abyss Lord", "Soul Trident", "The abyss reclaims its lord."},
    {"Storm Tyrant", "Hurricane Hammer", "The tyrant's storm blows itself out."},
    {"Heart of the Forest", "Living Wood", "The forest's heart stops, and the trees weep."},
};

// Gives one monster's value for one column. base is the middle value of level 1 and growth the
// factor from one level to the next, so the middle of level L is base × growth^(L−1). That middle
// is scaled by the monster's place and rounded to the nearest whole number, halves away from zero.
int64_t Curve(double base, double growth, int level, int place) {
  // Place 0 gives 0.8, place 5 gives 1.0 and place 10 gives 1.2. Level 12 has only places 0..9, so
  // it tops out at 1.16.
  const double spread = 0.8 + 0.04 * place;  // place 0..10 within the level
  // Strength uses base 8 and growth 1.6. Level 1 place 0 is 8 × 1 × 0.8 = 6.4, giving 6, and level
  // 1 place 10 is 9.6, giving 10. Level 2 place 0 is 8 × 1.6 × 0.8 = 10.24, also 10, so the ranges
  // of neighbouring levels overlap.
  return static_cast<int64_t>(std::llround(base * std::pow(growth, level - 1) * spread));
}

}  // namespace

// Built once on the first call and returned as the same vector every time after. A static local is
// initialised only once, even when threads race to it.
const std::vector<TMonsterRec>& StockMonsters() {
  static const std::vector<TMonsterRec> rows = [] {
    std::vector<TMonsterRec> out;
    for (int i = 0; i < kMonsterRows; ++i) {
      // Integer division: i = 0..10 is level 1, 11..21 is level 2, and 121..130 is level 12.
      const int level = i / kMonstersPerLevel + 1;
      // The remainder is the place: i = 130 gives 130 − 121 = 9, the tenth and last monster of
      // level 12.
      const int place = i % kMonstersPerLevel;
      TMonsterRec rec;
      rec.name = kMonsters[i].name;
      rec.weapon = kMonsters[i].weapon;
      rec.deathLine = kMonsters[i].death;
      // At the far end, level 12 place 9 is 8 × 1.6^11 × 1.16 ≈ 8 × 175.92 × 1.16 ≈ 1632.6, giving
      // 1633, below the dragon's 2000.
      rec.strength = Curve(8, 1.6, level, place);
      // Level 1 place 0 is 12 × 0.8 = 9.6, giving 10. Level 2 place 5 is 12 × 1.65 = 19.8, giving
      // 20.
      rec.hitPoints = Curve(12, 1.65, level, place);
      // Level 1 place 0 is 40 × 0.8 = 32, and level 2 place 5 is 40 × 2.3 = 92.
      rec.gold = Curve(40, 2.3, level, place);
      // Experience has the steepest curve. Place 5 gives 6 on level 1 and 6 × 2.5 = 15 on level 2.
      // On level 12 it gives 6 × 2.5^11 ≈ 143051.
      rec.experience = Curve(6, 2.5, level, place);
      out.push_back(rec);
    }
    return out;
  }();
  return rows;
}

// The dragon is set by hand rather than by Curve. Only its name, texts and four numbers are set
// here; every other field keeps what a default-constructed TMonsterRec holds.
const TMonsterRec& StockDragon() {
  static const TMonsterRec rec = [] {
    TMonsterRec r;
    r.name = "Gravewyrm";
    r.weapon = "Jaws of the Barrow";
    r.deathLine = "The Gravewyrm shudders, and the old earth swallows its bones at last.";
    // Strength 2000 is above every forest monster, whose highest is 1633 at level 12 place 9, and
    // above the strongest master's 1350. Hit points of 15000 are more than four times level 12's
    // largest, 12 × 1.65^11 × 1.16 ≈ 3435.
    r.strength = 2000;
    r.gold = 1000;
    r.experience = 1000;
    r.hitPoints = 15000;
    return r;
  }();
  return rec;
}
