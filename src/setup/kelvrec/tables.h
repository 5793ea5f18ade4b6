// The game's editable tables as the game sees them: the built-in table, with
// each row replaced by the override file's record for it when the file has
// one. Rows beyond the file's records keep their built-in values; records
// beyond the table are ignored; without the file the built-in table stands.
//
//   weapon.bin, armour.bin  28 bytes  record k = row k + 1 (k = 0..14)
//   trainers.bin           214 bytes  record k = master of level k + 1
//   lenemy.bin             236 bytes  record k = forest monster k
//   dragon.bin             236 bytes  record 0 = the dragon
//
// Files are found by the game file path rule. Saving writes the complete
// table in one crash-safe replace; failures raise EFileError.
#pragma once
#include <string>
#include <vector>

#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/trainerrec.h"
#include "setup/kelvrec/weaparmrec.h"

enum class TWeapArmKind { Weapons, Armours };

extern const char* const kWeaponFile;   // "weapon.bin"
extern const char* const kArmourFile;   // "armour.bin"
extern const char* const kTrainerFile;  // "trainers.bin"
extern const char* const kMonsterFile;  // "lenemy.bin"
extern const char* const kDragonFile;   // "dragon.bin"

const char* WeapArmFileName(TWeapArmKind kind);

// The 16 rows 0..15 (row 0 is never in a file).
std::vector<TWeapArmRec> LoadWeapArmTable(const TGameFolder& folder, TWeapArmKind kind);
// Writes rows 1..15 as 15 records.
void SaveWeapArmTable(const TGameFolder& folder, TWeapArmKind kind,
                      const std::vector<TWeapArmRec>& rows);
std::vector<TTrainerRec> LoadMasters(const TGameFolder& folder);  // 11, [0] is level 1
void SaveMasters(const TGameFolder& folder, const std::vector<TTrainerRec>& masters);
std::vector<TMonsterRec> LoadMonsters(const TGameFolder& folder);  // 131
void SaveMonsters(const TGameFolder& folder, const std::vector<TMonsterRec>& monsters);
TMonsterRec LoadDragon(const TGameFolder& folder);
void SaveDragon(const TGameFolder& folder, const TMonsterRec& dragon);

// The editors' saves: only the rows that differ from `base` (the table as
// this session loaded it) are written, over the file as it is now and under
// its save lock, so two sessions editing different rows keep both. Both
// vectors then hold the file's table, another session's rows included.
void SaveWeapArmChanges(const TGameFolder& folder, TWeapArmKind kind,
                        std::vector<TWeapArmRec>& rows, std::vector<TWeapArmRec>& base);
void SaveMasterChanges(const TGameFolder& folder, std::vector<TTrainerRec>& masters,
                       std::vector<TTrainerRec>& base);
void SaveMonsterChanges(const TGameFolder& folder, std::vector<TMonsterRec>& monsters,
                        std::vector<TMonsterRec>& base);

// Whether the table file exists (game file path rule); deleting it restores
// the built-in table. DeleteTableFile is true when the file is gone after.
bool TableFileExists(const TGameFolder& folder, const std::string& fileName);
bool DeleteTableFile(const TGameFolder& folder, const std::string& fileName);

// The player editor's name for weapon or armour number `num`: row 0's name
// for 0 or below; the file's record num - 1 when the file (menu file
// lookup) has that many records; else the built-in row's name.
std::string WeapArmNameByNum(const TGameFolder& folder, TWeapArmKind kind, int num);
