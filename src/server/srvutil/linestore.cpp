/*
 * Handles one data file in the server folder. Load reads it through ReadDataFile and tightens its
 * permissions. Reject and KeepAside gather unreadable lines in rejected_, and Save appends those
 * lines to the .rejected file before it replaces the data file. rejected_ is cleared on each Load
 * and after each successful KeepRejected, so a line is appended only once.
 */
#include "server/srvutil/linestore.h"

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "server/srvutil/settings.h"

std::string TLineFile::Path() const { return ServerDir + name_; }

TResult TLineFile::Load(const std::function<bool(const std::string&)>& lineOk,
                        std::vector<TDataLine>* lines, std::vector<std::string>* notes) {
  rejected_.clear();
  lines->clear();
  const std::string path = Path();
  if (plat::DirExists(path))
    return TResult::Fail(EFailure::kRead, "unable to read " + path + ": it is a folder");
  bool exists = false;
  const TResult read = ReadDataFile(path, lineOk, lines, &exists, notes);
  if (!read.ok())
    return TResult::Fail(read.code, FailureText("unable to read", path, read.message));
  if (!exists) return TResult::Ok();
  // Only an existing file is tightened; a failed attempt leaves no note.
  if (!plat::IsOwnerOnly(path) && plat::SetOwnerOnly(path))
    notes->push_back(name_ + " made readable by the server's user only");
  return TResult::Ok();
}

void TLineFile::Reject(const TDataLine& line, const std::string& why,
                       std::vector<std::string>* notes) {
  notes->push_back(
      Format("%s line %zu cannot be read (%s): it is kept in %s.rejected from the "
             "next save on",
             name_.c_str(), line.Number, why.c_str(), name_.c_str()));
  rejected_.push_back(line);
}

TResult TLineFile::KeepRejected() {
  if (rejected_.empty()) return TResult::Ok();
  // One timestamp, taken at save time, goes into every comment line of this batch.
  const TResult kept = KeepRejectedLines(Path(), rejected_, FormatDateTime(plat::LocalNow()));
  if (!kept.ok()) {
    return TResult::Fail(kept.code,
                         "the lines it could not read cannot be kept aside: " + kept.message);
  }
  // Cleared only on success, so a failed keep stops Save before the rewrite and is tried again on
  // the next save.
  rejected_.clear();
  return TResult::Ok();
}

TResult TLineFile::Write(const std::string& text) const {
  std::string why;
  if (!plat::ReplaceFileAtomic(Path(), text, &why, true))
    return TResult::Fail(EFailure::kWrite, why);
  return TResult::Ok();
}

TResult TLineFile::Save(const std::string& text) {
  TResult kept = KeepRejected();
  if (!kept.ok()) return kept;
  return Write(text);
}
