/*
 * Computes a 16-byte digest with the MD5 block function and padding, but with starting state words
 * supplied by the caller in place of MD5's fixed ones. Input collects in a 64-byte block, each
 * full block is folded into four 32-bit words, and the padding and bit count go through the same
 * update path before the words are written out low byte first. The text entry point uses a
 * built-in seed, so its results differ from plain MD5 whenever that seed differs from the standard
 * one.
 */
#include <zyvisdk/NvrDigestSeed.h>
#include <zyvisdk/ZyviDigest.h>

#include <cstring>

namespace {

struct DigestState {
    std::uint32_t abcd[4];
    std::uint32_t bits[2];  // low word first
    BYTE block[64];
};

// c must lie between 1 and 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

const std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// Adds one 64-byte block to the state. Words are assembled from single bytes, so the result does
// not depend on the machine's byte order or on alignment.
void Transform(std::uint32_t abcd[4], const BYTE block[64]) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (std::uint32_t)block[i * 4] | ((std::uint32_t)block[i * 4 + 1] << 8) |
               ((std::uint32_t)block[i * 4 + 2] << 16) | ((std::uint32_t)block[i * 4 + 3] << 24);
    std::uint32_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
    // Four rounds of 16 steps, each with its own mixing function and word order. Step 16 takes
    // word (5 * 16 + 1) % 16 = 1, and step 17 takes word 6.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    abcd[0] += a;
    abcd[1] += b;
    abcd[2] += c;
    abcd[3] += d;
}

void Update(DigestState& s, const BYTE* data, size_t n) {
    // The fill level of the block is derived from the bit count, not stored. After 100 bytes the
    // count is 800, and 800 >> 3 & 63 gives 36 bytes waiting.
    size_t have = (s.bits[0] >> 3) & 63;
    std::uint64_t total = ((std::uint64_t)s.bits[1] << 32 | s.bits[0]) + ((std::uint64_t)n << 3);
    s.bits[0] = (std::uint32_t)total;
    s.bits[1] = (std::uint32_t)(total >> 32);
    while (n > 0) {
        size_t take = 64 - have < n ? 64 - have : n;
        memcpy(s.block + have, data, take);
        have += take;
        data += take;
        n -= take;
        if (have == 64) {
            Transform(s.abcd, s.block);
            have = 0;
        }
    }
}

}  // namespace

void ZyviDigestBytes(const void* data, size_t n, const std::uint32_t seed[4], BYTE output[16]) {
    DigestState s;
    memcpy(s.abcd, seed, sizeof s.abcd);
    s.bits[0] = s.bits[1] = 0;
    Update(s, static_cast<const BYTE*>(data), n);
    // The bit count has to be saved before padding, because Update counts the padding bytes as
    // well.
    BYTE length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = (BYTE)(s.bits[0] >> (8 * i));
        length[4 + i] = (BYTE)(s.bits[1] >> (8 * i));
    }
    static const BYTE kPad[64] = {0x80};
    size_t have = (s.bits[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. A 3-byte input gets 53
    // bytes of padding; one with 56 bytes waiting gets 64 and spills into another block.
    size_t pad = have < 56 ? 56 - have : 120 - have;
    Update(s, kPad, pad);
    Update(s, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) output[i * 4 + j] = (BYTE)(s.abcd[i] >> (8 * j));
    // Writing through a volatile pointer keeps the compiler from dropping the clearing of a local
    // that is not read again.
    volatile BYTE* wipe = reinterpret_cast<volatile BYTE*>(&s);
    for (size_t i = 0; i < sizeof s; ++i) wipe[i] = 0;
}

BOOL ZyviDigest(const char* text, BYTE* output, unsigned outputSize) {
    if (!output || outputSize < ZYVI_DIGEST_SIZE) return FALSE;
    const char* t = text ? text : "";
    ZyviDigestBytes(t, strlen(t), zyvisdk::kNvrDigestSeed, output);
    return FALSE;
}
