// What a start tells a sysop about where and as whom the server runs: the
// folder chosen when no -d is given, files that belong to someone else, a
// start as root, and a low port that cannot be opened. The system is asked
// through TSysFacts, so that the rules are tested with any system's answers.
#pragma once
#include <functional>
#include <string>

struct TSysFacts {
  bool Windows = false;
  std::function<bool(const std::string&)> DirExists;
  std::function<bool(const std::string&)> Exists;  // a file or a folder
  std::function<bool(const std::string&)> CanRead;
  std::function<bool(const std::string&)> CanWrite;
  std::function<std::string(const std::string&)> Owner;  // empty: unknown
  std::function<std::string()> UserName;
  std::function<bool()> IsRoot;
  std::function<std::string()> DataHome;  // $XDG_DATA_HOME or ~/.local/share
};
// The answers of this system.
TSysFacts SystemFacts();

// The folder the package makes for the service.
extern const char kPackageServerDir[];  // "/var/lib/kelvsrv/"

// The server folder when no -d is given: the program's own folder, except
// where that is a system folder (under /usr, or not writable) on a system
// other than Windows: then the package's folder when it exists, else
// "kelvsrv" in the user's data folder. `why` gets the reason when the
// program's folder was passed over (empty otherwise). Ends in a separator.
std::string DefaultServerDir(const TSysFacts& sys, const std::string& programDir,
                             std::string* why);

// Why this user cannot run a server in `dir` (its files or the folder itself
// belong to someone else, or cannot be read or written): one message that
// names the file, its owner and the command that mends it. Empty when
// nothing stands in the way.
std::string FolderAccessProblem(const TSysFacts& sys, const std::string& dir);

// The warning for a server started as root (empty when it is not, or on
// Windows).
std::string RootWarning(const TSysFacts& sys, const std::string& dir);

// What to do when a port below 1024 could not be opened (empty for other
// ports, on Windows and as root). `key`: the setting that names the port.
std::string LowPortAdvice(const TSysFacts& sys, int port, const std::string& key);
