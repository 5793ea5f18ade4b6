// Command lines for CreateProcess, private to the Win32 platform layer.
#pragma once
#include <string>
#include <vector>

namespace plat {
namespace win {

// Builds the command line that gives `program` back `args` unchanged as its
// argv[1..] (the rules of CommandLineToArgvW and the C runtime). A batch
// file (.bat, .cmd) is run by cmd.exe, which expands % and ! and splits at
// & | < > even where a C program would not: for one, arguments that cmd.exe
// could read as more than data are refused. False and `error` when the
// program name or an argument cannot be passed safely.
bool BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& args,
                      std::wstring* cmdLine, std::string* error);

}  // namespace win
}  // namespace plat
