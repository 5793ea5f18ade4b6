// The run file on POSIX: an advisory flock held on an open descriptor. flock
// locks belong to the open file description, so two TRunFile objects in one
// process exclude each other as two processes do.
#include "platform/runfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

TRunFile::~TRunFile() { Release(); }

bool TRunFile::Acquire(const std::string& path) {
  Release();
  // A releasing server may delete the file between our open and our lock;
  // then we hold a lock on an orphan inode and must start again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    int rc;
    do {
      rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      close(fd);
      return false;
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      handle_ = fd;
      path_ = path;
      return true;
    }
    close(fd);
  }
  return false;
}

void TRunFile::Release() {
  if (handle_ == -1) return;
  close(static_cast<int>(handle_));
  handle_ = -1;
  path_.clear();
}

void TRunFile::ReleaseAndDelete() {
  if (handle_ == -1) return;
  // Unlinked while still locked: whoever opened the old file meanwhile either
  // fails to lock it now or, locking it after us, sees that its name is gone
  // and starts again (see Acquire).
  unlink(path_.c_str());
  Release();
}

}  // namespace plat
