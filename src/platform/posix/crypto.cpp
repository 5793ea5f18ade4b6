// Random bytes from the kernel and SHA-1 from OpenSSL's libcrypto.
#include "platform/crypto.h"

#include <openssl/sha.h>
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

TSha1Digest Sha1(const void* data, size_t len) {
  TSha1Digest d{};
  SHA1(static_cast<const unsigned char*>(data), len, d.data());
  return d;
}

}  // namespace plat
