// Random bytes from the kernel and SHA-1 from OpenSSL's libcrypto.
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

namespace plat {

bool RandomBytes(void* buf, size_t len) {
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// The one-shot SHA1() looks the algorithm up in the provider tables on every
// call, which costs more than hashing 20 bytes; a password hash makes 5000
// such calls. Each thread fetches the digest and a context once and reuses
// them (thread_local: a context must not be shared between threads).
struct TSha1State {
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~TSha1State() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
  }
};

}  // namespace

TSha1Digest Sha1(const void* data, size_t len) {
  thread_local TSha1State state;
  TSha1Digest d{};
  unsigned int n = 0;
  if (!state.md || !state.ctx || !EVP_DigestInit_ex2(state.ctx, state.md, nullptr) ||
      !EVP_DigestUpdate(state.ctx, data, len) ||
      !EVP_DigestFinal_ex(state.ctx, d.data(), &n) || n != d.size())
    EVP_Digest(data, len, d.data(), &n, EVP_sha1(), nullptr);  // the slow way, same result
  return d;
}

}  // namespace plat
