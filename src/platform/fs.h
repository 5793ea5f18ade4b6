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

// The same end (the file holds exactly data) for a small file rewritten
// often, written over in place and then cut to length: some file systems
// (ext4) flush a file emptied and written again at its close, which made
// every game start wait for the disk. Not for files that must never be seen
// half written.
bool OverwriteFile(const std::string& path, const std::string& data);

// Appends, creating the file when missing.
bool AppendToFile(const std::string& path, const std::string& data);

// Crash-safe replace: writes a temporary file in the same folder whose name
// no other writer uses (path + ".tmp." + process id + "." + a count, see
// TempFileName), flushes it to disk, then renames it over `path` in one
// atomic step. Readers see the old or the new file whole, never a part; two
// writers at once each write a temporary of their own (the last rename wins,
// so callers serialize their read-change-write cycles). On failure the old
// file is untouched, the temporary is removed and `error` (when given) says
// why. The new file keeps the old one's access (an owner-only file stays
// owner-only); with ownerOnly it is made owner-only whatever it was, before
// any data is written to it.
bool ReplaceFileAtomic(const std::string& path, const std::string& data, std::string* error,
                       bool ownerOnly = false);
// The name the next ReplaceFileAtomic in this process would give its
// temporary file for path (until any other replace takes that number).
std::string TempFileName(const std::string& path);

// Restricts a file to its owner (mode 0600; on Windows an owner-only ACL).
bool SetOwnerOnly(const std::string& path);
// Whether only the owner may read or write the file (no group or other bits;
// on Windows a protected ACL whose entries all name the process's user).
bool IsOwnerOnly(const std::string& path);

// Size in bytes of a file; false when it cannot be read.
bool FileSize(const std::string& path, long long* size);
// Renames a file, replacing `to` when it exists.
bool RenameFile(const std::string& from, const std::string& to);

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
