// NADATEL digital video recorders in the playback view (recorder family 4)
// through the NADATEL client library (ndcnm): the recorder's storage
// position, speed, channel masks, backup and thumbnail modes, its calendar
// and record logs, and every stream packet routed to the view's playback,
// thumbnail and backup paths. Recorder times are its wall-clock seconds,
// converted with the PC's zone offset and corrected by an hour inside the
// recorder's daylight-saving interval.
//
// The library does not exist here. INadatelClient is an interface of our
// own in its place, its functions named as the library names them; the
// default one has no library behind it: CNM_CliConnectToServer fails
// (non-zero), so the view's own connect-failure path reports the recorder
// not connected.
#pragma once

#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/wnd.h>
#include <win/types.h>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The library's records as the adapter reads them.
struct NADATEL_SYS_INFO {
    DWORD dwReserved0;
    DWORD dwChannels;   // 4
    DWORD dwFirstId;    // 8: the first stream id
    DWORD dwCodec;      // 12: 0 MPEG-4, 2 H.264
    BYTE byRest[112];
};
struct NADATEL_PACKET_INFO {
    DWORD dwStreamId;  // 0
    DWORD dwReserved4;
    DWORD dwSize;  // 8
    DWORD dwTime;  // 12: recorder seconds
};
struct NADATEL_NOTIFY {
    DWORD dwCode;
};
static_assert(offsetof(NADATEL_SYS_INFO, dwChannels) == 4 && offsetof(NADATEL_SYS_INFO, dwFirstId) == 8 &&
              offsetof(NADATEL_SYS_INFO, dwCodec) == 12);
static_assert(offsetof(NADATEL_PACKET_INFO, dwSize) == 8 && offsetof(NADATEL_PACKET_INFO, dwTime) == 12);

typedef void (*NadatelStreamCallback)(void* context, const NADATEL_PACKET_INFO* info, const BYTE* data);
typedef void (*NadatelNotifyCallback)(void* context, const NADATEL_NOTIFY* notify);

// The NADATEL client library. The default has no library: every call fails.
class INadatelClient {
public:
    virtual ~INadatelClient() = default;
    virtual int CNM_CliStart(int, int) { return -1; }
    virtual void CNM_CliRegistParser(NadatelNotifyCallback notify, void* context) {}
    virtual void CNM_CliAutoConnect(int on) {}
    virtual void CNM_CliStop() {}
    // 0 on success.
    virtual int CNM_CliConnectToServer(const char* key, int port, const char* password) { return -1; }
    // Non-zero on success.
    virtual int CNM_CliDisconnectFromServer(const char* key) { return 0; }
    virtual int CNM_CliGetServerVer(const char* key) { return 0; }
    virtual int CNM_CliGetSysInfo(const char* key, NADATEL_SYS_INFO* info) { return -1; }
    virtual int CNM_CliGetSysExtInfo(const char* key, BYTE* info) { return -1; }
    virtual void CNM_CliStreamParser(const char* key, NadatelStreamCallback callback, void* context) {}
    virtual void CNM_CliSetChannelMask(const char* key, DWORD video, DWORD audio, int a, int mode) {}
    virtual void CNM_CliSetStorSpeed(const char* key, DWORD mask, int speed) {}
    virtual void CNM_CliSetStorTime(const char* key, DWORD time) {}
    virtual int CNM_CliGetStorLimits(const char* key, DWORD* first, DWORD* last) { return -1; }
    virtual int CNM_CliGetDLSInfo(const char* key, DWORD* begin, DWORD* end) { return -1; }
    virtual int CNM_CliGetDateInfo(const char* key, DWORD monthStart, DWORD* dayMask) { return -1; }
    virtual int CNM_CliGetLogInfo2(const char* key, DWORD dayStart, BYTE* buffer, int size, int a) { return -1; }
    virtual void CNM_CliSetBackupMask(const char* key, DWORD video, DWORD audio) {}
    virtual void CNM_CliSetBackupSpeed(const char* key, int speed) {}
    virtual void CNM_CliSetThumbInterval(const char* key, DWORD from, DWORD to, int interval) {}
};
INadatelClient* GetNadatelClient();
// A test's fake in the library's place (null: the default again), set
// before the adapter is made.
void SetNadatelClient(INadatelClient* client);

// What the NADATEL adapter asks of the view beyond the common host.
class INadatelView {
public:
    virtual ~INadatelView() = default;
    virtual bool HasPlaybackDecoder() const = 0;
    virtual void ResetPlaybackDecoder() = 0;
    virtual void SetNadatelPlaying(bool on) = 0;
    virtual bool IsAudioOn() const = 0;
    virtual void SetViewPlayState(int state) = 0;
    // Any thread: the stream's packets.
    virtual void OnNvrStream(DWORD code, const ZYVI_FRAME_HEADER& d, const BYTE* data) = 0;
    virtual void PlayNadatelFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data) = 0;
    virtual void DecodeTruenFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data, int audio) = 0;
    virtual void ShowNadatelBackupFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data) = 0;
    virtual bool IsBackupPartRunning() const = 0;
};

class CNadatelControl : public CWnd {
public:
    static constexpr int kEntries = 6000;     // 15 s each: 25 hours
    static constexpr int kSeconds = 90000;    // 25 hours
    static constexpr DWORD kSetMark = 0x80000000;
    static constexpr DWORD kSixMark = 0x40000000;

    CNadatelControl();
    ~CNadatelControl() override;
    void SetHost(CPlayerAdapterHost* host, INadatelView* view) {
        m_pHost = host;
        m_pView = view;
    }
    BOOL CreateHidden(CWnd* parent);

    int Connect(const char* address, const char* password, int port);
    void Disconnect();
    void ControlPlayback(int command, int speedIndex, DWORD channelMask);
    void ResumePlay(int command, int speedIndex, int, DWORD channelMask);
    void Seek(DWORD channelMask, int, time_t t);
    void GetRecordRange(time_t* first, time_t* last);
    time_t AdjustForDaylightSaving(time_t t) const;
    void StartBackup(time_t t, DWORD channelMask);
    void EndBackup();
    void StartThumbnailSearch(time_t start, int, int duration, int interval, DWORD channelMask);
    void EndThumbnailSearch();
    void SearchMonth(time_t inMonth);
    void LoadDayRecordLog(time_t firstDay, time_t secondDay);
    void ShowDayRecordMap();
    void MarkRecordedTime(time_t from, time_t to);
    void SetBackupChannel(int camera) { m_nBackupChannel = camera; }

    // The storage speed code of a play request.
    static int StorageSpeed(int command, int speedIndex);
    // The flags of one record log byte.
    static DWORD LogFlags(BYTE b);
    static bool IsRecordedFlag(DWORD f) { return f != 0 && f != kSetMark; }

    // The library's callbacks (its threads).
    void OnStream(const NADATEL_PACKET_INFO& info, const BYTE* data);
    void OnNotify(DWORD code);

    // State the tests read.
    bool IsConnected() const { return m_bConnected.load(); }
    int GetChannelCount() const { return static_cast<int>(m_sys.dwChannels); }
    // All channels of the recorder (bit c-1 = camera c): SYS_INFO's count.
    DWORD AllChannels() const;
    int GetTimeOffset() const { return m_nOffset; }
    time_t DaylightBegin() const { return m_tDlsBegin; }
    time_t DaylightEnd() const { return m_tDlsEnd; }
    DWORD EntryFlags(int channel, int entry) const { return m_entries[static_cast<size_t>(channel) * kEntries + entry]; }
    DWORD SecondFlags(int day, int channel, int second) const {
        return (day == 0 ? m_day1 : m_day2)[static_cast<size_t>(channel) * kSeconds + second];
    }
    bool IsBackup() const { return m_bBackup.load(); }
    bool IsThumbnailSearch() const { return m_bThumbnail.load(); }

protected:
    afx_msg LRESULT OnUiWork(WPARAM, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    INadatelClient* Cli() const { return m_pClient; }
    void Reset();
    void RunOnUi(std::function<void()> work);
    void WriteBackup(const NADATEL_PACKET_INFO& info, const BYTE* data, const ZYVI_FRAME_HEADER& d);
    static void StreamThunk(void* context, const NADATEL_PACKET_INFO* info, const BYTE* data);
    static void NotifyThunk(void* context, const NADATEL_NOTIFY* notify);

    INadatelClient* m_pClient;
    CPlayerAdapterHost* m_pHost = nullptr;
    INadatelView* m_pView = nullptr;
    std::string m_key;
    std::atomic<bool> m_bConnected{false};
    time_t m_tDlsBegin = 0, m_tDlsEnd = 0;
    std::atomic<bool> m_bBackup{false}, m_bThumbnail{false}, m_bPlayRequested{false};
    std::atomic<int> m_nBackupChannel{-1};
    int m_nOffset = 0;
    NADATEL_SYS_INFO m_sys{};
    std::vector<DWORD> m_entries, m_day1, m_day2, m_highest;
    std::mutex m_uiLock;
    std::deque<std::function<void()>> m_uiWork;
    bool m_bUiPosted = false;
};
