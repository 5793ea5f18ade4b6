/*
 * Helpers for finding, reading, writing and copying game files. Every game-file lookup starts from
 * GameFolder, which takes the folder from the game file path rule. Text is read as lines and
 * written back with CR LF through an atomic replace, while CopyFileBytes copies the data
 * unchanged.
 */
#include "setup/cfgkit/cfgfiles.h"

#include "common/text.h"
#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"

std::string GameFolder(const TGameFolder& game) {
  // Any name shows the folder: the rule only ever puts text in front of it.
  std::string path = GameFilePath(game, "x");
  // For example, "C:\KELV\x" gives "C:\KELV\". A path without any separator gives an empty folder.
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string FindGameFile(const TGameFolder& game, const std::string& name) {
  std::string folder = GameFolder(game);
  std::string real;
  // Only the entry name is matched in any case; the folder is used as given.
  if (!plat::FindNameNoCase(folder, name, &real)) return std::string();
  return folder + real;
}

std::vector<std::string> LoadLines(const std::string& path) {
  std::string content;
  // A missing or unreadable file gives no lines, the same as an empty file.
  if (!plat::FileExists(path) || !plat::ReadWholeFile(path, &content)) return {};
  return SplitLines(content);
}

namespace {

// The system's part of a platform error text ("<file>: <cause>"): the file
// named there may be the temporary one, which means nothing to the sysop.
std::string CauseOf(const std::string& error) {
  // The last ": " is used, so "C:\KELV\a.tmp: disk full" gives "disk full".
  const size_t colon = error.rfind(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

}  // namespace

TCfgResult SaveLines(const std::vector<std::string>& lines, const std::string& path) {
  std::string content;
  // Every line, the last one included, ends in CR LF.
  for (const std::string& line : lines) content += line + "\r\n";
  std::string error;
  if (plat::ReplaceFileAtomic(path, content, &error)) return TCfgResult::Ok();
  return TCfgResult::Fail(TCfgError::kWrite, "cannot write " + path + ": " + CauseOf(error));
}

TCfgResult CopyLines(const std::string& from, const std::string& to) {
  return SaveLines(LoadLines(from), to);
}

TCfgResult CopyFileBytes(const std::string& from, const std::string& to) {
  std::string data;
  if (!plat::ReadWholeFile(from, &data))
    return TCfgResult::Fail(TCfgError::kRead, "cannot read " + from + ": " +
                                                   plat::SysErrorText(plat::LastSysError()));
  if (!plat::WriteWholeFile(to, data))
    return TCfgResult::Fail(TCfgError::kWrite, "cannot write " + to + ": " +
                                                   plat::SysErrorText(plat::LastSysError()));
  return TCfgResult::Ok();
}

std::string ChangeExt(const std::string& path, const std::string& ext) {
  size_t last = path.find_last_of("./\\");
  // The character found must be a dot. In "C:\V1.0\KELV" the last of the three is the backslash,
  // so ".BAK" is appended, giving "C:\V1.0\KELV.BAK".
  if (last != std::string::npos && path[last] == '.') return path.substr(0, last) + ext;
  return path + ext;
}
