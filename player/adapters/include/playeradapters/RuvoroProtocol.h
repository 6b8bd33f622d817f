// The RUVORO recorder protocol as the player's client speaks it: the records
// on its two connections (little-endian, sizes and offsets fixed), the
// parameter sets written in front of frames marked for them, and the
// channel counts and setup blocks of the model codes.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>

// Commands of the control connection (both directions) and their values.
enum : WORD {
    RUVORO_CMD_LOGIN = 0x0100,
    RUVORO_CMD_SEARCH = 0x0500,       // play and search requests and their replies
    RUVORO_CMD_CONFIG_FILE = 0x0600,  // configuration file image
    RUVORO_CMD_CHANNEL_MASK = 0x0701,
    RUVORO_CMD_AUDIO = 0x0800,        // value 0x0800 + channel 1..16
    RUVORO_CMD_DEVICE_INFO = 0x1000,
    RUVORO_CMD_NOTICE = 0x1001,
    RUVORO_CMD_SETUP = 0x2000,
    RUVORO_CMD_CONFIG_BLOCK = 0x3000,
    RUVORO_CMD_KEEPALIVE = 0x5000,
    RUVORO_CMD_LOGGED_ON = 0x5001,    // value 1, once after every accepted login
    RUVORO_CMD_TOO_MANY = 0x6000,
    RUVORO_CMD_INDICATOR = 0x7000,
    RUVORO_CMD_ALT_LOGIN = 0x7200,
};
enum : WORD {
    RUVORO_PLAY_FORWARD = 0x0501,
    RUVORO_PLAY_PAUSE = 0x0502,
    RUVORO_PLAY_FAST = 0x0503,
    RUVORO_PLAY_BACKWARD = 0x0504,
    RUVORO_STEP_BACKWARD = 0x0505,
    RUVORO_STEP_FORWARD = 0x0506,
    RUVORO_SEARCH_MONTH = 0x0509,
    RUVORO_SEARCH_DAY = 0x0510,
    RUVORO_AUDIO_NONE = 0x0811,
    RUVORO_SETUP_REQUEST = 0x2001,
    RUVORO_SETUP_BLOCK_C = 0x2009,
    RUVORO_INDICATOR_ON = 0x7004,
    RUVORO_INDICATOR_OFF = 0x7005,
};
// The speed word of the single-channel backup stream.
constexpr DWORD RUVORO_BACKUP_SPEED = 0x521;

// Stream block kinds and frame markers.
enum : DWORD { RUVORO_BLOCK_TIME = 5, RUVORO_BLOCK_DROPPED = 4 };
constexpr DWORD RUVORO_MARKER_COMPLETE = 0x80000000u;
constexpr DWORD RUVORO_MARKER_INSERT_SETS = 0x70000000u;

// Login error codes of IRuvoroListener::OnLoginError.
enum {
    RUVORO_LOGIN_UNKNOWN_USER = 1,
    RUVORO_LOGIN_BAD_PASSWORD = 2,
    RUVORO_LOGIN_NO_NETWORK_RIGHT = 3,
    RUVORO_LOGIN_TOO_MANY = 4,
    RUVORO_LOGIN_ALT_REFUSED = 5,
    RUVORO_LOGIN_STREAM_FAILED = 6,
};

// The limits of the client's buffers: anything larger on the wire is refused
// and ends the connection, as a short read does.
constexpr DWORD RUVORO_RECEIVE_BUFFER = 131072;
constexpr DWORD RUVORO_CONFIG_STORE = 10240;
constexpr DWORD RUVORO_TIME_BLOCK_MAX = 4096;
constexpr DWORD RUVORO_VIDEO_BUFFER = 153600;
constexpr DWORD RUVORO_FRAME_HEAD_ROOM = 30;  // reserved in front of every frame
constexpr DWORD RUVORO_FRAME_PAYLOAD_MAX = RUVORO_VIDEO_BUFFER - RUVORO_FRAME_HEAD_ROOM;  // 153,570
constexpr DWORD RUVORO_AUDIO_BUFFER = 32768;
constexpr int RUVORO_CHANNELS = 16;

#pragma pack(push, 1)
struct RUVORO_HEADER {
    WORD wCommand;  // 0
    WORD wValue;    // 2
    DWORD dwLength; // 4: payload bytes that follow
};
struct RUVORO_LOGIN {
    char szUserId[64];
    char szPassword[64];
};
struct RUVORO_PLAY {
    DWORD dwSpeed;     // 0
    DWORD dwChannel;   // 4: channel mask, bit c-1 = channel c
    uint64_t ftTime;   // 8: FILETIME of the recorder's wall clock
};
struct RUVORO_DATE {
    WORD wYear, wMonth, wDay;
};
struct RUVORO_BLOCK_HEADER {
    DWORD dwKind;   // 0
    DWORD dwLength; // 4
};
struct RUVORO_FRAME_INFO {
    uint64_t nTime;        // 0: seconds since 1970-01-01
    WORD wChannel;         // 8: 0..15
    BYTE byUnused10;       // 10
    WORD wFrameType;       // 11: 1, 2 or 3
    BYTE byUnused13[3];    // 13
    BYTE byResolution;     // 16
    BYTE byInfo17;         // 17
    BYTE byFirstFrame;     // 18
    BYTE byFrameFlag;      // 19: 0 marks the first frame of a run
    BYTE byBase;           // 20
    DWORD dwZone;          // 21: seconds
    DWORD dwLength;        // 25: frame payload bytes
    DWORD dwAudioLength;   // 29: single-channel records
    DWORD dwUnused33;      // 33
    DWORD dwMarker;        // 37
    BYTE byUnused41[8];    // 41
    BYTE byCopied[16];     // 49..64; byte 64 = 1 marks an empty kind-0 frame
    BYTE byUnused65[12];   // 65
};
#pragma pack(pop)
static_assert(sizeof(RUVORO_HEADER) == 8);
static_assert(sizeof(RUVORO_LOGIN) == 128);
static_assert(sizeof(RUVORO_PLAY) == 16 && offsetof(RUVORO_PLAY, ftTime) == 8);
static_assert(sizeof(RUVORO_DATE) == 6);
static_assert(sizeof(RUVORO_BLOCK_HEADER) == 8);
static_assert(sizeof(RUVORO_FRAME_INFO) == 77);
static_assert(offsetof(RUVORO_FRAME_INFO, wChannel) == 8 && offsetof(RUVORO_FRAME_INFO, wFrameType) == 11 &&
              offsetof(RUVORO_FRAME_INFO, byResolution) == 16 && offsetof(RUVORO_FRAME_INFO, byInfo17) == 17 &&
              offsetof(RUVORO_FRAME_INFO, byFirstFrame) == 18 && offsetof(RUVORO_FRAME_INFO, byFrameFlag) == 19 &&
              offsetof(RUVORO_FRAME_INFO, byBase) == 20 && offsetof(RUVORO_FRAME_INFO, dwZone) == 21 &&
              offsetof(RUVORO_FRAME_INFO, dwLength) == 25 && offsetof(RUVORO_FRAME_INFO, dwAudioLength) == 29 &&
              offsetof(RUVORO_FRAME_INFO, dwMarker) == 37 && offsetof(RUVORO_FRAME_INFO, byCopied) == 49 &&
              offsetof(RUVORO_FRAME_INFO, byCopied) + 15 == 64,
              "RUVORO_FRAME_INFO offsets");

namespace ruvoro {
// The channel count of a model code.
int ChannelsOfModel(DWORD model);
// Models whose setup block is B (116 bytes): 32-34 and 46-48.
bool UsesSetupBlockB(DWORD model);
// Width and height of a resolution code (352 x 240 for codes outside 1-6).
void ResolutionSize(BYTE code, DWORD* width, DWORD* height);
// The H.264 parameter sets written for marker 0x70000000; their length.
const BYTE* ParameterSets(BYTE code, DWORD* length);
// The sequence number of a frame payload's bytes 4..6.
int FrameSequence(const BYTE* payload);
// Whether a sequence step passes the check (600, 500 or -29,500, a negative
// step also after adding 32,768).
bool IsSequenceStep(int difference);
}  // namespace ruvoro
