/*
 * Runs the control connection to a recorder: queues and sends requests, watches the link and turns
 * reply packets into deliveries to the session. After a connect, Hello, its reply, Login and its
 * reply follow one another, and an accepted login starts the keep-alive thread. Requests pass
 * through a queue that one sender thread works off, while keep-alive packets and heartbeat answers
 * bypass it. Replies are parsed with m_csResults held; what they cause is gathered in a
 * PacketOutcome and carried out by HandOn once the lock is released. m_bLinkFailed silences many
 * replies after the link was reported dead.
 */
#include <zyvisdk/ZyviControl.h>

#include <win/cslock.h>
#include <win/thread.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviDelivery.h>
#include <zyvisdk/ZyviDigest.h>
#include <zyvisdk/ZyviLive.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>

#include <cstring>
#include <new>

namespace {
constexpr DWORD kLiveAudioStartDelayMs = 100;
constexpr DWORD kThreadStopWaitMs = 500;
// Also the longest time a request waiting for its connection stays unexamined when nothing new is
// pushed.
constexpr DWORD kSenderIdleWaitMs = 5000;
// One request goes out per pass, so this limits the sender to about 1000 / 10 = 100 requests a
// second.
constexpr DWORD kSenderPassSleepMs = 10;

// Waits for a thread of this connection to end: the bounded wait of the
// protocol, then the platform's stop timeout; threads are never killed.
void JoinThread(HANDLE& h, const char* what) {
    if (!h) return;
    if (WaitForSingleObject(h, kThreadStopWaitMs) != WAIT_OBJECT_0) {
        CConsole::Trace("CZyviControl::%s the thread is late in stopping \n", what);
        if (WaitForSingleObject(h, zyv::ThreadStopTimeout()) != WAIT_OBJECT_0)
            CConsole::Trace("CZyviControl::%s the thread did not stop \n", what);
    }
    CloseHandle(h);
    h = nullptr;
}

template <class T>
CZyviResultCopy* CopyOf(const T& value) {
    auto* c = new (std::nothrow) CZyviResultCopyOf<T>;
    if (c) c->value = value;
    return c;
}

// The record holds pointers into the arrays beside it, so record and arrays must live and die
// together; the receiver gets the record's address.
struct DeviceInformationCopy : CZyviResultCopy {
    CZyviChannelInfoArray arrays[5];
    ZYVI_DEVICE_INFORMATION record{};
    void* Data() override { return &record; }
};

// A record's bytes, taken while the result storage is locked.
struct BytesCopy : CZyviResultCopy {
    BYTE* bytes = nullptr;
    ~BytesCopy() override { delete[] bytes; }
    // The caller must pass a positive length. On false there are no bytes and the object is good
    // for nothing but deletion.
    bool Assign(const void* data, int length) {
        bytes = new (std::nothrow) BYTE[length];
        if (bytes) memcpy(bytes, data, length);
        return bytes != nullptr;
    }
    void* Data() override { return bytes; }
};

// The receiver gets the address of the first array and reaches the other slots by counting on from
// it, which is why they lie in one plain array.
struct AudioSearchCopy : CZyviResultCopy {
    CZyviSearchArray arrays[ZYVI_AUDIO_SEARCH_SLOTS];
    void* Data() override { return &arrays[0]; }
};

[[maybe_unused]] const DWORD kInfoCodes[5] = {ZYVI_MSG_CAMERA_INFORMATION, ZYVI_MSG_DIGITAL_INPUT_INFORMATION,
                                              ZYVI_MSG_DIGITAL_OUTPUT_INFORMATION, ZYVI_MSG_AUDIO_INPUT_INFORMATION,
                                              ZYVI_MSG_AUDIO_OUTPUT_INFORMATION};
// The order must follow the kinds kCamera to kAudioOutput: OnInfoReply takes entry kind + 1 as the
// next request of the device information chain.
const DWORD kInfoRequests[5] = {ZyviCmd::CameraInfo, ZyviCmd::DigitalInputInfo, ZyviCmd::DigitalOutputInfo,
                                ZyviCmd::AudioInputInfo, ZyviCmd::AudioOutputInfo};
}  // namespace

CZyviControl::CZyviControl(CZyviSessionEntry* session) : m_pSession(session) {
    InitializeCriticalSection(&m_csPending);
    InitializeCriticalSection(&m_csQueue);
    InitializeCriticalSection(&m_csResults);
    // The requests are not the queue's to delete: SendNextRequest and ClearRequests free them
    // together with their arguments.
    m_queue.SetAutoDelete(FALSE);
    // Both events are manual-reset. The queue event stays set while there may be more to send, and
    // the stop event stays set until StartKeepAliveThread resets it.
    m_hQueueEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hKeepAliveStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Comes after the critical sections are made, because Reset enters all three.
    Reset();
}

CZyviControl::~CZyviControl() {
    Close();  // no receive callback after this
    Reset();
    // Both threads are waited for before the critical sections go, and each event is closed after
    // the thread that waits on it.
    CloseSenderThread();
    if (m_hQueueEvent) CloseHandle(m_hQueueEvent);
    CloseKeepAliveThread();
    if (m_hKeepAliveStop) CloseHandle(m_hKeepAliveStop);
    {
        CCriticalSectionLock lock(&m_csPending);
        delete[] m_pPendingArgs;
        m_pPendingArgs = nullptr;
    }
    DeleteCriticalSection(&m_csResults);
    DeleteCriticalSection(&m_csQueue);
    DeleteCriticalSection(&m_csPending);
}

// ---- life cycle ----------------------------------------------------------------------------

void CZyviControl::Reset() {
    m_strUser.Empty();
    m_strPassword.Empty();
    m_bHeartbeatSeen = 0;
    m_bLinkFailed = 0;
    m_bBackupRunning = 0;
    m_bRangeRequested = 0;
    m_bDeviceInfoChain = 0;
    // Version 0 is below every version test, so requests that need a newer recorder are refused
    // until a login reply has set the real one.
    m_dwVersion = 0;
    m_dwLastCounter = 0;
    // Starts as changed, so that the first repeated heartbeat counter is tolerated and the second
    // one in a row is reported.
    m_bCounterChanged = 1;
    m_nLiveVideoPort = m_nLiveAudioPort = 0;
    {
        CCriticalSectionLock lock(&m_csResults);
        memset(&m_loginInfo, 0, sizeof m_loginInfo);
        for (auto& a : m_arrInfo) a.RemoveAll();
        memset(&m_deviceInfo, 0, sizeof m_deviceInfo);
        m_arrStatusEx.RemoveAll();
        m_arrLog.RemoveAll();
        m_arrVideoSearch.RemoveAll();
        for (auto& a : m_arrAudioSearch) a.RemoveAll();
        memset(m_audioChannels, 0, sizeof m_audioChannels);
    }
    {
        CCriticalSectionLock lock(&m_csPending);
        delete[] m_pPendingArgs;
        m_pPendingArgs = nullptr;
        m_dwPendingCommand = 0;
        m_nPendingArgSize = 0;
    }
    ClearRequests();
}

BOOL CZyviControl::Open(const char* host, WORD port, const char* user, const char* password) {
    if (!IsValidObject() || !host) return FALSE;
    // Has to come before the credentials are stored, since Reset empties them, and before the
    // sender starts, since it also clears the queue.
    Reset();
    m_bClosing = 0;
    // The sender must be there before the connect completes: OnConnect merely queues Hello, and
    // without the thread nobody would send it.
    StartSenderThread();
    m_strUser = user ? user : "";
    m_strPassword = password ? password : "";
    // A failed connect leaves the sender thread running on an empty queue; the next Open takes it
    // up again.
    if (!Connect(host, port)) {
        m_strUser.Empty();
        m_strPassword.Empty();
        return FALSE;
    }
    return TRUE;
}

BOOL CZyviControl::Disconnect() {
    // The live and playback connections belong to the session; they are closed first.
    m_bClosing = 1;
    // Each live connection is told to close by a request on its own socket, sent directly because
    // a queued one would come after the Close.
    CZyviLiveAudioConn* audio = m_pSession ? m_pSession->GetLiveAudio() : nullptr;
    CZyviLiveVideoConn* video = m_pSession ? m_pSession->GetLiveVideo() : nullptr;
    if (audio && audio->IsConnected()) {
        audio->SendRequest(ZyviCmd::LiveAudioClose, nullptr, 0);
        audio->Close();
    }
    if (video && video->IsConnected()) {
        video->SendRequest(ZyviCmd::LiveClose, nullptr, 0);
        video->Close();
    }
    CZyviPlaybackConn* playback = m_pSession ? m_pSession->GetPlayback() : nullptr;
    if (playback && playback->IsConnected()) {
        // The notice for the playback connection travels over the control connection, so it has to
        // go out before the control socket is closed below.
        SendHeaderOnly(ZyviCmd::PlaybackDisconnect);
        playback->Close();
    }
    if (HasSocket()) Close();
    // Lowers the flag and wakes the sender but does not wait for it, because this method can run
    // on the sender thread itself, through a queued CloseSession.
    m_bSenderRunning = 0;
    if (m_hQueueEvent) SetEvent(m_hQueueEvent);
    return TRUE;
}

void CZyviControl::StartLiveConnections() {
    // On the receive thread, from the live-mode reply; the results of the
    // connects arrive as the live connections' own deliveries.
    CZyviLiveVideoConn* video = m_pSession ? m_pSession->GetLiveVideo() : nullptr;
    if (!video) return;
    CString host = GetHost();
    video->Start(host, m_nLiveVideoPort, m_strUser, m_strPassword);
    Sleep(kLiveAudioStartDelayMs);
    // The session needs no second test, since the video connection came from it. Audio is started
    // whatever became of the video start.
    CZyviLiveAudioConn* audio = m_pSession->GetLiveAudio();
    if (audio) audio->Start(host, m_nLiveAudioPort, m_strUser, m_strPassword);
}

// While this connection parses a packet the wish is just noted, and HandOn posts it as its last
// step; on other paths it goes to the session at once.
void CZyviControl::PostDisconnect() {
    if (s_pOutcome && s_pOutcomeOwner == this) s_pOutcome->postDisconnect = TRUE;  // after the packet's deliveries
    else if (m_pSession) m_pSession->PostDisconnect();
}

// One per thread, so that a delivery from the sender or keep-alive thread is not mixed into the
// packet the receive thread is parsing. The owner tells apart two controls that meet on the same
// thread.
thread_local CZyviControl::PacketOutcome* CZyviControl::s_pOutcome = nullptr;
thread_local const CZyviControl* CZyviControl::s_pOutcomeOwner = nullptr;

// Takes over the copy on every path: it is stored for HandOn, passed on to Notify or deleted, so
// the caller must not touch it afterwards. During a packet the delivery is held back, otherwise it
// goes to the session directly.
void CZyviControl::Deliver(DWORD kind, DWORD code, int result, void* data, int length, CZyviResultCopy* copy) {
    if (s_pOutcome && s_pOutcomeOwner == this) {
        // The data usually lies in members guarded by m_csResults, which is free again by the time
        // of the delivery, so the bytes are copied now. Length 0 marks data that is not a block of
        // bytes and is passed on as it is.
        if (!copy && data && length > 0) {
            auto* bytes = new (std::nothrow) BytesCopy;
            if (bytes && bytes->Assign(data, length)) {
                copy = bytes;
            } else {
                delete bytes;
                data = nullptr;  // as a copy that could not be made
            }
        }
        try {
            // When there is a copy, the receiver gets the copy's own data in place of the member's
            // address.
            s_pOutcome->deliveries.push_back(PendingDelivery{kind, code, result, copy ? copy->Data() : data, copy});
        } catch (const std::bad_alloc&) {
            // Without memory for the list entry this one delivery is dropped, and the copy with
            // it; the exception does not leave the parser.
            delete copy;
        }
        return;
    }
    if (m_pSession) m_pSession->Notify(kind, code, result, data, length, copy);
    else delete copy;
}

// On success the result is 1 and the data goes along; on failure the result is the recorder's
// status and there is no data. Callers may therefore pass a member that a failed reply has not
// filled.
void CZyviControl::DeliverReply(DWORD code, DWORD status, void* data, int length, CZyviResultCopy* copy) {
    if (status == ZYVI_STATUS_OK) {
        Deliver(ZYVI_MSG_REPLY, code, 1, data, length, copy);
    } else {
        delete copy;
        Deliver(ZYVI_MSG_ERROR, code, (int)status);
    }
}

// ---- threads --------------------------------------------------------------------------------

BOOL CZyviControl::StartSenderThread() {
    if (m_hSenderThread) {
        // A wait of zero just asks whether the thread has ended. One that is still alive gets its
        // flag raised again, since Disconnect may have lowered it without waiting.
        if (WaitForSingleObject(m_hSenderThread, 0) != WAIT_OBJECT_0) {
            m_bSenderRunning = 1;
            return TRUE;
        }
        CloseHandle(m_hSenderThread);
        m_hSenderThread = nullptr;
    }
    // Must be set before the thread exists: SenderLoop tests it first and would end at once.
    m_bSenderRunning = 1;
    m_hSenderThread = CreateThread(nullptr, 0, &CZyviControl::SenderThreadProc, this, 0, nullptr);
    if (!m_hSenderThread) m_bSenderRunning = 0;
    return m_hSenderThread != nullptr;
}

void CZyviControl::CloseSenderThread() {
    m_bSenderRunning = 0;
    if (m_hQueueEvent) SetEvent(m_hQueueEvent);
    // On the sender thread itself a join would wait for its own end until both timeouts ran out.
    // The handle stays open, so that a later call from another thread or StartSenderThread can
    // settle it.
    if (m_hSenderThread && GetThreadId(m_hSenderThread) == GetCurrentThreadId()) return;
    JoinThread(m_hSenderThread, "CloseSenderThread");
}

BOOL CZyviControl::StartKeepAliveThread() {
    // Ends an earlier keep-alive thread first. That also leaves the stop event set, hence the
    // reset that follows; without it the new loop would stop at its first wait.
    CloseKeepAliveThread();
    ResetEvent(m_hKeepAliveStop);
    m_bKeepAliveRunning = 1;
    m_hKeepAliveThread = CreateThread(nullptr, 0, &CZyviControl::KeepAliveThreadProc, this, 0, nullptr);
    if (!m_hKeepAliveThread) m_bKeepAliveRunning = 0;
    return m_hKeepAliveThread != nullptr;
}

void CZyviControl::CloseKeepAliveThread() {
    m_bKeepAliveRunning = 0;
    if (m_hKeepAliveStop) SetEvent(m_hKeepAliveStop);
    // The thread cannot wait for its own end; it leaves its loop through the flag and the event
    // set above.
    if (m_hKeepAliveThread && GetThreadId(m_hKeepAliveThread) == GetCurrentThreadId()) return;
    JoinThread(m_hKeepAliveThread, "CloseKeepAliveThread");
}

DWORD WINAPI CZyviControl::SenderThreadProc(LPVOID p) {
    static_cast<CZyviControl*>(p)->SenderLoop();
    return 0;
}

DWORD WINAPI CZyviControl::KeepAliveThreadProc(LPVOID p) {
    static_cast<CZyviControl*>(p)->KeepAliveLoop();
    return 0;
}

void CZyviControl::SenderLoop() {
    while (m_bSenderRunning) {
        WaitForSingleObject(m_hQueueEvent, kSenderIdleWaitMs);
        if (!m_bSenderRunning) break;
        // The push count is read before the queue is searched. If it is 7 here and a push during
        // the search makes it 8, the event stays set and the next pass finds the new request.
        DWORD seq;
        {
            CCriticalSectionLock lock(&m_csQueue);
            seq = m_nPushSequence;
        }
        // Zero also comes back when every queued request waits for its connection. The event is
        // then reset, and they are looked at again after the next push or the idle wait, instead
        // of every 10 ms.
        if (SendNextRequest() == 0) {
            // Reset only when nothing was pushed meanwhile, so a new request
            // is never left waiting for the idle wake-up.
            CCriticalSectionLock lock(&m_csQueue);
            if (seq == m_nPushSequence) ResetEvent(m_hQueueEvent);
        }
        Sleep(kSenderPassSleepMs);
    }
}

// Sends a keep-alive packet per interval and, once the watch time is full, checks whether a
// heartbeat arrived in that window. The check falls on a whole number of intervals: with 10 s and
// a watch time of 25 s it comes after the third packet, at 30 s.
void CZyviControl::KeepAliveLoop() {
    DWORD elapsed = 0;
    // Both times are read once, so a change takes effect when the thread is next started.
    const DWORD interval = m_nKeepAliveMs;
    const DWORD watch = m_nWatchMs;
    while (m_bKeepAliveRunning) {
        DWORD w = WaitForSingleObject(m_hKeepAliveStop, interval);
        // The stop event, or a failed wait, ends the loop; a timeout is the normal beat.
        if (w != WAIT_TIMEOUT) break;
        SendHeaderOnly(ZyviCmd::KeepAlive);
        elapsed += interval;
        if (elapsed >= watch) {
            if (!m_bHeartbeatSeen && !m_bLinkFailed) {
                // Set before the delivery so that the loss is reported once; OnHeartbeat tests the
                // same flag before reporting a stalled counter. The connection is not closed here.
                m_bLinkFailed = 1;
                CConsole::Trace("CZyviControl::KeepAliveLoop [%ld] no heartbeat \n",
                                m_pSession ? m_pSession->GetId() : 0L);
                Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_SYSTEM, (int)ZYVI_RESULT_NO_HEARTBEAT);
            }
            // Opens a new window: OnHeartbeat has to raise the flag again before the next check.
            m_bHeartbeatSeen = 0;
            elapsed = 0;
        }
        Sleep(0);
    }
}

// ---- request queue ------------------------------------------------------------------------------

BOOL CZyviControl::PushRequest(DWORD command, const void* args, unsigned argSize) {
    auto* r = new (std::nothrow) ZYVI_REQUEST;
    if (!r) return FALSE;
    r->dwCommand = command;
    if (args && argSize) {
        r->pArgs = new (std::nothrow) BYTE[argSize];
        if (!r->pArgs) {
            delete r;
            return FALSE;
        }
        memcpy(r->pArgs, args, argSize);
        r->nArgSize = argSize;
    }
    {
        CCriticalSectionLock lock(&m_csQueue);
        m_queue.AddTail(r);
        // Counted under the same lock as the insertion, so SenderLoop cannot see one without the
        // other when it decides about resetting the event.
        ++m_nPushSequence;
    }
    // Signalled after the request is in the queue; the other way round the sender could wake, find
    // nothing and reset the event.
    SetEvent(m_hQueueEvent);
    return TRUE;
}

void CZyviControl::ClearRequests() {
    CCriticalSectionLock lock(&m_csQueue);
    while (ZYVI_REQUEST* r = m_queue.TakeHead()) {
        delete[] r->pArgs;
        delete r;
    }
}

int CZyviControl::GetQueuedCount() {
    CCriticalSectionLock lock(&m_csQueue);
    return m_queue.GetCount();
}

// A snapshot for one search of the queue. The connections can change right after it, which is why
// SendNextRequest tests again before it sends.
CZyviControl::ConnectionsUp CZyviControl::LookAtConnections() const {
    ConnectionsUp up;
    CZyviLiveVideoConn* v = m_pSession ? m_pSession->GetLiveVideo() : nullptr;
    CZyviLiveAudioConn* a = m_pSession ? m_pSession->GetLiveAudio() : nullptr;
    CZyviPlaybackConn* pb = m_pSession ? m_pSession->GetPlayback() : nullptr;
    up.video = v && v->IsConnected() && v->IsLoggedIn();
    up.audio = a && a->IsConnected() && a->IsLoggedIn();
    up.playback = pb && pb->IsLoggedIn();
    return up;
}

// Names the requests that need a logged-in live or playback connection. The rest may go at any
// time, among them LiveLogin, which would otherwise wait for the very login it brings about.
bool CZyviControl::MustWait(DWORD command, const ConnectionsUp& up) {
    switch (command) {
    case ZyviCmd::LiveVideoStart:
    case ZyviCmd::LiveVideoStop:
    case ZyviCmd::LiveControl:
    case ZyviCmd::LiveRelayStatus: return !up.video;
    case ZyviCmd::LiveAudioStart:
    case ZyviCmd::LiveAudioStop: return !up.audio;
    case ZyviCmd::Backup:
    case ZyviCmd::BackupStop:
    case ZyviCmd::BackupNew: return !up.playback;
    default: return false;
    }
}

// Returns 1 when a request was taken off the queue and dealt with, even if it was dropped in doing
// so, and 0 when nothing could go. SenderLoop relies on the 0 to stop polling.
int CZyviControl::SendNextRequest() {
    // The first request that can go now. Those that wait for their connection
    // keep their places and their order without holding up the ones behind
    // them: the login of that very connection may be among those (a wall's
    // tiles ask for their channels before the live connection is up, one
    // request each).
    ZYVI_REQUEST* r = nullptr;
    {
        CCriticalSectionLock lock(&m_csQueue);
        const ConnectionsUp up = LookAtConnections();
        for (ZYVI_REQUEST* q = m_queue.GetHead(); q && !r; q = m_queue.GetNext(q))
            if (!MustWait(q->dwCommand, up)) r = q;
        // Unlinks the request without deleting it; from here on this method owns it and its
        // arguments.
        if (r) m_queue.Remove(r, FALSE);
    }
    if (!r) return 0;
    DWORD cmd = r->dwCommand;
    BYTE* args = r->pArgs;
    unsigned argSize = r->nArgSize;
    // The arguments outlive the request object: they are freed at the end or go back into the
    // queue through putBack.
    delete r;

    // A connection that went away since the look: the request waits again,
    // first in the queue.
    auto putBack = [&]() {
        auto* back = new (std::nothrow) ZYVI_REQUEST;
        if (!back) {
            delete[] args;
            return 0;
        }
        back->dwCommand = cmd;
        back->pArgs = args;
        back->nArgSize = argSize;
        CCriticalSectionLock lock(&m_csQueue);
        m_queue.AddHead(back);
        return 0;
    };

    switch (cmd) {
    case ZyviCmd::LiveVideoStart:
    case ZyviCmd::LiveVideoStop:
    case ZyviCmd::LiveControl:
    case ZyviCmd::LiveRelayStatus: {
        // They wait here until the live video connection has logged in (a
        // request sent before the login would be refused by the recorder).
        CZyviLiveVideoConn* v = m_pSession ? m_pSession->GetLiveVideo() : nullptr;
        if (!v || !v->IsConnected() || !v->IsLoggedIn()) return putBack();
        v->SendRequest(cmd, args, argSize);
        break;
    }
    case ZyviCmd::LiveAudioStart:
    case ZyviCmd::LiveAudioStop: {
        CZyviLiveAudioConn* a = m_pSession ? m_pSession->GetLiveAudio() : nullptr;
        if (!a || !a->IsConnected() || !a->IsLoggedIn()) return putBack();
        a->SendRequest(cmd, args, argSize);
        break;
    }
    case ZyviCmd::Backup:
    case ZyviCmd::BackupStop:
    case ZyviCmd::BackupNew: {
        // They wait until the playback connection has logged in.
        CZyviPlaybackConn* pb = m_pSession ? m_pSession->GetPlayback() : nullptr;
        if (!pb || !pb->IsLoggedIn()) return putBack();
        // A stop leaves the index lists and the running flag alone; the two commands that start a
        // backup clear the lists before the new stream can arrive.
        if (cmd != ZyviCmd::BackupStop) {
            pb->ClearIndexLists();
            // The recorder starts the stream on the playback connection as it
            // answers here: a flag raised only by the answer, read on the other
            // connection's thread, would lose the stream's first packets. A
            // refusal lowers it again.
            m_bBackupRunning = 1;
        }
        SendControlRequest(cmd, args, argSize);
        break;
    }
    case ZyviCmd::LiveLogin:
    case ZyviCmd::LiveClose: {
        CZyviLiveVideoConn* v = m_pSession ? m_pSession->GetLiveVideo() : nullptr;
        // Not put back when the connection is down: neither a login nor a close is kept for a
        // later connection.
        if (v && v->IsConnected()) v->SendRequest(cmd, args, argSize);
        break;
    }
    case ZyviCmd::LiveAudioClose: {
        CZyviLiveAudioConn* a = m_pSession ? m_pSession->GetLiveAudio() : nullptr;
        if (a && a->IsConnected()) a->SendRequest(cmd, args, argSize);
        break;
    }
    // Runs on the sender thread. Disconnect lowers the running flag, so the loop ends after this
    // request.
    case ZyviCmd::CloseSession: Disconnect(); break;
    default:
        // A command for which the argument size comes back negative is dropped without a delivery.
        if (ZyviArgumentSize(cmd) >= 0) SendControlRequest(cmd, args, argSize);
        break;
    }
    delete[] args;
    return 1;
}

// Goes straight to the socket. It is called from the keep-alive thread and while a heartbeat is
// parsed, so Send is reached from more than the sender thread.
void CZyviControl::SendHeaderOnly(DWORD command) {
    CZyviPacketWriter w(command, 0);
    if (w.IsValid()) Send(w.Data(), (int)w.Size());
}

// Builds and sends one packet on the control connection, first clearing the stored results that
// the reply will fill. TRUE means the packet was built and given to Send; what the recorder makes
// of it arrives as a delivery.
BOOL CZyviControl::SendControlRequest(DWORD command, const BYTE* args, unsigned argSize) {
    using namespace ZyviCmd;
    const DWORD version = m_dwVersion;
    // The recorder is not asked when its version is too low; the refusal is delivered from here as
    // if it had answered.
    if (command == AdvancedLogin && version < ZYVI_VERSION_1_7) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_ADVANCED_LOGIN, (int)ZYVI_RESULT_NEEDS_NEWER_NVR);
        return FALSE;
    }
    if (command == ChannelStatusEx && version < ZYVI_VERSION_1_8) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_CHANNEL_STATUS_EX, (int)ZYVI_RESULT_NEEDS_NEWER_NVR);
        return FALSE;
    }
    // Newer recorders get the other camera command. Both replies end in OnInfoReply with the
    // camera kind, so the receiver sees no difference.
    if (command == CameraInfo && version >= ZYVI_VERSION_1_9) command = CameraInfoNew;

    // Declared outside the locked block because args points at it until the packet has been built.
    ZYVI_ARG_LOGIN login;
    {
        CCriticalSectionLock lock(&m_csResults);
        switch (command) {
        case CameraInfo:
        // OnInfoReply adds the entries of several packets to one array, so it must be empty before
        // the first of them arrives. The same holds for the audio search slots.
        case CameraInfoNew: m_arrInfo[kCamera].RemoveAll(); break;
        case DigitalInputInfo: m_arrInfo[kDigitalInput].RemoveAll(); break;
        case DigitalOutputInfo: m_arrInfo[kDigitalOutput].RemoveAll(); break;
        case AudioInputInfo: m_arrInfo[kAudioInput].RemoveAll(); break;
        case AudioOutputInfo: m_arrInfo[kAudioOutput].RemoveAll(); break;
        case LogSearch: m_arrLog.RemoveAll(); break;
        // Lets the next range reply through; ParsePacket ignores one that arrives without this
        // flag.
        case RecordRange: m_bRangeRequested = 1; break;
        case TimelineVideoSearch: m_arrVideoSearch.RemoveAll(); break;
        case TimelineAudioSearch:
            for (auto& a : m_arrAudioSearch) a.RemoveAll();
            memset(m_audioChannels, 0, sizeof m_audioChannels);
            break;
        case Login:
            // The packet carries digests of the user name and the password, not the strings. The
            // queued Login request has no arguments of its own; they are made here.
            ZyviDigest(m_strUser, login.user, sizeof login.user);
            ZyviDigest(m_strPassword, login.password, sizeof login.password);
            args = reinterpret_cast<const BYTE*>(&login);
            argSize = sizeof login;
            break;
        default: break;
        }
    }

    CZyviPacketWriter* w = ZyviBuildControlRequest(command, args, argSize);
    // The digests are wiped once the packet holds them, also when building it failed.
    if (command == Login) memset(&login, 0, sizeof login);
    if (!w) return FALSE;
    Send(w->Data(), (int)w->Size());
    delete w;
    return TRUE;
}

// ---- pending playback request ---------------------------------------------------------------------

BOOL CZyviControl::SetPendingRequest(DWORD command, const void* args, unsigned argSize) {
    BYTE* copy = nullptr;
    if (args && argSize) {
        copy = new (std::nothrow) BYTE[argSize];
        if (!copy) return FALSE;
        memcpy(copy, args, argSize);
    }
    CCriticalSectionLock lock(&m_csPending);
    delete[] m_pPendingArgs;
    m_dwPendingCommand = command;
    m_pPendingArgs = copy;
    m_nPendingArgSize = copy ? argSize : 0;
    return TRUE;
}

// Empties the slot under the lock and pushes afterwards, so a second call finds command 0 and
// sends nothing, and m_csPending is not held while the queue's lock is taken.
void CZyviControl::ReleasePendingRequest() {
    DWORD cmd;
    BYTE* args;
    unsigned size;
    {
        CCriticalSectionLock lock(&m_csPending);
        cmd = m_dwPendingCommand;
        args = m_pPendingArgs;
        size = m_nPendingArgSize;
        m_dwPendingCommand = 0;
        m_pPendingArgs = nullptr;
        m_nPendingArgSize = 0;
    }
    // A parked request of the recorded-video group needs the playback
    // connection: without a connected one it is dropped.
    CZyviPlaybackConn* pb = m_pSession ? m_pSession->GetPlayback() : nullptr;
    // The top byte of a command is its group: 0x05020007 >> 24 gives 5.
    const BOOL needsPlayback = (cmd >> 24) == 5;
    if (cmd && (!needsPlayback || (pb && pb->IsConnected()))) PushRequest(cmd, args, size);
    // PushRequest has made its own copy of the arguments.
    delete[] args;
}

// 0 means that no request is parked.
DWORD CZyviControl::GetPendingCommand() {
    CCriticalSectionLock lock(&m_csPending);
    return m_dwPendingCommand;
}

// ---- callbacks of the socket -----------------------------------------------------------------------

void CZyviControl::OnConnect(int error) {
    if (error == 0) {
        PushRequest(ZyviCmd::Hello);
        return;
    }
    if (!m_bLinkFailed) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_CONNECT, error);
    PostDisconnect();
}

void CZyviControl::OnClose(int error) {
    // Throws away queued requests before the threads are waited for, so the sender finds nothing
    // more to send. It also empties the credentials and lowers m_bLinkFailed.
    Reset();
    CloseSenderThread();
    CloseKeepAliveThread();
    // Error 0 is an orderly close and is delivered as a reply; other values are delivered as a
    // disconnect error. Both come after the thread shutdown.
    if (error == 0) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_SYSTEM, 1);
    else Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_DISCONNECT, error);
}

// Needs m_csResults, which OnPacket holds while it parses.
CZyviResultCopy* CZyviControl::CopyInfoArray(int kind) {
    auto* c = new (std::nothrow) CZyviResultCopyOf<CZyviChannelInfoArray>;
    if (c) c->value.Copy(m_arrInfo[kind]);
    return c;
}

CZyviResultCopy* CZyviControl::CopyDeviceInformation() {
    auto* c = new (std::nothrow) DeviceInformationCopy;
    if (!c) return nullptr;
    // The slots follow the order of the kinds, so that array i of the copy lands in the matching
    // field. The pointers aim at the copy's own arrays, which later replies do not touch.
    CZyviChannelInfoArray** slots[5] = {&c->record.pCamera, &c->record.pDigitalInput, &c->record.pDigitalOutput,
                                        &c->record.pAudioInput, &c->record.pAudioOutput};
    for (int i = 0; i < kInfoKinds; ++i) {
        c->arrays[i].Copy(m_arrInfo[i]);
        *slots[i] = &c->arrays[i];
    }
    return c;
}

// Handles the five information lists, either one by one or as a chain. A reply may span several
// packets, whose entries are added up until the last one. In a chain that last packet requests the
// next kind, and after the audio outputs all five lists are delivered as one device information.
void CZyviControl::OnInfoReply(int kind, DWORD code, const ZYVI_PACKET_HEADER* h) {
    const DWORD status = ZyviStatus(h);
    const bool chain = m_bDeviceInfoChain != 0;
    if (status != ZYVI_STATUS_OK) {
        if (chain) {
            // One failed link spoils the whole chain: the lists gathered so far are dropped and
            // the error goes out under the chain's code, not the list's.
            for (auto& a : m_arrInfo) a.RemoveAll();
            if (!m_bLinkFailed) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_DEVICE_INFORMATION, (int)status);
        } else if (!m_bLinkFailed) {
            Deliver(ZYVI_MSG_ERROR, code, (int)status);
        }
        return;
    }
    // The count uses the structure's size and the step below uses 416, so the two must agree. A
    // payload of 1000 bytes gives two entries, and the last 168 bytes are ignored.
    const unsigned n = ZyviPayloadLength(h) / sizeof(ZYVI_CHANNEL_INFO);
    const BYTE* p = ZyviPayload(h);
    for (unsigned i = 0; i < n; ++i) {
        ZYVI_CHANNEL_INFO info;
        ZyviParseChannelInfo(p + i * 416, 416, &info);
        m_arrInfo[kind].Add(info);
    }
    if (!ZyviIsLastPacket(h->continuation)) return;
    if (!chain) {
        if (!m_bLinkFailed) Deliver(ZYVI_MSG_REPLY, code, 1, &m_arrInfo[kind], 0, CopyInfoArray(kind));
        return;
    }
    if (kind < kAudioOutput) {
        PushRequest(kInfoRequests[kind + 1]);
        return;
    }
    // The member record points at the live lists; the receiver is meant to get the separate copy,
    // which stays unchanged when a later request clears them.
    m_deviceInfo.pCamera = &m_arrInfo[kCamera];
    m_deviceInfo.pDigitalInput = &m_arrInfo[kDigitalInput];
    m_deviceInfo.pDigitalOutput = &m_arrInfo[kDigitalOutput];
    m_deviceInfo.pAudioInput = &m_arrInfo[kAudioInput];
    m_deviceInfo.pAudioOutput = &m_arrInfo[kAudioOutput];
    if (!m_bLinkFailed)
        Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_DEVICE_INFORMATION, 1, &m_deviceInfo, 0, CopyDeviceInformation());
}

void CZyviControl::OnLoginReply(const ZYVI_PACKET_HEADER* h) {
    const DWORD status = ZyviStatus(h);
    if (status != ZYVI_STATUS_OK) {
        CConsole::Trace("CZyviControl::OnLoginReply [%ld] login refused 0x%08X \n",
                        m_pSession ? m_pSession->GetId() : 0L, status);
        if (!m_bLinkFailed) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_CONNECT, (int)status);
        PostDisconnect();
        return;
    }
    ZyviParseLoginInfo(ZyviPayload(h), ZyviPayloadLength(h), &m_loginInfo);
    // Opens the version-dependent requests in SendControlRequest and selects the camera command.
    // It must be set before the success is delivered, as the receiver may send requests straight
    // away.
    m_dwVersion = ZyviParseVersion(m_loginInfo.szVersion, sizeof m_loginInfo.szVersion);
    if (m_dwVersion > ZYVI_VERSION_1_9) {
        CConsole::Trace("CZyviControl::OnLoginReply [%ld] recorder version %s not supported \n",
                        m_pSession ? m_pSession->GetId() : 0L, m_loginInfo.szVersion);
        if (!m_bLinkFailed) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_CONNECT, (int)ZYVI_RESULT_VERSION_REFUSED);
        PostDisconnect();
        return;
    }
    if (!m_bLinkFailed) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_CONNECT, 1, &m_loginInfo, sizeof m_loginInfo);
    // Started after an accepted login alone, so the watch time does not run during the handshake.
    StartKeepAliveThread();
}

// Detects a recorder that still sends heartbeats but whose counter stands still. Counters 5, 5, 5
// are reported at the third packet: the first is stored, the second lowers m_bCounterChanged and
// the third finds it lowered. A different counter raises it again.
void CZyviControl::OnHeartbeat(const ZYVI_PACKET_HEADER* h) {
    if (ZyviStatus(h) == ZYVI_STATUS_OK) {
        BYTE counterBytes[4] = {0, 0, 0, 0};
        // A payload shorter than four bytes is filled up with zeros.
        memcpy(counterBytes, ZyviPayload(h), ZyviPayloadLength(h) < 4 ? ZyviPayloadLength(h) : 4);
        DWORD counter = ZyviGet32(counterBytes);
        // 0 stands for no counter yet, so a stored counter of 0 is not compared with the next one.
        if (m_dwLastCounter != 0) {
            if (counter == m_dwLastCounter) {
                if (!m_bCounterChanged && !m_bLinkFailed) {
                    m_bLinkFailed = 1;
                    CConsole::Trace("CZyviControl::OnHeartbeat [%ld] heartbeat counter stalled at %u \n",
                                    m_pSession ? m_pSession->GetId() : 0L, counter);
                    Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_SYSTEM, (int)ZYVI_RESULT_HEARTBEAT_STALLED);
                }
                m_bCounterChanged = 0;
            } else {
                m_bCounterChanged = 1;
            }
        }
        m_dwLastCounter = counter;
    }
    // Counts as a sign of life for KeepAliveLoop and is answered whatever the status or the
    // counter, even after the link was reported as failed.
    m_bHeartbeatSeen = 1;
    SendHeaderOnly(ZyviCmd::HeartbeatAnswer);
}

// Delivers a long result in portions, one per packet, and closes with a delivery without data
// after the last packet. An empty last packet brings just that closing delivery.
void CZyviControl::OnLogReply(const ZYVI_PACKET_HEADER* h) {
    if (m_bLinkFailed) return;
    const DWORD status = ZyviStatus(h);
    if (status != ZYVI_STATUS_OK) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_LOG_SEARCH, (int)status);
        return;
    }
    m_arrLog.RemoveAll();
    const unsigned n = ZyviPayloadLength(h) / sizeof(ZYVI_EVENT_ENTRY);
    for (unsigned i = 0; i < n; ++i) {
        ZYVI_EVENT_ENTRY e;
        ZyviParseEventEntry(ZyviPayload(h) + i * 16, 16, &e);
        m_arrLog.Add(e);
    }
    // Delivered at once: the next packet replaces the entries.
    if (m_arrLog.GetSize() > 0) {
        auto* c = new (std::nothrow) CZyviResultCopyOf<CZyviEventArray>;
        if (c) c->value.Copy(m_arrLog);
        Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_LOG_SEARCH, 1, &m_arrLog, 0, c);
    }
    if (ZyviIsLastPacket(h->continuation)) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_LOG_SEARCH, 1, nullptr);
}

// Works in portions like the log search: each packet replaces the stored entries, and a delivery
// without data marks the end.
void CZyviControl::OnVideoSearchReply(const ZYVI_PACKET_HEADER* h) {
    if (m_bLinkFailed) return;
    const DWORD status = ZyviStatus(h);
    if (status != ZYVI_STATUS_OK) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_TIMELINE_VIDEO_SEARCH, (int)status);
        return;
    }
    m_arrVideoSearch.RemoveAll();
    const unsigned n = ZyviPayloadLength(h) / sizeof(ZYVI_SEARCH_ENTRY);
    for (unsigned i = 0; i < n; ++i) {
        ZYVI_SEARCH_ENTRY e;
        // Entries that the parser rejects are skipped, so a packet can yield fewer than n or none,
        // and then no portion is delivered.
        if (ZyviParseVideoSearchEntry(ZyviPayload(h) + i * 40, &e)) m_arrVideoSearch.Add(e);
    }
    if (m_arrVideoSearch.GetSize() > 0) {
        auto* c = new (std::nothrow) CZyviResultCopyOf<CZyviSearchArray>;
        if (c) c->value.Copy(m_arrVideoSearch);
        Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_TIMELINE_VIDEO_SEARCH, 1, &m_arrVideoSearch, 0, c);
    }
    if (ZyviIsLastPacket(h->continuation)) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_TIMELINE_VIDEO_SEARCH, 1, nullptr);
}

// Unlike the video search, this collects all packets and delivers once, after the last, even when
// nothing was found. The entries are sorted into one array per channel.
void CZyviControl::OnAudioSearchReply(const ZYVI_PACKET_HEADER* h) {
    if (m_bLinkFailed) return;
    const DWORD status = ZyviStatus(h);
    if (status != ZYVI_STATUS_OK) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_TIMELINE_AUDIO_SEARCH, (int)status);
        return;
    }
    const unsigned n = ZyviPayloadLength(h) / sizeof(ZYVI_SEARCH_ENTRY);
    for (unsigned i = 0; i < n; ++i) {
        ZYVI_SEARCH_ENTRY e;
        if (!ZyviParseAudioSearchEntry(ZyviPayload(h) + i * 40, &e)) continue;
        BYTE ch = (BYTE)e.GetChannel();  // 1 to 128
        // Looks first for the channel's own slot, then for a free one, where 0 means free.
        // Channels 3, 7, 3 go to slots 0, 1, 0. When the slots are all taken by other channels,
        // the entry is dropped.
        int slot = -1;
        for (int s = 0; s < ZYVI_AUDIO_SEARCH_SLOTS && slot < 0; ++s)
            if (m_audioChannels[s] == ch) slot = s;
        for (int s = 0; s < ZYVI_AUDIO_SEARCH_SLOTS && slot < 0; ++s)
            if (m_audioChannels[s] == 0) {
                m_audioChannels[s] = ch;
                slot = s;
            }
        if (slot >= 0) m_arrAudioSearch[slot].Add(e);
    }
    if (ZyviIsLastPacket(h->continuation)) {
        auto* c = new (std::nothrow) AudioSearchCopy;
        if (c)
            for (int s = 0; s < ZYVI_AUDIO_SEARCH_SLOTS; ++s) c->arrays[s].Copy(m_arrAudioSearch[s]);
        Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_TIMELINE_AUDIO_SEARCH, 1, &m_arrAudioSearch[0], 0, c);
    }
}

void CZyviControl::OnChangeNotify(int kind, DWORD code, const ZYVI_PACKET_HEADER* h) {
    if (m_bLinkFailed) return;
    const DWORD status = ZyviStatus(h);
    if (status != ZYVI_STATUS_OK) {
        Deliver(ZYVI_MSG_ERROR, code, (int)status);
        return;
    }
    // Keeps the latest change per kind; the receiver gets its own copy of the bytes, made by
    // Deliver while the packet is parsed.
    ZyviParseChannelInfo(ZyviPayload(h), ZyviPayloadLength(h), &m_change[kind]);
    Deliver(ZYVI_MSG_NOTIFY, code, 1, &m_change[kind], sizeof m_change[kind]);
}

// Parses under m_csResults and acts after releasing it. The receiver of a delivery can thus call
// back into methods that take this lock, and the slow start of the live connections does not hold
// up other threads.
void CZyviControl::OnPacket(const ZYVI_PACKET_HEADER* h, unsigned available) {
    // The methods below read up to the payload length from the header, so a packet that is not all
    // there is ignored.
    if (available < ZYVI_HEADER_SIZE + ZyviPayloadLength(h)) return;
    PacketOutcome out;
    {
        CCriticalSectionLock lock(&m_csResults);
        // The earlier values are kept and put back, so a packet handled within another on the same
        // thread does not end the outer one's collecting.
        PacketOutcome* outerOutcome = s_pOutcome;
        const CZyviControl* outerOwner = s_pOutcomeOwner;
        s_pOutcome = &out;
        s_pOutcomeOwner = this;
        ParsePacket(h, out);
        s_pOutcome = outerOutcome;
        s_pOutcomeOwner = outerOwner;
    }
    HandOn(out);
}

// Carries out what a packet asked for, without the results lock. Deliveries come first in their
// order of arrival, then the connections are started, and a disconnect comes last so that the
// receiver still learns the reason for it.
void CZyviControl::HandOn(PacketOutcome& out) {
    for (auto& d : out.deliveries) {
        // Length 0 because a block of bytes has already been turned into the copy, which passes to
        // the session here.
        if (m_pSession) m_pSession->Notify(d.kind, d.code, d.result, d.data, 0, d.copy);
        else delete d.copy;
    }
    if (out.startLive) StartLiveConnections();
    CZyviPlaybackConn* playback = m_pSession ? m_pSession->GetPlayback() : nullptr;
    if (out.startPlayback && playback) playback->Start(GetHost(), out.playbackPorts[0], out.playbackPorts[1]);
    // The snapshot pointer leads into the received packet, so it must be used before OnPacket
    // returns.
    if (out.snapshot && playback) playback->OnSnapshotPacket(out.snapshot);
    if (out.postDisconnect && m_pSession) m_pSession->PostDisconnect();
}

// Sorts a packet by its command. It runs with m_csResults held, so it stores results and notes
// actions in out but does not connect or call the receiver itself.
void CZyviControl::ParsePacket(const ZYVI_PACKET_HEADER* h, PacketOutcome& out) {
    using namespace ZyviCmd;
    const unsigned length = ZyviPayloadLength(h);
    const DWORD cmd = ZyviCommand(h);
    const DWORD status = ZyviStatus(h);
    const BYTE* p = ZyviPayload(h);
    const bool ok = status == ZYVI_STATUS_OK;
    const bool quiet = m_bLinkFailed != 0;

    switch (cmd) {
    case HelloReply: {
        BYTE b[8] = {};
        // Here and in the cases below, short payloads are copied into a zeroed buffer, so missing
        // fields read as 0 and nothing past the payload is touched.
        memcpy(b, p, length < 8 ? length : 8);
        m_dwHello[0] = ZyviGet32(b);
        m_dwHello[1] = ZyviGet32(b + 4);
        if (ok) {
            // Second step of the handshake; the digests are added when the sender takes the
            // request.
            PushRequest(Login);
        } else {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_CONNECT, (int)status);
            PostDisconnect();
        }
        break;
    }
    case LoginReply: OnLoginReply(h); break;
    case Heartbeat: OnHeartbeat(h); break;
    case AdvancedLoginReply:
        if (ok) {
            ZyviParseAdvancedLogin(p, length, &m_advancedLogin);
            Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_ADVANCED_LOGIN, 1, &m_advancedLogin, sizeof m_advancedLogin);
        } else {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_ADVANCED_LOGIN, (int)status);
        }
        break;
    case ShutdownReply:
        if (!quiet) DeliverReply(ZYVI_MSG_NVR_SHUTDOWN, status);
        break;
    case CameraInfoReply:
    case CameraInfoNewReply: OnInfoReply(kCamera, ZYVI_MSG_CAMERA_INFORMATION, h); break;
    case DigitalInputInfoReply: OnInfoReply(kDigitalInput, ZYVI_MSG_DIGITAL_INPUT_INFORMATION, h); break;
    case DigitalOutputInfoReply: OnInfoReply(kDigitalOutput, ZYVI_MSG_DIGITAL_OUTPUT_INFORMATION, h); break;
    case AudioInputInfoReply: OnInfoReply(kAudioInput, ZYVI_MSG_AUDIO_INPUT_INFORMATION, h); break;
    case AudioOutputInfoReply: OnInfoReply(kAudioOutput, ZYVI_MSG_AUDIO_OUTPUT_INFORMATION, h); break;
    case ServerTimeReply:
        if (ok) ZyviParseServerTime(p, length, &m_serverTime);
        DeliverReply(ZYVI_MSG_SERVER_TIME_INFORMATION, status, &m_serverTime, sizeof m_serverTime);
        break;
    case LiveVideoInfoReply:
        if (ok) ZyviParseLiveVideoInfo(p, length, &m_liveVideoInfo);
        DeliverReply(ZYVI_MSG_LIVE_VIDEO_INFORMATION, status, &m_liveVideoInfo, sizeof m_liveVideoInfo);
        break;
    case ChannelStatusReply:
        if (ok) {
            // Cleared first, so a short payload leaves no status from an earlier reply behind.
            memset(m_channelStatus, 0, sizeof m_channelStatus);
            memcpy(m_channelStatus, p, length < 64 ? length : 64);
        }
        DeliverReply(ZYVI_MSG_CHANNEL_STATUS, status, m_channelStatus, sizeof m_channelStatus);
        break;
    case ChannelStatusExReply:
        if (ok) {
            m_arrStatusEx.RemoveAll();
            for (unsigned i = 0; i < length / 16; ++i) {
                ZYVI_CHANNEL_STATUS_EX e;
                ZyviParseChannelStatusEx(p + i * 16, 16, &e);
                m_arrStatusEx.Add(e);
            }
            auto* c = new (std::nothrow) CZyviResultCopyOf<CZyviChannelStatusExArray>;
            if (c) c->value.Copy(m_arrStatusEx);
            DeliverReply(ZYVI_MSG_CHANNEL_STATUS_EX, status, &m_arrStatusEx, 0, c);
        } else {
            DeliverReply(ZYVI_MSG_CHANNEL_STATUS_EX, status);
        }
        break;
    case SetupDbConnReply:
        if (ok) {
            BYTE b[2] = {};
            memcpy(b, p, length < 2 ? length : 2);
            // The number itself travels in the pointer argument. The length stays 0 so that
            // Deliver does not treat it as an address to copy from.
            Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_SETUP_DB_CONNECTION, 1, (void*)(uintptr_t)ZyviGet16(b));
        } else {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_SETUP_DB_CONNECTION, (int)status, nullptr);
        }
        break;
    case InitLiveModeReply:
        if (ok) {
            BYTE b[4] = {};
            memcpy(b, p, length < 4 ? length : 4);
            m_nLiveVideoPort = ZyviGet16(b);
            m_nLiveAudioPort = ZyviGet16(b + 2);
            // Bytes 0 and 1 hold the video port, 2 and 3 the audio port. The start is left to
            // HandOn because it sleeps between the two connects.
            out.startLive = TRUE;
        } else {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_CONNECT, (int)status);
        }
        break;
    case EventFilterReply:
        if (quiet) break;
        if (ok) {
            BYTE b[2] = {};
            memcpy(b, p, length < 2 ? length : 2);
            m_dwNotifyFilter = ZyviGet16(b);
        }
        DeliverReply(ZYVI_MSG_EVENT_NOTIFY_FILTER, status, &m_dwNotifyFilter, sizeof m_dwNotifyFilter);
        break;
    case LogSearchReply: OnLogReply(h); break;
    case LogSearchStopReply:
        if (!quiet) DeliverReply(ZYVI_MSG_LOG_SEARCH_STOP, status);
        break;
    case EventNotify:
        if (quiet) break;
        if (ok) {
            ZyviParseEventEntry(p, length, &m_event);
            Deliver(ZYVI_MSG_NOTIFY, ZYVI_MSG_EVENT, 1, &m_event, sizeof m_event);
        } else {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_EVENT, (int)status);
        }
        break;
    case CameraChanged:
    case CameraChangedNew: OnChangeNotify(kCamera, ZYVI_MSG_CAMERA_INFO_CHANGED, h); break;
    case DigitalInputChanged: OnChangeNotify(kDigitalInput, ZYVI_MSG_DIGITAL_INPUT_INFO_CHANGED, h); break;
    case DigitalOutputChanged: OnChangeNotify(kDigitalOutput, ZYVI_MSG_DIGITAL_OUTPUT_INFO_CHANGED, h); break;
    case AudioInputChanged: OnChangeNotify(kAudioInput, ZYVI_MSG_AUDIO_INPUT_INFO_CHANGED, h); break;
    case AudioOutputChanged: OnChangeNotify(kAudioOutput, ZYVI_MSG_AUDIO_OUTPUT_INFO_CHANGED, h); break;
    case SetupReload:
        if (ok) Deliver(ZYVI_MSG_NOTIFY, ZYVI_MSG_SETUP_RELOAD, 1);
        else Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_SETUP_RELOAD, (int)status);
        break;

    // ---- recorded video ----
    case PlaybackConnectReply:
        if (!ok) {
            if (!quiet) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_SYSTEM, (int)status);
        } else if (m_pSession && m_pSession->GetPlayback()) {
            // The two ports are passed on in out, and HandOn starts the playback connection with
            // them after the lock is released.
            BYTE b[4] = {};
            memcpy(b, p, length < 4 ? length : 4);
            out.startPlayback = TRUE;
            out.playbackPorts[0] = ZyviGet16(b);
            out.playbackPorts[1] = ZyviGet16(b + 2);
        }
        break;
    case RecordRangeReply:
        if (quiet || !m_bRangeRequested) break;
        // One request allows one delivery; a further range reply is ignored until the next
        // request.
        m_bRangeRequested = 0;
        if (ok) ZyviParseRecordRange(p, length, &m_recordRange);
        DeliverReply(ZYVI_MSG_RECORD_VIDEO_RANGE, status, &m_recordRange, sizeof m_recordRange);
        break;
    case TimelineVideoSearchReply: OnVideoSearchReply(h); break;
    case TimelineAudioSearchReply: OnAudioSearchReply(h); break;
    case RecordMonthReply:
        if (quiet) break;
        // The parser is told about a failure, and the record goes along with the error too, which
        // DeliverReply would leave out. The day and channel replies work the same way.
        ZyviParseRecordMonth(p, length, ok, &m_month);
        Deliver(ok ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH, ok ? 1 : (int)status, &m_month,
                sizeof m_month);
        break;
    case RecordDayReply:
        if (quiet) break;
        ZyviParseRecordDay(p, length, ok, &m_day);
        Deliver(ok ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_RECORD_VIDEO_RANGE_DAY, ok ? 1 : (int)status, &m_day,
                sizeof m_day);
        break;
    case RecordChannelRangeReply:
        if (quiet) break;
        ZyviParseRecordChannelRange(p, length, ok, &m_channelRange);
        Deliver(ok ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_RECORD_VIDEO_RANGE_CHANNEL, ok ? 1 : (int)status,
                &m_channelRange, sizeof m_channelRange);
        break;
    case 0x05020005:
        if (!quiet) DeliverReply(ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH, status);
        break;
    case 0x05020006:
        if (!quiet) DeliverReply(ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH_STOP, status);
        break;
    case 0x05020007:
    case 0x05020018:
        if (!quiet) DeliverReply(ZYVI_MSG_PLAYBACK_VIDEO, status);
        break;
    case 0x05020008:
    case 0x05020019:
        if (!quiet) DeliverReply(ZYVI_MSG_PLAYBACK_VIDEO_STOP, status);
        break;
    case 0x05020009:
        if (!quiet) DeliverReply(ZYVI_MSG_PLAYBACK_VIDEO_CONTROL, status);
        break;
    case 0x05020017:
        // The pacer learns the answer even on a link reported as failed. From version 1.8 on the
        // reply goes out under the ordinary video control code, with older recorders under the
        // paced one.
        if (m_pSession && m_pSession->GetPacer() && m_dwVersion >= ZYVI_VERSION_1_8) m_pSession->GetPacer()->Accept(ok);
        if (!quiet)
            DeliverReply(
                m_dwVersion >= ZYVI_VERSION_1_8 ? ZYVI_MSG_PLAYBACK_VIDEO_CONTROL : ZYVI_MSG_PLAYBACK_PACED_CONTROL,
                status);
        break;
    case 0x0502000B:
        if (!quiet) DeliverReply(ZYVI_MSG_PLAYBACK_AUDIO, status);
        break;
    case 0x0502000C:
        if (!quiet) DeliverReply(ZYVI_MSG_PLAYBACK_AUDIO_STOP, status);
        break;
    case 0x0502000D:
    case 0x05020016:
        // SendNextRequest raised the flag when it sent the request; this confirms it or, on a
        // refusal, lowers it.
        m_bBackupRunning = ok ? 1 : 0;
        if (!quiet) DeliverReply(ZYVI_MSG_BACKUP_DATA, status);
        break;
    case 0x0502000E:
        if (!quiet) DeliverReply(ZYVI_MSG_BACKUP_DATA_STOP, status);
        break;
    case 0x0502000F:
        if (!quiet) DeliverReply(ZYVI_MSG_PLAYBACK_VIDEO_MODE, status);
        break;
    case 0x05020013:
        if (!quiet) DeliverReply(ZYVI_MSG_TIMELINE_VIDEO_SEARCH_STOP, status);
        break;
    case 0x05020014:
        if (!quiet) DeliverReply(ZYVI_MSG_TIMELINE_AUDIO_SEARCH_STOP, status);
        break;
    case RecordSnapshotReply:  // put together with the playback connection's buffers
        // Only the pointer is kept; HandOn passes it to the playback connection while the packet
        // is still in place.
        out.snapshot = h;
        break;
    case SessionCloseReply:
    case PlaybackCloseReply:
    default: break;
    }
}
