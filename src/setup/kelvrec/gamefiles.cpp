#include "setup/kelvrec/gamefiles.h"

#include <memory>

#include "platform/fs.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/recfile.h"

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::string NativeSeps(std::string s) {
  for (char& c : s) {
    if (IsSep(c)) c = plat::kPathSep;
  }
  return s;
}

// A settings value joined to the game folder: used as it stands when it is
// absolute. A drive letter counts as absolute too, or "D:\games" would be
// appended to the game folder.
std::string JoinToGameDir(const std::string& gameDir, const std::string& value) {
  if (value.empty()) return gameDir;
  const bool absolute = IsSep(value[0]) || (value.size() >= 2 && value[1] == ':');
  return absolute ? NativeSeps(value) : gameDir + NativeSeps(value);
}

std::string WithSep(const std::string& dir) {
  if (!dir.empty() && dir.back() == plat::kPathSep) return dir;
  return dir + plat::kPathSep;
}

std::string DirOrPrefix(const std::string& base) {
  return plat::DirExists(base) ? WithSep(base) : base;
}

}  // namespace

std::string MatchNameCase(const std::string& path) {
  if (plat::FileExists(path) || plat::DirExists(path)) return path;
  const size_t sep = path.find_last_of(plat::kPathSep);
  if (sep == std::string::npos || sep + 1 >= path.size()) return path;
  const std::string dir = path.substr(0, sep + 1);
  std::string real;
  if (plat::FindNameNoCase(dir, path.substr(sep + 1), &real)) return dir + real;
  return path;
}

namespace {

TRecFile& PlayerFile(TGameFolder& folder) {
  if (!folder.playerFile)
    folder.playerFile.reset(new TRecFile(GameFilePath(folder, "player.bin"), kPlayerRecSize));
  return *folder.playerFile;
}

TRecFile& StateFile(TGameFolder& folder) {
  if (!folder.stateFile)
    folder.stateFile.reset(new TRecFile(GameFilePath(folder, "state.bin"), kStateRecSize));
  return *folder.stateFile;
}

// Holds record n's lock for one access unless the caller already held it or
// wants to keep it. The game may hold a record for a while (a node writing
// its player): wait as long as it takes.
class TPlayerAccess {
 public:
  TPlayerAccess(TRecFile& file, int n, bool keepLock)
      : file_(file), n_(n), release_(!keepLock && !file.IsLocked(n)) {
    if (!file_.IsLocked(n_)) {
      while (!file_.LockRec(n_, 1)) {
      }
    }
  }
  ~TPlayerAccess() {
    if (release_) file_.UnlockRec(n_);
  }

 private:
  TRecFile& file_;
  int n_;
  bool release_;
};

}  // namespace

std::string GameFilePath(const std::string& gameDir, const TSettings& s, const std::string& name) {
  return MatchNameCase(DirOrPrefix(JoinToGameDir(gameDir, s.GamePrefix)) + name);
}

std::string MenuFilePath(const std::string& gameDir, const TSettings& s, const std::string& name) {
  std::string base;
  const std::string menu = s.MenuDir.empty() ? "" : JoinToGameDir(gameDir, s.MenuDir);
  if (!menu.empty() && plat::DirExists(menu)) {
    base = WithSep(menu);
  } else {
    base = DirOrPrefix(JoinToGameDir(gameDir, s.GamePrefix));
  }
  const std::string path = MatchNameCase(base + name);
  if (plat::FileExists(path)) return path;
  return MatchNameCase(gameDir + name);
}

std::string GameFilePath(const TGameFolder& folder, const std::string& name) {
  return GameFilePath(folder.dir, folder.settings, name);
}
std::string MenuFilePath(const TGameFolder& folder, const std::string& name) {
  return MenuFilePath(folder.dir, folder.settings, name);
}

int PlayerCount(TGameFolder& folder) { return PlayerFile(folder).Count(); }

TPlayerRec ReadPlayer(TGameFolder& folder, int n, bool keepLock) {
  TPlayerRec rec;
  TRecFile& file = PlayerFile(folder);
  if (n < 0 || n >= file.Count()) return rec;
  TPlayerAccess access(file, n, keepLock);
  DecodePlayerRec(file.ReadRec(n), rec);
  rec.recNo = n;
  rec.valid = true;
  return rec;
}

void WritePlayer(TGameFolder& folder, const TPlayerRec& rec, bool keepLock) {
  TRecFile& file = PlayerFile(folder);
  // A record that was never read has no place in the file; writing it at
  // -1 would fail anyway, and at 0 it would overwrite the first player.
  if (rec.recNo < 0) throw EFileError("write error on " + file.Path() + ": no record number");
  TPlayerAccess access(file, rec.recNo, keepLock);
  file.WriteRec(rec.recNo, EncodePlayerRec(rec));
}

void UnlockPlayer(TGameFolder& folder, int n) {
  if (folder.playerFile) folder.playerFile->UnlockRec(n);
}

TStateRec ReadState(TGameFolder& folder) {
  TRecFile& file = StateFile(folder);
  TStateRec rec;
  if (file.Count() >= 1) {
    DecodeStateRec(file.ReadRec(0), rec);
  } else {
    file.WriteRec(0, EncodeStateRec(rec));
  }
  return rec;
}

void WriteState(TGameFolder& folder, const TStateRec& rec) {
  StateFile(folder).WriteRec(0, EncodeStateRec(rec));
}

bool StateFileAvailable(const TGameFolder& folder) {
  return folder.stateFile != nullptr || plat::FileExists(GameFilePath(folder, "state.bin"));
}

void CloseGameFiles(TGameFolder& folder) {
  folder.playerFile.reset();
  folder.stateFile.reset();
}
