// What an account name may be, and how passwords are salted and hashed.
#include "common/text.h"
#include "platform/crypto.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

static bool IsAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool ValidUserName(const std::string& name) {
  if (name.size() < 2 || name.size() > 30) return false;
  if (Trim(name) != name) return false;
  if (!IsAsciiAlnum(name[0])) return false;
  if (SameText(name, "new")) return false;
  for (char c : name) {
    if (!IsAsciiAlnum(c) && c != ' ' && c != '-' && c != '_' && c != '.' && c != '\'') return false;
  }
  return true;
}

std::string MakeSalt() {
  unsigned char bytes[16];
  if (!plat::RandomBytes(bytes, sizeof bytes)) return "";
  return HexUpper(bytes, sizeof bytes);
}

// SHA-1 over the salt text, one NUL and the password, then 4999 more rounds
// over the previous 20-byte digest: 5000 in all, to slow down guessing.
std::string HashPassword(const std::string& salt, const std::string& password) {
  std::string first = salt;
  first.push_back('\0');
  first += password;
  plat::TSha1Digest digest = plat::Sha1(first.data(), first.size());
  for (int round = 1; round < 5000; round++) digest = plat::Sha1(digest.data(), digest.size());
  return HexLower(digest.data(), digest.size());
}

bool CheckPassword(const TUser& user, const std::string& password) {
  if (user.Hash.empty()) return false;
  return ConstantTimeEquals(HashPassword(user.Salt, password), user.Hash);
}

bool IsSysop(const TUser& user) {
  if (user.Sysop) return true;
  const TCfgSnapshot cfg = CurrentCfg();
  for (const std::string& name : cfg->Sysops) {
    if (SameText(name, user.Name)) return true;
  }
  return false;
}
