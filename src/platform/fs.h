// Files and folders. Paths are the platform's own; kPathSep is its separator.
#pragma once
#include <string>
#include <vector>

namespace plat {

extern const char kPathSep;

bool FileExists(const std::string& path);   // a file, not a folder
bool DirExists(const std::string& path);
bool CreateDirs(const std::string& path);   // with missing parents; true if it exists after
bool RemoveFile(const std::string& path);   // true when it is gone afterwards

// Reads the whole file (opened with any sharing). False when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out);

// Creates or truncates the file and writes data (no flush to disk).
bool WriteWholeFile(const std::string& path, const std::string& data);

// Appends, creating the file when missing.
bool AppendToFile(const std::string& path, const std::string& data);

// Crash-safe replace: writes path + ".tmp", flushes it to disk, then renames
// it over `path` in one atomic step. On failure the old file is untouched and
// `error` (when given) says why.
bool ReplaceFileAtomic(const std::string& path, const std::string& data, std::string* error);

// Restricts a file to its owner (mode 0600; on Windows an owner-only ACL).
bool SetOwnerOnly(const std::string& path);

// Names (not paths) of the regular files directly inside dir; empty if none.
std::vector<std::string> ListFiles(const std::string& dir);

// Finds the entry of `dir` whose name equals `name` ignoring ASCII case.
// Returns true and the real name. Exact matches win.
bool FindNameNoCase(const std::string& dir, const std::string& name, std::string* realName);

bool CopyFileBytes(const std::string& from, const std::string& to);

// Full path of the running executable.
std::string ExecutablePath();

// Expands a relative path against the current folder; leaves "." and ".."
// segments resolved. Does not need the path to exist.
std::string FullPath(const std::string& path);

// Makes a fresh empty folder for temporary use and returns its path.
std::string MakeTempDir(const std::string& prefix);

// Removes a folder tree (tests and clean-up only).
bool RemoveTree(const std::string& path);

// Text of a system error code (errno / GetLastError) and the last error.
std::string SysErrorText(int code);
int LastSysError();

}  // namespace plat
