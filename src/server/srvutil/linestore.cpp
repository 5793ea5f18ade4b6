#include "server/srvutil/linestore.h"

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "server/srvutil/settings.h"

std::string TLineFile::Path() const { return ServerDir + name_; }

bool TLineFile::Load(const std::function<bool(const std::string&)>& lineOk,
                     std::vector<TDataLine>* lines, std::string* error,
                     std::vector<std::string>* notes) {
  rejected_.clear();
  lines->clear();
  const std::string path = Path();
  if (plat::DirExists(path)) {
    if (error) *error = "unable to read " + path + ": it is a folder";
    return false;
  }
  bool exists = false;
  std::string why;
  if (!ReadDataFile(path, lineOk, lines, &exists, &why, notes)) {
    if (!exists) return true;
    if (error) *error = "unable to read " + path + (why.empty() ? "" : ": " + why);
    return false;
  }
  if (!plat::IsOwnerOnly(path) && plat::SetOwnerOnly(path))
    notes->push_back(name_ + " made readable by the server's user only");
  return true;
}

void TLineFile::Reject(const TDataLine& line, const std::string& why,
                       std::vector<std::string>* notes) {
  notes->push_back(
      Format("%s line %zu cannot be read (%s): it is kept in %s.rejected from the "
             "next save on",
             name_.c_str(), line.Number, why.c_str(), name_.c_str()));
  rejected_.push_back(line);
}

namespace {

bool Failed(const std::string& why, std::string* error) {
  if (error) *error = why.empty() ? "unknown error" : why;
  return false;
}

}  // namespace

bool TLineFile::KeepRejected(std::string* error) {
  if (rejected_.empty()) return true;
  std::string why;
  if (!KeepRejectedLines(Path(), rejected_, FormatDateTime(plat::LocalNow()), &why))
    return Failed("the lines it could not read cannot be kept aside: " + why, error);
  rejected_.clear();
  return true;
}

bool TLineFile::Write(const std::string& text, std::string* error) const {
  std::string why;
  if (!plat::ReplaceFileAtomic(Path(), text, &why, true)) return Failed(why, error);
  return true;
}

bool TLineFile::Save(const std::string& text, std::string* error) {
  return KeepRejected(error) && Write(text, error);
}
