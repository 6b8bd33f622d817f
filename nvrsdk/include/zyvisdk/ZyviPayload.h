// Payloads of the control connection: the argument blocks that the facade
// queues (host byte order), the packets built from them (big-endian), and
// the parsers that turn reply payloads into the library's records.
//
// Every parser reads at most the n bytes it is given: a payload shorter than
// its layout reads as if zero-filled to the layout's size.
#pragma once

#include <mfc/coll.h>
#include <win/types.h>
#include <zyvisdk/ZyviPacket.h>
#include <zyvisdk/ZyviTypes.h>

#include <cstddef>

typedef CArray<ZYVI_CHANNEL_INFO, const ZYVI_CHANNEL_INFO&> CZyviChannelInfoArray;
typedef CArray<ZYVI_EVENT_ENTRY, const ZYVI_EVENT_ENTRY&> CZyviEventArray;
typedef CArray<ZYVI_SEARCH_ENTRY, const ZYVI_SEARCH_ENTRY&> CZyviSearchArray;
typedef CArray<ZYVI_CHANNEL_STATUS_EX, const ZYVI_CHANNEL_STATUS_EX&> CZyviChannelStatusExArray;

// The device-information record: the five information arrays in this order.
struct ZYVI_DEVICE_INFORMATION {
    CZyviChannelInfoArray* pCamera;
    CZyviChannelInfoArray* pDigitalInput;
    CZyviChannelInfoArray* pDigitalOutput;
    CZyviChannelInfoArray* pAudioInput;
    CZyviChannelInfoArray* pAudioOutput;
};

// ---- argument blocks (host order) -------------------------------------------------------
struct ZYVI_ARG_LOGIN {  // the two digests
    BYTE user[16];
    BYTE password[16];
};
struct ZYVI_ARG_ADVANCED_LOGIN {
    DWORD dwKind;
    BYTE byData;  // for kind 1: the caller's byte
    BYTE reserved[31];
};
static_assert(sizeof(ZYVI_ARG_ADVANCED_LOGIN) == 36);
struct ZYVI_ARG_SETUP_CHANGED {
    DWORD dwA, dwType, dwB;
};
struct ZYVI_ARG_LOG_SEARCH {
    ZYVI_TIME time;
    WORD wArg1, wArg2;
};
static_assert(sizeof(ZYVI_ARG_LOG_SEARCH) == 12);
struct ZYVI_ARG_SEARCH {  // timeline video and audio searches
    ZYVI_UINT64 set1, set2;
    ZYVI_TIME time;
    DWORD dwLast;
};
static_assert(sizeof(ZYVI_ARG_SEARCH) == 28);
struct ZYVI_ARG_THUMBNAIL {
    DWORD dwChannel;
    ZYVI_TIME start;
    DWORD dwInterval, dwCount, dwLast;
};
static_assert(sizeof(ZYVI_ARG_THUMBNAIL) == 24);
struct ZYVI_ARG_PLAYBACK {  // 40 bytes; 44 with byFlag for the newer start command
    ZYVI_UINT64 set1, set2;
    ZYVI_TIME start, end, position;
    BYTE byFlag;
    BYTE reserved[3];
};
static_assert(sizeof(ZYVI_ARG_PLAYBACK) == 44 && offsetof(ZYVI_ARG_PLAYBACK, byFlag) == 40);
struct ZYVI_ARG_PLAYBACK_CONTROL {
    DWORD dwControl, dwSpeed;
    ZYVI_TIME gotoTime;
};
static_assert(sizeof(ZYVI_ARG_PLAYBACK_CONTROL) == 16);
struct ZYVI_ARG_PACED_CONTROL {
    ZYVI_TIME gotoTime;
    DWORD dwGotoControl;
    BYTE byKeyFramesOnly;
    BYTE reserved[3];
};
static_assert(sizeof(ZYVI_ARG_PACED_CONTROL) == 16);
struct ZYVI_ARG_BACKUP_OLD {
    ZYVI_UINT64 set1, set2;
    ZYVI_TIME start, end;
};
static_assert(sizeof(ZYVI_ARG_BACKUP_OLD) == 32);
struct ZYVI_ARG_BACKUP {
    BYTE byKind;
    BYTE reserved[3];
    ZYVI_UINT64 set1, set2;
    ZYVI_TIME start, end;
};
static_assert(sizeof(ZYVI_ARG_BACKUP) == 36 && offsetof(ZYVI_ARG_BACKUP, set1) == 4);
struct ZYVI_ARG_RECORD_DATE {  // month (day unused) and day searches
    BYTE byChannel;
    BYTE reserved[3];
    WORD wYear;
    BYTE byMonth;
    BYTE byDay;
};
static_assert(sizeof(ZYVI_ARG_RECORD_DATE) == 8 && offsetof(ZYVI_ARG_RECORD_DATE, wYear) == 4);
struct ZYVI_ARG_SNAPSHOT {
    BYTE byChannel;
    BYTE reserved[3];
    ZYVI_TIME time;
};
static_assert(sizeof(ZYVI_ARG_SNAPSHOT) == 12);

// The argument block size a command's builder reads (0: no arguments; -1: the
// command is not one the control connection builds).
int ZyviArgumentSize(DWORD command);

// Builds the packet of a control-connection request from its argument block
// (argSize bytes; missing bytes read as 0). Null for a command the control
// connection does not build itself or when no memory is left.
CZyviPacketWriter* ZyviBuildControlRequest(DWORD command, const void* args, unsigned argSize);

// ---- parsers --------------------------------------------------------------------------------
void ZyviParseLoginInfo(const BYTE* p, unsigned n, ZYVI_LOGIN_INFO* out);
void ZyviParseChannelInfo(const BYTE* p, unsigned n, ZYVI_CHANNEL_INFO* out);  // one 416-byte record
void ZyviParseEventEntry(const BYTE* p, unsigned n, ZYVI_EVENT_ENTRY* out);
void ZyviParseServerTime(const BYTE* p, unsigned n, ZYVI_SERVER_TIME* out);
void ZyviParseLiveVideoInfo(const BYTE* p, unsigned n, ZYVI_LIVE_VIDEO_INFO* out);
void ZyviParseChannelStatusEx(const BYTE* p, unsigned n, ZYVI_CHANNEL_STATUS_EX* out);  // one entry
void ZyviParseAdvancedLogin(const BYTE* p, unsigned n, ZYVI_ADVANCED_LOGIN* out);
void ZyviParseRecordRange(const BYTE* p, unsigned n, ZYVI_RECORD_RANGE* out);
// On failure only channel, year and month (and day) are filled.
void ZyviParseRecordMonth(const BYTE* p, unsigned n, BOOL success, ZYVI_RECORD_MONTH* out);
// An end of 00:00:00 is stored as 23:59:59.
void ZyviParseRecordDay(const BYTE* p, unsigned n, BOOL success, ZYVI_RECORD_DAY* out);
void ZyviParseRecordChannelRange(const BYTE* p, unsigned n, BOOL success, ZYVI_RECORD_CHANNEL_RANGE* out);
// One 40-byte search entry; FALSE when its channel is outside 1 to 128 (the
// entry is then not kept). The video form clears bytes 0 to 7; the audio
// form keeps bytes 8 to 16, 34 to 39 only.
BOOL ZyviParseVideoSearchEntry(const BYTE* p, ZYVI_SEARCH_ENTRY* out);
BOOL ZyviParseAudioSearchEntry(const BYTE* p, ZYVI_SEARCH_ENTRY* out);
