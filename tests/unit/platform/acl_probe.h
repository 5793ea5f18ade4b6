// Whether this system keeps an owner-only file owner-only. Wine accepts a
// file's ACL and forgets it (every file keeps its default entries), so tests
// of file access check it only where it can hold.
#pragma once
#include <string>

#include "platform/fs.h"

inline bool OwnerOnlyIsKept(const std::string& dir) {
  const std::string probe = dir + plat::kPathSep + "owner-only.probe";
  bool kept = plat::ReplaceFileAtomic(probe, "x", nullptr, true) && plat::IsOwnerOnly(probe);
  plat::RemoveFile(probe);
  return kept;
}
