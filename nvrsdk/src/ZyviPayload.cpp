/*
 * Translates between the callers' argument and result structures and the fixed byte layouts of
 * packet payloads. For a request, ZyviBuildControlRequest checks the command against
 * ZyviArgumentSize, copies the caller's bytes into a zeroed structure and writes its fields one by
 * one at fixed offsets into a new packet writer. For an answer, most parsers first copy the
 * payload into a zero-filled block of the full record size, so a short payload yields zeros
 * instead of a read past its end. The two search entry parsers work on the raw bytes instead and
 * need a complete 40-byte entry. No state is kept between calls.
 */
#include <zyvisdk/ZyviPayload.h>

#include <cstring>
#include <new>

namespace {

// A zero-filled copy of up to N bytes of a payload, so fixed offsets never
// read beyond what arrived.
template <unsigned N>
struct Padded {
    // N is the full record size of the layout, so the highest offset a parser uses must stay below
    // it.
    BYTE b[N];
    Padded(const BYTE* p, unsigned n) {
        memset(b, 0, N);
        // Bytes past N are ignored, and a null or empty payload leaves the block all zero.
        if (p && n) memcpy(b, p, n < N ? n : N);
    }
};

// A text field: all but its last byte copied into the zero-filled record.
void CopyText(char* dst, const BYTE* src, unsigned width) { memcpy(dst, src, width - 1); }

// Reads a T from caller memory of any length: missing bytes become zero, surplus bytes are
// ignored, and null gives an all-zero T. Copying with memcpy also means args needs no particular
// alignment, but T must be a plain structure or integer.
template <class T>
T ArgOf(const void* args, unsigned argSize) {
    T v;
    memset(&v, 0, sizeof v);
    if (args) memcpy(&v, args, argSize < sizeof v ? argSize : sizeof v);
    return v;
}

}  // namespace

// Gives the size of the caller's argument for a command, not of the payload sent: Shutdown takes 1
// byte but goes out with a 4-byte payload. Zero means the command has no argument, and -1 means it
// is unknown. A command added to ZyviBuildControlRequest must also be listed here, or it is
// refused before its case is reached.
int ZyviArgumentSize(DWORD command) {
    using namespace ZyviCmd;
    switch (command) {
    case KeepAlive:
    case Hello:
    case HeartbeatAnswer:
    case CameraInfo:
    case DigitalInputInfo:
    case DigitalOutputInfo:
    case AudioInputInfo:
    case AudioOutputInfo:
    case ServerTime:
    case ChannelStatus:
    case ChannelStatusEx:
    case CameraInfoNew:
    case SetupDbConn:
    case InitLiveMode:
    case LogSearchStop:
    case PlaybackConnect:
    case RecordRange:
    case ThumbnailSearchStop:
    case PlaybackVideoStop:
    case PlaybackAudioStop:
    case BackupStop:
    case TimelineVideoSearchStop:
    case TimelineAudioSearchStop:
    case PlaybackDisconnect: return 0;
    case Login: return sizeof(ZYVI_ARG_LOGIN);
    case AdvancedLogin: return sizeof(ZYVI_ARG_ADVANCED_LOGIN);
    case Shutdown: return 1;
    case LiveVideoInfo: return 4;
    case SetupChanged: return sizeof(ZYVI_ARG_SETUP_CHANGED);
    case EventFilter: return 2;
    case LogSearch: return sizeof(ZYVI_ARG_LOG_SEARCH);
    case TimelineVideoSearch:
    case TimelineAudioSearch: return sizeof(ZYVI_ARG_SEARCH);
    case ThumbnailSearch: return sizeof(ZYVI_ARG_THUMBNAIL);
    case PlaybackVideo:
    case PlaybackAudio: return 40;
    case PlaybackVideoNew: return 44;
    case PlaybackVideoStopNew: return 1;
    case PlaybackVideoControl: return sizeof(ZYVI_ARG_PLAYBACK_CONTROL);
    case PlaybackPacedControl: return sizeof(ZYVI_ARG_PACED_CONTROL);
    case Backup: return sizeof(ZYVI_ARG_BACKUP_OLD);
    case BackupNew: return sizeof(ZYVI_ARG_BACKUP);
    case PlaybackMode: return 1;
    case RecordMonth:
    case RecordDay: return sizeof(ZYVI_ARG_RECORD_DATE);
    case RecordSnapshot: return sizeof(ZYVI_ARG_SNAPSHOT);
    case RecordChannelRange: return 1;
    default: return -1;
    }
}

// Returns a new packet that the caller must delete, or null for an unknown command or when memory
// runs out. A short argSize is not an error, since ArgOf fills the missing fields with zero. The
// writer's block starts zeroed, so payload bytes that a case does not set are sent as zero.
CZyviPacketWriter* ZyviBuildControlRequest(DWORD command, const void* args, unsigned argSize) {
    using namespace ZyviCmd;
    if (ZyviArgumentSize(command) < 0) return nullptr;
    const BYTE* a = static_cast<const BYTE*>(args);
    auto make = [&](unsigned length) -> CZyviPacketWriter* {
        auto* w = new (std::nothrow) CZyviPacketWriter(command, length);
        // The writer object can exist without its block, so this case is turned into null as well
        // and callers have a single failure to test.
        if (w && !w->IsValid()) {
            delete w;
            return nullptr;
        }
        return w;
    };
    CZyviPacketWriter* w = nullptr;
    switch (command) {
    case Login: {
        auto v = ArgOf<ZYVI_ARG_LOGIN>(a, argSize);
        if ((w = make(32))) {
            w->PutBytes(0, v.user, 16);
            w->PutBytes(16, v.password, 16);
        }
        break;
    }
    case AdvancedLogin: {
        auto v = ArgOf<ZYVI_ARG_ADVANCED_LOGIN>(a, argSize);
        if ((w = make(36))) {
            w->Put32(0, v.dwKind);
            // The data byte goes out only for kind 1; for other kinds it stays zero even if the
            // caller filled it in.
            if (v.dwKind == 1) w->Put8(4, v.byData);
        }
        break;
    }
    case Shutdown:
    case PlaybackMode:
    case RecordChannelRange:
        // One argument byte is widened to a 4-byte payload, with zero sent when there is no
        // argument.
        if ((w = make(4))) w->Put8(0, a && argSize ? a[0] : 0);
        break;
    case PlaybackVideoStopNew:
        // The caller's argument byte is not used here; the payload's first byte is 1 whatever was
        // passed.
        if ((w = make(4))) w->Put8(0, 1);
        break;
    case LiveVideoInfo:
        if ((w = make(4))) w->Put32(0, ArgOf<DWORD>(a, argSize));
        break;
    case SetupChanged: {
        auto v = ArgOf<ZYVI_ARG_SETUP_CHANGED>(a, argSize);
        if ((w = make(12))) {
            w->Put32(0, v.dwA);
            w->Put32(4, v.dwType);
            w->Put32(8, v.dwB);
        }
        break;
    }
    case EventFilter:
        // The 2-byte argument fills the first half of the payload, and bytes 2 and 3 stay zero.
        if ((w = make(4))) w->Put16(0, ArgOf<WORD>(a, argSize));
        break;
    case LogSearch: {
        auto v = ArgOf<ZYVI_ARG_LOG_SEARCH>(a, argSize);
        if ((w = make(12))) {
            w->PutTime(0, v.time);
            w->Put16(8, v.wArg1);
            w->Put16(10, v.wArg2);
        }
        break;
    }
    case TimelineVideoSearch:
    case TimelineAudioSearch: {
        auto v = ArgOf<ZYVI_ARG_SEARCH>(a, argSize);
        // Two 8-byte sets, an 8-byte time and a 4-byte value: 8 + 8 + 8 + 4 = 28.
        if ((w = make(28))) {
            w->PutSet(0, v.set1);
            w->PutSet(8, v.set2);
            w->PutTime(16, v.time);
            w->Put32(24, v.dwLast);
        }
        break;
    }
    case ThumbnailSearch: {
        auto v = ArgOf<ZYVI_ARG_THUMBNAIL>(a, argSize);
        if ((w = make(24))) {
            w->Put32(0, v.dwChannel);
            w->PutTime(4, v.start);
            w->Put32(12, v.dwInterval);
            w->Put32(16, v.dwCount);
            w->Put32(20, v.dwLast);
        }
        break;
    }
    case PlaybackVideo:
    case PlaybackAudio:
    case PlaybackVideoNew: {
        auto v = ArgOf<ZYVI_ARG_PLAYBACK>(a, argSize);
        // The three commands share the first 40 bytes: two sets and three times of 8 bytes each.
        // PlaybackVideoNew adds four more, of which byte 40 is set to 1 and the others stay zero.
        if ((w = make(command == PlaybackVideoNew ? 44 : 40))) {
            w->PutSet(0, v.set1);
            w->PutSet(8, v.set2);
            w->PutTime(16, v.start);
            w->PutTime(24, v.end);
            w->PutTime(32, v.position);
            if (command == PlaybackVideoNew) w->Put8(40, 1);
        }
        break;
    }
    case PlaybackVideoControl: {
        auto v = ArgOf<ZYVI_ARG_PLAYBACK_CONTROL>(a, argSize);
        if ((w = make(16))) {
            w->Put32(0, v.dwControl);
            w->Put32(4, v.dwSpeed);
            w->PutTime(8, v.gotoTime);
        }
        break;
    }
    case PlaybackPacedControl: {
        auto v = ArgOf<ZYVI_ARG_PACED_CONTROL>(a, argSize);
        if ((w = make(16))) {
            // The time is written field by field into bytes 0 to 6, and byte 7 stays zero. The
            // control value therefore starts at 8, and the key frame flag takes byte 12 of the 16.
            w->Put32(0, v.gotoTime.dwTime);
            w->Put16(4, v.gotoTime.wZone);
            w->Put8(6, v.gotoTime.byDst);
            w->Put32(8, v.dwGotoControl);
            w->Put8(12, v.byKeyFramesOnly);
        }
        break;
    }
    case Backup: {
        auto v = ArgOf<ZYVI_ARG_BACKUP_OLD>(a, argSize);
        if ((w = make(32))) {
            w->PutSet(0, v.set1);
            w->PutSet(8, v.set2);
            w->PutTime(16, v.start);
            w->PutTime(24, v.end);
        }
        break;
    }
    case BackupNew: {
        auto v = ArgOf<ZYVI_ARG_BACKUP>(a, argSize);
        // Same fields as Backup, moved up by four bytes to make room for the kind in byte 0, hence
        // 36 instead of 32.
        if ((w = make(36))) {
            w->Put8(0, v.byKind);
            w->PutSet(4, v.set1);
            w->PutSet(12, v.set2);
            w->PutTime(20, v.start);
            w->PutTime(28, v.end);
        }
        break;
    }
    case RecordMonth:
    case RecordDay: {
        auto v = ArgOf<ZYVI_ARG_RECORD_DATE>(a, argSize);
        if ((w = make(8))) {
            w->Put8(0, v.byChannel);
            w->Put16(4, v.wYear);
            w->Put8(6, v.byMonth);
            // Month and day requests share one layout; a month request leaves the day byte zero.
            if (command == RecordDay) w->Put8(7, v.byDay);
        }
        break;
    }
    case RecordSnapshot: {
        auto v = ArgOf<ZYVI_ARG_SNAPSHOT>(a, argSize);
        if ((w = make(12))) {
            w->Put8(0, v.byChannel);
            w->PutTime(4, v.time);
        }
        break;
    }
    default:
        // Reached only by the commands whose argument size is 0, because unknown ones were refused
        // at the top.
        w = make(0);  // header only
        break;
    }
    return w;
}

// ---- parsers -----------------------------------------------------------------------------------

void ZyviParseLoginInfo(const BYTE* p, unsigned n, ZYVI_LOGIN_INFO* out) {
    // The layout adds up to 4 + 32 + 32 + 128 + 32 + 4 = 232 bytes. The record is cleared before
    // the texts are copied because CopyText leaves the last byte of each field untouched and
    // relies on it being zero already.
    Padded<232> d(p, n);
    memset(out, 0, sizeof *out);
    out->dwFirst = ZyviGet32(d.b);
    CopyText(out->szText1, d.b + 4, 32);
    CopyText(out->szText2, d.b + 36, 32);
    CopyText(out->szVersion, d.b + 68, 128);
    CopyText(out->szText3, d.b + 196, 32);
    out->dwLast = ZyviGet32(d.b + 228);
}

void ZyviParseChannelInfo(const BYTE* p, unsigned n, ZYVI_CHANNEL_INFO* out) {
    Padded<416> d(p, n);
    memset(out, 0, sizeof *out);
    out->dwChannel = ZyviGet32(d.b);
    CopyText(out->szName, d.b + 4, 32);
    out->dwModel = ZyviGet32(d.b + 36);
    out->dwDeviceChannel = ZyviGet32(d.b + 40);
    // Copies 254 bytes, payload offsets 44 to 297, and leaves the last byte of the field as the
    // terminator. The mark is read from offset 299, so byte 298 is not used.
    CopyText(out->szAddress, d.b + 44, 255);
    out->byMark = d.b[299];
    for (int i = 0; i < 5; ++i) out->dwValues[i] = ZyviGet32(d.b + 300 + 4 * i);
    CopyText(out->szText1, d.b + 320, 32);
    CopyText(out->szText2, d.b + 352, 32);
    CopyText(out->szText3, d.b + 384, 32);
}

void ZyviParseEventEntry(const BYTE* p, unsigned n, ZYVI_EVENT_ENTRY* out) {
    Padded<16> d(p, n);
    memset(out, 0, sizeof *out);
    out->time = ZyviGetTime(d.b);
    // Cleared so that the record holds zero here whatever the packet carried.
    out->time.bySpare = 0;
    out->dwCode = ZyviGet32(d.b + 8);
    out->byChannel = d.b[12];
}

void ZyviParseServerTime(const BYTE* p, unsigned n, ZYVI_SERVER_TIME* out) {
    Padded<16> d(p, n);
    memset(out, 0, sizeof *out);
    out->dwTime = ZyviGet32(d.b);
    out->byZone = d.b[4];
    memcpy(out->reserved, d.b + 5, 3);
    out->dwValue8 = ZyviGet32(d.b + 8);
    out->dwValue12 = ZyviGet32(d.b + 12);
}

void ZyviParseLiveVideoInfo(const BYTE* p, unsigned n, ZYVI_LIVE_VIDEO_INFO* out) {
    Padded<8> d(p, n);
    out->dwValue = ZyviGet32(d.b);
    memcpy(out->bytes, d.b + 4, 4);
}

void ZyviParseChannelStatusEx(const BYTE* p, unsigned n, ZYVI_CHANNEL_STATUS_EX* out) {
    Padded<16> d(p, n);
    out->dwValue = ZyviGet32(d.b);
    memcpy(out->bytes4, d.b + 4, 4);
    out->wValue8 = ZyviGet16(d.b + 8);
    out->wValue10 = ZyviGet16(d.b + 10);
    memcpy(out->bytes12, d.b + 12, 4);
}

void ZyviParseAdvancedLogin(const BYTE* p, unsigned n, ZYVI_ADVANCED_LOGIN* out) {
    Padded<8> d(p, n);
    out->dwKind = ZyviGet32(d.b);
    // The second word is taken only for this one kind; for others the result is zero, even if the
    // payload has bytes there.
    out->dwValue = out->dwKind == 0x10000001u ? ZyviGet32(d.b + 4) : 0;
}

void ZyviParseRecordRange(const BYTE* p, unsigned n, ZYVI_RECORD_RANGE* out) {
    Padded<16> d(p, n);
    out->start = ZyviGetTime(d.b);
    out->end = ZyviGetTime(d.b + 8);
}

// The channel, year and month are filled in even on failure, so the caller can tell which request
// was answered; the day bytes then stay zero.
void ZyviParseRecordMonth(const BYTE* p, unsigned n, BOOL success, ZYVI_RECORD_MONTH* out) {
    Padded<40> d(p, n);
    memset(out, 0, sizeof *out);
    out->byChannel = d.b[0];
    out->wYear = ZyviGet16(d.b + 4);
    out->byMonth = d.b[6];
    // Offsets 8 to 38 hold the 31 day bytes; byte 39 only pads the record to 40.
    if (success) memcpy(out->byDays, d.b + 8, 31);
}

// As with the month, a failed answer still carries the channel and date, while the start and end
// times stay zero.
void ZyviParseRecordDay(const BYTE* p, unsigned n, BOOL success, ZYVI_RECORD_DAY* out) {
    Padded<16> d(p, n);
    memset(out, 0, sizeof *out);
    out->byChannel = d.b[0];
    out->wYear = ZyviGet16(d.b + 4);
    out->byMonth = d.b[6];
    out->byDay = d.b[7];
    if (!success) return;
    out->byStartHour = d.b[8];
    out->byStartMinute = d.b[9];
    out->byStartSecond = d.b[10];
    out->byEndHour = d.b[12];
    out->byEndMinute = d.b[13];
    out->byEndSecond = d.b[14];
    // An end of 00:00:00 is reported as 23:59:59, the last second of the day. This also applies to
    // a successful answer cut off after the date: the padding gives zeros, so the day reads as
    // 00:00:00 to 23:59:59.
    if (out->byEndHour == 0 && out->byEndMinute == 0 && out->byEndSecond == 0) {
        out->byEndHour = 23;
        out->byEndMinute = 59;
        out->byEndSecond = 59;
    }
}

// On failure only the channel is set, and both times stay zero.
void ZyviParseRecordChannelRange(const BYTE* p, unsigned n, BOOL success, ZYVI_RECORD_CHANNEL_RANGE* out) {
    Padded<20> d(p, n);
    memset(out, 0, sizeof *out);
    out->byChannel = d.b[0];
    if (!success) return;
    out->start = ZyviGetTime(d.b + 4);
    out->end = ZyviGetTime(d.b + 12);
}

// The channel is stored low byte first, unlike the length in the packet header. Bytes 0x80 0x00
// give 128 and pass, 0x81 0x00 give 129 and fail, and 0x00 0x01 give 256 and fail.
static BOOL SearchChannelOk(const BYTE* p) {
    WORD ch = (WORD)(p[34] | (p[35] << 8));
    return ch >= 1 && ch <= 128;
}

// p must point to 40 readable bytes, as no length is passed to check against. An entry with a
// channel outside 1 to 128 returns FALSE and leaves out untouched. Otherwise bytes 8 to 39 are
// passed on and the first eight are zeroed.
BOOL ZyviParseVideoSearchEntry(const BYTE* p, ZYVI_SEARCH_ENTRY* out) {
    if (!SearchChannelOk(p)) return FALSE;
    memcpy(out->bytes, p, 40);
    memset(out->bytes, 0, 8);
    return TRUE;
}

// Has the same needs and refusal as the video version, but starts from zero and copies only two
// ranges, so bytes 0 to 7 and 17 to 33 reach the caller as zero.
BOOL ZyviParseAudioSearchEntry(const BYTE* p, ZYVI_SEARCH_ENTRY* out) {
    if (!SearchChannelOk(p)) return FALSE;
    memset(out->bytes, 0, 40);
    memcpy(out->bytes + 8, p + 8, 9);    // bytes 8 to 16
    memcpy(out->bytes + 34, p + 34, 6);  // the channel and bytes 36 to 39
    return TRUE;
}
