// ZyviSDK: the client library of the NVR. CZyviSDK keeps the sessions (one per
// recorder address and login), turns every request into a command queued on
// the session's control connection and delivers every result to the handlers
// registered with AddHandler.
//
// Requests return 1 when their command was queued, 0 when it was not
// (unknown session, a connection the request needs is not up, no memory).
// Results arrive later: replies and notifications through the session's
// notifier window on the thread that called Connect (that thread must pump
// its messages), stream data and bulk replies directly on the network threads.
// Each SDK object delivers to its own handlers; the singleton is one such object.
#pragma once

#include <mfc/coll.h>
#include <mfc/cstring.h>
#include <win/types.h>
#include <zyvcommon/SingleTone.h>
#include <zyvisdk/ZyviDelivery.h>
#include <zyvisdk/ZyviTypes.h>

#include <map>

class CZyviSDK;
class CZyviControl;
class CZyviPlaybackConn;
class CPBControl;
class CZyviLiveVideoConn;
class CZyviLiveAudioConn;
class CZyviFilePlayer;

// One session: its notifier window and its connections.
class CZyviSessionEntry {
public:
    CZyviSessionEntry(long id, CZyviSDK* sdk, int mode);
    virtual ~CZyviSessionEntry();
    CZyviSessionEntry(const CZyviSessionEntry&) = delete;
    CZyviSessionEntry& operator=(const CZyviSessionEntry&) = delete;

    virtual BOOL CreateNotifier(HWND parent);
    virtual void DestroyNotifier();

    // Producer entry of the session's connections (any thread).
    void Notify(DWORD kind, DWORD code, int result, void* data, int length, CZyviResultCopy* copy = nullptr);
    // Asks the SDK's main window to disconnect this session (from any thread).
    void PostDisconnect();

    long GetId() const { return m_nId; }
    CZyviSDK* GetSDK() const { return m_pSDK; }
    CZyviControl* GetControl() const { return m_pControl; }
    CZyviPlaybackConn* GetPlayback() const { return m_pPlayback; }
    CZyviLiveVideoConn* GetLiveVideo() const { return m_pLiveVideo; }
    CZyviLiveAudioConn* GetLiveAudio() const { return m_pLiveAudio; }
    CPBControl* GetPacer() const { return m_pPacer; }
    CZyviNotifier* GetNotifier() const { return m_pNotifier; }

private:
    CZyviNotifier* m_pNotifier = nullptr;
    long m_nId;
    CZyviSDK* m_pSDK;
    CZyviControl* m_pControl = nullptr;
    CZyviPlaybackConn* m_pPlayback = nullptr;  // sessions of mode 1 only
    CPBControl* m_pPacer = nullptr;
    CZyviLiveVideoConn* m_pLiveVideo = nullptr;
    CZyviLiveAudioConn* m_pLiveAudio = nullptr;
};

class CZyviSessionMap {
public:
    ~CZyviSessionMap();
    // The id a new session gets: the counter, moved past ids in use (after
    // 0x7FFFFFFF it continues at 1).
    long ChooseId();
    void Insert(long id, CZyviSessionEntry* entry) { m_map[id] = entry; }
    CZyviSessionEntry* Find(long id) const;
    CZyviSessionEntry* Take(long id);
    int GetCount() const { return (int)m_map.size(); }
    void SetNextId(long id) { m_nNextId = id; }
    const std::map<long, CZyviSessionEntry*>& Entries() const { return m_map; }

private:
    std::map<long, CZyviSessionEntry*> m_map;
    long m_nNextId = 1;
};

class CZyviSDK {
public:
    CZyviSDK();
    virtual ~CZyviSDK();
    CZyviSDK(const CZyviSDK&) = delete;
    CZyviSDK& operator=(const CZyviSDK&) = delete;

    // ---- set-up and handlers ----
    void SetParentWnd(HWND hwnd) { m_hParentWnd = hwnd; }
    HWND GetParentWnd() const { return m_hParentWnd; }
    void SetVideoColorBit(unsigned int bits) { m_nColorBit = bits; }
    unsigned int GetVideoColorBit() const { return m_nColorBit; }
    void SetUID(const char* uid);
    const char* GetUID() const { return m_szUID; }
    int InitSDKOption(int mode, int filePlay);
    void CloseFilePlay();
    // The hidden main window (created on first use); null while it cannot be created.
    HWND GetMainWindow();
    HWND GetMainWindowHandle() const { return m_hMainWnd; }
    void AddHandler(CZyviMessageHandler* handler);
    void RemoveHandler(CZyviMessageHandler* handler);
    void CheckLiveStream();

    // ---- connection and login ----
    long Connect(const CString& address, unsigned short port, const CString& user, const CString& password);
    long Connect(const char* address, unsigned short port, const char* user, const char* password);
    int Disconnect(long session);
    void RemoveSession(long session);
    void DisconnectAll();
    int InitLiveMode(long session);
    int AdvancedLoginInfo(long session, unsigned int kind, void* data);
    int GetKessimorConnInfo(long session);
    int KessimorInfoChanged(long session, unsigned int a, unsigned int type, unsigned int b);
    int NVRShutdown(long session, unsigned char mode);

    // ---- information ----
    int GetCameraInfo(long session);
    int GetDeviceInformation(long session);
    int GetDigitalInputInfo(long session);
    int GetDigitalOutputInfo(long session);
    int GetAudioInputInfo(long session);
    int GetAudioOutputInfo(long session);
    int GetServerTimeInformation(long session);
    int GetLiveVideoInfo(long session, unsigned int channel);
    int GetChannelStatus(long session);
    int GetChannelStatusEx(long session);

    // ---- events ----
    int SetEventNotifyFilter(long session, unsigned short filter);
    int GetLogSearch(long session, ZYVI_TIME time, unsigned short a, unsigned short b);
    int LogSearchStop(long session);

    // ---- live ----
    int GetLiveVideo(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2);
    int LiveVideoStop(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2);
    int GetLiveAudio(long session, unsigned short channel);
    int LiveAudioStop(long session, unsigned short channel);
    int LiveControlPanTilt(long session, unsigned int ch, unsigned int cmd, unsigned short speed);
    int LiveControlZoom(long session, unsigned int ch, unsigned int cmd, unsigned short speed);
    int LiveControlFocus(long session, unsigned int ch, unsigned int cmd, unsigned short speed);
    int LiveControlIris(long session, unsigned int ch, unsigned int cmd);
    int LiveControlPreset(long session, unsigned int ch, unsigned int cmd, unsigned short number);
    int LiveControlRelay(long session, unsigned int relay, int on);
    int LiveControlTour(long session, unsigned int ch, unsigned int cmd, unsigned short number);
    int LiveStatusRelay(long session, unsigned int relay);
    int GetLiveVideoData(unsigned int, ZYVI_NVR_VIDEO_DATA*) { return 0; }
    int GetLiveAudioData(ZYVI_NVR_AUDIO_DATA*) { return 0; }
    int GetEventData(ZYVI_NVR_EVENT_NOTIFY*) { return 0; }

    // ---- recorded video ----
    int GetRecordVideoRange(long session);
    int GetRecordVideoRangeMonth(long session, unsigned char ch, unsigned short year, unsigned char month);
    int GetRecordVideoRangeDay(long session, unsigned char ch, unsigned short year, unsigned char month,
                               unsigned char day);
    int GetRecordVideoRangeChannel(long session, unsigned char ch);
    int GetRecordVideoSnapshot(long session, unsigned char ch, ZYVI_TIME time);
    int GetTimelineVideoSearch(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME time, unsigned int last);
    int TimelineVideoSearchStop(long session);
    int GetTimelineAudioSearch(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME time, unsigned int last);
    int TimelineAudioSearchStop(long session);
    int GetThumbnailVideoSearch(long session, unsigned int ch, ZYVI_TIME start, unsigned int interval,
                                unsigned int count, unsigned int last);
    int ThumbnailVideoSearchStop(long session);
    int PlaybackConnect(long session);
    int PlaybackDisconnect(long session);
    int GetPlaybackVideo(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                         ZYVI_TIME position);
    int PlaybackVideoStop(long session);
    int PlaybackVideoControl(long session, unsigned int control, unsigned int speed, ZYVI_TIME gotoTime,
                             unsigned int last);
    int PlaybackVideoMode(long session, unsigned char mode);
    int GetPlaybackAudio(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                         ZYVI_TIME position);
    int PlaybackAudioStop(long session);
    int GetBackupData(long session, ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                      unsigned char kind);
    int BackupDataStop(long session);

    // ---- local file play (no session; 0 when InitSDKOption made no player) ----
    int GetFileTimelineInfo(const char* path, unsigned int format);
    int FilePlayStart(ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end, ZYVI_TIME position);
    int FilePlayStop();
    int FilePlayVideoControl(unsigned int control, unsigned int speed, ZYVI_TIME gotoTime);
    int FilePlaySingleChannel(unsigned char channel);
    // Unpaced play (conversions): every frame as soon as the handlers took
    // the one before, the sound with them; the frames carry their own times.
    int FilePlaySetUnpaced(BOOL unpaced);
    CZyviFilePlayer* GetFilePlayer() const { return m_pFilePlayer; }

    // ---- for the library's own parts and tests ----
    CZyviHandlerList* GetHandlerList() { return &m_handlers; }
    CZyviSessionMap* GetSessionMap() { return m_pSessions; }
    CZyviSessionEntry* FindSession(long session) const { return m_pSessions->Find(session); }
    int GetSessionMode() const { return m_nMode; }

private:
    BOOL QueueControl(long session, DWORD command, const void* args = nullptr, unsigned argSize = 0);
    int QueuePlayback(long session, DWORD command, const void* args, unsigned argSize);
    static LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hParentWnd{};
    CZyviSessionMap* m_pSessions;
    CZyviFilePlayer* m_pFilePlayer = nullptr;
    unsigned int m_nColorBit = 32;
    int m_nMode = 0;
    char m_szUID[64] = {};
    HWND m_hMainWnd{};
    CZyviHandlerList m_handlers;
    CArray<long, long> m_arrLiveSessions;
};

class CSTZyviSDK : public CSingleTone<CZyviSDK> {};
