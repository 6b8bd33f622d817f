// The RUVORO recorder protocol as the recorder speaks it: the 8-byte command
// header of the control connection, the requests it takes apart (login,
// play, month and day), the replies it builds (device information, setup
// blocks, day mask, day map), and the 8-byte block header and 77-byte frame
// information of the stream connection. Every integer is little-endian.
//
// These are pure functions over bytes, written from the protocol's tables;
// the recorder side keeps its own copy so that a misreading of the client
// cannot hide in both ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvorosim {

// Commands and values of the control connection.
enum : std::uint16_t {
    kCmdLogin = 0x0100,         // login request; its replies 0x0101..0x0105
    kCmdSearch = 0x0500,        // play and search requests and replies 0x0501..0x0511
    kCmdConfigFile = 0x0600,    // configuration file image (recorder to client)
    kCmdChannelMask = 0x0701,   // channel mask in the value
    kCmdAudio = 0x0800,         // audio channel: 0x0800 + channel 1..16, 0x0811 none
    kCmdDeviceInfo = 0x1000,    // model code and channel table
    kCmdNotice = 0x1001,        // a notice word in the value
    kCmdSetup = 0x2000,         // setup request 0x2001; replies 0x2001 and 0x2009
    kCmdConfigBlock = 0x3000,   // configuration block
    kCmdKeepAlive = 0x5000,
    kCmdLoggedOn = 0x5001,      // sent once by the client after an accepted login
    kCmdTooMany = 0x6000,       // too many users connected
    kCmdIndicator = 0x7000,     // 0x7004 on, 0x7005 off
    kCmdAltLogin = 0x7200,      // the other login reply family 0x7201..0x720A
};
enum : std::uint16_t {
    kPlayForward = 0x0501,
    kPlayPause = 0x0502,
    kPlayFast = 0x0503,
    kPlayBackward = 0x0504,
    kStepBackward = 0x0505,
    kStepForward = 0x0506,
    kSearchMonth = 0x0509,
    kSearchDay = 0x0510,
    kAudioNone = 0x0811,
    kSetupRequest = 0x2001,
    kSetupBlockC = 0x2009,
};
// The speed word of the single-channel backup stream.
inline constexpr std::uint32_t kBackupSpeedWord = 0x521;

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kLoginSize = 128;
inline constexpr std::size_t kPlaySize = 16;
inline constexpr std::size_t kDateSize = 6;
inline constexpr std::size_t kFrameInfoSize = 77;
inline constexpr std::size_t kDayMinutes = 1440;

// FILETIME: 100-ns ticks since 1601-01-01; the recorder reads it as its own
// wall clock.
inline constexpr std::int64_t kFileTimeEpochSeconds = 11644473600LL;
std::uint64_t WallSecondsToFileTime(std::int64_t wallSeconds);
std::int64_t FileTimeToWallSeconds(std::uint64_t fileTime);

struct Header {
    std::uint16_t command = 0;
    std::uint16_t value = 0;
    std::uint32_t length = 0;
};
void PutHeader(std::uint8_t* p, const Header& h);
Header GetHeader(const std::uint8_t* p);
std::vector<std::uint8_t> Message(std::uint16_t command, std::uint16_t value,
                                  const std::vector<std::uint8_t>& payload = {});

struct Login {
    std::string user, password;  // up to the first NUL of their 64-byte fields
};
// Empty when the payload is not the 128-byte block.
std::optional<Login> ParseLogin(const std::uint8_t* p, std::size_t n);

struct Play {
    std::uint32_t speed = 0;
    std::uint32_t channels = 0;   // bit c-1 = channel c
    std::uint64_t fileTime = 0;
};
std::optional<Play> ParsePlay(const std::uint8_t* p, std::size_t n);

struct Date {
    std::uint16_t year = 0, month = 0, day = 0;
};
std::optional<Date> ParseDate(const std::uint8_t* p, std::size_t n);

// The device information: model code, then 12-byte entries per channel.
std::vector<std::uint8_t> DeviceInfo(std::uint32_t model, int channels);
// The channel count a model code stands for.
int ChannelsOfModel(std::uint32_t model);
// Models whose setup reply is block B (116 bytes, record times at 108 and
// 112); the others send block A (104 bytes, record times at 96 and 100).
bool UsesSetupBlockB(std::uint32_t model);
// Models that record H.264 (35..48), the others MPEG-4.
bool IsH264Model(std::uint32_t model);
// Models whose audio is HiSilicon voice frames (35..45), the others G.726.
bool IsHiSiliconAudioModel(std::uint32_t model);
std::vector<std::uint8_t> SetupBlock(std::uint32_t model, std::uint32_t firstRecord, std::uint32_t lastRecord);

// The month reply: bit d-1 set for a recorded day d.
std::vector<std::uint8_t> MonthMask(std::uint32_t days);

// The stream connection.
enum : std::uint32_t {
    kBlockFrameKind0 = 0,
    kBlockFrame = 1,         // frame, no sequence check
    kBlockAudio = 2,         // also 3, 6, 7
    kBlockDrop = 4,          // read and dropped
    kBlockTime = 5,          // at most 4,096 bytes, dropped
};
enum : std::uint32_t {
    kMarkerComplete = 0x80000000u,  // payload complete as sent
    kMarkerInsertSets = 0x70000000u,  // the client writes the parameter sets in front
};
void PutBlockHeader(std::uint8_t* p, std::uint32_t kind, std::uint32_t length);

struct FrameInfo {
    std::uint64_t time = 0;       // seconds since 1970
    std::uint16_t channel = 0;    // 0..15
    std::uint16_t frameType = 1;  // 1, 2, 3
    std::uint8_t resolution = 3;  // 1..6
    std::uint8_t byte17 = 0;
    std::uint8_t firstFrame = 0;  // byte 18
    std::uint8_t frameFlag = 0;   // byte 19: 0 first frame of a run
    std::uint8_t base = 0;        // byte 20
    std::uint32_t zone = 0;       // seconds
    std::uint32_t length = 0;     // payload bytes
    std::uint32_t audioLength = 0;
    std::uint32_t marker = 0;
    std::uint8_t copied[16] = {};  // bytes 49..64
};
void PutFrameInfo(std::uint8_t* p, const FrameInfo& f);
// The resolution code of a picture size (1 for sizes outside the table).
std::uint8_t ResolutionCode(int width, int height);

}  // namespace ruvorosim
