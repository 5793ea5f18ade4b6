#include "setup/kelvrec/tables.h"

#include <algorithm>

#include "common/text.h"
#include "platform/fs.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/recfile.h"
#include "setup/kelvrec/savelock.h"
#include "setup/kelvrec/stock.h"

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
  for (auto it = from; it != to; ++it) data += encode(*it);
  std::string error;
  if (!plat::ReplaceFileAtomic(path, data, &error)) {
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
  TSaveLock lock(path);
  std::vector<TRec> now = load();
  for (size_t i = 0; i < rows.size() && i < now.size() && i < base.size(); ++i) {
    if (encode(rows[i]) != encode(base[i])) now[i] = rows[i];
  }
  save(now);
  rows = now;
  base = now;
}

}  // namespace

const char* WeapArmFileName(TWeapArmKind kind) {
  return kind == TWeapArmKind::Weapons ? kWeaponFile : kArmourFile;
}

std::vector<TWeapArmRec> LoadWeapArmTable(TWeapArmKind kind) {
  std::vector<TWeapArmRec> rows = kind == TWeapArmKind::Weapons ? StockWeapons() : StockArmours();
  Override(GameFilePath(WeapArmFileName(kind)), kWeapArmRecSize, 1, rows, DecodeWeapArmRec);
  return rows;
}

void SaveWeapArmTable(TWeapArmKind kind, const std::vector<TWeapArmRec>& rows) {
  std::vector<TWeapArmRec> full = rows;
  full.resize(kWeapArmRows);
  WriteTable<TWeapArmRec>(GameFilePath(WeapArmFileName(kind)), full.cbegin() + 1, full.cend(),
                          EncodeWeapArmRec);
}

std::vector<TTrainerRec> LoadMasters() {
  std::vector<TTrainerRec> rows = StockMasters();
  Override(GameFilePath(kTrainerFile), kTrainerRecSize, 0, rows, DecodeTrainerRec);
  return rows;
}

void SaveMasters(const std::vector<TTrainerRec>& masters) {
  std::vector<TTrainerRec> full = masters;
  full.resize(kMasterRows);
  WriteTable<TTrainerRec>(GameFilePath(kTrainerFile), full.cbegin(), full.cend(), EncodeTrainerRec);
}

std::vector<TMonsterRec> LoadMonsters() {
  std::vector<TMonsterRec> rows = StockMonsters();
  Override(GameFilePath(kMonsterFile), kMonsterRecSize, 0, rows, DecodeMonsterRec);
  return rows;
}

void SaveMonsters(const std::vector<TMonsterRec>& monsters) {
  std::vector<TMonsterRec> full = monsters;
  full.resize(kMonsterRows);
  WriteTable<TMonsterRec>(GameFilePath(kMonsterFile), full.cbegin(), full.cend(), EncodeMonsterRec);
}

TMonsterRec LoadDragon() {
  std::vector<TMonsterRec> rows{StockDragon()};
  Override(GameFilePath(kDragonFile), kMonsterRecSize, 0, rows, DecodeMonsterRec);
  return rows[0];
}

void SaveDragon(const TMonsterRec& dragon) {
  const std::vector<TMonsterRec> rows{dragon};
  WriteTable<TMonsterRec>(GameFilePath(kDragonFile), rows.cbegin(), rows.cend(), EncodeMonsterRec);
}

void SaveWeapArmChanges(TWeapArmKind kind, std::vector<TWeapArmRec>& rows,
                        std::vector<TWeapArmRec>& base) {
  SaveChangedRows(
      GameFilePath(WeapArmFileName(kind)), rows, base, [kind] { return LoadWeapArmTable(kind); },
      [kind](const std::vector<TWeapArmRec>& r) { SaveWeapArmTable(kind, r); }, EncodeWeapArmRec);
}

void SaveMasterChanges(std::vector<TTrainerRec>& masters, std::vector<TTrainerRec>& base) {
  SaveChangedRows(GameFilePath(kTrainerFile), masters, base, LoadMasters, SaveMasters,
                  EncodeTrainerRec);
}

void SaveMonsterChanges(std::vector<TMonsterRec>& monsters, std::vector<TMonsterRec>& base) {
  SaveChangedRows(GameFilePath(kMonsterFile), monsters, base, LoadMonsters, SaveMonsters,
                  EncodeMonsterRec);
}

bool TableFileExists(const std::string& fileName) {
  return plat::FileExists(GameFilePath(fileName));
}

bool DeleteTableFile(const std::string& fileName) {
  return plat::RemoveFile(GameFilePath(fileName));
}

std::string WeapArmNameByNum(TWeapArmKind kind, int num) {
  const std::vector<TWeapArmRec>& stock =
      kind == TWeapArmKind::Weapons ? StockWeapons() : StockArmours();
  if (num <= 0) return stock[0].name;
  const std::string path = MenuFilePath(WeapArmFileName(kind));
  if (plat::FileExists(path)) {
    TRecFile file(path, kWeapArmRecSize);
    if (file.Count() >= num) {
      TWeapArmRec rec;
      DecodeWeapArmRec(file.ReadRec(num - 1), rec);
      return rec.name;
    }
  }
  return num < static_cast<int>(stock.size()) ? stock[static_cast<size_t>(num)].name : "";
}
