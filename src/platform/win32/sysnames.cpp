/*
 * Platform names for Windows: programs end in ".exe", and this is a Windows build.
 */
#include "platform/sysnames.h"

namespace plat {

const char* ProgramSuffix() { return ".exe"; }
bool WindowsBuild() { return true; }

}  // namespace plat
