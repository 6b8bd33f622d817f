/*
 * Converts packets, times and text fields to bytes and back. BuildPacket and ParseHeader share one
 * header layout: four magic bytes, a reserved byte, the continuation byte, a 16-bit payload
 * length, the command and the status. PacketScanner holds received bytes between calls and cuts
 * whole packets out of them, so packets may arrive split or joined in any way. The hex functions
 * turn bytes into readable text and back.
 */
#include "nvrsim/Wire.h"

#include <cstring>
#include <stdexcept>

namespace nvrsim {

// Longer text is cut to size - 1 bytes so that a final zero remains: a 32-byte field holds at most
// 31 characters.
void PutText(std::uint8_t* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}

// The size limits the search, so a field filled to its last byte without a zero is returned whole.
std::string GetText(const std::uint8_t* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Fills eight bytes: 0x65000000 with zone 540 and daylight saving 60 becomes 65 00 00 00 02 1C 3C
// 00 when spare is 0.
void PutTime(std::uint8_t* p, const WireTime& t) {
    PutU32(p, t.seconds);
    PutU16(p + 4, t.zone);
    p[6] = t.dst;
    p[7] = t.spare;
}

WireTime GetTime(const std::uint8_t* p) {
    WireTime t;
    t.seconds = GetU32(p);
    t.zone = GetU16(p + 4);
    t.dst = p[6];
    t.spare = p[7];
    return t;
}

std::vector<std::uint8_t> BuildPacket(std::uint32_t command, std::uint32_t status, const std::uint8_t* payload,
                                      std::size_t size, std::uint8_t continuation) {
    // The length field has 16 bits; a larger size would be cut by the cast below and the receiver
    // would lose its place.
    if (size > kMaxPayload) throw std::length_error("NVR packet payload over 65535 bytes");
    std::vector<std::uint8_t> out(kHeaderSize + size, 0);
    std::memcpy(out.data(), kMagic, 4);
    out[4] = 0;
    out[5] = continuation;
    PutU16(&out[6], static_cast<std::uint16_t>(size));
    PutU32(&out[8], command);
    PutU32(&out[12], status);
    if (size) std::memcpy(out.data() + kHeaderSize, payload, size);
    return out;
}

// Needs a whole header at p and does not check the magic; Feed has matched it before calling.
PacketHeader ParseHeader(const std::uint8_t* p) {
    PacketHeader h;
    h.reserved = p[4];
    h.continuation = p[5];
    h.length = GetU16(p + 6);
    h.command = GetU32(p + 8);
    h.status = GetU32(p + 12);
    return h;
}

// Appends finished packets to out without clearing it. An incomplete packet stays in buf_ until a
// later call brings the rest.
void PacketScanner::Feed(const std::uint8_t* data, std::size_t size, std::vector<Packet>& out) {
    if (size) {
        // Compact before appending so the block stays at one packet plus one read.
        if (read_ > 0) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(read_));
            read_ = 0;
        }
        buf_.insert(buf_.end(), data, data + size);
    }
    while (buf_.size() - read_ >= kHeaderSize) {
        const std::uint8_t* p = buf_.data() + read_;
        std::size_t avail = buf_.size() - read_;
        std::size_t at = avail;
        for (std::size_t i = 0; i + 4 <= avail; ++i) {
            if (std::memcmp(p + i, kMagic, 4) == 0) {
                at = i;
                break;
            }
        }
        if (at == avail) {
            dropped_ += avail;
            read_ = buf_.size();
            break;
        }
        // Bytes before the magic belong to no packet, so they are counted as dropped and skipped.
        if (at > 0) {
            dropped_ += at;
            read_ += at;
            continue;  // re-check that a whole header is still buffered
        }
        PacketHeader h = ParseHeader(p);
        // read_ is not moved here, so the next call parses this same header again once more bytes
        // are there.
        if (avail < kHeaderSize + h.length) break;
        Packet pkt;
        pkt.header = h;
        // The payload is copied because buf_ moves or is cleared later.
        pkt.payload.assign(p + kHeaderSize, p + kHeaderSize + h.length);
        out.push_back(std::move(pkt));
        read_ += kHeaderSize + h.length;
    }
    if (read_ == buf_.size()) {
        buf_.clear();
        read_ = 0;
    }
}

std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair, or -1 between pairs. Blanks leave it alone, so "5 A" also
    // reads as one byte.
    int hi = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
        else throw std::invalid_argument("bad hex digit");
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    if (hi >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

// Writes pairs parted by single spaces with none at the end, a form FromHex reads back and the
// tests can compare as text.
std::string ToHex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i) s.push_back(' ');
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

}  // namespace nvrsim
