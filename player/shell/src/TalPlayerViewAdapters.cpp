// What the view gives the adapters of other makers' recorders, and the
// RUVORO recorder's connection, play control and backup through its adapter.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerTime.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <mfc/winuser.h>

#include <ctime>

time_t CTalPlayerView::RecorderTimeToLocal(time_t t, int zoneMinutes, int dstMinutes, int correction) const {
    return ::RecorderTimeToLocal(t, zoneMinutes, dstMinutes, correction, m_pcZone.Correction);
}

void CTalPlayerView::ForwardToTile(int tile, int codec, const BYTE* data, int length, int64_t position, int width,
                                   int height, int flag, int show) {
    if (!m_pMonitors || !data || length <= 0) return;
    m_pMonitors->ForwardVideoFrame(tile, codec, length, data, static_cast<time_t>(position), 0, 0, width, height, flag,
                                   show, 0);
}

void CTalPlayerView::UpdatePlayPosition(time_t t) {
    m_tPlayPosition = t;
    if (m_pControl) {
        m_pControl->TimelineSetPosition(t);
        m_pControl->ShowPlayStatus(t);
    }
}

// Any thread: the adapters move the position themselves on the UI thread.
void CTalPlayerView::RenderFrame(int, const BITMAPINFOHEADER&, const BYTE*, int64_t, int) { ++m_nRenderedFrames; }

void CTalPlayerView::DayTimelineAddEventMark(int camera, time_t t, int kind, int state) {
    if (m_pRemote) m_pRemote->DayTimeline().AddEventMark(camera, t, kind, state);
}

void CTalPlayerView::DayTimelineRedraw() {
    if (m_pRemote) m_pRemote->DayTimeline().Redraw();
}

void CTalPlayerView::SetTileSize(int tile, int width, int height) {
    if (CWndPlayerMonitor* m = m_pMonitors ? m_pMonitors->GetMonitor(tile) : nullptr) m->SetFrameSize(width, height);
}

void CTalPlayerView::SetTileVideoFlags(int tile, unsigned flags) {
    if (CWndPlayerMonitor* m = m_pMonitors ? m_pMonitors->GetMonitor(tile) : nullptr) m->SetVideoFlags(flags);
}

DWORD CTalPlayerView::ViewCameraMask() const {
    DWORD mask = 0;
    for (int c = 1; c <= 16; ++c)
        if (IsChannelInMask(c, m_masks, m_masks + 2)) mask |= 1u << (c - 1);
    return mask;
}

int CTalPlayerView::CameraTile(int camera) const {
    if (camera < 1 || !IsChannelInMask(camera, m_masks, m_masks + 2)) return -1;
    return ChannelToTileIndex(camera, m_masks, m_masks + 2);
}

int CTalPlayerView::TakeAudioChange() { return m_bAudioChange.exchange(false) ? m_nAudioChannel : 0; }

time_t CTalPlayerView::GetRuvoroLastBackupTime() const {
    return m_pBackupPage ? m_pBackupPage->GetLastRuvoroTime() : 0;
}

IPlayerQueryPage* CTalPlayerView::GetRemotePage() { return m_pRemote; }
IPlayerBackupPage* CTalPlayerView::GetBackupPage() { return m_pBackupPage; }
IPlayerControlBar* CTalPlayerView::GetControlBar() { return m_pControl.get(); }

void CTalPlayerView::ShowMessage(UINT stringId) {
    CString text;
    text.LoadString(stringId);
    ::MessageBox(m_hWnd, text, "", MB_OK | MB_TOPMOST);
}

// ---- the RUVORO recorder ----------------------------------------------------------------

BOOL CTalPlayerView::ConnectRuvoro(const char* address, const char* user, const char* password, int controlPort,
                                   int dataPort) {
    if (!m_pRuvoro) return FALSE;
    m_nRecorderType = RECORDER_RUVORO;
    // The adapter searches today's month and day first.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (m_pRemote) {
        m_pRemote->SetDayTimelineChannels(m_masks, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        m_pRemote->SetSelectedDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
    RUVORO_CONNECT_INFO info;
    info.address = address ? address : "";
    info.userId = user ? user : "";
    info.password = password ? password : "";
    info.controlPort = static_cast<WORD>(controlPort);
    info.dataPort = static_cast<WORD>(dataPort);
    const BOOL ok = m_pRuvoro->Connect(info);
    info.password = CString();
    return ok;
}

void CTalPlayerView::RuvoroPlay(int command) {
    if (!m_pRuvoro) return;
    const DWORD mask = ViewCameraMask();
    switch (command) {
    case 1: m_pRuvoro->PlayForward(mask, 0, m_tPlayPosition, m_nPlaySpeed, 0); break;
    case 2: m_pRuvoro->PlayBackward(mask, 0, m_tPlayPosition, m_nPlaySpeed, 0); break;
    case 3: m_pRuvoro->StepForward(mask, 0, 0); break;
    case 4: m_pRuvoro->StepBackward(mask, 0, 0); break;
    default: break;
    }
}

BOOL CTalPlayerView::StartRuvoroBackup(int camera, time_t start, time_t end, const char* path, bool videoView) {
    if (!m_pRuvoro || m_nRecorderType != RECORDER_RUVORO || m_nPageTab != 2 || !path) return FALSE;
    if (!m_pBackupPage) return FALSE;
    const DWORD mask = 1u << (camera - 1);
    CString name;
    name.Format("Camera %d", camera);
    auto stop = [this, mask]() {
        if (m_pRuvoro) m_pRuvoro->Pause(mask, 0, m_tPlayPosition);
    };
    if (!m_pBackupPage->BeginPart(path, m_select.Name, (const char*)name, camera, start, end, videoView, stop))
        return FALSE;
    m_pRuvoro->SetBackupChannel(camera);
    m_pRuvoro->PlayChannelAt(mask, 0, start);
    return TRUE;
}
