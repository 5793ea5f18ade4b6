/*
 * Parses the game's command line and the DOOR32.SYS drop file into plain structs, reporting the
 * first problem as a message text and returning an empty string on success.
 */
#include "game/gameargs.h"

#include <algorithm>

#include "common/text.h"
#include "platform/fs.h"

namespace {

// A drop file is eleven short lines; anything much bigger is not one.
constexpr size_t kMaxDropFileSize = 16 * 1024;
// A visit longer than a day is a mistake in the file, not a limit to keep.
constexpr int64_t kMaxMinutes = 24 * 60;
constexpr int kMaxRows = 1000;

}  // namespace

const char* const kGameUsage =
    "Usage: kelv -d <path of DOOR32.SYS> -p <game folder> [-r <screen rows>]\r\n"
    "The game is started by KELV Server for each visit.\r\n";

std::string ParseGameArgs(const std::vector<std::string>& args, TGameArgs* out) {
  *out = TGameArgs();
  for (size_t i = 0; i < args.size(); ++i) {
    // Flags are taken in any case; a flag given twice keeps its last value.
    const std::string flag = LowerAscii(args[i]);
    if (flag != "-d" && flag != "-p" && flag != "-r") return "Unknown argument " + args[i] + ".";
    if (i + 1 >= args.size()) return "The argument " + args[i] + " needs a value.";
    const std::string& value = args[++i];
    if (flag == "-d") {
      out->dropPath = value;
    } else if (flag == "-p") {
      out->gameDir = value;
    } else {
      int32_t rows = 0;
      // Anything but a whole number from 1 to kMaxRows is refused, such as "0" or "abc".
      if (!TryParseInt(value, &rows) || rows < 1 || rows > kMaxRows)
        return "The screen rows after -r must be a number from 1 to 1000.";
      out->rows = rows;
    }
  }
  if (out->dropPath.empty()) return "The drop file (-d) is missing.";
  if (out->gameDir.empty()) return "The game folder (-p) is missing.";
  return "";
}

std::string ParseDropFile(const std::string& content, TDropInfo* out) {
  *out = TDropInfo();
  std::vector<std::string> lines = SplitLines(content);
  if (lines.size() < 10) return "The drop file has fewer than 10 lines.";
  // Lines are trimmed only after the ten-line check, so lines holding only blanks still count
  // toward it.
  for (std::string& line : lines) line = Trim(line);
  out->realName = lines[5];
  if (out->realName.empty()) return "The drop file names no user on line 6.";
  out->alias = lines[6];
  // Without a handle, the real name up to its first '@' is used; with no '@', find gives npos and
  // the whole name is kept.
  if (out->alias.empty()) out->alias = out->realName.substr(0, out->realName.find('@'));
  int64_t minutes = 0;
  if (!TryParseInt64(lines[8], &minutes)) return "The drop file gives no minutes on line 9.";
  // Clamped to 0..kMaxMinutes: "-5" gives 0 and "2000" gives 1440.
  out->minutes = std::min(std::max<int64_t>(minutes, 0), kMaxMinutes);
  // Only an exact 1 turns ANSI on; any other value means plain text.
  out->ansi = lines[9] == "1";
  int32_t node = 0;
  // A missing or unparsable node line leaves the node at 0.
  if (lines.size() > 10 && TryParseInt(lines[10], &node)) out->node = node;
  return "";
}

std::string ReadDropFile(const std::string& path, TDropInfo* out) {
  std::string content;
  if (!plat::ReadWholeFile(path, &content)) return "The drop file " + path + " cannot be read.";
  // The whole file is read before its size is checked.
  if (content.size() > kMaxDropFileSize) return "The drop file " + path + " is too big.";
  return ParseDropFile(content, out);
}
