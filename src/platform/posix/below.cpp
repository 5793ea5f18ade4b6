// Below-a-folder operations on POSIX: one descriptor per folder on the way,
// each opened relative to the last with O_NOFOLLOW, so a symbolic link
// swapped in anywhere ends the walk instead of leading out.
#include "platform/below.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace plat {

namespace {

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool NameOk(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

TBelowResult FromErrno(int err, std::string* error) {
  if (error) *error = SysErrorText(err);
  switch (err) {
    case ENOENT:
      return TBelowResult::kMissing;
    case ELOOP:
    case ENOTDIR:
      return TBelowResult::kRefused;
    case ENOTEMPTY:
    case EEXIST:
      return TBelowResult::kNotEmpty;
    default:
      return TBelowResult::kFailed;
  }
}

// The descriptor of base/folders..., no link followed after base; -1 and
// errno when a folder is missing, a link or not a folder.
int OpenFolders(const std::string& base, const std::vector<std::string>& folders) {
  TFd fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) return -1;
  for (const std::string& seg : folders) {
    if (!NameOk(seg)) {
      errno = EINVAL;
      return -1;
    }
    int next = openat(fd.Get(), seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    fd.Reset(next);
  }
  return fd.Release();
}

TBelowKind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return TBelowKind::kLink;
  if (S_ISDIR(mode)) return TBelowKind::kFolder;
  if (S_ISREG(mode)) return TBelowKind::kFile;
  return TBelowKind::kOther;
}

// The kind of the entry `name` of the open folder, links not followed.
bool KindAt(int dirFd, const std::string& name, TBelowKind* kind, int* err) {
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *err = errno;
    return false;
  }
  *kind = KindOf(st.st_mode);
  return true;
}

// The folder and the kind of its entry `name`, for the removals below.
TBelowResult OpenEntry(const std::string& base, const std::vector<std::string>& folders,
                       const std::string& name, TFd* dir, TBelowKind* kind, std::string* error) {
  if (!NameOk(name)) {
    if (error) *error = "not a name inside the folder";
    return TBelowResult::kRefused;
  }
  dir->Reset(OpenFolders(base, folders));
  if (dir->Get() < 0) return FromErrno(errno, error);
  int err = 0;
  if (!KindAt(dir->Get(), name, kind, &err)) return FromErrno(err, error);
  return TBelowResult::kDone;
}

TBelowResult Unlink(int dirFd, const std::string& name, int flags, std::string* error) {
  if (unlinkat(dirFd, name.c_str(), flags) == 0) return TBelowResult::kDone;
  return FromErrno(errno, error);
}

}  // namespace

bool ListBelow(const std::string& base, const std::vector<std::string>& folders,
               std::vector<TBelowEntry>* entries) {
  entries->clear();
  int fd = OpenFolders(base, folders);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    TBelowEntry entry;
    entry.name = e->d_name;
    int err = 0;
    if (!KindAt(dirfd(d), entry.name, &entry.kind, &err)) continue;  // gone meanwhile
    entries->push_back(entry);
  }
  closedir(d);
  return true;
}

TBelowResult RemoveFileBelow(const std::string& base, const std::vector<std::string>& folders,
                             const std::string& name, std::string* error) {
  TFd dir;
  TBelowKind kind;
  TBelowResult r = OpenEntry(base, folders, name, &dir, &kind, error);
  if (r != TBelowResult::kDone) return r;
  if (kind != TBelowKind::kFile) {
    if (error) *error = "not a file";
    return TBelowResult::kRefused;
  }
  return Unlink(dir.Get(), name, 0, error);
}

TBelowResult RemoveDirBelow(const std::string& base, const std::vector<std::string>& folders,
                            const std::string& name, std::string* error) {
  TFd dir;
  TBelowKind kind;
  TBelowResult r = OpenEntry(base, folders, name, &dir, &kind, error);
  if (r != TBelowResult::kDone) return r;
  if (kind != TBelowKind::kFolder) {
    if (error) *error = "not a folder";
    return TBelowResult::kRefused;
  }
  // A link swapped in after the check above fails with ENOTDIR: rmdir never
  // follows the last name.
  return Unlink(dir.Get(), name, AT_REMOVEDIR, error);
}

TBelowResult RemoveLinkBelow(const std::string& base, const std::vector<std::string>& folders,
                             const std::string& name, std::string* error) {
  TFd dir;
  TBelowKind kind;
  TBelowResult r = OpenEntry(base, folders, name, &dir, &kind, error);
  if (r != TBelowResult::kDone) return r;
  if (kind == TBelowKind::kLink) return Unlink(dir.Get(), name, 0, error);
  if (kind == TBelowKind::kFolder) return Unlink(dir.Get(), name, AT_REMOVEDIR, error);
  if (error) *error = "neither a link nor a folder";
  return TBelowResult::kRefused;
}

TBelowResult MakeDirsBelow(const std::string& base, const std::vector<std::string>& folders,
                           std::string* error) {
  TFd fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) return FromErrno(errno, error);
  for (const std::string& seg : folders) {
    if (!NameOk(seg)) {
      if (error) *error = "not a name inside the folder";
      return TBelowResult::kRefused;
    }
    if (mkdirat(fd.Get(), seg.c_str(), 0755) != 0 && errno != EEXIST)
      return FromErrno(errno, error);
    int next = openat(fd.Get(), seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // EEXIST from mkdirat and then a link or a file here: refused.
      const int err = errno;
      TBelowResult r = FromErrno(err, error);
      return r == TBelowResult::kMissing ? TBelowResult::kFailed : r;
    }
    fd.Reset(next);
  }
  return TBelowResult::kDone;
}

}  // namespace plat
