/*
 * POSIX answers: program names take no suffix, and this build is not Windows.
 */
#include "platform/sysnames.h"

namespace plat {

const char* ProgramSuffix() { return ""; }
bool WindowsBuild() { return false; }

}  // namespace plat
