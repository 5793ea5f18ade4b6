/*
 * Loads and saves the game's editable tables. Each Load starts from the built-in stock table and
 * lets the override file's records replace rows through Override. Each Save pads or trims its
 * table to a fixed row count and writes the whole file through WriteTable in one atomic replace.
 * The Save...Changes functions run a Load and a Save inside SaveChangedRows, under the file's save
 * lock, so only rows edited this session overwrite the file's current contents. WeapArmNameByNum
 * reads a single record straight from the file found by MenuFilePath, where the loads and saves
 * use GameFilePath.
 */
#include "setup/kelvrec/tables.h"

#include <algorithm>

#include "common/text.h"
#include "platform/fs.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/recfile.h"
#include "setup/kelvrec/savelock.h"
#include "setup/kelvrec/stock.h"

// File names only; GameFilePath or MenuFilePath joins them to the folder, and WeapArmFileName
// picks between the weapon and armour names.
const char* const kWeaponFile = "weapon.bin";
const char* const kArmourFile = "armour.bin";
const char* const kTrainerFile = "trainers.bin";
const char* const kMonsterFile = "lenemy.bin";
const char* const kDragonFile = "dragon.bin";

namespace {

// Replaces rows[first + k] by the file's record k for every record the file
// has, within the table. A missing file changes nothing (and is not made).
template <typename TRec, typename TDecode>
void Override(const std::string& path, int recSize, size_t first, std::vector<TRec>& rows,
              TDecode decode) {
  if (!plat::FileExists(path)) return;
  TRecFile file(path, recSize);
  const int count = file.Count();
  // The loop stops at whichever runs out first. For example, a 20-record file read into a 16-row
  // table with first = 1 fills rows 1..15 from records 0..14, and records 15..19 are ignored.
  for (int k = 0; k < count && first + static_cast<size_t>(k) < rows.size(); ++k) {
    decode(file.ReadRec(k), rows[first + static_cast<size_t>(k)]);
  }
}

// Writes the records as one new file in a single crash-safe step, so the
// game never finds a half-written table.
template <typename TRec, typename TEncode>
void WriteTable(const std::string& path, typename std::vector<TRec>::const_iterator from,
                typename std::vector<TRec>::const_iterator to, TEncode encode) {
  std::string data;
  // Records go back to back in iterator order, so the file's record k comes from *(from + k).
  for (auto it = from; it != to; ++it) data += encode(*it);
  std::string error;
  if (!plat::ReplaceFileAtomic(path, data, &error)) {
    // The system error is read straight after the failed replace, before any other call can change
    // it. The code and the returned message both go into the exception.
    const int code = plat::LastSysError();
    throw EFileError(Format("write error %d on %s (%s)", code, path.c_str(), error.c_str()));
  }
}

// Saves the rows this session changed: under the file's save lock the table
// is read as the file has it now, each row that differs from `base` (as its
// record would be written) takes the edited value, and the result is
// written. `rows` and `base` then both hold what the file holds.
template <typename TRec, typename TLoad, typename TSave, typename TEncode>
void SaveChangedRows(const std::string& path, std::vector<TRec>& rows, std::vector<TRec>& base,
                     TLoad load, TSave save, TEncode encode) {
  // The lock is held until the function returns or throws, so the re-read and the write below
  // happen as one step against other sessions.
  TSaveLock lock(path);
  // The file is re-read here instead of trusting `base`, so rows another session saved after this
  // one loaded are kept.
  std::vector<TRec> now = load();
  // Rows past the shortest of the three vectors are neither compared nor copied.
  for (size_t i = 0; i < rows.size() && i < now.size() && i < base.size(); ++i) {
    // Rows are compared by their encoded bytes, so two values that encode alike count as unchanged
    // and leave the file's row in place.
    if (encode(rows[i]) != encode(base[i])) now[i] = rows[i];
  }
  // If save throws, the assignments below are skipped and `rows` and `base` keep their old
  // contents.
  save(now);
  // Both vectors take the merged table, so the next save compares against what the file now holds.
  rows = now;
  base = now;
}

}  // namespace

const char* WeapArmFileName(TWeapArmKind kind) {
  // Any kind other than Weapons selects the armour file.
  return kind == TWeapArmKind::Weapons ? kWeaponFile : kArmourFile;
}

std::vector<TWeapArmRec> LoadWeapArmTable(const TGameFolder& folder, TWeapArmKind kind) {
  std::vector<TWeapArmRec> rows = kind == TWeapArmKind::Weapons ? StockWeapons() : StockArmours();
  // With first = 1, file record 0 lands on row 1, and row 0 always keeps its stock value.
  Override(GameFilePath(folder, WeapArmFileName(kind)), kWeapArmRecSize, 1, rows, DecodeWeapArmRec);
  return rows;
}

void SaveWeapArmTable(const TGameFolder& folder, TWeapArmKind kind,
                      const std::vector<TWeapArmRec>& rows) {
  std::vector<TWeapArmRec> full = rows;
  // Surplus rows are dropped. Missing rows become default TWeapArmRec values: empty name, zero
  // price and zero bonus.
  full.resize(kWeapArmRows);
  // Writing starts at row 1, so record k holds row k + 1. This mirrors the first = 1 offset in
  // LoadWeapArmTable.
  WriteTable<TWeapArmRec>(GameFilePath(folder, WeapArmFileName(kind)), full.cbegin() + 1,
                          full.cend(), EncodeWeapArmRec);
}

std::vector<TTrainerRec> LoadMasters(const TGameFolder& folder) {
  std::vector<TTrainerRec> rows = StockMasters();
  Override(GameFilePath(folder, kTrainerFile), kTrainerRecSize, 0, rows, DecodeTrainerRec);
  return rows;
}

void SaveMasters(const TGameFolder& folder, const std::vector<TTrainerRec>& masters) {
  std::vector<TTrainerRec> full = masters;
  // Rows added by the resize are default TTrainerRec values, which InitTrainerRec fills with the
  // "Fists" defaults.
  full.resize(kMasterRows);
  WriteTable<TTrainerRec>(GameFilePath(folder, kTrainerFile), full.cbegin(), full.cend(),
                          EncodeTrainerRec);
}

std::vector<TMonsterRec> LoadMonsters(const TGameFolder& folder) {
  std::vector<TMonsterRec> rows = StockMonsters();
  Override(GameFilePath(folder, kMonsterFile), kMonsterRecSize, 0, rows, DecodeMonsterRec);
  return rows;
}

void SaveMonsters(const TGameFolder& folder, const std::vector<TMonsterRec>& monsters) {
  std::vector<TMonsterRec> full = monsters;
  // The table is padded or trimmed to kMonsterRows before writing, so the file always holds that
  // many records.
  full.resize(kMonsterRows);
  WriteTable<TMonsterRec>(GameFilePath(folder, kMonsterFile), full.cbegin(), full.cend(),
                          EncodeMonsterRec);
}

TMonsterRec LoadDragon(const TGameFolder& folder) {
  // A one-row vector lets the generic Override serve the dragon. Only record 0 is used, and any
  // further records are ignored.
  std::vector<TMonsterRec> rows{StockDragon()};
  Override(GameFilePath(folder, kDragonFile), kMonsterRecSize, 0, rows, DecodeMonsterRec);
  return rows[0];
}

void SaveDragon(const TGameFolder& folder, const TMonsterRec& dragon) {
  // The dragon file is written as a single record.
  const std::vector<TMonsterRec> rows{dragon};
  WriteTable<TMonsterRec>(GameFilePath(folder, kDragonFile), rows.cbegin(), rows.cend(),
                          EncodeMonsterRec);
}

void SaveWeapArmChanges(const TGameFolder& folder, TWeapArmKind kind,
                        std::vector<TWeapArmRec>& rows, std::vector<TWeapArmRec>& base) {
  // The lambdas capture `folder` by reference. They are only called inside SaveChangedRows, while
  // `folder` is still alive.
  SaveChangedRows(
      GameFilePath(folder, WeapArmFileName(kind)), rows, base,
      [&folder, kind] { return LoadWeapArmTable(folder, kind); },
      [&folder, kind](const std::vector<TWeapArmRec>& r) { SaveWeapArmTable(folder, kind, r); },
      EncodeWeapArmRec);
}

void SaveMasterChanges(const TGameFolder& folder, std::vector<TTrainerRec>& masters,
                       std::vector<TTrainerRec>& base) {
  SaveChangedRows(
      GameFilePath(folder, kTrainerFile), masters, base, [&folder] { return LoadMasters(folder); },
      [&folder](const std::vector<TTrainerRec>& r) { SaveMasters(folder, r); }, EncodeTrainerRec);
}

void SaveMonsterChanges(const TGameFolder& folder, std::vector<TMonsterRec>& monsters,
                        std::vector<TMonsterRec>& base) {
  SaveChangedRows(
      GameFilePath(folder, kMonsterFile), monsters, base,
      [&folder] { return LoadMonsters(folder); },
      [&folder](const std::vector<TMonsterRec>& r) { SaveMonsters(folder, r); }, EncodeMonsterRec);
}

bool TableFileExists(const TGameFolder& folder, const std::string& fileName) {
  return plat::FileExists(GameFilePath(folder, fileName));
}

bool DeleteTableFile(const TGameFolder& folder, const std::string& fileName) {
  return plat::RemoveFile(GameFilePath(folder, fileName));
}

std::string WeapArmNameByNum(const TGameFolder& folder, TWeapArmKind kind, int num) {
  const std::vector<TWeapArmRec>& stock =
      kind == TWeapArmKind::Weapons ? StockWeapons() : StockArmours();
  // Numbers of 0 or below return stock row 0's name without opening the file.
  if (num <= 0) return stock[0].name;
  const std::string path = MenuFilePath(folder, WeapArmFileName(kind));
  if (plat::FileExists(path)) {
    TRecFile file(path, kWeapArmRecSize);
    // Number num is record num - 1, because files start at row 1. For example, num 3 reads record
    // 2, provided the file has at least 3 records.
    if (file.Count() >= num) {
      TWeapArmRec rec;
      DecodeWeapArmRec(file.ReadRec(num - 1), rec);
      return rec.name;
    }
  }
  // If the file is absent or too short, the stock row is used. A number at or past the stock
  // table's size gives an empty name.
  return num < static_cast<int>(stock.size()) ? stock[static_cast<size_t>(num)].name : "";
}
