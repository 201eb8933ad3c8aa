// SHA-256 (FIPS 180-4) over a byte string.  Sessions are stored under the
// digest of their token; every request that carries a session computes it,
// and doing so here spares the request starting the crypto library.
#ifndef SFY_PLATFORM_SHA256_H_
#define SFY_PLATFORM_SHA256_H_

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr size_t kSha256Size = 32;

// The 32-byte digest of `data`.  Pure; never fails.
std::array<uint8_t, kSha256Size> Sha256(std::string_view data);

#endif  // SFY_PLATFORM_SHA256_H_
