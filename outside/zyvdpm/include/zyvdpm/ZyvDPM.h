// ZyvDPM: the device plug-in manager.
//
// CZyvDPM loads the device plug-ins (modules exporting GetZyvDPInterface) from
// the install folder's plug-in folder and serves CZyvNotification objects:
// all notifications of one device share one CZyvSession. The manager calls
// the plug-ins' operations on its own thread; plug-ins report from any thread
// through the CZyvDP FireOn operations, and every notification callback runs
// on the user-interface thread (the thread that created the manager), in the
// order the reports came. Encoded frames cross from the plug-ins through the
// bounded CZyvNetQueue of each session channel, whose thread decodes them
// (one CZyvCodec per channel) and hands the picture to the render window of
// every notification that shows the channel.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>
#include <zyvcommon/Buffer.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/MemoryChecker.h>
#include <zyvcommon/ModVersion.h>
#include <zyvcommon/SingleTone.h>
#include <zyvcodec/ZyvCodec.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zyvdpm/ZyvModelSpec.h"
#include "zyvdpm/ZyvSearch.h"
#include "zyvdpm/ZyvTime.h"
#include "zyvdpm/ZyvTypes.h"

class CWnd;
class CZyvDP;
class CZyvDPM;
class CZyvSession;
class CZyvNotification;
class CZyvVideoRender;
class CZyvAudioRender;

// ---- the bounded frame queue of one session channel ----
//
// PostQueue copies the plug-in's record and its data into a slot (the record
// stays the plug-in's). The queue holds at most its capacity; when it is full
// the frame is dropped, and after a drop every frame up to the next key frame
// is dropped as well, since the decoder could not use it.
class CZyvNetQueue {
public:
    typedef void (*Handler)(void* context, ZYV_ENC_DATA* data, int64_t postedUs);

    explicit CZyvNetQueue(int capacity = 32);
    ~CZyvNetQueue();
    CZyvNetQueue(const CZyvNetQueue&) = delete;
    CZyvNetQueue& operator=(const CZyvNetQueue&) = delete;

    // Starts the queue's thread, which calls handler for each frame in order.
    BOOL Start(Handler handler, void* context);
    // Asks the thread to stop and waits for it (the frame being handled finishes).
    void Stop();
    BOOL PostQueue(ZYV_ENC_DATA* data);
    void Clear();

    int GetCapacity() const { return m_nCapacity; }
    int GetCount() const;
    DWORD GetPostedCount() const { return m_nPosted.load(); }
    DWORD GetDroppedCount() const { return m_nDropped.load(); }
    // Inside the handler: the number of the frame it was called for, counting
    // every frame offered to its queue from 1, the dropped ones too (so the
    // gaps tell which were lost). 0 outside a handler.
    static DWORD GetHandledFrame();

private:
    struct Slot {
        ZYV_ENC_DATA record;
        std::vector<BYTE> data;
        int64_t postedUs;
        DWORD frame;  // the frame's number among all the queue was offered, dropped ones too
    };
    void Run();

    const int m_nCapacity;
    std::vector<Slot> m_slots;  // a ring
    int m_nHead = 0, m_nCount = 0;
    bool m_bWaitKey = false;
    bool m_bStop = false;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::thread m_thread;
    Handler m_handler = nullptr;
    void* m_pContext = nullptr;
    std::atomic<DWORD> m_nPosted{0}, m_nDropped{0};
};

// ---- the plug-in's notifier window base ----
class CZyvNotifier : public CMemoryChecker {
public:
    explicit CZyvNotifier(CZyvDP* owner = nullptr) : m_pOwner(owner) {}
    ~CZyvNotifier() override = default;
    CZyvDP* GetOwner() const { return m_pOwner; }

protected:
    CZyvDP* m_pOwner;
};

// ---- one device connection ----
class CZyvSession : public CMemoryChecker {
public:
    CZyvSession(CZyvDP* dp, int modelID, const char* address, const unsigned short* ports, int nPorts);
    ~CZyvSession() override;

    static BOOL IsValidSession(CZyvSession* session);
    static CZyvSession* GetSession(DWORD deviceSession, CZyvDP* dp);

    CZyvDP* GetDP() const { return m_pDP; }
    int GetModelID() const { return m_nModelID; }
    CString GetDeviceAddr() const { return m_strAddr; }
    unsigned short GetDevicePort(int index) const { return index >= 0 && index < 5 ? m_wPorts[index] : 0; }
    CString GetDeviceUserID() const { return m_strUser; }
    CString GetDeviceUserPW() const { return m_strPassword; }
    int GetConnectionFlag() const { return m_nConnection.load(); }

    DWORD GetDeviceSession() const { return m_dwDeviceSession; }
    void SetDeviceSession(DWORD value) { m_dwDeviceSession = value; }
    DWORD GetUserData() const { return m_dwUserData; }
    void SetUserData(DWORD value) { m_dwUserData = value; }

    // Requested, to start (requested, not active) and to stop (active, not requested).
    int64_t GetVideo() const { return m_llVideoReq; }
    int64_t GetVideoStart() const { return m_llVideoReq & ~m_llVideoAct; }
    int64_t GetVideoStop() const { return m_llVideoAct & ~m_llVideoReq; }
    int64_t GetAudio() const { return m_llAudioReq; }
    int64_t GetAudioStart() const { return m_llAudioReq & ~m_llAudioAct; }
    int64_t GetAudioStop() const { return m_llAudioAct & ~m_llAudioReq; }
    int64_t GetMic() const { return m_llMicReq; }
    int64_t GetMicStart() const { return m_llMicReq & ~m_llMicAct; }
    int64_t GetMicStop() const { return m_llMicAct & ~m_llMicReq; }
    int64_t GetEvent() const { return m_llEventReq; }
    int64_t GetEventStart() const { return m_llEventReq & ~m_llEventAct; }
    int64_t GetEventStop() const { return m_llEventAct & ~m_llEventReq; }
    int64_t GetBackup() const { return m_llBackupReq; }
    int64_t GetBackupStart() const { return m_llBackupReq & ~m_llBackupAct; }
    int64_t GetBackupStop() const { return m_llBackupAct & ~m_llBackupReq; }
    int64_t GetDecAudio() const { return m_llAudioReq; }

    int GetChannelState(int channel) const;
    int64_t GetSensorState() const { return m_llSensor; }
    int64_t GetRelayState() const { return m_llRelay; }
    CZyvTimeZone& GetZyvTimeZone() { return m_zone; }

    CZyvCodec* GetZyvVCodec(int channel);
    CZyvCodec* GetZyvACodec(int channel);
    CZyvNetQueue* GetZyvNetQueue(int channel);
    CZyvModelSpec* GetZyvModelSpec() const;
    // The preset video settings of a channel: the model's, as the channel's
    // notification completed them (OnRequirePresetVideoInfo). Null without a model.
    CZyvModelPresetVideoSpec* GetZyvPresetVideoInfo(int channel);
    ZYV_SESSION_DESC GetZyvSessionDesc() const { return m_desc; }
    int GetSessionKind() const { return ZyvSessionKind(m_desc); }

    // Recorded-data sessions: the time section, play position and control
    // the client set, and the last search.
    CZyvSessionStatus& GetStatus() { return m_status; }
    // Asks the plug-in (on the manager's thread) to search; the results come
    // back as OnSearch. 0 when the search was handed on.
    ZYV_RESULT Search(int64_t channels, int kind, ZYV_DATETIME_SECTION section);

    void InitChannel(int channel);
    // The camera behind a channel changed (present: it is there now): the
    // channel's streams are forgotten and the requested sets applied again.
    void UpdateChannel(int present);
    BOOL IsInvalidVideoChannel(int channel) const { return channel < 1 || channel > 64; }
    BOOL IsInvalidAudioChannel(int channel) const { return channel < 1 || channel > 64; }

    // Plain members some plug-ins read directly.
    int64_t m_llVideoAct = 0, m_llAudioAct = 0, m_llMicAct = 0, m_llEventAct = 0, m_llBackupAct = 0;
    int64_t m_llVideoReq = 0, m_llAudioReq = 0, m_llMicReq = 0, m_llEventReq = 0, m_llBackupReq = 0;

private:
    friend class CZyvDPM;
    friend class CZyvDP;
    friend class CZyvNotification;
    void UpdateChannelOf(int channel, int present);
    struct Channel {
        std::unique_ptr<CZyvNetQueue> queue;
        std::unique_ptr<CZyvCodec> vcodec, acodec;
        int state = 0;
        int64_t lastFrameUs = 0;
        bool needKey = true;  // decoding thread only
        // Decoding thread only: the last picture handed to the channel's
        // renders, kept until the next one has replaced it in them, so that
        // the pictures they let go are freed after the manager's lock.
        CZyvPicturePtr handed;
        std::unique_ptr<CZyvModelPresetVideoSpec> preset;
    };
    Channel* ChannelAt(int channel);
    void StopQueues();
    // A copy of the channel's preset video settings (false without a model);
    // the settings a window asked for are stored on the manager's thread,
    // where the plug-in reads them.
    bool CopyPresetVideoInfo(int channel, CZyvModelPresetVideoSpec* out);
    void StorePresetVideoInfo(int channel, const CZyvModelPresetVideoSpec& preset);

    CZyvDP* m_pDP;
    int m_nModelID;
    CString m_strAddr;
    unsigned short m_wPorts[5] = {};
    CString m_strUser, m_strPassword;
    std::atomic<int> m_nConnection{ZYV_CONN_NONE};
    DWORD m_dwDeviceSession = 0;
    DWORD m_dwUserData = 0;
    int64_t m_llSensor = 0, m_llRelay = 0;
    CZyvTimeZone m_zone{0};
    ZYV_SESSION_DESC m_desc = 0;
    CZyvSessionStatus m_status;
    int64_t m_llBackupApplied = 0, m_llBackupFailed = 0;
    std::atomic<int> m_nUpdateChannel{0};  // the channel UpdateChannel acts on (set by InitChannel)
    std::mutex m_chLock;
    std::unique_ptr<Channel> m_channels[64];
    std::vector<CZyvNotification*> m_notifications;  // under the manager's lock
    int m_nReconnects = 0;
    int64_t m_reconnectAtUs = 0;
    int64_t m_llVideoApplied = 0, m_llAudioApplied = 0, m_llMicApplied = 0, m_llEventApplied = 0;
    bool m_bApplyAll = true;
    bool m_bDeviceSession = false;
};

class CZyvInstantRecorder;

// ---- the binding of a window that receives live data, events and replies ----
class CZyvNotification : public CMemoryChecker {
public:
    CZyvNotification();
    ~CZyvNotification() override;  // unregisters

    // Registration: SetChannel and SetFilter first.
    void SetChannel(int channel) { m_nChannel = channel; }
    int GetChannel() const { return m_nChannel; }
    void SetFilter(int filter);
    void AddFilter(int bits) { SetFilter(m_nFilter | bits); }
    void RemoveFilter(int bits) { SetFilter(m_nFilter & ~bits); }
    int GetFilter() const { return m_nFilter; }
    // The kind of session to register with (ZYV_SESSION_LIVE unless set);
    // notifications share a session only with those of the same kind.
    void SetSessionKind(int kind) { m_nSessionKind = kind; }
    int GetSessionKind() const { return m_nSessionKind; }
    // A new session, or the existing one of the same device. 0 registered.
    ZYV_RESULT Registeration(int modelID, const char* address, unsigned short port, int count);
    ZYV_RESULT Registeration(CZyvSession* session);
    ZYV_RESULT UnRegisteration();

    CZyvSession* GetSession() const { return m_pSession; }
    int GetModelID() const;
    CZyvDP* GetDP() const;
    CZyvModelSpec* GetZyvModelSpec() const;
    CZyvTimeZone* GetZyvTimeZone() const;
    int GetConnectionFlag() const;
    BOOL IsNVR() const { return FALSE; }
    BOOL IsZyvVendor() const { return FALSE; }
    int NVRAssignModelID() const { return GetModelID(); }
    int NVRAssignChannel() const { return m_nChannel; }
    CZyvDP* NVRAssignDP() const { return GetDP(); }
    CString NVRAssignName() const { return CString(); }

    // Video (user-interface thread).
    BOOL EnableVideoRender(const RECT& rect, CWnd* window);
    void DisableVideoRender();
    CWnd* GetVideoRenderWnd() const;
    CZyvVideoRender* GetVideoRender() const { return m_pRender; }
    void BeginVideoRender() {}
    void EndVideoRender() {}
    void InvertVideo(BOOL invert);
    SIZE GetVideoSize() const;
    // The channel's pictures are deinterlaced while a notification showing it asks.
    void SetVideoDeInteraced(BOOL on) { m_bDeinterlace = on; }
    void SetEnableOSD(BOOL enable);
    BOOL GetEnableOSD() const;
    // 6: YUV to the window, converted by the graphics hardware where the
    // platform has OpenGL; 1 (and anything else): converted in software.
    void SetPixelFormat(int format);
    int GetDiagCodecID() const { return m_nDiagCodec.load(); }
    // Encoded frames copied so far for OnLiveVideoEncData.
    DWORD GetEncDataCopies() const { return m_nEncCopies.load(); }
    SIZE GetDiagResolution() const;
    // On-screen text drawn over the video (index 0..7).
    void SetOSDText(int index, const char* text, COLORREF color, int x, int y);

    // Audio: the channel's PCM that the plug-in reports (16-bit, 8000 Hz mono)
    // is played on the default output while enabled. 0 enabled.
    ZYV_RESULT EnableAudioRender();
    void DisableAudioRender();
    ZYV_RESULT EnableMicRender();
    void DisableMicRender() { RemoveFilter(ZYV_FILTER_MIC); }

    // The last decoded picture as a 24-bit bottom-up bitmap. 0 done.
    ZYV_RESULT SnapShot(CZyvTime* time, BITMAPINFOHEADER* header, CBuffer* bits);
    // Writes the channel's encoded stream to path until the recording filter
    // bit is removed or the notification leaves. 0 started.
    ZYV_RESULT StartInstantRecording(const char* path, const char* deviceName, int cameraID, const char* cameraName);
    void StopInstantRecording();
    BOOL IsInstantRecording() const;

    ZYV_RESULT ControlPTZ(int code, int speed, int preset);
    ZYV_RESULT RelayOut(int relay, int state, int spare);
    ZYV_RESULT GetPTZPresetInfo(int tour = 0);
    ZYV_RESULT GetPTZTourInfo();
    // The camera's stored presets and tours changed; the answer comes as
    // OnSetPTZPreset, OnRemovePTZPreset, OnSetPTZTour or OnRemovePTZTour (at
    // once with the plug-in's error when it refuses). The records are copied.
    ZYV_RESULT SetPTZPreset(const ZYV_PTZ_PRESET& preset);
    ZYV_RESULT RemovePTZPreset(const ZYV_PTZ_PRESET& preset);
    ZYV_RESULT SetPTZTour(const ZYV_PTZ_TOUR& tour, const std::vector<ZYV_PTZ_PRESET>& steps);
    ZYV_RESULT RemovePTZTour(const ZYV_PTZ_TOUR& tour);
    ZYV_RESULT GetVideoInfo();
    ZYV_RESULT SetVideoInfo(int codec, int resolution, int quality, int framerate);
    long IsRelayEnable(int number) const;
    long IsSensorEnable(int number) const;

    // ---- recorded-data sessions ----
    // The section played, searched and backed up (kept for the session; set
    // before registering, it is handed to the session when it joins).
    void SetTimeSection(const ZYV_DATETIME_SECTION& section);
    // A search of the session's device; results come as OnSearch. 0 handed on.
    ZYV_RESULT Search(int64_t channels, int kind, const ZYV_DATETIME_SECTION& section);
    // A playback command (kept as the session's play control). 0 handed on.
    ZYV_RESULT ControlPlayback(ZYV_PLAY_CONTROL control);

    // ---- callbacks, in slot order (user-interface thread) ----
    virtual void OnInitZyvNVRAssignNotification(ZYV_RESULT result) {}
    virtual void OnRequireAuthentication(CString& user, CString& password) {}
    virtual void OnRequirePort(unsigned short* ports, int count) {}
    virtual void OnRequirePresetVideoInfo(CZyvModelPresetVideoSpec* spec) {}
    virtual BOOL OnRequireDeInteraced() { return m_bDeinterlace.load(); }
    virtual void OnRequirePlayTime(ZYV_DATETIME* time) {}
    virtual void OnRequireControlPlayback(ZYV_PLAY_CONTROL* control) {}
    virtual void OnRegNotification() {}
    virtual void OnUnRegNotification() {}
    virtual void OnZyvNVRStatus(ZYV_RESULT status) {}
    virtual void OnTryConnect(int attempt) {}
    virtual void OnConnect(ZYV_RESULT result) {}
    virtual void OnDisconnect(ZYV_RESULT result) {}
    virtual void OnLiveVideoStart(ZYV_RESULT result) {}
    virtual void OnLiveVideoStop(ZYV_RESULT result) {}
    // Each encoded frame of the channel (filter ZYV_FILTER_ENCDATA), a copy
    // made for it. This body takes nothing and tells the manager so: a
    // notification that does not override it is handed no more copies.
    virtual void OnLiveVideoEncData(ZYV_ENC_DATA* data);
    virtual void OnLiveAudioStart(ZYV_RESULT result) {}
    virtual void OnLiveAudioStop(ZYV_RESULT result) {}
    virtual void OnLiveAudioEncData(ZYV_ENC_DATA* data) {}
    virtual void OnControlPTZ(ZYV_RESULT result) {}
    virtual void OnRelayOut(ZYV_RESULT result) {}
    virtual void OnMicStart(ZYV_RESULT result) {}
    virtual void OnMicStop(ZYV_RESULT result) {}
    virtual void OnGetVideoInfo(ZYV_RESULT result, int codec, int vmid, int resolution, int quality, int framerate) {}
    virtual void OnSetVideoInfo(ZYV_RESULT result) {}
    virtual void OnGetPTZPresetInfo(ZYV_RESULT result, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) {}
    virtual void OnGetPTZTourInfo(ZYV_RESULT result, CDequeue<ZYV_PTZ_TOUR>* tours) {}
    virtual void OnSetPTZPreset(ZYV_RESULT result) {}
    virtual void OnRemovePTZPreset(ZYV_RESULT result) {}
    virtual void OnSetPTZTour(ZYV_RESULT result) {}
    virtual void OnRemovePTZTour(ZYV_RESULT result) {}
    virtual void OnEvent(CZyvTime time, int code, int argument) {}
    virtual void OnEvent(int deviceTime, unsigned short milliseconds, int code, int argument) {}
    virtual void OnSearch(ZYV_RESULT result, CZyvSRMap* map) {}
    virtual void OnRecordTime(ZYV_RESULT result, unsigned first, unsigned last) {}
    virtual void OnPlayVideoStart(ZYV_RESULT result) {}
    virtual void OnPlayVideoStop(ZYV_RESULT result) {}
    virtual void OnPlayVideoEncData(ZYV_ENC_DATA* data) {}
    virtual void OnPlayAudioStart(ZYV_RESULT result) {}
    virtual void OnPlayAudioStop(ZYV_RESULT result) {}
    virtual void OnPlayAudioEncData(ZYV_ENC_DATA* data) {}
    virtual void OnPlayEvent(int deviceTime, unsigned short milliseconds, int code, int argument) {}
    virtual void OnPlayTimeChaned(int time) {}
    virtual void OnPlayEOF(ZYV_RESULT result) {}
    virtual void OnBackupStrart(ZYV_RESULT result) {}
    virtual void OnBackupStop(ZYV_RESULT result) {}
    virtual void OnBackupData(ZYV_ENC_DATA* data) {}
    virtual void OnBackupProgress(int percent) {}
    virtual void OnExportStrart(ZYV_RESULT result) {}
    virtual void OnExportStop(ZYV_RESULT result) {}
    virtual void OnExportProgress(int percent) {}
    // OSD table: OnInitOSD once the render shows its first picture, OnRedraw after every draw.
    virtual void OnInitOSD(int reason) {}
    virtual void OnRedraw() {}

private:
    friend class CZyvDPM;
    friend class CZyvDP;
    ZYV_RESULT Join(CZyvSession* session);
    void AskPlayState(CZyvSession* session);

    int m_nSessionKind = ZYV_SESSION_LIVE;
    bool m_bSection = false;
    ZYV_DATETIME_SECTION m_section{};

    CZyvSession* m_pSession = nullptr;
    int m_nChannel = 1;
    int m_nFilter = 0;
    CZyvVideoRender* m_pRender = nullptr;
    bool m_bOSDInit = false;
    std::atomic<BOOL> m_bDeinterlace{FALSE};
    int m_nPixelFormat = 0;
    std::atomic<int> m_nDiagCodec{0};
    std::atomic<int> m_nEncPending{0};
    std::atomic<DWORD> m_nEncCopies{0};
    std::atomic<bool> m_bEncDataTaken{true};  // cleared by the base OnLiveVideoEncData
    // Set and taken away under the manager's lock; a decoding thread holds a
    // reference while it writes a frame, after that lock is released.
    std::shared_ptr<CZyvInstantRecorder> m_pRecorder;
    // Joined, but the channel's preset video settings it asked for are not
    // handed to the session yet: its channel is not requested meanwhile
    // (under the manager's lock).
    bool m_bPresetPending = false;
    // Set and taken away under the manager's lock, like the recorder: a
    // stream thread holds a reference while it writes its samples, after that
    // lock; the window closes the output when it lets the render go.
    std::shared_ptr<CZyvAudioRender> m_pAudio;
};

// ---- the base class of every device plug-in ----
class CZyvDP {
public:
    CZyvDP();
    virtual ~CZyvDP();

    // Reports (any thread).
    virtual void FireOnTryConnect(CZyvSession* s, int attempt);
    virtual void FireOnConnect(CZyvSession* s, long result);
    virtual void FireOnDisconnect(CZyvSession* s, long result);
    virtual void FireOnLiveVideo(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnLiveVideo(CZyvSession* s, int channel, long result);
    virtual void FireOnLiveVideoData(CZyvSession* s, int channel, int, int, int, void* data, int size);
    virtual void FireOnLiveVideoEncData(CZyvSession* s, ZYV_ENC_DATA* data);
    virtual void FireOnLiveVideoStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnLiveVideoStop(CZyvSession* s, int channel, long result);
    virtual void FireOnLiveAudio(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnLiveAudio(CZyvSession* s, int channel, long result);
    virtual void FireOnLiveAudioData(CZyvSession* s, int channel, void* pcm, int size);
    virtual void FireOnLiveAudioEncData(CZyvSession* s, ZYV_ENC_DATA* data);
    virtual void FireOnMic(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnMic(CZyvSession* s, int channel, long result);
    virtual void FireOnMicStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnMicStop(CZyvSession* s, int channel, long result);
    virtual void FireOnLiveAudioStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnLiveAudioStop(CZyvSession* s, int channel, long result);
    virtual void FireOnEvent(CZyvSession* s, int time, unsigned short milliseconds, int code, int channel, int extra);
    virtual void FireOnGetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality, int framerate,
                                    long result);
    virtual void FireOnControlPTZ(CZyvSession* s, int channel, long result);
    virtual void FireOnRelayOut(CZyvSession* s, long result);
    virtual void FireOnSetVideoInfo(CZyvSession* s, int channel, long result);
    virtual void FireOnInitZyvNVRAssignNotification(CZyvSession* s, int channel, long result);
    virtual void FireOnZyvNVRStatus(CZyvSession* s, long status);
    virtual void FireOnGetPTZPresetInfo(CZyvSession* s, int channel, long result, int tour,
                                        CDequeue<ZYV_PTZ_PRESET>* presets);
    virtual void FireOnGetPTZTourInfo(CZyvSession* s, int channel, long result, CDequeue<ZYV_PTZ_TOUR>* tours);
    virtual void FireOnSetPTZPreset(CZyvSession* s, int channel, long result);
    virtual void FireOnRemovePTZPreset(CZyvSession* s, int channel, long result);
    virtual void FireOnSetPTZTour(CZyvSession* s, int channel, long result);
    virtual void FireOnRemovePTZTour(CZyvSession* s, int channel, long result);
    virtual void FireOnSearch(CZyvSession* s, int channel, CZyvSRMap* map, long result);
    virtual void FireOnRecordTime(CZyvSession* s, int channel, unsigned first, unsigned last, long result);
    virtual void FireOnPlayEvent(CZyvSession* s, int time, unsigned short milliseconds, int code, int channel,
                                 int extra);
    virtual void FireOnPlayVideo(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnPlayVideo(CZyvSession* s, int channel, long result);
    virtual void FireOnPlayVideoData(CZyvSession* s, int channel, int, int, int, void* data, int size);
    virtual void FireOnPlayVideoEncData(CZyvSession* s, ZYV_ENC_DATA* data);
    virtual void FireOnPlayVideoStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnPlayVideoStop(CZyvSession* s, int channel, long result);
    virtual void FireOnPlayAudio(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnPlayAudio(CZyvSession* s, int channel, long result);
    virtual void FireOnPlayAudioData(CZyvSession* s, int channel, void* pcm, int size);
    virtual void FireOnPlayAudioEncData(CZyvSession* s, ZYV_ENC_DATA* data);
    virtual void FireOnPlayAudioStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnPlayAudioStop(CZyvSession* s, int channel, long result);
    virtual void FireOnPlayTimeChaned(CZyvSession* s, int channel, int time);
    virtual void FireOnPlayEOF(CZyvSession* s, int channel, long result);
    virtual void FireOnBackup(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnBackup(CZyvSession* s, int channel, long result);
    virtual void FireOnBackupData(CZyvSession* s, ZYV_ENC_DATA* data);
    virtual void FireOnBackupProgress(CZyvSession* s, int channel, int percent);
    virtual void FireOnBackupStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnBackupStop(CZyvSession* s, int channel, long result);
    virtual void FireOnExport(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnExport(CZyvSession* s, int channel, long result);
    virtual void FireOnExportProgress(CZyvSession* s, int channel, int percent);
    virtual void FireOnExportStop(CZyvSession* s, int64_t channels, long result);
    virtual void FireOnExportStop(CZyvSession* s, int channel, long result);

    // Operations the manager calls (its own thread).
    virtual BOOL InitDP() = 0;
    virtual void DeinitDP() = 0;
    virtual void Hook1(DWORD value) = 0;
    virtual void Hook2(DWORD value) = 0;
    virtual BOOL CreateDeviceSession(CZyvSession* s) = 0;
    virtual void DestroyDeviceSession(CZyvSession* s) = 0;
    virtual ZYV_RESULT Connect(CZyvSession* s) = 0;
    virtual ZYV_RESULT Disconnect(CZyvSession* s) = 0;
    virtual ZYV_RESULT SetEvent(CZyvSession* s, int64_t& channels);
    virtual ZYV_RESULT SetPlayEvent(CZyvSession* s, int64_t& channels);
    virtual ZYV_RESULT SetLiveVideo(CZyvSession* s, int64_t& channels) = 0;
    virtual ZYV_RESULT SetPlayVideo(CZyvSession* s, int64_t& channels);
    virtual ZYV_RESULT SetLiveAudio(CZyvSession* s, int64_t& channels) = 0;
    virtual ZYV_RESULT SetPlayAudio(CZyvSession* s, int64_t& channels);
    virtual ZYV_RESULT SetMic(CZyvSession* s, int64_t& channels) = 0;
    virtual ZYV_RESULT SetBackup(CZyvSession* s, int64_t& channels);
    virtual ZYV_RESULT SetExport(CZyvSession* s, int64_t& channels);
    virtual ZYV_RESULT GetVideoInfo(CZyvSession* s, int channel) = 0;
    virtual ZYV_RESULT SetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality,
                                    int framerate) = 0;
    virtual ZYV_RESULT ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) = 0;
    virtual ZYV_RESULT RelayOut(CZyvSession* s, int channel, int relay, int state, int spare) = 0;
    virtual void OnMicData(CZyvSession* s, int channel, void* data, int size);
    virtual long GetPTZPresetInfo(CZyvSession* s, int channel, int tour);
    virtual long GetPTZTourInfo(CZyvSession* s, int channel);
    virtual long SetPTZPreset(CZyvSession* s, int channel, ZYV_PTZ_PRESET& preset);
    virtual long RemovePTZPreset(CZyvSession* s, int channel, ZYV_PTZ_PRESET& preset);
    virtual long SetPTZTour(CZyvSession* s, int channel, ZYV_PTZ_TOUR& tour, CDequeue<ZYV_PTZ_PRESET>& steps);
    virtual long RemovePTZTour(CZyvSession* s, int channel, ZYV_PTZ_TOUR& tour);
    virtual int NVRAssignModelID(CZyvSession* s, int channel);
    virtual CZyvDP* NVRAssignDP(CZyvSession* s, int channel);
    virtual int NVRAssignChannel(CZyvSession* s, int channel);
    virtual CString NVRAssignName(CZyvSession* s, int channel);
    virtual long NVRAssignConnectionInfo(CZyvSession* s, int channel, ZYV_CONNECTION_INFO& info);
    virtual CZyvNotification* ZyvNVRAssignNotification(CZyvSession* s, int channel);
    virtual long IsSensorEnable(CZyvSession* s, int number);
    virtual long IsRelayEnable(CZyvSession* s, int number);
    virtual long Search(CZyvSession* s, int64_t channels, int kind, ZYV_DATETIME_SECTION section);
    virtual long GetBORTime(CZyvSession* s);
    virtual long GetEORTime(CZyvSession* s);
    virtual long ControlPlayback(CZyvSession* s, ZYV_PLAY_CONTROL control);

    CZyvNotifier* GetNotifier() const { return m_pNotifier; }
    CMapDequeue<int, CZyvModelSpec>& GetDPModelSpec() { return m_modelSpecs; }
    HINSTANCE GetDPInstance() const { return m_hInstance; }
    // The version record of the plug-in's module (read when it is loaded).
    const CModVersion& GetModVersion() const { return m_version; }
    const std::string& GetModulePath() const { return m_strModule; }

protected:
    virtual CZyvNotifier* CreateNotifier();
    virtual void DestoryNotifier();
    virtual void CreateDeliverer() {}
    virtual void DestoryDeliverer() {}

public:
    // Called by the manager for each frame taken from a net queue: video goes
    // to the decoder and the render windows; audio is the plug-in's.
    virtual void OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data);

protected:
    virtual void OnSetNetQueueCount(int& count, int& capacity) {}

    CZyvNotifier* m_pNotifier = nullptr;
    CMapDequeue<int, CZyvModelSpec> m_modelSpecs;
    int m_nDPType = 0;  // every plug-in's constructor sets it to 1

private:
    friend class CZyvDPM;
    friend class CZyvSession;
    HINSTANCE m_hInstance = nullptr;
    CModVersion m_version;
    std::string m_strModule;
};

// ---- the manager ----
// The reconnect bit of the manager's reconnect option.
constexpr int ZYV_RECONNECT = 0x80;

class CZyvDPM : public CSingleTone<CZyvDPM> {
public:
    CZyvDPM();
    ~CZyvDPM() override;

    void EnableReconnectNoMedia(int enable) { m_bReconnectNoMedia = enable != 0; }
    // ZYV_RECONNECT reconnects lost or refused sessions; the low seven bits are
    // the seconds between attempts (ZYV_RECONNECT | 3: every 3 s).
    void SetReconnectOption(int option) { m_nReconnectOption = option; }
    int GetReconnectOption() const { return m_nReconnectOption; }
    // Silence after which a connected session with live video is reconnected
    // (with EnableReconnectNoMedia); 10 s unless set.
    void SetNoMediaTimeoutMs(int ms) { m_nNoMediaMs = ms; }

    // Loads every module of the plug-in folder; returns how many plug-ins loaded.
    int LoadAllDP();
    // Loads one module (a path), or the plug-in that serves a model id.
    CZyvDP* LoadDP(const char* path);
    CZyvDP* LoadDP(int modelID);
    std::string GetPluginFolder() const;
    // The modules that could not be loaded since the last LoadAllDP, each "path: reason".
    std::vector<std::string> GetLoadErrors() const;

    int GetCount() const;
    CZyvDP* GetAt(int index) const;
    int FindFromModelID(int modelID) const;
    CWnd* GetMainWindow() const { return m_pMainWnd; }
    // The version record of the manager's own module; a release build is
    // marked as such (IsReleaseModule).
    const CModVersion& GetModVersion() const { return m_version; }

    // For tests and the status window.
    int GetSessionCount() const;
    DWORD GetDrawnCount() const { return m_nDrawn.load(); }

    // ---- inner interface of the library ----
    struct Impl;
    Impl* GetImpl() const { return m_pImpl; }

private:
    Impl* m_pImpl;
    CWnd* m_pMainWnd = nullptr;
    bool m_bReconnectNoMedia = false;
    int m_nReconnectOption = 0;
    int m_nNoMediaMs = 10000;
    std::atomic<DWORD> m_nDrawn{0};
    CModVersion m_version;
    friend struct Impl;
};

// The one export of a plug-in module.
extern "C" {
typedef CZyvDP* (*ZYV_GET_DP_INTERFACE)();
}
