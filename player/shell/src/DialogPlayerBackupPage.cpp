#include <playershell/DialogPlayerBackupPage.h>

#include <playeradapters/DebugTrace.h>

#include <cstdio>
#include <cstring>

namespace {
CDebugTrace s_trace;
}

bool CDialogPlayerBackupPage::BeginPart(const std::string& path, const std::string& deviceName,
                                        const std::string& cameraName, int camera, time_t start, time_t end,
                                        bool videoView, std::function<void()> stopStream) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState == kStateRunning || camera < 1 || camera > 16 || end <= start) return false;
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    std::snprintf(h.szDeviceName, sizeof h.szDeviceName, "%s", deviceName.c_str());
    h.dwType = ZYVI_TAL_TYPE_NVR;
    h.dwChannels = 1;
    h.dwCreated = static_cast<DWORD>(time(nullptr));
    h.dwFileStart = static_cast<DWORD>(start);
    h.dwRunEnd = static_cast<DWORD>(end);
    m_pWriter = std::make_unique<CZyviTalWriter>(h);
    m_path = path;
    m_cameraName = cameraName;
    m_nCamera = camera;
    m_tStart = start;
    m_tEnd = end;
    m_tLastFrame = 0;
    m_bVideoView = videoView;
    m_bCompleted = false;
    m_stopStream = std::move(stopStream);
    m_nState = kStateRunning;
    return true;
}

void CDialogPlayerBackupPage::ShowCalendarMonth(int, int, const BYTE* flags, int count) {
    std::memset(m_calendar, 0, sizeof m_calendar);
    if (flags) std::memcpy(m_calendar, flags, count < 32 ? static_cast<size_t>(count) : 32);
}

void CDialogPlayerBackupPage::ShowDayRecord(const BYTE* minutes) {
    if (minutes) std::memcpy(m_minutes, minutes, sizeof m_minutes);
}

BOOL CDialogPlayerBackupPage::WriteBackupFrames(const ZYVI_FRAME_HEADER& video, const ZYVI_FRAME_HEADER* audio,
                                                const BYTE* videoData, const BYTE* audioData) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kStateRunning || !m_pWriter || !videoData) return FALSE;
    m_pWriter->AddVideoIndex({video});
    m_pWriter->AddVideoData(videoData, video.dwLength);
    if (audio && audioData && audio->dwLength) {
        m_pWriter->AddAudioIndex({*audio});
        m_pWriter->AddAudioData(audioData, audio->dwLength);
    }
    m_tLastFrame = static_cast<time_t>(video.dwTime);
    return TRUE;
}

BOOL CDialogPlayerBackupPage::WriteBackupVideoFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) {
    return WriteBackupFrames(entry, nullptr, data, nullptr);
}

BOOL CDialogPlayerBackupPage::WriteBackupAudioFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kStateRunning || !m_pWriter || !data) return FALSE;
    m_pWriter->AddAudioIndex({entry});
    m_pWriter->AddAudioData(data, entry.dwLength);
    return TRUE;
}

void CDialogPlayerBackupPage::EndStream() {
    if (m_stopStream) {
        auto stop = std::move(m_stopStream);
        m_stopStream = nullptr;
        stop();
    }
}

void CDialogPlayerBackupPage::FinishBackupPart(int, int type) {
    std::unique_ptr<CZyviTalWriter> writer;
    std::string path, name;
    int camera;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_nState != kStateRunning) return;
        writer = std::move(m_pWriter);
        path = m_path;
        name = m_cameraName;
        camera = m_nCamera;
        if (type == BACKUP_PART_RUVORO) m_tLastRuvoro = m_tLastFrame;
    }
    EndStream();
    const bool ok = writer && writer->GetVideoFrames() > 0 &&
                    writer->Finish(path.c_str(), static_cast<BYTE>(camera), name.c_str());
    if (!ok) {
        CDebugTrace::Trace(s_trace, "Backup part not written: %s\n", path.c_str());
        std::remove(path.c_str());
    } else {
        m_files.push_back(path);
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_nState = ok ? kStateCompleted : kStateStopped;
    m_bCompleted = ok;
}

void CDialogPlayerBackupPage::StopBackup() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_nState != kStateRunning) return;
        m_pWriter.reset();
        m_nState = kStateStopped;
    }
    EndStream();
}

void CDialogPlayerBackupPage::CancelBackup() { StopBackup(); }

void CDialogPlayerBackupPage::EndBackup(int completed) {
    std::lock_guard<std::mutex> g(m_lock);
    m_nState = completed ? kStateCompleted : kStateStopped;
    m_bCompleted = completed != 0;
}
