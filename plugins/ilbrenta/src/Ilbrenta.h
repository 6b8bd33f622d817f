// Ilbrenta: the device plug-in of Panasonic-style network cameras. Control
// goes through the camera's CGI over HTTP; live video comes as MPEG-4 over
// RTSP or as a Motion-JPEG server-push stream, audio as an HTTP stream of
// G.726 parts; the sensor inputs and motion detection are polled.
#pragma once

#include <zyvdpm/ZyvSessionTable.h>

#include <zyvcommon/Timer.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvdpm/ZyvHttp.h>
#include <zyvrtsp/ZyvRTSP.h>

#include "G726.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// Models served (vendor 5, kind 0).
constexpr int ILBRENTA_MODEL_CAMERA = 0x00000501;       // MPEG-4 over RTSP
constexpr int ILBRENTA_MODEL_JPEG_CAMERA = 0x00000502;  // Motion-JPEG server push

// The camera's own audio codec (32 kbit/s G.726 in HTTP parts).
constexpr int ILBRENTA_AUDIO_CODEC = 0x3000F;

// Every request URL starts with this; the engine is set to the camera.
#define ILBRENTA_URL_PREFIX "http://camera"

class CIlbrentaSession;

class CIlbrentaReplyHandler {
public:
    explicit CIlbrentaReplyHandler(CIlbrentaSession* session);
    virtual ~CIlbrentaReplyHandler();

    // Every finished request of the session's engines: completions with
    // error 0, failures with an empty body.
    void OnReply(int channel, const CString& url, const BYTE* body, int size, DWORD error, DWORD status, UINT tag);

private:
    void OnDelivery(const char* body, int size, DWORD error);
    void OnVideoInfo(int channel, const char* body, int size, DWORD error);
    void OnSensor(const char* body, int size, UINT tag);
    void OnPresetName(int channel, const char* body, int size, DWORD error, UINT tag);
    void OnVideoPart(int channel, const BYTE* body, int size);
    void OnAudioSetup(int channel, const char* body, int size);
    void OnAudioPart(int channel, const BYTE* body, int size);

    CIlbrentaSession* m_pSession;
    CDequeue<ZYV_PTZ_PRESET> m_presets;
};

class CIlbrentaControlHttp : public CZyvHttp, public CTimer {
public:
    CIlbrentaControlHttp(CIlbrentaSession* session, int channel);
    ~CIlbrentaControlHttp() override;

    void OnTimer(int id) override;

protected:
    void OnRequestComplete(CBuffer* data) override;
    void OnRequestFail(LONGLONG result) override;

    CIlbrentaSession* m_pIlSession;
};

class CIlbrentaVideoHttp : public CZyvHttp {
public:
    CIlbrentaVideoHttp(CIlbrentaSession* session, int channel);

protected:
    void OnRequestComplete(CBuffer* data) override;
    void OnRequestFail(LONGLONG result) override;

    CIlbrentaSession* m_pIlSession;
};

class CIlbrentaAudioHttp : public CZyvHttp {
public:
    CIlbrentaAudioHttp(CIlbrentaSession* session, int channel);

protected:
    void OnRequestComplete(CBuffer* data) override;

    CIlbrentaSession* m_pIlSession;
};

// The RTSP client of one channel: frames go to the channel's net queue.
class CIlbrentaRTSP : public CZyvRTSP {
public:
    CIlbrentaRTSP(CIlbrentaSession* session, int channel);
    ~CIlbrentaRTSP() override;

protected:
    void OnConnect(int error) override;
    void OnDisconnect(int reason) override;
    void OnVideoStart(int result) override;
    void OnRecvVideo(BYTE* data, int length, int codecId, int frameFlag, DWORD timestampMs, int width,
                     int height) override;
    void OnRecvAudio(BYTE* data, int length, int codecId, int param, int openValue) override;

    CIlbrentaSession* m_pIlSession;
    int m_nChannel;
    ZYV_ENC_DATA m_video{};
    ZYV_ENC_DATA m_audio{};
};

class CIlbrentaSession : public CZyvHttpSession {
public:
    explicit CIlbrentaSession(CZyvSession* session);
    ~CIlbrentaSession() override;

    void StartLiveVideo(int channel, int codec) override;
    // Starts the channel's stream by the camera's format; the result its
    // start is to be reported with.
    ZYV_RESULT OpenLiveVideo(int channel, int codec);
    void StartLiveAudio(int channel, int codec) override;
    // The camera's delivery format and largest size, answered through
    // OnGetVideoInfo. The camera keeps the format the plug-in streams: the
    // model offers nothing to set.
    void GetVideoInfo(int channel) override;
    void SetVideoInfo(int channel, int codec, int resolution, int quality, int framerate) override {}
    void ControlPTZ(int channel, int command, int speed, int number) override;
    void RelayOut(int channel, int relay, int state, int spare) override;
    CZyvHttp* CreateHttp(int kind, int channel) override;
    void CheckConnection(int channel) override;
    virtual void RequestAudioSetup(int channel);

    // Requests of the preset operations (control engine of the channel).
    void RequestPresetNames(int channel);
    void StorePreset(int channel, int number, const char* name);
    void ClearPreset(int channel, int number);
    // Sends one CGI path on an engine; FALSE when it was not queued.
    BOOL Send(int kind, int channel, const CString& path, UINT tag);

    // The RTSP client of a channel (manager's thread only).
    void SetRTSP(int channel, CIlbrentaRTSP* client);
    CIlbrentaRTSP* GetRTSP(int channel);

    CIlbrentaReplyHandler* GetReplyHandler() const { return m_pReplyHandler; }
    // Set by the delivery reply (control engine), read when video starts.
    std::atomic<int> m_nResolution{0};  // 15: largest 1280x960, 16 any other
    std::atomic<int> m_nFormat{0};      // 13 MPEG-4, 28 H.264, 8 other (Motion-JPEG)
    BOOL m_bJpegModel = FALSE;
    // One audio decoder a channel, used by that channel's queue thread only.
    ilbrenta::CG726Decoder m_decoders[64];

private:
    CIlbrentaReplyHandler* m_pReplyHandler;
    std::map<int, std::unique_ptr<CIlbrentaRTSP>> m_rtsp;
    int m_bOwnValues = 1;
};

class CIlbrenta : public CZyvDP {
public:
    CIlbrenta();
    ~CIlbrenta() override;

    BOOL InitDP() override { return TRUE; }
    void DeinitDP() override {}
    void Hook1(DWORD) override {}
    void Hook2(DWORD) override {}
    BOOL CreateDeviceSession(CZyvSession* s) override;
    void DestroyDeviceSession(CZyvSession* s) override;
    ZYV_RESULT Connect(CZyvSession* s) override;
    ZYV_RESULT Disconnect(CZyvSession* s) override;
    ZYV_RESULT SetEvent(CZyvSession* s, int64_t& channels) override;
    ZYV_RESULT SetLiveVideo(CZyvSession* s, int64_t& failed) override;
    ZYV_RESULT SetLiveAudio(CZyvSession* s, int64_t& failed) override;
    ZYV_RESULT SetMic(CZyvSession* s, int64_t& failed) override;
    ZYV_RESULT GetVideoInfo(CZyvSession* s, int channel) override;
    ZYV_RESULT SetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality,
                            int framerate) override;
    ZYV_RESULT ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) override;
    ZYV_RESULT RelayOut(CZyvSession* s, int channel, int relay, int state, int spare) override;
    void OnMicData(CZyvSession*, int, void*, int) override {}
    long GetPTZPresetInfo(CZyvSession* s, int channel, int tour) override;
    long SetPTZPreset(CZyvSession* s, int channel, ZYV_PTZ_PRESET& preset) override;
    long RemovePTZPreset(CZyvSession* s, int channel, ZYV_PTZ_PRESET& preset) override;
    void OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data) override;

    CIlbrentaSession* Of(CZyvSession* s);

private:
    CZyvSessionTable<CIlbrentaSession> m_sessions;
};
