#include "server/srvconn/dropfile.h"

#include "platform/fs.h"
#include "server/srvutil/settings.h"

namespace {

// One value per line: a control character inside a value (a CR LF in a name
// that came from outside) would shift every later line, and with it the
// security level that the game reads, so each becomes a blank.
std::string OneLine(const std::string& value) {
  std::string out = value;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return out + "\r\n";
}

}  // namespace

std::string Door32Text(const TDropInfo& info) {
  const std::string& name = info.UserName;
  const std::string handle = name.substr(0, name.find('@'));
  std::string text;
  text += OneLine("0");
  text += OneLine("0");
  text += OneLine("38400");
  text += OneLine(info.BBSName);
  text += OneLine(std::to_string(info.UserId));
  text += OneLine(name);
  text += OneLine(handle);
  text += OneLine(info.Sysop ? "255" : "10");
  text += OneLine(std::to_string(info.TimeLimit));
  text += OneLine(info.Ansi ? "1" : "0");
  text += OneLine(std::to_string(info.Node));
  return text;
}

std::string NodeDir(char letter, int node) {
  return ServerDir + "nodes" + plat::kPathSep + std::string(1, letter) + std::to_string(node) +
         plat::kPathSep;
}

TResult WriteDropFile(const std::string& nodeDir, const TDropInfo& info, std::string* path) {
  if (!plat::CreateDirs(nodeDir)) {
    return TResult::Fail(EFailure::kWrite, FailureText("unable to create", nodeDir,
                                                       plat::SysErrorText(plat::LastSysError())));
  }
  const std::string file = plat::FullPath(nodeDir + "DOOR32.SYS");
  if (!plat::OverwriteFile(file, Door32Text(info))) {
    return TResult::Fail(EFailure::kWrite, FailureText("unable to write", file,
                                                       plat::SysErrorText(plat::LastSysError())));
  }
  *path = file;
  return TResult::Ok();
}
