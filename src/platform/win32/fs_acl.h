// Access control lists of files, private to the Win32 platform layer.
#pragma once
#include <windows.h>

#include <string>

namespace plat {
namespace win {

// When the file at `from` has a protected DACL (one that ignores the
// folder's inherited entries, as an owner-only file has), puts the same DACL
// on the open file `to` (opened with WRITE_DAC). True when there was nothing
// to copy or the copy worked; false (last error set) when a protected DACL
// could not be applied, so a rewrite never loosens an owner-only file.
bool CopyProtectedDacl(const std::wstring& from, HANDLE to);
// Puts an owner-only DACL on the open file (opened with WRITE_DAC).
bool SetOwnerOnlyHandle(HANDLE h);

}  // namespace win
}  // namespace plat
