/*
 * Broadcasts a discovery request over UDP and turns the answers into synchronous messages to a
 * parent window. Open makes a Session whose thread hands datagrams to OnReceive; this joins the
 * bytes and passes packets through OnPacket to OnReply and Deliver. StartSearch adds a thread that
 * reports completion after a quiet period and closes the socket; its request leaves only if Open
 * came before. A stop called from inside a delivery can't join the delivering thread, so that
 * thread's state is retired and joined later.
 */
#include "DeviceBroadCast.h"

#include <algorithm>
#include <cstring>

#include <win/message.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/time.h>
#include <win/winsock.h>
#include <zyvcommon/Console.h>

namespace wendabri {

namespace {
constexpr BYTE kMagic[4] = {'Z', 'Q', 'K', 0};

void PutBE32(BYTE* p, DWORD v) {
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}
DWORD GetBE32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; }
WORD GetBE16(const BYTE* p) { return WORD((p[0] << 8) | p[1]); }

// Copies up to n bytes of a field that starts at offset `at` of the payload,
// as far as the payload reaches.
void CopyField(char* out, const BYTE* payload, size_t payloadLen, size_t at, size_t n) {
    // What isn't copied stays as it was, so callers clear the target first. The test also keeps
    // payloadLen - at from wrapping below zero.
    if (at >= payloadLen) return;
    std::memcpy(out, payload + at, std::min(n, payloadLen - at));
}
// Bytes that a short payload lacks count as zero: 00 01 followed by the end gives 0x00010000.
DWORD Field32(const BYTE* payload, size_t payloadLen, size_t at) {
    BYTE b[4] = {0, 0, 0, 0};
    CopyField(reinterpret_cast<char*>(b), payload, payloadLen, at, 4);
    return GetBE32(b);
}
}  // namespace

void BuildSearchRequest(BYTE out[kHeaderSize]) {
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, 4);
    PutBE32(out + 8, kSearchRequest);
}

// The payload's fields lie at the offsets of the structure, but its numbers are big-endian. Each
// text takes at most one byte less than its field, so the zero from memset ends it. A payload of
// 44 bytes fills everything up to Model and leaves Text empty and CameraCnt 0.
void FillRecorderInfo(const BYTE* payload, size_t payloadLen, tagLanRecorderInfo* info) {
    std::memset(info, 0, sizeof(*info));
    CopyField(info->IP, payload, payloadLen, 0, sizeof(info->IP) - 1);
    BYTE port[2] = {0, 0};
    CopyField(reinterpret_cast<char*>(port), payload, payloadLen, 18, 2);
    info->Port = GetBE16(port);
    CopyField(info->MAC, payload, payloadLen, 20, sizeof(info->MAC) - 1);
    info->Model = Field32(payload, payloadLen, 40);
    CopyField(info->Text, payload, payloadLen, 44, sizeof(info->Text) - 1);
    info->CameraCnt = Field32(payload, payloadLen, 76);
}

// Waits for h and meanwhile handles messages sent to this thread. The thread behind h may itself
// be inside SendMessage to a window of this thread, and a plain wait would then block both. False
// at the time limit or when the wait fails.
bool WaitHandlingSent(HANDLE h, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG spent = GetTickCount64() - start;
            if (spent >= timeoutMs) return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
            // Only the rest of the limit, so that handled messages don't prolong the wait: of 1000
            // ms with 300 spent, 700 remain.
            left = DWORD(timeoutMs - spent);
        }
        DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, left, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r == WAIT_OBJECT_0 + 1) {
            // Handles the sent messages; the filter matches no posted message.
            MSG msg;
            PeekMessage(&msg, HWND{}, WM_NULL, WM_NULL, PM_NOREMOVE | PM_NOYIELD);
            continue;
        }
        if (r == WAIT_TIMEOUT) continue;
        return false;
    }
}

}  // namespace wendabri

using namespace wendabri;

// One opened socket with its receive thread. The thread works through a plain pointer to it, so a
// Session may be freed only after the thread has been joined.
struct CDeviceBroadCast::Session {
    CDeviceBroadCast* owner = nullptr;
    SOCKET sock = INVALID_SOCKET;
    bool wsaStarted = false;
    HANDLE stopEvent = nullptr;
    HANDLE socketEvent = nullptr;
    HANDLE thread = nullptr;
    DWORD opening = 0;
    sockaddr_in dest{};
    // True while the receive thread is inside OnReceive, where it may be waiting for the window.
    std::atomic<bool> delivering{false};
    std::vector<BYTE> buffer;
};

IMPLEMENT_DYNAMIC(CDeviceBroadCast, CObject)

CDeviceBroadCast::CDeviceBroadCast()
    : m_destAddress(htonl(INADDR_BROADCAST)), m_destPort(kDestinationPort), m_localPort(kLocalPort) {}

CDeviceBroadCast::~CDeviceBroadCast() {
    Close();
    ReapRetired(true);
}

// The values serve the next Open; a running session has its own copy. A null or malformed address
// changes nothing.
bool CDeviceBroadCast::SetDestination(const char* address, WORD port, WORD localPort) {
    if (!address) return false;
    in_addr a{};
    if (inet_pton(AF_INET, address, &a) != 1) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_destAddress = a.s_addr;
    m_destPort = port;
    m_localPort = localPort;
    return true;
}

// Called only when the receive thread has been stopped or never ran, since the thread uses these
// handles. The cleared fields let a second call do nothing.
static void DestroySession(CDeviceBroadCast::Session* s) {
    if (s->sock != INVALID_SOCKET) closesocket(s->sock);
    if (s->wsaStarted) WSACleanup();
    if (s->stopEvent) CloseHandle(s->stopEvent);
    if (s->socketEvent) CloseHandle(s->socketEvent);
    s->sock = INVALID_SOCKET;
    s->wsaStarted = false;
    s->stopEvent = s->socketEvent = nullptr;
}

// Replaces an existing session, and leaves none when a step fails. Retired sessions are collected
// only if their delivery is over, because Open may itself run inside one.
BOOL CDeviceBroadCast::Open() {
    Close();
    ReapRetired(false);
    auto s = std::make_unique<Session>();
    s->owner = this;
    s->stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    s->socketEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!s->stopEvent || !s->socketEvent) {
        DestroySession(s.get());
        return FALSE;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        CConsole::Trace("Wendabri: socket support not available\n");
        DestroySession(s.get());
        return FALSE;
    }
    s->wsaStarted = true;
    s->sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s->sock == INVALID_SOCKET) {
        DestroySession(s.get());
        return FALSE;
    }
    WORD localPort;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        s->dest.sin_family = AF_INET;
        s->dest.sin_port = htons(m_destPort);
        s->dest.sin_addr.s_addr = m_destAddress;
        localPort = m_localPort;
    }
    BOOL on = TRUE;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // SO_BROADCAST is needed for sending to a broadcast address, and SO_REUSEADDR has to come
    // before bind to take effect. WSAEventSelect also makes the socket non-blocking.
    if (setsockopt(s->sock, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)) != 0 ||
        setsockopt(s->sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)) != 0 ||
        WSAEventSelect(s->sock, s->socketEvent, FD_READ | FD_CONNECT | FD_CLOSE) != 0 ||
        bind(s->sock, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        CConsole::Trace("Wendabri: opening the search socket failed (%d)\n", WSAGetLastError());
        DestroySession(s.get());
        return FALSE;
    }
    s->buffer.resize(kReceiveBufferSize);
    // Set before the thread starts, which passes it on. The new number also makes OnReceive drop
    // bytes that still come from an older socket.
    s->opening = m_opening.fetch_add(1) + 1;
    if (!StartReceiveThread(s.get())) {
        DestroySession(s.get());
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_session = std::move(s);
    return TRUE;
}

BOOL CDeviceBroadCast::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_session != nullptr;
}

WORD CDeviceBroadCast::BoundPort() const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_session) return 0;
    sockaddr_in a{};
    int len = sizeof(a);
    if (getsockname(m_session->sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// Takes the session out under the lock but finishes it outside: Finish locks m_lock itself and may
// wait for the thread. Of two simultaneous calls only one gets the session.
void CDeviceBroadCast::Close() {
    std::unique_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        s = std::move(m_session);
    }
    if (s) Finish(std::move(s));
}

// Compares and takes under one lock, so a socket opened in between isn't closed: a search of
// opening 3 leaves opening 4 alone.
void CDeviceBroadCast::CloseIfOpening(DWORD opening) {
    std::unique_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_session && m_session->opening == opening) s = std::move(m_session);
    }
    if (s) Finish(std::move(s));
}

void CDeviceBroadCast::Finish(std::unique_ptr<Session> s) {
    if (s->thread && s->delivering.load() && InSendMessage()) {
        // Called from inside the handling of what this session's thread is
        // delivering: that thread waits for us, so it is told to stop and
        // joined later, with its socket.
        SetEvent(s->stopEvent);
        std::lock_guard<std::mutex> lock(m_lock);
        m_retired.push_back(std::move(s));
        return;
    }
    StopReceiveThread(s.get());
    DestroySession(s.get());
}

// Joins outside the lock, because the wait can handle messages whose handler calls back into this
// object. With all false, sessions still delivering stay for a later call.
void CDeviceBroadCast::ReapRetired(bool all) {
    std::vector<std::unique_ptr<Session>> done;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (all || !(*it)->delivering.load()) {
                done.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : done) {
        StopReceiveThread(s.get());
        DestroySession(s.get());
    }
}

BOOL CDeviceBroadCast::StartReceiveThread(Session* s) {
    s->thread = CreateThread(nullptr, 0, ReceiveThread, s, 0, nullptr);
    return s->thread != nullptr;
}

void CDeviceBroadCast::StopReceiveThread(Session* s) {
    if (!s->thread) return;
    SetEvent(s->stopEvent);
    if (!WaitHandlingSent(s->thread, kReceiveStopWaitMs)) {
        CConsole::Trace("Wendabri: the receive thread did not stop within %u ms\n", kReceiveStopWaitMs);
        TerminateThread(s->thread, 0);
        WaitHandlingSent(s->thread, INFINITE);
    }
    CloseHandle(s->thread);
    s->thread = nullptr;
}

DWORD WINAPI CDeviceBroadCast::ReceiveThread(LPVOID param) {
    Session* s = static_cast<Session*>(param);
    HANDLE events[2] = {s->stopEvent, s->socketEvent};
    for (;;) {
        // The stop event comes first in the array and the lowest signaled index wins, so a stop
        // goes before waiting datagrams.
        DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 + 1) break;  // the stop event, or a wait that failed
        WSANETWORKEVENTS ne{};
        if (WSAEnumNetworkEvents(s->sock, s->socketEvent, &ne) != 0) continue;
        bool broken = false;
        if ((ne.lNetworkEvents & FD_CONNECT) && ne.iErrorCode[FD_CONNECT_BIT] != 0 &&
            ne.iErrorCode[FD_CONNECT_BIT] != WSAEISCONN)
            broken = true;
        if (ne.lNetworkEvents & FD_READ) {
            if (ne.iErrorCode[FD_READ_BIT] == WSAENETDOWN) {
                broken = true;
            } else {
                // One datagram for each signal: if more are waiting, recvfrom makes the system
                // signal FD_READ again. Empty datagrams and errors deliver nothing, and the loop
                // goes on.
                int n = recvfrom(s->sock, reinterpret_cast<char*>(s->buffer.data()), kReceiveBufferSize, 0, nullptr,
                                 nullptr);
                if (n > 0) {
                    s->delivering.store(true);
                    s->owner->OnReceive(s->opening, s->buffer.data(), n);
                    s->delivering.store(false);
                }
            }
        }
        if ((ne.lNetworkEvents & FD_CLOSE) || broken) break;
    }
    return 0;
}

BOOL CDeviceBroadCast::SendSearchRequest() {
    SOCKET sock;
    sockaddr_in dest;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_session) return FALSE;
        sock = m_session->sock;
        dest = m_session->dest;
    }
    BYTE request[kHeaderSize];
    BuildSearchRequest(request);
    int n = sendto(sock, reinterpret_cast<const char*>(request), int(kHeaderSize), 0,
                   reinterpret_cast<const sockaddr*>(&dest), sizeof(dest));
    if (n == int(kHeaderSize)) return TRUE;
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        // Waits once for room and gives up; the request is never repeated.
        WSAPOLLFD p{};
        p.fd = sock;
        p.events = POLLOUT;
        WSAPoll(&p, 1, 100);
    }
    CConsole::Trace("Wendabri: the search request did not leave (%d)\n", WSAGetLastError());
    return FALSE;
}

size_t CDeviceBroadCast::Unread() const {
    std::lock_guard<std::mutex> lock(m_scanLock);
    return m_write - m_read;
}

void CDeviceBroadCast::OnReceive(const BYTE* data, int len) { OnReceive(m_opening.load(), data, len); }

// The unread bytes lie in m_accum from m_read to m_write. Datagrams are joined to one stream, so a
// packet may be spread over several calls and one call may finish several packets. m_scanLock is
// held for the whole scan, deliveries included.
void CDeviceBroadCast::OnReceive(DWORD opening, const BYTE* data, int len) {
    if (!data || len <= 0) return;
    std::lock_guard<std::mutex> lock(m_scanLock);
    // Bytes that arrive for a socket that has been replaced are lost.
    if (opening != m_opening.load()) return;
    // The first bytes of a new opening: a half packet from the previous socket must not be joined
    // to them.
    if (m_accumOpening != opening) {
        m_read = m_write = 0;
        m_accumOpening = opening;
    }
    size_t add = size_t(len);
    size_t unread = m_write - m_read;
    if (m_accum.size() - m_write < add) {
        if (m_read) std::memmove(m_accum.data(), m_accum.data() + m_read, unread);
        m_read = 0;
        m_write = unread;
        // With a limit of 1000, 900 unread bytes and 200 new ones, the oldest 100 are dropped. One
        // call must bring at most kMaxUnread bytes, so that drop stays within unread.
        if (unread + add > kMaxUnread) {
            // Older bytes that never became a packet make room.
            size_t drop = unread + add - kMaxUnread;
            std::memmove(m_accum.data(), m_accum.data() + drop, unread - drop);
            unread -= drop;
            m_write = unread;
        }
        if (m_accum.size() - m_write < add) {
            std::vector<BYTE> bigger(unread + add);
            if (unread) std::memcpy(bigger.data(), m_accum.data(), unread);
            m_accum.swap(bigger);
        }
    }
    std::memcpy(m_accum.data() + m_write, data, add);
    m_write += add;

    while (m_write - m_read >= kHeaderSize) {
        const BYTE* p = m_accum.data() + m_read;
        unread = m_write - m_read;
        size_t at = unread;
        for (size_t i = 0; i + 4 <= unread; ++i) {
            if (std::memcmp(p + i, kMagic, 4) == 0) {
                at = i;
                break;
            }
        }
        if (at == unread) {
            m_read = m_write = 0;
            break;
        }
        // Bytes before the mark are skipped and the loop starts over, since less than a header may
        // be left. With the mark at 3, m_read moves by 3 and the next round finds it at 0.
        if (at > 0) {
            m_read += at;
            continue;
        }
        // The length at offset 6 counts the payload alone. An incomplete packet stays until a
        // later call brings the rest.
        size_t packetLen = kHeaderSize + GetBE16(p + 6);
        if (unread < packetLen) break;
        // p points into m_accum and is valid only during this call.
        OnPacket(p, unread);
        m_read += packetLen;
    }
    if (m_read == m_write) m_read = m_write = 0;
}

// ---- the recorder search -----------------------------------------------------

struct CRecorderSearch::Completion {
    CRecorderSearch* owner = nullptr;
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;
    DWORD opening = 0;
    // Turned false by the completion thread when the time is up, or before that by EndCompletion
    // or a status reply.
    std::atomic<bool> run{false};
    std::atomic<bool> delivering{false};
    std::atomic<ULONGLONG> base{0};
};

IMPLEMENT_DYNAMIC(CRecorderSearch, CDeviceBroadCast)

CRecorderSearch::CRecorderSearch(HWND hParent) : m_hParent(HwndToValue(hParent)) {}

// The completion thread goes first, as it too uses this object and may close the socket. None of
// this can wait for the base destructor, when OnPacket no longer leads here.
CRecorderSearch::~CRecorderSearch() {
    EndCompletion();
    JoinRetired(true);
    // The receive thread calls back into this object: it ends here.
    Close();
    ReapRetired(true);
}

// SendMessage returns after the window has handled the message, which is why callers may pass
// pointers to locals.
void CRecorderSearch::Deliver(UINT msg, WPARAM wParam, LPARAM lParam) {
    SendMessage(HwndFromValue(m_hParent.load()), msg, wParam, lParam);
}

void CRecorderSearch::StartSearch() {
    // Cleared before the request leaves, or OnReply could discard the first answers.
    m_stop.store(false);
    SendSearchRequest();
    EndCompletion();
    JoinRetired(false);
    auto c = std::make_shared<Completion>();
    c->owner = this;
    c->opening = Opening();
    c->wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    c->base.store(GetTickCount64());
    c->run.store(true);
    if (c->wake) c->thread = CreateThread(nullptr, 0, CompletionThread, c.get(), 0, nullptr);
    if (!c->thread) {
        CConsole::Trace("Wendabri: the completion thread could not be started\n");
        if (c->wake) CloseHandle(c->wake);
        return;
    }
    // The thread has only a plain pointer; m_completion, and later perhaps m_retired, keeps the
    // object alive until the join.
    std::lock_guard<std::mutex> lock(m_completionLock);
    m_completion = std::move(c);
}

// The flag is set first, so answers that arrive while this waits aren't delivered. The socket
// stays open.
void CRecorderSearch::StopSearch() {
    m_stop.store(true);
    EndCompletion();
    JoinRetired(false);
}

// Ends the completion thread and joins it, or retires it when called from the handling of its own
// message. The lock is released before the wait, since OnReply takes it too. SetEvent cuts short a
// sleep of up to 100 ms.
void CRecorderSearch::EndCompletion() {
    std::shared_ptr<Completion> c;
    {
        std::lock_guard<std::mutex> lock(m_completionLock);
        c = std::move(m_completion);
    }
    if (!c) return;
    c->run.store(false);
    SetEvent(c->wake);
    if (c->delivering.load() && InSendMessage()) {
        // Inside the handling of this thread's own completion message.
        std::lock_guard<std::mutex> lock(m_completionLock);
        m_retired.push_back(std::move(c));
        return;
    }
    WaitHandlingSent(c->thread, INFINITE);
    CloseHandle(c->thread);
    CloseHandle(c->wake);
}

void CRecorderSearch::JoinRetired(bool all) {
    std::vector<std::shared_ptr<Completion>> done;
    {
        std::lock_guard<std::mutex> lock(m_completionLock);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (all || !(*it)->delivering.load()) {
                done.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : done) {
        WaitHandlingSent(c->thread, INFINITE);
        CloseHandle(c->thread);
        CloseHandle(c->wake);
    }
}

DWORD WINAPI CRecorderSearch::CompletionThread(LPVOID param) {
    Completion* c = static_cast<Completion*>(param);
    CRecorderSearch* self = c->owner;
    while (c->run.load()) {
        ULONGLONG elapsed = GetTickCount64() - c->base.load();
        DWORD delay = self->m_completionDelay.load();
        if (elapsed < delay) {
            // Sleeps in short pieces, because a changed delay doesn't signal wake. With a delay of
            // 30000 and 29950 elapsed, it waits at most 50 ms.
            WaitForSingleObject(c->wake, DWORD(std::min<ULONGLONG>(100, delay - elapsed)));
            continue;
        }
        // EndCompletion or a status reply may have cleared run since the loop test; then nothing
        // is reported.
        if (!c->run.exchange(false)) break;
        if (!self->m_stop.load()) {
            c->delivering.store(true);
            DWORD code = LANSEARCH_COMPLETE;
            self->Deliver(WM_LANSEARCHRESULT, reinterpret_cast<WPARAM>(&code), 0);
            c->delivering.store(false);
        }
        // Only the socket of this search; a newer search keeps its own.
        self->CloseIfOpening(c->opening);
    }
    return 0;
}

void CRecorderSearch::OnPacket(const BYTE* packet, size_t unread) {
    if (unread < kHeaderSize) return;
    if (GetBE32(packet + 8) != kSearchReply) return;
    // unread may reach into the next packet, so the length field sets the end of this one.
    OnReply(packet, std::min(unread, kHeaderSize + GetBE16(packet + 6)));
}

void CRecorderSearch::OnReply(const BYTE* packet, size_t packetLen) {
    if (packetLen < kHeaderSize) return;
    DWORD status = GetBE32(packet + 12);
    if (status == 1) {
        tagLanRecorderInfo info;
        FillRecorderInfo(packet + kHeaderSize, packetLen - kHeaderSize, &info);
        if (!m_stop.load()) {
            DWORD code = LANSEARCH_REPLY;
            Deliver(WM_LANSEARCHRESULT, reinterpret_cast<WPARAM>(&code), reinterpret_cast<LPARAM>(&info));
        }
        // Locked only after Deliver, whose handler may call StopSearch and so need this lock.
        // Counting from here also leaves the handling time out of the delay; a repeated answer
        // from the same recorder restarts it too.
        std::lock_guard<std::mutex> lock(m_completionLock);
        if (m_completion) m_completion->base.store(GetTickCount64());
        return;
    }
    if (!m_stop.load()) {
        DWORD values[2] = {LANSEARCH_REPLY, status};
        Deliver(WM_LANSEARCHSTATUS, reinterpret_cast<WPARAM>(values), 0);
    }
    // No completion follows a status; the thread is joined by the next
    // start, stop or the end of the search object.
    std::lock_guard<std::mutex> lock(m_completionLock);
    if (m_completion) {
        // Cleared before the wake, so the thread sees it and leaves without closing the socket.
        m_completion->run.store(false);
        SetEvent(m_completion->wake);
    }
}
