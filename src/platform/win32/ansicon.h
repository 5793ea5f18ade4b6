// Private to the Win32 platform layer: a console that does not carry out
// ANSI escape sequences itself (older Windows) gets them carried out here,
// through the console's own calls. Only what the door kit's screens send is
// understood: cursor moves and positions, erasing, colours, and saving and
// restoring the cursor.
#pragma once
#include <windows.h>

#include <cstddef>

namespace plat {
namespace win {

// Writes bytes to a console screen buffer, carrying out the sequences in
// them. The interpreter's state (a sequence split between writes, colours,
// the saved cursor) lasts for the process: one console per process. False
// when the console refuses a write.
bool AnsiConsoleWrite(HANDLE out, const char* data, size_t len);

}  // namespace win
}  // namespace plat
