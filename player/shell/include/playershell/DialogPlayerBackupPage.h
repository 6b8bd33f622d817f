// The backup page's part that the adapters of other makers' recorders use:
// a backup of one camera of such a recorder over a time range into one
// backup file of the player's format, the page's state, its range and
// calendar as the adapters show them, and the end of a part.
//
// This is the least form the adapters need: the page has no window yet. The
// frames of a part are kept as they arrive (any thread, under the page's
// lock) and the file is written when the part ends.
#pragma once

#include <playeradapters/PlayerAdapterHost.h>

#include <zyvisdk/ZyviFileFormat.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDialogPlayerBackupPage : public IPlayerBackupPage {
public:
    // Backup states of the page: running, stopped or failed, completed.
    enum { kStateIdle = 0, kStateRunning = 7, kStateStopped = 8, kStateCompleted = 9 };

    CDialogPlayerBackupPage() = default;
    ~CDialogPlayerBackupPage() override = default;

    // Starts a part: camera (1..16) of the recorder from start to end (PC
    // time) into path. stopStream is called on the UI thread when the part
    // ends, to stop the recorder's stream.
    bool BeginPart(const std::string& path, const std::string& deviceName, const std::string& cameraName, int camera,
                   time_t start, time_t end, bool videoView, std::function<void()> stopStream);

    // ---- IPlayerBackupPage ----------------------------------------------------------------
    void UpdateControls(int state) override { m_nControls = state; }
    void SetTimeRange(time_t from, time_t to, int) override {
        m_tFrom = from;
        m_tTo = to;
    }
    void ShowRecordRange(time_t first, time_t last, int) override {
        m_tFirst = first;
        m_tLast = last;
    }
    void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) override;
    void ShowDayRecord(const BYTE* minutes) override;
    void StopBackup() override;
    void CancelBackup() override;
    void EndBackup(int completed) override;
    void FinishBackupPart(int mode, int type) override;
    BOOL WriteBackupFrames(const ZYVI_FRAME_HEADER& video, const ZYVI_FRAME_HEADER* audio, const BYTE* videoData,
                           const BYTE* audioData) override;
    BOOL WriteBackupVideoFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) override;
    BOOL WriteBackupAudioFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) override;
    time_t GetBackupEndTime() const override { return m_tEnd; }
    bool IsVideoViewChecked() const override { return m_bVideoView; }
    void SetCompleted(bool completed) override { m_bCompleted = completed; }

    int GetState() const { return m_nState; }
    int GetControlsState() const { return m_nControls; }
    bool IsCompleted() const { return m_bCompleted; }
    time_t GetLastRuvoroTime() const { return m_tLastRuvoro; }
    const std::vector<std::string>& GetFilesWritten() const { return m_files; }
    const BYTE* CalendarFlags() const { return m_calendar; }
    const BYTE* DayMinutes() const { return m_minutes; }
    time_t RangeFirst() const { return m_tFirst; }
    time_t RangeLast() const { return m_tLast; }

private:
    void EndStream();
    std::mutex m_lock;  // the part's frames
    std::unique_ptr<CZyviTalWriter> m_pWriter;
    std::string m_path, m_cameraName;
    int m_nCamera = 0;
    time_t m_tStart = 0, m_tEnd = 0, m_tLastFrame = 0, m_tLastRuvoro = 0;
    bool m_bVideoView = false, m_bCompleted = false;
    int m_nState = kStateIdle, m_nControls = 0;
    time_t m_tFrom = 0, m_tTo = 0, m_tFirst = 0, m_tLast = 0;
    BYTE m_calendar[32] = {};
    BYTE m_minutes[1440] = {};
    std::function<void()> m_stopStream;
    std::vector<std::string> m_files;
};
