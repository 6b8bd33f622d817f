// CZyvNotification: registration, the render window, snapshots, instant
// recording and the calls a window makes through its session.
#include <mfc/afxwin.h>
#include <zyvcommon/Console.h>
#include <zyvrender/ZyvAudioRender.h>
#include <zyvrender/ZyvVideoRender.h>

#include <algorithm>

#include "dpm_p.h"

// Ties a window to a session that windows on the same device share, and passes the window's wishes
// on to the manager. Registering finds or makes the session and joins its list; the session's
// callbacks then come back through ToNotifications on the user-interface thread. The session
// pointer, filter, render and recorder are changed under the manager's lock when there is a
// manager, and changes that could upset a delivery under way also raise its change counter.
// Joining, leaving and refiltering post Apply, which works out anew what the session asks of the
// plug-in. PTZ, relay, video-setting and playback calls are queued to the manager's thread, so
// their return value only says whether they were queued.
CZyvNotification::CZyvNotification() = default;

// The session must stop listing this object before its members go, so unregistering comes first.
// The later calls also serve a notification that was never registered, and find nothing left to do
// where unregistering did the work. An override in a derived class is no longer reached from here.
CZyvNotification::~CZyvNotification() {
    if (m_pSession) UnRegisteration();
    DisableVideoRender();
    DisableAudioRender();
    StopInstantRecording();
}

// Reaching this base version means no override took the frame. Clearing the flag makes DecodeVideo
// stop copying encoded frames for this notification, though copies queued before that still
// arrive.
void CZyvNotification::OnLiveVideoEncData(ZYV_ENC_DATA*) { m_bEncDataTaken = false; }

// The filter replaces the old one as a whole. Without a manager it is only stored.
void CZyvNotification::SetFilter(int filter) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    CZyvSession* s = nullptr;
    std::shared_ptr<CZyvInstantRecorder> gone;
    // Asked only when video goes from off to on, so it must run before m_nFilter is overwritten.
    // It also stays outside the lock: the mutex is not recursive, and the client code called here
    // may come back into methods that take it.
    if (impl && m_pSession && (filter & ZYV_FILTER_VIDEO) && !(m_nFilter & ZYV_FILTER_VIDEO)) AskPlayState(m_pSession);
    if (impl) {
        std::lock_guard<std::mutex> g(impl->lock);
        // A delivery loop that is running sees the new count and asks again whether this
        // notification still takes the call.
        if (filter != m_nFilter) impl->changes.fetch_add(1);
        m_nFilter = filter;
        // Without the recording bit there is no recorder. It is swapped out under the lock, so
        // DecodeVideo no longer finds it, and closed after the lock is released so that file work
        // holds nobody up.
        if (!(filter & ZYV_FILTER_RECORDING)) gone.swap(m_pRecorder);
        s = m_pSession;
    } else {
        m_nFilter = filter;
    }
    if (gone) gone->Close();
    if (impl && s) impl->Post([impl, s] { impl->Apply(s); });
}

// ZYV_OK means joined, not connected: the connection is reported later through OnConnect. An
// earlier registration is given up before the model is looked up, so an unknown model leaves the
// notification unregistered.
ZYV_RESULT CZyvNotification::Registeration(int modelID, const char* address, unsigned short port, int count) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl) return ZYV_ERR_FAIL;
    if (!address) return ZYV_ERR_INVALID_ARG;
    if (m_pSession) UnRegisteration();
    const int index = impl->self->FindFromModelID(modelID);
    if (index < 0) return ZYV_ERR_NO_MODELSPEC;
    CZyvDP* dp = impl->self->GetAt(index);
    CZyvSession* found = nullptr;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        // Only the first port is compared, and the user not at all. A second window with the same
        // plug-in, model, address, first port and kind shares the session and is not asked for
        // ports or a password.
        for (CZyvSession* s : impl->sessions)
            if (s->m_pDP == dp && s->m_nModelID == modelID && s->m_strAddr == address && s->m_wPorts[0] == port &&
                s->GetSessionKind() == m_nSessionKind) {
                found = s;
                break;
            }
    }
    if (!found) {
        // The caller's port stays in the first place; OnRequirePort gets the other four to fill
        // in, starting from zero.
        unsigned short ports[5] = {port, 0, 0, 0, 0};
        OnRequirePort(ports + 1, 4);
        CString user, password;
        OnRequireAuthentication(user, password);
        found = new CZyvSession(dp, modelID, address, ports, 5);
        found->m_strUser = user;
        found->m_strPassword = password;
        found->m_desc = ZyvSessionDesc(m_nSessionKind);
        // The session has to be in the list before Join, which refuses one that IsLiveSession does
        // not find.
        std::lock_guard<std::mutex> g(impl->lock);
        impl->sessions.push_back(found);
    }
    (void)count;
    return Join(found);
}

ZYV_RESULT CZyvNotification::Registeration(CZyvSession* session) {
    if (!CZyvSession::IsValidSession(session)) return ZYV_ERR_NO_SESSION;
    // Joining the same session again changes nothing and repeats no callbacks.
    if (m_pSession == session) return ZYV_OK;
    if (m_pSession) UnRegisteration();
    return Join(session);
}

// A recorded-data session starts playing from where the client says.
void CZyvNotification::AskPlayState(CZyvSession* s) {
    if (s->GetSessionKind() == ZYV_SESSION_LIVE) return;
    // Each callback gets the session's present value to change, so a client that leaves it alone
    // keeps it. The status belongs to the session, so the answer holds for the other windows on it
    // too.
    ZYV_DATETIME now = s->m_status.GetCurrentPlayTime();
    OnRequirePlayTime(&now);
    s->m_status.SetCurrentPlayTime(now);
    ZYV_PLAY_CONTROL control = s->m_status.GetPlayCtrl();
    OnRequireControlPlayback(&control);
    s->m_status.SetPlayCtrl(control);
}

ZYV_RESULT CZyvNotification::Join(CZyvSession* s) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    bool connected, video;
    // A section set before registration waited in this object; the session gets it now.
    if (m_bSection) s->m_status.SetTimeSection(m_section);
    if (m_nFilter & ZYV_FILTER_VIDEO) AskPlayState(s);
    {
        std::lock_guard<std::mutex> g(impl->lock);
        // Teardown takes the session off the list under this same lock, and only while it has no
        // notifications. Once this one is added, the session stays.
        if (!impl->IsLiveSession(s)) return ZYV_ERR_NO_SESSION;
        s->m_notifications.push_back(this);
        m_pSession = s;
        m_bOSDInit = false;
        // Recompute skips the notification while this is set, so an Apply that runs in between
        // cannot request the channel before its preset settings are stored.
        m_bPresetPending = true;
        m_nDiagCodec = 0;  // the codec of this session's pictures, once they come
        // A window that joins a running session has missed the connect and video reports; these
        // two flags let the delivery below make up for them.
        connected = s->m_nConnection == ZYV_CONN_CONNECTED;
        video = (s->m_llVideoAct & ZyvChannelBit(m_nChannel)) != 0;
    }
    // The channel's preset video settings, as this window wants them. The
    // window is joined by now (it may ask its session, model and plug-in),
    // but its channel is requested only once the settings are stored, on the
    // manager's thread, before the plug-in starts the channel.
    CZyvModelPresetVideoSpec preset;
    const int channel = m_nChannel;
    const bool hasPreset = s->CopyPresetVideoInfo(channel, &preset);
    if (hasPreset) OnRequirePresetVideoInfo(&preset);
    // This notification's own view of the shared session, in order.
    CZyvNotification* self = this;
    // Channel 0 and filter 0 let every notification of the session through, and the comparison
    // with self picks out this one. Going this way, rather than calling directly, also drops the
    // delivery if the window has left by then.
    impl->ToNotifications(s, 0, 0, [self, connected, video](CZyvNotification* n) {
        if (n != self) return;
        n->OnRegNotification();
        if (connected) n->OnConnect(ZYV_OK);
        if (connected && video && (n->m_nFilter & ZYV_FILTER_VIDEO)) n->OnLiveVideoStart(ZYV_OK);
    });
    impl->Post([impl, s, self, channel, hasPreset, preset] {
        bool joined;
        {
            std::lock_guard<std::mutex> g(impl->lock);
            if (!impl->IsLiveSession(s)) return;
            auto& list = s->m_notifications;
            // The window may have been deleted since the post, so its address is looked up in the
            // list before anything in it is touched.
            joined = std::find(list.begin(), list.end(), self) != list.end();
            if (joined) self->m_bPresetPending = false;
        }
        if (joined && hasPreset) s->StorePresetVideoInfo(channel, preset);
        // Runs even if the window has left: Apply tears down a session without notifications, and
        // a later Apply for the same pointer finds it gone and returns.
        impl->Apply(s);
    });
    return ZYV_OK;
}

ZYV_RESULT CZyvNotification::UnRegisteration() {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    CZyvSession* s = m_pSession;
    if (!s) return ZYV_ERR_NO_SESSION;
    std::shared_ptr<CZyvInstantRecorder> rec;
    if (impl) {
        std::lock_guard<std::mutex> g(impl->lock);
        auto& list = s->m_notifications;
        // From here on the decoding thread finds neither this notification nor its render or
        // recorder when it walks the list. Raising the counter makes a running delivery or draw
        // loop check again before it uses a pointer it collected earlier.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        impl->changes.fetch_add(1);
        rec.swap(m_pRecorder);
        m_pSession = nullptr;
    } else {
        m_pSession = nullptr;
    }
    if (rec) rec->Close();
    DisableVideoRender();
    // The session pointer is already null in this callback, so the getters below answer as for an
    // unregistered window.
    OnUnRegNotification();
    // The session is deleted on the manager's thread, never here. If other windows remain, Apply
    // only drops what this one alone had asked for.
    if (impl) impl->Post([impl, s] { impl->Apply(s); });
    return ZYV_OK;
}

// These getters can be called at any time: without a session they give a neutral value instead of
// failing.
int CZyvNotification::GetModelID() const { return m_pSession ? m_pSession->GetModelID() : ZYV_MODELID_NONE; }
CZyvDP* CZyvNotification::GetDP() const { return m_pSession ? m_pSession->GetDP() : nullptr; }
CZyvModelSpec* CZyvNotification::GetZyvModelSpec() const {
    return m_pSession ? m_pSession->GetZyvModelSpec() : nullptr;
}
CZyvTimeZone* CZyvNotification::GetZyvTimeZone() const { return m_pSession ? &m_pSession->GetZyvTimeZone() : nullptr; }
int CZyvNotification::GetConnectionFlag() const { return m_pSession ? m_pSession->GetConnectionFlag() : ZYV_CONN_NONE; }

// ---- video ----

BOOL CZyvNotification::EnableVideoRender(const RECT& rect, CWnd* window) {
    if (!window || !::IsWindow(window->GetSafeHwnd())) return FALSE;
    // An existing render is only moved; it stays in the window it was created in, whatever window
    // is passed.
    if (m_pRender) {
        m_pRender->Move(rect);
        return TRUE;
    }
    auto* r = new CZyvVideoRender();
    // The render is made and set up before m_pRender points to it, so a decoding thread never
    // hands a picture to a half-made one.
    if (!r->Create(window->GetSafeHwnd(), rect)) {
        delete r;
        return FALSE;
    }
    if (m_nPixelFormat) r->SetPixelFormat(m_nPixelFormat);
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (impl) {
        std::lock_guard<std::mutex> g(impl->lock);
        m_pRender = r;
    } else {
        m_pRender = r;
    }
    return TRUE;
}

void CZyvNotification::DisableVideoRender() {
    CZyvVideoRender* r = nullptr;
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (impl) {
        std::lock_guard<std::mutex> g(impl->lock);
        // DecodeVideo calls SetPicture under this lock, so after the swap no picture can reach the
        // render and it can be deleted outside the lock. DrawAll sees the raised counter and reads
        // the pointer again.
        std::swap(r, m_pRender);
        if (r) impl->changes.fetch_add(1);
    } else {
        std::swap(r, m_pRender);
    }
    delete r;
}

CWnd* CZyvNotification::GetVideoRenderWnd() const { return m_pRender ? m_pRender->GetWnd() : nullptr; }
void CZyvNotification::SetPixelFormat(int format) {
    // Kept here as well, so that a render made later starts with the same format.
    m_nPixelFormat = format;
    if (m_pRender) m_pRender->SetPixelFormat(format);
}
void CZyvNotification::InvertVideo(BOOL invert) {
    // Unlike the pixel format, this is not kept: without a render the call has no effect.
    if (m_pRender) m_pRender->InvertVideo(invert);
}
SIZE CZyvNotification::GetVideoSize() const { return m_pRender ? m_pRender->GetVideoSize() : SIZE{0, 0}; }
void CZyvNotification::SetEnableOSD(BOOL enable) {
    if (m_pRender) m_pRender->EnableOSD(enable);
}
BOOL CZyvNotification::GetEnableOSD() const { return m_pRender ? m_pRender->GetEnableOSD() : FALSE; }
SIZE CZyvNotification::GetDiagResolution() const {
    CZyvPicturePtr p = m_pRender ? m_pRender->GetLastPicture() : nullptr;
    return p ? SIZE{p->GetWidth(), p->GetHeight()} : SIZE{0, 0};
}
void CZyvNotification::SetOSDText(int index, const char* text, COLORREF color, int x, int y) {
    if (m_pRender) m_pRender->SetOSDText(index, text, color, x, y);
}

ZYV_RESULT CZyvNotification::EnableAudioRender() {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl) return ZYV_ERR_FAIL;
    // A second call keeps the open render and only adds the filter. If opening fails, neither the
    // render nor the filter changes.
    if (!m_pAudio) {
        auto a = std::make_shared<CZyvAudioRender>();
        if (!a->Open(8000, 16, 1)) return ZYV_ERR_FAIL;
        std::lock_guard<std::mutex> g(impl->lock);
        m_pAudio = std::move(a);
    }
    AddFilter(ZYV_FILTER_AUDIO);
    return ZYV_OK;
}

void CZyvNotification::DisableAudioRender() {
    RemoveFilter(ZYV_FILTER_AUDIO);
    std::shared_ptr<CZyvAudioRender> a;
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (impl) {
        std::lock_guard<std::mutex> g(impl->lock);
        a.swap(m_pAudio);
    } else {
        a.swap(m_pAudio);
    }
    // Waits for a write in progress; a stream thread that still holds the
    // render writes nothing more and lets it go.
    if (a) a->Close();
}
ZYV_RESULT CZyvNotification::EnableMicRender() { return ZYV_ERR_NOT_SUPPORTED; }

// ---- snapshot and recording ----

ZYV_RESULT CZyvNotification::SnapShot(CZyvTime* time, BITMAPINFOHEADER* header, CBuffer* bits) {
    if (!header || !bits) return ZYV_ERR_INVALID_ARG;
    // The picture is the last one the render was given, so a snapshot needs a video render but
    // does not wait for a new frame.
    CZyvPicturePtr p = m_pRender ? m_pRender->GetLastPicture() : nullptr;
    if (!p || p->GetWidth() <= 0 || p->GetHeight() <= 0) return ZYV_ERR_FAIL;
    const int w = p->GetWidth(), h = p->GetHeight();
    // Rows of a bitmap are padded to a multiple of four bytes: a width of 1366 needs 4098 bytes
    // and gets 4100, while 1920 needs 5760 and stays as it is.
    const int stride = (w * 3 + 3) & ~3;
    bits->SetBuffer(stride * h);
    CZyvColorSpace cs;
    if (!cs.ToBGR24(*p, static_cast<BYTE*>(bits->GetBuffer()), stride, w, h, TRUE)) return ZYV_ERR_FAIL;
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = w;
    // A positive height declares the bottom row first, so this sign and the row order asked of
    // ToBGR24 must change together.
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * h);
    // The time is optional. It is the picture's own, in the session's time zone, or in zone 0 once
    // the window is unregistered.
    if (time) *time = CZyvTime(p->m_nTime, p->m_wMilliSec, m_pSession ? m_pSession->GetZyvTimeZone() : CZyvTimeZone(0));
    return ZYV_OK;
}

ZYV_RESULT CZyvNotification::StartInstantRecording(const char* path, const char* deviceName, int cameraID,
                                                   const char* cameraName) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl || !m_pSession) return ZYV_ERR_NO_SESSION;
    // The bit is required because SetFilter removes the recorder whenever it is absent.
    // DecodeVideo writes the encoded frames to the recorder before any decoding, so no render is
    // needed.
    if (!(m_nFilter & ZYV_FILTER_RECORDING)) return ZYV_ERR_FAIL;
    auto rec = std::make_shared<CZyvInstantRecorder>();
    // The new file is opened before the old recorder is swapped out, so a failed start leaves a
    // running recording alone.
    if (!rec->Open(path, m_nChannel)) {
        CConsole::Trace("CZyvNotification::StartInstantRecording cannot write %s\n", path ? path : "");
        return ZYV_ERR_FAIL;
    }
    {
        std::lock_guard<std::mutex> g(impl->lock);
        rec.swap(m_pRecorder);
    }
    if (rec) rec->Close();  // the one it replaced
    (void)deviceName;
    (void)cameraID;
    (void)cameraName;
    return ZYV_OK;
}

void CZyvNotification::StopInstantRecording() {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    std::shared_ptr<CZyvInstantRecorder> rec;
    if (impl) {
        std::lock_guard<std::mutex> g(impl->lock);
        rec.swap(m_pRecorder);
    } else {
        rec.swap(m_pRecorder);
    }
    // The file is complete when this returns, even while a decoding thread
    // still holds the recorder.
    if (rec) rec->Close();
}

BOOL CZyvNotification::IsInstantRecording() const {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    // A recorder that has failed is still held but no longer counts as recording.
    if (!impl) return m_pRecorder != nullptr && !m_pRecorder->Failed();
    std::lock_guard<std::mutex> g(impl->lock);
    return m_pRecorder != nullptr && !m_pRecorder->Failed();
}

// ---- device calls, run on the manager's thread ----

namespace {
template <class F>
ZYV_RESULT OnManager(CZyvSession* s, F fn) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl || !s) return ZYV_ERR_NO_SESSION;
    // Checked on the caller's thread and not repeated later: the connection may be gone by the
    // time the task runs.
    if (s->GetConnectionFlag() != ZYV_CONN_CONNECTED) return ZYV_ERR_NO_SESSION;
    impl->Post([impl, s, fn] {
        {
            std::lock_guard<std::mutex> g(impl->lock);
            // The session may have been torn down while the task waited, so its address is looked
            // up before it is used. Teardown runs on this same thread, so the session then stays
            // valid through fn without the lock.
            if (!impl->IsLiveSession(s)) return;
        }
        fn(s->GetDP(), s);
    });
    return ZYV_OK;
}
}  // namespace

ZYV_RESULT CZyvNotification::ControlPTZ(int code, int speed, int preset) {
    // Copied to a local because the lambda would otherwise capture this and read the channel later
    // on the manager's thread, when the window may be gone.
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        const ZYV_RESULT r = dp->ControlPTZ(s, ch, code, speed, preset);
        // A refusal is reported through the session's callback, since the caller already had
        // ZYV_OK when the call was queued.
        if (r != ZYV_OK) dp->FireOnControlPTZ(s, ch, r);
    });
}
ZYV_RESULT CZyvNotification::RelayOut(int relay, int state, int spare) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        const ZYV_RESULT r = dp->RelayOut(s, ch, relay, state, spare);
        if (r != ZYV_OK) dp->FireOnRelayOut(s, r);
    });
}
ZYV_RESULT CZyvNotification::GetPTZPresetInfo(int tour) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        const long r = dp->GetPTZPresetInfo(s, ch, tour);
        // A failure carries the tour and the code but no preset data.
        if (r != ZYV_OK) dp->FireOnGetPTZPresetInfo(s, ch, r, tour, nullptr);
    });
}
ZYV_RESULT CZyvNotification::GetPTZTourInfo() {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        const long r = dp->GetPTZTourInfo(s, ch);
        if (r != ZYV_OK) dp->FireOnGetPTZTourInfo(s, ch, r, nullptr);
    });
}
ZYV_RESULT CZyvNotification::SetPTZPreset(const ZYV_PTZ_PRESET& preset) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        // Captured values are const inside the lambda; the copy gives the plug-in an object it may
        // change, and such changes end with the call.
        ZYV_PTZ_PRESET copy = preset;
        const long r = dp->SetPTZPreset(s, ch, copy);
        if (r != ZYV_OK) dp->FireOnSetPTZPreset(s, ch, r);
    });
}
ZYV_RESULT CZyvNotification::RemovePTZPreset(const ZYV_PTZ_PRESET& preset) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        ZYV_PTZ_PRESET copy = preset;
        const long r = dp->RemovePTZPreset(s, ch, copy);
        if (r != ZYV_OK) dp->FireOnRemovePTZPreset(s, ch, r);
    });
}
ZYV_RESULT CZyvNotification::SetPTZTour(const ZYV_PTZ_TOUR& tour, const std::vector<ZYV_PTZ_PRESET>& steps) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        ZYV_PTZ_TOUR copy = tour;
        CDequeue<ZYV_PTZ_PRESET> list;
        // The capture copied the caller's vector, so it may be gone by now. The steps are appended
        // one by one, which keeps their order.
        for (const ZYV_PTZ_PRESET& p : steps) *list.AddTail() = p;
        const long r = dp->SetPTZTour(s, ch, copy, list);
        if (r != ZYV_OK) dp->FireOnSetPTZTour(s, ch, r);
    });
}
ZYV_RESULT CZyvNotification::RemovePTZTour(const ZYV_PTZ_TOUR& tour) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        ZYV_PTZ_TOUR copy = tour;
        const long r = dp->RemovePTZTour(s, ch, copy);
        if (r != ZYV_OK) dp->FireOnRemovePTZTour(s, ch, r);
    });
}
ZYV_RESULT CZyvNotification::GetVideoInfo() {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        const ZYV_RESULT r = dp->GetVideoInfo(s, ch);
        // The zeros only fill the places of the settings; the result code tells that there are
        // none.
        if (r != ZYV_OK) dp->FireOnGetVideoInfo(s, ch, 0, 0, 0, 0, r);
    });
}
ZYV_RESULT CZyvNotification::SetVideoInfo(int codec, int resolution, int quality, int framerate) {
    const int ch = m_nChannel;
    return OnManager(m_pSession, [=](CZyvDP* dp, CZyvSession* s) {
        const ZYV_RESULT r = dp->SetVideoInfo(s, ch, codec, resolution, quality, framerate);
        if (r != ZYV_OK) dp->FireOnSetVideoInfo(s, ch, r);
    });
}
long CZyvNotification::IsRelayEnable(int number) const {
    // Asked of the plug-in directly on the caller's thread, not queued, and without checking the
    // connection first.
    return m_pSession ? m_pSession->GetDP()->IsRelayEnable(m_pSession, number) : ZYV_ERR_NO_SESSION;
}
long CZyvNotification::IsSensorEnable(int number) const {
    return m_pSession ? m_pSession->GetDP()->IsSensorEnable(m_pSession, number) : ZYV_ERR_NO_SESSION;
}

// ---- recorded-data sessions ----

void CZyvNotification::SetTimeSection(const ZYV_DATETIME_SECTION& section) {
    // Kept for Join, so it can be set before registering. A session already joined gets it at
    // once, for all its windows.
    m_section = section;
    m_bSection = true;
    if (m_pSession) m_pSession->GetStatus().SetTimeSection(section);
}

ZYV_RESULT CZyvNotification::Search(int64_t channels, int kind, const ZYV_DATETIME_SECTION& section) {
    if (!m_pSession) return ZYV_ERR_NO_SESSION;
    return m_pSession->Search(channels, kind, section);
}

ZYV_RESULT CZyvNotification::ControlPlayback(ZYV_PLAY_CONTROL control) {
    if (!m_pSession) return ZYV_ERR_NO_SESSION;
    if (m_pSession->GetSessionKind() == ZYV_SESSION_LIVE) return ZYV_ERR_NOT_SUPPORTED;
    // Stored before the call is queued, so the session keeps the new control even if OnManager
    // then refuses because it is not connected.
    m_pSession->GetStatus().SetPlayCtrl(control);
    return OnManager(m_pSession, [control](CZyvDP* dp, CZyvSession* s) { dp->ControlPlayback(s, control); });
}
