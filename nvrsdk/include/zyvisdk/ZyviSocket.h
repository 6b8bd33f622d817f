// CZyviSocket: the base of every TCP connection of an NVR session. It owns one
// non-blocking socket driven by event selection, one receive thread, the 64 KiB
// receive buffer and the accumulator in which whole packets are found.
//
// Derived classes get three callbacks on the receive thread: OnConnect (the
// connect attempt finished), OnClose (the peer or the network closed the
// connection) and OnPacket (one whole packet). A derived destructor calls
// Close() first, so that no callback runs into a half-destroyed object.
#pragma once

#include <mfc/cstring.h>
#include <win/sync.h>
#include <win/types.h>
#include <zyvcommon/MemoryChecker.h>
#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviPacket.h>

class CZyviSocket : public CMemoryChecker, protected IZyviPacketSink {
public:
    CZyviSocket();
    ~CZyviSocket() override;
    CZyviSocket(const CZyviSocket&) = delete;
    CZyviSocket& operator=(const CZyviSocket&) = delete;

    // 1 when connected or under way (the outcome then arrives as OnConnect on
    // the receive thread), 0 on failure (no callback). A host text with a
    // letter is a name and is resolved; otherwise it is a dotted IPv4 address.
    BOOL Connect(const char* host, WORD port);
    // Sends the whole block; the bytes of one call never interleave with those
    // of another thread's call, and a short send is completed. Returns length,
    // or -1 (SOCKET_ERROR) with the Winsock error set; 0 for an invalid object,
    // no data, zero length or no socket. When the socket takes nothing for
    // 100 ms the send fails with WSAETIMEDOUT; once part of the block is out
    // the rest is waited for (up to 10 s), so no packet goes out torn.
    int Send(const void* data, int length);
    // Shuts a connected socket down, stops the receive thread and closes the
    // socket; no callback. Safe on the receive thread itself.
    void Close();

    BOOL IsConnected() const { return m_bConnected != 0; }
    BOOL HasSocket() const { return m_socket != INVALID_SOCKET; }
    CString GetHost() const { return m_strHost; }
    WORD GetPort() const { return m_nPort; }

    // The scanner's accumulator; it lives as long as the object, so bytes of an
    // incomplete packet are kept until Connect starts a new connection.
    const CZyviRecvAccumulator& GetAccumulator() const { return m_acc; }

protected:
    virtual void OnClose(int error) {}
    virtual void OnConnect(int error) {}
    virtual void OnPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) {}

    BOOL IsValidObject() const;
    BOOL IsReceiveThread() const;
    // Runs received bytes through the framing (for the receive thread and tests).
    void FeedReceived(const BYTE* data, unsigned n) { ZyviScanPackets(m_acc, data, n, *this); }

private:
    void OnScannedPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) override { OnPacket(packet, available); }
    BOOL StartReceiveThread();
    void StopReceiveThread();
    static DWORD WINAPI ReceiveThreadProc(LPVOID object);
    void ReceiveLoop();
    int WaitWritable(SOCKET s);

    SOCKET m_socket = INVALID_SOCKET;
    volatile LONG m_bConnected = 0;
    volatile LONG m_bClosing = 0;  // set by Close: the receive thread makes no more callbacks
    HANDLE m_hReceiveThread = nullptr;
    DWORD m_dwReceiveThreadId = 0;
    HANDLE m_hStop = nullptr;     // auto-reset
    HANDLE m_hNetwork = nullptr;  // auto-reset
    int m_nReceiveSize = ZYVI_RECEIVE_SIZE;
    BYTE* m_pReceive = nullptr;
    CString m_strHost;
    WORD m_nPort = 0;
    CZyviRecvAccumulator m_acc;
    CRITICAL_SECTION m_csSend;   // one sender at a time on the socket
    CRITICAL_SECTION m_csState;  // socket handle and receive thread handle
};
