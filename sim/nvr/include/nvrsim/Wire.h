// Packet framing of the NVR protocol, seen from the recorder's side.
//
// Every message is a 16-byte big-endian header ('Z' 'Q' 'K' 0, a reserved
// byte, a continuation byte, the payload length, the command word, the status)
// followed by at most 65535 payload bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvrsim {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kMaxPayload = 65535;
inline constexpr std::uint8_t kMagic[4] = {'Z', 'Q', 'K', 0x00};

// Continuation byte of a reply or stream packet.
inline constexpr std::uint8_t kContOnly = 0x00;   // the only packet
inline constexpr std::uint8_t kContFirst = 0x81;  // first of several
inline constexpr std::uint8_t kContMore = 0x82;   // a middle one
inline constexpr std::uint8_t kContLast = 0x83;   // last of several

// Statuses the simulated recorder answers with.
inline constexpr std::uint32_t kStatusOk = 1;
inline constexpr std::uint32_t kStatusBadLogin = 0xE0000001;      // wrong user or password
inline constexpr std::uint32_t kStatusNotLoggedIn = 0xE0000002;   // request before a login
inline constexpr std::uint32_t kStatusBadRequest = 0xE0000003;    // wrong payload length or value
inline constexpr std::uint32_t kStatusNotSupported = 0xE0000004;  // request this recorder does not serve
inline constexpr std::uint32_t kStatusNoData = 0xF000000A;        // a search found nothing

constexpr std::uint32_t MakeCommand(std::uint32_t group, std::uint32_t kind, std::uint32_t index) {
    return (group << 24) | (kind << 16) | (index & 0xFFFF);
}
constexpr std::uint32_t CommandGroup(std::uint32_t cmd) { return cmd >> 24; }
constexpr std::uint32_t CommandKind(std::uint32_t cmd) { return (cmd >> 16) & 0xFF; }
constexpr std::uint32_t CommandIndex(std::uint32_t cmd) { return cmd & 0xFFFF; }
// The reply code of a request: the same group and index, kind 2.
constexpr std::uint32_t ReplyOf(std::uint32_t request) { return (request & 0xFF00FFFF) | 0x00020000; }

// Command codes.
namespace cmd {
// session
inline constexpr std::uint32_t kKeepAlive = 0x01010000;
inline constexpr std::uint32_t kHello = 0x01010001;
inline constexpr std::uint32_t kLogin = 0x01010002;
inline constexpr std::uint32_t kHeartbeat = 0x01010003;        // recorder -> client
inline constexpr std::uint32_t kHeartbeatAnswer = 0x01020003;  // client -> recorder
inline constexpr std::uint32_t kAdvancedLogin = 0x01010004;
inline constexpr std::uint32_t kShutdown = 0x01010005;
inline constexpr std::uint32_t kSessionClose = 0x0101FFFF;
// device information
inline constexpr std::uint32_t kCameraInfo = 0x02010001;
inline constexpr std::uint32_t kDigitalInputInfo = 0x02010002;
inline constexpr std::uint32_t kDigitalOutputInfo = 0x02010003;
inline constexpr std::uint32_t kAudioInputInfo = 0x02010004;
inline constexpr std::uint32_t kAudioOutputInfo = 0x02010005;
inline constexpr std::uint32_t kServerTime = 0x02010006;
inline constexpr std::uint32_t kLiveVideoInfo = 0x02010007;
inline constexpr std::uint32_t kChannelStatus = 0x02010008;
inline constexpr std::uint32_t kChannelStatusEx = 0x02010009;
inline constexpr std::uint32_t kCameraInfoNew = 0x0201000A;
// setup database
inline constexpr std::uint32_t kSetupDbInfo = 0x03010001;
inline constexpr std::uint32_t kSetupChanged = 0x03050002;
// live video and audio
inline constexpr std::uint32_t kLiveMode = 0x04010001;
inline constexpr std::uint32_t kLiveStart = 0x04010002;
inline constexpr std::uint32_t kLiveStop = 0x04010003;
inline constexpr std::uint32_t kLiveAudioStart = 0x04010004;
inline constexpr std::uint32_t kLiveAudioStop = 0x04010005;
inline constexpr std::uint32_t kLiveLogin = 0x04010006;
inline constexpr std::uint32_t kLiveControl = 0x04010007;
inline constexpr std::uint32_t kLiveRelayStatus = 0x04010008;
inline constexpr std::uint32_t kLiveClose = 0x0401FFFF;
inline constexpr std::uint32_t kLiveVideoFrame = 0x04030001;
inline constexpr std::uint32_t kLiveAudioFrame = 0x04030002;
// recorded video
inline constexpr std::uint32_t kPlaybackConnect = 0x05010001;
inline constexpr std::uint32_t kPlaybackLogin = 0x05010002;  // on the playback connection
inline constexpr std::uint32_t kRecordRange = 0x05010003;
inline constexpr std::uint32_t kTimelineSearch = 0x05010004;
inline constexpr std::uint32_t kThumbnailSearch = 0x05010005;
inline constexpr std::uint32_t kThumbnailStop = 0x05010006;
inline constexpr std::uint32_t kPlaybackStart = 0x05010007;  // the recorder keeps the pace
inline constexpr std::uint32_t kPlaybackStop = 0x05010008;
inline constexpr std::uint32_t kPlaybackControl = 0x05010009;
inline constexpr std::uint32_t kAudioTimelineSearch = 0x0501000A;
inline constexpr std::uint32_t kPlaybackAudioStart = 0x0501000B;
inline constexpr std::uint32_t kPlaybackAudioStop = 0x0501000C;
inline constexpr std::uint32_t kBackup = 0x0501000D;
inline constexpr std::uint32_t kBackupStop = 0x0501000E;
inline constexpr std::uint32_t kPlaybackMode = 0x0501000F;
inline constexpr std::uint32_t kRecordSnapshot = 0x05010012;
inline constexpr std::uint32_t kTimelineSearchStop = 0x05010013;
inline constexpr std::uint32_t kAudioTimelineSearchStop = 0x05010014;
inline constexpr std::uint32_t kBackupEx = 0x05010016;
inline constexpr std::uint32_t kPlaybackGoto = 0x05010017;     // paced go-to from the client's pacer
inline constexpr std::uint32_t kPlaybackStartEx = 0x05010018;  // as fast as the client reads
inline constexpr std::uint32_t kPlaybackStopEx = 0x05010019;
inline constexpr std::uint32_t kRecordMonth = 0x05010010;
inline constexpr std::uint32_t kRecordDay = 0x05010011;
inline constexpr std::uint32_t kRecordChannelRange = 0x05010015;
inline constexpr std::uint32_t kPlaybackClose = 0x0501FFFF;
inline constexpr std::uint32_t kThumbnailFrame = 0x05030001;
inline constexpr std::uint32_t kPlaybackVideoFrame = 0x05030002;
inline constexpr std::uint32_t kPlaybackAudioFrame = 0x05030003;
inline constexpr std::uint32_t kBackupStream = 0x05030004;
// events
inline constexpr std::uint32_t kEventFilter = 0x06010001;
inline constexpr std::uint32_t kLogSearch = 0x06010002;
inline constexpr std::uint32_t kLogSearchStop = 0x06010008;
inline constexpr std::uint32_t kEventNotify = 0x06040001;
inline constexpr std::uint32_t kCameraChanged = 0x06040003;
inline constexpr std::uint32_t kDigitalInputChanged = 0x06040004;
inline constexpr std::uint32_t kDigitalOutputChanged = 0x06040005;
inline constexpr std::uint32_t kAudioInputChanged = 0x06040006;
inline constexpr std::uint32_t kAudioOutputChanged = 0x06040007;
inline constexpr std::uint32_t kReloadNotify = 0x06040009;
// LAN discovery (UDP)
inline constexpr std::uint32_t kDiscovery = 0x07010001;
inline constexpr std::uint32_t kDiscoveryReply = 0x07020001;
}  // namespace cmd

// Sub-statuses of the backup stream (the status word of 0x05030004 packets).
namespace backup {
inline constexpr std::uint32_t kVideoIndex = 5;  // 40-byte index entries
inline constexpr std::uint32_t kVideoData = 6;   // one frame's data (fragments marked as frames are)
inline constexpr std::uint32_t kAudioIndex = 7;
inline constexpr std::uint32_t kAudioData = 8;
inline constexpr std::uint32_t kEnd = 9;
inline constexpr std::uint32_t kStart = 12;       // u16 channel, u32 video entries at 4, u32 audio entries at 8
inline constexpr std::uint32_t kSizes = 13;       // as kStart, then u32 video and audio data bytes at 12 and 16
inline constexpr std::uint32_t kVideoBlock = 14;  // video data in blocks
inline constexpr std::uint32_t kAudioBlock = 15;
}  // namespace backup

// Playback video packets with these statuses carry no frame.
inline constexpr std::uint32_t kStatusStartReached = 3;
inline constexpr std::uint32_t kStatusEndReached = 4;
inline constexpr std::uint32_t kStatusThumbnailsDone = 2;

struct PacketHeader {
    std::uint8_t reserved = 0;
    std::uint8_t continuation = 0;
    std::uint16_t length = 0;
    std::uint32_t command = 0;
    std::uint32_t status = 0;
};

// One whole packet as it left the scanner.
struct Packet {
    PacketHeader header;
    std::vector<std::uint8_t> payload;
};

// Big-endian field access.
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
// Copies a text into a fixed field, NUL-padded; at most size - 1 bytes so the
// field stays terminated.
void PutText(std::uint8_t* field, std::size_t size, std::string_view text);
// Reads a NUL-padded field, stopping at the first NUL or the field's end.
std::string GetText(const std::uint8_t* field, std::size_t size);

// A recorder time on the wire: u32 seconds of the recorder's clock, u16 zone
// minutes, u8 daylight-saving minutes, one spare byte.
struct WireTime {
    std::uint32_t seconds = 0;
    std::uint16_t zone = 0;
    std::uint8_t dst = 0;
    std::uint8_t spare = 0;
};
void PutTime(std::uint8_t* p, const WireTime& t);
WireTime GetTime(const std::uint8_t* p);

// Builds one packet: header and payload in one block. The payload must not
// exceed kMaxPayload bytes.
std::vector<std::uint8_t> BuildPacket(std::uint32_t command, std::uint32_t status, const std::uint8_t* payload,
                                      std::size_t size, std::uint8_t continuation = kContOnly);
inline std::vector<std::uint8_t> BuildPacket(std::uint32_t command, std::uint32_t status,
                                             const std::vector<std::uint8_t>& payload,
                                             std::uint8_t continuation = kContOnly) {
    return BuildPacket(command, status, payload.data(), payload.size(), continuation);
}
PacketHeader ParseHeader(const std::uint8_t* p);

// Splits a byte stream into packets: bytes before a magic are dropped, 16 or
// more buffered bytes without a complete magic are dropped whole, a packet
// whose payload has not fully arrived waits for more bytes. The buffer never
// holds more than one incomplete packet plus the bytes of one Feed.
class PacketScanner {
public:
    // Appends received bytes and moves every complete packet to out.
    void Feed(const std::uint8_t* data, std::size_t size, std::vector<Packet>& out);
    std::size_t Buffered() const { return buf_.size() - read_; }
    std::size_t DroppedBytes() const { return dropped_; }

private:
    std::vector<std::uint8_t> buf_;
    std::size_t read_ = 0;
    std::size_t dropped_ = 0;
};

// Hex helpers for fixtures and traces: "5A 51 4B 00" (blanks ignored).
std::vector<std::uint8_t> FromHex(std::string_view hex);
std::string ToHex(const std::uint8_t* data, std::size_t size);
inline std::string ToHex(const std::vector<std::uint8_t>& v) { return ToHex(v.data(), v.size()); }

}  // namespace nvrsim
