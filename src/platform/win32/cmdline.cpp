// Windows command-line quoting. A program receives one string and splits it
// itself; the C runtime and CommandLineToArgvW split at blanks outside double
// quotes, and within an argument 2n backslashes before a quote become n and
// end or start quoting, 2n+1 become n and a literal quote. Backslashes
// anywhere else are literal.
#include "platform/win32/cmdline.h"

namespace plat {
namespace win {

namespace {

void AppendQuoted(std::wstring* out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *out += arg;
    return;
  }
  *out += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out->append(backslashes * 2 + 1, L'\\');
    } else {
      out->append(backslashes, L'\\');
    }
    backslashes = 0;
    *out += c;
  }
  // Doubled so they do not escape the closing quote.
  out->append(backslashes * 2, L'\\');
  *out += L'"';
}

wchar_t LowerAscii(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

bool IsBatchFile(const std::wstring& program) {
  std::wstring p = program;
  // The file system ignores trailing dots and blanks: "x.bat." is x.bat.
  while (!p.empty() && (p.back() == L'.' || p.back() == L' ')) p.pop_back();
  if (p.size() < 4) return false;
  std::wstring ext = p.substr(p.size() - 4);
  for (auto& c : ext) c = LowerAscii(c);
  return ext == L".bat" || ext == L".cmd";
}

// cmd.exe: within double quotes & | < > ^ ( ) are plain text, but % and !
// still expand and a quote ends the quoting, so those cannot be passed.
bool AppendBatchArg(std::wstring* out, const std::wstring& arg) {
  if (arg.find_first_of(L"\"%!\r\n") != std::wstring::npos) return false;
  if (!arg.empty() && arg.find_first_of(L" \t\v&|<>^(),;=") == std::wstring::npos) {
    *out += arg;
  } else {
    *out += L'"';
    *out += arg;
    *out += L'"';
  }
  return true;
}

}  // namespace

bool BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& args,
                      std::wstring* cmdLine, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  // The program name is split by quotes alone (no backslash rule), so it is
  // always quoted and may not contain one.
  if (program.empty() || program.find_first_of(L"\"\r\n") != std::wstring::npos ||
      program.find(L'\0') != std::wstring::npos)
    return fail("invalid program name");
  std::wstring line = L"\"" + program + L"\"";
  const bool batch = IsBatchFile(program);
  for (const auto& a : args) {
    if (a.find(L'\0') != std::wstring::npos) return fail("argument contains a zero byte");
    line += L' ';
    if (batch) {
      if (!AppendBatchArg(&line, a)) return fail("an argument cannot be passed to a batch file");
    } else {
      AppendQuoted(&line, a);
    }
  }
  *cmdLine = line;
  return true;
}

}  // namespace win
}  // namespace plat
