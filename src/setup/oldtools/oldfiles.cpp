#include "setup/oldtools/oldfiles.h"

#include <memory>

#include "common/text.h"
#include "platform/fs.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/recfile.h"

namespace {

std::unique_ptr<TRecFile> gFile;
bool gBackedUp = false;

std::string InFolder(const std::string& name) {
  std::string real;
  return plat::FindNameNoCase(GameDir, name, &real) ? GameDir + real : std::string();
}

// Opened only when the file exists: these tools never create PLAYER.DAT.
TRecFile* File() {
  if (gFile) return gFile.get();
  const std::string path = OldPlayerPath();
  if (path.empty()) return nullptr;
  gFile.reset(new TRecFile(path, kOldRecSize));
  return gFile.get();
}

}  // namespace

std::string OldPlayerPath() {
  std::string path = InFolder("PLAYER.DAT");
  return plat::FileExists(path) ? path : std::string();
}

int64_t OldToday() {
  const std::string path = InFolder("TIME.DAT");
  if (path.empty()) return -1;
  std::vector<std::string> lines = LoadLines(path);
  int32_t day = 0;
  if (lines.empty() || !TryParseInt(Trim(lines[0]), &day)) return -1;
  return day;
}

int OldPlayerCount() {
  TRecFile* f = File();
  return f ? f->Count() : 0;
}

int64_t OldPartialBytes() {
  const std::string path = OldPlayerPath();
  std::string content;
  if (path.empty() || !plat::ReadWholeFile(path, &content)) return 0;
  return static_cast<int64_t>(content.size() % kOldRecSize);
}

bool ReadOldRecord(int n, std::string* bytes) {
  TRecFile* f = File();
  if (!f || n < 0 || n >= f->Count()) return false;
  *bytes = f->ReadRec(n);
  return true;
}

bool WriteOldRecord(int n, const std::string& bytes) {
  TRecFile* f = File();
  if (!f || n < 0) return false;
  if (!gBackedUp) {
    std::string bak = InFolder("PLAYER.BAK");
    if (bak.empty()) bak = GameDir + "PLAYER.BAK";
    if (!CopyFileBytes(f->Path(), bak).ok()) return false;
    gBackedUp = true;
  }
  f->WriteRec(n, bytes);
  return true;
}

bool LockOldRecord(int n) {
  TRecFile* f = File();
  // The game's nodes hold a record only for one read or write: wait a while.
  return f && f->LockRec(n, 30);
}

void UnlockOldRecord(int n) {
  if (gFile) gFile->UnlockRec(n);
}

bool OldNewDay(int n) {
  const int64_t today = OldToday();
  if (today < 0) return false;
  bool empty = false;
  bool ok = ChangeOldRecord(n, [&](const TOldPlayer& p, std::string& bytes) {
    if (p.name.empty()) {
      empty = true;
      return false;
    }
    if (p.lastDay != today) return false;
    SetOldLastDay(bytes, today == 0 ? 1 : today - 1);
    return true;
  });
  return ok && !empty;
}

int ClearOldPlayingNow() {
  int cleared = 0;
  const int count = OldPlayerCount();
  for (int n = 0; n < count; ++n) {
    bool had = false;
    ChangeOldRecord(n, [&](const TOldPlayer& p, std::string& bytes) {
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
  gBackedUp = false;
}
