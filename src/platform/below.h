// Files and folders below a folder, reached one name at a time and never
// through a link. A path checked earlier may have changed since (a folder
// swapped for a symbolic link or a junction that leads elsewhere): these
// operations walk from the folder itself again and refuse any link on the
// way, so a deletion or a new folder always stays below `base`.
//
// POSIX: `base` opened once, then openat(O_NOFOLLOW | O_DIRECTORY) per
// folder name, and the last step relative to that descriptor (unlinkat,
// mkdirat). Windows: each folder on the way opened without following
// reparse points and held open without delete sharing (so it cannot be
// renamed meanwhile), and the target opened the same way; the handle's final
// path must be the expected one below `base` before anything is deleted
// through it.
//
// Names are exact names of entries (no separators, never "." or ".."); the
// caller finds them by listing first.
#pragma once
#include <string>
#include <vector>

namespace plat {

enum class TBelowKind { kFile, kFolder, kLink, kOther };

struct TBelowEntry {
  std::string name;
  TBelowKind kind = TBelowKind::kOther;
};

enum class TBelowResult {
  kDone,      // removed, or made (or already there as a real folder)
  kMissing,   // nothing of that name, or a folder on the way is missing
  kNotEmpty,  // a folder that still holds entries
  kRefused,   // a link, or not the kind asked for, on the way or at the end
  kFailed,    // the system refused; the error text says why
};

// The entries of base/folders... (without "." and ".."). False when the
// folder cannot be reached (missing, or a link on the way) or listed.
bool ListBelow(const std::string& base, const std::vector<std::string>& folders,
               std::vector<TBelowEntry>* entries);

// Deletes the regular file base/folders.../name.
TBelowResult RemoveFileBelow(const std::string& base, const std::vector<std::string>& folders,
                             const std::string& name, std::string* error);

// Removes the folder base/folders.../name when it is empty; a link there is
// refused, not removed.
TBelowResult RemoveDirBelow(const std::string& base, const std::vector<std::string>& folders,
                            const std::string& name, std::string* error);

// Removes a folder link (or an empty folder) base/folders.../name; never
// anything inside a folder.
TBelowResult RemoveLinkBelow(const std::string& base, const std::vector<std::string>& folders,
                             const std::string& name, std::string* error);

// Creates base/folders... one folder at a time; an existing real folder is
// fine, a link or a file on the way is refused.
TBelowResult MakeDirsBelow(const std::string& base, const std::vector<std::string>& folders,
                           std::string* error);

}  // namespace plat
