// The library's deliveries: the connect chain, the assignment table, NVR
// events and status, camera changes and lost connections.
#include "Ulvastre.h"

#include <win/windows.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviPlayback.h>

#include <cstring>

namespace {

// May return null; the callers in this code test the pointer before using it and mostly treat null
// like a refused request.
CZyviSDK* Sdk() { return CSingleTone<CZyviSDK>::GetInstance(); }

// Only status 1 counts as success. The reason for a failure is lost here, which is why ConnectStep
// is handed the raw status instead.
long ResultOf(int status) { return status == 1 ? ZYV_OK : ZYV_ERR_FAIL; }

// Turns a refused connect's status into the error given to FireOnConnect. Two statuses share the
// plain login error, and an unlisted one becomes the general failure.
long RefusalOf(DWORD status) {
    switch (status) {
    case 0xF0000001u:
    case 0xF0000006u: return ULVASTRE_ERR_LOGIN;
    case 0xF0000004u: return ULVASTRE_ERR_LOGIN_BUSY;
    case 0xF0000005u: return ULVASTRE_ERR_LOGIN_LIMIT;
    case 0xF000001Fu: return ULVASTRE_ERR_VERSION;
    default: return ZYV_ERR_FAIL;
    }
}

// One row for each record kind that is passed on: the event code to fire, and the bits to set or
// clear in the flags kept for the record's number.
struct EventKind {
    DWORD kind;
    int code;
    uint16_t set, clear;
    bool numbered;  // the extra value is the record's number
};
// Most rows come in start and end pairs that share a flag bit: kind 1 sets 0x1 and fires 19, kind
// 2 clears it and fires 20. Kinds 11, 13 and 14 fire without touching the flags. A kind with no
// row, such as 12, is dropped by OnEventRecord.
constexpr EventKind kEventKinds[] = {
    {1, 19, 0x1, 0, false}, {2, 20, 0, 0x1, false},  {3, 25, 0x2, 0, true},   {4, 26, 0, 0x2, true},
    {5, 29, 0x20, 0, true}, {6, 30, 0, 0x20, true},  {7, 21, 0x10, 0, false}, {8, 22, 0, 0x10, false},
    {9, 23, 0x8, 0, false}, {10, 24, 0, 0x8, false}, {11, 102, 0, 0, false},  {13, 100, 0, 0, false},
    {14, 101, 0, 0, false},
};

// Channel-state conditions in the order they are raised again or switched off:
// state bit, code when on, code when off, whether it lists sensors or relays.
struct Condition {
    // Mask tested against the session's state for the channel.
    int bit;
    int on, off;
    // With 1 or 2 the condition is raised once for each sensor or relay that is set, with its
    // number as the extra value; with 0 it is raised once with extra value 0.
    int list;  // 0 none, 1 sensors, 2 relays
};
constexpr Condition kRaiseOrder[] = {{0x10000, 19, 20, 0},  {0x20000, 25, 26, 1},  {0x80000, 23, 24, 0},
                                     {0x100000, 21, 22, 0}, {0x200000, 29, 30, 2}, {0x400000, 61, 62, 0},
                                     {0x800000, 27, 28, 0}};
constexpr Condition kOffOrder[] = {{0x10000, 19, 20, 0},  {0x20000, 25, 26, 1},  {0x80000, 23, 24, 0},
                                   {0x100000, 21, 22, 0}, {0x200000, 29, 30, 2}, {0x400000, 61, 62, 0},
                                   {0x800000, 27, 28, 0}};

// Losing just the live video, live audio or playback link counts as much as losing the control
// link: HandleMessage passes all four to ConnectionLost.
bool IsDisconnectType(DWORD type) {
    return type == ZYVI_MSG_DISCONNECT || type == ZYVI_MSG_LIVE_DISCONNECT || type == ZYVI_MSG_LIVE_AUDIO_DISCONNECT ||
           type == ZYVI_MSG_PLAYBACK_DISCONNECT;
}

// Used for the trace only. Null means the message is handled without a trace line, so a type
// missing here still works.
const char* TypeName(DWORD type) {
    switch (type) {
    case ZYVI_MSG_CONNECT: return "ZYVI_MSG_CONNECT";
    case ZYVI_MSG_LIVE_CONNECT: return "ZYVI_MSG_LIVE_CONNECT";
    case ZYVI_MSG_LIVE_AUDIO_CONNECT: return "ZYVI_MSG_LIVE_AUDIO_CONNECT";
    case ZYVI_MSG_DISCONNECT: return "ZYVI_MSG_DISCONNECT";
    case ZYVI_MSG_LIVE_DISCONNECT: return "ZYVI_MSG_LIVE_DISCONNECT";
    case ZYVI_MSG_LIVE_AUDIO_DISCONNECT: return "ZYVI_MSG_LIVE_AUDIO_DISCONNECT";
    case ZYVI_MSG_PLAYBACK_DISCONNECT: return "ZYVI_MSG_PLAYBACK_DISCONNECT";
    case ZYVI_MSG_DEVICE_INFORMATION: return "ZYVI_MSG_DEVICE_INFORMATION";
    case ZYVI_MSG_SERVER_TIME_INFORMATION: return "ZYVI_MSG_SERVER_TIME_INFORMATION";
    case ZYVI_MSG_CAMERA_INFO_CHANGED: return "ZYVI_MSG_CAMERA_INFO_CHANGED";
    case ZYVI_MSG_DIGITAL_INPUT_INFO_CHANGED: return "ZYVI_MSG_DIGITAL_INPUT_INFO_CHANGED";
    case ZYVI_MSG_DIGITAL_OUTPUT_INFO_CHANGED: return "ZYVI_MSG_DIGITAL_OUTPUT_INFO_CHANGED";
    case ZYVI_MSG_AUDIO_INPUT_INFO_CHANGED: return "ZYVI_MSG_AUDIO_INPUT_INFO_CHANGED";
    case ZYVI_MSG_AUDIO_OUTPUT_INFO_CHANGED: return "ZYVI_MSG_AUDIO_OUTPUT_INFO_CHANGED";
    default: return nullptr;
    }
}

}  // namespace

// ---- notifier ----

CZyvNVRNotifier::CZyvNVRNotifier(CZyvNVRDP* owner) : CZyvNotifier(owner) {}
CZyvNVRNotifier::~CZyvNVRNotifier() = default;

// The cast holds because the constructor accepts nothing but a CZyvNVRDP as owner.
CZyvNVRDP* CZyvNVRNotifier::Owner() const { return static_cast<CZyvNVRDP*>(m_pOwner); }

void CZyvNVRNotifier::OnZyviMessage(int session, int code, int result, void* data) {
    Owner()->HandleMessage(session, static_cast<DWORD>(code), result, data);
}

// A notification carries no result, so it is passed on with status 1, which ResultOf reads as
// success.
void CZyvNVRNotifier::OnZyviNotify(int session, int code, void* data) { OnZyviMessage(session, code, 1, data); }

void CZyvNVRNotifier::OnZyviStream(int session, int code, void* data) {
    Owner()->HandleStream(session, static_cast<DWORD>(code), data);
}

void CZyvNVRNotifier::OnNVRVideoEx(CZyvSession*, const BYTE*) {
    CConsole::Trace("Not Implemented - CZyvNVRNotifier::OnNVRVideoEx\n");
}
void CZyvNVRNotifier::OnNVRAudioEx(CZyvSession*, const BYTE*) {
    CConsole::Trace("Not Implemented - CZyvNVRNotifier::OnNVRAudioEx\n");
}

// Looks the record's kind up in kEventKinds, updates the flags for its number and fires the
// matching event. EventStatus feeds made-up records through here too, so both sources leave the
// same flags. For example, kind 3 with number 5 sets 0x2 in eventFlags[4] and fires code 25 with 5
// as both channel and extra value; kind 1 would pass 0 as the extra value.
void CZyvNVRNotifier::OnEventRecord(CZyvSession* s, const ZYVI_EVENT_ENTRY& e) {
    const int number = e.byChannel;
    if (number == 0) return;
    const EventKind* k = nullptr;
    for (const auto& x : kEventKinds)
        if (x.kind == e.dwCode) k = &x;
    if (!k) return;
    // The zone field is unsigned, so the cast to 16 signed bits brings back a negative offset. The
    // session takes the record's zone before the event is fired.
    s->GetZyvTimeZone().SetTimeZone(static_cast<int16_t>(e.time.wZone), e.time.byDst != 0);
    // The limit keeps the index within 0 to 63. A record with a higher number still fires its
    // event but leaves no flag.
    if (number <= 64 && (k->set || k->clear)) {
        if (CNvrDeviceRecord* rec = Owner()->Record(s)) {
            auto& f = rec->eventFlags[number - 1];
            uint16_t v = f.load();
            // Retries until the word is swapped whole. A failed exchange reloads v, so a bit
            // changed meanwhile by another thread is kept. With v at 0x8, kind 1 gives 0x9, and
            // kind 10 after it gives 0x1.
            while (!f.compare_exchange_weak(v, static_cast<uint16_t>((v | k->set) & ~k->clear))) {}
        }
    }
    Owner()->FireOnEvent(s, static_cast<int>(e.time.dwTime), 0, k->code, number, k->numbered ? number : 0);
}

// Runs at the end of HandleMessage, so on a good connect ConnectStep has already had its turn.
// Live mode is set up only when bits 3 to 5 of the session description are zero: a description of
// 0x08 gives 1 and is skipped.
void CUlvastreNotifier::OnZyviMessageDone(CZyvSession* s, long id, DWORD type, int status, void*) {
    if (type == ZYVI_MSG_CONNECT && status == 1 && ((s->GetZyvSessionDesc() >> 3) & 7) == 0) {
        if (CZyviSDK* sdk = Sdk()) sdk->InitLiveMode(id);
    } else if (type == ZYVI_MSG_LIVE_CONTROL_RELAY) {
        CConsole::Trace("ZYVI_MSG_LIVE_CONTROL_RELAY [ 0x%08x %s ]\n", static_cast<unsigned>(status),
                        status == 1 ? "SUCCEEDED" : "FAILED");
        Owner()->FireOnRelayOut(s, status == 1 ? ZYV_OK : ZYV_ERR_FAIL);
    }
}

// The channel is reset first, then updated with whether a camera is still there; mark 255 means it
// was removed. CameraChange calls this after changing the record and releasing its lock.
void CUlvastreNotifier::OnCameraChanged(CZyvSession* s, int channel, int mark) {
    s->InitChannel(channel);
    s->UpdateChannel(mark != 255);
}

// ---- deliveries ----

void CZyvNVRDP::HandleMessage(long id, DWORD type, int status, void* data) {
    // A delivery may name a session that is unknown, no longer valid or owned by another plug-in
    // object. It is dropped here, before any step can touch the session.
    CZyvSession* s = CZyvSession::GetSession(static_cast<DWORD>(id), this);
    if (!s || !CZyvSession::IsValidSession(s) || s->GetDP() != this) return;
    CZyvNVRNotifier* n = Handler(this);
    // Steps that need more than success or failure, such as ConnectStep and SystemMessage, take
    // the raw status instead of r.
    const long r = ResultOf(status);
    if (const char* name = TypeName(type)) CConsole::Trace("%s\n", name);
    switch (type) {
    case ZYVI_MSG_CONNECT: ConnectStep(s, id, 0, status); break;
    case ZYVI_MSG_LIVE_CONNECT: ConnectStep(s, id, 1, status); break;
    case ZYVI_MSG_LIVE_AUDIO_CONNECT: ConnectStep(s, id, 2, status); break;
    case ZYVI_MSG_DEVICE_INFORMATION:
        // A failed answer ends the connect only while one is under way; on a connected session it
        // changes nothing.
        if (r == ZYV_OK) AssignmentTable(s, id, data);
        else if (s->GetConnectionFlag() == ZYV_CONN_CONNECTING) FireOnConnect(s, ZYV_ERR_FAIL);
        break;
    case ZYVI_MSG_SERVER_TIME_INFORMATION: TimeStep(s, id, r, data); break;
    case ZYVI_MSG_CHANNEL_STATUS: CameraStatus(s, r, data); break;
    case ZYVI_MSG_PLAYBACK_BUFFER_STATUS: {
        // The word itself travels in the data pointer.
        const DWORD w = static_cast<DWORD>(reinterpret_cast<uintptr_t>(data));
        // Packs two bytes of the word under 0x90000000: bits 0 to 7 move up to bits 8 to 15, and
        // bits 16 to 23 move down to bits 0 to 7. A word of 0x00030005 gives 0x90000503.
        FireOnZyvNVRStatus(s, static_cast<long>(0x90000000u | ((w & 0xFF) << 8) | ((w >> 16) & 0xFF)));
    } break;
    // Called on failure as well, because EventStatus must complete a waiting connect whatever the
    // answer was.
    case ZYVI_MSG_CHANNEL_STATUS_EX: EventStatus(s, id, r, data); break;
    case ZYVI_MSG_EVENT:
        if (r == ZYV_OK && data) NvrEvent(s, *static_cast<const ZYVI_EVENT_ENTRY*>(data));
        break;
    case ZYVI_MSG_CAMERA_INFO_CHANGED:
        if (r == ZYV_OK && data) CameraChange(s, data);
        break;
    case ZYVI_MSG_DIGITAL_INPUT_INFO_CHANGED:
    case ZYVI_MSG_DIGITAL_OUTPUT_INFO_CHANGED:
    case ZYVI_MSG_AUDIO_INPUT_INFO_CHANGED:
    case ZYVI_MSG_AUDIO_OUTPUT_INFO_CHANGED:
        if (r == ZYV_OK && data) {
            // Works on a copy, since a removal blanks the block and the library's data is const
            // here.
            ZYVI_CHANNEL_INFO block = *static_cast<const ZYVI_CHANNEL_INFO*>(data);
            const int channel = static_cast<int>(block.dwChannel);
            // Unlike a removed camera, whose entry is erased in CameraChange, a removed input or
            // output is overwritten with an empty block under the same channel. The channel is
            // read out before the memset for that reason.
            if (block.byMark == 255) {
                std::memset(&block, 0, sizeof block);
                block.dwChannel = static_cast<DWORD>(channel);  // the key stays
            }
            if (CNvrDeviceRecord* rec = Record(s)) {
                rec->lock.Lock(1);
                // The block's index is the distance from the camera message, so the five message
                // numbers must follow one another in the order of the lists in AssignmentTable.
                rec->Store(static_cast<int>(type - ZYVI_MSG_CAMERA_INFO_CHANGED), block);
                rec->lock.Unlock();
            }
        }
        break;
    case ZYVI_MSG_SYSTEM: SystemMessage(s, status); break;
    case ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH: MonthResult(s, id, data); break;
    case ZYVI_MSG_LOG_SEARCH:
        if (r == ZYV_OK) LogResult(s, id, data);
        break;
    case ZYVI_MSG_PLAYBACK_VIDEO: PlaybackReady(s, id, r); break;
    case ZYVI_MSG_RECORD_VIDEO_RANGE: RecordRange(s, r, data); break;
    case ZYVI_MSG_PLAYBACK_VIDEO_FRAME: PlaybackEnd(s, id, status); break;
    default:
        if (IsDisconnectType(type)) ConnectionLost(s);
        break;
    }
    // The notifier comes last and sees the session as the switch left it, for instance after
    // ConnectionLost has already run.
    if (n) n->OnZyviMessageDone(s, id, type, status, data);
}

// Passes on live and recorded frames. Frames are dropped unless the session is fully connected, so
// those arriving during the connect chain go nowhere.
void CZyvNVRDP::HandleStream(long id, DWORD kind, void* data) {
    CZyvSession* s = CZyvSession::GetSession(static_cast<DWORD>(id), this);
    if (!s || !CZyvSession::IsValidSession(s) || s->GetConnectionFlag() != ZYV_CONN_CONNECTED || !data) return;
    CZyvNVRNotifier* n = Handler(this);
    if (!n) return;
    switch (kind) {
    case ZYVI_MSG_PLAYBACK_AUDIO_FRAME: return;
    case ZYVI_MSG_BACKUP_VIDEO_INDEX: CConsole::Trace("NVR Backup Video Index\n"); return;
    case ZYVI_MSG_BACKUP_AUDIO_INDEX: CConsole::Trace("NVR Backup Audio Index\n"); return;
    case ZYVI_MSG_BACKUP_BLOCK_VIDEO: CConsole::Trace("NVR Backup Video Data\n"); return;
    case ZYVI_MSG_BACKUP_BLOCK_AUDIO: CConsole::Trace("NVR Backup Audio Data\n"); return;
    case ZYVI_MSG_LIVE_VIDEO_FRAME:
    case ZYVI_MSG_LIVE_AUDIO_FRAME:
    case ZYVI_MSG_PLAYBACK_VIDEO_FRAME: break;
    // Backup starts, ranges and ends carry records of their own, not frames.
    default: return;
    }
    // Frames come as the header and the data behind it.
    const auto* frame = static_cast<const ZYVI_NVR_VIDEO_DATA*>(data);
    if (!frame->pHeader) return;
    switch (kind) {
    case ZYVI_MSG_LIVE_VIDEO_FRAME: n->OnNVRVideoEx(s, static_cast<const BYTE*>(frame->pHeader)); break;
    case ZYVI_MSG_LIVE_AUDIO_FRAME: n->OnNVRAudioEx(s, static_cast<const BYTE*>(frame->pHeader)); break;
    case ZYVI_MSG_PLAYBACK_VIDEO_FRAME: RecordedFrame(s, id, static_cast<const BYTE*>(frame->pHeader)); break;
    default: break;
    }
}

// First link of the connect chain: part 0 is the control connection, 1 live video, 2 live audio.
// The right part's success asks for the server time; TimeStep, AssignmentTable and EventStatus
// carry a live session on from there. A failure of any part ends the connect with its refusal
// code, and answers that come when no connect is under way are ignored.
void CZyvNVRDP::ConnectStep(CZyvSession* s, long id, int part, int status) {
    if (s->GetConnectionFlag() != ZYV_CONN_CONNECTING) return;
    if (status != 1) {
        FireOnConnect(s, RefusalOf(static_cast<DWORD>(status)));
        return;
    }
    int kind = static_cast<int>((s->GetZyvSessionDesc() >> 3) & 7);
    // Values 4 to 7 become -4 to -1, so a raw 7 is -1 and matches none of the kinds below; such a
    // session does not go on from here.
    if (kind & 4) kind -= 8;  // a signed 3-bit number
    const int model = s->GetModelID();
    bool go = false;
    if (kind == 0) {
        // Exactly one part may start the next step, or the server time would be asked for several
        // times. With bit 0x400 that is the live audio connection, and only if bits 7 to 9 are
        // zero: 0x400 goes on, 0x480 does not. Without the bit it is the control connection.
        if (model & 0x400) go = ((model >> 7) & 7) == 0 && part == 2;
        else go = part == 0;
    } else if (kind == 1 || kind == 3) {
        go = true;
    }
    if (!go) return;
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->GetServerTimeInformation(id)) FireOnConnect(s, ZYV_ERR_FAIL);
}

// Chooses the next request by session kind: 0 asks for the device information, 1 and 3 for the
// recorded range, and the others are connected at once. A request that cannot be sent fails the
// connect.
void CZyvNVRDP::TimeStep(CZyvSession* s, long id, long r, void* data) {
    if (s->GetConnectionFlag() != ZYV_CONN_CONNECTING) return;
    if (r != ZYV_OK) {
        FireOnConnect(s, r);
        return;
    }
    const int kind = static_cast<int>((s->GetZyvSessionDesc() >> 3) & 7);
    CZyviSDK* sdk = Sdk();
    if (kind == 0) {
        if (data) {
            // The answer starts with the zone value (i32) and the daylight flag.
            const auto* t = static_cast<const ZYVI_SERVER_TIME*>(data);
            s->GetZyvTimeZone().SetTimeZone(static_cast<int32_t>(t->dwTime), t->byZone != 0);
        }
        // The flag is read again after the request, so a connect that ended during the call is not
        // reported a second time.
        if ((!sdk || !sdk->GetDeviceInformation(id)) && s->GetConnectionFlag() == ZYV_CONN_CONNECTING)
            FireOnConnect(s, ZYV_ERR_FAIL);
    } else if (kind == 1 || kind == 3) {
        if (!sdk || !sdk->GetRecordVideoRange(id)) FireOnConnect(s, ZYV_ERR_FAIL);
    } else {
        FireOnConnect(s, ZYV_OK);
    }
}

// Rebuilds the record of assigned channels from the NVR's answer, then asks for the extended
// status, whose answer completes the connect in EventStatus.
void CZyvNVRDP::AssignmentTable(CZyvSession* s, long id, void* data) {
    if (!data) {
        FireOnConnect(s, ZYV_ERR_FAIL);
        return;
    }
    const auto* info = static_cast<const ZYVI_DEVICE_INFORMATION*>(data);
    // The position in this array is the block index given to Store, so the order must match the
    // block numbers of CNvrDeviceRecord.
    CZyviChannelInfoArray* lists[CNvrDeviceRecord::kBlocks] = {info->pCamera, info->pDigitalInput, info->pDigitalOutput,
                                                               info->pAudioInput, info->pAudioOutput};
    if (CNvrDeviceRecord* rec = Record(s)) {
        rec->lock.Lock(1);
        // Emptied first, so a channel missing from the new table does not survive from an earlier
        // one. Clearing and refilling under one lock keeps readers from seeing a half-filled
        // record.
        rec->Clear();
        for (int k = 0; k < CNvrDeviceRecord::kBlocks; ++k)
            if (lists[k])
                for (INT_PTR i = 0; i < lists[k]->GetSize(); ++i) rec->Store(k, lists[k]->GetAt(i));
        rec->lock.Unlock();
    }
    if (CZyvNVRNotifier* n = Handler(this)) n->OnDeviceInformationDone(s, data, ZYV_OK);
    // Without the extended status (an older NVR) the connect completes here.
    CZyviSDK* sdk = Sdk();
    if ((!sdk || !sdk->GetChannelStatusEx(id)) && s->GetConnectionFlag() == ZYV_CONN_CONNECTING)
        FireOnConnect(s, ZYV_OK);
}

void CZyvNVRDP::EventStatus(CZyvSession* s, long, long r, void* data) {
    // Comes before the checks on the data, so a failed or empty answer still completes the
    // connect, and the events below follow the connect report.
    if (s->GetConnectionFlag() == ZYV_CONN_CONNECTING) FireOnConnect(s, ZYV_OK);
    if (!data || r != ZYV_OK) return;
    const auto* list = static_cast<const CZyviChannelStatusExArray*>(data);
    const CZyvTime now = CZyvTime::CurrentTime(s->GetZyvTimeZone());
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        const ZYVI_CHANNEL_STATUS_EX& e = list->GetAt(i);
        const int ch = static_cast<int>(e.dwValue);
        // Builds a record like one sent by the NVR, stamped with the current time and the
        // session's zone, so that NvrEvent updates flags and fires events in the usual way.
        auto feed = [&](DWORD kind, int number) {
            ZYVI_EVENT_ENTRY ev{};
            ev.time.dwTime = static_cast<DWORD>(now.GetTime());
            ev.time.wZone = static_cast<WORD>(s->GetZyvTimeZone().GetTimeZone());
            ev.time.byDst = s->GetZyvTimeZone().IsDST() ? 1 : 0;
            ev.dwCode = kind;
            ev.byChannel = static_cast<BYTE>(number);
            NvrEvent(s, ev);
        };
        // Only start kinds are fed. A zero byte raises no end event and leaves an earlier flag as
        // it is.
        if (e.bytes4[1]) feed(1, ch);
        if (e.bytes4[3]) feed(9, ch);
        if (e.bytes4[2]) feed(7, ch);
        // The low byte is the relay or sensor number: 0x0103 feeds number 3. If the low byte is 0,
        // OnEventRecord drops the record.
        if (e.wValue8) feed(5, e.wValue8 & 0xFF);
        if (e.wValue10) feed(3, e.wValue10 & 0xFF);
    }
}

void CZyvNVRDP::NvrEvent(CZyvSession* s, const ZYVI_EVENT_ENTRY& entry) {
    // The end codes of conditions still on go out before the record's own event, code 100.
    if (entry.dwCode == 13 && entry.byChannel != 0) RaiseStandingConditions(s, entry.byChannel, true);
    if (CZyvNVRNotifier* n = Handler(this)) n->OnEventRecord(s, entry);
}

// Raises the conditions on for a channel: their start codes (after a live
// start) or their end codes (the camera went away).
void CZyvNVRDP::RaiseStandingConditions(CZyvSession* s, int channel, bool off) {
    // One time is taken for the whole run, so the events raised together carry the same stamp.
    const CZyvTime now = CZyvTime::CurrentTime(s->GetZyvTimeZone());
    const int state = s->GetChannelState(channel);
    for (const Condition& c : off ? kOffOrder : kRaiseOrder) {
        if (!(state & c.bit)) continue;
        const int code = off ? c.off : c.on;
        if (c.list == 0) {
            FireOnEvent(s, now.GetTime(), now.GetMilliSec(), code, channel, 0);
            continue;
        }
        // The sensor and relay states belong to the session, not to the channel. With sensors 2
        // and 5 set and off true, the channel gets code 26 twice, with extra values 2 and 5; with
        // none set it gets no event, even though its state bit is on.
        const int64_t set = c.list == 1 ? s->GetSensorState() : s->GetRelayState();
        for (int i = 1; i <= 64; ++i)
            if (set & ZyvChannelBit(i)) FireOnEvent(s, now.GetTime(), now.GetMilliSec(), code, channel, i);
    }
}

void CZyvNVRDP::CameraStatus(CZyvSession* s, long r, void* data) {
    if (!data || r != ZYV_OK) return;
    // One byte per channel, channel n at index n - 1, so the data must reach as far as the highest
    // assigned channel, up to 64 bytes.
    const BYTE* status = static_cast<const BYTE*>(data);
    int64_t assigned = 0;
    if (CNvrDeviceRecord* rec = Record(s)) {
        rec->lock.Lock(1);
        // Copied under the lock and used after it, so no event is fired while the record is
        // locked. Without a record the mask stays 0 and nothing is raised.
        assigned = rec->assigned;
        rec->lock.Unlock();
    }
    const CZyvTime now = CZyvTime::CurrentTime(s->GetZyvTimeZone());
    for (int n = 1; n <= 64; ++n) {
        if (!(assigned & ZyvChannelBit(n))) continue;
        // Status 0 fires 21 and then 101, status 1 fires 22 and then 100; other values fire
        // nothing.
        if (status[n - 1] == 0) {
            FireOnEvent(s, now.GetTime(), now.GetMilliSec(), 21, n, 0);
            FireOnEvent(s, now.GetTime(), now.GetMilliSec(), 101, n, 0);
        } else if (status[n - 1] == 1) {
            FireOnEvent(s, now.GetTime(), now.GetMilliSec(), 22, n, 0);
            FireOnEvent(s, now.GetTime(), now.GetMilliSec(), 100, n, 0);
        }
    }
}

void CZyvNVRDP::CameraChange(CZyvSession* s, void* data) {
    const ZYVI_CHANNEL_INFO block = *static_cast<const ZYVI_CHANNEL_INFO*>(data);
    const int channel = static_cast<int>(block.dwChannel);
    // Channel numbers outside 1 to 64 have no bit in the assigned mask, so they are turned away
    // before the record is touched.
    if (channel < 1 || channel > 64) return;
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return;
    const bool removed = block.byMark == 255;
    rec->lock.Lock(1);
    if (!removed) {
        if (const ZYVI_CHANNEL_INFO* old = rec->Find(channel, CNvrDeviceRecord::kCamera)) {
            ZYVI_CHANNEL_INFO a = *old, b = block;
            // The mark is blanked in both copies, so a block that differs only there counts as
            // unchanged. It then ends here without a trace line, a channel reset or event 103.
            a.byMark = b.byMark = 0;
            if (std::memcmp(&a, &b, sizeof a) == 0) {
                rec->lock.Unlock();
                return;
            }
        }
    }
    CConsole::Trace(
        "NVR Camera Info(%s) : ModelID [ 0x%08x ] NVR Channel [ %02d ] Device Channel [ %02d ] Device "
        "Name [ %.32s ] ADDR [ %.255s ], Port [ %d ]\n",
        removed ? "Remove" : "Add or Changed", static_cast<unsigned>(block.dwModel), channel,
        static_cast<int>(block.dwDeviceChannel), block.szName, block.szAddress, static_cast<int>(block.dwValues[0]));
    if (removed) {
        // The whole entry goes, along with its bit in the mask, so CameraStatus raises nothing
        // more for this channel.
        rec->entries.erase(channel);
        rec->assigned &= ~ZyvChannelBit(channel);
    } else {
        rec->Store(CNvrDeviceRecord::kCamera, block);
    }
    rec->lock.Unlock();
    // Called after the unlock, so the handler does not run with the record locked, and before
    // event 103, so the channel is already reset when the event goes out.
    if (CZyvNVRNotifier* n = Handler(this)) n->OnCameraChanged(s, channel, block.byMark);
    const CZyvTime now = CZyvTime::CurrentTime(s->GetZyvTimeZone());
    FireOnEvent(s, now.GetTime(), now.GetMilliSec(), 103, channel, 0);
}

// Ends a session whose connection is gone. The notifier is told first, while the record and the
// device session number are still in place; the disconnect is reported last, after both have been
// cleared.
void CZyvNVRDP::ConnectionLost(CZyvSession* s) {
    if (s->GetConnectionFlag() == ZYV_CONN_NONE) return;
    if (CZyvNVRNotifier* n = Handler(this)) n->OnConnectionLost(s);
    if (CNvrDeviceRecord* rec = Record(s)) {
        rec->lock.Lock(1);
        rec->Clear();
        rec->lock.Unlock();
    }
    // A loss during the connect chain is reported as a failed connect, not as a disconnect.
    if (s->GetConnectionFlag() == ZYV_CONN_CONNECTING) {
        FireOnConnect(s, ZYV_ERR_FAIL);
        return;
    }
    // The library's connection is over: it goes with its sockets and live
    // connections, as a failed connect's does, before the manager makes a
    // new one. Kept, every loss would leave one behind.
    const long id = static_cast<long>(s->GetDeviceSession());
    // The number is saved and then cleared before the library is called, so code that asks the
    // session from here on finds no old connection.
    s->SetDeviceSession(0);
    if (id) {
        // The number is captured by value, so the work on the SDK thread needs nothing from the
        // session object.
        RunOnSdkThread([id] {
            if (CZyviSDK* sdk = Sdk()) sdk->Disconnect(id);
        });
        // The lock covers only the erase; it is released at the end of this block, before the
        // disconnect is reported.
        std::lock_guard<std::mutex> g(m_stateLock);
        m_states.erase(id);
    }
    FireOnDisconnect(s, ZYV_ERR_FAIL);
}

// Takes the raw status, because its values tell a closed connection from the two heartbeat
// warnings. The warnings are passed on as status and leave the session connected; other values are
// only traced.
void CZyvNVRDP::SystemMessage(CZyvSession* s, int status) {
    CConsole::Trace("ZYVI_MSG_SYSTEM [ 0x%08x ]\n", static_cast<unsigned>(status));
    CConsole::Trace("NVR System Message : 0x%08x ]\n", static_cast<unsigned>(status));
    // Status 1 is the recorder closing the control connection in order (it
    // stopped or restarted): the session is gone like any lost one, so its
    // tiles are told and the manager connects it again.
    if (status == 1) ConnectionLost(s);
    else if (static_cast<DWORD>(status) == ZYVI_RESULT_NO_HEARTBEAT)
        FireOnZyvNVRStatus(s, ULVASTRE_STATUS_NO_HEARTBEAT);
    else if (static_cast<DWORD>(status) == ZYVI_RESULT_HEARTBEAT_STALLED)
        FireOnZyvNVRStatus(s, ULVASTRE_STATUS_HEARTBEAT_STALLED);
}
