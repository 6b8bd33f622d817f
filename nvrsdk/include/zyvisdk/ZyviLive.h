// Live video and live audio connections of an NVR session. Each logs in with
// the control connection's digests, carries its start and stop requests (and,
// for video, camera control and relay requests), and puts the recorder's frame
// fragments together in a ring before handing every whole frame to the
// handlers on its receive thread.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>
#include <zyvcommon/Lock.h>
#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviSocket.h>

class CZyviSessionEntry;

constexpr DWORD ZYVI_LIVE_VIDEO_RING = 0x100000;   // 1 MiB
constexpr DWORD ZYVI_LIVE_AUDIO_RING = 0x50000;    // 327,680 bytes
constexpr DWORD ZYVI_LIVE_VIDEO_FRAME = 0x100000;  // the connection's frame buffers
constexpr DWORD ZYVI_LIVE_AUDIO_FRAME = 0x8000;

// Ring in which one connection's frames are put together. A frame is the
// 40-byte frame header (data length at 4-7, little-endian, frame type at 17)
// and its data, arriving as one packet (marker 0x00) or as a first (0x81),
// middle and last (0x83) fragment.
class CZyviLiveBuffer {
public:
    // video: frames after a drop are skipped until the next key frame.
    // maxFrame: the largest whole frame the connection can take out; a frame
    // announcing more is refused at its first fragment.
    CZyviLiveBuffer(BOOL video, DWORD ringSize, DWORD maxFrame);
    virtual ~CZyviLiveBuffer() = default;
    CZyviLiveBuffer(const CZyviLiveBuffer&) = delete;
    CZyviLiveBuffer& operator=(const CZyviLiveBuffer&) = delete;

    BOOL IsCreated() const { return m_ring.GetCapacity() != 0; }
    void Enable(BOOL on);
    BOOL IsEnabled() const { return m_bEnabled; }
    // Forgets every byte and the frame under way.
    void Empty();
    // One fragment; TRUE when it completed a frame, which ReadFrame then takes out.
    // With inPlace given, a frame that arrives whole in one packet (marker 0x00)
    // while the ring holds nothing unread passes the same checks but is not
    // copied into the ring: TRUE with *inPlace set means the frame is the
    // fragment itself, as it lies, and nothing is left for ReadFrame. The state
    // afterwards is the one that putting it in and reading it out leaves.
    BOOL PutFragment(BYTE marker, const BYTE* data, DWORD n, BOOL* inPlace = nullptr);
    // Copies the completed frame out (40 + data length bytes); 0 when no frame
    // is complete or it does not fit the destination (the frame is dropped).
    DWORD ReadFrame(BYTE* destination, DWORD destinationSize);

    DWORD GetCounted() const { return m_nCounted; }
    DWORD GetAnnounced() const { return m_nAnnounced; }
    BOOL IsAccepting() const { return m_bAccept; }
    DWORD GetUnread() { return m_ring.GetUnread(); }

private:
    void Abandon();

    BOOL m_bVideo;
    DWORD m_nMaxFrame;
    CZyviRingBuffer m_ring;
    BOOL m_bEnabled = FALSE;
    DWORD m_nCounted = 0;    // bytes of the frame being put together
    DWORD m_nAnnounced = 0;  // its data length
    BOOL m_bAccept = FALSE;
    BOOL m_bComplete = FALSE;
    CLock m_lock;
};

class CZyviLiveVideoBuffer : public CZyviLiveBuffer {
public:
    CZyviLiveVideoBuffer(HWND parent, long session)
        : CZyviLiveBuffer(TRUE, ZYVI_LIVE_VIDEO_RING, ZYVI_LIVE_VIDEO_FRAME), m_hParent(parent), m_nSession(session) {}

private:
    HWND m_hParent;
    long m_nSession;
};

class CZyviLiveAudioBuffer : public CZyviLiveBuffer {
public:
    CZyviLiveAudioBuffer(HWND parent, long session)
        : CZyviLiveBuffer(FALSE, ZYVI_LIVE_AUDIO_RING, ZYVI_LIVE_AUDIO_FRAME), m_hParent(parent), m_nSession(session) {}

private:
    HWND m_hParent;
    long m_nSession;
};

// What the two live connections share: start, login and the session link.
class CZyviLiveConn : public CZyviSocket {
public:
    CZyviLiveConn(CZyviSessionEntry* session, DWORD connectCode, DWORD closeCode);
    ~CZyviLiveConn() override;

    // Connects to the recorder's live port; FALSE (and a failure delivered)
    // when the connect cannot be started.
    BOOL Start(const char* host, WORD port, const char* user, const char* password);
    // Sends the login with the digests of the kept user name and password.
    BOOL SendLogin();
    BOOL IsLoggedIn() const { return m_bLoggedIn != 0; }
    // Sends one request of the control connection's queue; FALSE when it was not sent.
    virtual BOOL SendRequest(DWORD command, const BYTE* args, unsigned argSize) = 0;
    // The pause between the connect and the login (500 ms; tests shorten it).
    void SetLoginDelay(DWORD ms) { m_nLoginDelayMs = ms; }

protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;
    virtual void OnLoginDelayOver() = 0;
    virtual void Forget() = 0;
    void Deliver(DWORD kind, DWORD code, int result, void* data = nullptr, int length = 0);
    BOOL IsSessionClosing() const;
    BOOL SendPacket(DWORD command, const BYTE* payload, unsigned n);
    void OnLoginReply(DWORD status);

    CZyviSessionEntry* m_pSession;
    CString m_strAddress;
    WORD m_nLivePort = 0;
    CString m_strUser;
    CString m_strPassword;
    volatile BYTE m_bLoggedIn = 0;
    DWORD m_nLoginDelayMs = 500;
    DWORD m_dwConnectCode;
    DWORD m_dwCloseCode;
};

class CZyviLiveVideoConn : public CZyviLiveConn {
public:
    explicit CZyviLiveVideoConn(CZyviSessionEntry* session);
    ~CZyviLiveVideoConn() override;

    BOOL SendRequest(DWORD command, const BYTE* args, unsigned argSize) override;

    // Read and cleared by CheckLiveStream (tracing only).
    DWORD GetRequestedWord() const { return m_dwRequested[0]; }
    DWORD TakeReceivedWord() {
        DWORD v = m_dwReceived;
        m_dwReceived = 0;
        return v;
    }
    CZyviLiveVideoBuffer* GetBuffer() const { return m_pBuffer; }

protected:
    void OnPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) override;
    void OnLoginDelayOver() override;
    void Forget() override;

private:
    void OnFrame(const ZYVI_PACKET_HEADER* h);

    CZyviLiveVideoBuffer* m_pBuffer = nullptr;
    BYTE* m_pFrame = nullptr;  // 1 MiB
    DWORD m_dwRequested[4] = {0, 0, 0, 0};
    volatile DWORD m_dwReceived = 0;
    struct {
        WORD wRelay;
        BYTE byState;
        BYTE byZero;
    } m_relay{};
    CLock m_bufferLock;  // the buffer pointer between the sender and the receive thread
};

class CZyviLiveAudioConn : public CZyviLiveConn {
public:
    explicit CZyviLiveAudioConn(CZyviSessionEntry* session);
    ~CZyviLiveAudioConn() override;

    BOOL SendRequest(DWORD command, const BYTE* args, unsigned argSize) override;
    CZyviLiveAudioBuffer* GetBuffer() const { return m_pBuffer; }

protected:
    void OnPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) override;
    void OnLoginDelayOver() override;
    void Forget() override;

private:
    CZyviLiveAudioBuffer* m_pBuffer = nullptr;
    BYTE* m_pFrame = nullptr;  // 32 KiB
};
