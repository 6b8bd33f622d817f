// Ulvastre: the device plug-in of the NVR in stream mode. It has no network
// code of its own: every request is a call on the NVR client library, and
// every answer, notification and frame comes back through the library's
// handler interface, which the plug-in's notifier implements.
//
// CZyvNVRDP holds what any NVR plug-in shares: the per-device records (the
// NVR's assignment table of cameras, inputs and outputs), connecting, the
// translation of NVR notifications into events. CUlvastre adds live video
// and audio, camera control and relays, and the frame and connect overrides.
//
// Threads. The library delivers replies and notifications through hidden
// windows on the thread that called its Connect, which must pump messages.
// The manager's own thread does not, so the plug-in keeps one thread of its
// own (the SDK thread) that makes every connection, pumps those windows and
// watches connect deadlines. Stream data arrives on the library's network
// threads. The per-device record is used under its lock.
#pragma once

#include <zyvcommon/Lock.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvisdk/ZyviSDK.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The model this plug-in serves, described once under the recorder's own id
// (the id it reports), so the client's model lists show it once. The id the
// client's device manager composes from that description (the maker's vendor
// code 0, model type 1 in bits 11 to 14, model number 0x16, no protocol
// variant), which a recorder registered through the manager, or by the demo
// set-up, is stored with and connects by, names the same description.
constexpr int ULVASTRE_MODEL_NVR = 0x00010016;
constexpr int ULVASTRE_MODEL_NVR_COMPOSED = 0x00000816;
// The preset and tour numbers the client offers for the recorder's cameras.
constexpr int ULVASTRE_MAX_PRESET = 16;
constexpr int ULVASTRE_MAX_TOUR = 4;
// A connect that has not completed after this long fails (the NVR is silent).
constexpr int ULVASTRE_CONNECT_TIMEOUT_MS = 15000;
// Returned by NVRAssignModelID for an NVR channel without a camera.
constexpr int ULVASTRE_NO_MODEL = 0xFFFBFF;

// Connection refusals and NVR states reported to the manager.
constexpr ZYV_RESULT ULVASTRE_ERR_LOGIN = (ZYV_RESULT)0x80000067;
constexpr ZYV_RESULT ULVASTRE_ERR_LOGIN_BUSY = (ZYV_RESULT)0x80000068;
constexpr ZYV_RESULT ULVASTRE_ERR_LOGIN_LIMIT = (ZYV_RESULT)0x80000069;
constexpr ZYV_RESULT ULVASTRE_ERR_VERSION = (ZYV_RESULT)0x800003ED;
constexpr ZYV_RESULT ULVASTRE_STATUS_NO_HEARTBEAT = (ZYV_RESULT)0x800003E8;
constexpr ZYV_RESULT ULVASTRE_STATUS_HEARTBEAT_STALLED = (ZYV_RESULT)0x800003E9;

// The record of one device connection: the NVR's assignment table.
struct CNvrDeviceRecord {
    enum { kCamera, kDigitalInput, kDigitalOutput, kAudioInput, kAudioOutput, kBlocks };
    typedef std::array<ZYVI_CHANNEL_INFO, kBlocks> Entry;  // 5 x 416 bytes

    CLock lock;                    // level 1
    std::map<int, Entry> entries;  // NVR channel 1..64
    int64_t assigned = 0;          // channels with an entry
    // Event flags of each channel's live frames (0x1, 0x2, 0x8, 0x10, 0x20).
    std::atomic<uint16_t> eventFlags[64] = {};
    // When the connect started (milliseconds of the SDK thread's clock); 0 when none waits.
    int64_t connectStartMs = 0;
    long connectId = 0;

    void Clear() {
        entries.clear();
        assigned = 0;
    }
    // Stores block kind of the record's channel (its number at 0); 1..64 only.
    void Store(int kind, const ZYVI_CHANNEL_INFO& block);
    const ZYVI_CHANNEL_INFO* Find(int channel, int kind) const;
};

// The recorded-data state of one NVR session (one per library session id):
// the month-search section, the section being played, each channel's search
// results and open event marks, and what is played.
struct CNvrRecordedState {
    enum { kClasses = 4 };  // event classes 0, 1, 2 and 32
    std::mutex lock;
    ZYV_DATETIME_SECTION section{ZyvFirstDateTime(), ZyvFirstDateTime()};  // the last month search
    int playBegin = 0, playEnd = 0;  // the section the playback was asked for (time values)
    bool playSection = false;
    CZyvSRMap maps[64];
    int marks[kClasses][64] = {};
    int64_t playChannels = 0, playStreams = 0;
    uint16_t playFlags[64] = {};  // event flags of each channel's recorded frames
    bool eofReported = false;
};

class CZyvNVRDP;

// The plug-in's receiver of the library's results.
class CZyvNVRNotifier : public CZyvNotifier, public CZyviMessageHandler {
public:
    explicit CZyvNVRNotifier(CZyvNVRDP* owner);
    ~CZyvNVRNotifier() override;

    void OnZyviMessage(int session, int code, int result, void* data) override;
    void OnZyviNotify(int session, int code, void* data) override;
    void OnZyviStream(int session, int code, void* data) override;

    virtual void OnZyviMessageDone(CZyvSession* s, long id, DWORD type, int status, void* data) {}
    virtual void OnDeviceInformationDone(CZyvSession* s, void* data, long result) {}
    virtual void OnCameraChanged(CZyvSession* s, int channel, int mark) {}
    virtual void OnConnectionLost(CZyvSession* s) {}
    virtual void OnEventRecord(CZyvSession* s, const ZYVI_EVENT_ENTRY& entry);
    virtual void OnNVRVideoEx(CZyvSession* s, const BYTE* frame);
    virtual void OnNVRAudioEx(CZyvSession* s, const BYTE* frame);

protected:
    CZyvNVRDP* Owner() const;
};

class CUlvastreNotifier : public CZyvNVRNotifier {
public:
    explicit CUlvastreNotifier(CZyvNVRDP* owner) : CZyvNVRNotifier(owner) {}
    void OnZyviMessageDone(CZyvSession* s, long id, DWORD type, int status, void* data) override;
    void OnCameraChanged(CZyvSession* s, int channel, int mark) override;
    void OnNVRVideoEx(CZyvSession* s, const BYTE* frame) override;
    void OnNVRAudioEx(CZyvSession* s, const BYTE* frame) override;
};

class CZyvNVRDP : public CZyvDP {
public:
    CZyvNVRDP();
    ~CZyvNVRDP() override;

    BOOL InitDP() override;
    void DeinitDP() override;
    void Hook1(DWORD) override {}
    void Hook2(DWORD) override {}
    BOOL CreateDeviceSession(CZyvSession* s) override;
    void DestroyDeviceSession(CZyvSession* s) override;
    ZYV_RESULT Connect(CZyvSession* s) override;
    ZYV_RESULT Disconnect(CZyvSession* s) override;
    ZYV_RESULT SetPlayEvent(CZyvSession*, int64_t&) override { return ZYV_OK; }
    ZYV_RESULT SetPlayVideo(CZyvSession* s, int64_t& channels) override;
    ZYV_RESULT SetBackup(CZyvSession* s, int64_t& channels) override;
    long Search(CZyvSession* s, int64_t channels, int kind, ZYV_DATETIME_SECTION section) override;
    long ControlPlayback(CZyvSession* s, ZYV_PLAY_CONTROL control) override;
    ZYV_RESULT SetPlayAudio(CZyvSession*, int64_t&) override { return ZYV_OK; }
    ZYV_RESULT SetMic(CZyvSession*, int64_t&) override { return ZYV_OK; }
    ZYV_RESULT GetVideoInfo(CZyvSession*, int) override { return ZYV_OK; }
    ZYV_RESULT SetVideoInfo(CZyvSession*, int, int, int, int, int) override { return ZYV_OK; }
    void OnMicData(CZyvSession*, int, void*, int) override {}
    long GetPTZPresetInfo(CZyvSession*, int, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    long GetPTZTourInfo(CZyvSession*, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    long SetPTZPreset(CZyvSession*, int, ZYV_PTZ_PRESET&) override { return ZYV_ERR_NOT_SUPPORTED; }
    long RemovePTZPreset(CZyvSession*, int, ZYV_PTZ_PRESET&) override { return ZYV_ERR_NOT_SUPPORTED; }
    long SetPTZTour(CZyvSession*, int, ZYV_PTZ_TOUR&, CDequeue<ZYV_PTZ_PRESET>&) override {
        return ZYV_ERR_NOT_SUPPORTED;
    }

    int NVRAssignModelID(CZyvSession* s, int channel) override;
    CZyvDP* NVRAssignDP(CZyvSession* s, int channel) override;
    int NVRAssignChannel(CZyvSession* s, int channel) override;
    CString NVRAssignName(CZyvSession* s, int channel) override;
    long NVRAssignConnectionInfo(CZyvSession* s, int channel, ZYV_CONNECTION_INFO& info) override;
    long IsSensorEnable(CZyvSession* s, int number) override;
    long IsRelayEnable(CZyvSession* s, int number) override;
    virtual CString NVRAssignExtraText(CZyvSession* s, int channel);

    void FireOnConnect(CZyvSession* s, long result) override;

    // ---- for the notifier and the tests ----
    CNvrDeviceRecord* Record(CZyvSession* s) const;
    // Runs fn on the SDK thread (at once when called there) and waits for it.
    void RunOnSdkThread(const std::function<void()>& fn);
    bool IsSdkThread() const { return std::this_thread::get_id() == m_sdkThreadId; }
    void SetConnectTimeoutMs(int ms) { m_nConnectTimeoutMs = ms > 0 ? ms : ULVASTRE_CONNECT_TIMEOUT_MS; }

    // One delivery of the library, on the thread it came on.
    void HandleMessage(long id, DWORD type, int status, void* data);
    void HandleStream(long id, DWORD kind, void* data);
    // Raises the conditions still on for a channel again (after a live start).
    void RaiseStandingConditions(CZyvSession* s, int channel, bool off);
    // The recorded-data state of a library session id (null when there is none).
    std::shared_ptr<CNvrRecordedState> RecordedState(long id) const;

protected:
    CZyvNotifier* CreateNotifier() override;
    void DestoryNotifier() override;
    static CZyvNVRNotifier* Handler(CZyvDP* dp);

private:
    void ConnectStep(CZyvSession* s, long id, int part, int status);
    void TimeStep(CZyvSession* s, long id, long r, void* data);
    void AssignmentTable(CZyvSession* s, long id, void* data);
    void EventStatus(CZyvSession* s, long id, long r, void* data);
    void NvrEvent(CZyvSession* s, const ZYVI_EVENT_ENTRY& entry);
    void CameraStatus(CZyvSession* s, long r, void* data);
    void CameraChange(CZyvSession* s, void* data);
    void ConnectionLost(CZyvSession* s);
    void SystemMessage(CZyvSession* s, int status);
    void CheckDeadlines();
    void SdkThread();
    // Recorded data.
    void MonthResult(CZyvSession* s, long id, void* data);
    void LogResult(CZyvSession* s, long id, void* data);
    void StartPlayback(CZyvSession* s, long id, CNvrRecordedState& st);
    void PlaybackReady(CZyvSession* s, long id, long r);
    void RecordRange(CZyvSession* s, long r, void* data);
    void PlaybackEnd(CZyvSession* s, long id, int status);
    void RecordedFrame(CZyvSession* s, long id, const BYTE* frame);

    // Per-device records, keyed by the handle kept in the session's user-data word.
    mutable std::mutex m_recLock;
    std::map<DWORD, std::unique_ptr<CNvrDeviceRecord>> m_records;
    DWORD m_nNextRecord = 1;
    // Recorded-data states by library session id.
    mutable std::mutex m_stateLock;
    std::map<long, std::shared_ptr<CNvrRecordedState>> m_states;

    // The SDK thread.
    std::thread m_sdkThread;
    std::thread::id m_sdkThreadId;
    std::mutex m_taskLock;
    std::deque<std::function<void()>> m_tasks;
    HANDLE m_hWake = nullptr;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nConnectTimeoutMs{ULVASTRE_CONNECT_TIMEOUT_MS};
};

class CUlvastre : public CZyvNVRDP {
public:
    CUlvastre();

    ZYV_RESULT SetLiveVideo(CZyvSession* s, int64_t& channels) override;
    ZYV_RESULT SetLiveAudio(CZyvSession* s, int64_t& channels) override;
    ZYV_RESULT ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) override;
    ZYV_RESULT RelayOut(CZyvSession* s, int channel, int relay, int state, int spare) override;
    void FireOnLiveVideo(CZyvSession* s, int64_t channels, long result) override {
        CZyvNVRDP::FireOnLiveVideo(s, channels, result);
    }
    void FireOnLiveVideo(CZyvSession* s, int channel, long result) override;
    void OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data) override;
};
