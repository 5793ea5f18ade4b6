// Helpers private to the Win32 platform layer: conversions between our UTF-8
// text and the UTF-16 the W functions take, and path joining.
#pragma once
#include <string>

namespace plat {
namespace win {

// Invalid UTF-8 becomes U+FFFD; the result has no terminating zero inside.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, size_t len);

// Both separators are accepted in paths we are given.
inline bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// dir + separator + name, without doubling a separator dir already ends in.
std::wstring JoinPath(const std::wstring& dir, const std::wstring& name);

}  // namespace win
}  // namespace plat
