// Recorded data of the NVR: month and event-log searches, playback through
// the session's reports, playback control and backups.
#include "Ulvastre.h"

#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPayload.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

CZyviSDK* Sdk() { return CSingleTone<CZyviSDK>::GetInstance(); }

// Channel sets travel whole: channels 33 to 64 are the high word.
ZYVI_UINT64 SetOf(int64_t set) {
    const uint64_t v = static_cast<uint64_t>(set);
    // For example, 0x100000001 becomes low word 1 and high word 1, that is channels 1 and 33.
    return ZYVI_UINT64{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// Pairs a time value with the session's zone and DST flag. The cast through int16_t keeps a
// negative zone as two's complement: -300 travels as 0xFED4.
ZYVI_TIME SdkTime(CZyvSession* s, int value) {
    CZyvTimeZone& z = s->GetZyvTimeZone();
    return ZYVI_TIME{static_cast<DWORD>(value), static_cast<WORD>(static_cast<int16_t>(z.GetTimeZone())),
                     static_cast<BYTE>(z.IsDST() ? 1 : 0), 0};
}

// Position to play from: the session's play time when it has one, else the section start.
int PlayPosition(CZyvSession* s, int sectionStart) {
    const int now = ZyvDateTimeToTime(s->GetStatus().GetCurrentPlayTime());
    return now > 0 ? now : sectionStart;
}

// The event class of a log entry kind (index into the open marks), -1 for none.
int ClassIndex(DWORD kind) {
    if (kind < 0x20001 || kind > 0x2000C) return -1;
    // Twelve codes form four classes of three: 0x20005 gives 4 / 3 = class 1. The remainder of the
    // same division tells LogResult which step of the event it is.
    return static_cast<int>((kind - 0x20001) / 3);
}
// Keys of the search results by class index. The order must match ClassIndex, so the last group,
// 0x2000A to 0x2000C, is filed under 32.
constexpr int kClassOf[CNvrRecordedState::kClasses] = {0, 1, 2, 32};

}  // namespace

// ---- searches ----

long CZyvNVRDP::Search(CZyvSession* s, int64_t, int kind, ZYV_DATETIME_SECTION section) {
    // Only sends the request. MonthResult handles the answer to kind 2 and LogResult the one to
    // kind 5. Bit 0x80 does not change the request and is masked off here; LogResult reads it from
    // the session's search condition.
    const long id = static_cast<long>(s->GetDeviceSession());
    std::shared_ptr<CNvrRecordedState> st = RecordedState(id);
    if (!st) return ZYV_OK;
    CZyviSDK* sdk = Sdk();
    switch (kind & ~0x80) {
    case 2: {
        int t;
        {
            std::lock_guard<std::mutex> g(st->lock);
            // With no channels marked as playing, PlaybackEnd ignores an end that still arrives
            // from the previous playback.
            st->playChannels = st->playStreams = 0;
            // MonthResult takes the year, month and bounds from this section when the answer
            // comes.
            st->section = section;
            t = ZyvDateTimeToTime(section.start);
        }
        const ZYV_DATETIME d = ZyvTimeToDateTime(t);
        if (sdk) sdk->GetRecordVideoRangeMonth(id, 0, d.wYear, d.byMonth);
        break;
    }
    case 5: {
        const int begin = ZyvDateTimeToTime(section.start), end = ZyvDateTimeToTime(section.end);
        {
            std::lock_guard<std::mutex> g(st->lock);
            st->playChannels = st->playStreams = 0;
            // The marks hold open events across the parts of one list, so those of an earlier
            // search must not leak into this one.
            for (auto& m : st->marks) std::fill(std::begin(m), std::end(m), 0);
            for (auto& m : st->maps) m.RemoveAll();
            // Recorded frames are kept to the section searched and played
            // (not to whatever section the last month search had).
            st->playBegin = begin;
            st->playEnd = end;
            st->playSection = true;
        }
        // The length travels as 16 bits: a longer section asks for the most it can.
        const int64_t length = std::clamp<int64_t>(int64_t(end) - begin, 0, 0xFFFF);
        // A full day of 86400 seconds is sent as 65535, and an end before the start as 0.
        if (sdk) sdk->GetLogSearch(id, SdkTime(s, begin), 2, static_cast<unsigned short>(length));
        break;
    }
    default:
        std::lock_guard<std::mutex> g(st->lock);
        st->playChannels = st->playStreams = 0;
        break;
    }
    return ZYV_OK;
}

void CZyvNVRDP::MonthResult(CZyvSession* s, long id, void* data) {
    std::shared_ptr<CNvrRecordedState> st = RecordedState(id);
    if (!st) return;
    CZyvSRMap map;
    {
        std::lock_guard<std::mutex> g(st->lock);
        for (auto& m : st->maps) m.RemoveAll();
        const int begin = ZyvDateTimeToTime(st->section.start), end = ZyvDateTimeToTime(st->section.end);
        CZyvSR* sr = map.Add(0);
        sr->InitSR(0, 2, begin, end, 86400);
        // Without data the result is still reported, with no day set.
        if (data) {
            const auto* month = static_cast<const ZYVI_RECORD_MONTH*>(data);
            const ZYV_DATETIME from = st->section.start;
            for (int d = 1; d <= 31; ++d) {
                // byDays counts from 0 and days from 1, so byDays[4] is the 5th.
                if (month->byDays[d - 1] != 1) continue;
                // Year, month and time of day come from the section start and only the day
                // changes: a start of 1 March 00:00 with d = 5 gives 5 March 00:00.
                ZYV_DATETIME day = from;
                day.byDay = static_cast<uint8_t>(d);
                sr->Set(ZyvDateTimeToTime(day), 1);
            }
        }
    }
    // Reported after st->lock is released, so a receiver that starts another search does not block
    // on it.
    FireOnSearch(s, 0, &map, ZYV_OK);
}

// The event-log list arrives in parts on the library's network thread; an
// empty part ends it.
void CZyvNVRDP::LogResult(CZyvSession* s, long id, void* data) {
    std::shared_ptr<CNvrRecordedState> st = RecordedState(id);
    if (!st) return;
    const ZYV_SEARCH_CONDITION cond = s->GetStatus().GetSearchCondition();
    // Bit 0x80 folds all channels into the first map, which is then reported once as channel 0.
    const bool toFirst = (cond.nKind & 0x80) != 0;
    if (data) {
        const auto* list = static_cast<const CZyviEventArray*>(data);
        std::lock_guard<std::mutex> g(st->lock);
        const int begin = st->playSection ? st->playBegin : ZyvDateTimeToTime(cond.section.start);
        const int end = st->playSection ? st->playEnd : ZyvDateTimeToTime(cond.section.end);
        for (INT_PTR i = 0; i < list->GetSize(); ++i) {
            const ZYVI_EVENT_ENTRY& e = list->GetAt(i);
            // The channel indexes the maps and marks as channel - 1, so 0 and values above 64 must
            // not get through.
            if (e.byChannel == 0 || e.byChannel > 64) continue;
            const int cls = ClassIndex(e.dwCode);
            if (cls < 0) continue;
            const int ch = toFirst ? 1 : e.byChannel;
            CZyvSRMap& map = st->maps[ch - 1];
            CZyvSR* sr = map.Lookup(kClassOf[cls]);
            // A class is added on its first event, so a channel without events reports an empty
            // map.
            if (!sr) {
                sr = map.Add(kClassOf[cls]);
                sr->InitSR(kClassOf[cls], 5, begin, end, 1);
            }
            const int t = static_cast<int>(e.time.dwTime);
            // The mark is the time from which the event's next range is drawn, 0 for none. It
            // lives in the shared state because an event can start in one part of the list and go
            // on in the next.
            int& mark = st->marks[cls][ch - 1];
            // Step 0 opens an event, step 1 extends it and step 2 draws its last range. With a
            // section from 1000, steps 0, 1 and 2 at 1100, 1160 and 1200 set 1100 to 1160, then
            // 1100 to 1200.
            switch ((e.dwCode - 0x20001) % 3) {
            case 0: mark = t; break;
            case 1:
                if (mark) {
                    sr->SetRange(mark, t, 1);
                } else {
                    mark = t;
                    // No opening entry was seen, so the event is taken to run since the section
                    // start: a first entry at 1050 sets 1000 to 1050, and later ranges go on from
                    // 1050.
                    sr->SetRange(begin, t, 1);
                }
                break;
            default: sr->SetRange(mark ? mark : begin, t, 1); break;
            }
        }
        return;
    }
    if (toFirst) {
        CZyvSRMap copy;
        {
            std::lock_guard<std::mutex> g(st->lock);
            // The copy is made under the lock and reported outside it, so the callback neither
            // holds st->lock nor sees the map change.
            copy = st->maps[0];
        }
        FireOnSearch(s, 0, &copy, ZYV_OK);
        return;
    }
    // Every channel gets a result, even an empty one, so a receiver waiting on any of them is
    // answered.
    for (int n = 1; n <= 64; ++n) {
        CZyvSRMap copy;
        {
            std::lock_guard<std::mutex> g(st->lock);
            copy = st->maps[n - 1];
        }
        FireOnSearch(s, n, &copy, ZYV_OK);
    }
    // Playback requested by SetPlayVideo begins here, once the whole list is in. The folded search
    // above returns earlier and starts none.
    StartPlayback(s, id, *st);
}

// ---- playback ----

void CZyvNVRDP::StartPlayback(CZyvSession* s, long id, CNvrRecordedState& st) {
    const ZYV_DATETIME_SECTION section = s->GetStatus().GetTimeSection();
    const int begin = ZyvDateTimeToTime(section.start), end = ZyvDateTimeToTime(section.end);
    // Every channel the session plays: one playback serves them all, so a
    // channel added later does not take the others' place.
    const int64_t set = s->GetVideo();
    if (!set) return;  // a search alone: nothing to play
    {
        std::lock_guard<std::mutex> g(st.lock);
        // The state is set before the request goes out, so that an end or a frame arriving at once
        // already meets the new playback's values.
        st.playChannels = st.playStreams = set;
        st.eofReported = false;
        // Cleared flags make the first frame that carries an event flag report that event as
        // switched on.
        std::fill(std::begin(st.playFlags), std::end(st.playFlags), 0);
    }
    if (CZyviSDK* sdk = Sdk())
        sdk->GetPlaybackVideo(id, SetOf(set), SetOf(set), SdkTime(s, begin), SdkTime(s, end),
                              SdkTime(s, PlayPosition(s, begin)));
}

void CZyvNVRDP::PlaybackReady(CZyvSession* s, long, long r) {
    // The session's play control is sent before the start is reported, so a speed or pause chosen
    // earlier applies to the new playback too.
    ControlPlayback(s, s->GetStatus().GetPlayCtrl());
    FireOnPlayVideo(s, s->GetVideoStart(), r);
}

// Without data both times are reported as 0.
void CZyvNVRDP::RecordRange(CZyvSession* s, long r, void* data) {
    DWORD first = 0, last = 0;
    if (data) {
        const auto* range = static_cast<const ZYVI_RECORD_RANGE*>(data);
        first = range->start.dwTime;
        last = range->end.dwTime;
    }
    FireOnRecordTime(s, 1, first, last, r);
    // A range answer that arrives while the session is still connecting also completes the
    // connect, with the same result code; FireOnConnect then stops the deadline.
    if (s->GetConnectionFlag() == ZYV_CONN_CONNECTING) FireOnConnect(s, r);
}

// The pacer's end of the recording (status 4), once per playback.
void CZyvNVRDP::PlaybackEnd(CZyvSession* s, long id, int status) {
    if (status != 4) return;
    std::shared_ptr<CNvrRecordedState> st = RecordedState(id);
    if (!st) return;
    int64_t set;
    {
        std::lock_guard<std::mutex> g(st->lock);
        // Test and set happen under one lock, so two end notices cannot both report. No playing
        // channels means the playback was dropped by a newer search.
        if (st->eofReported || !st->playChannels) return;
        st->eofReported = true;
        set = st->playChannels;
    }
    for (int ch = 1; ch <= 64; ++ch)
        if (set & ZyvChannelBit(ch)) FireOnPlayEOF(s, ch, ZYV_OK);
}

// Turns the packed control into the library's command, speed and position. A goto takes precedence
// over the command in the same control.
long CZyvNVRDP::ControlPlayback(CZyvSession* s, ZYV_PLAY_CONTROL control) {
    const int c = ZyvPlayCommand(control), code = ZyvPlaySpeed(control);
    const bool x = ZyvPlayModifier(control), go = ZyvPlayGoto(control);
    // Codes 0 and 1 trade places and 2 to 5 pass unchanged. A code outside the table gives speed 1
    // for a goto and 0 otherwise.
    static const int kSpeeds[] = {1, 0, 2, 3, 4, 5};
    const unsigned speed = code >= 0 && code <= 5 ? kSpeeds[code] : (go ? 1 : 0);
    unsigned value;
    if (go) value = 0x10000;
    else if (c == 2 || c == 3) value = 0x100;
    else if (c == 0) value = x ? 2 : 1;
    else if (c == 1) value = x ? 4 : 3;
    else value = 0;
    const int begin = ZyvDateTimeToTime(s->GetStatus().GetTimeSection().start);
    // A goto offset counts from the section start: start 1000 with offset 90 plays from 1090.
    // Other commands keep the current play position.
    const int position = go ? begin + static_cast<int>(ZyvPlayOffset(control)) : PlayPosition(s, begin);
    if (CZyviSDK* sdk = Sdk())
        sdk->PlaybackVideoControl(static_cast<long>(s->GetDeviceSession()), value, speed, SdkTime(s, position), 0);
    return ZYV_OK;
}

ZYV_RESULT CZyvNVRDP::SetPlayVideo(CZyvSession* s, int64_t&) {
    const long id = static_cast<long>(s->GetDeviceSession());
    const int64_t start = s->GetVideoStart(), stop = s->GetVideoStop();
    if (start) {
        CConsole::Trace("CZyvNVRDP::SetPlayVideo( [ Session : 0x%x, Start ChannelSet : 0x%08llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(start));
        // Playing starts with an event search over the section. It sets the bounds that
        // RecordedFrame checks, and the end of its list leads LogResult to StartPlayback.
        s->Search(start, 5, s->GetStatus().GetTimeSection());
        if (CZyviSDK* sdk = Sdk()) sdk->PlaybackVideoMode(id, 0);
    }
    if (stop) {
        CConsole::Trace("CZyvNVRDP::SetPlayVideo( [ Session : 0x%x, Stop ChannelSet : 0x%08llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(stop));
        FireOnPlayVideoStop(s, stop, ZYV_OK);
    }
    return ZYV_OK;
}

ZYV_RESULT CZyvNVRDP::SetBackup(CZyvSession* s, int64_t&) {
    const long id = static_cast<long>(s->GetDeviceSession());
    const int64_t start = s->GetBackupStart(), stop = s->GetBackupStop();
    CZyviSDK* sdk = Sdk();
    if (start) {
        CConsole::Trace("CZyvNVRDP::SetBackup( [ Session : 0x%x, Start ChannelSet : 0x%08llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(start));
        const ZYV_DATETIME_SECTION section = s->GetStatus().GetTimeSection();
        const bool ok =
            sdk && sdk->GetBackupData(id, SetOf(start), SetOf(start), SdkTime(s, ZyvDateTimeToTime(section.start)),
                                      SdkTime(s, ZyvDateTimeToTime(section.end)), 1);
        // Only a failed request is reported here, and a library instance that is gone counts as
        // one.
        if (!ok) FireOnBackup(s, start, ZYV_ERR_FAIL);
    }
    if (stop) {
        CConsole::Trace("CZyvNVRDP::SetBackup( [ Session : 0x%x, Stop ChannelSet : 0x%08llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(stop));
        // The NVR runs one backup for all channels: it stops with the last of them.
        if (!(s->GetBackup() & ~stop) && sdk) sdk->BackupDataStop(id);
        FireOnBackupStop(s, stop, ZYV_OK);
    }
    return ZYV_OK;
}

// ---- recorded frames ----
//
// As with live frames, each gets its own record on the stack and the net
// queue copies record and data before PostQueue returns.
void CZyvNVRDP::RecordedFrame(CZyvSession* s, long id, const BYTE* frame) {
    std::shared_ptr<CNvrRecordedState> st = RecordedState(id);
    if (!st) return;
    ZYVI_FRAME_HEADER h;
    ZyviGetFrameHeader(frame, &h);
    // Later code indexes by channel - 1, so the range check has to come first.
    if (h.dwCodec == 0 || h.wChannel < 1 || h.wChannel > 64 || s->IsInvalidVideoChannel(h.wChannel)) return;
    const int t = static_cast<int>(h.dwTime);
    const int ch = h.wChannel;
    uint16_t before;
    {
        std::lock_guard<std::mutex> g(st->lock);
        // Both bounds are inclusive. Nothing passes before the first event search has set a
        // section, and a rejected frame leaves the channel's flags as they were.
        if (!st->playSection || t < st->playBegin || t > st->playEnd) return;
        before = st->playFlags[ch - 1];
        st->playFlags[ch - 1] = h.wFlags;
    }
    ZYV_ENC_DATA r;
    // Fields not filled in below reach the queue as zero.
    std::memset(&r, 0, sizeof r);
    r.wChannel = static_cast<uint16_t>(ch);
    r.nCodecID = static_cast<int32_t>(h.dwCodec);
    r.bFrameType = h.byType ? 2 : 1;
    r.wMilliSec = h.wMillisecond;
    r.nTime = t;
    r.bDST = h.byDst;
    r.nTimeZone = h.nZone;
    r.nParam1 = 6;
    // Points past the header into the library's buffer without copying, so it holds only for the
    // duration of this call.
    r.pEncData = const_cast<BYTE*>(frame + ZYVI_FRAME_HEADER_SIZE);
    r.nEncSize = static_cast<int32_t>(h.dwLength);
    r.wEventFlag = h.wFlags;
    r.bLive = 0;
    if (CZyvNetQueue* q = s->GetZyvNetQueue(ch)) q->PostQueue(&r);
    struct Flag {
        uint16_t bit;
        int on, off;
    };
    // Each flag bit with the event codes for its rise and fall. Only changes are reported: from
    // 0x1 to 0x3 fires 25 alone, and from 0x21 to 0x1 fires 30.
    static const Flag kFlags[] = {{0x1, 19, 20}, {0x2, 25, 26}, {0x20, 29, 30}};
    for (const Flag& f : kFlags) {
        const bool was = (before & f.bit) != 0, now = (h.wFlags & f.bit) != 0;
        if (was != now) FireOnPlayEvent(s, t, h.wMillisecond, now ? f.on : f.off, ch, 0);
    }
    FireOnPlayTimeChaned(s, ch, t);
}
