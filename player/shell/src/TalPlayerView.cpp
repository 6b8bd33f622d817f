// The playback view's session state, clocks, life cycle and the parts the
// frame calls.
#include <playershell/TalPlayerView.h>
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/DialogPlayerLocalPage.h>
#include <playershell/DialogPlayerQuery.h>
#include <playershell/DialogStatistics.h>
#include <playershell/DialogDigitalZoom.h>
#include <playershell/DialogPlayerToolbar.h>
#include <playershell/ProgressDlg.h>

#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/MainFrame.h>
#include <playershell/PcmWaveOut.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerTime.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerViewIdis.h>
#include <playershell/TileRules.h>
#include <playershell/WaitingDlg.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>
#include <playeradapters/DebugTrace.h>
#include <playeradapters/PlaybackDecoder.h>

#include <mfc/menu.h>
#include <mfc/winuser.h>

#include <cstring>

namespace {
CDebugTrace s_trace;
// Set in OnCreate and cleared by the destructor; Get() returns null before and after.
CTalPlayerView* s_pView = nullptr;
// Timer ids are shared by the whole view: OnTimer also handles 16, 301, 302 and 304 and passes
// each id on to the toolbar, so a new one must differ from all of these.
constexpr UINT_PTR kWaitingTimer = 200;
}  // namespace

IMPLEMENT_DYNCREATE(CTalPlayerView, CFormView)

BEGIN_MESSAGE_MAP(CTalPlayerView, CFormView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_TIMER()
ON_MESSAGE(WM_VIEW_STREAM_STATE, OnStreamState)
ON_MESSAGE(WM_VIEW_LOG_ENTRIES, OnLogEntries)
ON_MESSAGE(WM_VIEW_BACKUP_PART_END, OnBackupPartEnd)
ON_MESSAGE(WM_VIEW_READY_PICTURES, OnReadyPictures)
ON_MESSAGE(WM_VIEW_ADAPTER_PAUSE, OnAdapterPause)
ON_MESSAGE(WM_VIEW_SEARCH_PICTURE, OnSearchPicture)
ON_MESSAGE(WM_PLAYBACK_PICTURE, OnTruenPicture)
ON_MESSAGE(WM_TILE_INSTANTVIEW, OnTileInstantView)
ON_MESSAGE(WM_TILE_AUDIO, OnAudioChannel)
ON_COMMAND_RANGE(talplayer::kTbRefresh, talplayer::kTbOriginalSize, OnToolbarCommand)
ON_NOTIFY_RANGE(TTN_NEEDTEXT, talplayer::kTbRefresh, talplayer::kTbOriginalSize, OnToolTipText)
ON_NOTIFY_RANGE(TTN_NEEDTEXTW, talplayer::kTbRefresh, talplayer::kTbOriginalSize, OnToolTipText)
ON_MESSAGE(WM_TILE_ORIGINALSIZE, OnOriginalSizeState)
ON_MESSAGE(WM_PLAYER_PROGRESS, OnProgressMessage)
ON_MESSAGE(WM_PLAYER_ZOOM, OnZoomMessage)
ON_MESSAGE(WM_TILE_ZOOMCHANGED, OnZoomTileChanged)
END_MESSAGE_MAP()

CTalPlayerView* CTalPlayerView::Get() { return s_pView; }

namespace talplayer {
// Decides a key's fate from its arguments alone. Ctrl+C is swallowed while a plain C passes; Enter
// is swallowed in each case; Escape leaves full screen if it is on and is swallowed otherwise.
ViewKey ClassifyViewKey(UINT vk, bool ctrl, bool alt, bool fullScreen) {
    if (vk >= 'A' && vk <= 'Z' && (ctrl || alt)) return ViewKey::Swallow;
    if (vk == VK_RETURN) return ViewKey::Swallow;
    if (vk == VK_ESCAPE) return fullScreen ? ViewKey::LeaveFullScreen : ViewKey::Swallow;
    return ViewKey::Pass;
}
}  // namespace talplayer

BOOL CTalPlayerView::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN) {
        // GetKeyState sets the high bit while a key is down, which makes the value negative.
        const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
        switch (talplayer::ClassifyViewKey(static_cast<UINT>(msg->wParam), ctrl, alt, m_bFullScreen)) {
        case talplayer::ViewKey::Pass: break;
        // TRUE tells MFC that the message is finished, so it is neither translated nor dispatched.
        case talplayer::ViewKey::Swallow: return TRUE;
        case talplayer::ViewKey::LeaveFullScreen:
            ToggleFullScreen();
            if (CMainFrame* f = CMainFrame::Get()) {
                ::SetForegroundWindow(f->m_hWnd);
                f->SetFocus();
            }
            return TRUE;
        }
    }
    return CFormView::PreTranslateMessage(msg);
}

CTalPlayerView::CTalPlayerView() : CFormView(IDD_TALPLAYER_FORM) {}

CTalPlayerView::~CTalPlayerView() {
    // A newer view may already have registered itself; its pointer must not be cleared.
    if (s_pView == this) s_pView = nullptr;
}

// Builds the view's children in turn. Any that fails returns -1, upon which Windows destroys the
// view, so OnDestroy has to cope with members that were never filled.
int CTalPlayerView::OnCreate(LPCREATESTRUCT cs) {
    if (CFormView::OnCreate(cs) == -1) return -1;
    // Registered before the children are made, so Get() already answers while they are being
    // created.
    s_pView = this;
    m_uiThread = GetCurrentThreadId();
    if (!CreateToolbarAndDialogs()) return -1;
    UpdateLocalTimeZone();
    m_pWaiting = std::make_unique<CWaitingDlg>();
    if (!m_pWaiting->Create(IDD_WAITING, this)) return -1;
    m_pWaiting->ShowWindow(SW_HIDE);
    m_pRuvoro = std::make_unique<CRuvoroControl>(this);
    if (!m_pRuvoro->CreateHidden(this)) return -1;
    m_intellix.SetHost(this);
    if (!m_intellix.CreateHidden(this)) return -1;
    // A raw pointer that is given back with Release() in OnDestroy, not with delete.
    m_pDecoder = new CPlaybackDecoder(m_hWnd);
    m_pIdis = std::make_unique<tagIdisViewState>();
    m_nadatel.SetHost(this, this);
    if (!m_nadatel.CreateHidden(this)) return -1;
    m_pMonitors = std::make_unique<CWndPlayerMonitorManager>();
    if (!m_pMonitors->Create(nullptr, "Player Monitors", WS_CHILD | WS_VISIBLE, CRect(254, 32, 1024, 616), this, 0))
        return -1;
    // The loops over tiles in StopTiles and ApplyOsdToTiles count to the same 16.
    m_pMonitors->CreateMonitors(16);
    m_pMonitors->SetDivision(16);
    m_pControl = std::make_unique<CDialogPlayerControl>(this);
    if (!m_pControl->Create(IDD_PLAYER_CONTROL, this)) return -1;
    m_pControl->ShowWindow(SW_SHOW);
    m_pPanel = std::make_unique<CDialogPlayerQuery>(this);
    // The panel creates its pages along with itself. Each must have a window, because the page
    // pointers taken below are used without owning the pages.
    if (!m_pPanel->Create(IDD_PLAYER_QUERY, this) || !m_pPanel->RemotePage() || !m_pPanel->RemotePage()->m_hWnd ||
        !m_pPanel->BackupPage()->m_hWnd || !m_pPanel->LocalPage()->m_hWnd || !m_pPanel->ExportPage()->m_hWnd)
        return -1;
    m_pRemote = m_pPanel->RemotePage();
    m_pBackupPage = m_pPanel->BackupPage();
    m_pLocal = m_pPanel->LocalPage();
    m_pExportPage = m_pPanel->ExportPage();
    m_pPanel->ShowWindow(SW_SHOW);
    m_pWaveOut = std::make_unique<CPcmWaveOut>();
    m_pWaveOut->Open(0);
    return 0;
}

LRESULT CTalPlayerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole IDIS range goes to one handler ahead of the message map, so a map entry for a
    // number in this range would never be reached.
    if (message >= WM_IDIS_FIRST && message <= WM_IDIS_LAST) return OnIdisMessage(message, wParam, lParam);
    return CFormView::WindowProc(message, wParam, lParam);
}

// Stacks the toolbar (32 pixels), the tiles and the control bar (130 pixels), with the query panel
// at the left. For cy = 748 the tiles take 32 to 616 and the bar starts at 618, a gap of two
// pixels. The same numbers stand in OnCreate's first rectangle. In full screen the panel is hidden
// and the tiles start at x = 0.
void CTalPlayerView::LayoutChildren(int cx, int cy) {
    LayoutToolbar(cx);
    if (!m_pMonitors || !m_pMonitors->m_hWnd) return;
    const int left = m_bFullScreen ? 0 : 254;
    m_pMonitors->MoveWindow(left, 32, cx - left, cy - 164);
    if (m_pControl && m_pControl->m_hWnd) m_pControl->MoveWindow(left, cy - 130, cx - left, 130);
    if (m_pPanel && m_pPanel->m_hWnd) {
        m_pPanel->MoveWindow(0, 32, 253, cy - 32);
        m_pPanel->ShowWindow(m_bFullScreen ? SW_HIDE : SW_SHOW);
    }
}

void CTalPlayerView::SetPageTab(int tab) {
    m_nPageTab = tab;
    if (m_pPanel) m_pPanel->SelectTab(tab);
    // Before the first layout the tab is just remembered; OnInitialUpdate does the layout.
    if (!m_bInitialised) return;
    CRect r;
    GetClientRect(&r);
    LayoutChildren(r.Width(), r.Height());
}

void CTalPlayerView::SetTileStatus(int index, int code) {
    CWndPlayerMonitor* tile = m_pMonitors ? m_pMonitors->GetMonitor(index) : nullptr;
    if (!tile) return;
    tile->SetStatusCode(code);
    CString text;
    // A playing tile shows no text. A code without a string leaves it empty as well, and setting
    // the empty text removes an earlier message.
    if (code != talplayer::kTileStatusPlaying) {
        if (const UINT id = talplayer::TileStatusStringId(code)) text.LoadString(id);
    }
    tile->SetStatusText(text);
}

void CTalPlayerView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    // Set before MoveWindow so that the WM_SIZE it causes is laid out. The explicit layout below
    // covers a view that already has this size and so gets no WM_SIZE.
    m_bInitialised = true;
    MoveWindow(0, 0, 1024, 748);
    CRect r;
    GetClientRect(&r);
    LayoutChildren(r.Width(), r.Height());
}

void CTalPlayerView::OnSize(UINT type, int cx, int cy) {
    CFormView::OnSize(type, cx, cy);
    // Sizes also arrive while the view is being created, before its children are ready.
    if (m_bInitialised) LayoutChildren(cx, cy);
}

// Takes the view apart while its window still exists: child windows are destroyed before their
// objects, borrowed page pointers are cleared once the panel has destroyed the pages, and the base
// class comes last. Each part is tested, as creation may have stopped halfway.
void CTalPlayerView::OnDestroy() {
    if (m_pStatistics && m_pStatistics->m_hWnd) m_pStatistics->DestroyWindow();
    m_pStatistics = nullptr;
    if (m_pControl && m_pControl->m_hWnd) m_pControl->DestroyWindow();
    m_pControl.reset();
    // The panel destroys its pages.
    if (m_pPanel && m_pPanel->m_hWnd) m_pPanel->DestroyWindow();
    m_pRemote = nullptr;
    m_pBackupPage = nullptr;
    m_pLocal = nullptr;
    m_pExportPage = nullptr;
    {
        // Code that holds m_audioLock while it uses the output can rely on it not vanishing in the
        // middle.
        std::lock_guard<std::mutex> g(m_audioLock);
        m_pWaveOut.reset();
    }
    if (m_pWaiting && m_pWaiting->m_hWnd) m_pWaiting->DestroyWindow();
    m_pWaiting.reset();
    m_pRuvoro.reset();
    if (m_intellix.m_hWnd) m_intellix.DestroyWindow();
    // Cuts the link back to this view, so the control, a member that lives on until the
    // destructor, has no host to call.
    m_intellix.SetHost(nullptr);
    if (m_nadatel.m_hWnd) m_nadatel.DestroyWindow();
    m_nadatel.SetHost(nullptr, nullptr);
    // Removes the registered callback so that the search no longer calls into a view that is going
    // away.
    if (m_pIdis && m_pIdis->handle) m_pIdis->search.RegisterCallback(m_pIdis->handle, nullptr, nullptr);
    if (m_pDecoder) m_pDecoder->Release();
    m_pDecoder = nullptr;
    m_pPanel.reset();
    if (m_pMonitors && m_pMonitors->m_hWnd) m_pMonitors->DestroyWindow();
    m_pMonitors.reset();
    DestroyToolbarAndDialogs();
    CFormView::OnDestroy();
}

// Timers repeat until killed, so the one-shot ids 16, 301 and 302 are killed before their work is
// done; that work may then start the same timer again.
void CTalPlayerView::OnTimer(UINT_PTR id) {
    if (id == kWaitingTimer) OnWaitTimeout();
    if (id == 304) PostFrameStatistics();
    OnToolbarTimer(id);
    if (id == 16) {
        KillTimer(16);
        m_nRifaTimer = 0;
        // Uses the control, speed and position as they are now, not as they were when the timer
        // was set, so the last of several quick changes wins.
        RifaPlayControl(m_nPlayControl.load(), m_nPlaySpeed, m_tPlayPosition);
    }
    if (id == 301) {
        KillTimer(301);
        m_bRefreshInProgress = false;
    }
    // While a stop is pending the timer keeps running and asks again at the next tick. Playback
    // starts at the first tick after the stop has finished.
    if (id == 302 && !m_bStopPending) {
        KillTimer(302);
        RefreshControlBarChannels();
        StartPlayback();
    }
}

void CTalPlayerView::AdoptFrameRecorderType() {
    if (CMainFrame* f = CMainFrame::Get()) m_nRecorderType = f->m_nRecorderType;
}

// The four words form two pairs: NextQueryChannel hands words 0 and 1 to the search as one mask
// and words 2 and 3 as another.
void CTalPlayerView::SetChannelMasks(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
    m_masks[0] = w0, m_masks[1] = w1, m_masks[2] = w2, m_masks[3] = w3;
}

void CTalPlayerView::SetCurrentQuery(int kind, int start, int end, int length, int interval) {
    m_query[0] = kind, m_query[1] = start, m_query[2] = end, m_query[3] = length, m_query[4] = interval;
}

int CTalPlayerView::NextQueryChannel(int index) const {
    // A negative index answers 0 without looking at the masks.
    if (index < 0) return 0;
    return NextChannelInMask(m_masks, m_masks + 2, index);
}

// Returns recorder type, zones, masks, query, login, day data and play state to their starting
// values. The session number and the frame's copies are left alone; ResetDevice clears those.
void CTalPlayerView::ResetSession() {
    m_nRecorderType = 0;
    std::memset(&m_recorderZone, 0, sizeof m_recorderZone);
    std::memset(&m_fileZone, 0, sizeof m_fileZone);
    m_fileInfo = FileInfo{};
    std::memset(&m_select, 0, sizeof m_select);
    std::memset(&m_cameraBlock, 0, sizeof m_cameraBlock);
    std::memset(m_masks, 0, sizeof m_masks);
    std::memset(m_query, 0, sizeof m_query);
    m_firstRecord = m_lastRecord = 0;
    m_tPlayPosition = 0;
    std::memset(m_login, 0, sizeof m_login);
    std::memset(m_dayFlags, 0, sizeof m_dayFlags);
    // The start lies after the end, which marks the span as empty.
    m_daySpanStart = 0x7FFFFFFF;
    m_daySpanEnd = 0;
    m_bServerTimeKnown = m_bSearchAfterRange = m_bFirstRangeHandled = false;
    m_bRangeAskedWithTime = m_bLogStopQueued = false;
    m_bCalendarApplied = m_bRecordRangeApplied = false;
    ClearStreamAccepted(true);
    m_bPlayFromSearch = false;
    m_tGoto = 0;
    m_nPlayControl = 0;
    m_nPlaySpeed = 1;
    m_bRefreshInProgress = false;
    m_dayEntries.clear();
    m_queryEntries.clear();
}

// The narrower reset: it drops the device, its masks and its session but keeps play position,
// speed and the loaded entries. The frame's copies are cleared too, or AdoptFrameRecorderType
// would bring the old type back.
void CTalPlayerView::ResetDevice() {
    std::memset(&m_select, 0, sizeof m_select);
    std::memset(m_masks, 0, sizeof m_masks);
    m_nSession = 0;
    m_nRecorderType = 0;
    m_bCalendarApplied = m_bRecordRangeApplied = false;
    m_bFirstRangeHandled = false;
    if (CMainFrame* f = CMainFrame::Get()) {
        f->m_nSession = 0;
        f->m_nRecorderType = 0;
    }
}

time_t CTalPlayerView::RecorderTimeToLocal(time_t t) const {
    // The leading :: is needed; without it the lookup would stop at this method, which takes one
    // argument.
    return ::RecorderTimeToLocal(t, m_recorderZone.Zone, m_recorderZone.Dst, m_recorderZone.Correction,
                                 m_pcZone.Correction);
}

time_t CTalPlayerView::LocalTimeToRecorder(time_t t) const {
    return ::LocalTimeToRecorder(t, m_recorderZone.Zone, m_recorderZone.Dst, m_recorderZone.Correction,
                                 m_pcZone.Correction);
}

// Supplies the PC's side of both conversions above, so it must have run before they are used;
// OnCreate calls it.
void CTalPlayerView::UpdateLocalTimeZone() { GetLocalTimeZone(&m_pcZone); }

void CTalPlayerView::StopAll() {
    PausePlayback();
    // Tab 3 keeps its pictures.
    if (m_nPageTab == 0 || m_nPageTab == 1 || m_nPageTab == 2) ClearMonitors(true);
}

void CTalPlayerView::StopTiles() {
    // The tiles' queue threads stop (each a bounded wait) and drop what waits.
    if (m_pMonitors)
        for (int i = 0; i < 16; ++i)
            if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i))
                if (tile->IsRunning()) tile->DestroyThread();
}

// Pauses in the manner of the recorder type, since each kind has its own control path. Several
// branches send a command on certain tabs only and otherwise just change m_nPlayControl, where
// 0x100 stands for paused.
void CTalPlayerView::PausePlayback() {
    if (m_nRecorderType == RECORDER_RUVORO && m_pRuvoro) {
        m_nPlayControl = 0x100;
        if (m_nPageTab == 0) m_pRuvoro->PauseAt(0, 0, m_tPlayPosition, 0);
        else if (m_nPageTab == 2) m_pRuvoro->Pause(ViewCameraMask(), 0, m_tPlayPosition);
        return;
    }
    if (m_nRecorderType == RECORDER_IDIS) return IdisPlaybackControl(0x100, m_nPlaySpeed, 0);
    if (m_nRecorderType == RECORDER_NADATEL) {
        m_nadatel.ControlPlayback(0, m_nPlaySpeed, ViewCameraMask());
        m_nPlayControl = 0x100;
        return;
    }
    if (m_nRecorderType == RECORDER_RIFATRON) {
        // Added to the control instead of replacing it, so the lower bits survive: 0x2 becomes
        // 0x102.
        m_nPlayControl = m_nPlayControl | 0x100;
        if (m_nPageTab == 0) ReissueRifaControl();
        else if (m_nPageTab == 1 || m_nPageTab == 3) RifaFileControl(0x100);
        return;
    }
    if (m_nRecorderType != RECORDER_NVR) {
        // A control of zero, as ResetSession leaves it, stays zero; there is nothing to pause.
        if (m_nPlayControl) m_nPlayControl = 0x100;
        return;
    }
    ClearStreamAccepted();
    m_nPlayControl = 0x100;
    if (m_nPageTab == 0) SendPlayControl(0x100, m_nPlaySpeed, m_tPlayPosition, 0, true);
}

void CTalPlayerView::ShowWaiting(int kind, UINT timeoutMs) {
    if (!m_pWaiting || !m_pWaiting->m_hWnd) return;
    m_pWaiting->Open(kind);
    // Stops the timer of an earlier wait, which could otherwise end this one too soon. A timeout
    // of 0 sets no new timer, and the wait lasts until EndWaiting.
    KillTimer(kWaitingTimer);
    if (timeoutMs) SetTimer(kWaitingTimer, timeoutMs, nullptr);
}

void CTalPlayerView::EndWaiting() {
    KillTimer(kWaitingTimer);
    if (m_pWaiting) m_pWaiting->Close();
}

int CTalPlayerView::GetWaitingKind() const { return m_pWaiting ? m_pWaiting->GetKind() : 0; }

// Ends running work in order: the backup run first, whatever the recorder type, then log search
// and video if an NVR session is open, and last file play and a running export.
void CTalPlayerView::ReleaseNvrWork() {
    StopNvrBackupRun();
    if (m_nRecorderType == RECORDER_NVR && m_nSession) {
        StopLogSearch();
        StopNvrVideo();
    }
    ClearStreamAccepted(true);
    m_nPlayControl = 0;
    // A conversion stops with the program: its partial file goes.
    if (m_pExportPage) {
        StopFilePlay();
        m_pExportPage->CancelAviExport();
    }
}

void CTalPlayerView::ApplyOsdToTiles() {
    // Runs over the fixed 16 tiles that OnCreate made; a tile that is missing is passed over.
    if (m_pMonitors)
        for (int i = 0; i < 16; ++i)
            if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->ApplyOsdOption();
}

void CTalPlayerView::ShowBars(int) {}


