// Plain types of the device plug-in manager: results, channel sets, the
// encoded-frame record, PTZ records and the connection record.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>

typedef LONG ZYV_RESULT;  // 32-bit, 0 success

#define ZYV_OK ((ZYV_RESULT)0)
#define ZYV_ERR_FAIL ((ZYV_RESULT)0x80000001)
#define ZYV_ERR_INVALID_ARG ((ZYV_RESULT)0x80000002)
#define ZYV_ERR_NO_SESSION ((ZYV_RESULT)0x80000003)
#define ZYV_ERR_NOT_SUPPORTED ((ZYV_RESULT)0x80000005)
#define ZYV_ERR_NO_MODELSPEC ((ZYV_RESULT)0x8000000B)
#define ZYV_ERR_CHANNEL_NOT_AVAILABLE ((ZYV_RESULT)0x800003EA)

// Channel sets: bit n-1 for channel n (1..64).
inline int64_t ZyvChannelBit(int channel) {
    return (channel >= 1 && channel <= 64) ? static_cast<int64_t>(uint64_t(1) << (channel - 1)) : 0;
}

// Channel state bits (CZyvSession::GetChannelState).
enum : int {
    ZYV_CHSTATE_VIDEO = 0x1,
    ZYV_CHSTATE_AUDIO = 0x2,
    ZYV_CHSTATE_NO_REPORT = 0x100,
};

// Connection flag (CZyvSession::GetConnectionFlag).
enum : int { ZYV_CONN_NONE = 0, ZYV_CONN_CONNECTED = 1, ZYV_CONN_CONNECTING = 3 };

// Filter bits of a notification. The values the client sets are made of these.
enum : int {
    ZYV_FILTER_STATUS = 0x1,  // connection and status callbacks
    ZYV_FILTER_VIDEO = 0x2,   // live video (recorded sessions: played video), decoded and drawn
    ZYV_FILTER_AUDIO = 0x4,   // speaker
    ZYV_FILTER_MIC = 0x8,
    ZYV_FILTER_CONNECT = 0x10,  // keeps the device connected
    ZYV_FILTER_EVENT = 0x20,    // device events
    ZYV_FILTER_VIDEOINFO = 0x200,
    ZYV_FILTER_RECORDING = 0x800,  // instant recording
    ZYV_FILTER_ENCDATA = 0x1000,   // encoded frames handed to the notification
    ZYV_FILTER_BACKUP = 0x2000,    // recorded-data sessions: the channel is backed up
};

// Encoded-frame record: the plug-in owns it, fills it and posts a pointer to
// it into the channel's net queue. It holds pointers and never leaves the
// process, so it keeps its field order in the native layout (76 bytes with
// 32-bit pointers).
struct ZYV_ENC_DATA {
    uint16_t wChannel;  // 1-based
    uint16_t wReserved0;
    int32_t nTime;  // seconds (CZyvTime::GetTime)
    uint16_t wMilliSec;
    int16_t nTimeZone;
    uint8_t bDST;
    uint8_t bFrameType;  // 1 key frame, 2 other; 0 unknown
    uint16_t wEventFlag;
    uint32_t dwReserved16;
    uint32_t dwSensor;
    int32_t nCodecID;
    int32_t nParam1;  // first codec opening parameter
    int32_t nParam2;
    int32_t nReserved36;
    BYTE* pEncData;  // the decode parameter block starts here
    int32_t nEncSize;
    BYTE* pDecData;
    int32_t nDecSize;
    int32_t nReserved[2];
    int32_t nWidth;
    int32_t nHeight;
    int32_t bLive;
};
static_assert(offsetof(ZYV_ENC_DATA, nCodecID) == 24 && offsetof(ZYV_ENC_DATA, nParam1) == 28,
              "ZYV_ENC_DATA head layout");

struct ZYV_PTZ_PRESET {
    int nNumber;
    char szName[64];
    int nViewTime;  // seconds
};

struct ZYV_PTZ_TOUR {
    int nNumber;
    char szName[64];
};

struct ZYV_CONNECTION_INFO {
    char szAddress[256];
    unsigned short wPort[5];
    char szText1[256];
    char szText2[256];
};

// A calendar time of the device's clock.
struct ZYV_DATETIME {
    uint16_t wYear;
    uint8_t byMonth;  // 1..12
    uint8_t byDay;    // 1..31
    uint8_t byHour;
    uint8_t byMinute;
    uint8_t bySecond;
    uint8_t byReserved;
};
static_assert(sizeof(ZYV_DATETIME) == 8, "ZYV_DATETIME size");

struct ZYV_DATETIME_SECTION {
    ZYV_DATETIME start;
    ZYV_DATETIME end;
};

// The time a new section starts from: 1980-01-01 00:00:00.
inline ZYV_DATETIME ZyvFirstDateTime() { return ZYV_DATETIME{1980, 1, 1, 0, 0, 0, 0}; }

// Playback control word: bits 0-3 play command, bit 4 modifier, bit 5 go-to
// flag, bits 6-11 speed code, bits 12-31 go-to offset in seconds from the
// section start.
typedef DWORD ZYV_PLAY_CONTROL;

inline ZYV_PLAY_CONTROL ZyvPlayControl(int command, bool modifier, bool go, int speed, unsigned offset) {
    return static_cast<DWORD>(command & 0xF) | (modifier ? 0x10u : 0u) | (go ? 0x20u : 0u) |
           (static_cast<DWORD>(speed & 0x3F) << 6) | (static_cast<DWORD>(offset & 0xFFFFF) << 12);
}
inline int ZyvPlayCommand(ZYV_PLAY_CONTROL c) { return static_cast<int>(c & 0xF); }
inline bool ZyvPlayModifier(ZYV_PLAY_CONTROL c) { return (c & 0x10) != 0; }
inline bool ZyvPlayGoto(ZYV_PLAY_CONTROL c) { return (c & 0x20) != 0; }
inline int ZyvPlaySpeed(ZYV_PLAY_CONTROL c) { return static_cast<int>((c >> 6) & 0x3F); }
inline unsigned ZyvPlayOffset(ZYV_PLAY_CONTROL c) { return c >> 12; }

// Session description: bits 3 to 5 give the session kind.
typedef DWORD ZYV_SESSION_DESC;
enum : int {
    ZYV_SESSION_LIVE = 0,      // live video, audio and events
    ZYV_SESSION_PLAYBACK = 1,  // recorded video played back
    ZYV_SESSION_RECORDED = 3,  // recorded data: searches and backups
};
inline int ZyvSessionKind(ZYV_SESSION_DESC desc) {
    int k = static_cast<int>((desc >> 3) & 7);
    return (k & 4) ? k - 8 : k;  // a signed 3-bit number
}
inline ZYV_SESSION_DESC ZyvSessionDesc(int kind) { return static_cast<DWORD>(kind & 7) << 3; }

// The last search a session was asked for.
struct ZYV_SEARCH_CONDITION {
    int64_t llChannels;
    int nKind;  // bit 0x80: every result goes to channel 1
    ZYV_DATETIME_SECTION section;
};
