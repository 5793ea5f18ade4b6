// Random bytes and SHA-1 from the Windows CNG (bcrypt.dll).
#include "platform/crypto.h"

// <windows.h> first: bcrypt.h needs its types.
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

// BCrypt takes ULONG lengths; larger buffers go through in pieces.
constexpr size_t kMaxChunk = 0x40000000;

bool NtOk(NTSTATUS st) { return st >= 0; }

// One provider for the process: opening it is slow, and a provider handle
// may be shared by threads that each make their own hash object.
BCRYPT_ALG_HANDLE Sha1Provider() {
  static BCRYPT_ALG_HANDLE alg = []() {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!NtOk(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return alg;
}

}  // namespace

bool RandomBytes(void* buf, size_t len) {
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ULONG n = static_cast<ULONG>(len < kMaxChunk ? len : kMaxChunk);
    if (!NtOk(BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += n;
    len -= n;
  }
  return true;
}

TSha1Digest Sha1(const void* data, size_t len) {
  TSha1Digest d{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = Sha1Provider() != nullptr &&
            NtOk(BCryptCreateHash(Sha1Provider(), &hash, nullptr, 0, nullptr, 0, 0));
  auto* p = static_cast<const unsigned char*>(data);
  while (ok && len > 0) {
    ULONG n = static_cast<ULONG>(len < kMaxChunk ? len : kMaxChunk);
    ok = NtOk(BCryptHashData(hash, const_cast<PUCHAR>(p), n, 0));
    p += n;
    len -= n;
  }
  if (ok) ok = NtOk(BCryptFinishHash(hash, d.data(), static_cast<ULONG>(d.size()), 0));
  if (hash) BCryptDestroyHash(hash);
  // Digests guard passwords and keys: a made-up value would let every
  // password match, so a system without SHA-1 stops us here instead.
  if (!ok) {
    std::fputs("fatal: SHA-1 is not available from the system (bcrypt)\n", stderr);
    std::abort();
  }
  return d;
}

}  // namespace plat
