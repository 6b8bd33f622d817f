// An event-driven TCP client and server over event-selected sockets.
//
// CSimpleTCPClient connects to one server and serves the connection on its
// own worker; CSimpleTCPServer accepts on its worker and gives every accepted
// connection a CSocketCtxBase with a worker of its own. Outcomes arrive only
// through the virtual callbacks, on the workers; the data pointers handed to
// them are valid during the call only. A derived class that overrides the
// callbacks ends the connection (Disconnect / CloseServer) in its own
// destructor, so that no callback runs into a half-destroyed object.
//
// Connection flag: 0 none, 0x81 connecting (client), 1 connected,
// 0x80 being disconnected.
#pragma once

#include <win/types.h>
#include <win/winsock.h>

#include <mfc/cstring.h>

#include <zyvcommon/Buffer.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/Thread.h>

#define TCP_FLAG_NONE 0
#define TCP_FLAG_CONNECTED 1
#define TCP_FLAG_DISCONNECTING 0x80
#define TCP_FLAG_CONNECTING 0x81

class CSimpleTCPClient : public CThreadEx {
public:
    explicit CSimpleTCPClient(int receiveSize = 1024, int sendSize = 1024);
    ~CSimpleTCPClient() override;
    CSimpleTCPClient(const CSimpleTCPClient&) = delete;
    CSimpleTCPClient& operator=(const CSimpleTCPClient&) = delete;

    // TRUE when the worker runs; the outcome arrives through OnConnect. May
    // be called from the client's own callbacks (the same worker then serves
    // the new connection).
    BOOL Connect(CString address, WORD port);
    // Ends the connection and its worker; no callback.
    void Disconnect();
    // One send on the non-blocking socket: bytes sent or SOCKET_ERROR.
    int Send(void* data, int length);

    BOOL IsConnect() const { return GetConnectionFlag() == TCP_FLAG_CONNECTED; }
    int GetConnectionFlag() const { return __atomic_load_n(&m_nFlag, __ATOMIC_SEQ_CST); }
    void SetConnectionTimeOut(int ms) { m_nTimeout = ms; }
    int GetconnectionTimeOut() const { return m_nTimeout; }
    WORD GetPort() const { return m_wPort; }
    int GetSizeRecvBuf() const { return m_nRecvSize; }
    int GetSizeSendBuf() const { return m_nSendSize; }
    operator SOCKET() const { return m_socket; }

protected:
    void OnCreateThread() override {}
    void OnProcessThread() override;

    virtual BOOL OnPreConnect() { return TRUE; }
    virtual void OnDisconnect(int error) {}
    virtual void OnConnect(int error) {}
    virtual void OnReceive(void* data, UINT length) {}

private:
    void SetFlag(int v) { __atomic_store_n(&m_nFlag, v, __ATOMIC_SEQ_CST); }
    BOOL OnWorker() const;
    void RunConnection();
    int ReceiveOnce();
    void WaitForWorker(const char* who);

    SOCKET m_socket = INVALID_SOCKET;
    HANDLE m_hStop = nullptr;
    HANDLE m_hNetwork = nullptr;
    CString m_strAddress;
    WORD m_wPort = 0;
    int m_nFlag = TCP_FLAG_NONE;
    CBuffer m_recv;
    int m_nSendSize;
    int m_nRecvSize;
    int m_nTimeout = 60000;

    CLock m_lock;             // guards the socket's teardown against Send and the worker
    BOOL m_bWinsock = FALSE;  // this connection started Winsock
    BOOL m_bRestart = FALSE;  // Connect was called on the worker: it serves the new connection
};

class CSocketCtxBase;

class ISocketCtxContainer {
public:
    virtual void RemoveCtx(CSocketCtxBase* ctx) = 0;
    virtual CSocketCtxBase* OnAccept(SOCKET s) = 0;

protected:
    ~ISocketCtxContainer() = default;
};

class CSocketCtxBase : public CThreadEx {
public:
    CSocketCtxBase();
    ~CSocketCtxBase() override;
    CSocketCtxBase(const CSocketCtxBase&) = delete;
    CSocketCtxBase& operator=(const CSocketCtxBase&) = delete;

    virtual void Disconnect();
    BOOL IsConnected() const { return GetConnectionFlag() == TCP_FLAG_CONNECTED; }
    int GetConnectionFlag() const { return __atomic_load_n(&m_nFlag, __ATOMIC_SEQ_CST); }
    SOCKET socket() const { return m_socket; }

protected:
    void OnCreateThread() override {}
    void OnProcessThread() override;
    void OnDestroyThread() override;

    virtual void OnConnect(int error) {}
    virtual void OnReceived(void* data, UINT length) {}
    virtual void OnDisconnect(int error) {}

private:
    friend class CSimpleTCPServer;
    void SetFlag(int v) { __atomic_store_n(&m_nFlag, v, __ATOMIC_SEQ_CST); }
    void ReleaseHandles();
    int ReceiveOnce();

    SOCKET m_socket = INVALID_SOCKET;
    int m_nFlag = TCP_FLAG_NONE;
    ISocketCtxContainer* m_pContainer = nullptr;
    HANDLE m_hEvent = nullptr;
    CBuffer m_recv;
    CLock m_lock;
};

class CSimpleTCPServer : public ISocketCtxContainer, public CThreadEx {
public:
    CSimpleTCPServer();
    ~CSimpleTCPServer() override;
    CSimpleTCPServer(const CSimpleTCPServer&) = delete;
    CSimpleTCPServer& operator=(const CSimpleTCPServer&) = delete;

    // Port 0 listens on a port the system picks (GetListenPort tells it).
    BOOL OpenServer(WORD port);
    void CloseServer();
    BOOL IsOpen() const { return CThreadEx::IsRunning(); }
    // At most limit contexts at a time; further connections are closed at once.
    void SetMaxConn(int limit) { m_nMaxConn = static_cast<UINT>(limit); }
    UINT GetMaxConn() const { return m_nMaxConn; }
    WORD GetListenPort() const { return m_wListenPort; }
    int GetCtxCount();

protected:
    CSocketCtxBase* OnAccept(SOCKET s) override;
    void RemoveCtx(CSocketCtxBase* ctx) override;
    void OnCreateThread() override {}
    void OnProcessThread() override;

private:
    CDequeue<CSocketCtxBase> m_list;
    CSharedLock m_listLock;
    SOCKET m_listen = INVALID_SOCKET;
    UINT m_nMaxConn = 0xFFFFFFFF;
    HANDLE m_hAccept = nullptr;
    sockaddr_in m_addr{};
    WORD m_wListenPort = 0;
    HANDLE m_hEmpty = nullptr;  // manual reset, signalled while the list is empty
    BOOL m_bWinsock = FALSE;
    volatile BOOL m_bClosing = FALSE;
};
