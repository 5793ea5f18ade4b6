#pragma once
#include <string>

// Whether a file name matches a pattern of "*" and "?" wildcards, ignoring the
// case of ASCII letters (as file names compare on Windows).
bool WildcardMatchNoCase(const std::string& pattern, const std::string& name);
