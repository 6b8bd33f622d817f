/*
 * Runs event-driven TCP connections, with one worker thread per client, per accepted context and
 * per listening server. Connect or OpenServer ties a socket to an event and starts the worker,
 * which turns network events into callbacks for connect, data and close. The connection flag is
 * the shared state: workers check it around waits and callbacks and leave once it has moved on.
 * Disconnect and CloseServer wait for a worker unless called on it, so their caller must not hold
 * anything a callback needs. The server owns its contexts in a locked list, which they leave as
 * their workers end.
 */
#include <zyvcommon/SimpleTCP.h>
#include <zyvcommon/Console.h>

#include <win/error.h>
#include <win/sync.h>
#include <win/thread.h>

#include <cctype>
#include <cstring>

namespace {

// A worker that must end is waited for in rounds of this length; each round
// that passes is traced, since freeing the socket under a running worker is
// not an option.
constexpr DWORD kWorkerRound = 5000;

bool IsDottedAddress(const CString& address) {
    const std::string_view text = address.View();
    const size_t dot = text.find('.');
    const std::string_view first = text.substr(0, dot);
    if (first.empty()) return false;
    for (char ch : first)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Turns getaddrinfo codes into the Winsock codes that OnConnect reports. A lookup that succeeds
// without a result arrives as 0 and becomes WSAHOST_NOT_FOUND.
int ResolveError(int gai) {
    switch (gai) {
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_MEMORY: return WSA_NOT_ENOUGH_MEMORY;
    default: return WSAHOST_NOT_FOUND;
    }
}

}  // namespace

// ---- CSimpleTCPClient --------------------------------------------------------------

CSimpleTCPClient::CSimpleTCPClient(int receiveSize, int sendSize) : m_nSendSize(sendSize), m_nRecvSize(receiveSize) {
    // The two events live as long as the client, so a worker never waits on
    // a handle that a teardown closed (and the system gave to someone else).
    m_hStop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_hNetwork = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CSimpleTCPClient::~CSimpleTCPClient() {
    Disconnect();
    // The worker uses the buffer and both events, so they are released after it has ended. On the
    // worker itself the wait is skipped, as a thread cannot wait for its own end.
    if (!OnWorker()) WaitForWorker("CSimpleTCPClient::~CSimpleTCPClient()");
    m_recv.UnsetBuffer();
    if (m_hStop) CloseHandle(m_hStop);
    if (m_hNetwork) CloseHandle(m_hNetwork);
}

BOOL CSimpleTCPClient::OnWorker() const { return CThreadEx::IsRunning() && GetCurrentThreadId() == GetThreadID(); }

// Blocks for as long as a callback runs. It must not be called on the worker or with m_lock held,
// since the worker may need that lock to finish.
void CSimpleTCPClient::WaitForWorker(const char* who) {
    while (!WaitOnDestroyThread(kWorkerRound))
        CConsole::Trace("%s - the connection's worker is not responding; still waiting.\n", who);
}

// TRUE means only that the attempt has started; its outcome comes later through OnConnect. A
// callback may call this too: the running worker is then told by m_bRestart to go round again, and
// no new thread is started.
BOOL CSimpleTCPClient::Connect(CString address, WORD port) {
    const BOOL onWorker = OnWorker();
    Disconnect();
    // The previous connection's worker may still be finishing its last callback.
    if (!onWorker) WaitForWorker("CSimpleTCPClient::Connect()");

    m_lock.Lock(1);
    // Disconnect returns at once under TCP_FLAG_NONE, so the flag must change before the failure
    // paths below can release the socket and Winsock through it.
    SetFlag(TCP_FLAG_CONNECTING);
    WSADATA wsa;
    if (WSAStartup(0x202, &wsa) != 0) {
        SetFlag(TCP_FLAG_NONE);
        m_lock.Unlock();
        return FALSE;
    }
    m_bWinsock = TRUE;
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        m_lock.Unlock();
        Disconnect();
        return FALSE;
    }
    int one = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&m_nRecvSize), sizeof m_nRecvSize);
    if (m_recv.GetSize() != m_nRecvSize) m_recv.SetBuffer(m_nRecvSize > 0 ? m_nRecvSize : 1);
    setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&m_nSendSize), sizeof m_nSendSize);
    m_lock.Unlock();

    // Runs with the socket created and its options set but not yet connected; FALSE calls the
    // attempt off without an OnConnect.
    if (!OnPreConnect()) {
        Disconnect();
        return FALSE;
    }
    // A stop signal left over from the previous connection would end the new worker at its first
    // wait.
    ResetEvent(m_hStop);
    ResetEvent(m_hNetwork);
    if (WSAEventSelect(m_socket, m_hNetwork, FD_READ | FD_CONNECT | FD_CLOSE) != 0) {
        Disconnect();
        return FALSE;
    }
    // Set after Disconnect, which clears both, and before the worker starts, which reads them.
    m_strAddress = address;
    m_wPort = port;
    if (onWorker) {
        m_bRestart = TRUE;
        return TRUE;
    }
    if (!CreateThread()) {
        Disconnect();
        return FALSE;
    }
    return TRUE;
}

// Works in three stages: mark and shut down under the lock, wait for the worker without it, then
// close under it again. On the worker the wait is skipped, and its loop ends when it sees the
// changed flag. OnDisconnect is not called from here.
void CSimpleTCPClient::Disconnect() {
    m_lock.Lock(1);
    const int flag = GetConnectionFlag();
    if (flag == TCP_FLAG_NONE) {
        m_lock.Unlock();
        return;
    }
    if (flag == TCP_FLAG_CONNECTED || flag == TCP_FLAG_CONNECTING) SetFlag(TCP_FLAG_DISCONNECTING);
    if (m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
    m_lock.Unlock();

    // m_lock is free during the wait because a callback still running may call Send or Disconnect,
    // which both take it.
    if (!OnWorker() && CThreadEx::IsRunning()) {
        SetEvent(m_hStop);
        WaitForWorker("CSimpleTCPClient::Disconnect()");
    }

    // The teardown runs once, whoever gets here first.
    m_lock.Lock(1);
    if (GetConnectionFlag() != TCP_FLAG_NONE) {
        if (m_socket != INVALID_SOCKET) closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        // The receive buffer stays allocated until the next Connect or the
        // destructor: a callback may still be reading it.
        if (m_bWinsock) WSACleanup();
        m_bWinsock = FALSE;
        m_strAddress.Empty();
        m_wPort = 0;
        m_bRestart = FALSE;
        SetFlag(TCP_FLAG_NONE);
    }
    m_lock.Unlock();
}

// The lock keeps a teardown from closing the socket during the call. The socket is non-blocking
// once Connect has succeeded, so send may take fewer bytes than asked or fail with WSAEWOULDBLOCK;
// nothing is queued here, and the caller must send the rest.
int CSimpleTCPClient::Send(void* data, int length) {
    m_lock.Lock(1);
    const int sent =
        m_socket == INVALID_SOCKET ? SOCKET_ERROR : send(m_socket, static_cast<const char*>(data), length, 0);
    if (m_socket == INVALID_SOCKET) WSASetLastError(WSAENOTSOCK);
    m_lock.Unlock();
    return sent;
}

// The next call overwrites m_recv, so OnReceive must copy what it wants to keep. On 0 or less no
// callback runs, which leaves recv's error code intact for the caller.
int CSimpleTCPClient::ReceiveOnce() {
    const int n = recv(m_socket, static_cast<char*>(m_recv.GetBuffer()), m_recv.GetSize(), 0);
    if (n > 0) OnReceive(m_recv.GetBuffer(), static_cast<UINT>(n));
    return n;
}

void CSimpleTCPClient::OnProcessThread() {
    do {
        // Cleared before the run, so TRUE afterwards comes from a Connect made in a callback
        // during it. The flag check drops a restart that has been disconnected since.
        m_bRestart = FALSE;
        RunConnection();
    } while (m_bRestart && GetConnectionFlag() == TCP_FLAG_CONNECTING);
}

void CSimpleTCPClient::RunConnection() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_wPort);
    if (IsDottedAddress(m_strAddress)) {
        if (inet_pton(AF_INET, m_strAddress.GetString(), &to.sin_addr) != 1) {
            // The teardown comes before the callback, here and below: OnConnect may call Connect
            // again, and a Disconnect after it would destroy the new attempt.
            Disconnect();
            OnConnect(WSAHOST_NOT_FOUND);
            return;
        }
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(m_strAddress.GetString(), nullptr, &hints, &found);
        if (rc != 0 || !found) {
            if (found) freeaddrinfo(found);
            Disconnect();
            OnConnect(ResolveError(rc));
            return;
        }
        // Only the first address found is tried. The AF_INET hint is what makes the cast to
        // sockaddr_in valid.
        to.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // WSAEventSelect has made the socket non-blocking, so WSAEWOULDBLOCK is the normal answer;
        // the result follows as FD_CONNECT in the loop.
        if (error != WSAEWOULDBLOCK) {
            Disconnect();
            OnConnect(error);
            return;
        }
    }
    for (;;) {
        const int flag = GetConnectionFlag();
        if (flag != TCP_FLAG_CONNECTING && flag != TCP_FLAG_CONNECTED) return;
        HANDLE waits[2] = {m_hStop, m_hNetwork};
        // The limit covers the connecting phase; an established connection may stay silent
        // indefinitely.
        const DWORD timeout = flag == TCP_FLAG_CONNECTING ? static_cast<DWORD>(m_nTimeout) : INFINITE;
        const DWORD w = WaitForMultipleObjects(2, waits, FALSE, timeout);
        // When both events are signalled the lower index is reported, so a stop wins over network
        // traffic.
        if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) return;
        if (w == WAIT_TIMEOUT) {
            if (GetConnectionFlag() == TCP_FLAG_CONNECTING) {
                Disconnect();
                OnConnect(WSAETIMEDOUT);
                return;
            }
            continue;
        }
        if (w != WAIT_OBJECT_0 + 1) continue;
        WSANETWORKEVENTS ne{};
        // Fetching the events also clears their record and resets m_hNetwork, so what is in ne
        // will not be reported a second time.
        if (WSAEnumNetworkEvents(m_socket, m_hNetwork, &ne) != 0) continue;
        const LONG ev = ne.lNetworkEvents;
        // Every event of one wake-up is handled, in the order connect, read,
        // close: the reactor reports a close together with the last data, and
        // those bytes reach OnReceive before OnDisconnect.
        // A connect event counts only while connecting: one OnConnect per connection.
        if ((ev & FD_CONNECT) && GetConnectionFlag() == TCP_FLAG_CONNECTING) {
            const int error = ne.iErrorCode[FD_CONNECT_BIT];
            if (error != 0) {
                Disconnect();
                OnConnect(error);
                return;
            }
            SetFlag(TCP_FLAG_CONNECTED);
            OnConnect(0);
            // OnConnect may have disconnected or called Connect again. Returning hands a new
            // attempt over to the loop in OnProcessThread.
            if (GetConnectionFlag() != TCP_FLAG_CONNECTED) return;
        }
        if (GetConnectionFlag() != TCP_FLAG_CONNECTED) continue;
        if (ev & FD_READ) {
            const int error = ne.iErrorCode[FD_READ_BIT];
            if (error != 0) {
                Disconnect();
                OnDisconnect(error);
                return;
            }
            // A full buffer means more is waiting: read on (a bounded number
            // of times) before going back to the wait.
            for (int round = 0; round < 16 && GetConnectionFlag() == TCP_FLAG_CONNECTED; ++round)
                if (ReceiveOnce() < m_recv.GetSize()) break;
            if (GetConnectionFlag() != TCP_FLAG_CONNECTED) return;
        }
        if (ev & FD_CLOSE) {
            int n = 0;
            while (GetConnectionFlag() == TCP_FLAG_CONNECTED && (n = ReceiveOnce()) > 0) {}
            if (GetConnectionFlag() != TCP_FLAG_CONNECTED) return;
            const int error = ne.iErrorCode[FD_CLOSE_BIT];
            // An orderly close ends in a recv of 0. A recv that would block
            // means the stream goes on: the peer is still sending, and the
            // connection stays.
            if (error == 0 && n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                CConsole::Trace(
                    "CSimpleTCPClient - a close was reported while the stream goes on; the connection stays.\n");
                continue;
            }
            Disconnect();
            OnDisconnect(error);
            return;
        }
    }
}

// ---- CSocketCtxBase ---------------------------------------------------------------------

CSocketCtxBase::CSocketCtxBase() { m_recv.SetBuffer(4096); }

CSocketCtxBase::~CSocketCtxBase() { ReleaseHandles(); }

// Can run more than once: Disconnect, RemoveCtx and the destructor all call it, and each handle is
// cleared as it is closed.
void CSocketCtxBase::ReleaseHandles() {
    m_lock.Lock(1);
    if (m_hEvent) CloseHandle(m_hEvent);
    m_hEvent = nullptr;
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    SetFlag(TCP_FLAG_NONE);
    m_lock.Unlock();
}

// The flag lets only the first caller through; a later one returns at once without waiting for the
// worker. The event wakes the worker from its endless wait, and it leaves on seeing the changed
// flag, without an OnDisconnect.
void CSocketCtxBase::Disconnect() {
    m_lock.Lock(1);
    if (GetConnectionFlag() != TCP_FLAG_CONNECTED) {
        m_lock.Unlock();
        return;
    }
    SetFlag(TCP_FLAG_DISCONNECTING);
    if (m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
    if (m_hEvent) SetEvent(m_hEvent);
    m_lock.Unlock();
    const bool self = CThreadEx::IsRunning() && GetCurrentThreadId() == GetThreadID();
    if (!self) {
        while (!WaitOnDestroyThread(kWorkerRound))
            CConsole::Trace("CSocketCtxBase::Disconnect() - the context's worker is not responding; still waiting.\n");
        ReleaseHandles();
    }
    // On its own worker the handles go when the worker ends (the worker is
    // still about to look at its event).
}

int CSocketCtxBase::ReceiveOnce() {
    const int n = recv(m_socket, static_cast<char*>(m_recv.GetBuffer()), m_recv.GetSize(), 0);
    if (n > 0) OnReceived(m_recv.GetBuffer(), static_cast<UINT>(n));
    return n;
}

void CSocketCtxBase::OnProcessThread() {
    // An accepted socket starts out tied to the listener's event. This ties it to the context's
    // own, so it must come before the first wait.
    if (WSAEventSelect(m_socket, m_hEvent, FD_READ | FD_CONNECT | FD_CLOSE) != 0) return;
    while (GetConnectionFlag() == TCP_FLAG_CONNECTED) {
        const DWORD w = WaitForSingleObject(m_hEvent, INFINITE);
        if (GetConnectionFlag() != TCP_FLAG_CONNECTED) break;
        if (w != WAIT_OBJECT_0) continue;
        WSANETWORKEVENTS ne{};
        if (WSAEnumNetworkEvents(m_socket, m_hEvent, &ne) != 0) {
            CConsole::Trace("CSocketCtxBase::OnProcessThread() - WSAEnumNetworkEvents Error.\n");
            Disconnect();
            break;
        }
        const LONG ev = ne.lNetworkEvents;
        if (ev & FD_CONNECT) {
            const int error = ne.iErrorCode[FD_CONNECT_BIT];
            if (error) Disconnect();
            OnConnect(error);
            if (GetConnectionFlag() != TCP_FLAG_CONNECTED) break;
        }
        if (ev & FD_READ) {
            const int error = ne.iErrorCode[FD_READ_BIT];
            if (error) {
                Disconnect();
                OnDisconnect(error);
                break;
            }
            // One read per wake-up is enough: recv re-arms FD_READ, and bytes left behind signal
            // the event again.
            ReceiveOnce();
            if (GetConnectionFlag() != TCP_FLAG_CONNECTED) break;
        }
        if (ev & FD_CLOSE) {
            // The bytes that came with the close are handed over first.
            while (GetConnectionFlag() == TCP_FLAG_CONNECTED && ReceiveOnce() > 0) {}
            if (GetConnectionFlag() != TCP_FLAG_CONNECTED) break;
            Disconnect();
            OnDisconnect(ne.iErrorCode[FD_CLOSE_BIT]);
            break;
        }
    }
}

void CSocketCtxBase::OnDestroyThread() {
    // Taken into a local before the ended event is raised, so no member has to be read after it.
    ISocketCtxContainer* container = m_pContainer;
    // First the thread's own ending (its ended event lets a waiting
    // Disconnect go on), then the removal, which deletes this object.
    CThreadEx::OnDestroyThread();
    if (container) container->RemoveCtx(this);
}

// ---- CSimpleTCPServer --------------------------------------------------------------------

CSimpleTCPServer::CSimpleTCPServer() {
    m_list.SetAutoDelete(TRUE);
    // Manual-reset and signalled from the start, as the list is empty: a server that never had a
    // context is destroyed without waiting.
    m_hEmpty = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

CSimpleTCPServer::~CSimpleTCPServer() {
    CloseServer();
    // Every context removes itself as its worker ends.
    while (WaitForSingleObject(m_hEmpty, kWorkerRound) != WAIT_OBJECT_0)
        CConsole::Trace("CSimpleTCPServer::~CSimpleTCPServer() - contexts are still ending; waiting.\n");
    // The last RemoveCtx may still be leaving the writer lock.
    m_listLock.LockWriting();
    m_listLock.Unlock();
    if (m_hEmpty) CloseHandle(m_hEmpty);
}

int CSimpleTCPServer::GetCtxCount() {
    m_listLock.LockReading();
    const int n = m_list.GetCount();
    m_listLock.Unlock();
    return n;
}

// Failure paths go through CloseServer, which copes with a half-built state by testing what
// exists. TRUE means the accept worker has been started.
BOOL CSimpleTCPServer::OpenServer(WORD port) {
    CloseServer();
    m_bClosing = FALSE;
    m_hAccept = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WSADATA wsa;
    if (!m_hAccept || WSAStartup(0x202, &wsa) != 0) {
        CloseServer();
        return FALSE;
    }
    m_bWinsock = TRUE;
    m_listen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listen == INVALID_SOCKET) {
        CloseServer();
        return FALSE;
    }
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    std::memset(&m_addr, 0, sizeof m_addr);
    m_addr.sin_family = AF_INET;
    m_addr.sin_addr.s_addr = htonl(INADDR_ANY);
    m_addr.sin_port = htons(port);
    // The event is tied before listen, so even the first connection is reported.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&m_addr), sizeof m_addr) != 0 ||
        WSAEventSelect(m_listen, m_hAccept, FD_ACCEPT) != 0 || ::listen(m_listen, SOMAXCONN) != 0) {
        CloseServer();
        return FALSE;
    }
    // Port 0 lets the system choose a port; getsockname tells which one it picked.
    sockaddr_in bound{};
    int len = sizeof bound;
    if (getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &len) == 0) m_wListenPort = ntohs(bound.sin_port);
    if (!CreateThread()) {
        CloseServer();
        return FALSE;
    }
    return TRUE;
}

void CSimpleTCPServer::CloseServer() {
    if (CThreadEx::IsRunning() && GetCurrentThreadId() != GetThreadID()) {
        // Set before the event, since the accept worker tests it right after waking. That worker
        // ends first, so no context joins the list while it is walked below.
        m_bClosing = TRUE;
        SetEvent(m_hAccept);
        while (!WaitOnDestroyThread(kWorkerRound))
            CConsole::Trace("CSimpleTCPServer::CloseServer() - the accept worker is not responding; still waiting.\n");
    }
    // RemoveCtx needs the writer lock to delete a context, so the read lock keeps each one alive
    // while Disconnect works on it. The deletions follow on the contexts' own workers, possibly
    // after this method has returned.
    m_listLock.LockReading();
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (CSocketCtxBase* ctx = m_list.GetAt(i)) ctx->Disconnect();
    m_listLock.Unlock();
    if (m_listen != INVALID_SOCKET) closesocket(m_listen);
    m_listen = INVALID_SOCKET;
    if (m_hAccept) CloseHandle(m_hAccept);
    m_hAccept = nullptr;
    m_wListenPort = 0;
    if (m_bWinsock) WSACleanup();
    m_bWinsock = FALSE;
}

// nullptr refuses the connection, and the accept loop closes the socket. With m_nMaxConn at 2,
// counts 0 and 1 are admitted and 2 is turned away.
CSocketCtxBase* CSimpleTCPServer::OnAccept(SOCKET) {
    // A limit of n admits n contexts.
    if (static_cast<UINT>(GetCtxCount()) >= m_nMaxConn) return nullptr;
    return new CSocketCtxBase;
}

void CSimpleTCPServer::RemoveCtx(CSocketCtxBase* ctx) {
    if (!ctx) return;
    ctx->ReleaseHandles();
    ctx->m_pContainer = nullptr;
    m_listLock.LockWriting();
    m_list.Remove(ctx);  // deletes it
    // Set under the writer lock, as the accept loop does its AddTail and ResetEvent, so the event
    // and the list cannot disagree.
    if (m_list.GetCount() == 0) SetEvent(m_hEmpty);
    m_listLock.Unlock();
}

void CSimpleTCPServer::OnProcessThread() {
    for (;;) {
        if (WaitForSingleObject(m_hAccept, INFINITE) != WAIT_OBJECT_0) continue;
        if (m_bClosing) break;
        WSANETWORKEVENTS ne{};
        if (WSAEnumNetworkEvents(m_listen, m_hAccept, &ne) != 0) {
            CConsole::Trace("CSimpleTCPServer::OnProcessThread() - WSAEnumNetworkEvents Error.\n");
            break;
        }
        if (!(ne.lNetworkEvents & FD_ACCEPT)) break;
        if (ne.iErrorCode[FD_ACCEPT_BIT] != 0) continue;
        int len = sizeof m_addr;
        // One accept per wake-up: accept re-arms FD_ACCEPT, so another waiting connection signals
        // the event again. m_addr is reused here and then holds the peer's address instead of the
        // bound one.
        SOCKET s = accept(m_listen, reinterpret_cast<sockaddr*>(&m_addr), &len);
        if (s == INVALID_SOCKET) continue;
        CSocketCtxBase* ctx = OnAccept(s);
        if (!ctx) {
            shutdown(s, SD_BOTH);
            closesocket(s);
            continue;
        }
        // The context's worker relies on its event, socket, flag and container, so all four are
        // set before CreateThread.
        ctx->m_hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        ctx->m_socket = s;
        ctx->SetFlag(TCP_FLAG_CONNECTED);
        ctx->m_pContainer = this;
        // Listed before its worker starts, so a worker that ends at once
        // still finds itself in the list and is removed and deleted.
        m_listLock.LockWriting();
        m_list.AddTail(ctx);
        ResetEvent(m_hEmpty);
        m_listLock.Unlock();
        if (!ctx->m_hEvent || !ctx->CreateThread()) {
            // No worker was started that could remove the context at its end, so it is removed
            // here.
            ctx->m_pContainer = nullptr;
            RemoveCtx(ctx);
        }
    }
}
