// The player's client of RUVORO-family recorders: one session is a control
// connection (login, keep-alive, searches, play commands and their replies)
// and a stream connection (frames and sound), each read by a thread of its
// own. Everything the recorder says goes to one owner through
// IRuvoroListener, on the receive thread that read it.
#pragma once

#include <playeradapters/RuvoroProtocol.h>

#include <win/mmsystem.h>
#include <win/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRuvoroAudioPlayer;

// One TCP socket of the session.
class CRuvoroSocket {
public:
    CRuvoroSocket() = default;
    ~CRuvoroSocket() { Close(); }
    CRuvoroSocket(const CRuvoroSocket&) = delete;
    CRuvoroSocket& operator=(const CRuvoroSocket&) = delete;

    // Closes an open socket first; false on an empty host, a failed
    // resolution or a connect that does not complete within timeoutMs.
    bool Connect(const char* host, int port, int timeoutMs);
    // 1 ready, 0 time-out, -1 error; mode 1 reads, modes 0 and 2 write (mode
    // 0 also checks the socket error).
    int WaitReady(int mode, int ms);
    // Every byte sent (waits in 10 ms slices); the count or -1.
    int SendAll(const void* data, int length);
    // Exactly length bytes (waits in 10 ms slices while keepGoing holds); the
    // count, or -1 on an error, the peer's close or a stop.
    int ReceiveAll(void* data, int length, const std::atomic<bool>* stop = nullptr);
    // One wait and one receive: the count, 0 on time-out, -1 on error or close.
    int ReceiveSome(void* data, int size, int ms);
    // What has arrived, up to size bytes, waiting (in 10 ms slices while
    // stop is clear) only when nothing has: the count, or -1.
    int ReceiveAvailable(void* data, int size, const std::atomic<bool>* stop);
    // Both directions shut, hard close.
    void Close();
    bool IsOpen() const { return m_hSocket.load() >= 0; }

private:
    std::atomic<int> m_hSocket{-1};
};

// A frame or sound block as the listener gets it (in-process, native layout).
struct RUVORO_FRAME {
    WORD wSession;
    WORD wChannel;  // 0-based
    char szStreamName[64];
    WORD wFrameType;
    BYTE byResolution;
    BYTE byInfo17;
    BYTE byInfo18;
    uint64_t nTime;  // seconds, from the frame information
    DWORD dwZone;    // seconds
    BYTE byFrameFlag;
    DWORD dwInfo20;
    DWORD dwWidth, dwHeight;
    BYTE byCopied[16];
    DWORD dwFrameLength;
    BYTE* pFrameData;
    DWORD dwReserved;
    WAVEFORMATEX audioFormat;
    BYTE* pAudioData;
    DWORD dwAudioLength;
    DWORD dwReserved2[2];
    // Bytes reserved in front of the frame data for a stream header the
    // owner writes: 30 when the data begin with them, 0 for a frame complete
    // as sent (its buffer still has them in front of the data).
    BYTE byHeadRoom;
};

class IRuvoroListener {
public:
    virtual ~IRuvoroListener() = default;
    virtual void OnLogin(DWORD session, BYTE extendedLogin) = 0;
    // Codes RUVORO_LOGIN_*.
    virtual void OnLoginError(DWORD session, int code) = 0;
    virtual void OnDisconnected(DWORD session) = 0;
    virtual void OnDeviceInfo(DWORD session, const BYTE* block) {}
    virtual void OnConfigBlock(DWORD session, const BYTE* data, DWORD length) {}
    virtual void OnConfigSaved(DWORD session, DWORD model, BYTE extendedLogin) {}
    virtual void OnSetupInfo(DWORD session, const BYTE* block) {}
    virtual void OnSetupInfo2(DWORD session, const BYTE* block) {}
    virtual void OnIndicator(DWORD session, int on) {}
    // Kinds 1-11; kind 9 carries the 4-byte day mask.
    virtual void OnSearchReply(DWORD session, int kind, const BYTE* data, DWORD length) {}
    virtual void OnStreamStopped(DWORD session) {}
    virtual void OnChannelFrame(DWORD session, DWORD channelMask, RUVORO_FRAME* frame) {}
    virtual void OnFrame(DWORD session, int channel, RUVORO_FRAME* frame) {}
    virtual void OnAudio(DWORD session, int channel, RUVORO_FRAME* frame) {}
    virtual void OnNotice(DWORD session, WORD value) {}
};

// The stream connection, made by the client after the login.
class CRuvoroStream {
public:
    CRuvoroStream(IRuvoroListener* listener, CRuvoroAudioPlayer* audio, DWORD session);
    ~CRuvoroStream();
    CRuvoroStream(const CRuvoroStream&) = delete;
    CRuvoroStream& operator=(const CRuvoroStream&) = delete;

    // Connects (3,000 ms) and starts the receive thread; false when either fails.
    bool Open(const char* host, int port, int timeoutMs, const char* streamName);
    // Ends the receive thread (a bounded wait; false when it did not end).
    bool StopThread(DWORD waitMs);
    // Stops the sound (under the stream lock) and clears the receiving mark.
    void Close();
    void SetReceiving(bool on);
    bool IsReceiving() const { return m_bReceiving.load(); }
    // The single-channel mode of the backup stream.
    void SetChannelFilter(DWORD mask);
    void ClearChannelFilter();
    bool IsFilterOn() const { return m_bFilterOn.load(); }
    void SetNotifyOnEnd(bool on) { m_bNotifyOnEnd = on; }
    // The session's mark of its end reported: the stream and the control
    // connection, ending together, report the session's end once.
    void SetEndReported(std::atomic<bool>* reported) { m_pEndReported = reported; }
    bool IsConnected() const { return m_bConnected.load(); }
    // Frames refused since the connection opened (over the limits, a channel
    // beyond 15, a failed sequence check).
    DWORD GetRefusedCount() const { return m_nRefused.load(); }

private:
    void Run();
    bool HandleFrame(DWORD kind);
    bool ReadInto(void* data, DWORD length);
    bool SkipPayload(DWORD length);
    bool PassesSequence(int channel, const RUVORO_FRAME_INFO& info, const BYTE* payload, DWORD length);

    IRuvoroListener* m_pListener;
    CRuvoroAudioPlayer* m_pAudio;
    DWORD m_nSession;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bNotifyOnEnd{true};
    std::atomic<bool>* m_pEndReported = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::mutex m_streamLock, m_frameLock;
    CRuvoroSocket m_socket;
    std::vector<BYTE> m_video[RUVORO_CHANNELS];
    std::vector<BYTE> m_audio[RUVORO_CHANNELS];
    std::vector<BYTE> m_scratch;
    // Bytes read ahead from the socket, taken before the socket is read again.
    std::vector<BYTE> m_ahead;
    size_t m_nAheadPos = 0, m_nAheadLen = 0;
    std::atomic<bool> m_bConnected{false}, m_bOpenAttempted{false};
    std::atomic<bool> m_bReceiving{false};
    std::atomic<DWORD> m_nFilterMask{0xFFFFFFFFu};
    std::atomic<bool> m_bFilterOn{false};
    struct Sequence {
        DWORD first = 0, base = 0;
        int last = 0;
    } m_sequence[RUVORO_CHANNELS];
    RUVORO_FRAME m_frames[RUVORO_CHANNELS];
    std::atomic<int64_t> m_tLastTimeBlock{0};
    std::atomic<int> m_nLastChannel{-1};  // the channel of the last frame information
    std::atomic<DWORD> m_nRefused{0};
    char m_szStreamName[64] = {};
    WAVEFORMATEX m_audioFormat{};
};

// The control connection's session.
class CRuvoroClient {
public:
    CRuvoroClient(IRuvoroListener* listener, CRuvoroAudioPlayer* audio, DWORD session);
    ~CRuvoroClient();
    CRuvoroClient(const CRuvoroClient&) = delete;
    CRuvoroClient& operator=(const CRuvoroClient&) = delete;

    // false when the session is not closed, the connection (3,000 ms) fails
    // or the thread cannot start; true once the login request is sent.
    bool Login(const char* userId, const char* password, const char* address, int controlPort, int dataPort,
               const char* streamName);
    // Header, then the payload; nothing in state 0, the keep-alive only in
    // state 2. A part not sent whole ends the session. Calls from several
    // threads are serialised, so one request is never split by another.
    bool SendCommand(WORD command, WORD value, const void* payload, DWORD length);
    bool SendRaw(const void* bytes, DWORD length);
    // Ends the session: stream first, then the receive thread, then the socket.
    void Close();

    int GetState() const { return m_nState.load(); }
    DWORD GetModelCode() const { return m_nModel.load(); }
    int GetChannelCount() const { return m_nChannels.load(); }
    // The setup block of the model (B for 32-34 and 46-48, else A) and its size.
    const BYTE* GetSetupBlock(DWORD* size) const;
    CRuvoroStream* GetStream() { return m_pStream.get(); }
    // Where setup.cfg and log.cfg are written (the program's folder unless set).
    void SetConfigFolder(const std::string& folder) { m_configFolder = folder; }

private:
    void Run();
    bool OpenStream();
    void CloseStream();
    void EndSession(bool join);
    bool ReadPayload(DWORD length);
    void HandleSearchReply(WORD value, DWORD length);
    bool HandleMessage(const RUVORO_HEADER& h);
    bool WriteConfigFiles(DWORD length);

    IRuvoroListener* m_pListener;
    CRuvoroAudioPlayer* m_pAudio;
    DWORD m_nSession;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bNotifyOnEnd{true};
    std::atomic<bool> m_bEndReported{false};
    std::atomic<int> m_nState{0};
    std::unique_ptr<CRuvoroStream> m_pStream;
    std::mutex m_streamPtrLock;  // the stream's creation and deletion
    std::mutex m_sendLock;
    std::vector<BYTE> m_receive;
    std::vector<BYTE> m_config;
    DWORD m_nConfigLength = 0;
    std::string m_address, m_streamName, m_configFolder;
    int m_nDataPort = 0;
    std::atomic<DWORD> m_nModel{0};
    std::atomic<int> m_nChannels{16};
    DWORD m_nChannelMask = 0;
    std::atomic<BYTE> m_byExtendedLogin{0};
    CRuvoroSocket m_socket;
    DWORD m_channelTable[RUVORO_CHANNELS][3] = {};
    mutable std::mutex m_setupLock;
    BYTE m_setupA[104] = {}, m_setupB[116] = {}, m_setupC[272] = {};
};
