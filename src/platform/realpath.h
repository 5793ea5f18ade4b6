// Where a path really leads once every symbolic link and junction on it is
// followed: what keeps a script's file names inside the game folder.
#pragma once
#include <string>

namespace plat {

// The absolute path with every link in its existing part followed; the part
// that does not exist yet is appended as written. False when it cannot be
// worked out (an unreadable folder, a link loop).
bool ResolvedPath(const std::string& path, std::string* out);

// True when `path`, resolved, is `folder` (resolved) itself or lies inside it.
bool PathIsInside(const std::string& path, const std::string& folder);

}  // namespace plat
