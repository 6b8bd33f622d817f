// CZyvDP: the reports of the plug-ins and the manager's base operations.
#include <zyvcommon/Console.h>
#include <zyvrender/ZyvAudioRender.h>

#include "dpm_p.h"

namespace {

using N = CZyvNotification;

// Gate for the reports: null when there is no manager, when the session pointer fails the memory
// check or when the manager does not list the session as live. The lock is released on return, so
// a caller takes it again before changing session state. It must not be held on entry, because a
// std::mutex cannot be locked twice by one thread.
CZyvDPM::Impl* ImplFor(CZyvSession* s) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl || !CMemoryChecker::IsValidMemory(s, nullptr, FALSE)) return nullptr;
    std::lock_guard<std::mutex> g(impl->lock);
    return impl->IsLiveSession(s) ? impl : nullptr;
}

// For reports that change no session state. A session refused by ImplFor drops the report without
// an error. Callers pass filter 0 for reports not tied to one filter bit.
template <class F>
void ToAll(CZyvSession* s, int channel, int filter, F fn) {
    if (CZyvDPM::Impl* impl = ImplFor(s)) impl->ToNotifications(s, channel, filter, fn);
}

// Walks the channels in ascending order: 0x5 calls fn(1), then fn(3), and an empty set calls
// nothing. Channel 64 is the sign bit, which is why the test is for non-zero and not for greater
// than 0.
template <class F>
void EachChannel(int64_t channels, F fn) {
    for (int ch = 1; ch <= 64; ++ch)
        if (channels & ZyvChannelBit(ch)) fn(ch);
}

// A stream's start on a channel (the channel's bit of `active` set when it
// started) or its stop (the bits of `active` and `applied` cleared), then the
// notifications of the filter told.
template <class F>
void ReportStreamStart(CZyvSession* s, int channel, long result, int64_t CZyvSession::*active, int filter, F tell) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        // The inner block ends the lock before the notifications are told, so this function does
        // not hold the manager's lock while a client's callback runs.
        std::lock_guard<std::mutex> g(impl->lock);
        // A failed start leaves the active bit as it was but is still reported below. A channel
        // outside 1..64 gives bit 0 and changes nothing.
        if (result == 0) s->*active |= ZyvChannelBit(channel);
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, channel, filter, [&tell, r](N* n) { tell(n, r); });
}
template <class F>
void ReportStreamStop(CZyvSession* s, int channel, long result, int64_t CZyvSession::*active,
                      int64_t CZyvSession::*applied, int filter, F tell) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        // The result plays no part here: a stop reported with an error clears both bits too, and
        // the error only travels on to the notifications.
        s->*active &= ~ZyvChannelBit(channel);
        s->*applied &= ~ZyvChannelBit(channel);
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, channel, filter, [&tell, r](N* n) { tell(n, r); });
}
// Event codes that raise and clear a channel-state bit.
struct EventBit {
    int on, off, bit;
};
// The codes of the rows do not overlap, so one event matches at most one row. Codes missing from
// the table change no state. The rows with 0x20000 and 0x200000 get extra treatment in
// FireOnEvent, which compares these same values; change them in both places.
const EventBit kEventBits[] = {
    {19, 20, 0x10000},  {21, 22, 0x100000}, {23, 24, 0x80000},  {25, 26, 0x20000},
    {27, 28, 0x800000}, {29, 30, 0x200000}, {61, 62, 0x400000},
};

}  // namespace

CZyvDP::CZyvDP() = default;

CZyvDP::~CZyvDP() { m_modelSpecs.RemoveAll(); }

// ---- connection ----

void CZyvDP::FireOnTryConnect(CZyvSession* s, int attempt) {
    ToAll(s, 0, 0, [attempt](N* n) { n->OnTryConnect(attempt); });
}

// Runs in three steps: the connection state under the lock, then OnConnect to the notifications,
// then either Apply posted (success) or a reconnect scheduled (failure).
void CZyvDP::FireOnConnect(CZyvSession* s, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        if (result == 0) {
            s->m_nConnection = ZYV_CONN_CONNECTED;
            // The count starts again only on success; a failed attempt leaves it standing for the
            // reconnect scheduled below.
            s->m_nReconnects = 0;
        } else {
            s->m_nConnection = ZYV_CONN_NONE;
        }
        // Raised for both outcomes, and before Apply is posted, so that run already finds it set.
        s->m_bApplyAll = true;
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, 0, 0, [r](N* n) { n->OnConnect(r); });
    if (result == 0) impl->Post([impl, s] { impl->Apply(s); });
    else impl->ScheduleReconnect(s);
}

// Resets the session's stream state in one go. No stop is reported for the single streams; from
// here the notifications hear only OnDisconnect.
void CZyvDP::FireOnDisconnect(CZyvSession* s, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    int64_t video = 0;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        s->m_nConnection = ZYV_CONN_NONE;
        video = s->m_llVideoAct;
        // Active and applied sets are emptied together under one lock, so no other holder of the
        // lock sees a disconnected session with streams still marked as running.
        s->m_llVideoAct = s->m_llAudioAct = s->m_llMicAct = s->m_llEventAct = 0;
        s->m_llVideoApplied = s->m_llAudioApplied = s->m_llMicApplied = s->m_llEventApplied = 0;
        s->m_llBackupAct = s->m_llBackupApplied = 0;
        s->m_bApplyAll = true;
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, 0, 0, [r](N* n) { n->OnDisconnect(r); });
    (void)video;
    // Scheduled whatever the result, so a disconnect reported with 0 leads here as well.
    impl->ScheduleReconnect(s);
}

// ---- live video ----

void CZyvDP::FireOnLiveVideo(CZyvSession* s, int64_t channels, long result) {
    // Each channel is reported separately: channels 0x3 means two passes through the lock and two
    // rounds of notifications, for channel 1 and then channel 2. The other overloads that take a
    // channel set work the same way.
    EachChannel(channels, [&](int ch) { FireOnLiveVideo(s, ch, result); });
}

// Does the work of ReportStreamStart itself because the channel's frame time must be set under the
// same lock.
void CZyvDP::FireOnLiveVideo(CZyvSession* s, int channel, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        if (result == 0) s->m_llVideoAct |= ZyvChannelBit(channel);
        // Set on a failed start too. The time then counts from this report and not from a frame of
        // an earlier stream. ChannelAt may give null, in which case there is nothing to stamp.
        if (auto* c = s->ChannelAt(channel)) c->lastFrameUs = ZyvNowUs();
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, channel, ZYV_FILTER_VIDEO, [r](N* n) { n->OnLiveVideoStart(r); });
}

void CZyvDP::FireOnLiveVideoStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnLiveVideoStop(s, ch, result); });
}

void CZyvDP::FireOnLiveVideoStop(CZyvSession* s, int channel, long result) {
    ReportStreamStop(s, channel, result, &CZyvSession::m_llVideoAct, &CZyvSession::m_llVideoApplied, ZYV_FILTER_VIDEO,
                     [](N* n, ZYV_RESULT r) { n->OnLiveVideoStop(r); });
}

// Data reported this way is ignored; frames reach a channel through FireOnLiveVideoEncData.
void CZyvDP::FireOnLiveVideoData(CZyvSession*, int, int, int, int, void*, int) {}

// Encoded video and audio alike go to the channel's network queue.
void CZyvDP::FireOnLiveVideoEncData(CZyvSession* s, ZYV_ENC_DATA* data) {
    // A null record, a session that ImplFor refuses or a channel without a queue drops the frame
    // silently. The channel comes from the record itself, so the plug-in must fill wChannel before
    // the call.
    if (!data || !ImplFor(s)) return;
    if (CZyvNetQueue* q = s->GetZyvNetQueue(data->wChannel)) q->PostQueue(data);
}

// ---- live audio and mic (reported; the manager plays no sound) ----

void CZyvDP::FireOnLiveAudio(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnLiveAudio(s, ch, result); });
}
void CZyvDP::FireOnLiveAudio(CZyvSession* s, int channel, long result) {
    ReportStreamStart(s, channel, result, &CZyvSession::m_llAudioAct, ZYV_FILTER_AUDIO,
                      [](N* n, ZYV_RESULT r) { n->OnLiveAudioStart(r); });
}
void CZyvDP::FireOnLiveAudioStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnLiveAudioStop(s, ch, result); });
}
void CZyvDP::FireOnLiveAudioStop(CZyvSession* s, int channel, long result) {
    ReportStreamStop(s, channel, result, &CZyvSession::m_llAudioAct, &CZyvSession::m_llAudioApplied, ZYV_FILTER_AUDIO,
                     [](N* n, ZYV_RESULT r) { n->OnLiveAudioStop(r); });
}
// Writes the samples on the calling thread to the render of each notification that listens to this
// channel. Null data or a size of 0 or less is ignored.
void CZyvDP::FireOnLiveAudioData(CZyvSession* s, int channel, void* pcm, int size) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl || !pcm || size <= 0) return;
    // The renders are noted under the manager's lock and written after it:
    // the user-interface thread takes that lock for every delivery and draw,
    // and a write into the output must not hold it up.
    std::shared_ptr<CZyvAudioRender> renders[4];
    // Used from the fifth render on, so up to four listeners need no vector allocation. With six
    // listeners, four go into the array and two in here.
    std::vector<std::shared_ptr<CZyvAudioRender>> more;
    int count = 0;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        for (CZyvNotification* n : s->m_notifications) {
            // A notification counts only with this exact channel, a render of its own and the
            // audio filter bit set.
            if (n->m_nChannel != channel || !n->m_pAudio || !(n->m_nFilter & ZYV_FILTER_AUDIO)) continue;
            // Copying the shared pointer keeps the render alive until the write below, even if the
            // notification lets go of it once the lock is released.
            if (count < 4) renders[count++] = n->m_pAudio;
            else more.push_back(n->m_pAudio);
        }
    }
    for (int i = 0; i < count; ++i) renders[i]->Write(pcm, size);
    for (const auto& a : more) a->Write(pcm, size);
}
// Encoded audio shares the queue with video; OnNetReceived later tells the two apart by codec.
void CZyvDP::FireOnLiveAudioEncData(CZyvSession* s, ZYV_ENC_DATA* data) { FireOnLiveVideoEncData(s, data); }
void CZyvDP::FireOnMic(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnMic(s, ch, result); });
}
void CZyvDP::FireOnMic(CZyvSession* s, int channel, long result) {
    ReportStreamStart(s, channel, result, &CZyvSession::m_llMicAct, ZYV_FILTER_MIC,
                      [](N* n, ZYV_RESULT r) { n->OnMicStart(r); });
}
void CZyvDP::FireOnMicStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnMicStop(s, ch, result); });
}
void CZyvDP::FireOnMicStop(CZyvSession* s, int channel, long result) {
    ReportStreamStop(s, channel, result, &CZyvSession::m_llMicAct, &CZyvSession::m_llMicApplied, ZYV_FILTER_MIC,
                     [](N* n, ZYV_RESULT r) { n->OnMicStop(r); });
}

// ---- events ----

void CZyvDP::FireOnEvent(CZyvSession* s, int time, unsigned short ms, int code, int channel, int extra) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    CZyvTimeZone zone(0);
    {
        std::lock_guard<std::mutex> g(impl->lock);
        // Copied under the lock, so the callbacks work with this value and need not read the
        // session again.
        zone = s->m_zone;
        for (const EventBit& e : kEventBits) {
            if (code != e.on && code != e.off) continue;
            const bool on = code == e.on;
            // For these two bits, extra is the number of the sensor or relay, 1..64, and the set
            // belongs to the whole session, not to one channel.
            if (e.bit == 0x20000 || e.bit == 0x200000) {
                int64_t& set = e.bit == 0x20000 ? s->m_llSensor : s->m_llRelay;
                if (on) set |= ZyvChannelBit(extra);
                else set &= ~ZyvChannelBit(extra);
            }
            // A channel the session does not have skips the state bit, while the sensor or relay
            // set above has already been updated.
            if (auto* c = s->ChannelAt(channel)) {
                bool still = on;
                // The bit stays up while any other sensor is on. Codes 25 with extra 1 and 25 with
                // extra 2 give the set 0x3; 26 with extra 1 leaves 0x2 and the bit stays; 26 with
                // extra 2 leaves 0 and clears it. Relays follow the same rule with 29 and 30.
                if (!on && e.bit == 0x20000) still = s->m_llSensor != 0;
                if (!on && e.bit == 0x200000) still = s->m_llRelay != 0;
                if (still) c->state |= e.bit;
                else c->state &= ~e.bit;
            }
        }
    }
    // Every notification reached gets both forms of OnEvent: one with the time joined to the
    // session's zone, one with the plain seconds and milliseconds.
    impl->ToNotifications(s, channel, ZYV_FILTER_EVENT, [=](N* n) {
        n->OnEvent(CZyvTime(time, ms, zone), code, extra);
        n->OnEvent(time, ms, code, extra);
    });
}

// Events from playback leave the channel state and the sensor and relay sets alone, since those
// describe the live device.
void CZyvDP::FireOnPlayEvent(CZyvSession* s, int time, unsigned short ms, int code, int channel, int extra) {
    ToAll(s, channel, ZYV_FILTER_EVENT, [=](N* n) { n->OnPlayEvent(time, ms, code, extra); });
}

// ---- replies ----

void CZyvDP::FireOnGetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality, int framerate,
                                long result) {
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    // The report carries no value for the argument after codec, so it is always told as 0.
    ToAll(s, channel, 0, [=](N* n) { n->OnGetVideoInfo(r, codec, 0, resolution, quality, framerate); });
}
void CZyvDP::FireOnControlPTZ(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnControlPTZ(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnRelayOut(CZyvSession* s, long result) {
    // A relay reply names no channel and is told with channel 0, as the connection reports are.
    ToAll(s, 0, 0, [=](N* n) { n->OnRelayOut(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnSetVideoInfo(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnSetVideoInfo(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnInitZyvNVRAssignNotification(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnInitZyvNVRAssignNotification(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnZyvNVRStatus(CZyvSession* s, long status) {
    ToAll(s, 0, 0, [=](N* n) { n->OnZyvNVRStatus(static_cast<ZYV_RESULT>(status)); });
}

namespace {
// A list handed to several notifications: each gets its own copy, valid during its callback.
template <class T>
std::shared_ptr<std::vector<T>> CopyList(CDequeue<T>* list) {
    // A null list gives an empty vector, not null, and null entries are skipped. The shared
    // pointer lets the callback hold the copy without copying the elements again.
    auto v = std::make_shared<std::vector<T>>();
    if (list)
        for (int i = 0; i < list->GetCount(); ++i)
            if (T* p = list->GetAt(i)) v->push_back(*p);
    return v;
}
template <class T>
void FillList(CDequeue<T>& out, const std::vector<T>& v) {
    // AddTail gives the place of the new element, which is then filled by assignment.
    for (const T& t : v) *out.AddTail() = t;
}
}  // namespace

void CZyvDP::FireOnGetPTZPresetInfo(CZyvSession* s, int channel, long result, int tour,
                                    CDequeue<ZYV_PTZ_PRESET>* presets) {
    // Copied before anyone is told, so the callbacks do not depend on the plug-in's list.
    auto v = CopyList(presets);
    ToAll(s, channel, 0, [=](N* n) {
        // Built anew for each notification: one that empties or changes its list does not affect
        // the next. The pointer handed over is never null, even when the plug-in gave no list.
        CDequeue<ZYV_PTZ_PRESET> list;
        FillList(list, *v);
        n->OnGetPTZPresetInfo(static_cast<ZYV_RESULT>(result), tour, &list);
    });
}
void CZyvDP::FireOnGetPTZTourInfo(CZyvSession* s, int channel, long result, CDequeue<ZYV_PTZ_TOUR>* tours) {
    auto v = CopyList(tours);
    ToAll(s, channel, 0, [=](N* n) {
        CDequeue<ZYV_PTZ_TOUR> list;
        FillList(list, *v);
        n->OnGetPTZTourInfo(static_cast<ZYV_RESULT>(result), &list);
    });
}
void CZyvDP::FireOnSetPTZPreset(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnSetPTZPreset(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnRemovePTZPreset(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnRemovePTZPreset(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnSetPTZTour(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnSetPTZTour(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnRemovePTZTour(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnRemovePTZTour(static_cast<ZYV_RESULT>(result)); });
}

// ---- recorded data ----

void CZyvDP::FireOnSearch(CZyvSession* s, int channel, CZyvSRMap* map, long result) {
    // The map is the plug-in's and is refilled by its next search: each
    // notification gets a copy made now, valid during its callback.
    std::shared_ptr<const CZyvSRMap> copy = map ? std::make_shared<CZyvSRMap>(*map) : nullptr;
    ToAll(s, channel, 0, [=](N* n) {
        // Unlike the PTZ lists, a missing map is passed on as null, so OnSearch must check it
        // before use.
        if (!copy) {
            n->OnSearch(static_cast<ZYV_RESULT>(result), nullptr);
            return;
        }
        // A second copy for each notification, because OnSearch gets a map it can change and the
        // shared one must stay as it was.
        CZyvSRMap mine(*copy);
        n->OnSearch(static_cast<ZYV_RESULT>(result), &mine);
    });
}
void CZyvDP::FireOnRecordTime(CZyvSession* s, int channel, unsigned first, unsigned last, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnRecordTime(static_cast<ZYV_RESULT>(result), first, last); });
}
void CZyvDP::FireOnPlayVideo(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnPlayVideo(s, ch, result); });
}
// Played video uses the same active set as live video, m_llVideoAct, and stamps the frame time in
// the same way.
void CZyvDP::FireOnPlayVideo(CZyvSession* s, int channel, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        if (result == 0) s->m_llVideoAct |= ZyvChannelBit(channel);
        if (auto* c = s->ChannelAt(channel)) c->lastFrameUs = ZyvNowUs();
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, channel, 0, [r](N* n) { n->OnPlayVideoStart(r); });
}
void CZyvDP::FireOnPlayVideoData(CZyvSession*, int, int, int, int, void*, int) {}
// Played frames take the live path into the channel's net queue.
void CZyvDP::FireOnPlayVideoEncData(CZyvSession* s, ZYV_ENC_DATA* data) { FireOnLiveVideoEncData(s, data); }
void CZyvDP::FireOnPlayVideoStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnPlayVideoStop(s, ch, result); });
}
// Clears the active and applied bits whatever the result, as a live stop does, but tells with
// filter 0 and so does not use ReportStreamStop.
void CZyvDP::FireOnPlayVideoStop(CZyvSession* s, int channel, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        s->m_llVideoAct &= ~ZyvChannelBit(channel);
        s->m_llVideoApplied &= ~ZyvChannelBit(channel);
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, channel, 0, [r](N* n) { n->OnPlayVideoStop(r); });
}
void CZyvDP::FireOnPlayAudio(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnPlayAudio(s, ch, result); });
}
// No active set is kept for played audio; start and stop are only passed on.
void CZyvDP::FireOnPlayAudio(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnPlayAudioStart(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnPlayAudioData(CZyvSession*, int, void*, int) {}
// Played audio is dropped here in both forms, raw and encoded.
void CZyvDP::FireOnPlayAudioEncData(CZyvSession*, ZYV_ENC_DATA*) {}
void CZyvDP::FireOnPlayAudioStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnPlayAudioStop(s, ch, result); });
}
void CZyvDP::FireOnPlayAudioStop(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnPlayAudioStop(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnPlayTimeChaned(CZyvSession* s, int channel, int time) {
    ToAll(s, channel, 0, [=](N* n) { n->OnPlayTimeChaned(time); });
}
void CZyvDP::FireOnPlayEOF(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnPlayEOF(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnBackup(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnBackup(s, ch, result); });
}
// Keeps each channel in one of two sets, active or failed. For channel 3 the bit is 0x4: a failed
// start moves it to the failed set, and a later successful one moves it back to the active set.
void CZyvDP::FireOnBackup(CZyvSession* s, int channel, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        const int64_t bit = ZyvChannelBit(channel);
        if (result == 0) {
            s->m_llBackupAct |= bit;
            s->m_llBackupFailed &= ~bit;
        } else {
            // Stricter than the stream starts, where a failure leaves the active bit alone.
            s->m_llBackupAct &= ~bit;
            s->m_llBackupFailed |= bit;
        }
    }
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    // Only the start is limited to the backup filter; progress and stop are told with filter 0.
    impl->ToNotifications(s, channel, ZYV_FILTER_BACKUP, [r](N* n) { n->OnBackupStrart(r); });
}
void CZyvDP::FireOnBackupData(CZyvSession*, ZYV_ENC_DATA*) {}
void CZyvDP::FireOnBackupProgress(CZyvSession* s, int channel, int percent) {
    ToAll(s, channel, 0, [=](N* n) { n->OnBackupProgress(percent); });
}
void CZyvDP::FireOnBackupStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnBackupStop(s, ch, result); });
}
void CZyvDP::FireOnBackupStop(CZyvSession* s, int channel, long result) {
    CZyvDPM::Impl* impl = ImplFor(s);
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        // Only the active bit goes. The applied and failed sets stay as they are, and the result
        // is passed on without being recorded.
        s->m_llBackupAct &= ~ZyvChannelBit(channel);
    }
    // The notification that asked may have gone already: every one of the channel hears it.
    const ZYV_RESULT r = static_cast<ZYV_RESULT>(result);
    impl->ToNotifications(s, channel, 0, [r](N* n) { n->OnBackupStop(r); });
}
void CZyvDP::FireOnExport(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnExport(s, ch, result); });
}
// Exports keep no state in the session; start, progress and stop are only passed on.
void CZyvDP::FireOnExport(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnExportStrart(static_cast<ZYV_RESULT>(result)); });
}
void CZyvDP::FireOnExportProgress(CZyvSession* s, int channel, int percent) {
    ToAll(s, channel, 0, [=](N* n) { n->OnExportProgress(percent); });
}
void CZyvDP::FireOnExportStop(CZyvSession* s, int64_t channels, long result) {
    EachChannel(channels, [&](int ch) { FireOnExportStop(s, ch, result); });
}
void CZyvDP::FireOnExportStop(CZyvSession* s, int channel, long result) {
    ToAll(s, channel, 0, [=](N* n) { n->OnExportStop(static_cast<ZYV_RESULT>(result)); });
}

// ---- base operations ----

ZYV_RESULT CZyvDP::SetEvent(CZyvSession* s, int64_t& channels) {
    // Events are whatever the plug-in reports: the requested set counts as active.
    s->m_llEventAct = channels;
    // channels is left as it came, so the whole request stands as accepted.
    return ZYV_OK;
}
// The base answers for a plug-in without its own version: the call is refused and the channel set
// stays untouched. The other operations below that return ZYV_ERR_NOT_SUPPORTED follow the same
// pattern.
ZYV_RESULT CZyvDP::SetPlayEvent(CZyvSession*, int64_t&) { return ZYV_ERR_NOT_SUPPORTED; }
ZYV_RESULT CZyvDP::SetPlayVideo(CZyvSession*, int64_t&) { return ZYV_ERR_NOT_SUPPORTED; }
ZYV_RESULT CZyvDP::SetPlayAudio(CZyvSession*, int64_t&) { return ZYV_ERR_NOT_SUPPORTED; }
ZYV_RESULT CZyvDP::SetBackup(CZyvSession*, int64_t&) { return ZYV_ERR_NOT_SUPPORTED; }
ZYV_RESULT CZyvDP::SetExport(CZyvSession*, int64_t&) { return ZYV_ERR_NOT_SUPPORTED; }
void CZyvDP::OnMicData(CZyvSession*, int, void*, int) {}
long CZyvDP::GetPTZPresetInfo(CZyvSession*, int, int) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::GetPTZTourInfo(CZyvSession*, int) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::SetPTZPreset(CZyvSession*, int, ZYV_PTZ_PRESET&) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::RemovePTZPreset(CZyvSession*, int, ZYV_PTZ_PRESET&) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::SetPTZTour(CZyvSession*, int, ZYV_PTZ_TOUR&, CDequeue<ZYV_PTZ_PRESET>&) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::RemovePTZTour(CZyvSession*, int, ZYV_PTZ_TOUR&) { return ZYV_ERR_NOT_SUPPORTED; }
// The NVR defaults describe a device that stands for itself: the session's own model, this same
// plug-in, the channel number unchanged and an empty name. Without a session there is no model to
// give.
int CZyvDP::NVRAssignModelID(CZyvSession* s, int) { return s ? s->GetModelID() : ZYV_MODELID_NONE; }
CZyvDP* CZyvDP::NVRAssignDP(CZyvSession*, int) { return this; }
int CZyvDP::NVRAssignChannel(CZyvSession*, int channel) { return channel; }
CString CZyvDP::NVRAssignName(CZyvSession*, int) { return CString(); }
long CZyvDP::NVRAssignConnectionInfo(CZyvSession*, int, ZYV_CONNECTION_INFO&) { return ZYV_ERR_NOT_SUPPORTED; }
CZyvNotification* CZyvDP::ZyvNVRAssignNotification(CZyvSession*, int) { return nullptr; }
// Answers with a result code, not a truth value: 0 means yes. Numbers start at 1, so with a
// maximum of 4, numbers 1 to 4 give 0 while 0 and 5 give ZYV_ERR_FAIL. A missing session or model
// spec also fails.
long CZyvDP::IsSensorEnable(CZyvSession* s, int number) {
    CZyvModelSpec* m = s ? s->GetZyvModelSpec() : nullptr;
    return m && number >= 1 && number <= m->GetChannelSpec().GetMaxSensor() ? 0 : ZYV_ERR_FAIL;
}
// Same rule as IsSensorEnable, against the relay maximum; a maximum of 0 refuses every number.
long CZyvDP::IsRelayEnable(CZyvSession* s, int number) {
    CZyvModelSpec* m = s ? s->GetZyvModelSpec() : nullptr;
    return m && number >= 1 && number <= m->GetChannelSpec().GetMaxRelay() ? 0 : ZYV_ERR_FAIL;
}
long CZyvDP::Search(CZyvSession*, int64_t, int, ZYV_DATETIME_SECTION) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::GetBORTime(CZyvSession*) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::GetEORTime(CZyvSession*) { return ZYV_ERR_NOT_SUPPORTED; }
long CZyvDP::ControlPlayback(CZyvSession*, ZYV_PLAY_CONTROL) { return ZYV_ERR_NOT_SUPPORTED; }

// Destroys the previous notifier first, so a pointer from an earlier call is no longer valid. The
// plug-in object keeps ownership; callers must not delete the result.
CZyvNotifier* CZyvDP::CreateNotifier() {
    DestoryNotifier();
    m_pNotifier = new CZyvNotifier(this);
    return m_pNotifier;
}

void CZyvDP::DestoryNotifier() {
    delete m_pNotifier;
    // Cleared so that a second call deletes null, which does nothing.
    m_pNotifier = nullptr;
}

// Lets only video codecs through to the decoder, because encoded audio is posted to the same
// queue. Null data, or no manager, drops the frame.
void CZyvDP::OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data) {
    if (!data || !ZyvIsVideoCodec(data->nCodecID)) return;
    if (CZyvDPM::Impl* impl = ZyvDPMImpl()) impl->DecodeVideo(s, data);
}
