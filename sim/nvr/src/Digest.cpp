/*
 * Computes MD5 as in RFC 1321, except that the caller supplies the four starting state words.
 * Md5WithSeed copies the seed into a local state, has Block fold in each 64-byte piece in order,
 * then pads the rest and writes the state out as 16 bytes. LoginDigest runs this over a text with
 * the protocol's seed. No state outlives a call.
 */
#include "nvrsim/Digest.h"

#include <cstring>

#include "zyvisdk/NvrDigestSeed.h"

namespace nvrsim {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// c must stay within 1..31, since a shift by 32 is undefined; kShift holds 4..23.
inline std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void Block(std::uint32_t st[4], const std::uint8_t* blk) {
    std::uint32_t m[16];
    // Words are built low byte first, so host byte order and the alignment of blk do not matter.
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(blk[i * 4]) | std::uint32_t(blk[i * 4 + 1]) << 8 | std::uint32_t(blk[i * 4 + 2]) << 16 |
               std::uint32_t(blk[i * 4 + 3]) << 24;
    std::uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round reads all 16 words once in its own order; here i = 16, 17, 18 gives words
            // 1, 6, 11.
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
        // Needs the old a and b, so c takes b before this line and a is replaced after it.
        b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    st[0] += a;
    st[1] += b;
    st[2] += c;
    st[3] += d;
}

}  // namespace

Digest16 Md5WithSeed(const std::uint8_t* data, std::size_t size, const std::uint32_t seed[4]) {
    std::uint32_t st[4] = {seed[0], seed[1], seed[2], seed[3]};
    std::size_t full = size / 64;
    for (std::size_t i = 0; i < full; ++i) Block(st, data + i * 64);
    std::uint8_t tail[128] = {};
    std::size_t rest = size - full * 64;
    // An empty input may come with a null pointer, which memcpy must not get even for zero bytes.
    if (rest) std::memcpy(tail, data + full * 64, rest);
    tail[rest] = 0x80;
    // The 0x80 mark and the 8-byte length need 9 bytes: a rest of 55 just fills one block, 56
    // takes a second.
    std::size_t tailLen = rest < 56 ? 64 : 128;
    std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    // The length is in bits, low byte first: 3 input bytes give 24, so tail[56] is 0x18.
    for (int i = 0; i < 8; ++i) tail[tailLen - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Block(st, tail);
    if (tailLen == 128) Block(st, tail + 64);
    Digest16 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<std::uint8_t>(st[i] >> (8 * j));
    return out;
}

Digest16 LoginDigest(std::string_view text) {
    return Md5WithSeed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), zyvisdk::kNvrDigestSeed);
}

}  // namespace nvrsim
