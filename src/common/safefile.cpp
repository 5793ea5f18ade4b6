#include "common/safefile.h"

#include "platform/fs.h"

bool LoadRecovering(const std::string& path, std::string* content, bool* exists) {
  if (exists) *exists = false;
  if (!plat::FileExists(path)) {
    const std::string tmp = path + ".tmp";
    if (!plat::FileExists(tmp)) return false;
    // The writer died after the new file was complete but before the rename
    // (a .tmp is only renamed after it has been flushed whole).
    if (exists) *exists = true;
    std::string error;
    std::string data;
    if (!plat::ReadWholeFile(tmp, &data)) return false;
    if (!plat::ReplaceFileAtomic(path, data, &error)) {
      // Cannot put it in place (read-only folder): still serve its content.
      if (content) content->swap(data);
      return true;
    }
    plat::RemoveFile(tmp);
  }
  if (exists) *exists = true;
  std::string data;
  if (!plat::ReadWholeFile(path, &data)) return false;
  if (content) content->swap(data);
  return true;
}
