// Cryptographic primitives from the OS (or its standard crypto library).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {

// Fills buf with bytes from the OS random source. False only if it fails.
bool RandomBytes(void* buf, size_t len);

using TSha1Digest = std::array<uint8_t, 20>;
TSha1Digest Sha1(const void* data, size_t len);

}  // namespace plat
