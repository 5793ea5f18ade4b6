// Names that differ between the systems the programs are built for, for the
// texts that tell a sysop what to type or where to look.
#pragma once

namespace plat {

// The ending of a program file's name: ".exe" on Windows, empty elsewhere.
const char* ProgramSuffix();
// True in the Windows build: texts that name a Windows mechanism or file
// keep it there, and the other builds name their own.
bool WindowsBuild();

}  // namespace plat
