// Owner-only files on Windows: a protected DACL with one entry, full access
// for the user this process runs as. Nothing is inherited from the folder, so
// administrators' and other users' default entries do not apply.
#include "platform/win32/fs_acl.h"

// <windows.h> first: aclapi.h needs its types.
#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "platform/fs.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

// The SID of the process's user, inside a TOKEN_USER buffer.
bool CurrentUserToken(std::vector<unsigned char>* buf) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  bool ok = size > 0;
  if (ok) {
    buf->assign(size, 0);
    ok = GetTokenInformation(token, TokenUser, buf->data(), size, &size) != 0;
  }
  DWORD code = GetLastError();
  CloseHandle(token);
  SetLastError(code);
  return ok;
}

}  // namespace

// A one-entry DACL giving the process's user full access, built in aclBuf.
static PACL OwnerOnlyAcl(std::vector<unsigned char>* tokenBuf, std::vector<unsigned char>* aclBuf) {
  if (!CurrentUserToken(tokenBuf)) return nullptr;
  PSID sid = reinterpret_cast<TOKEN_USER*>(tokenBuf->data())->User.Sid;
  const DWORD aclSize =
      sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  aclBuf->assign(aclSize + 16, 0);
  PACL acl = reinterpret_cast<PACL>(aclBuf->data());
  if (!InitializeAcl(acl, static_cast<DWORD>(aclBuf->size()), ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid))
    return nullptr;
  return acl;
}

bool SetOwnerOnly(const std::string& path) {
  std::vector<unsigned char> tokenBuf, aclBuf;
  PACL acl = OwnerOnlyAcl(&tokenBuf, &aclBuf);
  if (!acl) return false;
  std::wstring wpath = win::Widen(path);
  DWORD rc = SetNamedSecurityInfoW(&wpath[0], SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, acl, nullptr);
  SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

bool IsOwnerOnly(const std::string& path) {
  std::vector<unsigned char> tokenBuf;
  if (!CurrentUserToken(&tokenBuf)) return false;
  PSID me = reinterpret_cast<TOKEN_USER*>(tokenBuf.data())->User.Sid;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = win::Widen(path);
  if (GetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  // Every entry that grants anything names this user (a null DACL grants
  // everyone everything). Whether the DACL is marked protected is not asked:
  // not every Windows implementation reports the mark back.
  bool only = dacl != nullptr && dacl->AceCount > 0;
  for (DWORD i = 0; only && i < dacl->AceCount; i++) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      only = false;
      break;
    }
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    if (!EqualSid(sid, me)) only = false;
  }
  LocalFree(sd);
  return only;
}

namespace win {

bool CopyProtectedDacl(const std::wstring& from, HANDLE to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = from;
  // A file we cannot inspect gets the folder's defaults, as a new file would.
  if (GetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool ok = true;
  if (GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED)) {
    DWORD rc = SetSecurityInfo(to, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr);
    ok = rc == ERROR_SUCCESS;
    if (!ok) SetLastError(rc);
  }
  DWORD code = GetLastError();
  LocalFree(sd);
  SetLastError(code);
  return ok;
}

bool SetOwnerOnlyHandle(HANDLE h) {
  std::vector<unsigned char> tokenBuf, aclBuf;
  PACL acl = OwnerOnlyAcl(&tokenBuf, &aclBuf);
  if (!acl) return false;
  DWORD rc = SetSecurityInfo(h, SE_FILE_OBJECT,
                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, acl, nullptr);
  SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

}  // namespace win
}  // namespace plat
