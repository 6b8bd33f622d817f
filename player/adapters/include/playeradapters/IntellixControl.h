// Intellix digital video recorders in the playback view (recorder family 5)
// through the Intellix DVR library (pcdvrsdk): log entries become calendar
// days and timeline events, a fetch thread takes the library's ready 32-bit
// pictures to the tiles and its audio frames to the library's audio player,
// and the library's backup notices reach the backup page.
//
// The library does not exist here. IIntellixSdk is an interface of our own
// in its place, its functions named as the library names them; the default
// one has no library behind it: dvrOpen fails (non-zero), so the view's own
// connect-failure path reports the recorder not connected.
#pragma once

#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/wnd.h>
#include <win/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#pragma pack(push, 1)
// The library's date-time record (20 bytes).
struct DVR_DATETIME {
    WORD wYear;
    WORD wUnused;
    BYTE byMonth;   // 1-12
    BYTE byDay;     // 1-31
    BYTE byHour;    // 255 when unknown
    BYTE byMinute;  // 255 when unknown
    BYTE byUnused8[8];
    BYTE bySecond;  // 255 when unknown
    BYTE byUnused17[3];
};
// What a frame fetch fills in (48 bytes).
struct DVR_FRAME_INFO {
    BYTE byChannel;    // 0-based
    BYTE byFrameType;  // 0, 1 picture; 10 audio
    BYTE byFrameRate;
    BYTE byFrameFormat;
    WORD wWidth;
    WORD wHeight;
    DWORD dwDataSize;
    DVR_DATETIME time;
    BYTE byUnused32[12];
    DWORD dwTime;  // traced only
};
// One log entry (104 bytes).
struct DVR_LOG_ENTRY {
    DVR_DATETIME time;
    DWORD dwChannel;  // 0-based
    WORD wClass;      // 1 or 16
    WORD wCode;       // 1, 2, 16, 32 or 0x8000
    WORD wSource;     // 4: the second event kind
    BYTE byUnused30[74];
};
#pragma pack(pop)
static_assert(sizeof(DVR_DATETIME) == 20 && offsetof(DVR_DATETIME, byMonth) == 4 &&
              offsetof(DVR_DATETIME, bySecond) == 16);
static_assert(sizeof(DVR_FRAME_INFO) == 48 && offsetof(DVR_FRAME_INFO, wWidth) == 4 &&
              offsetof(DVR_FRAME_INFO, dwDataSize) == 8 && offsetof(DVR_FRAME_INFO, time) == 12 &&
              offsetof(DVR_FRAME_INFO, dwTime) == 44);
static_assert(sizeof(DVR_LOG_ENTRY) == 104 && offsetof(DVR_LOG_ENTRY, dwChannel) == 20 &&
              offsetof(DVR_LOG_ENTRY, wClass) == 24 && offsetof(DVR_LOG_ENTRY, wCode) == 26 &&
              offsetof(DVR_LOG_ENTRY, wSource) == 28);
// A log query's result: the entry count at 8, the entries from 12.
constexpr size_t DVR_LOG_COUNT_OFFSET = 8;
constexpr size_t DVR_LOG_ENTRIES_OFFSET = 12;
// Log kinds and orders of dvrGetLog.
enum { DVR_LOG_RECORDINGS = 16, DVR_LOG_EVENTS = 17 };
enum { DVR_LOG_LATEST_FIRST = 0, DVR_LOG_EARLIEST_FIRST = 1 };

// The Intellix DVR library (and its audio player, ilAudio). The default has
// no library: every call fails or does nothing.
class IIntellixSdk {
public:
    virtual ~IIntellixSdk() = default;
    // 0 on success.
    virtual int dvrOpen(const char* address, int port, const char* user, const char* password, HWND owner,
                        int timeoutMs) {
        return -1;
    }
    virtual void dvrClose(int handle) {}
    // 0 on success; *result is the library's block, freed with dvrFreeMemory.
    virtual int dvrGetLog(int handle, const DVR_DATETIME* from, const DVR_DATETIME* to, int kind, int order,
                          BYTE** result, int limit) {
        return -1;
    }
    virtual void dvrFreeMemory(BYTE* block) {}
    virtual int dvrPlaySearchStream(int handle, const DVR_DATETIME* from, const DVR_DATETIME* to, int channel, int mode,
                                    int speed, int reserved) {
        return -1;
    }
    virtual void dvrStopStream(int handle) {}
    virtual int dvrGetFrame(int handle, BYTE* buffer, DVR_FRAME_INFO* info, int a, int b, int c) { return -1; }
    virtual int dvrStartSearchBackup(int handle, const BYTE* request) { return -1; }
    virtual void dvrStopSearchBackup(int handle) {}
    virtual void ilAudioCreate(int a, int b, int c, int d) {}
    virtual void ilAudioSetVolume(int left, int right) {}
    virtual void ilAudioPlay(const BYTE* data, DWORD size, int flag) {}
};
IIntellixSdk* GetIntellixSdk();
// A test's fake in the library's place (null: the default again).
void SetIntellixSdk(IIntellixSdk* sdk);

// The library's backup notice to the adapter's window (wParam 2 finished,
// 4 or 5 failed).
constexpr UINT WM_INTELLIX_BACKUP = 0x07E8;
constexpr DWORD INTELLIX_BACKUP_REQUEST_BYTES = 8960;

class CIntellixControl : public CWnd {
public:
    static constexpr DWORD kFrameBufferBytes = 0x300000;
    static constexpr DWORD kClearedBytes = 0x129000;
    // How long StopStream waits for the fetch thread.
    static constexpr int kStopWaitMs = 3000;

    CIntellixControl();
    ~CIntellixControl() override;
    void SetHost(CPlayerAdapterHost* host) { m_pHost = host; }
    // The hidden window under the view; FALSE when it cannot be made.
    BOOL CreateHidden(CWnd* parent);

    // 1 when the library opened the recorder, 0 otherwise.
    int Open(const char* address, int port, const char* user, const char* password);
    void Close();
    BOOL PlaySearchStream(int handle, time_t from, time_t to, int mode, int channel, int speed);
    void StopStream(int handle);
    void SearchMonth(int year, int month);
    void SearchEventLog(int handle, time_t from, time_t to);
    void SearchDay(int handle, time_t day);
    int StartSearchBackup(int handle, const BYTE* request);
    void StopSearchBackup(int handle);
    void SetVolume(int volume);
    void SetAudioOn(bool on) { m_bAudioOn = on; }

    static DVR_DATETIME MakeDvrTime(time_t t);
    static time_t DvrTimeToLocal(const DVR_DATETIME& t);
    // An event state after a log entry (0 or 0x20001-0x2000C), and the
    // (kind, state) pairs of a state for the event and the day queries.
    static DWORD NextEventState(DWORD state, const DVR_LOG_ENTRY& e, DWORD* marker);
    static bool EventPairOf(DWORD state, bool dayQuery, int* kind, int* phase);

    // State the tests read.
    bool IsStreamRunning() const { return m_bThreadRunning.load(); }
    bool IsOutOfRange() const { return m_bOutOfRange.load(); }
    const BYTE* DayFlags() const { return m_dayFlags; }
    time_t GetFirstRecord() const { return m_tFirst; }
    time_t GetLastRecord() const { return m_tLast; }
    DWORD GetPicturesShown() const { return m_nPictures.load(); }
    // Whether the last StopStream saw the thread end within its wait.
    bool LastStopWasClean() const { return m_bLastStopClean; }

protected:
    afx_msg LRESULT OnBackupNotice(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUiWork(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    IIntellixSdk* Sdk() const { return GetIntellixSdk(); }
    void QueryRecordRange();
    // Pages of 100 event entries; each entry goes to `entry`. False when a
    // query failed.
    bool PageEvents(int handle, const DVR_DATETIME& from, const DVR_DATETIME& to,
                    const std::function<void(const DVR_LOG_ENTRY&)>& entry);
    void StreamLoop();
    void FetchFrame();
    bool WaitStreamThreadEnd();
    void RunOnUi(std::function<void()> work);

    CPlayerAdapterHost* m_pHost = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bThreadRunning{false};
    std::atomic<bool> m_bOutOfRange{false};
    std::atomic<bool> m_bAudioOn{false};
    bool m_bLastStopClean = true;
    BYTE* m_pFrame;
    BITMAPINFOHEADER m_header{};
    DWORD m_states[16] = {};
    DWORD m_markers[16] = {};
    BYTE m_dayFlags[31] = {};
    time_t m_tFirst = 0, m_tLast = 0;
    std::atomic<DWORD> m_nPictures{0};
    std::mutex m_uiLock;
    std::deque<std::function<void()>> m_uiWork;
    bool m_bUiPosted = false;
};
