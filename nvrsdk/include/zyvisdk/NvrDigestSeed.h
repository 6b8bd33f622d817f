// Initial chaining values of the NVR login digest.
//
// The login digest is MD5 with its four chaining variables started from these
// values instead of the usual ones, in the same order (A, B, C, D). A recorder
// in the field accepts only the values it was built with: the client library
// and every recorder (the simulated one included) must take them from here and
// nowhere else. Changing them breaks every login.
#pragma once

#include <cstdint>

namespace zyvisdk {

inline constexpr std::uint32_t kNvrDigestSeedA = 0x7A3C91E5u;
inline constexpr std::uint32_t kNvrDigestSeedB = 0x1F0D6B24u;
inline constexpr std::uint32_t kNvrDigestSeedC = 0xC4E8A753u;
inline constexpr std::uint32_t kNvrDigestSeedD = 0x58B2F06Du;

inline constexpr std::uint32_t kNvrDigestSeed[4] = {kNvrDigestSeedA, kNvrDigestSeedB, kNvrDigestSeedC, kNvrDigestSeedD};

}  // namespace zyvisdk
