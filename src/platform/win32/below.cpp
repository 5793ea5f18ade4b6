// Below-a-folder operations on Windows. Win32 has no open-relative call, so
// each step opens the full path without following a reparse point at its
// last name (FILE_FLAG_OPEN_REPARSE_POINT), refuses a reparse point, and
// checks that the handle's final path is the expected one below `base`: a
// junction or link anywhere on the way makes the final path differ. Folders
// on the way stay open without FILE_SHARE_DELETE, so they cannot be renamed
// or replaced until the operation ends; the deletion itself goes through the
// checked handle (FileDispositionInfo).
#include "platform/below.h"

#include <windows.h>

#include <memory>

#include "platform/fs.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

using win::JoinPath;
using win::Narrow;
using win::Widen;

struct THandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using THandle = std::unique_ptr<void, THandleCloser>;

bool NameOk(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:*?\"<>|") == std::string::npos;
}

TBelowResult FromError(DWORD err, std::string* error) {
  if (error) *error = SysErrorText(static_cast<int>(err));
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TBelowResult::kMissing;
    case ERROR_DIR_NOT_EMPTY:
      return TBelowResult::kNotEmpty;
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
      return TBelowResult::kRefused;
    default:
      return TBelowResult::kFailed;
  }
}

TBelowResult Refused(const char* why, std::string* error) {
  if (error) *error = why;
  return TBelowResult::kRefused;
}

wchar_t UpperW(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// Final paths compare as the file system compares names: without case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i] == L'/' ? L'\\' : UpperW(a[i]);
    wchar_t y = b[i] == L'/' ? L'\\' : UpperW(b[i]);
    if (x != y) return false;
  }
  return true;
}

std::wstring FinalPath(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    DWORD n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      buf.resize(n);
      // "\\?\C:\x" and "\\?\UNC\server\share\x": the plain forms.
      if (buf.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + buf.substr(7);
      if (buf.compare(0, 4, L"\\\\?\\") == 0) return buf.substr(4);
      return buf;
    }
    buf.assign(n + 1, L'\0');
  }
  return std::wstring();
}

HANDLE OpenNoFollow(const std::wstring& path, DWORD access, DWORD share) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool AttributesOf(HANDLE h, DWORD* attrs) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *attrs = info.dwFileAttributes;
  return true;
}

// base and the folders on the way, each held open; `path` ends as the final
// path of the last folder, as the system names it.
class TChain {
 public:
  TBelowResult Open(const std::string& base, const std::vector<std::string>& folders,
                    std::string* error) {
    // The base folder itself may be reached through links: that is where
    // the operator put it. Held without delete sharing from here on.
    THandle h(CreateFileW(Widen(base).c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) return FromError(GetLastError(), error);
    path_ = FinalPath(h.get());
    if (path_.empty()) return FromError(GetLastError(), error);
    held_.push_back(std::move(h));
    for (const std::string& seg : folders) {
      if (!NameOk(seg)) return Refused("not a name inside the folder", error);
      const std::wstring want = JoinPath(path_, Widen(seg));
      THandle next(OpenNoFollow(want, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE));
      if (next.get() == INVALID_HANDLE_VALUE) return FromError(GetLastError(), error);
      DWORD attrs = 0;
      if (!AttributesOf(next.get(), &attrs)) return FromError(GetLastError(), error);
      if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
        return Refused("a link or a file where a folder should be", error);
      const std::wstring real = FinalPath(next.get());
      if (real.empty() || !SamePath(real, want)) return Refused("a link on the way", error);
      path_ = real;
      held_.push_back(std::move(next));
    }
    return TBelowResult::kDone;
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::vector<THandle> held_;
  std::wstring path_;
};

// Opens base/folders.../name for deletion and checks what it is.
TBelowResult OpenTarget(const TChain& chain, const std::string& name, THandle* target, DWORD* attrs,
                        std::string* error) {
  if (!NameOk(name)) return Refused("not a name inside the folder", error);
  const std::wstring want = JoinPath(chain.Path(), Widen(name));
  target->reset(OpenNoFollow(want,
                             DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  if (target->get() == INVALID_HANDLE_VALUE) return FromError(GetLastError(), error);
  if (!AttributesOf(target->get(), attrs)) return FromError(GetLastError(), error);
  const std::wstring real = FinalPath(target->get());
  // A reparse point opened as itself reports its own path; anything else
  // must be exactly where it was asked for.
  if (real.empty() || !SamePath(real, want)) return Refused("a link on the way", error);
  return TBelowResult::kDone;
}

// Deletes through the handle, then closes it; the name is gone once the
// last handle closes.
TBelowResult DeleteThrough(THandle* target, const std::wstring& path, bool folder,
                           std::string* error) {
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(target->get(), FileDispositionInfo, &info, sizeof info))
    return FromError(GetLastError(), error);
  target->reset();
  // Some file systems (and Wine) only try the removal at the close: a folder
  // that is still there then was not empty.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (error) *error = folder ? "the folder is not empty" : "the file is still there";
    return folder ? TBelowResult::kNotEmpty : TBelowResult::kFailed;
  }
  return TBelowResult::kDone;
}

}  // namespace

bool ListBelow(const std::string& base, const std::vector<std::string>& folders,
               std::vector<TBelowEntry>* entries) {
  entries->clear();
  TChain chain;
  if (chain.Open(base, folders, nullptr) != TBelowResult::kDone) return false;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(JoinPath(chain.Path(), L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    TBelowEntry e;
    e.name = Narrow(n);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      e.kind = TBelowKind::kLink;
    else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      e.kind = TBelowKind::kFolder;
    else
      e.kind = TBelowKind::kFile;
    entries->push_back(e);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

TBelowResult RemoveFileBelow(const std::string& base, const std::vector<std::string>& folders,
                             const std::string& name, std::string* error) {
  TChain chain;
  TBelowResult r = chain.Open(base, folders, error);
  if (r != TBelowResult::kDone) return r;
  THandle target(INVALID_HANDLE_VALUE);
  DWORD attrs = 0;
  r = OpenTarget(chain, name, &target, &attrs, error);
  if (r != TBelowResult::kDone) return r;
  if (attrs & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return Refused("not a file", error);
  if (attrs & FILE_ATTRIBUTE_READONLY) {
    // A read-only file is still ours to delete, as unlink would; cleared
    // through the same checked handle. Zero times leave the times as they are.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(target.get(), FileBasicInfo, &basic, sizeof basic);
  }
  return DeleteThrough(&target, JoinPath(chain.Path(), Widen(name)), false, error);
}

TBelowResult RemoveDirBelow(const std::string& base, const std::vector<std::string>& folders,
                            const std::string& name, std::string* error) {
  TChain chain;
  TBelowResult r = chain.Open(base, folders, error);
  if (r != TBelowResult::kDone) return r;
  THandle target(INVALID_HANDLE_VALUE);
  DWORD attrs = 0;
  r = OpenTarget(chain, name, &target, &attrs, error);
  if (r != TBelowResult::kDone) return r;
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
    return Refused("not a folder", error);
  return DeleteThrough(&target, JoinPath(chain.Path(), Widen(name)), true, error);
}

TBelowResult RemoveLinkBelow(const std::string& base, const std::vector<std::string>& folders,
                             const std::string& name, std::string* error) {
  TChain chain;
  TBelowResult r = chain.Open(base, folders, error);
  if (r != TBelowResult::kDone) return r;
  if (!NameOk(name)) return Refused("not a name inside the folder", error);
  const std::wstring path = JoinPath(chain.Path(), Widen(name));
  // A junction opened as itself reports the junction's own path, so the
  // handle's final path is checked like any other; deleting the handle then
  // takes the junction away, never its target.
  THandle target(OpenNoFollow(path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  if (target.get() == INVALID_HANDLE_VALUE) return FromError(GetLastError(), error);
  DWORD attrs = 0;
  if (!AttributesOf(target.get(), &attrs)) return FromError(GetLastError(), error);
  if (!(attrs & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return Refused("neither a link nor a folder", error);
  return DeleteThrough(&target, path, true, error);
}

TBelowResult MakeDirsBelow(const std::string& base, const std::vector<std::string>& folders,
                           std::string* error) {
  // Made one folder at a time, each checked (and then held) before the next
  // is made inside it.
  std::vector<std::string> done;
  for (const std::string& seg : folders) {
    TChain chain;
    TBelowResult r = chain.Open(base, done, error);
    if (r != TBelowResult::kDone) return r;
    if (!NameOk(seg)) return Refused("not a name inside the folder", error);
    const std::wstring path = JoinPath(chain.Path(), Widen(seg));
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return FromError(GetLastError(), error);
    done.push_back(seg);
  }
  TChain check;
  return check.Open(base, done, error);
}

}  // namespace plat
