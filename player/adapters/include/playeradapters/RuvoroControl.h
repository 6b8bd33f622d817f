// The playback view's adapter of RUVORO-family recorders (recorder family 9):
// a hidden window that owns the sound player for its whole life and one
// client session per connection, turns the view's search, play and backup
// requests into the recorder's requests, and hands recorded days, the day's
// minutes, frames and backup frames back to the view.
//
// The client library calls the listener slots on its receive threads. What
// they learn for the pages, the control bar and the boxes is carried over to
// the adapter's window and applied on the UI thread; frames go to the tiles
// and to the backup writer from the receive thread.
#pragma once

#include <playeradapters/PlayerAdapterHost.h>
#include <playeradapters/RuvoroAudio.h>
#include <playeradapters/RuvoroClient.h>

#include <mfc/cstring.h>
#include <mfc/wnd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The adapter's messages and timers.
#define WM_RUVORO_DISCONNECTED 0x0401  // posted by OnDisconnected, wParam the session
#define WM_RUVORO_UI 0x0402            // work carried over from a receive thread
#define RUVORO_TIMER_NO_DATA 203
#define RUVORO_TIMER_DRAG 12
#define RUVORO_TIMER_KEEPALIVE 5001
// String ids of the adapter's boxes.
#define IDS_RUVORO_CONNECT_FAILED 344   // "Ошибка соединения."
#define IDS_RUVORO_DISCONNECTED 207     // "Произошло отключение"
#define IDS_RUVORO_NO_DATA 364          // "Данные не существуют."

// The connection record of Connect.
struct RUVORO_CONNECT_INFO {
    CString address, userId, password;
    WORD controlPort = 0, dataPort = 0;
};

namespace ruvoro {
// FILETIME of a time value's local calendar fields read as UTC (0 for a
// negative time).
uint64_t ToFileTime(time_t t);
// The time value of a frame record's seconds (0 when not above 0).
time_t FrameSecondsToTime(uint64_t seconds);
// The recorded range of a setup block of a model (block B words at 108 and
// 112, block A at 96 and 100), each read as UTC fields and rebuilt as local
// time; false when the block is missing or a time cannot be converted.
bool RecordRangeOfSetup(DWORD model, const BYTE* block, DWORD size, time_t* first, time_t* last);
// The request and speed word of a speed index (1..5) for forward play,
// backward play, or a speed change in a direction (1 forward, 2 backward).
void PlayRequestOfSpeed(int index, WORD* request, DWORD* speed);
void BackwardRequestOfSpeed(int index, WORD* request, DWORD* speed);
void SpeedChangeRequest(int index, int direction, WORD* request, DWORD* speed);
// The 30-byte MPEG-4 stream header written in front of a frame of a size.
void WriteMpeg4Header(BYTE* out, DWORD width, DWORD height);
// Whether a day-map byte marks its minute recorded (1, 2, 4 or 8).
inline bool IsRecordedMinute(BYTE b) { return b == 1 || b == 2 || b == 4 || b == 8; }
// Codec of a model: 28 (H.264) for 35..48, else 13 (MPEG-4).
inline int CodecOfModel(DWORD model) { return (model >= 35 && model <= 48) ? 28 : 13; }
}  // namespace ruvoro

class CRuvoroControl : public CWnd, public IRuvoroListener {
public:
    explicit CRuvoroControl(CPlayerAdapterHost* host);
    ~CRuvoroControl() override;

    // The hidden window under the parent (the view); FALSE when it cannot be made.
    BOOL CreateHidden(CWnd* parent);

    BOOL Connect(const RUVORO_CONNECT_INFO& info);
    void ResetSearchData();
    void FreeSearchData();
    void ResetPlayState();
    void RequestDeviceInfo();
    void DisableAudio();
    void SearchRecordTime(time_t t);
    void PlayAudioData(const BYTE* block, DWORD length);
    void PlayForward(DWORD channelMask, int, time_t t, int speedIndex, int);
    void PlayBackward(DWORD channelMask, int, time_t t, int speedIndex, int);
    void StepForward(DWORD channelMask, int, int);
    void StepBackward(DWORD channelMask, int, int);
    void PauseAt(int, int, time_t t, int);
    void SeekTo(DWORD channelMask, int, time_t t, int command, int speedIndex);
    void PlayChannelAt(DWORD channelMask, int, time_t t);
    void Pause(DWORD channelMask, int, time_t t);
    void ChangeSpeed(DWORD channelMask, int, int speedIndex, int direction);
    void StartNoDataTimer();
    void StopNoDataTimer();

    // ---- state the view and the tests read -------------------------------------------
    bool IsConnected() const { return m_bConnected.load(); }
    bool HasSession() const { return m_pClient != nullptr; }
    CRuvoroClient* Client() { return m_pClient.get(); }
    CRuvoroAudioPlayer* AudioPlayer() { return m_pAudio.get(); }
    int GetConnectionCount() const { return m_nConnections.load(); }
    int GetLoginCount() const { return m_nLogins.load(); }
    time_t GetFirstRecord() const { return m_tFirstRecord; }
    time_t GetLastRecord() const { return m_tLastRecord; }
    time_t GetCurrentPosition() const { return m_tPosition.load(); }
    int GetSpeedCode() const { return m_nSpeedCode; }
    const BYTE* DayFlags() const { return m_dayFlags; }
    const BYTE* MinuteMap(int channel) const { return m_minutes[channel].data(); }
    void SetBackupChannel(int camera) { m_nBackupChannel = camera; }
    int GetBackupChannel() const { return m_nBackupChannel.load(); }
    bool IsBackupStream() const { return m_bBackupStream.load(); }
    // Frames handed to the tiles and to the backup writer.
    DWORD GetFramesShown() const { return m_nFramesShown.load(); }
    DWORD GetBackupFramesWritten() const { return m_nBackupFrames.load(); }
    DWORD GetModelCode() const { return m_nModel.load(); }

    // ---- IRuvoroListener (receive threads) ----------------------------------------------
    void OnLogin(DWORD session, BYTE extendedLogin) override;
    void OnLoginError(DWORD session, int code) override;
    void OnDisconnected(DWORD session) override;
    void OnSetupInfo(DWORD session, const BYTE* block) override;
    void OnSearchReply(DWORD session, int kind, const BYTE* data, DWORD length) override;
    void OnStreamStopped(DWORD session) override;
    void OnChannelFrame(DWORD session, DWORD channelMask, RUVORO_FRAME* frame) override;
    void OnFrame(DWORD session, int channel, RUVORO_FRAME* frame) override;
    void OnAudio(DWORD session, int channel, RUVORO_FRAME* frame) override;

protected:
    afx_msg LRESULT OnSessionEnded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUiWork(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void CloseSession();
    bool SendRequest(WORD command, WORD value, const void* payload, DWORD length);
    bool SendPlay(WORD request, DWORD speed, DWORD channels, time_t t);
    void RunOnUi(std::function<void()> work);
    void ShowRecordRange(time_t from, time_t to, time_t first, time_t last);
    void ShowDayRecord();
    void ShowPlaybackFrame(const RUVORO_FRAME& frame, BYTE* data, DWORD length, int codec);
    void WriteBackupFrame(RUVORO_FRAME* frame);
    time_t PlayerTime(const RUVORO_FRAME& frame) const;

    CPlayerAdapterHost* m_pHost;
    std::unique_ptr<CRuvoroAudioPlayer> m_pAudio;
    std::unique_ptr<CRuvoroClient> m_pClient;
    std::vector<BYTE> m_work;
    std::atomic<int> m_nConnections{-1};
    std::atomic<int> m_nLogins{0};
    std::atomic<bool> m_bConnected{false};
    time_t m_tSearchDate = 0;
    int m_searchYear = 0, m_searchMonth = 0, m_searchDay = 0;
    std::vector<BYTE> m_dayMap;
    std::vector<BYTE> m_minutes[RUVORO_CHANNELS];
    BYTE m_dayFlags[32] = {};
    BYTE m_setupA[104] = {}, m_setupB[116] = {};
    time_t m_tFirstRecord = 0, m_tLastRecord = 0;
    std::atomic<bool> m_bSetupRequested{false}, m_bRangeShown{false};
    std::atomic<bool> m_bResumeAtPosition{false}, m_bBackupStream{false};
    std::atomic<time_t> m_tPosition{0};
    int m_nSpeedCode = 0;
    std::atomic<int> m_nBackupChannel{0};
    std::atomic<time_t> m_tLastShown[RUVORO_CHANNELS];
    std::atomic<DWORD> m_nModel{0};
    int m_nKeepAliveTicks = 0;
    std::atomic<bool> m_bBackupPartEnding{false};
    std::atomic<DWORD> m_nFramesShown{0}, m_nBackupFrames{0};
    std::atomic<int> m_nLastSlider{-1};

    // Work for the UI thread, applied in order by OnUiWork.
    std::mutex m_uiLock;
    std::deque<std::function<void()>> m_uiWork;
    bool m_bUiPosted = false;
    // The play position and the tiles' sizes and flags of the frames shown,
    // the newest only (one carrying task on its way at a time).
    struct FrameUi {
        bool posted = false;
        bool killNoData = false;
        time_t position = 0;
        unsigned tileMask = 0;
        int width[16] = {}, height[16] = {};
        unsigned flags[16] = {};
        bool pause = false;
    } m_frameUi;
    std::mutex m_frameUiLock;
    void ApplyFrameUi();
};
