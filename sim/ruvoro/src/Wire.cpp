/*
 * Turns the recorder's messages into bytes and back. Numbers are written byte by byte, lowest
 * first, so the layout does not depend on the host's byte order or alignment. Message puts a
 * header before a payload built by functions such as DeviceInfo or SetupBlock, while the Parse
 * functions turn a request's payload into a struct, or into nullopt when its size is wrong.
 */
#include "ruvorosim/Wire.h"

#include <cstring>

namespace ruvorosim {
namespace {
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint64_t Get64(const std::uint8_t* p) { return std::uint64_t(Get32(p)) | (std::uint64_t(Get32(p + 4)) << 32); }
// Stops at the first zero byte or after n bytes, so a field filled to its end needs no terminator.
std::string Field(const std::uint8_t* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len]) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}
}  // namespace

std::uint64_t WallSecondsToFileTime(std::int64_t wallSeconds) {
    return std::uint64_t(wallSeconds + kFileTimeEpochSeconds) * 10000000ULL;
}
// A file time counts ten-millionths of a second, and the division drops any fraction: 15000000
// ticks count as 1 second.
std::int64_t FileTimeToWallSeconds(std::uint64_t fileTime) {
    return std::int64_t(fileTime / 10000000ULL) - kFileTimeEpochSeconds;
}

void PutHeader(std::uint8_t* p, const Header& h) {
    Put16(p, h.command);
    Put16(p + 2, h.value);
    Put32(p + 4, h.length);
}
Header GetHeader(const std::uint8_t* p) { return Header{Get16(p), Get16(p + 2), Get32(p + 4)}; }

std::vector<std::uint8_t> Message(std::uint16_t command, std::uint16_t value, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> m(kHeaderSize + payload.size());
    PutHeader(m.data(), Header{command, value, std::uint32_t(payload.size())});
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!payload.empty()) std::memcpy(m.data() + kHeaderSize, payload.data(), payload.size());
    return m;
}

std::optional<Login> ParseLogin(const std::uint8_t* p, std::size_t n) {
    if (!p || n != kLoginSize) return std::nullopt;
    return Login{Field(p, 64), Field(p + 64, 64)};
}

std::optional<Play> ParsePlay(const std::uint8_t* p, std::size_t n) {
    if (!p || n != kPlaySize) return std::nullopt;
    return Play{Get32(p), Get32(p + 4), Get64(p + 8)};
}

// Checks the size but not the ranges, so a month search may leave the day at 0.
std::optional<Date> ParseDate(const std::uint8_t* p, std::size_t n) {
    if (!p || n != kDateSize) return std::nullopt;
    return Date{Get16(p), Get16(p + 2), Get16(p + 4)};
}

// Unlisted models, such as 48, count as having 16 channels.
int ChannelsOfModel(std::uint32_t model) {
    switch (model) {
    case 3: case 4: case 18: case 21: case 24: case 27: case 30: case 32: case 35: case 38: case 41: case 46:
    case 100:
        return 4;
    case 6: return 6;
    case 7: case 8: case 19: case 22: case 25: case 28: case 31: case 33: case 36: case 39: case 42: case 43:
    case 45: case 47: case 101:
        return 8;
    case 12: return 12;
    default: return 16;
    }
}

bool UsesSetupBlockB(std::uint32_t model) { return (model >= 32 && model <= 34) || (model >= 46 && model <= 48); }
bool IsH264Model(std::uint32_t model) { return model >= 35 && model <= 48; }
bool IsHiSiliconAudioModel(std::uint32_t model) { return model >= 35 && model <= 45; }

// The block has a fixed 196 bytes: the model, then 16 entries of 12 bytes. Entries beyond channels
// stay zero.
std::vector<std::uint8_t> DeviceInfo(std::uint32_t model, int channels) {
    std::vector<std::uint8_t> d(4 + 16 * 12, 0);
    Put32(d.data(), model);
    for (int c = 0; c < channels && c < 16; ++c) {
        std::uint8_t* e = d.data() + 4 + c * 12;
        Put32(e, std::uint32_t(c + 1));  // the channel's number
        Put32(e + 4, 1);                 // installed
        Put32(e + 8, 3);                 // its resolution code
    }
    return d;
}

// The two layouts differ in length, but the record times fill the last eight bytes of both: 108 to
// 115 of 116, or 96 to 103 of 104.
std::vector<std::uint8_t> SetupBlock(std::uint32_t model, std::uint32_t firstRecord, std::uint32_t lastRecord) {
    const bool b = UsesSetupBlockB(model);
    std::vector<std::uint8_t> s(b ? 116 : 104, 0);
    Put32(s.data(), model);
    Put32(s.data() + (b ? 108 : 96), firstRecord);
    Put32(s.data() + (b ? 112 : 100), lastRecord);
    return s;
}

// The 17th and the 20th give 0x90000, sent as 00 00 09 00.
std::vector<std::uint8_t> MonthMask(std::uint32_t days) {
    std::vector<std::uint8_t> m(4);
    Put32(m.data(), days);
    return m;
}

void PutBlockHeader(std::uint8_t* p, std::uint32_t kind, std::uint32_t length) {
    Put32(p, kind);
    Put32(p + 4, length);
}

// The fields are packed at odd offsets such as 11, 21 and 25, which the bytewise Put functions
// allow. Clearing first leaves zeros in the gaps, for example at bytes 10 and 33 to 36.
void PutFrameInfo(std::uint8_t* p, const FrameInfo& f) {
    std::memset(p, 0, kFrameInfoSize);
    Put64(p, f.time);
    Put16(p + 8, f.channel);
    Put16(p + 11, f.frameType);
    p[16] = f.resolution;
    p[17] = f.byte17;
    p[18] = f.firstFrame;
    p[19] = f.frameFlag;
    p[20] = f.base;
    Put32(p + 21, f.zone);
    Put32(p + 25, f.length);
    Put32(p + 29, f.audioLength);
    Put32(p + 37, f.marker);
    std::memcpy(p + 49, f.copied, 16);
}

// A size not in the table gets code 1, the same as 352 x 240.
std::uint8_t ResolutionCode(int width, int height) {
    struct Size { int w, h; std::uint8_t code; };
    static const Size kSizes[] = {{352, 240, 1}, {704, 240, 2}, {704, 480, 3}, {352, 288, 4}, {704, 288, 5},
                                  {704, 576, 6}};
    for (const Size& s : kSizes)
        if (s.w == width && s.h == height) return s.code;
    return 1;
}

}  // namespace ruvorosim
