// CZyvHttp and CZyvHttpSession: the HTTP side of the plug-ins that speak
// CGI. A CZyvHttpSession belongs to one CZyvSession and keeps, per channel,
// the request engines of three kinds (1 control, 2 video, 3 audio), made on
// demand by CreateHttp, and the channel's two frame records. The base engine
// turns each part of a video or audio stream into one frame of the channel
// and posts it into the channel's net queue (OnRequestComplete).
#pragma once

#include <zyvcommon/AsyncHttp.h>

#include <mutex>

#include "zyvdpm/ZyvDPM.h"

class CZyvHttpSession;

class CZyvHttp : public CAsyncHttp {
public:
    enum { KIND_CONTROL = 1, KIND_VIDEO = 2, KIND_AUDIO = 3 };
    CZyvHttp(CZyvHttpSession* session, int kind, int channel);
    ~CZyvHttp() override;

    CZyvHttpSession* GetZyvHttpSession() const { return m_pHttpSession; }
    int GetKind() const { return m_nKind; }
    int GetChannel() const { return m_nChannel; }
    DWORD GetFrameCount() const { return m_nFrames; }

protected:
    // Video and audio engines: each part (or body) becomes one frame of the
    // channel. The others: nothing.
    void OnRequestComplete(CBuffer* data) override;
    // A control request that fails while the device is being connected ends
    // the connect with 0x80000001 (the manager then reconnects as set).
    void OnRequestFail(LONGLONG result) override;

private:
    CZyvHttpSession* m_pHttpSession;
    int m_nKind;
    int m_nChannel;
    DWORD m_nFrames = 0;
};

class CZyvHttpSession {
public:
    explicit CZyvHttpSession(CZyvSession* session);
    virtual ~CZyvHttpSession();
    CZyvHttpSession(const CZyvHttpSession&) = delete;
    CZyvHttpSession& operator=(const CZyvHttpSession&) = delete;

    virtual BOOL Init();
    virtual void Deinit();  // stops and deletes every engine
    virtual void SetUser(const CString& user);
    virtual void SetPassword(const CString& password);
    virtual void SetServer(const CString& server);
    virtual void SetPort(WORD port);
    virtual void StartLiveVideo(int channel, int codec);
    virtual void StartLiveAudio(int channel, int codec);
    virtual void GetVideoInfo(int channel) {}
    virtual void SetVideoInfo(int channel, int codec, int resolution, int quality, int framerate) {}
    virtual void ControlPTZ(int channel, int command, int speed, int number) {}
    virtual void RelayOut(int channel, int relay, int state, int spare) {}
    virtual CZyvHttp* CreateHttp(int kind, int channel);
    virtual void CheckConnection(int channel) {}

    CZyvSession* GetSession() const { return m_pSession; }
    // The engine of a kind and channel (1..64), made on first use; null for
    // a kind CreateHttp does not make or a channel out of range.
    CZyvHttp* GetZyvHttp(int kind, int channel);
    ZYV_ENC_DATA* GetEncVData(int channel);
    ZYV_ENC_DATA* GetEncAData(int channel);
    int GetVideoMode(int channel) const;
    void SetVideoMode(int channel, int mode);
    CString GetServer() const { return m_strServer; }
    WORD GetPort() const { return m_wPort; }

    // Posts one encoded frame of the channel from the given bytes (the
    // record's codec id decides video or audio). FALSE when it was not queued.
    BOOL PostFrame(int channel, BOOL video, const BYTE* data, int size);

private:
    CZyvSession* m_pSession;
    mutable std::mutex m_lock;
    CZyvHttp* m_engines[3][64] = {};
    ZYV_ENC_DATA m_video[64] = {};
    ZYV_ENC_DATA m_audio[64] = {};
    int m_videoMode[64] = {};
    CString m_strUser, m_strPassword, m_strServer;
    WORD m_wPort = 80;
};
