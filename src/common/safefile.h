// Reading a file that is always rewritten whole through plat::ReplaceFileAtomic.
#pragma once
#include <string>

// Loads `path`. When it is missing but `path`.tmp exists (the process died
// between writing the new file and putting it in place), the temporary file
// is moved into place first and loaded. Sets *exists to whether any file was
// found; false (and *exists true) when one exists but cannot be read.
bool LoadRecovering(const std::string& path, std::string* content, bool* exists);
