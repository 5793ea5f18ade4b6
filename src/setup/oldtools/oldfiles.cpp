/*
 * Gives the old-tools editor access to an older game folder's PLAYER.DAT and TIME.DAT. PLAYER.DAT
 * is opened on first use into one shared TRecFile, which every record read, write and lock goes
 * through until CloseOldFiles drops it. The first successful write of a run copies the whole file
 * to PLAYER.BAK, and gBackedUp remembers that this was done. OldNewDay and ClearOldPlayingNow
 * change records through ChangeOldRecord, which locks, reads, changes and writes one record.
 */
#include "setup/oldtools/oldfiles.h"

#include <memory>

#include "common/text.h"
#include "platform/fs.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/recfile.h"

namespace {

// The open player file and the backup flag are shared by every function here. CloseOldFiles resets
// both.
std::unique_ptr<TRecFile> gFile;
bool gBackedUp = false;

std::string InFolder(TGameFolder& game, const std::string& name) {
  std::string real;
  // Matches the name in any letter case and returns the folder path joined to the name as found.
  // Returns an empty string when nothing matches.
  return plat::FindNameNoCase(game.dir, name, &real) ? game.dir + real : std::string();
}

// Opened only when the file exists: these tools never create PLAYER.DAT.
TRecFile* File(TGameFolder& game) {
  // The first opened path is cached, so a PLAYER.DAT added or renamed later is not seen until
  // CloseOldFiles.
  if (gFile) return gFile.get();
  const std::string path = OldPlayerPath(game);
  if (path.empty()) return nullptr;
  gFile.reset(new TRecFile(path, kOldRecSize));
  return gFile.get();
}

}  // namespace

std::string OldPlayerPath(TGameFolder& game) {
  std::string path = InFolder(game, "PLAYER.DAT");
  return plat::FileExists(path) ? path : std::string();
}

int64_t OldToday(TGameFolder& game) {
  const std::string path = InFolder(game, "TIME.DAT");
  if (path.empty()) return -1;
  std::vector<std::string> lines = LoadLines(path);
  int32_t day = 0;
  // A missing first line, or one that does not parse as a 32-bit integer, both give -1.
  if (lines.empty() || !TryParseInt(Trim(lines[0]), &day)) return -1;
  return day;
}

int OldPlayerCount(TGameFolder& game) {
  TRecFile* f = File(game);
  return f ? f->Count() : 0;
}

int64_t OldPartialBytes(TGameFolder& game) {
  const std::string path = OldPlayerPath(game);
  std::string content;
  if (path.empty() || !plat::ReadWholeFile(path, &content)) return 0;
  // Only the leftover bytes are returned. For example, a 500-byte file with 236-byte records has 2
  // whole records and 28 partial bytes.
  return static_cast<int64_t>(content.size() % kOldRecSize);
}

bool ReadOldRecord(TGameFolder& game, int n, std::string* bytes) {
  TRecFile* f = File(game);
  if (!f || n < 0 || n >= f->Count()) return false;
  *bytes = f->ReadRec(n);
  return true;
}

bool WriteOldRecord(TGameFolder& game, int n, const std::string& bytes) {
  TRecFile* f = File(game);
  if (!f || n < 0) return false;
  // If the copy fails, nothing is written and the flag stays false, so the next write tries the
  // backup again.
  if (!gBackedUp) {
    std::string bak = InFolder(game, "PLAYER.BAK");
    // When no PLAYER.BAK exists in any letter case, the backup is created under the upper-case
    // name.
    if (bak.empty()) bak = game.dir + "PLAYER.BAK";
    if (!CopyFileBytes(f->Path(), bak).ok()) return false;
    gBackedUp = true;
  }
  f->WriteRec(n, bytes);
  return true;
}

bool LockOldRecord(TGameFolder& game, int n) {
  TRecFile* f = File(game);
  // The game's nodes hold a record only for one read or write: wait a while.
  return f && f->LockRec(n, 30);
}

void UnlockOldRecord(int n) {
  if (gFile) gFile->UnlockRec(n);
}

bool OldNewDay(TGameFolder& game, int n) {
  const int64_t today = OldToday(game);
  if (today < 0) return false;
  bool empty = false;
  bool ok = ChangeOldRecord(game, n, [&](const TOldPlayer& p, std::string& bytes) {
    if (p.name.empty()) {
      empty = true;
      return false;
    }
    if (p.lastDay != today) return false;
    // The day is moved back by one so the game treats the record as not yet played today. For
    // example, today 57 gives 56, and today 0 gives 1.
    SetOldLastDay(bytes, today == 0 ? 1 : today - 1);
    return true;
  });
  // A record that exists but was last played on another day still returns true, even though
  // nothing is written.
  return ok && !empty;
}

int ClearOldPlayingNow(TGameFolder& game) {
  int cleared = 0;
  const int count = OldPlayerCount(game);
  for (int n = 0; n < count; ++n) {
    bool had = false;
    ChangeOldRecord(game, n, [&](const TOldPlayer& p, std::string& bytes) {
      // Returning false skips the write, so records without the flag are never rewritten.
      if (!p.playingNow) return false;
      SetOldPlayingNow(bytes, false);
      had = true;
      return true;
    });
    if (had) ++cleared;
  }
  return cleared;
}

void CloseOldFiles() {
  gFile.reset();
  // Clearing the flag makes the next run's first write take a fresh backup.
  gBackedUp = false;
}
