// The view's side of backups and local files for the maker's NVR: the
// recorder's backup stream of one camera per part, handed from the receive
// thread to the run, whose parts go on on the UI thread; and the SDK's file
// player for the local and export tabs.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playeradapters/DebugTrace.h>

#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>

#include <win/winsock.h>

#include <algorithm>
#include <cstring>

namespace {

CDebugTrace g_backupTrace;

// What a run asks of the view.
class CViewBackupRequester : public IBackupRequester {
public:
    explicit CViewBackupRequester(CTalPlayerView* view) : m_pView(view) {}
    // The run names a camera by its position in the camera block, counted from 0, not by its
    // recorder channel; StartBackup looks up the channel. A result other than 1 tells the run that
    // the part did not start.
    bool StartBackup(int channelIndex, time_t start, time_t end) override {
        return m_pView->StartBackup(channelIndex, start, end, 0) == 1;
    }
    void StopNvrBackup() override { m_pView->StopNvrBackup(); }
    void ShowBackupFrame(const ZYVI_FRAME_HEADER& header, const BYTE* data) override {
        m_pView->ZyviPlayBackupVideoData(header, data);
    }

private:
    CTalPlayerView* m_pView;
};

}  // namespace

// Requests one camera's recording for a span of local time and returns 1 when the recorder takes
// the request. The old stream is closed before the request and the gate opens again after a
// success, so a refused request leaves it closed and no backup pictures are shown.
int CTalPlayerView::StartBackup(int cameraIndex, time_t start, time_t end, int /*previewOff*/) {
    if (m_nPageTab != 2 || cameraIndex < 0 || cameraIndex >= 16) return 0;
    const int channel = static_cast<int>(m_cameraBlock.Cameras[cameraIndex].Channel);
    if (channel < 1) return 0;
    ClearStreamAccepted(true);
    if (m_nRecorderType != RECORDER_NVR) return 0;
    CZyviSDK* sdk = Sdk();
    if (!sdk) return 0;
    // One channel's bit in a 128-bit mask. The SDK takes it as two 64-bit values, made of words 0
    // and 1 and of words 2 and 3.
    DWORD mask[4] = {};
    MakeChannelMask(channel, mask, mask + 2);
    const WORD zone = static_cast<WORD>(m_pcZone.Zone);
    const BYTE dst = static_cast<BYTE>(m_pcZone.Dst);
    const int r = sdk->GetBackupData(m_nSession, ZYVI_UINT64{mask[0], mask[1]}, ZYVI_UINT64{mask[2], mask[3]},
                                     ZYVI_TIME{(DWORD)LocalTimeToRecorder(start), zone, dst, 0},
                                     ZYVI_TIME{(DWORD)LocalTimeToRecorder(end), zone, dst, 0}, 0);
    if (r != 1) {
        CDebugTrace::Trace(g_backupTrace, "ZyviGetBackupData Failed! ChNumber=%02d\n", channel);
        return 0;
    }
    // The stream of this request may come before its reply reaches this thread.
    SetStreamAccepted();
    return 1;
}

// The gate closes before the stop is sent, so pictures still on their way from the receive thread
// are no longer shown, even when the stop itself fails.
void CTalPlayerView::StopNvrBackup() {
    ClearStreamAccepted();
    CZyviSDK* sdk = Sdk();
    if (!sdk || sdk->BackupDataStop(m_nSession) != 1) CDebugTrace::Trace(g_backupTrace, "ZyviBackupDataStop Failed!\n");
}

BOOL CTalPlayerView::BeginNvrBackupRun(const BackupRunSettings& settings) {
    StopNvrBackupRun();
    if (!m_pBackupRequester) m_pBackupRequester = std::make_unique<CViewBackupRequester>(this);
    if (!m_pBackupRun) m_pBackupRun = std::make_unique<CNvrBackupRun>(m_pBackupRequester.get());
    // Must be set before Start: packets of the first part can arrive on the receive thread while
    // Start is still at work, and OnBackupPacket drops them when the flag is false.
    m_bBackupRunning = true;
    const BOOL ok = m_pBackupRun->Start(settings);
    // From here the flag follows the run's own state, so a run that did not get going takes no
    // packets.
    m_bBackupRunning = m_pBackupRun->GetState() == kBackupRunning;
    return ok;
}

BackupRunSettings CTalPlayerView::MakeBackupRunSettings(time_t start, time_t end, const char* folder) const {
    BackupRunSettings s;
    s.deviceName = m_select.Name;
    in_addr address{};
    // Holds for a dotted IPv4 address; with a host name inet_pton does not return 1 and the
    // settings keep their default address. The four bytes are copied in network order.
    if (inet_pton(AF_INET, m_select.Connection, &address) == 1) std::memcpy(&s.address, &address, 4);
    s.correction = m_recorderZone.Correction;
    s.folder = folder ? folder : "";
    s.programFolder = static_cast<const char*>(GetModuleFolder());
    const unsigned count = std::min<unsigned>(m_cameraBlock.ChannelCount, 16);
    for (unsigned i = 0; i < count; ++i) {
        const tagPlayerCameraEntry& c = m_cameraBlock.Cameras[i];
        // The first unusable channel ends the list instead of being skipped, so entry i of the
        // list stays camera i of the block, the index that StartBackup expects.
        if (c.Channel < 1 || c.Channel > 128) break;
        s.channels.push_back(static_cast<BYTE>(c.Channel));
        // Takes at most 31 characters, so a name that fills its field without a terminating zero
        // is not read beyond it.
        s.cameraNames.emplace_back(c.Name, strnlen(c.Name, 31));
    }
    s.runStart = start;
    s.runEnd = end;
    return s;
}

void CTalPlayerView::StopNvrBackupRun() {
    if (!m_pBackupRun || !m_bBackupRunning) return;
    // Cleared before Stop, so packets that come in meanwhile are dropped and a part end already
    // posted is ignored by OnBackupPartEnd.
    m_bBackupRunning = false;
    m_pBackupRun->Stop();
}

void CTalPlayerView::ZyviPlayBackupVideoData(const ZYVI_FRAME_HEADER& h, const BYTE* data) {
    if (!IsStreamAccepted()) return;
    CDebugTrace::Trace(g_backupTrace, "ZyviPlayBackupVideoData: ChNumber=%02u, Time=%010u.%03u, FrameSize=%u, Event=0x%08X\n",
                       h.wChannel, h.dwTime, h.wMillisecond, h.dwLength, h.wFlags);
    const time_t t = RecorderTimeToLocal(h.dwTime);
    unsigned generation;
    {
        // The check at the top is a quick exit without the lock. The gate can close after it, so
        // it is tested again here, together with the monitors, before the frame is forwarded.
        std::lock_guard<std::mutex> g(m_streamLock);
        if (!m_bStreamAccepted || !m_pMonitors) return;
        m_pMonitors->ForwardVideoFrame(0, static_cast<int>(h.dwCodec), static_cast<int>(h.dwLength), data, t, 0,
                                       h.wMillisecond, h.wWidth, h.wHeight, h.byType, 1, 0);
        // Taken under the same lock as the check, so the state posted below carries the number of
        // the stream this frame was accepted in, even if another one starts in between.
        generation = m_nStreamGeneration.load();
    }
    PostStreamState(generation, t, 0, h.wFlags);
}

// The receive thread: every packet of the part goes to the run at once (the
// data are valid only during the call); its end goes on on the UI thread.
void CTalPlayerView::OnBackupPacket(int code, void* data) {
    // The stream gate is not asked here: it decides what is shown, while the run must get each
    // packet of its part.
    if (m_nPageTab != 2 || !m_bBackupRunning || !m_pBackupRun) return;
    if (m_pBackupRun->HandleBackupNotify(static_cast<DWORD>(code), data) &&
        !::PostMessage(m_hWnd, WM_VIEW_BACKUP_PART_END, 0, 0))
        CDebugTrace::Trace(g_backupTrace, "Backup part end not posted\n");
}

LRESULT CTalPlayerView::OnBackupPartEnd(WPARAM, LPARAM) {
    // The run may have been stopped between the post and this handler. Otherwise OnPartEnded
    // either goes on with the run or ends it, and the page is told once the state is no longer
    // running.
    if (m_pBackupRun && m_bBackupRunning) {
        m_pBackupRun->OnPartEnded();
        m_bBackupRunning = m_pBackupRun->GetState() == kBackupRunning;
        if (!m_bBackupRunning && m_pBackupPage) m_pBackupPage->OnNvrRunEnded();
    }
    return 0;
}

// ---- local files ---------------------------------------------------------------------------

void CTalPlayerView::SetFileInfo(time_t start, int length, const DWORD masks[4], int zone, int dst, int correction) {
    std::lock_guard<std::mutex> g(m_streamLock);
    m_fileInfo.start = start;
    m_fileInfo.length = length;
    // In seconds on the file's own clock: a start of 1000 and a length of 60 give an end of 1060.
    m_fileInfo.end = start + length;
    for (int i = 0; i < 4; ++i) m_fileInfo.masks[i] = masks[i];
    m_fileZone.Zone = static_cast<int16_t>(zone);
    m_fileZone.Dst = static_cast<int16_t>(dst);
    m_fileZone.Correction = correction;
}

int CTalPlayerView::RequestFileTimeline(const char* path, unsigned format) {
    CZyviSDK* sdk = Sdk();
    if (!sdk || !path || sdk->GetFileTimelineInfo(path, format) == 0) {
        CDebugTrace::Trace(g_backupTrace, "GetFileIndexInfo Failed! FilePath=%s\n", path ? path : "");
        return 0;
    }
    return 1;
}

int CTalPlayerView::StartFilePlay() {
    ClearStreamAccepted(true);
    CZyviSDK* sdk = Sdk();
    const WORD zone = static_cast<WORD>(m_pcZone.Zone);
    const BYTE dst = static_cast<BYTE>(m_pcZone.Dst);
    m_tPlayPosition = m_fileInfo.start;
    {
        std::lock_guard<std::mutex> g(m_streamLock);
        m_anchor.pending = false;  // a file plays from its start, whatever frame comes first
    }
    // The file's own times, not converted.
    const ZYVI_TIME start{static_cast<DWORD>(m_fileInfo.start), zone, dst, 0};
    const ZYVI_TIME end{static_cast<DWORD>(m_fileInfo.end), zone, dst, 0};
    // The player's thread delivers its first frames before FilePlayStart
    // returns (all of a short file when it plays unpaced): the stream is
    // taken from the start.
    const int control = m_nPlayControl;
    // Set before the start because OnFileAudioFrame drops sound unless the control's low word is
    // 1; the first samples would be lost otherwise.
    m_nPlayControl = 1;
    SetStreamAccepted();
    if (!sdk || sdk->FilePlayStart(ZYVI_UINT64{m_fileInfo.masks[0], m_fileInfo.masks[1]},
                                   ZYVI_UINT64{m_fileInfo.masks[2], m_fileInfo.masks[3]}, start, end, start) != 1) {
        // Undoes the two steps taken in advance: the gate closes and the former play control comes
        // back.
        ClearStreamAccepted();
        m_nPlayControl = control;
        CDebugTrace::Trace(g_backupTrace, "ZyviFilePlayStart Failed!\n");
        return 0;
    }
    if (m_pControl) m_pControl->SetPlayState(4);
    return 1;
}

int CTalPlayerView::StopFilePlay() {
    // Closed first and left closed even if the player reports a failure, so late frames of the
    // file are not accepted.
    ClearStreamAccepted(true);
    CZyviSDK* sdk = Sdk();
    if (!sdk || sdk->FilePlayStop() != 1) {
        CDebugTrace::Trace(g_backupTrace, "ZyviFilePlayStop Failed!\n");
        return 0;
    }
    return 1;
}
