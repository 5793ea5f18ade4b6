// Where a server runs and as whom: the folder chosen without -d, files that
// belong to someone else, a start as root and a low port, over a fake system
// (the tests run as root, to whom every file is open).
#include "server/srvcore/startadvice.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// A system of paths: the folders that exist, the paths this user may not
// read or write, and their owners.
struct TFakeSys {
  std::set<std::string> dirs, files, unreadable, unwritable;
  std::map<std::string, std::string> owners;
  std::string user = "alice";
  bool root = false;
  bool windows = false;

  TSysFacts Facts() {
    TSysFacts f;
    f.Windows = windows;
    f.DirExists = [this](const std::string& p) { return dirs.count(p) > 0; };
    f.Exists = [this](const std::string& p) { return dirs.count(p) > 0 || files.count(p) > 0; };
    f.CanRead = [this](const std::string& p) { return unreadable.count(p) == 0; };
    f.CanWrite = [this](const std::string& p) { return unwritable.count(p) == 0; };
    f.Owner = [this](const std::string& p) {
      auto it = owners.find(p);
      return it == owners.end() ? user : it->second;
    };
    f.UserName = [this] { return user; };
    f.IsRoot = [this] { return root; };
    f.DataHome = [] { return std::string("/home/alice/.local/share"); };
    return f;
  }
};

TEST(StartAdvice, TheFolderChosenWithoutDashD) {
  struct {
    const char* programDir;
    bool windows, packageDir, writable;
    const char* dir;
    const char* why;
  } cases[] = {
      // A folder of one's own: the program's folder, as always.
      {"/home/alice/kelv/", false, true, true, "/home/alice/kelv/", ""},
      {"/home/alice/kelv", false, false, true, "/home/alice/kelv/", ""},
      // Installed from the package: never /usr/bin; the package's folder.
      {"/usr/bin/", false, true, true, "/var/lib/kelvsrv/",
       "kelvsrv's own folder /usr/bin/ is a system folder; -d chooses another"},
      // Installed by hand without the package's folder: the user's own.
      {"/usr/local/bin/", false, false, true, "/home/alice/.local/share/kelvsrv/",
       "kelvsrv's own folder /usr/local/bin/ is a system folder; -d chooses another"},
      {"/opt/kelv/", false, false, false, "/home/alice/.local/share/kelvsrv/",
       "kelvsrv's own folder /opt/kelv/ is not writable; -d chooses another"},
      {"/opt/kelv/", false, true, false, "/var/lib/kelvsrv/",
       "kelvsrv's own folder /opt/kelv/ is not writable; -d chooses another"},
      // Windows keeps the program's folder.
      {"/usr/bin/", true, true, false, "/usr/bin/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.programDir);
    TFakeSys sys;
    sys.windows = c.windows;
    if (c.packageDir) sys.dirs.insert("/var/lib/kelvsrv/");
    if (!c.writable) {
      std::string bare = c.programDir;
      if (bare.back() == '/') bare.pop_back();
      sys.unwritable.insert(bare);
    }
    std::string why = "stale";
    EXPECT_EQ(DefaultServerDir(sys.Facts(), c.programDir, &why), c.dir);
    EXPECT_EQ(why, c.why);
  }
}

TEST(StartAdvice, FilesOfSomeoneElseNameTheOwnerAndTheMend) {
  const std::string dir = "/var/lib/kelvsrv/";
  TFakeSys sys;
  sys.user = "kelvsrv";
  sys.dirs.insert("/var/lib/kelvsrv");
  sys.files = {dir + "kelvsrv.ini", dir + "users.dat", dir + "kelvsrv.log"};
  EXPECT_EQ(FolderAccessProblem(sys.Facts(), dir), "") << "all of them usable";

  // A start as root once left users.dat root's.
  sys.unwritable.insert(dir + "users.dat");
  sys.owners[dir + "users.dat"] = "root";
  EXPECT_EQ(FolderAccessProblem(sys.Facts(), dir),
            "kelvsrv can't write /var/lib/kelvsrv/users.dat: it belongs to root, and kelvsrv "
            "runs as kelvsrv. Run kelvsrv as the user that owns the server folder (sudo -u root "
            "kelvsrv -d /var/lib/kelvsrv), or give the folder to the user that runs it: sudo "
            "chown -R kelvsrv: /var/lib/kelvsrv");

  // The folder itself is looked at first; a file that cannot even be read
  // says so.
  TFakeSys other;
  other.dirs.insert("/var/lib/kelvsrv");
  other.files = {dir + "kelvsrv.ini"};
  other.unreadable.insert(dir + "kelvsrv.ini");
  other.unwritable = {"/var/lib/kelvsrv", dir + "kelvsrv.ini"};
  other.owners["/var/lib/kelvsrv"] = "kelvsrv";
  const std::string text = FolderAccessProblem(other.Facts(), dir);
  EXPECT_EQ(text.rfind("kelvsrv can't write /var/lib/kelvsrv: it belongs to kelvsrv, and kelvsrv "
                       "runs as alice.",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("sudo chown -R alice: /var/lib/kelvsrv"), std::string::npos) << text;
  other.unwritable.erase("/var/lib/kelvsrv");
  EXPECT_EQ(FolderAccessProblem(other.Facts(), dir).rfind("kelvsrv can't read /var/lib/kelvsrv/"
                                                          "kelvsrv.ini",
                                                          0),
            0u);
  other.windows = true;
  EXPECT_EQ(FolderAccessProblem(other.Facts(), dir), "");
}

TEST(StartAdvice, RootAndLowPorts) {
  TFakeSys sys;
  EXPECT_EQ(RootWarning(sys.Facts(), "/srv/kelv/"), "");
  EXPECT_EQ(LowPortAdvice(sys.Facts(), 23, "TelnetPort"),
            "ports below 1024 need root on this system: choose a port of 1024 or more (in the "
            "console: set TelnetPort 2323, then restart), or run the server as the service "
            "(kelvsrv -install), which may open them");
  EXPECT_NE(LowPortAdvice(sys.Facts(), 513, "RLoginPort").find("set RLoginPort 2513"),
            std::string::npos);
  EXPECT_EQ(LowPortAdvice(sys.Facts(), 2323, "TelnetPort"), "") << "in use, not a right";
  sys.root = true;
  EXPECT_EQ(LowPortAdvice(sys.Facts(), 23, "TelnetPort"), "");
  const std::string warning = RootWarning(sys.Facts(), "/srv/kelv/");
  EXPECT_EQ(warning.rfind("warning: kelvsrv runs as root.", 0), 0u) << warning;
  EXPECT_NE(warning.find("sudo chown -R kelvsrv: /srv/kelv"), std::string::npos) << warning;
  sys.windows = true;
  EXPECT_EQ(RootWarning(sys.Facts(), "C:\\KELV\\"), "");
  EXPECT_EQ(LowPortAdvice(sys.Facts(), 23, "TelnetPort"), "");
}

}  // namespace
