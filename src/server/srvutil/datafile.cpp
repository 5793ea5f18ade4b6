#include "server/srvutil/datafile.h"

#include "common/safefile.h"
#include "common/text.h"
#include "platform/fs.h"

TResult ReadDataFile(const std::string& path, const std::function<bool(const std::string&)>& lineOk,
                     std::vector<TDataLine>* lines, bool* exists, std::vector<std::string>* notes) {
  // A temporary file is whole when every line of it reads and it ends in a
  // line end (a save always writes one after its last line).
  auto complete = [&](const std::string& bytes) {
    std::string text;
    if (!LooksComplete(bytes) || !DecodeTextFile(bytes, &text, nullptr)) return false;
    for (const std::string& line : SplitTextLines(text))
      if (!Trim(line).empty() && !lineOk(line)) return false;
    return true;
  };
  std::string bytes;
  lines->clear();
  if (!LoadRecovering(path, &bytes, exists, complete, notes)) {
    if (!*exists) return TResult::Ok();
    return TResult::Fail(EFailure::kRead, plat::SysErrorText(plat::LastSysError()));
  }
  // Temporary files of saves that never completed sit beside the file of
  // record; only this server writes it and it loads before any save, so none
  // of them is being written now.
  const size_t sep = path.find_last_of("/\\");
  const std::string dir = sep == std::string::npos ? "./" : path.substr(0, sep + 1);
  const std::string base = sep == std::string::npos ? path : path.substr(sep + 1);
  for (const std::string& name : plat::ListFiles(dir)) {
    if (IsTempFileOf(name, base) && plat::RemoveFile(dir + name) && notes)
      notes->push_back("removed " + dir + name + ": a save cut short, never put in place");
  }
  *lines = DataLinesOf(bytes);
  return TResult::Ok();
}

std::vector<TDataLine> DataLinesOf(const std::string& bytes) {
  std::string text;
  // Bytes that are not text (a NUL somewhere) are read line by line as they
  // are: the lines that do not read are kept aside like any other.
  if (!DecodeTextFile(bytes, &text, nullptr)) text = bytes;
  std::vector<std::string> raw = SplitTextLines(text);
  std::vector<TDataLine> lines;
  for (size_t i = 0; i < raw.size(); i++) {
    if (Trim(raw[i]).empty()) continue;
    lines.push_back(TDataLine{i + 1, raw[i]});
  }
  return lines;
}

TResult KeepRejectedLines(const std::string& path, const std::vector<TDataLine>& lines,
                          const std::string& when) {
  const std::string target = path + ".rejected";
  std::string content;
  if (plat::FileExists(target) && !plat::ReadWholeFile(target, &content)) {
    return TResult::Fail(EFailure::kRead, FailureText("unable to read", target,
                                                      plat::SysErrorText(plat::LastSysError())));
  }
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  for (const TDataLine& line : lines) {
    content += Format("; %s line %zu, set aside %s\r\n", name.c_str(), line.Number, when.c_str());
    content += line.Text + "\r\n";
  }
  std::string error;
  if (!plat::ReplaceFileAtomic(target, content, &error, true))
    return TResult::Fail(EFailure::kWrite, error);
  return TResult::Ok();
}
