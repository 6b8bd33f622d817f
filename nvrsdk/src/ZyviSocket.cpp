/*
 * Runs one TCP connection whose events and incoming bytes are handled on a thread of its own.
 * Connect prepares the socket, starts that thread and begins connecting; the thread waits for
 * network events, passes received bytes to FeedReceived and reports changes through OnConnect and
 * OnClose. Send may be called from several threads and keeps each packet whole. Close raises
 * m_bClosing, ends the thread and only then closes the socket. Where both locks are needed,
 * m_csSend is taken before m_csState.
 */
#include <zyvisdk/ZyviSocket.h>

#include <win/thread.h>
#include <win/winsock.h>
#include <zyvcommon/Console.h>

#include <cctype>
#include <cstring>
#include <new>

namespace {
constexpr DWORD kThreadStopWaitMs = 500;
constexpr int kWritableWaitMs = 100;
constexpr int kReadsPerWake = 64;
// Once part of a packet is out, giving up would leave a torn packet on the
// stream: the rest is waited for in these steps, up to 10 s in all.
constexpr int kMaxStallsInPacket = 100;

bool HasLetter(const char* s) {
    for (; *s; ++s)
        if (isalpha((unsigned char)*s)) return true;
    return false;
}
}  // namespace

CZyviSocket::CZyviSocket() {
    InitializeCriticalSection(&m_csSend);
    InitializeCriticalSection(&m_csState);
    // Both events reset themselves when a wait returns for them. They exist together or not at
    // all, so Connect needs to test only m_hStop.
    m_hStop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hNetwork = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hStop || !m_hNetwork) {
        if (m_hStop) CloseHandle(m_hStop);
        if (m_hNetwork) CloseHandle(m_hNetwork);
        m_hStop = m_hNetwork = nullptr;
    }
    m_pReceive = new (std::nothrow) BYTE[m_nReceiveSize];
}

CZyviSocket::~CZyviSocket() {
    Close();
    // Needed after Close, which does not wait for the thread when there is no socket or when it
    // runs on the receive thread itself. The thread uses the events and the buffer, so it has to
    // end before they are freed.
    StopReceiveThread();
    if (m_hStop) CloseHandle(m_hStop);
    if (m_hNetwork) CloseHandle(m_hNetwork);
    delete[] m_pReceive;
    m_acc.Free();
    DeleteCriticalSection(&m_csState);
    DeleteCriticalSection(&m_csSend);
}

BOOL CZyviSocket::IsValidObject() const { return CMemoryChecker::IsValidMemory(this, nullptr, FALSE); }

BOOL CZyviSocket::IsReceiveThread() const {
    return m_dwReceiveThreadId != 0 && m_dwReceiveThreadId == GetCurrentThreadId();
}

// TRUE means connected or still connecting; in the second case the outcome comes later through
// OnConnect on the receive thread. An earlier connection is closed first.
BOOL CZyviSocket::Connect(const char* host, WORD port) {
    if (!IsValidObject() || !host || !m_hStop || !m_pReceive) return FALSE;
    Close();

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return FALSE;
    int one = 1;
    LINGER lg{};
    lg.l_onoff = 1;
    // Linger on with time 0 makes closesocket return at once and drop unsent data, ending the
    // connection with a reset.
    lg.l_linger = 0;
    int rcv = m_nReceiveSize;
    if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, (const char*)&one, sizeof one) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, (const char*)&one, sizeof one) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_LINGER, (const char*)&lg, sizeof lg) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&rcv, sizeof rcv) != 0 ||
        WSAEventSelect(s, m_hNetwork, FD_READ | FD_CONNECT | FD_CLOSE) != 0) {
        closesocket(s);
        return FALSE;
    }

    EnterCriticalSection(&m_csState);
    m_socket = s;
    m_strHost = host;
    m_nPort = port;
    InterlockedExchange(&m_bClosing, 0);
    LeaveCriticalSection(&m_csState);
    // Bytes of an incomplete packet of an earlier connection must not run
    // into this one's first packet.
    m_acc.Free();
    // Started before connect, so the thread is already waiting when the connect event comes. It
    // reads m_socket once at its start, which is why the member is set above.
    if (!StartReceiveThread()) {
        Close();
        return FALSE;
    }

    SOCKADDR_IN addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (HasLetter(host)) {
        ADDRINFOA hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        PADDRINFOA found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
            Close();
            return FALSE;
        }
        // The hints ask for AF_INET only, so the cast holds; the first address found is used.
        addr.sin_addr = reinterpret_cast<SOCKADDR_IN*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    } else {
        addr.sin_addr.s_addr = inet_addr(host);
        if (addr.sin_addr.s_addr == INADDR_NONE) {
            Close();
            return FALSE;
        }
    }

    if (connect(s, (const SOCKADDR*)&addr, sizeof addr) == 0) {
        InterlockedExchange(&m_bConnected, 1);
        OnConnect(0);
        return TRUE;
    }
    // The normal case for a non-blocking socket: the attempt goes on and FD_CONNECT will report
    // its end.
    if (WSAGetLastError() == WSAEWOULDBLOCK) return TRUE;
    Close();
    return FALSE;
}

// Waits up to 100 ms for room to send. Returns 0 when sending may be tried again, WSAETIMEDOUT
// when time ran out, or the socket's own error if it has one.
int CZyviSocket::WaitWritable(SOCKET s) {
    WSAPOLLFD p{};
    p.fd = s;
    p.events = POLLOUT;
    int r = WSAPoll(&p, 1, kWritableWaitMs);
    if (r < 0) return WSAEFAULT;
    if (r == 0) return WSAETIMEDOUT;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        int err = 0;
        int len = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char*)&err, &len) == 0 && err != 0) {
            WSASetLastError(err);
            return WSAGetLastError() ? WSAGetLastError() : WSAECONNRESET;
        }
        return (p.revents & POLLHUP) ? WSAECONNRESET : (p.revents & POLLNVAL ? WSAENOTSOCK : 0);
    }
    return 0;
}

// Returns length once everything is out, 0 for bad arguments or no socket, and SOCKET_ERROR
// otherwise, with the cause as last error. The lock is held for the whole packet so that two
// senders cannot mix their bytes.
int CZyviSocket::Send(const void* data, int length) {
    if (!IsValidObject() || !data || length <= 0) return 0;
    EnterCriticalSection(&m_csSend);
    SOCKET s = m_socket;
    if (s == INVALID_SOCKET) {
        LeaveCriticalSection(&m_csSend);
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    int error = 0;
    int stalls = 0;
    while (sent < length) {
        int r = send(s, p + sent, length - sent, 0);
        if (r > 0) {
            sent += r;
            continue;
        }
        if (r < 0 && WSAGetLastError() == WSAEWOULDBLOCK && !m_bClosing) {
            error = WaitWritable(s);
            // A timeout with nothing sent gives up at once, as the stream is still intact. Stalls
            // add up over the packet and are not reset by progress: the 100th timeout ends it.
            if (error == WSAETIMEDOUT && sent > 0 && ++stalls < kMaxStallsInPacket) continue;
            if (error) break;
            continue;
        }
        error = r < 0 ? WSAGetLastError() : WSAECONNRESET;
        break;
    }
    LeaveCriticalSection(&m_csSend);
    if (sent == length) return length;
    // Set after the lock is released, so that the caller reads the cause of the failure and not a
    // value left by a later call.
    WSASetLastError(error ? error : WSAECONNRESET);
    return SOCKET_ERROR;
}

void CZyviSocket::Close() {
    if (!IsValidObject()) return;
    EnterCriticalSection(&m_csState);
    InterlockedExchange(&m_bClosing, 1);
    SOCKET s = m_socket;
    if (s != INVALID_SOCKET && m_bConnected) shutdown(s, SD_BOTH);
    LeaveCriticalSection(&m_csState);
    if (s != INVALID_SOCKET) {
        if (IsReceiveThread()) {
            SetEvent(m_hStop);  // the loop ends after this pass
        } else {
            // Waited for with no lock held, since the thread may be inside a callback that sends
            // or closes and needs those locks. The socket is closed only afterwards, so the loop
            // does not read from a closed handle.
            StopReceiveThread();
        }
        // No send may run on the socket while it is closed.
        EnterCriticalSection(&m_csSend);
        EnterCriticalSection(&m_csState);
        closesocket(s);
        m_socket = INVALID_SOCKET;
        m_strHost.Empty();
        m_nPort = 0;
        LeaveCriticalSection(&m_csState);
        LeaveCriticalSection(&m_csSend);
    }
    InterlockedExchange(&m_bConnected, 0);
}

BOOL CZyviSocket::StartReceiveThread() {
    StopReceiveThread();
    // A stop signal left over from the last thread would end the new one at once. Connect has not
    // yet called connect, so no event of the new socket is lost here.
    ResetEvent(m_hStop);
    ResetEvent(m_hNetwork);
    DWORD id = 0;
    // Created suspended so that the handle and id are stored before it runs; otherwise
    // IsReceiveThread could answer wrongly in an early callback.
    HANDLE h = CreateThread(nullptr, 0, &CZyviSocket::ReceiveThreadProc, this, CREATE_SUSPENDED, &id);
    if (!h) return FALSE;
    EnterCriticalSection(&m_csState);
    m_hReceiveThread = h;
    m_dwReceiveThreadId = id;
    LeaveCriticalSection(&m_csState);
    ResumeThread(h);
    return TRUE;
}

void CZyviSocket::StopReceiveThread() {
    EnterCriticalSection(&m_csState);
    HANDLE h = m_hReceiveThread;
    LeaveCriticalSection(&m_csState);
    if (!h) return;
    // A thread cannot wait for its own end, so here it only signals itself; a later call from
    // another thread waits and closes the handle.
    if (IsReceiveThread()) {
        SetEvent(m_hStop);
        return;
    }
    SetEvent(m_hStop);
    if (WaitForSingleObject(h, kThreadStopWaitMs) != WAIT_OBJECT_0) {
        CConsole::Trace("CZyviSocket::StopReceiveThread the receive thread is late in stopping \n");
        if (WaitForSingleObject(h, zyv::ThreadStopTimeout()) != WAIT_OBJECT_0)
            CConsole::Trace("CZyviSocket::StopReceiveThread the receive thread did not stop \n");
    }
    EnterCriticalSection(&m_csState);
    CloseHandle(h);
    m_hReceiveThread = nullptr;
    m_dwReceiveThreadId = 0;
    LeaveCriticalSection(&m_csState);
}

DWORD WINAPI CZyviSocket::ReceiveThreadProc(LPVOID object) {
    static_cast<CZyviSocket*>(object)->ReceiveLoop();
    return 0;
}

void CZyviSocket::ReceiveLoop() {
    SOCKET s = m_socket;
    for (;;) {
        // The stop event comes first because the wait reports the lowest signalled index, so a
        // stop wins over pending network events.
        HANDLE handles[2] = {m_hStop, m_hNetwork};
        DWORD w = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) break;
        if (w != WAIT_OBJECT_0 + 1) continue;
        if (m_bClosing) break;
        WSANETWORKEVENTS ev{};
        // Fetches and clears the recorded events in one step. Several can be set in one wake, so
        // they are handled in the order connect, read, close.
        if (WSAEnumNetworkEvents(s, m_hNetwork, &ev) != 0) continue;
        bool end = false;
        if (ev.lNetworkEvents & FD_CONNECT) {
            int code = ev.iErrorCode[FD_CONNECT_BIT];
            if (code == 0 || code == WSAEISCONN) {
                code = 0;
                InterlockedExchange(&m_bConnected, 1);
            } else {
                InterlockedExchange(&m_bConnected, 0);
                end = true;
            }
            if (!m_bClosing) OnConnect(code);
        }
        if ((ev.lNetworkEvents & FD_READ) && !m_bClosing) {
            if (ev.iErrorCode[FD_READ_BIT] == WSAENETDOWN) {
                // Cleared before Close, which then skips the shutdown. Close runs on this thread
                // and so does not wait for it; end leaves the loop.
                InterlockedExchange(&m_bConnected, 0);
                Close();
                OnClose(WSAENETDOWN);
                end = true;
            } else {
                // While reads fill the whole buffer more is queued: it is
                // taken in this wake, as a stream arriving faster than one
                // buffer a wake-up would otherwise cost a thread switch per
                // buffer. A short read ends it (the queue was emptied), so a
                // reset that follows is not read here, where its error would
                // be lost, but reported with the close notice. The count is
                // bounded so a stop request is seen soon.
                for (int reads = 0; reads < kReadsPerWake && !m_bClosing; ++reads) {
                    int n = recv(s, (char*)m_pReceive, m_nReceiveSize, 0);
                    if (n <= 0) break;
                    FeedReceived(m_pReceive, (unsigned)n);
                    // With two and a half buffers queued, the third read comes back short and ends
                    // the loop. If the count runs out first, nothing is lost: recv re-enables
                    // FD_READ, which is signalled again while data remains.
                    if (n < m_nReceiveSize) break;
                }
            }
        }
        if ((ev.lNetworkEvents & FD_CLOSE) && !m_bClosing) {
            // Whatever the peer sent before it closed is handled first.
            for (int guard = 0; guard < 1024 && !m_bClosing; ++guard) {
                int n = recv(s, (char*)m_pReceive, m_nReceiveSize, 0);
                if (n <= 0) break;
                FeedReceived(m_pReceive, (unsigned)n);
            }
            // OnClose is called only if the connection was still marked as up, so one loss is
            // reported once, and a close started on this side not at all.
            if (m_bConnected && !m_bClosing) {
                InterlockedExchange(&m_bConnected, 0);
                OnClose(ev.iErrorCode[FD_CLOSE_BIT]);
            }
            InterlockedExchange(&m_bConnected, 0);
            end = true;
        }
        if (end || m_bClosing) break;
    }
}
