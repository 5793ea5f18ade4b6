#include "server/srvconn/gamedir.h"

#include <mutex>

#include "platform/fs.h"
#include "server/srvutil/log.h"

namespace {

// The template lock: one copy into any game folder at a time.
std::mutex& TemplateLock() {
  static std::mutex lock;
  return lock;
}

// Does the folder hold an entry of that name? Names compare without regard
// to case, as they do on the file systems the game folders were made for, so
// a sysop's KELV.INI is not joined by a second kelv.ini.
bool HasEntry(const std::string& dir, const std::string& name) {
  std::string real;
  return plat::FindNameNoCase(dir, name, &real);
}

}  // namespace

bool FillGameDir(const std::string& templateDir, const TGameCfg& game) {
  std::lock_guard<std::mutex> hold(TemplateLock());
  if (!plat::CreateDirs(game.Dir)) {
    Log("unable to create " + game.Dir + ": " + plat::SysErrorText(plat::LastSysError()));
    return false;
  }
  const std::string& from = templateDir;
  bool ok = true;
  // A missing template folder lists no files: nothing to copy, no error.
  for (const std::string& name : plat::ListFiles(from)) {
    if (HasEntry(game.Dir, name)) continue;
    std::string bytes, error;
    if (!plat::ReadWholeFile(from + name, &bytes)) {
      Log("unable to read " + from + name + ": " + plat::SysErrorText(plat::LastSysError()));
      ok = false;
      continue;
    }
    // Written under a temporary name and renamed into place, so a copy that
    // fails half-way leaves no cut-off file that later fills would keep.
    if (!plat::ReplaceFileAtomic(game.Dir + name, bytes, &error)) {
      Log("unable to copy " + from + name + " to " + game.Dir + ": " + error);
      ok = false;
    }
  }
  return ok;
}
