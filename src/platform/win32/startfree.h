// A program started with none of our handles, private to the Win32 platform
// layer (the operator's launches and the DOS prompt).
#pragma once
#include <string>
#include <vector>

namespace plat {
namespace win {

// Starts `program` with `args` in `workDir` (empty: ours) and the given
// CreateProcess flags, inheriting no handle of ours. The process HANDLE, for
// the caller to wait on and close; null and `error` when it cannot start.
void* StartWithNoHandles(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, unsigned long flags, std::string* error);

}  // namespace win
}  // namespace plat
