// Files and folders on POSIX. Every descriptor is opened O_CLOEXEC so a
// started program never inherits one.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace plat {

const char kPathSep = '/';

namespace {

// Loops because write may store fewer bytes than asked or be cut short by a signal; any other
// error ends it with false, leaving part of the data written.
bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Closes on an error path so that the errno of the earlier failure survives for LastSysError.
int CloseKeepErrno(int fd) {
  int saved = errno;
  int rc = close(fd);
  errno = saved;
  return rc;
}

// Text only: "/a/b" gives "/a", "/a" gives "/", and "a" with no slash gives ".".
std::string ParentDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteFileFlags(const std::string& path, const std::string& data, int flags) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data.data(), data.size());
  if (close(fd) != 0) ok = false;
  return ok;
}

char LowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only ASCII letters are folded, and both names must end together: "Ab" matches "aB" but not
// "abc".
bool SameNameNoCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0'; ++i) {
    if (i >= b.size() || LowerAsciiChar(a[i]) != LowerAsciiChar(b[i])) return false;
  }
  return i == b.size();
}

}  // namespace

// True for anything that is not a directory, devices and pipes included; stat follows links, so a
// dangling link counts as missing.
bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Parents are made first: "x/y/" is trimmed to "x/y", then "x" is created, then "x/y".
bool CreateDirs(const std::string& path) {
  if (path.empty()) return false;
  if (DirExists(path)) return true;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string parent = ParentDir(p);
  if (parent != p && parent != "." && parent != "/" && !DirExists(parent)) {
    if (!CreateDirs(parent)) return false;
  }
  // EEXIST is tolerated for a directory made meanwhile by someone else; the DirExists check below
  // still fails if that name is a file.
  if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return DirExists(p);
}

bool RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    CloseKeepErrno(fd);
    return false;
  }
  std::string data;
  // The size only reserves room; reading goes on to end of file, so a file that grows or reports
  // size zero is still read in full.
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      CloseKeepErrno(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (out) out->swap(data);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
  return WriteFileFlags(path, data, O_TRUNC);
}

bool AppendToFile(const std::string& path, const std::string& data) {
  return WriteFileFlags(path, data, O_APPEND);
}

// Unlike WriteWholeFile, the file is not emptied on open: the new bytes overwrite the start and
// ftruncate then cuts off whatever followed.
bool OverwriteFile(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data.data(), data.size()) &&
            ftruncate(fd, static_cast<off_t>(data.size())) == 0;
  if (close(fd) != 0) ok = false;
  return ok;
}

namespace {

// Shared by all threads; with the process id in the name, each ReplaceFileAtomic call in this
// process gets a distinct temporary name.
std::atomic<unsigned long> gTempCount{0};

std::string TempNameWithCount(const std::string& path, unsigned long count) {
  return path + ".tmp." + std::to_string(static_cast<long>(getpid())) + "." + std::to_string(count);
}

}  // namespace

// Predicts the name the next ReplaceFileAtomic here would use, e.g. "cfg.tmp.123.4" after three
// were made by process 123; it reserves nothing.
std::string TempFileName(const std::string& path) {
  return TempNameWithCount(path, gTempCount.load() + 1);
}

bool ReplaceFileAtomic(const std::string& path, const std::string& data, std::string* error,
                       bool ownerOnly) {
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + ": " + SysErrorText(code);
    return false;
  };
  struct stat target;
  // A new file gets 0644, an existing one keeps all its permission bits; ownerOnly then clears
  // group and other bits, so 0644 becomes 0600.
  mode_t mode = 0644;
  if (stat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) return fail(path, EISDIR);
    mode = target.st_mode & 07777;
  }
  if (ownerOnly) mode &= 0700;
  // A name of its own, made afresh (O_EXCL, no links followed): a leftover of
  // a process that had the same id long ago is removed and the name tried again.
  std::string tmp = TempNameWithCount(path, ++gTempCount);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0)
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(tmp, errno);
  // The mode is set explicitly: the umask must not loosen or tighten a file
  // whose mode the owner chose (a key file stays owner-only).
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
  // Saved at once, since close below may change errno; it only matters when ok is false.
  int code = errno;
  // A close failure is only taken over when all before it worked, so an earlier error keeps its
  // own code.
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    return fail(tmp, code);
  }
  // rename swaps the new content in one step; on failure the original stays and the temporary file
  // is removed.
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    code = errno;
    unlink(tmp.c_str());
    return fail(path, code);
  }
  // Makes the rename itself durable. The new content is already in place, so
  // a failure here is not reported as a failed replace.
  int dfd = open(ParentDir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool SetOwnerOnly(const std::string& path) { return chmod(path.c_str(), 0600) == 0; }

bool IsOwnerOnly(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
}

bool FileSize(const std::string& path, long long* size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (size) *size = static_cast<long long>(st.st_size);
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

// Bare names; stat follows links, so a link to a regular file is listed, while folders, devices
// and broken links are not.
std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    std::string full = dir + "/" + e->d_name;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

bool FindNameNoCase(const std::string& dir, const std::string& name, std::string* realName) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::string base = dir.empty() ? "." : dir;
  struct stat st;
  // The exact spelling wins first, and lstat counts even a dangling link; otherwise the first
  // ASCII case-insensitive match in directory order is taken, and realName gets its spelling on
  // disk.
  if (lstat((base + "/" + name).c_str(), &st) == 0) {
    if (realName) *realName = name;
    return true;
  }
  DIR* d = opendir(base.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (SameNameNoCase(e->d_name, name)) {
      if (realName) *realName = e->d_name;
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  std::string data;
  if (!ReadWholeFile(from, &data)) return false;
  return WriteWholeFile(to, data);
}

// readlink adds no terminating zero, so n is the length; an empty string means the link could not
// be read.
std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

// Purely textual, links are not resolved: with working directory /home/u, "a/../b/./c/" becomes
// "/home/u/b/c/", and ".." above the root is dropped, so "/../x" gives "/x".
std::string FullPath(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX + 1];
    std::string base = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
    abs = base + "/" + path;
  }
  const bool trailing = !path.empty() && path.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= abs.size()) {
    size_t j = abs.find('/', i);
    if (j == std::string::npos) j = abs.size();
    std::string seg = abs.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) return "/";
  if (trailing) out += "/";
  return out;
}

std::string MakeTempDir(const std::string& prefix) {
  const char* env = getenv("TMPDIR");
  std::string base = (env && *env) ? env : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // With no TMPDIR and no prefix the pattern is "/tmp/kelvXXXXXX"; mkdtemp replaces the Xs in
  // place and creates the folder.
  std::string templ = base + "/" + (prefix.empty() ? "kelv" : prefix) + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::string();
  return std::string(buf.data());
}

// lstat keeps links from being followed, so a link itself is unlinked; removal goes on past
// failures and returns false if any remained.
bool RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  bool ok = true;
  if (DIR* d = opendir(path.c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (!RemoveTree(path + "/" + e->d_name)) ok = false;
    }
    closedir(d);
  } else {
    ok = false;
  }
  if (rmdir(path.c_str()) != 0) ok = false;
  return ok;
}

std::string SysErrorText(int code) {
  char buf[256];
  buf[0] = '\0';
  // The GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* text = strerror_r(code, buf, sizeof(buf));
  return text ? std::string(text) : std::string();
#else
  // The XSI variant returns nonzero when it cannot give the text; the number is then shown, e.g.
  // "error 5".
  if (strerror_r(code, buf, sizeof(buf)) != 0) return "error " + std::to_string(code);
  return std::string(buf);
#endif
}

int LastSysError() { return errno; }

}  // namespace plat
