// Nethrimo: the device plug-in of the maker's IP cameras. Live video and
// audio come over RTSP, one client per camera channel; the connection is
// checked against the camera before it is reported.
#pragma once

#include <zyvdpm/ZyvSessionTable.h>

#include <zyvcommon/SimpleTCP.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrtsp/ZyvRTSP.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// Models served (vendor 0, kind 0, bit 10: the maker's IP cameras).
constexpr int NETHRIMO_MODEL_CAMERA = 0x00000401;  // one channel
constexpr int NETHRIMO_MODEL_SERVER = 0x00000404;  // four-channel video server

class CNethrimoSession;

class CNethrimoRTSP : public CZyvRTSP {
public:
    CNethrimoRTSP(CZyvSession* session, int channel);
    ~CNethrimoRTSP() override;

    int GetChannel() const { return m_nChannel; }
    // The device object whose loss this client reports (set once, before any Connect).
    void SetOwner(CNethrimoSession* owner) { m_pOwner = owner; }

protected:
    void OnConnect(int error) override;
    void OnDisconnect(int reason) override;
    void OnVideoStart(int result) override;
    void OnAudioStart(int result) override;
    void OnRecvVideo(BYTE* data, int length, int codecId, int frameFlag, DWORD timestampMs, int width,
                     int height) override;
    void OnRecvAudio(BYTE* data, int length, int codecId, int param, int openValue) override;
    void OnVideoStop(int result) override;
    void OnAudioStop(int result) override;

    BOOL SessionValid() const;

    CZyvSession* m_pSession;
    CZyvDP* m_pDP;
    int m_nChannel;
    ZYV_ENC_DATA m_video{};
    ZYV_ENC_DATA m_audio{};
    CNethrimoSession* m_pOwner = nullptr;
};

// The check made by Connect: an RTSP session opened with the camera (its
// description answered) and closed again, with no media asked for. Only the
// camera's answer reports the connection; silence or refusal report failure.
class CNethrimoProbe : public CZyvRTSP {
public:
    explicit CNethrimoProbe(CZyvSession* session);
    ~CNethrimoProbe() override;

protected:
    void OnConnect(int error) override;

    CZyvSession* m_pSession;
};

// The camera's TCP event channel. Each received block is one packet: "ZYV",
// a zero byte and three 32-bit big-endian words. Each session owns one, but
// nothing gives it an address: the plug-in opens no event channel and raises
// no device events.
class CNethrimoEventClient : public CSimpleTCPClient {
public:
    explicit CNethrimoEventClient(CZyvSession* session);
    ~CNethrimoEventClient() override;

    // The kind of a packet: 1 to 4 for the four known kinds, 0 for anything else.
    static int Classify(const void* data, UINT length, DWORD words[3]);

protected:
    void OnConnect(int error) override;
    void OnDisconnect(int error) override;
    void OnReceive(void* data, UINT length) override;

    CZyvSession* m_pSession;
};

class CNethrimoSession {
public:
    explicit CNethrimoSession(CZyvSession* session) : m_pSession(session) {}
    virtual ~CNethrimoSession();

    CZyvSession* m_pSession;
    std::map<int, std::unique_ptr<CNethrimoRTSP>> m_rtsp;
    int m_bOwnValues = 1;
    CNethrimoEventClient* m_pEventClient = nullptr;
    std::unique_ptr<CNethrimoProbe> m_probe;
    // Set when a channel's client reported the device lost; the channels of
    // a camera that goes away all end together, and only the first tells the
    // manager. Cleared when the next connection starts.
    std::atomic<bool> m_bLost{false};
};

class CNethrimo : public CZyvDP {
public:
    CNethrimo();
    ~CNethrimo() override;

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
    ZYV_RESULT SetMic(CZyvSession*, int64_t&) override { return ZYV_ERR_FAIL; }
    ZYV_RESULT GetVideoInfo(CZyvSession*, int) override { return ZYV_ERR_FAIL; }
    ZYV_RESULT SetVideoInfo(CZyvSession*, int, int, int, int, int) override { return ZYV_ERR_FAIL; }
    ZYV_RESULT ControlPTZ(CZyvSession*, int, int, int, int) override { return ZYV_ERR_FAIL; }
    ZYV_RESULT RelayOut(CZyvSession*, int, int, int, int) override { return ZYV_ERR_FAIL; }
    void OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data) override;

    // How long the connection check and the RTSP sessions wait for the camera.
    void SetTimeoutMs(int ms) { m_nTimeoutMs = ms > 0 ? ms : 5000; }
    int GetTimeoutMs() const { return m_nTimeoutMs.load(); }

    // The RTSP path of a codec id, or null.
    static const char* PathOf(int codecId);
    // The codec id a channel's video is asked with: H.264 unless the model's
    // preset video is enabled; then the channel's preset (GetZyvPresetVideoInfo)
    // decides, and 0 (no such preset) fails the channel.
    static int ChannelCodec(CZyvSession* s, int channel);

private:
    CNethrimoSession* Of(CZyvSession* s);
    CZyvSessionTable<CNethrimoSession> m_sessions;
    std::atomic<int> m_nTimeoutMs{5000};
};
