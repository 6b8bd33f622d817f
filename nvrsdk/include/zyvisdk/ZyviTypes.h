// Plain types, records, delivery kinds and result codes of the NVR client
// library ZyviSDK.
//
// Records kept by the library and handed to the handlers are in host byte
// order; the wire layouts (big-endian) are read and written field by field in
// ZyviPacket.h and ZyviPayload.h. Each record keeps its given size.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>

namespace ZYVI_SDK_TYPE {

// A 64-bit channel set: bit n-1 for channel n, low 32-bit word first.
struct ZYVI_UINT64 {
    DWORD dwLow;   // channels 1 to 32 (or 65 to 96 in the second set)
    DWORD dwHigh;  // channels 33 to 64 (or 97 to 128)
};
static_assert(sizeof(ZYVI_UINT64) == 8);

// A recorder time: seconds of the recorder's clock, its time-zone value, the
// daylight-saving flag and one byte that travels unchanged.
struct ZYVI_TIME {
    DWORD dwTime;
    WORD wZone;
    BYTE byDst;
    BYTE bySpare;
};
static_assert(sizeof(ZYVI_TIME) == 8);
static_assert(offsetof(ZYVI_TIME, wZone) == 4 && offsetof(ZYVI_TIME, byDst) == 6);

// A frame: its 40-byte frame header, and its data right behind it.
struct ZYVI_NVR_VIDEO_DATA {
    void* pHeader = nullptr;
    void* pData = nullptr;
};
struct ZYVI_NVR_AUDIO_DATA {
    void* pHeader = nullptr;
    void* pData = nullptr;
};
// The record of GetEventData; the library never fills it.
struct ZYVI_NVR_EVENT_NOTIFY {
    ZYVI_TIME time;
    DWORD dwCode;
    BYTE byChannel;
    BYTE reserved[3];
};

}  // namespace ZYVI_SDK_TYPE

using ZYVI_SDK_TYPE::ZYVI_NVR_AUDIO_DATA;
using ZYVI_SDK_TYPE::ZYVI_NVR_EVENT_NOTIFY;
using ZYVI_SDK_TYPE::ZYVI_NVR_VIDEO_DATA;
using ZYVI_SDK_TYPE::ZYVI_TIME;
using ZYVI_SDK_TYPE::ZYVI_UINT64;

// ---- delivery kinds --------------------------------------------------------------
constexpr DWORD ZYVI_MSG_REPLY = 6024;   // reply with success (result 1)
constexpr DWORD ZYVI_MSG_ERROR = 6025;   // reply with failure (result = status or reason)
constexpr DWORD ZYVI_MSG_STREAM = 6026;  // stream data
constexpr DWORD ZYVI_MSG_NOTIFY = 6027;  // notification

// Window messages of the library's own windows.
constexpr UINT WM_ZYVI_DELIVER = 0x7E9;      // a session's notifier: one queued result
constexpr UINT WM_ZYVI_DISCONNECT = 0x19B3;  // the main window: wParam 0, lParam session id
constexpr UINT_PTR ZYVI_TIMER_CHECK_LIVE = 100;

// ---- result codes handed to the handlers ------------------------------------------------
constexpr DWORD ZYVI_MSG_SYSTEM = 0xFFFFFFFFu;  // -1
constexpr DWORD ZYVI_MSG_CONNECT = 1;
constexpr DWORD ZYVI_MSG_DISCONNECT = 2;
constexpr DWORD ZYVI_MSG_PLAYBACK_CONNECT = 3;
constexpr DWORD ZYVI_MSG_PLAYBACK_DISCONNECT = 4;
constexpr DWORD ZYVI_MSG_LIVE_CONNECT = 5;
constexpr DWORD ZYVI_MSG_LIVE_DISCONNECT = 6;
constexpr DWORD ZYVI_MSG_LIVE_AUDIO_CONNECT = 7;
constexpr DWORD ZYVI_MSG_LIVE_AUDIO_DISCONNECT = 8;
constexpr DWORD ZYVI_MSG_NVR_SHUTDOWN = 9;

constexpr DWORD ZYVI_MSG_CAMERA_INFORMATION = 0x10001;
constexpr DWORD ZYVI_MSG_DIGITAL_INPUT_INFORMATION = 0x10002;
constexpr DWORD ZYVI_MSG_DIGITAL_OUTPUT_INFORMATION = 0x10003;
constexpr DWORD ZYVI_MSG_AUDIO_INPUT_INFORMATION = 0x10004;
constexpr DWORD ZYVI_MSG_AUDIO_OUTPUT_INFORMATION = 0x10005;
constexpr DWORD ZYVI_MSG_DEVICE_INFORMATION = 0x10006;
constexpr DWORD ZYVI_MSG_SERVER_TIME_INFORMATION = 0x10007;
constexpr DWORD ZYVI_MSG_ADVANCED_LOGIN = 0x10008;
constexpr DWORD ZYVI_MSG_LIVE_VIDEO_INFORMATION = 0x10009;
constexpr DWORD ZYVI_MSG_CHANNEL_STATUS = 0x1000A;
constexpr DWORD ZYVI_MSG_PLAYBACK_BUFFER_STATUS = 0x1000B;
constexpr DWORD ZYVI_MSG_CHANNEL_STATUS_EX = 0x1000C;

constexpr DWORD ZYVI_MSG_EVENT_NOTIFY_FILTER = 0x20001;
constexpr DWORD ZYVI_MSG_EVENT = 0x20002;
constexpr DWORD ZYVI_MSG_LOG_SEARCH = 0x20003;
constexpr DWORD ZYVI_MSG_CAMERA_INFO_CHANGED = 0x20004;
constexpr DWORD ZYVI_MSG_DIGITAL_INPUT_INFO_CHANGED = 0x20005;
constexpr DWORD ZYVI_MSG_DIGITAL_OUTPUT_INFO_CHANGED = 0x20006;
constexpr DWORD ZYVI_MSG_AUDIO_INPUT_INFO_CHANGED = 0x20007;
constexpr DWORD ZYVI_MSG_AUDIO_OUTPUT_INFO_CHANGED = 0x20008;
constexpr DWORD ZYVI_MSG_LOG_SEARCH_STOP = 0x20009;
constexpr DWORD ZYVI_MSG_SETUP_RELOAD = 0x2000A;
constexpr DWORD ZYVI_MSG_LIVE_NOTIFY = 0x2000B;

constexpr DWORD ZYVI_MSG_RECORD_VIDEO_RANGE = 0x30001;
constexpr DWORD ZYVI_MSG_TIMELINE_VIDEO_SEARCH = 0x30002;
constexpr DWORD ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH = 0x30003;
constexpr DWORD ZYVI_MSG_THUMBNAIL_FRAME = 0x30004;
constexpr DWORD ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH_STOP = 0x30005;
constexpr DWORD ZYVI_MSG_PLAYBACK_VIDEO = 0x30006;
constexpr DWORD ZYVI_MSG_PLAYBACK_VIDEO_FRAME = 0x30007;
constexpr DWORD ZYVI_MSG_PLAYBACK_VIDEO_STOP = 0x30008;
constexpr DWORD ZYVI_MSG_PLAYBACK_VIDEO_CONTROL = 0x30009;
constexpr DWORD ZYVI_MSG_PLAYBACK_VIDEO_MODE = 0x3000A;
constexpr DWORD ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH = 0x3000B;
constexpr DWORD ZYVI_MSG_RECORD_VIDEO_RANGE_DAY = 0x3000C;
constexpr DWORD ZYVI_MSG_RECORD_VIDEO_SNAPSHOT = 0x3000D;
constexpr DWORD ZYVI_MSG_TIMELINE_VIDEO_SEARCH_STOP = 0x3000E;
constexpr DWORD ZYVI_MSG_RECORD_VIDEO_RANGE_CHANNEL = 0x3000F;
constexpr DWORD ZYVI_MSG_PLAYBACK_PACED_CONTROL = 0x30010;
constexpr DWORD ZYVI_MSG_TIMELINE_AUDIO_SEARCH = 0x30101;
constexpr DWORD ZYVI_MSG_PLAYBACK_AUDIO = 0x30102;
constexpr DWORD ZYVI_MSG_PLAYBACK_AUDIO_FRAME = 0x30103;
constexpr DWORD ZYVI_MSG_PLAYBACK_AUDIO_STOP = 0x30104;
constexpr DWORD ZYVI_MSG_TIMELINE_AUDIO_SEARCH_STOP = 0x30105;
constexpr DWORD ZYVI_MSG_BACKUP_DATA = 0x30201;
constexpr DWORD ZYVI_MSG_BACKUP_UNKNOWN = 0x30202;
constexpr DWORD ZYVI_MSG_BACKUP_DATA_STOP = 0x30203;
constexpr DWORD ZYVI_MSG_FILE_VIDEO_INDEX = 0x30301;
constexpr DWORD ZYVI_MSG_FILE_AUDIO_INDEX = 0x30302;

constexpr DWORD ZYVI_MSG_SETUP_DB_CONNECTION = 0x40001;

constexpr DWORD ZYVI_MSG_LIVE_VIDEO = 0x50001;
constexpr DWORD ZYVI_MSG_LIVE_VIDEO_FRAME = 0x50002;
constexpr DWORD ZYVI_MSG_LIVE_VIDEO_STOP = 0x50003;
constexpr DWORD ZYVI_MSG_LIVE_AUDIO = 0x50101;
constexpr DWORD ZYVI_MSG_LIVE_AUDIO_FRAME = 0x50102;
constexpr DWORD ZYVI_MSG_LIVE_AUDIO_STOP = 0x50103;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_PANTILT = 0x50201;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_FOCUS = 0x50202;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_ZOOM = 0x50203;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_PRESET = 0x50204;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_RELAY = 0x50205;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_IRIS = 0x50206;
constexpr DWORD ZYVI_MSG_LIVE_CONTROL_TOUR = 0x50207;
constexpr DWORD ZYVI_MSG_LIVE_STATUS_RELAY = 0x50301;

// Reasons the library itself gives as results.
constexpr DWORD ZYVI_RESULT_NO_HEARTBEAT = 0xF000001C;       // no sign of life for the watch period
constexpr DWORD ZYVI_RESULT_HEARTBEAT_STALLED = 0xF000001D;  // the recorder's heartbeat counter stands still
constexpr DWORD ZYVI_RESULT_VERSION_REFUSED = 0xF000001F;    // recorder newer than 1.9.0.0
constexpr DWORD ZYVI_RESULT_CANNOT_OPEN = 0xF0000003;        // a live or playback connection could not be opened
constexpr DWORD ZYVI_RESULT_NEEDS_NEWER_NVR = 0xF2000001;    // the request needs a newer recorder

// ---- records ------------------------------------------------------------------------

// The login answer of the recorder (232 bytes).
struct ZYVI_LOGIN_INFO {
    DWORD dwFirst;
    char szText1[32];
    char szText2[32];
    char szVersion[128];  // four decimal numbers separated by points
    char szText3[32];
    DWORD dwLast;
};
static_assert(sizeof(ZYVI_LOGIN_INFO) == 232);
static_assert(offsetof(ZYVI_LOGIN_INFO, szText1) == 4 && offsetof(ZYVI_LOGIN_INFO, szText2) == 36 &&
              offsetof(ZYVI_LOGIN_INFO, szVersion) == 68 && offsetof(ZYVI_LOGIN_INFO, szText3) == 196 &&
              offsetof(ZYVI_LOGIN_INFO, dwLast) == 228);

// One camera, digital input, digital output, audio input or audio output (416 bytes).
// For a camera: dwChannel is the recorder's channel number, szName the camera's
// name, dwModel its model id, dwDeviceChannel its own channel number,
// szAddress its address and byMark a change mark (255: removed).
struct ZYVI_CHANNEL_INFO {
    DWORD dwChannel;
    char szName[32];
    DWORD dwModel;
    DWORD dwDeviceChannel;
    char szAddress[255];
    BYTE byMark;
    DWORD dwValues[5];
    char szText1[32];
    char szText2[32];
    char szText3[32];
};
static_assert(sizeof(ZYVI_CHANNEL_INFO) == 416);
static_assert(offsetof(ZYVI_CHANNEL_INFO, szName) == 4 && offsetof(ZYVI_CHANNEL_INFO, dwModel) == 36 &&
              offsetof(ZYVI_CHANNEL_INFO, dwDeviceChannel) == 40 && offsetof(ZYVI_CHANNEL_INFO, szAddress) == 44 &&
              offsetof(ZYVI_CHANNEL_INFO, byMark) == 299 && offsetof(ZYVI_CHANNEL_INFO, dwValues) == 300 &&
              offsetof(ZYVI_CHANNEL_INFO, szText1) == 320 && offsetof(ZYVI_CHANNEL_INFO, szText2) == 352 &&
              offsetof(ZYVI_CHANNEL_INFO, szText3) == 384);

// One device event, or one entry of the event log (16 bytes).
struct ZYVI_EVENT_ENTRY {
    ZYVI_TIME time;  // bySpare is 0
    DWORD dwCode;
    BYTE byChannel;
    BYTE reserved[3];
};
static_assert(sizeof(ZYVI_EVENT_ENTRY) == 16);
static_assert(offsetof(ZYVI_EVENT_ENTRY, dwCode) == 8 && offsetof(ZYVI_EVENT_ENTRY, byChannel) == 12);

// The server-time answer (16 bytes). byZone is the recorder's time-zone and
// daylight-saving byte; bytes 5 to 7 are kept as they came.
struct ZYVI_SERVER_TIME {
    DWORD dwTime;
    BYTE byZone;
    BYTE reserved[3];
    DWORD dwValue8;
    DWORD dwValue12;
};
static_assert(sizeof(ZYVI_SERVER_TIME) == 16);
static_assert(offsetof(ZYVI_SERVER_TIME, byZone) == 4 && offsetof(ZYVI_SERVER_TIME, dwValue8) == 8 &&
              offsetof(ZYVI_SERVER_TIME, dwValue12) == 12);

// Live video settings of one channel (8 bytes).
struct ZYVI_LIVE_VIDEO_INFO {
    DWORD dwValue;
    BYTE bytes[4];
};
static_assert(sizeof(ZYVI_LIVE_VIDEO_INFO) == 8);

// One entry of the extended channel status (16 bytes).
struct ZYVI_CHANNEL_STATUS_EX {
    DWORD dwValue;
    BYTE bytes4[4];
    WORD wValue8;
    WORD wValue10;
    BYTE bytes12[4];
};
static_assert(sizeof(ZYVI_CHANNEL_STATUS_EX) == 16);
static_assert(offsetof(ZYVI_CHANNEL_STATUS_EX, wValue8) == 8 && offsetof(ZYVI_CHANNEL_STATUS_EX, wValue10) == 10);

// The advanced-login answer (8 bytes).
struct ZYVI_ADVANCED_LOGIN {
    DWORD dwKind;
    DWORD dwValue;  // 0 unless dwKind is 0x10000001
};
static_assert(sizeof(ZYVI_ADVANCED_LOGIN) == 8);

// The whole recorded range (16 bytes).
struct ZYVI_RECORD_RANGE {
    ZYVI_TIME start;
    ZYVI_TIME end;
};
static_assert(sizeof(ZYVI_RECORD_RANGE) == 16);

// Recorded days of a month (40 bytes): byDays[d-1] is 1 when day d holds recordings.
struct ZYVI_RECORD_MONTH {
    BYTE byChannel;
    BYTE pad1[3];
    WORD wYear;
    BYTE byMonth;
    BYTE pad7;
    BYTE byDays[31];
    BYTE pad39;
};
static_assert(sizeof(ZYVI_RECORD_MONTH) == 40);
static_assert(offsetof(ZYVI_RECORD_MONTH, wYear) == 4 && offsetof(ZYVI_RECORD_MONTH, byMonth) == 6 &&
              offsetof(ZYVI_RECORD_MONTH, byDays) == 8);

// Recorded hours of a day (16 bytes).
struct ZYVI_RECORD_DAY {
    BYTE byChannel;
    BYTE pad1[3];
    WORD wYear;
    BYTE byMonth;
    BYTE byDay;
    BYTE byStartHour, byStartMinute, byStartSecond;
    BYTE pad11;
    BYTE byEndHour, byEndMinute, byEndSecond;
    BYTE pad15;
};
static_assert(sizeof(ZYVI_RECORD_DAY) == 16);
static_assert(offsetof(ZYVI_RECORD_DAY, byDay) == 7 && offsetof(ZYVI_RECORD_DAY, byStartHour) == 8 &&
              offsetof(ZYVI_RECORD_DAY, byEndHour) == 12);

// Recorded range of one channel (20 bytes).
struct ZYVI_RECORD_CHANNEL_RANGE {
    BYTE byChannel;
    BYTE pad1[3];
    ZYVI_TIME start;
    ZYVI_TIME end;
};
static_assert(sizeof(ZYVI_RECORD_CHANNEL_RANGE) == 20);
static_assert(offsetof(ZYVI_RECORD_CHANNEL_RANGE, start) == 4 && offsetof(ZYVI_RECORD_CHANNEL_RANGE, end) == 12);

// One search result: the recorder's 40-byte index entry in the byte order of
// its recording files (not converted). The channel is a little-endian u16 at 34.
struct ZYVI_SEARCH_ENTRY {
    BYTE bytes[40];
    WORD GetChannel() const { return (WORD)(bytes[34] | (bytes[35] << 8)); }
};
static_assert(sizeof(ZYVI_SEARCH_ENTRY) == 40);

// The library's limits.
constexpr int ZYVI_AUDIO_SEARCH_SLOTS = 16;
