/*
 * Gathers the running system's facts and derives a start's advice from them: the default server
 * folder, the first file the user cannot read or write, a warning for root, and a way around a
 * refused low port. Every rule asks only through TSysFacts, so a test can give any system's
 * answers. On Windows the messages come back empty and the default folder is the program's own.
 */
#include "server/srvcore/startadvice.h"

#include <vector>

#include "platform/dosrun.h"
#include "platform/fs.h"
#include "platform/sysnames.h"
#include "platform/useraccess.h"

const char kPackageServerDir[] = "/var/lib/kelvsrv/";

TSysFacts SystemFacts() {
  TSysFacts sys;
  sys.Windows = plat::WindowsBuild();
  sys.DirExists = [](const std::string& p) { return plat::DirExists(p); };
  // True for a file or a folder, so FolderAccessProblem checks the folder and its files alike.
  sys.Exists = [](const std::string& p) { return plat::FileExists(p) || plat::DirExists(p); };
  sys.CanRead = [](const std::string& p) { return plat::CanReadPath(p); };
  sys.CanWrite = [](const std::string& p) { return plat::CanWritePath(p); };
  sys.Owner = [](const std::string& p) { return plat::FileOwnerName(p); };
  sys.UserName = [] { return plat::CurrentUserName(); };
  sys.IsRoot = [] { return plat::RunningAsRoot(); };
  sys.DataHome = [] { return plat::LocalDataDir(); };
  return sys;
}

namespace {

// The advice is for systems other than Windows, whose separator is '/' (the
// rules are tested on every build).
std::string WithSeparator(std::string dir, const TSysFacts& sys) {
  // Adds a separator unless one already ends the text: "/opt/k" becomes "/opt/k/", and an empty
  // folder becomes "/". On Windows a trailing '/' or '\\' both count.
  const char sep = sys.Windows ? '\\' : '/';
  if (dir.empty() || (dir.back() != '/' && dir.back() != sep)) dir += sep;
  return dir;
}

// The folder without its trailing separator, as commands take it.
std::string Bare(const std::string& dir) {
  // Removes one trailing separator and keeps a lone root: "/opt/k/" gives "/opt/k", and "/" stays
  // "/".
  return dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')
             ? dir.substr(0, dir.size() - 1)
             : dir;
}

}  // namespace

std::string DefaultServerDir(const TSysFacts& sys, const std::string& programDir,
                             std::string* why) {
  if (why) why->clear();
  const std::string own = WithSeparator(programDir, sys);
  if (sys.Windows) return own;
  // A prefix test, so "/usr/local/bin/" is a system folder whether or not it is writable; own
  // always ends in a separator, so "/usr" itself becomes "/usr/" and counts too.
  const bool system = own.rfind("/usr/", 0) == 0;
  if (!system && sys.CanWrite(Bare(own))) return own;
  const std::string reason = system ? "kelvsrv's own folder " + own + " is a system folder"
                                    : "kelvsrv's own folder " + own + " is not writable";
  // The package's folder is taken without testing that this user can write it.
  if (sys.DirExists(kPackageServerDir)) {
    if (why) *why = reason + "; -d chooses another";
    return kPackageServerDir;
  }
  // With a DataHome of "/home/u/.local/share" this gives "/home/u/.local/share/kelvsrv/".
  const std::string mine = WithSeparator(WithSeparator(sys.DataHome(), sys) + "kelvsrv", sys);
  if (why) *why = reason + "; -d chooses another";
  return mine;
}

std::string FolderAccessProblem(const TSysFacts& sys, const std::string& dir) {
  if (sys.Windows) return "";
  const std::string folder = Bare(dir);
  // The folder itself, then the files a start reads and rewrites.
  std::vector<std::string> paths = {folder};
  for (const char* name : {"kelvsrv.ini", "users.dat", "bbses.dat", "kelvsrv.log", "kelvsrv.key",
                           "kelvsrv.run"})
    paths.push_back(WithSeparator(dir, sys) + name);
  for (const std::string& path : paths) {
    // A file that is not there yet, as on a first start, is no obstacle.
    if (!sys.Exists(path)) continue;
    const bool read = sys.CanRead(path), write = sys.CanWrite(path);
    if (read && write) continue;
    const std::string user = sys.UserName();
    const std::string owner = sys.Owner(path);
    // Readable but not writable says "write"; unreadable says "read", even when writing fails too.
    std::string text = "kelvsrv can't " + std::string(read ? "write" : "read") + " " + path;
    // The owner is named, along with the sudo -u command, only when it is known and is not this
    // user.
    if (!owner.empty() && owner != user)
      text += ": it belongs to " + owner + ", and kelvsrv runs as " + user;
    text += ". Run kelvsrv as the user that owns the server folder";
    if (!owner.empty() && owner != user)
      text += " (sudo -u " + owner + " kelvsrv -d " + folder + ")";
    text += ", or give the folder to the user that runs it: sudo chown -R " + user + ": " +
            folder;
    return text;
  }
  return "";
}

std::string RootWarning(const TSysFacts& sys, const std::string& dir) {
  if (sys.Windows || !sys.IsRoot()) return "";
  return "warning: kelvsrv runs as root. A server should run as its own user: the service "
         "does (kelvsrv -install), or run sudo -u kelvsrv kelvsrv -d " +
         Bare(dir) + " after sudo chown -R kelvsrv: " + Bare(dir);
}

std::string LowPortAdvice(const TSysFacts& sys, int port, const std::string& key) {
  // Only ports 1 to 1023, off Windows and not as root. The suggested port keeps the old digits: 23
  // gives 2323, 80 gives 2380 and 443 gives 2443.
  if (sys.Windows || port < 1 || port >= 1024 || sys.IsRoot()) return "";
  return "ports below 1024 need root on this system: choose a port of 1024 or more (in the "
         "console: set " + key + " " + std::to_string(port < 100 ? 2300 + port : 2000 + port) +
         ", then restart), or run the server as the service (kelvsrv -install), which may open "
         "them";
}
