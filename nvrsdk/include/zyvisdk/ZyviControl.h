// CZyviControl: the control connection of an NVR session. It logs in, carries
// every request of the session through its locked queue and sender thread,
// sends keep-alives, watches the recorder's heartbeat, and parses replies
// into the result records it keeps, delivering them to the handlers.
#pragma once

#include <mfc/cstring.h>
#include <win/sync.h>
#include <win/types.h>
#include <zyvcommon/Dequeue.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviSocket.h>

#include <vector>

class CZyviSessionEntry;
class CZyviResultCopy;

struct ZYVI_REQUEST {
    DWORD dwCommand = 0;
    BYTE* pArgs = nullptr;  // heap block, owned by the entry
    unsigned nArgSize = 0;
};

class CZyviControl : public CZyviSocket {
public:
    explicit CZyviControl(CZyviSessionEntry* session);
    ~CZyviControl() override;

    BOOL Open(const char* host, WORD port, const char* user, const char* password);
    BOOL Disconnect();

    // Appends a request (the argument block is copied) and wakes the sender.
    BOOL PushRequest(DWORD command, const void* args = nullptr, unsigned argSize = 0);
    void ClearRequests();
    int GetQueuedCount();
    // One step of the sender thread: sends the first queued request that can
    // go now (requests waiting for their live or playback connection keep
    // their places); 0 when nothing was sent.
    int SendNextRequest();
    void MarkAlive() { m_bHeartbeatSeen = 1; }
    // Stops the sender thread and waits for it (not when called on it):
    // nothing is sent through the session's connections after this.
    void StopSender() { CloseSenderThread(); }
    // Lets the sender look at the queue again (a connection it waits for is up).
    void WakeSender() {
        if (m_hQueueEvent) SetEvent(m_hQueueEvent);
    }
    // Set from the close sequence on; the live and playback connections then deliver no frames.
    BOOL IsClosing() const { return m_bClosing != 0; }
    void Reset();

    // Playback requests made while the playback connection is down wait here.
    BOOL SetPendingRequest(DWORD command, const void* args, unsigned argSize);
    void ReleasePendingRequest();
    DWORD GetPendingCommand();

    DWORD GetVersion() const { return m_dwVersion; }
    BOOL IsLinkFailed() const { return m_bLinkFailed != 0; }
    void SetDeviceInfoChain(BOOL on) { m_bDeviceInfoChain = on ? 1 : 0; }
    void ClearBackupRunning() { m_bBackupRunning = 0; }
    BOOL IsBackupRunning() const { return m_bBackupRunning != 0; }
    WORD GetLiveVideoPort() const { return m_nLiveVideoPort; }
    WORD GetLiveAudioPort() const { return m_nLiveAudioPort; }

    // The kept result records (valid until the next reply of their kind).
    const ZYVI_LOGIN_INFO& GetLoginInfo() const { return m_loginInfo; }
    const CZyviChannelInfoArray& GetInfoArray(int kind) const { return m_arrInfo[kind]; }
    const ZYVI_SERVER_TIME& GetServerTime() const { return m_serverTime; }
    const ZYVI_RECORD_RANGE& GetRecordRange() const { return m_recordRange; }

    // The keep-alive period and the heartbeat watch (10 s and 3,000,000 ms);
    // tests shorten them. Takes effect at the next login.
    void SetKeepAliveTiming(DWORD intervalMs, DWORD watchMs) {
        m_nKeepAliveMs = intervalMs;
        m_nWatchMs = watchMs;
    }

protected:
    void OnClose(int error) override;
    void OnConnect(int error) override;
    void OnPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) override;

private:
    // Information kinds, in the order of the device-information record.
    enum { kCamera, kDigitalInput, kDigitalOutput, kAudioInput, kAudioOutput, kInfoKinds };

    // What one packet gives the handlers and the other connections: gathered
    // on the receive thread while the result storage is locked, handed on once
    // it is released, so that a handler may call back into the library.
    struct PendingDelivery {
        DWORD kind;
        DWORD code;
        int result;
        void* data;             // not owned; the copy's data when there is one
        CZyviResultCopy* copy;  // owned until delivered
    };
    struct PacketOutcome {
        std::vector<PendingDelivery> deliveries;
        BOOL startLive = FALSE;      // the live connections, to the ports of the live-mode reply
        BOOL startPlayback = FALSE;  // the playback connection, to playbackPorts
        WORD playbackPorts[2] = {0, 0};
        const ZYVI_PACKET_HEADER* snapshot = nullptr;  // a snapshot packet for the playback connection
        BOOL postDisconnect = FALSE;                   // the session's disconnect, posted after the deliveries
    };
    // The outcome of the packet this connection parses on the calling thread
    // (null on every other thread and outside OnPacket).
    static thread_local PacketOutcome* s_pOutcome;
    static thread_local const CZyviControl* s_pOutcomeOwner;
    void ParsePacket(const ZYVI_PACKET_HEADER* h, PacketOutcome& out);
    void HandOn(PacketOutcome& out);

    // Hands a result to the session's notifier; inside OnPacket it is
    // collected and handed on after the result storage is released (data of
    // length > 0 is copied at once).
    void Deliver(DWORD kind, DWORD code, int result, void* data = nullptr, int length = 0,
                 CZyviResultCopy* copy = nullptr);
    void DeliverReply(DWORD code, DWORD status, void* data = nullptr, int length = 0, CZyviResultCopy* copy = nullptr);
    void PostDisconnect();
    void StartLiveConnections();
    BOOL StartSenderThread();
    void CloseSenderThread();
    BOOL StartKeepAliveThread();
    void CloseKeepAliveThread();
    static DWORD WINAPI SenderThreadProc(LPVOID p);
    static DWORD WINAPI KeepAliveThreadProc(LPVOID p);
    void SenderLoop();
    // Which of the session's live and playback connections have logged in,
    // and whether a request must stay queued until its own one has.
    struct ConnectionsUp {
        bool video = false, audio = false, playback = false;
    };
    ConnectionsUp LookAtConnections() const;
    static bool MustWait(DWORD command, const ConnectionsUp& up);
    void KeepAliveLoop();
    void SendHeaderOnly(DWORD command);
    BOOL SendControlRequest(DWORD command, const BYTE* args, unsigned argSize);

    // reply handlers
    void OnInfoReply(int kind, DWORD code, const ZYVI_PACKET_HEADER* h);
    void OnHeartbeat(const ZYVI_PACKET_HEADER* h);
    void OnLoginReply(const ZYVI_PACKET_HEADER* h);
    void OnLogReply(const ZYVI_PACKET_HEADER* h);
    void OnVideoSearchReply(const ZYVI_PACKET_HEADER* h);
    void OnAudioSearchReply(const ZYVI_PACKET_HEADER* h);
    void OnChangeNotify(int kind, DWORD code, const ZYVI_PACKET_HEADER* h);
    CZyviResultCopy* CopyInfoArray(int kind);
    CZyviResultCopy* CopyDeviceInformation();

    // pending playback request
    CRITICAL_SECTION m_csPending;
    DWORD m_dwPendingCommand = 0;
    BYTE* m_pPendingArgs = nullptr;
    unsigned m_nPendingArgSize = 0;

    // request queue
    CDequeue<ZYVI_REQUEST> m_queue;
    CRITICAL_SECTION m_csQueue;
    DWORD m_nPushSequence = 0;       // counts pushes, under the queue lock
    HANDLE m_hQueueEvent = nullptr;  // manual reset
    HANDLE m_hSenderThread = nullptr;
    volatile BYTE m_bSenderRunning = 0;

    volatile DWORD m_dwVersion = 0;

    HANDLE m_hKeepAliveThread = nullptr;
    HANDLE m_hKeepAliveStop = nullptr;  // manual reset
    volatile BYTE m_bKeepAliveRunning = 0;
    DWORD m_nKeepAliveMs = 10000;
    DWORD m_nWatchMs = 3000000;

    volatile BYTE m_bHeartbeatSeen = 0;
    volatile BYTE m_bLinkFailed = 0;
    volatile BYTE m_bBackupRunning = 0;
    volatile BYTE m_bClosing = 0;
    // Set when this connection asked for the recorded range; each session
    // keeps its own, so one session's request does not eat another's reply.
    volatile BYTE m_bRangeRequested = 0;

    CZyviSessionEntry* m_pSession;
    CString m_strUser;
    CString m_strPassword;
    volatile BYTE m_bDeviceInfoChain = 0;
    WORD m_nLiveVideoPort = 0;
    WORD m_nLiveAudioPort = 0;
    DWORD m_dwLastCounter = 0;
    BYTE m_bCounterChanged = 1;
    DWORD m_dwHello[2] = {0, 0};

    // result storage: written by the receive thread, emptied by the sender
    // thread's request builders
    CRITICAL_SECTION m_csResults;
    ZYVI_LOGIN_INFO m_loginInfo{};
    CZyviChannelInfoArray m_arrInfo[kInfoKinds];
    ZYVI_DEVICE_INFORMATION m_deviceInfo{};
    ZYVI_SERVER_TIME m_serverTime{};
    ZYVI_LIVE_VIDEO_INFO m_liveVideoInfo{};
    BYTE m_channelStatus[64]{};
    CZyviChannelStatusExArray m_arrStatusEx;
    ZYVI_ADVANCED_LOGIN m_advancedLogin{};
    DWORD m_dwNotifyFilter = 0;
    ZYVI_EVENT_ENTRY m_event{};
    ZYVI_CHANNEL_INFO m_change[kInfoKinds]{};
    CZyviEventArray m_arrLog;
    ZYVI_RECORD_RANGE m_recordRange{};
    ZYVI_RECORD_MONTH m_month{};
    ZYVI_RECORD_DAY m_day{};
    ZYVI_RECORD_CHANNEL_RANGE m_channelRange{};
    CZyviSearchArray m_arrVideoSearch;
    CZyviSearchArray m_arrAudioSearch[ZYVI_AUDIO_SEARCH_SLOTS];
    BYTE m_audioChannels[ZYVI_AUDIO_SEARCH_SLOTS]{};
};
