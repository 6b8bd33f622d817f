// ZyvRTSP: an RTSP client for one camera channel.
//
// Connect starts the client's own thread, which opens the session and then
// reports, in this order: OnConnect(error); when the session is up,
// OnVideoStart / OnAudioStart for the enabled media the camera offers; then
// OnRecvVideo / OnRecvAudio for every received frame; when the session ends,
// OnVideoStop / OnAudioStop and, if the camera ended it (not Disconnect),
// OnDisconnect(reason). Every callback runs on the client's thread.
//
// Settings read by Connect: the HTTP-tunnel port (RTSP tunnelled over HTTP to
// that port when not 0) and the RTP-over-TCP flag (1 interleaved TCP, 0 UDP).
// Connect may be called again from inside a callback (the next session starts
// on the same thread once the callback returns).
#pragma once

#include <win/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CZyvRTSP {
public:
    // Error and reason codes of the callbacks (0 success / asked for).
    enum : int {
        ERR_NONE = 0,
        ERR_CONNECT = 1,   // no answer, refused, or no such path
        ERR_NO_MEDIA = 2,  // the session offers no stream that was asked for
        ERR_ENDED = 3,     // the camera ended the stream
        ERR_BROKEN = 4,    // read error: the connection dropped
        ERR_TIMEOUT = 5,   // nothing received for the receive timeout
    };

    CZyvRTSP();
    virtual ~CZyvRTSP();
    CZyvRTSP(const CZyvRTSP&) = delete;
    CZyvRTSP& operator=(const CZyvRTSP&) = delete;

    // Starts a session with rtsp://address:port/path. FALSE when the
    // parameters are unusable (no address, port 0) or the thread cannot
    // start; the outcome of the connection comes with OnConnect. A running
    // session of this client is ended first. From inside a callback the next
    // session runs on the client's thread, unless a Disconnect from another
    // thread is under way: that one wins and nothing more starts.
    BOOL Connect(const char* address, WORD port, const char* user, const char* password, const char* path);
    // Ends the session (waits for the client's thread; from inside a callback
    // it only asks the thread to end).
    void Disconnect();
    BOOL IsConnected() const { return m_connected.load(); }

    void EnableVideo(BOOL enable) { m_video.store(enable != FALSE); }
    void EnableAudio(BOOL enable) { m_audio.store(enable != FALSE); }
    BOOL IsVideoEnabled() const { return m_video.load(); }
    BOOL IsAudioEnabled() const { return m_audio.load(); }

    // Opening and receiving give up after this long without data (ms).
    void SetTimeoutMs(int ms) { m_timeoutMs.store(ms > 0 ? ms : 1); }

    // Settings read by Connect.
    WORD m_wHttpTunnelPort = 0;
    int m_bRtpOverTcp = 1;

protected:
    virtual void OnConnect(int error) {}
    virtual void OnDisconnect(int reason) {}
    virtual void OnVideoStart(int result) {}
    virtual void OnAudioStart(int result) {}
    // frameFlag: 1 key frame, 2 other. timestampMs: the frame's presentation
    // time in ms from the session start; width and height of the stream (0
    // when the camera did not say).
    virtual void OnRecvVideo(BYTE* data, int length, int codecId, int frameFlag, DWORD timestampMs, int width,
                             int height) {}
    // param: the sample rate; openValue: the channel count.
    virtual void OnRecvAudio(BYTE* data, int length, int codecId, int param, int openValue) {}
    virtual void OnVideoStop(int result) {}
    virtual void OnAudioStop(int result) {}
    // H.264 SEI units found in a video frame.
    virtual void OnRecvSEI(BYTE* data, int length) {}

    // The parameters of the last Connect.
    std::string m_strAddress, m_strUser, m_strPassword, m_strPath;
    WORD m_wPort = 0;

private:
    struct Worker;
    void Run(Worker* w);
    int RunSession(Worker* w);

    std::atomic<bool> m_video{true};
    std::atomic<bool> m_audio{false};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_timeoutMs{5000};
    std::unique_ptr<Worker> m_worker;
};
