// The library's own RTSP client: DESCRIBE, SETUP, PLAY, TEARDOWN and the
// camera's X_PAUSE, RTP inside the RTSP connection or over UDP, MP4V-ES,
// JPEG and PCMU frames handed to the session's handlers, and a packet count
// that reports a camera which has fallen silent.
#pragma once

#include <win/sync.h>
#include <win/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct StreamSession;

enum RtspResult : int {
    RTSP_OK = 0,
    RTSP_E_NO_ENTRY = -251,
    RTSP_E_ARGUMENT = -252,  // no URL, or a packet-gap limit below 3
    RTSP_E_NOT_ATTACHED = -253,
    RTSP_E_SET_UP = -254,
    RTSP_E_NOT_SET_UP = -255,
    RTSP_E_PLAYING = -256,
    RTSP_E_NOT_PLAYING = -257,
    RTSP_E_CLIENT = -261,  // no connection to the camera
    RTSP_E_DESCRIBE = -263,
    RTSP_E_SESSION = -264,
    RTSP_E_NO_SUBSESSIONS = -265,
    RTSP_E_INITIATE = -266,
    RTSP_E_SETUP = -267,
    RTSP_E_SINK = -268,
    RTSP_E_PLAY = -269,
};

enum RtspCodecKind : int { RTSP_CODEC_MPEG4 = 1, RTSP_CODEC_OTHER = 2 };

using RtspVideoHandler = void (*)(int key, StreamSession* s, const unsigned char* frame, int size, long seconds,
                                  int codecKind);
using RtspAudioHandler = void (*)(int key, StreamSession* s, const unsigned char* frame, int size, long seconds);
using RtspClosedHandler = void (*)(int key, StreamSession* s);

// The client's name and version, sent after the application name in every
// request's User-Agent.
extern const char kRtspClientName[];

class CRtspStream {
public:
    CRtspStream();
    ~CRtspStream();
    CRtspStream(const CRtspStream&) = delete;
    CRtspStream& operator=(const CRtspStream&) = delete;

    void SetHandlers(RtspVideoHandler video, RtspAudioHandler audio);
    void SetClosedHandler(RtspClosedHandler closed);
    int Attach(int key, StreamSession* session);
    int Detach();
    // rtsp://[user:password@]host[:port]/path; useTcp 1: RTP inside the RTSP connection.
    int Open(const char* url, int useTcp);
    int Play();
    // Sends X_PAUSE; frames are dropped while it could not be sent.
    int TogglePause();
    int Stop();
    int SetPacketGapLimit(int seconds);

    int CodecKind() const { return m_nCodecKind; }
    bool OnLoopThread() const;
    // Stop from a handler on the loop thread: the thread finishes the stop and
    // deletes the object when it leaves its loop.
    void StopFromLoop();
    const std::string& ResultMessage() const { return m_resultMessage; }
    int Entry() const { return m_nEntry; }
    // True when Stop left the object to its loop thread.
    bool HandedOver() const { return m_handedOver; }

    struct Subsession;

private:
    struct Io;
    int SendRequest(const std::string& method, const std::string& url, const std::string& extra, bool await,
                    void* reply);
    std::string RequestText(const std::string& method, const std::string& url, int cseq, const std::string& extra);
    bool ReadReply(int cseq, void* reply, DWORD timeoutMs);
    void Loop();
    // Hands the interleaved packets in the connection's bytes to their streams.
    void DrainConnection();
    void Dispatch(Subsession& sub, bool rtcp, const unsigned char* data, std::size_t n);
    void Deliver(Subsession& sub, const std::string& frame, unsigned timestamp);
    void CheckPacketArrival(std::int64_t nowUs);
    void Teardown();
    void CloseAll();
    static DWORD WINAPI LoopThreadProc(LPVOID self);

    RtspVideoHandler m_video = nullptr;
    RtspAudioHandler m_audio = nullptr;
    RtspClosedHandler m_closed = nullptr;
    int m_nEntry = -1;
    int m_nAttach = -1;
    int m_nCodecKind = RTSP_CODEC_OTHER;
    int m_nKey = -1;
    StreamSession* m_pSession = nullptr;

    std::unique_ptr<Io> m_io;
    std::vector<std::unique_ptr<Subsession>> m_subs;
    std::string m_baseUrl, m_user, m_password, m_challenge, m_sessionId, m_resultMessage;
    int m_nCSeq = 1;
    std::mutex m_sendLock;
    HANDLE m_loopDone = nullptr;
    HANDLE m_loopThread = nullptr;
    DWORD m_loopThreadId = 0;
    std::atomic<bool> m_selfStop{false};
    bool m_handedOver = false;
    std::string m_appName;
    std::int64_t m_nextCheckUs = 0;
    bool m_bClosedReported = false;
};

// The handlers the connect sequence gives the client.
void DeliverRtspVideo(int key, StreamSession* s, const unsigned char* frame, int size, long seconds, int codecKind);
void DeliverRtspAudio(int key, StreamSession* s, const unsigned char* frame, int size, long seconds);
void ReportRtspClosed(int key, StreamSession* s);
