// Reading a file that is always rewritten whole through plat::ReplaceFileAtomic.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Whether `name` (a file name, no folder) is a temporary file of
// ReplaceFileAtomic's for the file named `base`: base + ".tmp" (as older
// versions named it) or base + ".tmp." followed by anything.
bool IsTempFileOf(const std::string& name, const std::string& base);

// Whether `content` was written to its end: not empty, no NUL byte, and its
// last line ended by a line end (every file these programs write ends so).
bool LooksComplete(const std::string& content);

// Loads `path`. When it is missing but a temporary file of it is there (the
// process died between writing the new file and putting it in place), the
// temporary file is moved into place and loaded, but only when `complete`
// says its content is whole (LooksComplete when not given); a torn temporary
// file (the process died while writing it) is removed and never loaded. Each
// such step is described in *notes, for the log. Sets *exists to whether any
// file was found; false (and *exists true) when one exists but cannot be read.
bool LoadRecovering(const std::string& path, std::string* content, bool* exists,
                    const std::function<bool(const std::string&)>& complete = nullptr,
                    std::vector<std::string>* notes = nullptr);
