// BBS keys: making them, the forms a door may send them in, and the hash the
// registry stores in their place.
#include <stdexcept>

#include "common/text.h"
#include "platform/crypto.h"
#include "server/srvbbs/bbses.h"

namespace {

// 32 characters, so one byte's low five bits pick one; no 0, 1, I or O,
// which are easily misread when a sysop copies a key by hand.
const char kKeyAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr size_t kKeyChars = 16;

// Changing it makes every stored key useless: keep it in every installation.
const char kKeySalt[] = "quapzin-tev";

}  // namespace

std::string NewKey() {
  unsigned char bytes[kKeyChars];
  // The text names the platform the server was written for; it is the
  // operator's message on every system.
  if (!plat::RandomBytes(bytes, sizeof bytes))
    throw std::runtime_error("no random numbers from Windows");
  std::string key;
  for (size_t i = 0; i < kKeyChars; ++i) {
    if (i > 0 && i % 4 == 0) key += '-';
    key += kKeyAlphabet[bytes[i] % 32];
  }
  return key;
}

std::string NormaliseKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == ' ' || c == '-') continue;
    out += UpperChar(c);
  }
  return out;
}

std::string KeyHash(const std::string& normalisedKey) {
  // The salt's terminating NUL is part of the hashed bytes.
  std::string data(kKeySalt, sizeof kKeySalt);
  data += normalisedKey;
  plat::TSha1Digest digest = plat::Sha1(data.data(), data.size());
  return HexLower(digest.data(), digest.size());
}
