// The login digest: MD5 whose four chaining variables start from the
// recorder's own initial values (NvrDigestSeed.h) instead of the usual ones.
// Every login sends the digest of the user name and the digest of the
// password, never the texts.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>

constexpr unsigned ZYVI_DIGEST_SIZE = 16;

// Writes the 16-byte digest of text (up to its terminating zero; null counts
// as empty) to output. Nothing is written when output is missing or smaller
// than 16 bytes. Returns FALSE in every case, as the original call did.
BOOL ZyviDigest(const char* text, BYTE* output, unsigned outputSize);

// The same routine over n bytes from the given initial values (A, B, C, D).
void ZyviDigestBytes(const void* data, size_t n, const std::uint32_t seed[4], BYTE output[16]);
