// Login digest of the NVR protocol: MD5 over the text's bytes, its chaining
// variables started from the protocol's own initial values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nvrsim {

using Digest16 = std::array<std::uint8_t, 16>;

// MD5 over data with the given initial chaining values (A, B, C, D).
Digest16 Md5WithSeed(const std::uint8_t* data, std::size_t size, const std::uint32_t seed[4]);

// The login digest of a user name or password, as a recorder checks it.
Digest16 LoginDigest(std::string_view text);

}  // namespace nvrsim
