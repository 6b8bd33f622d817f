// CZyvDPM: plug-in loading, the manager's thread, the user-interface
// deliveries, and the session bookkeeping.
#include <dlfcn.h>

#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/version.h>
#include <zyvcommon/Console.h>
#include <zyvrender/ZyvVideoRender.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dpm_p.h"

ZYV_VERSION_RESOURCE(1, 0, 2, 15, 1, 0, 2, 15, "040904b0",
                     "FileDescription\0Device plug-in manager\0"
                     "ProductName\0ZyvDPM\0");

namespace {
// Any object of this library: finds the library's file.
const char kModuleAnchor = 0;
}  // namespace

namespace {

const UINT WM_ZYVDPM_WAKE = WM_APP + 0x3F0;
const UINT WM_ZYVDPM_DRAW = WM_APP + 0x3F1;
const UINT_PTR kSweepTimer = 0x5A;

CZyvDPM::Impl* g_impl = nullptr;

// The manager's hidden window: the user-interface thread's deliveries run in its procedure.
class CZyvDPMWnd : public CWnd {
public:
    explicit CZyvDPMWnd(CZyvDPM::Impl* impl) : m_impl(impl) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ZYVDPM_WAKE) {
            m_impl->wakePosted = false;
            m_impl->DrainUi();
            return 0;
        }
        if (message == WM_ZYVDPM_DRAW) {
            m_impl->drawPosted = false;
            m_impl->DrawAll();
            return 0;
        }
        if (message == WM_TIMER && wParam == kSweepTimer) {
            // A wake that did not fit into a full message queue is not lost.
            m_impl->DrainUi();
            m_impl->DrawAll();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CZyvDPM::Impl* m_impl;
};

}  // namespace

CZyvDPM::Impl* ZyvDPMImpl() { return g_impl; }

// ---- construction ----

CZyvDPM::CZyvDPM() : m_pImpl(new Impl(this)) {
    g_impl = m_pImpl;
    if (zyv::IsUiThread()) {
        auto* w = new CZyvDPMWnd(m_pImpl);
        if (w->CreateEx(0, "ZyvWnd", "ZyvDPM", WS_POPUP, 0, 0, 0, 0, HWND(), nullptr)) {
            m_pMainWnd = w;
            m_pImpl->mainWnd = w->GetSafeHwnd();
            ::SetTimer(m_pImpl->mainWnd, kSweepTimer, 100, nullptr);
        } else {
            delete w;
            CConsole::Trace("CZyvDPM: the manager window could not be made\n");
        }
    }
    m_pImpl->thread = std::thread([this] { m_pImpl->Run(); });
    Dl_info self{};
    if (dladdr(&kModuleAnchor, &self) && self.dli_fname)
        m_version.GetVersionInfo(const_cast<char*>(self.dli_fname), nullptr, nullptr);
#ifdef NDEBUG
    m_version.SetReleaseModule();
#endif
}

CZyvDPM::~CZyvDPM() {
    Impl* impl = m_pImpl;
    // Every session goes down on the manager's thread, then the thread stops.
    std::vector<CZyvSession*> sessions;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        sessions = impl->sessions;
        for (CZyvSession* s : sessions)
            for (CZyvNotification* n : s->m_notifications) n->m_pSession = nullptr;
        for (CZyvSession* s : sessions) s->m_notifications.clear();
        impl->changes.fetch_add(1);
    }
    for (CZyvSession* s : sessions) impl->Post([impl, s] { impl->Teardown(s); });
    {
        std::lock_guard<std::mutex> g(impl->tlock);
        impl->stop = true;
    }
    impl->tcv.notify_all();
    if (impl->thread.joinable()) impl->thread.join();
    if (m_pMainWnd) {
        ::KillTimer(impl->mainWnd, kSweepTimer);
        m_pMainWnd->DestroyWindow();
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
    }
    for (auto& p : impl->plugins) {
        p.dp->DeinitDP();
        if (p.module) dlclose(p.module);
    }
    impl->plugins.clear();
    g_impl = nullptr;
    delete impl;
}

// ---- plug-ins ----

std::string CZyvDPM::GetPluginFolder() const { return zyv::InstallRoot() + "/plugins"; }

std::vector<std::string> CZyvDPM::GetLoadErrors() const {
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    return m_pImpl->errors;
}

int CZyvDPM::LoadAllDP() {
    {
        std::lock_guard<std::mutex> g(m_pImpl->lock);
        m_pImpl->errors.clear();
    }
    std::vector<std::string> modules;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(GetPluginFolder(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) modules.push_back(e.path().string());
    }
    if (ec) CConsole::Trace("CZyvDPM::LoadAllDP no plug-in folder %s\n", GetPluginFolder().c_str());
    std::sort(modules.begin(), modules.end());
    for (const std::string& m : modules) LoadDP(m.c_str());
    return GetCount();
}

CZyvDP* CZyvDPM::LoadDP(const char* path) {
    auto fail = [this, path](const std::string& why) -> CZyvDP* {
        CConsole::Trace("CZyvDPM::LoadDP %s: %s\n", path ? path : "", why.c_str());
        std::lock_guard<std::mutex> g(m_pImpl->lock);
        m_pImpl->errors.push_back(std::string(path ? path : "") + ": " + why);
        return nullptr;
    };
    if (!path || !*path) return fail("no path");
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* e = dlerror();
        return fail(e ? e : "cannot be loaded");
    }
    void* sym = dlsym(module, "GetZyvDPInterface");
    ZYV_GET_DP_INTERFACE get = nullptr;
    static_assert(sizeof(get) == sizeof(sym), "function and object pointers");
    std::memcpy(&get, &sym, sizeof(get));
    if (!get) {
        dlclose(module);
        return fail("no GetZyvDPInterface");
    }
    CZyvDP* dp = get();
    if (!dp) {
        dlclose(module);
        return fail("no plug-in object");
    }
    {
        std::lock_guard<std::mutex> g(m_pImpl->lock);
        for (auto& p : m_pImpl->plugins)
            if (p.dp == dp) {
                // Loaded already: this load is undone, the plug-in stays once.
                dlclose(module);
                return dp;
            }
    }
    if (!dp->InitDP()) {
        dlclose(module);
        return fail("InitDP failed");
    }
    dp->m_hInstance = static_cast<HINSTANCE>(module);
    dp->m_version.GetVersionInfo(dp->m_hInstance, nullptr, nullptr);
#ifdef NDEBUG
    // Plug-ins are built with the manager.
    dp->m_version.SetReleaseModule();
#endif
    dp->m_strModule = path;
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    m_pImpl->plugins.push_back({dp, module, path});
    return dp;
}

CZyvDP* CZyvDPM::LoadDP(int modelID) {
    if (GetCount() == 0) LoadAllDP();
    const int i = FindFromModelID(modelID);
    return i >= 0 ? GetAt(i) : nullptr;
}

int CZyvDPM::GetCount() const {
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    return static_cast<int>(m_pImpl->plugins.size());
}

CZyvDP* CZyvDPM::GetAt(int index) const {
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    return index >= 0 && index < static_cast<int>(m_pImpl->plugins.size()) ? m_pImpl->plugins[index].dp : nullptr;
}

int CZyvDPM::FindFromModelID(int modelID) const {
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    for (size_t i = 0; i < m_pImpl->plugins.size(); ++i)
        if (m_pImpl->plugins[i].dp->GetDPModelSpec().Get(modelID)) return static_cast<int>(i);
    return -1;
}

int CZyvDPM::GetSessionCount() const {
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    return static_cast<int>(m_pImpl->sessions.size());
}

// ---- the manager's thread ----

void CZyvDPM::Impl::Post(std::function<void()> task) {
    // A signal can hold up the poster (the user-interface thread) until the
    // thread's last wait is left, however long it waits for a core: a busy
    // thread looks at its tasks before it waits again.
    bool wake;
    {
        std::lock_guard<std::mutex> g(tlock);
        tasks.push_back(std::move(task));
        wake = waiting;
    }
    if (wake) tcv.notify_one();
}

void CZyvDPM::Impl::Run() {
    int64_t lastCheck = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> g(tlock);
            waiting = true;
            tcv.wait_for(g, std::chrono::milliseconds(20), [this] { return stop || !tasks.empty(); });
            waiting = false;
            if (!tasks.empty()) {
                task = std::move(tasks.front());
                tasks.pop_front();
            } else if (stop) {
                return;
            }
        }
        if (task) task();
        // Reconnect times and silent channels, at least every 20 ms however busy.
        const int64_t now = ZyvNowUs();
        if (!task || now - lastCheck >= 20000) {
            lastCheck = now;
            CheckTimers();
        }
    }
}

bool CZyvDPM::Impl::IsLiveSession(const CZyvSession* s) const {
    return std::find(sessions.begin(), sessions.end(), s) != sessions.end();
}

void CZyvDPM::Impl::Recompute(CZyvSession* s) {
    int64_t video = 0, audio = 0, mic = 0, event = 0, backup = 0;
    for (CZyvNotification* n : s->m_notifications) {
        if (n->m_bPresetPending) continue;  // its preset video settings come first
        const int64_t bit = ZyvChannelBit(n->m_nChannel);
        if (n->m_nFilter & (ZYV_FILTER_VIDEO | ZYV_FILTER_RECORDING)) video |= bit;
        if (n->m_nFilter & ZYV_FILTER_AUDIO) audio |= bit;
        if (n->m_nFilter & ZYV_FILTER_MIC) mic |= bit;
        if (n->m_nFilter & ZYV_FILTER_EVENT) event |= bit;
        if (n->m_nFilter & ZYV_FILTER_BACKUP) backup |= bit;
    }
    s->m_llVideoReq = video;
    s->m_llAudioReq = audio;
    s->m_llMicReq = mic;
    s->m_llEventReq = event;
    // Backups belong to recorded-data sessions only.
    s->m_llBackupReq = s->GetSessionKind() == ZYV_SESSION_LIVE ? 0 : backup;
}

void CZyvDPM::Impl::Apply(CZyvSession* s) {
    bool empty;
    int flag;
    {
        std::lock_guard<std::mutex> g(lock);
        if (!IsLiveSession(s)) return;
        empty = s->m_notifications.empty();
        Recompute(s);
        flag = s->m_nConnection;
    }
    if (empty) {
        Teardown(s);
        return;
    }
    CZyvDP* dp = s->m_pDP;
    if (!s->m_bDeviceSession) {
        if (!dp->CreateDeviceSession(s)) {
            ToNotifications(s, 0, 0, [](CZyvNotification* n) { n->OnConnect(ZYV_ERR_FAIL); });
            ScheduleReconnect(s);
            return;
        }
        s->m_bDeviceSession = true;
    }
    if (flag == ZYV_CONN_NONE) {
        if (s->m_reconnectAtUs > ZyvNowUs()) return;  // the timer comes back
        s->m_reconnectAtUs = 0;
        s->m_nConnection = ZYV_CONN_CONNECTING;
        const int attempt = ++s->m_nReconnects;
        ToNotifications(s, 0, 0, [attempt](CZyvNotification* n) { n->OnTryConnect(attempt); });
        const ZYV_RESULT r = dp->Connect(s);
        if (r != ZYV_OK) {
            // Refused at once: the same path as a failed connect report.
            dp->FireOnConnect(s, r);
        }
        return;
    }
    if (flag != ZYV_CONN_CONNECTED) return;
    int64_t video, audio, mic, event, backup;
    bool all;
    {
        std::lock_guard<std::mutex> g(lock);
        video = s->m_llVideoReq;
        audio = s->m_llAudioReq;
        mic = s->m_llMicReq;
        event = s->m_llEventReq;
        backup = s->m_llBackupReq;
        all = s->m_bApplyAll;
        s->m_bApplyAll = false;
    }
    if (s->GetSessionKind() != ZYV_SESSION_LIVE) {
        ApplyRecorded(s, all, video, audio, event, backup);
        return;
    }
    if (all || video != s->m_llVideoApplied) {
        s->m_llVideoApplied = video;
        int64_t v = video;
        if (s->GetVideoStart() || s->GetVideoStop()) dp->SetLiveVideo(s, v);
    }
    if (all || audio != s->m_llAudioApplied) {
        s->m_llAudioApplied = audio;
        int64_t a = audio;
        if (s->GetAudioStart() || s->GetAudioStop()) dp->SetLiveAudio(s, a);
    }
    if (all || mic != s->m_llMicApplied) {
        s->m_llMicApplied = mic;
        int64_t m = mic;
        if (s->GetMicStart() || s->GetMicStop()) dp->SetMic(s, m);
    }
    if (all || event != s->m_llEventApplied) {
        s->m_llEventApplied = event;
        int64_t e = event;
        dp->SetEvent(s, e);
    }
}

// Recorded-data sessions: played video and audio, playback events and backups.
void CZyvDPM::Impl::ApplyRecorded(CZyvSession* s, bool all, int64_t video, int64_t audio, int64_t event,
                                  int64_t backup) {
    CZyvDP* dp = s->m_pDP;
    if (all || video != s->m_llVideoApplied) {
        s->m_llVideoApplied = video;
        int64_t v = video;
        if (s->GetVideoStart() || s->GetVideoStop()) {
            const ZYV_RESULT r = dp->SetPlayVideo(s, v);
            if (r != ZYV_OK) {
                if (s->GetVideoStart()) dp->FireOnPlayVideo(s, s->GetVideoStart(), r);
                if (s->GetVideoStop()) dp->FireOnPlayVideoStop(s, s->GetVideoStop(), r);
            }
        }
    }
    if (all || audio != s->m_llAudioApplied) {
        s->m_llAudioApplied = audio;
        int64_t a = audio;
        if (s->GetAudioStart() || s->GetAudioStop()) dp->SetPlayAudio(s, a);
    }
    if (all || event != s->m_llEventApplied) {
        s->m_llEventApplied = event;
        int64_t e = event;
        dp->SetPlayEvent(s, e);
    }
    if (all || backup != s->m_llBackupApplied) {
        s->m_llBackupApplied = backup;
        int64_t start, stop;
        {
            std::lock_guard<std::mutex> g(lock);
            start = s->GetBackupStart();
            stop = s->GetBackupStop();
            s->m_llBackupFailed &= ~start;
        }
        if (start || stop) {
            int64_t b = backup;
            const ZYV_RESULT r = dp->SetBackup(s, b);
            int64_t started = 0;
            {
                std::lock_guard<std::mutex> g(lock);
                // A start the plug-in did not report as failed runs, and its windows hear so.
                if (r == ZYV_OK) started = start & ~s->m_llBackupFailed & ~s->m_llBackupAct;
                s->m_llBackupAct |= started;
                s->m_llBackupAct &= ~stop;
            }
            for (int ch = 1; ch <= 64; ++ch)
                if (started & ZyvChannelBit(ch))
                    ToNotifications(s, ch, ZYV_FILTER_BACKUP, [](CZyvNotification* n) { n->OnBackupStrart(ZYV_OK); });
            if (r != ZYV_OK && start) dp->FireOnBackup(s, start, r);
        }
    }
}

void CZyvDPM::Impl::Teardown(CZyvSession* s) {
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = std::find(sessions.begin(), sessions.end(), s);
        if (it == sessions.end()) return;
        if (!s->m_notifications.empty()) return;  // joined again meanwhile
        sessions.erase(it);
    }
    CZyvDP* dp = s->m_pDP;
    if (s->m_nConnection != ZYV_CONN_NONE) dp->Disconnect(s);
    s->StopQueues();
    if (s->m_bDeviceSession) dp->DestroyDeviceSession(s);
    delete s;
}

void CZyvDPM::Impl::ScheduleReconnect(CZyvSession* s) {
    const int option = self->m_nReconnectOption;
    std::lock_guard<std::mutex> g(lock);
    if (!IsLiveSession(s) || s->m_notifications.empty()) return;
    if (!(option & ZYV_RECONNECT)) return;
    const int64_t delay = std::max<int64_t>(20000, int64_t(option & 0x7F) * 1000000);
    s->m_reconnectAtUs = ZyvNowUs() + delay;
}

void CZyvDPM::Impl::CheckTimers() {
    const int64_t now = ZyvNowUs();
    std::vector<CZyvSession*> due, silent;
    {
        std::lock_guard<std::mutex> g(lock);
        for (CZyvSession* s : sessions) {
            if (s->m_reconnectAtUs && s->m_reconnectAtUs <= now && s->m_nConnection == ZYV_CONN_NONE) due.push_back(s);
            if (self->m_bReconnectNoMedia && s->m_nConnection == ZYV_CONN_CONNECTED && s->m_llVideoAct) {
                for (int ch = 1; ch <= 64; ++ch) {
                    if (!(s->m_llVideoAct & ZyvChannelBit(ch))) continue;
                    CZyvSession::Channel* c = s->m_channels[ch - 1].get();
                    if (c && c->lastFrameUs && now - c->lastFrameUs > int64_t(self->m_nNoMediaMs) * 1000) {
                        silent.push_back(s);
                        c->lastFrameUs = now;
                        break;
                    }
                }
            }
        }
    }
    for (CZyvSession* s : silent) {
        CConsole::Trace("CZyvDPM: no media on a session, reconnecting\n");
        s->m_pDP->Disconnect(s);
        s->m_pDP->FireOnDisconnect(s, ZYV_ERR_FAIL);
    }
    for (CZyvSession* s : due) Apply(s);
}

// ---- user-interface deliveries ----

void CZyvDPM::Impl::PostUi(std::function<void()> fn) {
    if (!::IsWindow(mainWnd)) {
        // Made off the user-interface thread: nothing would ever run these.
        static std::atomic<bool> traced{false};
        if (!traced.exchange(true)) CConsole::Trace("CZyvDPM: no user-interface thread, callbacks are dropped\n");
        return;
    }
    {
        std::lock_guard<std::mutex> g(ulock);
        ui.push_back(std::move(fn));
    }
    Wake(false);
}

void CZyvDPM::Impl::Wake(bool draw) {
    if (!::IsWindow(mainWnd)) return;
    std::atomic<bool>& flag = draw ? drawPosted : wakePosted;
    if (!flag.exchange(true) && !::PostMessage(mainWnd, draw ? WM_ZYVDPM_DRAW : WM_ZYVDPM_WAKE, 0, 0))
        flag = false;  // the sweep timer picks it up
}

void CZyvDPM::Impl::DrainUi() {
    // Takes everything queued so far; deliveries posted meanwhile come next round.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> g(ulock);
        batch.swap(ui);
    }
    for (auto& fn : batch) fn();
}

void CZyvDPM::Impl::ToNotifications(CZyvSession* s, int channel, int filterAny,
                                    std::function<void(CZyvNotification*)> fn) {
    PostUi([this, s, channel, filterAny, fn = std::move(fn)] {
        // Those of the session that take the call, under one lock. A callback
        // may unregister or refilter notifications (its own or others'): once
        // anything of that kind happened, each one left is asked again.
        auto takes = [&](CZyvNotification* n) {
            return (channel <= 0 || n->m_nChannel == channel) && (!filterAny || (n->m_nFilter & filterAny));
        };
        std::vector<CZyvNotification*> list;
        uint64_t seen;
        {
            std::lock_guard<std::mutex> g(lock);
            if (!IsLiveSession(s)) return;
            seen = changes.load();
            for (CZyvNotification* n : s->m_notifications)
                if (takes(n)) list.push_back(n);
        }
        for (CZyvNotification* n : list) {
            if (changes.load() != seen) {
                // Still in the list before anything of it is read: it may be deleted.
                std::lock_guard<std::mutex> g(lock);
                if (!IsLiveSession(s) ||
                    std::find(s->m_notifications.begin(), s->m_notifications.end(), n) == s->m_notifications.end() ||
                    n->m_pSession != s || !takes(n))
                    continue;
            }
            fn(n);
        }
    });
}

void CZyvDPM::Impl::DrawAll() {
    // The renders under one lock; asked again, each, once a callback (or
    // another thread) let a notification or a render go.
    std::vector<std::pair<CZyvNotification*, CZyvVideoRender*>> list;
    uint64_t seen;
    {
        std::lock_guard<std::mutex> g(lock);
        seen = changes.load();
        for (CZyvSession* s : sessions)
            for (CZyvNotification* n : s->m_notifications)
                if (n->m_pRender) list.emplace_back(n, n->m_pRender);
    }
    for (auto [n, r] : list) {
        if (changes.load() != seen) {
            std::lock_guard<std::mutex> g(lock);
            if (!CMemoryChecker::IsValidMemory(n, nullptr, FALSE) || !n->m_pSession) continue;
            r = n->m_pRender;
        }
        if (!r || !r->Draw()) continue;
        self->m_nDrawn.fetch_add(1);
        if (!n->m_bOSDInit) {
            n->m_bOSDInit = true;
            n->OnInitOSD(0);
        }
        if (CMemoryChecker::IsValidMemory(n, nullptr, FALSE) && n->m_pSession) n->OnRedraw();
    }
}

void CZyvDPM::Impl::DecodeVideo(CZyvSession* s, ZYV_ENC_DATA* data) {
    const int ch = data->wChannel;
    CZyvSession::Channel* c = s->ChannelAt(ch);
    if (!c) return;
    c->lastFrameUs = ZyvNowUs();
    bool wantVideo = false, deinterlace = false;
    // The walk only notes what the frame goes to: the user-interface thread
    // takes this lock for each delivery and draw, so the writes, the copies
    // and the posts are done after it.
    std::vector<std::shared_ptr<CZyvInstantRecorder>> recorders;
    std::vector<CZyvNotification*> encData;
    // The sizes of the windows that show the channel smaller (at most four).
    SIZE shrink[4];
    int shrinks = 0;
    {
        std::lock_guard<std::mutex> g(lock);
        for (CZyvNotification* n : s->m_notifications) {
            if (n->m_nChannel != ch) continue;
            if (n->m_pRecorder) recorders.push_back(n->m_pRecorder);
            if (n->m_nFilter & ZYV_FILTER_VIDEO) {
                wantVideo = true;
                if (n->m_bDeinterlace.load()) deinterlace = true;
                const SIZE z = n->m_pRender ? n->m_pRender->GetShrinkSize() : SIZE{0, 0};
                if (z.cx > 0 && shrinks < 4) shrink[shrinks++] = z;
            }
            n->m_nDiagCodec = data->nCodecID;
            // Bounded per notification. A live tile asks for the frames and
            // leaves the callback as it is: it is copied for, and woken, only
            // until its first call.
            if ((n->m_nFilter & ZYV_FILTER_ENCDATA) && n->m_bEncDataTaken.load() && n->m_nEncPending < 64) {
                ++n->m_nEncPending;
                ++n->m_nEncCopies;
                encData.push_back(n);
            }
        }
    }
    for (const auto& r : recorders) r->Write(data);
    for (CZyvNotification* n : encData) {
        // A copy for each callback, which is re-checked on the user-interface thread.
        auto copy = std::make_shared<std::pair<ZYV_ENC_DATA, std::vector<BYTE>>>();
        copy->first = *data;
        copy->second.assign(data->pEncData, data->pEncData + data->nEncSize);
        ToNotifications(s, ch, ZYV_FILTER_ENCDATA, [copy, n](CZyvNotification* to) {
            if (to != n) return;
            --n->m_nEncPending;
            copy->first.pEncData = copy->second.data();
            n->OnLiveVideoEncData(&copy->first);
        });
    }
    if (!wantVideo) return;
    CZyvCodec* codec = s->GetZyvVCodec(ch);
    if (codec->GetCodecID() != data->nCodecID) {
        if (!codec->Open(data->nCodecID, &data->nParam1)) return;
        c->needKey = true;
    }
    codec->SetDeinterlace(deinterlace);
    // A decoder that has not had a key frame cannot use the others.
    if (c->needKey && data->bFrameType == 2) return;
    c->needKey = false;
    // The picture comes with the call: the plug-in may close the decoder of a
    // channel it stops on the manager's thread meanwhile.
    CZyvPicturePtr pic;
    if (!codec->Decode(data->pEncData, data->nEncSize, &pic) || !pic) return;
    pic->m_nPostedUs = t_zyvPostedUs;
    pic->m_nFrame = CZyvNetQueue::GetHandledFrame();
    // Scaled down now, while the picture is still in this thread's cache.
    for (int i = 0; i < shrinks; ++i) pic->MakeShrunk(shrink[i].cx, shrink[i].cy);
    pic->m_nChannel = ch;
    pic->m_nTime = data->nTime;
    pic->m_wMilliSec = data->wMilliSec;
    data->nWidth = pic->GetWidth();
    data->nHeight = pic->GetHeight();
    bool any = false;
    {
        std::lock_guard<std::mutex> g(lock);
        for (CZyvNotification* n : s->m_notifications)
            if (n->m_nChannel == ch && n->m_pRender && (n->m_nFilter & ZYV_FILTER_VIDEO)) {
                n->m_pRender->SetPicture(pic);
                any = true;
            }
    }
    // The picture the renders held before (its buffers, its scaled copies)
    // goes here, outside the lock.
    c->handed = std::move(pic);
    if (any) Wake(true);
}
