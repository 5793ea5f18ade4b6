// Where a path really leads: links followed (symbolic links; junctions on
// Windows), "." and ".." taken out. Checks that a folder lies inside another
// use it, so that a link cannot carry a deletion out of the folder.
#pragma once
#include <string>

namespace plat {

// The absolute path with every link resolved. A tail that does not exist yet
// is resolved as far as it exists and the rest appended (with "." and ".."
// applied), so a folder still to be made is placed where it would really be.
// Empty when even the root cannot be resolved.
std::string RealPath(const std::string& path);

// Is `path` the folder `folder` or inside it, both after RealPath? Names are
// compared as the system compares them (ignoring letter case on Windows).
bool PathInside(const std::string& path, const std::string& folder);

}  // namespace plat
