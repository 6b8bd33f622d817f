// Gavrosel: the device plug-in of the NVR reached through its CGI mode. The
// connection is checked with the system-information request, live video of
// each channel is a Motion-JPEG stream, PTZ and relay commands are CGI
// requests reported with the recorder's answer.
#pragma once

#include <zyvdpm/ZyvSessionTable.h>

#include <zyvcommon/Timer.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvdpm/ZyvHttp.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// Models served (vendor 0, kind 1: the maker's recorders in CGI mode).
constexpr int GAVROSEL_MODEL_NVR4 = 0x00010604;   // four channels
constexpr int GAVROSEL_MODEL_NVR16 = 0x00010610;  // sixteen channels

// Every request URL starts with this; the engine is set to the recorder.
#define GAVROSEL_URL_PREFIX "http://server_address"

class CGavroselHttpSession;

class CGavroselReplyHandler {
public:
    explicit CGavroselReplyHandler(CGavroselHttpSession* session) : m_pSession(session) {}
    virtual ~CGavroselReplyHandler() = default;

    // A finished request of the channel: a completion (error 0) with its
    // body, or a failure with its result code and an empty body.
    void OnReply(int channel, const CString& url, const BYTE* body, int size, DWORD error);

private:
    CGavroselHttpSession* m_pSession;
};

class CGavroselControlHttp : public CZyvHttp {
public:
    CGavroselControlHttp(CGavroselHttpSession* session, int channel);

protected:
    void OnRequestComplete(CBuffer* data) override;
    void OnRequestFail(LONGLONG result) override;

    CGavroselHttpSession* m_pGvSession;
};

// A live stream that ends or fails is opened again while its channel is
// wanted: at once after pictures or a first end without any; a recorder
// that keeps ending the stream without a picture is asked again after a
// pause that doubles with every further such end (first to longest).
class CGavroselVideoHttp : public CZyvHttp, public CTimer {
public:
    static constexpr int kFirstPauseMs = 200;
    static constexpr int kLongestPauseMs = 5000;

    CGavroselVideoHttp(CGavroselHttpSession* session, int channel);
    ~CGavroselVideoHttp() override;

    // Opens the channel's live stream (any pending reopen is dropped).
    BOOL OpenLive();
    // Ends the stream and any pending reopen.
    void Stop();
    void OnTimer(int id) override;

protected:
    void OnRequestComplete(CBuffer* data) override;
    void OnRequestFail(LONGLONG result) override;
    void ScheduleReopen();

    CGavroselHttpSession* m_pGvSession;
    std::atomic<int> m_nEmptyEnds{0};
    std::atomic<bool> m_bPicture{false};
};

class CGavroselAudioHttp : public CZyvHttp {
public:
    CGavroselAudioHttp(CGavroselHttpSession* session, int channel);
};

class CGavroselHttpSession : public CZyvHttpSession {
public:
    explicit CGavroselHttpSession(CZyvSession* session);
    ~CGavroselHttpSession() override;

    void StartLiveVideo(int channel, int codec) override;
    void StartLiveAudio(int channel, int codec) override;
    void GetVideoInfo(int channel) override;
    void SetVideoInfo(int channel, int codec, int resolution, int quality, int framerate) override;
    void ControlPTZ(int channel, int command, int speed, int number) override;
    void RelayOut(int channel, int relay, int state, int spare) override;
    CZyvHttp* CreateHttp(int kind, int channel) override;
    void CheckConnection(int channel) override;

    static CString LiveUrl(int channel);
    CGavroselReplyHandler* GetReplyHandler() const { return m_pReplyHandler; }

private:
    CGavroselReplyHandler* m_pReplyHandler;
};

class CGavrosel : public CZyvDP {
public:
    CGavrosel();
    ~CGavrosel() override;

    BOOL InitDP() override { return TRUE; }
    void DeinitDP() override {}
    void Hook1(DWORD) override {}
    void Hook2(DWORD) override {}
    BOOL CreateDeviceSession(CZyvSession* s) override;
    void DestroyDeviceSession(CZyvSession* s) override;
    ZYV_RESULT Connect(CZyvSession* s) override;
    ZYV_RESULT Disconnect(CZyvSession* s) override;
    ZYV_RESULT SetLiveVideo(CZyvSession* s, int64_t& failed) override;
    ZYV_RESULT SetLiveAudio(CZyvSession* s, int64_t& failed) override;
    ZYV_RESULT SetMic(CZyvSession* s, int64_t& failed) override;
    ZYV_RESULT GetVideoInfo(CZyvSession* s, int channel) override;
    ZYV_RESULT SetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality,
                            int framerate) override;
    ZYV_RESULT ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) override;
    ZYV_RESULT RelayOut(CZyvSession* s, int channel, int relay, int state, int spare) override;
    long GetPTZPresetInfo(CZyvSession*, int, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    long GetPTZTourInfo(CZyvSession*, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    long SetPTZPreset(CZyvSession*, int, ZYV_PTZ_PRESET&) override { return ZYV_ERR_NOT_SUPPORTED; }
    long RemovePTZPreset(CZyvSession*, int, ZYV_PTZ_PRESET&) override { return ZYV_ERR_NOT_SUPPORTED; }
    long SetPTZTour(CZyvSession*, int, ZYV_PTZ_TOUR&, CDequeue<ZYV_PTZ_PRESET>&) override {
        return ZYV_ERR_NOT_SUPPORTED;
    }
    void OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data) override;

    CGavroselHttpSession* Of(CZyvSession* s);

private:
    CZyvSessionTable<CGavroselHttpSession> m_sessions;
};
