/*
 * Gives a client program one object through which it opens recorder sessions and asks them for
 * live, recorded and status data. Connect builds a session entry with a control connection, two
 * live connections and, in a nonzero mode, a playback connection with its pacer; the id it returns
 * selects that entry in the session map in later calls. Requests are packed into small argument
 * blocks and pushed onto the entry's control queue, so a nonzero return means accepted, not
 * answered. Results travel through the entry's notifier, which shares the SDK's handler list. A
 * hidden window turns posted disconnects into calls on its own thread. File playback goes through
 * a separate player and needs no session.
 */
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviFilePlayer.h>

#include <win/thread.h>
#include <win/time.h>
#include <win/window.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviLive.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviPayload.h>

#include <cstring>
#include <mutex>
#include <new>

namespace {
const char kMainWindowClass[] = "CZyviSDKMainWindow";
const char kMainWindowTitle[] = "ZyviSDK Main Window";
// Slept on the calling thread by QueuePlayback and PlaybackConnect before they queue the connect
// request, so those calls can block their caller for 100 ms.
constexpr DWORD kPlaybackConnectDelayMs = 100;
}  // namespace

// ---- session entry ----------------------------------------------------------------------------

CZyviSessionEntry::CZyviSessionEntry(long id, CZyviSDK* sdk, int mode) : m_nId(id), m_pSDK(sdk) {
    // The control and both live connections exist in every mode, while the playback connection and
    // its pacer come as a pair only when mode is not 0. A null GetPlayback() is therefore how the
    // request methods below recognise a session of mode 0.
    m_pControl = new CZyviControl(this);
    if (mode != 0) {
        m_pPlayback = new CZyviPlaybackConn(this);
        m_pPacer = new CPBControl(this);
    }
    m_pLiveVideo = new CZyviLiveVideoConn(this);
    m_pLiveAudio = new CZyviLiveAudioConn(this);
}

CZyviSessionEntry::~CZyviSessionEntry() {
    // The connections first, so no network thread produces a result while the
    // notifier goes away. Every socket is closed before any object goes, since
    // the connections call one another.
    if (m_pLiveVideo) m_pLiveVideo->Close();
    if (m_pLiveAudio) m_pLiveAudio->Close();
    if (m_pPlayback) m_pPlayback->Close();
    if (m_pControl) m_pControl->Close();
    // The sender thread sends through the live and playback connections: it
    // has stopped before they go (a request it had taken went on into a
    // connection being deleted).
    if (m_pControl) m_pControl->StopSender();
    // The pacer goes while the control and playback connections still exist, and the notifier goes
    // last, so Notify still has its target during the deletions above it.
    delete m_pLiveVideo;
    m_pLiveVideo = nullptr;
    delete m_pLiveAudio;
    m_pLiveAudio = nullptr;
    delete m_pPacer;
    m_pPacer = nullptr;
    delete m_pControl;
    m_pControl = nullptr;
    delete m_pPlayback;
    m_pPlayback = nullptr;
    DestroyNotifier();
}

// Safe to repeat: a second call finds the notifier and returns TRUE without making another. The
// member is set only once Create has succeeded, so a non-null m_pNotifier always has been created
// on its parent. On failure the entry simply stays without one, and Notify drops what it is given.
BOOL CZyviSessionEntry::CreateNotifier(HWND parent) {
    if (m_pNotifier) return TRUE;
    auto* n = new (std::nothrow) CZyviNotifier(m_pSDK ? m_pSDK->GetHandlerList() : nullptr);
    if (!n) return FALSE;
    if (!n->Create(parent)) {
        delete n;
        return FALSE;
    }
    m_pNotifier = n;
    return TRUE;
}

void CZyviSessionEntry::DestroyNotifier() {
    delete m_pNotifier;
    m_pNotifier = nullptr;
}

// Takes over copy in both branches: it is handed to the notifier, or deleted here when there is
// none. The caller must not touch or delete it after the call.
void CZyviSessionEntry::Notify(DWORD kind, DWORD code, int result, void* data, int length, CZyviResultCopy* copy) {
    if (m_pNotifier) m_pNotifier->Notify(kind, m_nId, code, result, data, length, copy);
    else delete copy;
}

// Asks for the removal of this session without doing it here. Deleting the entry stops its
// connections and sender thread, which a thread belonging to the entry could not do to itself, so
// the work is posted to the main window. The message carries the id and not a pointer: if the
// session is gone by the time it arrives, Disconnect finds nothing and returns 0.
void CZyviSessionEntry::PostDisconnect() {
    HWND main = m_pSDK ? m_pSDK->GetMainWindowHandle() : HWND();
    if (main && IsWindow(main)) PostMessage(main, WM_ZYVI_DISCONNECT, 0, (LPARAM)m_nId);
}

// ---- session map ---------------------------------------------------------------------------------

CZyviSessionMap::~CZyviSessionMap() {
    // Entries still in the map belong to it and are deleted here; an entry removed with Take
    // belongs to the caller instead.
    for (auto& kv : m_map) delete kv.second;
    m_map.clear();
}

// Returns a free id of at least 1, which leaves 0 for Connect to report failure. The search starts
// at m_nNextId and moves that mark only past ids in use: with the mark at 1 and sessions 1 and 2
// open, it steps to 3 and returns 3. Once session 3 is removed the mark is still 3, so the next
// call returns 3 again; an id can thus come back for a new session. After 0x7FFFFFFF the search
// wraps to 1.
long CZyviSessionMap::ChooseId() {
    long candidate = m_nNextId;
    if (candidate < 1) candidate = 1;
    while (m_map.count(candidate)) {
        candidate = candidate >= 0x7FFFFFFF ? 1 : candidate + 1;
        m_nNextId = candidate;
    }
    return candidate;
}

CZyviSessionEntry* CZyviSessionMap::Find(long id) const {
    auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

// Removes the entry from the map without deleting it, so ownership passes to the caller. Later
// lookups of the id fail even while the entry is still being torn down.
CZyviSessionEntry* CZyviSessionMap::Take(long id) {
    auto it = m_map.find(id);
    if (it == m_map.end()) return nullptr;
    CZyviSessionEntry* e = it->second;
    m_map.erase(it);
    return e;
}

// ---- SDK object ------------------------------------------------------------------------------------

CZyviSDK::CZyviSDK() : m_pSessions(new CZyviSessionMap) {}

CZyviSDK::~CZyviSDK() {
    // The sessions go before the map and before the main window, because an entry being closed can
    // still ask this object for its window in PostDisconnect.
    DisconnectAll();
    delete m_pSessions;
    m_pSessions = nullptr;
    CloseFilePlay();
    if (m_hMainWnd && IsWindow(m_hMainWnd)) {
        // With the pointer cleared, messages handled during DestroyWindow find no object and
        // MainWndProc does not call into one that is half destroyed.
        SetWindowLongPtr(m_hMainWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hMainWnd);
    }
    m_hMainWnd = HWND();
}

void CZyviSDK::SetUID(const char* uid) {
    if (!uid) return;
    // Clearing the whole buffer and copying at most its size less one keeps the text terminated; a
    // longer uid is cut. A null uid leaves the earlier one in place.
    memset(m_szUID, 0, sizeof m_szUID);
    strncpy(m_szUID, uid, sizeof m_szUID - 1);
}

// The mode is only stored, and takes effect for sessions opened by later Connect calls; open
// sessions keep the connections they were built with. It is stored even when the file player
// cannot be made and 0 is returned. The player needs the parent window to be set beforehand, is
// created once and kept by repeated calls; passing filePlay as 0 does not remove it, CloseFilePlay
// does.
int CZyviSDK::InitSDKOption(int mode, int filePlay) {
    m_nMode = mode;
    if (filePlay) {
        if (!m_hParentWnd) return 0;
        if (!m_pFilePlayer) {
            auto* p = new (std::nothrow) CZyviFilePlayer(this, m_hParentWnd);
            if (!p) return 0;
            HWND main = GetMainWindow();
            if (main) p->CreateNotifier(main);
            m_pFilePlayer = p;
        }
    }
    return 1;
}

void CZyviSDK::CloseFilePlay() {
    delete m_pFilePlayer;
    m_pFilePlayer = nullptr;
}

// Each file playback call goes straight to the player and returns 0 when there is none, that is
// before InitSDKOption has made it or after CloseFilePlay.
int CZyviSDK::GetFileTimelineInfo(const char* path, unsigned int format) {
    return m_pFilePlayer ? m_pFilePlayer->GetFileTimelineInfo(path, format) : 0;
}
int CZyviSDK::FilePlayStart(ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end, ZYVI_TIME position) {
    return m_pFilePlayer ? m_pFilePlayer->FilePlayStart(set1, set2, start, end, position) : 0;
}
int CZyviSDK::FilePlayStop() { return m_pFilePlayer ? m_pFilePlayer->FilePlayStop() : 0; }
int CZyviSDK::FilePlayVideoControl(unsigned int control, unsigned int speed, ZYVI_TIME gotoTime) {
    return m_pFilePlayer ? m_pFilePlayer->FilePlayVideoControl(control, speed, gotoTime) : 0;
}
int CZyviSDK::FilePlaySingleChannel(unsigned char channel) {
    return m_pFilePlayer ? m_pFilePlayer->FilePlaySingleChannel(channel) : 0;
}
int CZyviSDK::FilePlaySetUnpaced(BOOL unpaced) {
    if (!m_pFilePlayer) return 0;
    m_pFilePlayer->SetUnpaced(unpaced);
    return 1;
}

// Creates the window on first use and again if the stored handle no longer names a window. The
// class is registered once per process, because all SDK objects share it; which object a window
// serves is held in its user data. The thread that makes the creating call owns the window and has
// to pump messages for posted disconnects and timer ticks to be handled.
HWND CZyviSDK::GetMainWindow() {
    if (m_hMainWnd && IsWindow(m_hMainWnd)) return m_hMainWnd;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &CZyviSDK::MainWndProc;
        wc.lpszClassName = kMainWindowClass;
        RegisterClass(&wc);
    });
    // A hidden window that only handles messages: it is listed nowhere.
    HWND h = CreateWindowEx(0, kMainWindowClass, kMainWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU(), HINSTANCE(),
                            nullptr);
    if (!h) return HWND();
    // The user data can only be set once the window exists, so messages sent during CreateWindowEx
    // reach MainWndProc with a null object. That is why it tests self before each use.
    SetWindowLongPtr(h, GWLP_USERDATA, (LONG_PTR)this);
    m_hMainWnd = h;
    return h;
}

LRESULT CALLBACK CZyviSDK::MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CZyviSDK*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_ZYVI_DISCONNECT:
        // Only wParam 0, as PostDisconnect sends it, is acted on; lParam holds the session id.
        if (self && wParam == 0) self->Disconnect((long)lParam);
        return 0;
    case WM_TIMER:
        if (self && wParam == ZYVI_TIMER_CHECK_LIVE) self->CheckLiveStream();
        return 0;
    case WM_DESTROY: KillTimer(hwnd, ZYVI_TIMER_CHECK_LIVE); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void CZyviSDK::AddHandler(CZyviMessageHandler* handler) { m_handlers.Add(handler); }
void CZyviSDK::RemoveHandler(CZyviMessageHandler* handler) { m_handlers.Remove(handler); }

// Traces, for each session that asked for live mode, the requested word beside the received one,
// so a difference shows which bits were asked for but not delivered. The list keeps ids of
// sessions that have since gone, so an id the map does not know is skipped.
void CZyviSDK::CheckLiveStream() {
    for (long id : m_arrLiveSessions) {
        if (id <= 0) continue;
        CZyviSessionEntry* e = m_pSessions->Find(id);
        CZyviLiveVideoConn* v = e ? e->GetLiveVideo() : nullptr;
        if (!v) continue;
        SYSTEMTIME t;
        GetLocalTime(&t);
        char now[16];
        snprintf(now, sizeof now, "%02u:%02u:%02u", (unsigned)t.wHour, (unsigned)t.wMinute, (unsigned)t.wSecond);
        DWORD received = v->TakeReceivedWord();
        CConsole::Trace("%s --- Req=0x%08X, RECV=0x%08X \n", now, v->GetRequestedWord(), received);
    }
}

// ---- connection and login ----------------------------------------------------------------------------

long CZyviSDK::Connect(const CString& address, unsigned short port, const CString& user, const CString& password) {
    long id = m_pSessions->ChooseId();
    auto* entry = new (std::nothrow) CZyviSessionEntry(id, this, m_nMode);
    if (!entry) return 0;
    // The entry is in the map and has its notifier before Open starts, so a result or disconnect
    // arriving early already finds its session. If Open fails, the entry is taken out again and
    // deleted, which frees everything made so far.
    m_pSessions->Insert(id, entry);
    HWND main = GetMainWindow();
    if (main) entry->CreateNotifier(main);
    CConsole::Trace("CZyviSDK::Connect [%ld] %s:%u \n", id, (const char*)address, (unsigned)port);
    if (!entry->GetControl()->Open(address, port, user, password)) {
        delete m_pSessions->Take(id);
        return 0;
    }
    return id;
}

long CZyviSDK::Connect(const char* address, unsigned short port, const char* user, const char* password) {
    return Connect(CString(address), port, CString(user), CString(password));
}

int CZyviSDK::Disconnect(long session) {
    CZyviSessionEntry* e = m_pSessions->Find(session);
    if (!e) return 0;
    // The result has to be kept in r, since RemoveSession deletes the entry and its control
    // connection.
    int r = e->GetControl()->Disconnect();
    RemoveSession(session);
    return r;
}

void CZyviSDK::RemoveSession(long session) {
    CZyviSessionEntry* e = m_pSessions->Take(session);
    delete e;  // stops the connections, then frees the notifier and its undelivered results
}

void CZyviSDK::DisconnectAll() {
    if (!m_pSessions) return;
    // Works on a copy of the map, because Take erases from the original and would invalidate the
    // iterator of a loop running over it. Unlike Disconnect, this does not call Disconnect on the
    // control connections; the entry's destructor closes them.
    std::map<long, CZyviSessionEntry*> all = m_pSessions->Entries();
    for (auto& kv : all) delete m_pSessions->Take(kv.first);
}

// The common way for requests that need the control connection up: an unknown session or a closed
// connection gives FALSE and nothing is queued. Callers without arguments rely on the defaults for
// args and argSize.
BOOL CZyviSDK::QueueControl(long session, DWORD command, const void* args, unsigned argSize) {
    CZyviSessionEntry* e = m_pSessions->Find(session);
    if (!e || !e->GetControl()->IsConnected()) return FALSE;
    return e->GetControl()->PushRequest(command, args, argSize);
}

int CZyviSDK::InitLiveMode(long session) {
    if (!m_pSessions->Find(session)) return 0;
    // The session is listed once however often this is called, so CheckLiveStream traces it once
    // per tick. It is added before the request is queued and stays listed even if queuing fails.
    bool known = false;
    for (long id : m_arrLiveSessions)
        if (id == session) known = true;
    if (!known) m_arrLiveSessions.Add(session);
    return QueueControl(session, ZyviCmd::InitLiveMode);
}

int CZyviSDK::AdvancedLoginInfo(long session, unsigned int kind, void* data) {
    ZYVI_ARG_ADVANCED_LOGIN a{};
    a.dwKind = kind;
    // The data byte is read only for kind 1; for other kinds, or with a null pointer, the block
    // carries 0 from its initialisation.
    if (kind == 1 && data) a.byData = *static_cast<const BYTE*>(data);
    return QueueControl(session, ZyviCmd::AdvancedLogin, &a, sizeof a);
}

int CZyviSDK::GetKessimorConnInfo(long session) { return QueueControl(session, ZyviCmd::SetupDbConn); }

int CZyviSDK::KessimorInfoChanged(long session, unsigned int a, unsigned int type, unsigned int b) {
    ZYVI_ARG_SETUP_CHANGED v{a, type, b};
    return QueueControl(session, ZyviCmd::SetupChanged, &v, sizeof v);
}

int CZyviSDK::NVRShutdown(long session, unsigned char mode) {
    return QueueControl(session, ZyviCmd::Shutdown, &mode, 1);
}

// ---- information ----------------------------------------------------------------------------------------

static int InfoRequest(CZyviSDK* sdk, long session, DWORD command, BOOL chain) {
    CZyviSessionEntry* e = sdk->FindSession(session);
    if (!e || !e->GetControl()->IsConnected()) return 0;
    e->GetControl()->SetDeviceInfoChain(chain);
    return e->GetControl()->PushRequest(command);
}

int CZyviSDK::GetCameraInfo(long s) { return InfoRequest(this, s, ZyviCmd::CameraInfo, FALSE); }
int CZyviSDK::GetDeviceInformation(long s) { return InfoRequest(this, s, ZyviCmd::CameraInfo, TRUE); }
int CZyviSDK::GetDigitalInputInfo(long s) { return InfoRequest(this, s, ZyviCmd::DigitalInputInfo, FALSE); }
int CZyviSDK::GetDigitalOutputInfo(long s) { return InfoRequest(this, s, ZyviCmd::DigitalOutputInfo, FALSE); }
int CZyviSDK::GetAudioInputInfo(long s) { return InfoRequest(this, s, ZyviCmd::AudioInputInfo, FALSE); }
int CZyviSDK::GetAudioOutputInfo(long s) { return InfoRequest(this, s, ZyviCmd::AudioOutputInfo, FALSE); }
int CZyviSDK::GetServerTimeInformation(long s) { return QueueControl(s, ZyviCmd::ServerTime); }
int CZyviSDK::GetLiveVideoInfo(long s, unsigned int channel) {
    DWORD ch = channel;
    return QueueControl(s, ZyviCmd::LiveVideoInfo, &ch, sizeof ch);
}
int CZyviSDK::GetChannelStatus(long s) { return QueueControl(s, ZyviCmd::ChannelStatus); }
int CZyviSDK::GetChannelStatusEx(long s) { return QueueControl(s, ZyviCmd::ChannelStatusEx); }

// ---- events ------------------------------------------------------------------------------------------------

int CZyviSDK::SetEventNotifyFilter(long s, unsigned short filter) {
    WORD f = filter;
    return QueueControl(s, ZyviCmd::EventFilter, &f, sizeof f);
}
int CZyviSDK::GetLogSearch(long s, ZYVI_TIME time, unsigned short a, unsigned short b) {
    ZYVI_ARG_LOG_SEARCH v{time, a, b};
    return QueueControl(s, ZyviCmd::LogSearch, &v, sizeof v);
}
int CZyviSDK::LogSearchStop(long s) { return QueueControl(s, ZyviCmd::LogSearchStop); }

// ---- live ----------------------------------------------------------------------------------------------------
// The two start requests have no condition: they wait in the queue until their
// live connection is up. Every other live request needs it connected.

namespace {
struct LiveWords {
    DWORD w[4];
};
// Lays out both sets as four words, the low half ahead of the high half. A set1 with low 5 and
// high 0 and a set2 with low 0 and high 1 become {5, 0, 0, 1}.
LiveWords WordsOf(ZYVI_UINT64 a, ZYVI_UINT64 b) { return LiveWords{{a.dwLow, a.dwHigh, b.dwLow, b.dwHigh}}; }
}  // namespace

int CZyviSDK::GetLiveVideo(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    LiveWords w = WordsOf(set1, set2);
    return e->GetControl()->PushRequest(ZyviCmd::LiveVideoStart, &w, sizeof w);
}
int CZyviSDK::GetLiveAudio(long s, unsigned short channel) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    WORD ch = channel;
    return e->GetControl()->PushRequest(ZyviCmd::LiveAudioStart, &ch, sizeof ch);
}
int CZyviSDK::LiveVideoStop(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e || !e->GetLiveVideo() || !e->GetLiveVideo()->IsConnected()) return 0;
    LiveWords w = WordsOf(set1, set2);
    return e->GetControl()->PushRequest(ZyviCmd::LiveVideoStop, &w, sizeof w);
}
int CZyviSDK::LiveAudioStop(long s, unsigned short channel) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e || !e->GetLiveAudio() || !e->GetLiveAudio()->IsConnected()) return 0;
    WORD ch = channel;
    return e->GetControl()->PushRequest(ZyviCmd::LiveAudioStop, &ch, sizeof ch);
}
namespace {
// Queues one live control request as four words: channel, function, command and value. The
// function number alone tells the wrappers below apart, from 1 for pan and tilt to 7 for tours, so
// the numbers have to stay as they are. It returns 0 unless the live video connection is up.
int QueueLiveControl(CZyviSessionMap* map, long s, DWORD ch, DWORD function, DWORD cmd, DWORD value) {
    CZyviSessionEntry* e = map->Find(s);
    if (!e || !e->GetLiveVideo() || !e->GetLiveVideo()->IsConnected()) return 0;
    DWORD v[4] = {ch, function, cmd, value};
    return e->GetControl()->PushRequest(ZyviCmd::LiveControl, v, sizeof v);
}
}  // namespace
int CZyviSDK::LiveControlPanTilt(long s, unsigned int ch, unsigned int cmd, unsigned short speed) {
    return QueueLiveControl(m_pSessions, s, ch, 1, cmd, speed);
}
int CZyviSDK::LiveControlZoom(long s, unsigned int ch, unsigned int cmd, unsigned short speed) {
    return QueueLiveControl(m_pSessions, s, ch, 2, cmd, speed);
}
int CZyviSDK::LiveControlFocus(long s, unsigned int ch, unsigned int cmd, unsigned short speed) {
    return QueueLiveControl(m_pSessions, s, ch, 3, cmd, speed);
}
int CZyviSDK::LiveControlIris(long s, unsigned int ch, unsigned int cmd) {
    return QueueLiveControl(m_pSessions, s, ch, 4, cmd, 0);
}
int CZyviSDK::LiveControlPreset(long s, unsigned int ch, unsigned int cmd, unsigned short number) {
    return QueueLiveControl(m_pSessions, s, ch, 5, cmd, number);
}
int CZyviSDK::LiveControlRelay(long s, unsigned int relay, int on) {
    // A relay has no channel, so its number travels in the channel word; the command word is 0 and
    // the value word holds the on state.
    return QueueLiveControl(m_pSessions, s, relay, 6, 0, (DWORD)on);
}
int CZyviSDK::LiveControlTour(long s, unsigned int ch, unsigned int cmd, unsigned short number) {
    return QueueLiveControl(m_pSessions, s, ch, 7, cmd, number);
}
int CZyviSDK::LiveStatusRelay(long s, unsigned int relay) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e || !e->GetLiveVideo() || !e->GetLiveVideo()->IsConnected()) return 0;
    DWORD v[3] = {relay, 1, 0};
    return e->GetControl()->PushRequest(ZyviCmd::LiveRelayStatus, v, sizeof v);
}

// ---- recorded video -------------------------------------------------------------------------------------------

int CZyviSDK::GetRecordVideoRange(long s) { return QueueControl(s, ZyviCmd::RecordRange); }

int CZyviSDK::GetRecordVideoRangeMonth(long s, unsigned char ch, unsigned short year, unsigned char month) {
    // The block is zeroed first, so the day goes out as 0; GetRecordVideoRangeDay fills the same
    // block completely.
    ZYVI_ARG_RECORD_DATE d{};
    d.byChannel = ch;
    d.wYear = year;
    d.byMonth = month;
    return QueueControl(s, ZyviCmd::RecordMonth, &d, sizeof d);
}

int CZyviSDK::GetRecordVideoRangeDay(long s, unsigned char ch, unsigned short year, unsigned char month,
                                     unsigned char day) {
    ZYVI_ARG_RECORD_DATE d{};
    d.byChannel = ch;
    d.wYear = year;
    d.byMonth = month;
    d.byDay = day;
    return QueueControl(s, ZyviCmd::RecordDay, &d, sizeof d);
}

int CZyviSDK::GetRecordVideoRangeChannel(long s, unsigned char ch) {
    return QueueControl(s, ZyviCmd::RecordChannelRange, &ch, 1);
}

int CZyviSDK::GetRecordVideoSnapshot(long s, unsigned char ch, ZYVI_TIME time) {
    // The snapshot is put together by the playback connection: a session
    // without one (mode 0) sends nothing.
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e || !e->GetPlayback()) return 0;
    ZYVI_ARG_SNAPSHOT v{};
    v.byChannel = ch;
    v.time = time;
    return QueueControl(s, ZyviCmd::RecordSnapshot, &v, sizeof v);
}

int CZyviSDK::GetTimelineVideoSearch(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME time, unsigned int last) {
    ZYVI_ARG_SEARCH v{set1, set2, time, last};
    return QueueControl(s, ZyviCmd::TimelineVideoSearch, &v, sizeof v);
}
int CZyviSDK::TimelineVideoSearchStop(long s) { return QueueControl(s, ZyviCmd::TimelineVideoSearchStop); }
int CZyviSDK::GetTimelineAudioSearch(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME time, unsigned int last) {
    ZYVI_ARG_SEARCH v{set1, set2, time, last};
    return QueueControl(s, ZyviCmd::TimelineAudioSearch, &v, sizeof v);
}
int CZyviSDK::TimelineAudioSearchStop(long s) { return QueueControl(s, ZyviCmd::TimelineAudioSearchStop); }

// Queues a request that needs the playback connection. If that is up and logged in, the request
// goes straight to the queue. Otherwise it is stored as the pending request first and the connect
// is queued after it, so that the connection cannot come up and find nothing waiting. A return of
// 1 on this second path means stored, not sent; without a control connection no connect is queued
// here.
int CZyviSDK::QueuePlayback(long s, DWORD command, const void* args, unsigned argSize) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    // A session without a playback connection (mode 0) cannot take these requests.
    if (!e || !e->GetPlayback()) return 0;
    CZyviControl* c = e->GetControl();
    // Both tests matter: a connection that is open but not yet logged in still takes the pending
    // path.
    if (e->GetPlayback()->IsConnected() && e->GetPlayback()->IsLoggedIn())
        return c->PushRequest(command, args, argSize);
    // The request waits for the playback connection, which is opened first.
    if (!c->SetPendingRequest(command, args, argSize)) return 0;
    if (c->IsConnected()) {
        Sleep(kPlaybackConnectDelayMs);
        c->PushRequest(ZyviCmd::PlaybackConnect);
    }
    return 1;
}

int CZyviSDK::GetThumbnailVideoSearch(long s, unsigned int ch, ZYVI_TIME start, unsigned int interval,
                                      unsigned int count, unsigned int last) {
    ZYVI_ARG_THUMBNAIL v{ch, start, interval, count, last};
    return QueuePlayback(s, ZyviCmd::ThumbnailSearch, &v, sizeof v);
}
int CZyviSDK::ThumbnailVideoSearchStop(long s) { return QueueControl(s, ZyviCmd::ThumbnailSearchStop); }

int CZyviSDK::PlaybackConnect(long s) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e || !e->GetControl()->IsConnected()) return 0;
    Sleep(kPlaybackConnectDelayMs);
    return e->GetControl()->PushRequest(ZyviCmd::PlaybackConnect);
}

// Returns 1 for any known session, also when playback was not connected, so it can be repeated
// without harm. Only an unknown id gives 0.
int CZyviSDK::PlaybackDisconnect(long s) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    CZyviPlaybackConn* pb = e->GetPlayback();
    if (pb && pb->IsConnected()) {
        e->GetControl()->PushRequest(ZyviCmd::PlaybackDisconnect);
        pb->Close();
    }
    return 1;
}

int CZyviSDK::GetPlaybackVideo(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                               ZYVI_TIME position) {
    ZYVI_ARG_PLAYBACK v{};
    v.set1 = set1;
    v.set2 = set2;
    v.start = start;
    v.end = end;
    v.position = position;
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    // The recorder's version picks both the command and its length: from 1.8 the new command with
    // byFlag 1 and 44 bytes, before that the older one with 40 bytes, the same length
    // GetPlaybackAudio passes.
    bool paced = e->GetControl()->GetVersion() >= ZYVI_VERSION_1_8;
    v.byFlag = paced ? 1 : 0;
    if (paced && e->GetPacer()) {
        DWORD words[4] = {set1.dwLow, set1.dwHigh, set2.dwLow, set2.dwHigh};
        // The pacer learns the sets and the time range before the request is queued, so it is
        // ready when the first recorded data arrives.
        e->GetPacer()->Start(words, start.dwTime, end.dwTime, position.dwTime);
    }
    return QueuePlayback(s, paced ? ZyviCmd::PlaybackVideoNew : ZyviCmd::PlaybackVideo, &v, paced ? 44 : 40);
}

int CZyviSDK::PlaybackVideoStop(long s) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    // The same version test as in GetPlaybackVideo, so a playback is stopped by the command that
    // belongs to the one that started it. The pacer stops before the request goes out.
    if (e->GetControl()->GetVersion() >= ZYVI_VERSION_1_8) {
        if (e->GetPacer()) e->GetPacer()->Stop();
        BYTE one = 1;
        return QueueControl(s, ZyviCmd::PlaybackVideoStopNew, &one, 1);
    }
    return QueueControl(s, ZyviCmd::PlaybackVideoStop);
}

int CZyviSDK::PlaybackVideoControl(long s, unsigned int control, unsigned int speed, ZYVI_TIME gotoTime,
                                   unsigned int channel) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    // From 1.8.0.0 the playback pacer decides what goes to the recorder.
    if (e->GetControl()->GetVersion() >= ZYVI_VERSION_1_8) {
        CPBControl* pacer = e->GetPacer();
        if (!pacer) return 0;
        BYTE keyOnly = 0;
        BOOL pauseFirst = FALSE;
        // The pacer gets the time by address and may replace it. The request below therefore takes
        // the caller's gotoTime but overwrites its dwTime with the value left here.
        DWORD at = gotoTime.dwTime;
        // A single step shows the next picture of the step's channel.
        DWORD ctl = pacer->Control(control, speed, static_cast<WORD>(channel), &at, &keyOnly, &pauseFirst);
        CZyviControl* c = e->GetControl();
        // Zero means the pacer has dealt with the control itself and the recorder need not hear of
        // it. The caller still expects a reply, so one with result 1 is raised here.
        if (!ctl) {
            e->Notify(ZYVI_MSG_REPLY, ZYVI_MSG_PLAYBACK_VIDEO_CONTROL, 1, nullptr, 0);
            return 1;
        }
        ZYVI_ARG_PACED_CONTROL a{};
        a.gotoTime = gotoTime;
        a.gotoTime.dwTime = at;
        a.byKeyFramesOnly = keyOnly;
        // Counted before the pushes, because the sender thread may handle a request before
        // PushRequest has returned. Each push that fails takes its one back: with pauseFirst the
        // count rises by 2, and if only the first push fails it ends 1 higher, matching the one
        // request queued.
        pacer->NoteRequests(pauseFirst ? 2 : 1);
        if (pauseFirst) {
            // The extra request with control 256 has to be queued ahead of the real one. Both use
            // the same block, so only dwGotoControl changes between them.
            a.dwGotoControl = 256;
            if (!c->PushRequest(ZyviCmd::PlaybackPacedControl, &a, sizeof a)) pacer->NoteRequests(-1);
        }
        a.dwGotoControl = ctl;
        const int queued = c->PushRequest(ZyviCmd::PlaybackPacedControl, &a, sizeof a);
        if (!queued) pacer->NoteRequests(-1);
        return queued;
    }
    ZYVI_ARG_PLAYBACK_CONTROL v{control, speed, gotoTime};
    return QueueControl(s, ZyviCmd::PlaybackVideoControl, &v, sizeof v);
}

int CZyviSDK::PlaybackVideoMode(long s, unsigned char mode) { return QueueControl(s, ZyviCmd::PlaybackMode, &mode, 1); }

int CZyviSDK::GetPlaybackAudio(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                               ZYVI_TIME position) {
    ZYVI_ARG_PLAYBACK v{};
    v.set1 = set1;
    v.set2 = set2;
    v.start = start;
    v.end = end;
    v.position = position;
    return QueuePlayback(s, ZyviCmd::PlaybackAudio, &v, 40);
}

int CZyviSDK::PlaybackAudioStop(long s) { return QueueControl(s, ZyviCmd::PlaybackAudioStop); }

int CZyviSDK::GetBackupData(long s, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                            unsigned char kind) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    // Recorders before 1.5 get a block without a kind field, so kind is ignored for them.
    if (e->GetControl()->GetVersion() < ZYVI_VERSION_1_5) {
        ZYVI_ARG_BACKUP_OLD v{set1, set2, start, end};
        return QueuePlayback(s, ZyviCmd::Backup, &v, sizeof v);
    }
    ZYVI_ARG_BACKUP v{};
    v.byKind = kind;
    v.set1 = set1;
    v.set2 = set2;
    v.start = start;
    v.end = end;
    return QueuePlayback(s, ZyviCmd::BackupNew, &v, sizeof v);
}

int CZyviSDK::BackupDataStop(long s) {
    CZyviSessionEntry* e = m_pSessions->Find(s);
    if (!e) return 0;
    // The running mark is cleared before the stop is queued, and also when the control connection
    // is down and QueueControl returns 0.
    e->GetControl()->ClearBackupRunning();
    return QueueControl(s, ZyviCmd::BackupStop);
}
