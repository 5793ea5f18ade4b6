/*
 * Looks up a built-in asset by request path with a linear scan of the generated table, treating
 * "/" as "/index.html", and picks a Content-Type from the path's extension, where "/" also counts
 * as HTML.
 */
#include "server/srvweb/webassets.h"

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

const TWebAsset* FindWebAsset(const std::string& path) {
  const std::string want = path == "/" ? "/index.html" : path;
  // The match is exact and case-sensitive, and the first entry with that path wins.
  for (size_t i = 0; i < kWebAssetCount; i++) {
    if (want == kWebAssets[i].Path) return &kWebAssets[i];
  }
  return nullptr;
}

std::string WebContentType(const std::string& path) {
  if (EndsWith(path, ".html") || path == "/") return "text/html; charset=utf-8";
  if (EndsWith(path, ".js")) return "text/javascript; charset=utf-8";
  if (EndsWith(path, ".css")) return "text/css; charset=utf-8";
  if (EndsWith(path, ".ico")) return "image/x-icon";
  if (EndsWith(path, ".png")) return "image/png";
  return "application/octet-stream";
}
