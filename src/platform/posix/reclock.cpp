// Shared data files on POSIX. Record locks are open-file-description locks
// (F_OFD_SETLK): they belong to this open file, as LockFileEx locks belong to
// a handle on Windows, so two objects in one process exclude each other and
// closing some other descriptor of the same file does not drop them.
#include "platform/reclock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

int Fd(long long handle) { return static_cast<int>(handle); }

bool RangeLock(int fd, short type, int64_t offset, int64_t len, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(len);
  fl.l_pid = 0;  // must be 0 for open-file-description locks
  int rc;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

TSharedFile::~TSharedFile() { Close(); }

bool TSharedFile::Open(const std::string& path, int* errorCode) {
  Close();
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errorCode) *errorCode = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    if (errorCode) *errorCode = EISDIR;
    return false;
  }
  handle_ = fd;
  return true;
}

void TSharedFile::Close() {
  if (handle_ == -1) return;
  close(Fd(handle_));
  handle_ = -1;
}

bool TSharedFile::ReadAt(int64_t offset, void* buf, size_t len, size_t* got, int* errorCode) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < len) {
    ssize_t n = pread(Fd(handle_), p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errorCode) *errorCode = errno;
      if (got) *got = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (got) *got = done;
  return true;
}

bool TSharedFile::WriteAt(int64_t offset, const void* data, size_t len, size_t* written,
                          int* errorCode) {
  size_t done = 0;
  const char* p = static_cast<const char*>(data);
  while (done < len) {
    ssize_t n = pwrite(Fd(handle_), p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errorCode) *errorCode = errno;
      if (written) *written = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return true;
}

bool TSharedFile::Size(int64_t* size) {
  struct stat st;
  if (handle_ == -1 || fstat(Fd(handle_), &st) != 0) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

bool TSharedFile::LockRange(int64_t offset, int64_t len, bool wait) {
  return handle_ != -1 && RangeLock(Fd(handle_), F_WRLCK, offset, len, wait);
}

bool TSharedFile::UnlockRange(int64_t offset, int64_t len) {
  return handle_ != -1 && RangeLock(Fd(handle_), F_UNLCK, offset, len, false);
}

}  // namespace plat
