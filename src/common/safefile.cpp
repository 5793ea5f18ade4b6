#include "common/safefile.h"

#include <algorithm>

#include "platform/fs.h"

namespace {

void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = path.substr(0, sep + 1);
    *name = path.substr(sep + 1);
  }
}

}  // namespace

bool IsTempFileOf(const std::string& name, const std::string& base) {
  const std::string stem = base + ".tmp";
  if (name.compare(0, stem.size(), stem) != 0) return false;
  return name.size() == stem.size() || name[stem.size()] == '.';
}

bool LooksComplete(const std::string& content) {
  if (content.empty() || content.back() != '\n') return false;
  return content.find('\0') == std::string::npos;
}

// Puts the best whole temporary file of `path` in place (the longest, when a
// crash left more than one) and removes the torn ones. True when one was
// found; its content in *data.
static bool RecoverTemporary(const std::string& path,
                             const std::function<bool(const std::string&)>& complete,
                             std::string* data, std::vector<std::string>* notes) {
  std::string dir, base;
  SplitPath(path, &dir, &base);
  std::vector<std::string> names = plat::ListFiles(dir);
  std::sort(names.begin(), names.end());
  std::string best, bestName;
  bool found = false;
  for (const std::string& name : names) {
    if (!IsTempFileOf(name, base)) continue;
    const std::string full = dir + name;
    std::string text;
    if (!plat::ReadWholeFile(full, &text)) continue;
    const bool whole = complete ? complete(text) : LooksComplete(text);
    if (!whole) {
      // Never renamed into place, so never the file: nothing of it was saved.
      plat::RemoveFile(full);
      if (notes) notes->push_back("removed " + full + ": a save cut short, never put in place");
      continue;
    }
    if (found && text.size() <= best.size()) continue;
    best.swap(text);
    bestName = full;
    found = true;
  }
  if (!found) return false;
  std::string error;
  if (plat::ReplaceFileAtomic(path, best, &error)) {
    plat::RemoveFile(bestName);
    if (notes) notes->push_back("recovered " + path + " from " + bestName);
  } else if (notes) {
    // Cannot put it in place (read-only folder): still serve its content.
    notes->push_back("read " + path + " from " + bestName + " (cannot put it in place: " + error +
                     ")");
  }
  data->swap(best);
  return true;
}

bool LoadRecovering(const std::string& path, std::string* content, bool* exists,
                    const std::function<bool(const std::string&)>& complete,
                    std::vector<std::string>* notes) {
  if (exists) *exists = false;
  if (!plat::FileExists(path)) {
    std::string data;
    if (!RecoverTemporary(path, complete, &data, notes)) return false;
    if (exists) *exists = true;
    if (content) content->swap(data);
    return true;
  }
  if (exists) *exists = true;
  std::string data;
  if (!plat::ReadWholeFile(path, &data)) return false;
  if (content) content->swap(data);
  return true;
}
