/*
 * Carries a camera session from opening to closing for the public streamer object. Open claims a
 * record in the library-wide table, a connect call works through URL, probes, settings page and
 * transport, Play starts reception, and Disconnect and Close undo this in turn. The calling
 * threads, the connect thread and the watchdog coordinate through the record's connected,
 * connectState, streaming and paused flags. The library lock covers the claiming and teardown of
 * records, while the watchdog loop and the connect sequence run without it.
 */
#include <win/message.h>
#include <win/thread.h>
#include <win/wininet.h>
#include <win/winsock.h>

#include <mfc/cstring.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "CameraUrl.h"
#include "EventChannel.h"
#include "HttpMedia.h"
#include "Rtsp.h"
#include "Session.h"
#include "Settings.h"
#include "ThreadContext.h"
#include "vendrilac/VendrilacStreamer.h"

namespace {

// One byte more than the 8191 characters ParseSettings reads, for the terminator.
constexpr int kSettingsPage = 8192;
// This limit and the next leave room for the terminator in urlText[128] and in the 24-byte user
// name and password fields.
constexpr int kMaxUrl = 127;
constexpr int kMaxCredential = 23;
constexpr DWORD kThreadWaitMs = 1000;
constexpr DWORD kConnectAbortWaitMs = 60000;  // longer than every bounded step of a connect

bool ValidIndex(int i) { return i >= 0 && i < kSessionCount; }

// Frees what a connect built (URL record, settings, parser, stream, RTSP).
void DropConnectObjects(StreamSession& s) {
    // Each deleted pointer is cleared, so this can run repeatedly on one record, as it does when
    // Close follows Disconnect. Objects already moved to a thread's context are null here and are
    // therefore skipped.
    delete s.url;
    s.url = nullptr;
    delete s.settings;
    s.settings = nullptr;
    delete s.parser;
    s.parser = nullptr;
    delete s.httpStream;
    s.httpStream = nullptr;
    if (s.rtsp) DisconnectRtsp(s);
    delete s.eventChannel;
    s.eventChannel = nullptr;
    delete[] s.frameBuffer;
    s.frameBuffer = nullptr;
    delete[] s.audioBuffer;
    s.audioBuffer = nullptr;
}

int Fail(StreamSession& s, int code) {
    // CONNECT_DONE comes last because AbortConnect waits for it on another thread; once it shows,
    // the objects must already be gone.
    InterlockedExchange(&s.connected, 0);
    DropConnectObjects(s);
    InterlockedExchange(&s.connectState, CONNECT_DONE);
    return code;
}

// Between steps: an abort request ends the sequence without connecting.
bool Aborted(StreamSession& s) {
    // The worker returns 0 after an abort just as after a success, so only the connected flag
    // tells the two apart.
    if (s.connectState != CONNECT_ABORT) return false;
    DropConnectObjects(s);
    InterlockedExchange(&s.connectState, CONNECT_DONE);
    return true;
}

int ConnectWorker(StreamSession& s) {
    delete s.url;
    s.url = new (std::nothrow) CCameraUrl();
    if (!s.url) {
        InterlockedExchange(&s.connectState, CONNECT_ABORT);
        return VENDRILAC_E_MEM_URL;
    }
    int rc = s.url->ParseUrl(s.urlText, 0);
    if (rc != 0) return Fail(s, rc);
    CCameraUrl& url = *s.url;
    // A port in an http URL overrides the web port passed by the caller. For rtsp the URL's port
    // is not the web port, so the caller's value stays.
    if (strcasecmp(url.m_szScheme, "http") == 0 && url.m_nPort > 0) s.webPort = url.m_nPort;
    // Credentials in the URL count only as a complete pair. If either half is missing, both are
    // replaced by the stored pair.
    if (!url.m_szUser[0] || !url.m_szPassword[0]) {
        if (!s.userName[0] || !s.password[0]) return Fail(s, VENDRILAC_E_NO_CREDENTIALS);
        zyv::Utf8CopyToField(url.m_szUser, s.userName);
        zyv::Utf8CopyToField(url.m_szPassword, s.password);
    }
    if (Aborted(s)) return 0;
    if ((rc = url.Probe(s.connectTimeout)) != 0) return Fail(s, rc);
    if (Aborted(s)) return 0;
    if ((rc = ProbeTcpPort(url.m_szAddress[0], s.webPort, s.connectTimeout, 0)) != 0) return Fail(s, rc * 10);
    if (Aborted(s)) return 0;
    {
        // The page is zeroed so that an empty body shows as a zero first byte, and the block frees
        // it before the stream is opened.
        std::unique_ptr<char[]> page(new (std::nothrow) char[kSettingsPage]());
        if (!page) return Fail(s, VENDRILAC_E_MEM_SETTINGS);
        const int status = HttpGetText(url.m_szAddress[0], s.webPort, url.m_szUser, url.m_szPassword, "/ini.htm",
                                       page.get(), kSettingsPage, s.index);
        if (status == HTTP_STATUS_DENIED) return Fail(s, VENDRILAC_E_UNAUTHORIZED);
        // This also catches the client's own error numbers and the -1 for a missing buffer, not
        // just other HTTP statuses.
        if (status != HTTP_STATUS_OK) return Fail(s, VENDRILAC_E_SETTINGS_REQUEST);
        if (!page[0]) return Fail(s, VENDRILAC_E_SETTINGS_EMPTY);
        delete s.settings;
        s.settings = new (std::nothrow) CSettingsTable();
        if (!s.settings) return Fail(s, VENDRILAC_E_MEM_SETTINGS);
        s.settings->ParseSettings(page.get(), static_cast<int>(std::strlen(page.get())));
        if (!ApplyCameraSettings(s, *s.settings, s.streamSelection)) return Fail(s, VENDRILAC_E_APPLY_SETTINGS);
    }
    if (Aborted(s)) return 0;
    if (strcasecmp(url.m_szScheme, "http") == 0) {
        s.transport = TRANSPORT_HTTP;
        // Overrides the caller's choice, since HTTP runs over TCP anyway.
        s.useTcp = 1;
        delete s.parser;
        s.parser = new (std::nothrow) CMultipartParser();
        if (!s.parser) return Fail(s, VENDRILAC_E_MEM_PARSER);
        delete s.httpStream;
        s.httpStream = new (std::nothrow) CHttpStream();
        if (!s.httpStream) return Fail(s, VENDRILAC_E_MEM_STREAM);
        const char* path = s.streamSelection == VENDRILAC_STREAM_MPEG4 ? "/ipcam/mpeg4.cgi?language=ie"
                                                                       : "/ipcam/mjpeg.cgi?language=ie";
        if (!s.httpStream->Open(url.m_szAddress[0], url.m_nPort, url.m_szUser, url.m_szPassword, path, s.index))
            return Fail(s, VENDRILAC_E_STREAM_REQUEST);
    } else if (strcasecmp(url.m_szScheme, "rtsp") == 0) {
        s.transport = TRANSPORT_RTSP;
        if ((rc = ConnectRtsp(s)) != 0) return Fail(s, rc);
    } else {
        return Fail(s, VENDRILAC_E_SCHEME);
    }
    if (Aborted(s)) return 0;
    s.frameBuffer = new (std::nothrow) unsigned char[kFrameBufferSize];
    if (!s.frameBuffer) return Fail(s, VENDRILAC_E_MEM_RTSP);
    // The block size is read once, at connect time, and a later change does not resize the buffer.
    // ClampBlock allows at most 8000 bytes, which the large buffer of 9216 holds.
    s.audioBuffer =
        new (std::nothrow) unsigned char[s.audioBlockSize == kAudioSmallBuffer ? kAudioSmallBuffer : kAudioLargeBuffer];
    if (!s.audioBuffer) return Fail(s, VENDRILAC_E_MEM_AUDIO);
    if (s.motionEnabled || s.sensorInEnabled || s.alarmOutEnabled) {
        delete s.eventChannel;
        s.eventChannel = new (std::nothrow) CEventChannel();
        if (!s.eventChannel) return Fail(s, VENDRILAC_E_MEM_EVENTS);
        // Events are optional: if the channel cannot be opened, the connect still succeeds, and
        // the null pointer makes Play skip the event thread.
        if (!s.eventChannel->Open(url.m_szAddress[0], s.webPort, url.m_szUser, url.m_szPassword, "/cgi-bin/event.cgi",
                                  s.index)) {
            delete s.eventChannel;
            s.eventChannel = nullptr;
        }
    }
    // connected is set before CONNECT_DONE so that Close, which waits for the latter, then sees
    // the final value and knows whether to disconnect. This also covers an abort request that
    // arrives after the last check.
    InterlockedExchange(&s.connected, 1);
    InterlockedExchange(&s.connectState, CONNECT_DONE);
    return 0;
}

DWORD WINAPI ConnectThreadProc(LPVOID param) {
    auto& s = *static_cast<StreamSession*>(param);
    InterlockedExchange(&s.connectState, CONNECT_RUNNING);
    const int rc = ConnectWorker(s);
    // The window receives the result code as WPARAM and the user value given to Open as LPARAM.
    // Without both a window and a message nothing is posted.
    if (s.connectWindow != nullptr && s.connectMessage != 0)
        PostMessage(s.connectWindow, s.connectMessage, static_cast<WPARAM>(rc), reinterpret_cast<LPARAM>(s.user));
    return 0;
}

// Scans the table about every 50 ms and ends HTTP sessions whose data has stopped. It takes no
// lock, so Disconnect clears streaming first to keep a session under teardown out of the scan.
DWORD WINAPI WatchdogThreadProc(LPVOID) {
    LibraryState& L = Library();
    while (L.keepRunning) {
        const long now = NowSeconds();
        for (auto& s : L.sessions) {
            if (!s.owner || s.transport != TRANSPORT_HTTP || !s.connected || !s.streaming) continue;
            // A paused stream is expected to be silent, so its time is kept fresh and the time-out
            // starts anew on resuming.
            if (s.paused) {
                s.lastReceiveTime = now;
            } else if (now > s.lastReceiveTime + s.dataTimeout) {
                // The exchange lets only the thread that turns 1 into 0 go on, so if Disconnect
                // clears the flag first, nothing is reported here.
                if (InterlockedExchange(&s.streaming, 0) == 1) {
                    InterlockedExchange(&s.paused, 0);
                    ReportSessionClosed(s);
                }
            }
        }
        Sleep(50);
    }
    // The flag falls before the event is set, so a thread released by the event already sees the
    // watchdog as stopped.
    L.watchdogRunning = false;
    SetEvent(L.watchdogFinished);
    return 0;
}

// Waits (bounded) for a running connect sequence to see its abort request.
void AbortConnect(StreamSession& s) {
    // Nothing needs waiting for unless a sequence is running. The worker looks at the request only
    // between its steps, so the wait may last as long as the current step.
    if (s.connectState != CONNECT_RUNNING) return;
    InterlockedExchange(&s.connectState, CONNECT_ABORT);
    for (DWORD waited = 0; s.connectState != CONNECT_DONE && waited < kConnectAbortWaitMs; waited += 50) Sleep(50);
}

ThreadContext* StartThread(StreamSession& s, LPTHREAD_START_ROUTINE proc, HANDLE done) {
    auto* ctx = new (std::nothrow) ThreadContext();
    if (!ctx) return nullptr;
    ctx->session = &s;
    ctx->done = done;
    // The event means "no thread running" while it is set, so it is reset before the thread exists
    // and set again if creation fails.
    ResetEvent(done);
    ctx->stream = s.httpStream;
    ctx->parser = s.parser;
    ctx->eventChannel = s.eventChannel;
    // Starting suspended lets the handle and thread id reach the context before the thread can
    // look at them.
    ctx->thread = CreateThread(nullptr, 0, proc, ctx, CREATE_SUSPENDED, &ctx->threadId);
    if (!ctx->thread) {
        delete ctx;
        SetEvent(done);
        return nullptr;
    }
    ResumeThread(ctx->thread);
    return ctx;
}

// The media thread's end: the stream, parser and buffers go with the context.
void StopMediaThread(StreamSession& s) {
    // Clearing mediaCtx first means a repeated call finds nothing to do. The objects move from the
    // session into the context, so that from here on only one side can free them.
    ThreadContext* ctx = s.mediaCtx;
    if (!ctx) return;
    s.mediaCtx = nullptr;
    // Aborted before the wait, so that a read in progress does not use up the whole second.
    if (s.httpStream) s.httpStream->Abort();
    ctx->stream = s.httpStream;
    ctx->parser = s.parser;
    // StartThread put the event channel into this context as well, but it belongs to the event
    // thread, so it must not be freed along with the media objects.
    ctx->eventChannel = nullptr;
    ctx->frameBuffer = s.frameBuffer;
    ctx->audioBuffer = s.audioBuffer;
    s.httpStream = nullptr;
    s.parser = nullptr;
    s.frameBuffer = s.audioBuffer = nullptr;
    // On false the context must not be touched again here, because the thread may still be using
    // it and its objects.
    if (WaitOrHandOver(ctx, kThreadWaitMs, "media")) {
        FreeContextObjects(ctx);
        delete ctx;
    }
}

void StopEventThread(StreamSession& s) {
    ThreadContext* ctx = s.eventCtx;
    if (s.eventChannel) s.eventChannel->Abort();
    // Without a thread nobody else holds the channel, so it can be deleted directly.
    if (!ctx) {
        delete s.eventChannel;
        s.eventChannel = nullptr;
        return;
    }
    s.eventCtx = nullptr;
    // These two belong to the media side. Only the event channel changes owner here.
    ctx->stream = nullptr;
    ctx->parser = nullptr;
    ctx->eventChannel = s.eventChannel;
    s.eventChannel = nullptr;
    if (WaitOrHandOver(ctx, kThreadWaitMs, "event")) {
        FreeContextObjects(ctx);
        delete ctx;
    }
}

// A finished thread of an earlier Play (its stream ended) is reaped first.
void ReapFinished(ThreadContext*& ctx) {
    // A context whose thread is still running is left in place, so the caller must test the
    // pointer again afterwards.
    if (!ctx || ctx->state.load() != ThreadContext::Finished) return;
    WaitOrHandOver(ctx, 0, "media");
    // The session still owns these objects and the next thread will use them, so the context lets
    // go of them before it is deleted.
    ctx->stream = nullptr;
    ctx->parser = nullptr;
    ctx->eventChannel = nullptr;
    delete ctx;
    ctx = nullptr;
}

}  // namespace

CVendrilacStreamer::CVendrilacStreamer() {
    LibraryState& L = Library();
    LibraryLock lock;
    ++L.liveObjects;
}

CVendrilacStreamer::~CVendrilacStreamer() {
    Close();
    LibraryState& L = Library();
    HANDLE watchdog = nullptr;
    {
        LibraryLock lock;
        // The watchdog is shared, so it is stopped only when the last object is gone and no record
        // is open.
        if (--L.liveObjects > 0 || L.openCount > 0) return;
        // The handle is taken under the lock but waited for outside it. A close callback on the
        // watchdog thread that calls Disconnect needs this lock and would otherwise hold up the
        // wait.
        watchdog = L.watchdog;
        L.watchdog = nullptr;
        L.keepRunning = false;
    }
    if (!watchdog) return;
    SwitchToThread();
    if (WaitForSingleObject(L.watchdogFinished, kThreadWaitMs) != WAIT_OBJECT_0)
        std::fprintf(stderr, "vendrilac: the watchdog did not stop within %u ms\n", kThreadWaitMs);
    // This releases the handle only; it does not end a thread that is still running.
    CloseHandle(watchdog);
}

int CVendrilacStreamer::Open(int key, void* user) {
    LibraryState& L = Library();
    // An early refusal without the lock; the search below, made under the lock, is what decides.
    if (L.openCount >= kSessionCount) return VENDRILAC_E_NO_RECORD;
    LibraryLock lock;
    // Keys must be unique among the records in use, so a second Open with the same key is refused
    // until the first is closed.
    for (auto& s : L.sessions)
        if (s.inUse && s.key == key) return VENDRILAC_E_KEY_OPEN;
    int index = -1;
    for (int i = 0; i < kSessionCount && index < 0; ++i)
        if (!L.sessions[i].owner && !L.sessions[i].inUse) index = i;
    if (index < 0) return VENDRILAC_E_NO_RECORD;
    // The first Open starts the watchdog. Both flags are set before the thread is created, because
    // its loop would end at once if it found keepRunning false.
    if (!L.watchdogRunning) {
        L.keepRunning = true;
        L.watchdogRunning = true;
        ResetEvent(L.watchdogFinished);
        if (L.watchdog) CloseHandle(L.watchdog);
        L.watchdog = CreateThread(nullptr, 0, &WatchdogThreadProc, nullptr, 0, nullptr);
        // A missing watchdog does not fail the Open. With the flag back at false, the next Open
        // tries again.
        if (!L.watchdog) {
            L.watchdogRunning = false;
            SetEvent(L.watchdogFinished);
        }
    }
    if (L.openCount < kSessionCount) ++L.openCount;
    StreamSession& s = L.sessions[index];
    s.owner = this;
    s.inUse = 1;
    s.key = key;
    s.user = user;
    s.index = index;
    // Both events are manual-reset and start signalled, as no thread is running yet.
    s.mediaDone = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    s.eventDone = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    s.userName[0] = '\0';
    s.password[0] = '\0';
    m_pSession = &s;
    m_nIndex = index;
    return 0;
}

int CVendrilacStreamer::Close() {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    // The connect has to end first, since only then is the connected flag tested below final.
    AbortConnect(s);
    if (s.streaming || s.connected) Disconnect();
    LibraryState& L = Library();
    LibraryLock lock;
    if (s.mediaCtx || s.eventCtx) {  // threads of a stream that ended by itself
        StopMediaThread(s);
        StopEventThread(s);
    }
    DropConnectObjects(s);
    // Set before closing, so that a thread still waiting on the event is released.
    if (s.mediaDone) {
        SetEvent(s.mediaDone);
        CloseHandle(s.mediaDone);
    }
    if (s.eventDone) {
        SetEvent(s.eventDone);
        CloseHandle(s.eventDone);
    }
    // Done last and under the lock, so Open cannot claim the record while its objects are still
    // being taken down.
    ResetSession(s);
    m_pSession = nullptr;
    m_nIndex = -1;
    if (L.openCount > 0) --L.openCount;
    return 0;
}

int CVendrilacStreamer::Prepare(char* url, int stream, int useTcp, int webPort) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    if (s.connected) return VENDRILAC_E_CONNECTED;
    if (!url) return VENDRILAC_E_NULL;
    const std::size_t n = std::strlen(url);
    // At least 10 characters also rejects the empty string that BuildUrl produces for an unknown
    // scheme.
    if (n < 10 || n > kMaxUrl) return VENDRILAC_E_URL;
    if (stream != VENDRILAC_STREAM_MPEG4 && stream != VENDRILAC_STREAM_MJPEG) return VENDRILAC_E_STREAM_SELECTION;
    if (webPort < 1 || webPort > 65535) return VENDRILAC_E_WEB_PORT;
    if (s.connectState == CONNECT_RUNNING) return VENDRILAC_E_CONNECTED;  // a connect is under way
    // Set here rather than in the worker, so that a second connect is refused and Close finds a
    // sequence to abort even before the new thread gets to run.
    InterlockedExchange(&s.connectState, CONNECT_RUNNING);
    zyv::Utf8CopyToField(s.urlText, url);
    s.webPort = webPort;
    s.streamSelection = stream;
    s.useTcp = useTcp > 0;
    return 0;
}

// The blocking form runs the sequence on the caller's thread and returns its result. The other
// returns 0 once the thread has started, and the result arrives only as the message set with
// SetMsgConnectResult.
int CVendrilacStreamer::ConnectCommon(char* url, int stream, int useTcp, int webPort, bool block) {
    const int rc = Prepare(url, stream, useTcp, webPort);
    if (rc != 0) return rc;
    if (block) return ConnectWorker(*m_pSession);
    HANDLE t = CreateThread(nullptr, 0, &ConnectThreadProc, m_pSession, 0, nullptr);
    if (!t) {
        // Without this the state would stay at running and Prepare would refuse later attempts.
        InterlockedExchange(&m_pSession->connectState, CONNECT_DONE);
        return VENDRILAC_E_NO_RECORD;
    }
    // The thread keeps running without its handle; its end is observed through connectState
    // instead.
    CloseHandle(t);
    return 0;
}

// The caller must have checked m_pSession. Both strings are tested before either is copied, so a
// refused pair leaves the stored one unchanged.
int CVendrilacStreamer::StoreCredentials(const char* user, const char* password) {
    if (!user || !password) return VENDRILAC_E_NULL;
    if (std::strlen(user) > kMaxCredential || std::strlen(password) > kMaxCredential) return VENDRILAC_E_NULL;
    zyv::Utf8CopyToField(m_pSession->userName, user);
    zyv::Utf8CopyToField(m_pSession->password, password);
    return 0;
}

// Expects an address without a scheme and a url buffer of at least kMaxUrl + 1 bytes.
int CVendrilacStreamer::BuildUrl(char* address, int scheme, char* url) {
    if (!address) return VENDRILAC_E_NULL;
    if (strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "rtsp://", 7) == 0) return VENDRILAC_E_URL;
    url[0] = '\0';
    const char* prefix = scheme == VENDRILAC_SCHEME_HTTP   ? "http://"
                         : scheme == VENDRILAC_SCHEME_RTSP ? "rtsp://"
                                                           : nullptr;
    if (!prefix) return 0;
    // The 7 is the length of either prefix: an address of 120 characters just fits, one of 121 is
    // refused.
    if (std::strlen(address) + 7 > kMaxUrl) return VENDRILAC_E_URL;
    std::strcpy(url, prefix);
    std::strcat(url, address);
    return 0;
}

int CVendrilacStreamer::Connect(char* url, int stream, int useTcp, int webPort) {
    return ConnectCommon(url, stream, useTcp, webPort, true);
}

int CVendrilacStreamer::ConnectNonBlock(char* url, int stream, int useTcp, int webPort) {
    return ConnectCommon(url, stream, useTcp, webPort, false);
}

int CVendrilacStreamer::Connect2(char* url, char* user, char* password, int stream, int useTcp, int webPort) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    // Tested before storing, although Prepare tests it again, so that a refused call does not
    // replace the credentials of a live session.
    if (m_pSession->connected) return VENDRILAC_E_CONNECTED;
    const int rc = StoreCredentials(user, password);
    return rc != 0 ? rc : Connect(url, stream, useTcp, webPort);
}

int CVendrilacStreamer::ConnectNonBlock2(char* url, char* user, char* password, int stream, int useTcp, int webPort) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    if (m_pSession->connected) return VENDRILAC_E_CONNECTED;
    const int rc = StoreCredentials(user, password);
    return rc != 0 ? rc : ConnectNonBlock(url, stream, useTcp, webPort);
}

int CVendrilacStreamer::Connect3(char* address, char* user, char* password, int scheme, int stream, int useTcp,
                                 int webPort) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    if (m_pSession->connected) return VENDRILAC_E_CONNECTED;
    char url[kMaxUrl + 1];
    int rc = BuildUrl(address, scheme, url);
    // The URL is built first, so a bad address leaves the stored credentials as they were.
    if (rc == 0) rc = StoreCredentials(user, password);
    return rc != 0 ? rc : Connect(url, stream, useTcp, webPort);
}

int CVendrilacStreamer::ConnectNonBlock3(char* address, char* user, char* password, int scheme, int stream, int useTcp,
                                         int webPort) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    if (m_pSession->connected) return VENDRILAC_E_CONNECTED;
    char url[kMaxUrl + 1];
    int rc = BuildUrl(address, scheme, url);
    if (rc == 0) rc = StoreCredentials(user, password);
    return rc != 0 ? rc : ConnectNonBlock(url, stream, useTcp, webPort);
}

int CVendrilacStreamer::SetMsgConnectResult(HWND window, UINT message) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    m_pSession->connectWindow = window;
    m_pSession->connectMessage = message;
    return 0;
}

int CVendrilacStreamer::Disconnect() {
    if (!m_pSession || !ValidIndex(m_nIndex)) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    if (!s.connected) return VENDRILAC_E_NOT_CONNECTED;
    LibraryLock lock;
    // Refreshing the time and clearing streaming come before the teardown, so the watchdog does
    // not take the closing stream for a silent one.
    s.lastReceiveTime = NowSeconds();
    InterlockedExchange(&s.streaming, 0);
    InterlockedExchange(&s.paused, 0);
    SwitchToThread();
    AbortConnect(s);
    StopEventThread(s);
    // Over HTTP the stream, parser and buffers leave with the media context, and
    // DropConnectObjects then finds only the rest. RTSP has its own teardown.
    if (s.transport == TRANSPORT_HTTP) {
        StopMediaThread(s);
    } else if (s.transport == TRANSPORT_RTSP) {
        DisconnectRtsp(s);
    }
    DropConnectObjects(s);
    // Cleared last, so that Prepare refuses a new connect while the old objects are still being
    // removed.
    InterlockedExchange(&s.connected, 0);
    return 0;
}

int CVendrilacStreamer::Play() {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    if (!s.connected) return VENDRILAC_E_NOT_CONNECTED;
    // On a running stream Play serves only to resume from a pause; if it is not paused, the call
    // is refused.
    if (s.streaming) {
        if (!s.paused) return VENDRILAC_E_NOT_PAUSED;
        if (s.transport == TRANSPORT_HTTP) {
            if (s.httpStream) s.httpStream->SendPauseRequest(0);
            InterlockedExchange(&s.paused, 0);
        } else if (s.transport == TRANSPORT_RTSP) {
            ToggleRtspPause(s);
            InterlockedExchange(&s.paused, !s.paused);
        }
        return 0;
    }
    s.audioFill = 0;
    s.frameTime = 0;
    // Starts the watchdog's time-out afresh. An old time from before the connect could otherwise
    // close the new stream at once.
    s.lastReceiveTime = NowSeconds();
    if (s.transport == TRANSPORT_HTTP) {
        ReapFinished(s.mediaCtx);
        if (s.mediaCtx) return VENDRILAC_E_NOT_PAUSED;  // the last media thread is still ending
        // Set before the thread starts, so that it finds the session already streaming, and taken
        // back if the start fails.
        InterlockedExchange(&s.streaming, 1);
        InterlockedExchange(&s.paused, 0);
        s.mediaCtx = StartThread(s, &HttpMediaThreadProc, s.mediaDone);
        if (!s.mediaCtx) {
            InterlockedExchange(&s.streaming, 0);
            return VENDRILAC_E_MEM_STREAM;
        }
    } else if (s.transport == TRANSPORT_RTSP) {
        InterlockedExchange(&s.streaming, 1);
        InterlockedExchange(&s.paused, 0);
        // Seconds between the start of the connection and this Play.
        s.playOffset = NowSeconds() - s.connectStart;
        const int rc = PlayRtsp(s);
        if (rc != 0) {
            InterlockedExchange(&s.streaming, 0);  // a failed play leaves the session not streaming
            return rc;
        }
    } else {
        return VENDRILAC_E_NULL;
    }
    if (s.eventChannel && (s.motionEnabled || s.sensorInEnabled || s.alarmOutEnabled)) {
        ReapFinished(s.eventCtx);
        // An event thread still running from an earlier Play is kept. If a new one cannot be
        // started, the video plays on and Play still returns 0.
        if (!s.eventCtx) s.eventCtx = StartThread(s, &EventThreadProc, s.eventDone);
    }
    return 0;
}

// Works as a toggle: a second call resumes the stream.
int CVendrilacStreamer::Pause() {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    if (!s.connected) return VENDRILAC_E_NOT_CONNECTED;
    if (!s.streaming) return VENDRILAC_E_NOT_STREAMING;
    if (s.transport == TRANSPORT_HTTP) {
        if (!s.paused) {
            const int status = s.httpStream ? s.httpStream->SendPauseRequest(1) : 0;
            // The pause counts only if the camera answered 200, yet the call returns 0 either way.
            // Resuming, in contrast, clears the flag whatever the answer.
            InterlockedExchange(&s.paused, status == HTTP_STATUS_OK);
        } else {
            if (s.httpStream) s.httpStream->SendPauseRequest(0);
            InterlockedExchange(&s.paused, 0);
        }
        return 0;
    }
    if (s.transport == TRANSPORT_RTSP) {
        ToggleRtspPause(s);
        InterlockedExchange(&s.paused, !s.paused);
        return 0;
    }
    return VENDRILAC_E_NULL;
}

int CVendrilacStreamer::SetTimeout(int connectSeconds, int dataSeconds, int third, int fourth) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    // Values of zero or less select the default and values over 30 are cut: a connect time of 0
    // becomes 5 and a data time of 45 becomes 30. The last two are only limited, to 0..100 and
    // 0..3600.
    s.connectTimeout = connectSeconds > 30 ? 30 : connectSeconds <= 0 ? 5 : connectSeconds;
    s.dataTimeout = dataSeconds > 30 ? 30 : dataSeconds <= 0 ? 10 : dataSeconds;
    s.thirdTimeout = third < 0 ? 0 : third > 100 ? 100 : third;
    s.fourthTimeout = fourth <= 0 ? 0 : fourth > 3600 ? 3600 : fourth;
    return 0;
}

// The callbacks live in the session record, so an Open must come first, but no connection is
// needed.
#define VENDRILAC_SETTER(Name, Type, field)             \
    int CVendrilacStreamer::Name(Type cb) {             \
        if (!m_pSession) return VENDRILAC_E_NO_SESSION; \
        m_pSession->field = cb;                         \
        return 0;                                       \
    }
VENDRILAC_SETTER(SetCbFuncReceiveVideoData, VendrilacVideoCb, videoCb)
VENDRILAC_SETTER(SetCbFuncReceiveVideoDataEx, VendrilacVideoExCb, videoExCb)
VENDRILAC_SETTER(SetCbFuncCloseSession, VendrilacCloseCb, closeCb)
VENDRILAC_SETTER(SetcbFuncAlarm, VendrilacOnOffCb, alarmCb)
VENDRILAC_SETTER(SetcbFuncSensor, VendrilacOnOffCb, sensorCb)
VENDRILAC_SETTER(SetcbFuncMotion, VendrilacMotionCb, motionCb)
VENDRILAC_SETTER(SetcbFuncVideoLoss, VendrilacVideoLossCb, videoLossCb)
VENDRILAC_SETTER(SetcbFuncMaintanence, VendrilacTextCb, maintenanceCb)
VENDRILAC_SETTER(SetcbFuncUpdateFunc, VendrilacTextCb, updateCb)
#undef VENDRILAC_SETTER

namespace {
int ClampBlock(int size) { return size < 1024 ? 1024 : size > 8000 ? 8000 : size; }
}  // namespace

int CVendrilacStreamer::SetCbFuncReceiveAudioData(VendrilacAudioCb cb, int blockSize) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    m_pSession->audioCb = cb;
    // The plain and the Ex callback share one block size, so the later of the two calls sets it
    // for both. Call this before connecting, when the audio buffer is sized.
    m_pSession->audioBlockSize = ClampBlock(blockSize);
    return 0;
}

int CVendrilacStreamer::SetCbFuncReceiveAudioDataEx(VendrilacAudioExCb cb, int blockSize) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    m_pSession->audioExCb = cb;
    m_pSession->audioBlockSize = ClampBlock(blockSize);
    return 0;
}

int CVendrilacStreamer::SetMsgCloseSession(HWND window, UINT message) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    m_pSession->closeWindow = window;
    m_pSession->closeMessage = message;
    return 0;
}

// An expression with a comma outside its own parentheses would be split into two macro arguments,
// which is why the one for the resolution is wrapped.
#define VENDRILAC_GETTER(Name, Type, expr)                            \
    int CVendrilacStreamer::Name(Type out) {                          \
        if (!m_pSession) return VENDRILAC_E_NO_SESSION;               \
        if (!out) return VENDRILAC_E_NULL;                            \
        if (!m_pSession->connected) return VENDRILAC_E_NOT_CONNECTED; \
        const StreamSession& s = *m_pSession;                         \
        expr;                                                         \
        return 0;                                                     \
    }
// The text getters copy the whole field whatever the length of the text, so the caller's buffer
// needs 8 bytes for a codec name and 24 for the device name.
VENDRILAC_GETTER(GetVideoCodecName, char*, std::memcpy(out, s.videoCodec, sizeof s.videoCodec))
VENDRILAC_GETTER(GetAudioCodecName, char*, std::memcpy(out, s.audioCodec, sizeof s.audioCodec))
VENDRILAC_GETTER(GetVideoResolution, SIZE*, (out->cx = s.width, out->cy = s.height))
VENDRILAC_GETTER(GetVideoSourceFormat, int*, *out = s.videoSourceFormat)
VENDRILAC_GETTER(GetDeviceName, char*, std::memcpy(out, s.deviceName, sizeof s.deviceName))
VENDRILAC_GETTER(GetTimeZone, int*, *out = s.timeZone)
VENDRILAC_GETTER(GetFrameRate, int*, *out = s.frameRate)
VENDRILAC_GETTER(GetDualFrameRate, int*, *out = s.dualFrameRate)
VENDRILAC_GETTER(GetFtpPortNum, int*, *out = s.ftpPort)
VENDRILAC_GETTER(GetRtspPortNum, int*, *out = s.rtspPort)
VENDRILAC_GETTER(GetRtspDualPortNum, int*, *out = s.rtspDualPort)
VENDRILAC_GETTER(GetWebPortNum, int*, *out = s.webPort)
#undef VENDRILAC_GETTER

int CVendrilacStreamer::GetCameraInfo(char* name, char* value, int* length) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    if (!name || !value || !length) return VENDRILAC_E_NULL;
    if (!m_pSession->connected || !m_pSession->settings) return VENDRILAC_E_NOT_CONNECTED;
    const char* v = nullptr;
    int n = 0;
    switch (m_pSession->settings->FindSetting(name, &v, &n)) {
    case SettingLookup::Found:
        // Store terminated the value, so n + 1 bytes include the final zero. A line holds at most
        // 255 characters with at least one for the name and one for the "=", so 254 bytes take any
        // value.
        std::memcpy(value, v, static_cast<std::size_t>(n) + 1);
        *length = n;
        break;
    case SettingLookup::EmptyOnly: *length = 0; break;
    // An unknown name also returns 0 and leaves both outputs untouched, so a caller that must
    // notice it has to preset length.
    case SettingLookup::NotFound: break;
    }
    return 0;
}

int CVendrilacStreamer::SetAlarmState(int state) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    if (!s.connected || !s.url) return VENDRILAC_E_NOT_CONNECTED;
    if (!s.alarmOutEnabled) return VENDRILAC_E_NO_ALARM_OUTPUT;
    char answer[32];
    // The answer is not read, but HttpGetText refuses a null buffer. The 0 returned below means
    // that the request was attempted, not that the output has switched.
    HttpGetText(s.url->m_szAddress[0], s.webPort, s.url->m_szUser, s.url->m_szPassword,
                state > 0 ? "/vb.htm?setalarmout=1" : "/vb.htm?setalarmout=0", answer, sizeof answer, s.index);
    return 0;
}

int CVendrilacStreamer::GetAlarmState(int* state) {
    if (!m_pSession) return VENDRILAC_E_NO_SESSION;
    StreamSession& s = *m_pSession;
    if (!s.connected || !s.url) return VENDRILAC_E_NOT_CONNECTED;
    if (!s.alarmOutEnabled) return VENDRILAC_E_NO_ALARM_OUTPUT;
    if (!state) return VENDRILAC_E_NULL;
    // Zeroed because a failed request leaves the buffer untouched, and its length is taken below.
    char answer[32] = {};
    const int status = HttpGetText(s.url->m_szAddress[0], s.webPort, s.url->m_szUser, s.url->m_szPassword,
                                   "/vb.htm?getalarmstatus", answer, sizeof answer, s.index);
    // The state is the number in the last four characters: an answer ending in "0001" gives 1. A
    // failed request also yields state 0 with a return value of 0.
    const std::size_t n = std::strlen(answer);
    // An answer shorter than four characters has no last four: it reads 0.
    *state = status == HTTP_STATUS_OK && n >= 4 && ReadCameraNumber(answer + n - 4) != 0 ? 1 : 0;
    return 0;
}
