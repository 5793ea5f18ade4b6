#include "setup/cfgkit/cfgfiles.h"

#include "common/text.h"
#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"

std::string GameFolder() {
  // Any name shows the folder: the rule only ever puts text in front of it.
  std::string path = GameFilePath("x");
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string FindGameFile(const std::string& name) {
  std::string folder = GameFolder();
  std::string real;
  if (!plat::FindNameNoCase(folder, name, &real)) return std::string();
  return folder + real;
}

std::vector<std::string> LoadLines(const std::string& path) {
  std::string content;
  if (!plat::FileExists(path) || !plat::ReadWholeFile(path, &content)) return {};
  return SplitLines(content);
}

bool SaveLines(const std::vector<std::string>& lines, const std::string& path) {
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return plat::ReplaceFileAtomic(path, content, nullptr);
}

bool CopyLines(const std::string& from, const std::string& to) {
  return SaveLines(LoadLines(from), to);
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  return plat::CopyFileBytes(from, to);
}

std::string ChangeExt(const std::string& path, const std::string& ext) {
  size_t last = path.find_last_of("./\\");
  if (last != std::string::npos && path[last] == '.') return path.substr(0, last) + ext;
  return path + ext;
}
