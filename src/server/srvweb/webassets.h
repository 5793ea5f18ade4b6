// The files of the web terminal page, built into the program (see
// cmake/webassets.cmake), so that a single executable serves them.
#pragma once
#include <cstddef>
#include <string>

struct TWebAsset {
  const char* Path;  // as requested: "/index.html", "/xterm.js", ...
  const unsigned char* Data;
  size_t Size;
};

// Defined by the generated source.
extern const TWebAsset kWebAssets[];
extern const size_t kWebAssetCount;

// The asset served at a request path ("/" is "/index.html"), or null.
const TWebAsset* FindWebAsset(const std::string& path);
// The Content-Type for a path, by its extension.
std::string WebContentType(const std::string& path);
