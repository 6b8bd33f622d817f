// The view's toolbar and its commands: the buttons' states by play state,
// tab and family, their tool tips, refresh, the selected tile's snapshot and
// print, full screen, original size, and the buffering dialog.
#include <playershell/DialogDigitalZoom.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerToolbar.h>
#include <playershell/MainFrame.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/ProgressDlg.h>
#include <playershell/TalPlayerView.h>
#include <playershell/ToolbarRules.h>
#include <playershell/WaitingDlg.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>

#include <playeradapters/DebugTrace.h>

#include <mfc/commctrl.h>
#include <zyvcommon/Console.h>
#include <win/utf8text.h>

namespace {
// Switches the instant-view button on again a second after it opened a viewer.
constexpr UINT_PTR kInstantViewTimer = 300;
// Restarts an NVR refresh once the stop has been answered.
constexpr UINT_PTR kRefreshTimer = 303;
// Passed to MoveWindow as the toolbar's height in pixels, so the bar keeps this height at any
// window width.
constexpr int kToolbarHeight = 32;
}  // namespace

CDialogPlayerToolbar::~CDialogPlayerToolbar() = default;

// Builds the toolbar first, because the closing SetToolbarState sends messages to its window. The
// progress object gets no window here: its dialog exists only while DoModal runs. A false return
// leaves what was already built in its members, and DestroyToolbarAndDialogs can clear such a
// half-built set because it tests each pointer and window.
bool CTalPlayerView::CreateToolbarAndDialogs() {
    m_pToolbar = std::make_unique<CDialogPlayerToolbar>();
    if (!m_pToolbar->CreateEx(this, TBSTYLE_FLAT,
                              WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                              CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_pToolbar->LoadToolBar(IDR_PLAYER_TOOLBAR))
        return false;
    m_pToolbar->SetWindowText("Player Toolbar");
    m_pToolbar->LoadTrueColorToolBar(24, IDB_PLAYER_TOOLBAR, IDB_PLAYER_TOOLBAR, IDB_PLAYER_TOOLBAR_DISABLED);
    m_pProgress = std::make_unique<CProgressDlg>(this);
    m_pZoom = std::make_unique<talplayer::CDialogDigitalZoom>(this);
    if (!m_pZoom->CreateZoomWindow(this)) return false;
    SetToolbarState(0);
    return true;
}

void CTalPlayerView::LayoutToolbar(int cx) {
    if (m_pToolbar && m_pToolbar->m_hWnd) m_pToolbar->MoveWindow(0, 0, cx, kToolbarHeight);
}

// Each window is destroyed while its C++ object still exists, and only then is the object freed.
// The pointers end up null, so a second call does nothing, and the methods here that test them
// turn into no-ops.
void CTalPlayerView::DestroyToolbarAndDialogs() {
    if (m_pZoom && m_pZoom->m_hWnd) m_pZoom->DestroyWindow();
    m_pZoom.reset();
    if (m_pProgress && m_pProgress->m_hWnd) m_pProgress->DestroyWindow();
    m_pProgress.reset();
    if (m_pToolbar && m_pToolbar->m_hWnd) m_pToolbar->DestroyWindow();
    m_pToolbar.reset();
}

// Asks the control itself, so the answer includes switches made outside SetToolbarState. Without a
// toolbar window it is FALSE.
BOOL CTalPlayerView::IsToolbarButtonEnabled(UINT command) const {
    return m_pToolbar && m_pToolbar->m_hWnd && m_pToolbar->SendMessage(TB_ISBUTTONENABLED, command, 0) ? TRUE : FALSE;
}

// Entry i of the switches belongs to entry i of kToolbarCommands, so both must keep the same
// order. Keep sends nothing, which lets a partial set such as FamilyRestrictions be laid over the
// present state.
void CTalPlayerView::ApplyToolbarSwitches(const talplayer::ToolbarSwitches& s) {
    if (!m_pToolbar || !m_pToolbar->m_hWnd) return;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != talplayer::TbSwitch::Keep)
            m_pToolbar->SendMessage(TB_ENABLEBUTTON, talplayer::kToolbarCommands[i],
                                    MAKELONG(s[i] == talplayer::TbSwitch::On ? TRUE : FALSE, 0));
}

void CTalPlayerView::SetToolbarState(int code) {
    talplayer::ToolbarInputs in;
    in.code = code;
    in.tab = m_nPageTab;
    in.family = m_nRecorderType;
    // One camera channel counts as a single tile, and so does a larger grid while one of its tiles
    // is zoomed.
    in.singleTile = m_cameraBlock.ChannelCount == 1 || (m_pMonitors && m_pMonitors->IsZoomed());
    ApplyToolbarSwitches(talplayer::ComputeToolbarState(in));
}

// A button's command id is also the id of its tip string. Ids outside the toolbar leave the
// request untouched.
void CTalPlayerView::OnToolTipText(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const UINT id = static_cast<UINT>(nm->idFrom);
    if (talplayer::ToolbarIndex(id) < 0) return;
    CString text;
    text.LoadString(id);
    // The control asks in wide or narrow form, and the two structures differ, so the code must be
    // tested before the cast. In both cases the text is copied into the structure's own buffer:
    // the local CString is gone by the time the tip is drawn.
    if (nm->code == TTN_NEEDTEXTW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(nm);
        zyv::Utf8ToUtf16Field(text, info->szText, sizeof info->szText / sizeof info->szText[0]);
        info->lpszText = info->szText;
        return;
    }
    auto* info = reinterpret_cast<NMTTDISPINFO*>(nm);
    zyv::Utf8CopyToField(info->szText, text);
    info->lpszText = info->szText;
}

void CTalPlayerView::OnToolbarCommand(UINT id) {
    switch (id) {
    case talplayer::kTbRefresh: RefreshPlayback(); break;
    case talplayer::kTbSnapshot: OnSnapshotCommand(); break;
    case talplayer::kTbPrint: OnPrintCommand(); break;
    case talplayer::kTbZoom: OpenZoomOnSelected(); break;
    case talplayer::kTbFullScreen: ToggleFullScreen(); break;
    case talplayer::kTbInstantView: OpenInstantViewer(); break;
    case talplayer::kTbOriginalSize: ToggleOriginalSize(); break;
    default: break;
    }
}

// Null when there is no tile manager or nothing is selected. A non-null result therefore also
// proves that m_pMonitors is set, which OpenZoomOnSelected relies on.
CWndPlayerMonitor* CTalPlayerView::SelectedTile() const {
    if (!m_pMonitors || m_pMonitors->GetSelected() < 0) return nullptr;
    return m_pMonitors->GetMonitor(m_pMonitors->GetSelected());
}

void CTalPlayerView::OnSnapshotCommand() {
    if (CWndPlayerMonitor* tile = SelectedTile()) tile->OnSnapshot();
}

void CTalPlayerView::OnPrintCommand() {
    if (CWndPlayerMonitor* tile = SelectedTile()) tile->OnPrint();
}

// The frame is switched before the client area is measured, so the children are laid out from the
// rectangle read after the change.
void CTalPlayerView::ToggleFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    if (CMainFrame* f = CMainFrame::Get()) f->SetFullScreen(m_bFullScreen ? TRUE : FALSE);
    if (!m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    LayoutChildren(r.Width(), r.Height());
}

// Acts only where one tile fills the view: the zoomed tile first, otherwise tile 0 of a one-tile
// division. In a larger grid without a zoomed tile it does nothing.
void CTalPlayerView::ToggleOriginalSize() {
    if (!m_pMonitors) return;
    CWndPlayerMonitor* tile = nullptr;
    if (m_pMonitors->IsZoomed()) tile = m_pMonitors->GetMonitor(m_pMonitors->GetZoomed());
    else if (m_pMonitors->GetDivision() == 1) tile = m_pMonitors->GetMonitor(0);
    if (tile) tile->ToggleOriginalView();
}

// A wParam of zero means that original size is available. The family's restrictions go on after
// the button is switched, so they have the last word over what was just enabled.
LRESULT CTalPlayerView::OnOriginalSizeState(WPARAM wParam, LPARAM) {
    const bool available = wParam == 0;
    if (m_pToolbar && m_pToolbar->m_hWnd)
        m_pToolbar->SendMessage(TB_ENABLEBUTTON, talplayer::kTbOriginalSize, MAKELONG(available ? TRUE : FALSE, 0));
    ApplyToolbarSwitches(talplayer::FamilyRestrictions(m_nRecorderType));
    if (m_pControl) m_pControl->SetPlayState(available ? 15 : 16);
    return 0;
}

// OpenInstantViewer calls this before its own checks, so the button rests for a second even when
// no viewer opens.
void CTalPlayerView::HoldInstantViewButton() {
    if (m_pToolbar && m_pToolbar->m_hWnd)
        m_pToolbar->SendMessage(TB_ENABLEBUTTON, talplayer::kTbInstantView, MAKELONG(FALSE, 0));
    ApplyToolbarSwitches(talplayer::FamilyRestrictions(m_nRecorderType));
    if (m_hWnd) SetTimer(kInstantViewTimer, 1000, nullptr);
}

// Windows timers repeat until they are killed, so each branch kills its own timer before acting to
// make it fire once.
void CTalPlayerView::OnToolbarTimer(UINT_PTR id) {
    if (id == kInstantViewTimer) {
        KillTimer(kInstantViewTimer);
        if (m_pToolbar && m_pToolbar->m_hWnd)
            m_pToolbar->SendMessage(TB_ENABLEBUTTON, talplayer::kTbInstantView, MAKELONG(TRUE, 0));
        ApplyToolbarSwitches(talplayer::FamilyRestrictions(m_nRecorderType));
    }
    // While the stop is still pending the timer is left running and this test is made again at the
    // next tick, 500 ms later. Once it is answered, the old picture and timeline are cleared and
    // the time range is sent before playback starts.
    if (id == kRefreshTimer && !m_bStopPending) {
        KillTimer(kRefreshTimer);
        if (m_pControl) m_pControl->ResetControls();
        ClearMonitorsAndTimeline();
        if (m_pRemote) m_pRemote->SetTimeRange(m_query[1], m_query[2]);
        StartPlayback();
    }
}

// Plays the query again on tab 0, and only with a positive length in m_query[3]. m_query[1] and
// m_query[2] hold the start and end. For example, a length of 3600 and a new start of 1000000 give
// an end of 1003600. An NVR returns early and keeps its window; the timer branch completes its
// restart.
void CTalPlayerView::RefreshPlayback() {
    if (m_nPageTab != 0 || m_query[3] <= 0) return;
    ShowWaiting(WAIT_RECEIVING, 10000);
    const int length = m_query[3];
    switch (m_nRecorderType) {
    case RECORDER_NVR:
        if (m_pRemote) m_pRemote->StopPlayback();
        SetTimer(kRefreshTimer, 500, nullptr);
        return;
    case RECORDER_NADATEL:
    case RECORDER_INTELLIX:
    case RECORDER_RUVORO:
        // The adapter stops where it plays; the window starts there.
        if (m_pRemote) m_pRemote->StopPlayback();
        // Read after StopPlayback, so the new window begins at the position held once the stop
        // call has returned.
        m_query[1] = static_cast<int>(m_tPlayPosition);
        m_query[2] = m_query[1] + length;
        break;
    // Here the window stays as it was, and the same start and end are sent again below.
    case RECORDER_IDIS:
        if (m_pRemote) m_pRemote->StopPlayback();
        break;
    default:
        m_query[1] = static_cast<int>(m_lastRecord);
        m_query[2] = m_query[1] + length;
        break;
    }
    if (m_pRemote) m_pRemote->SetTimeRange(m_query[1], m_query[2]);
    RefreshControlBarChannels();
    StartPlayback();
}

// ---- the buffering dialog ----------------------------------------------------------------

CProgressDlg* CTalPlayerView::ProgressDialog() const { return m_pProgress.get(); }

// The low byte of the word is the code and the high half is the position: 0x00320001 posts code 1
// with position 50. Posting lets this call return at once, where a direct call with code 0 would
// block in the modal dialog.
void CTalPlayerView::OnBufferStatus(DWORD word) {
    switch (word & 0xFF) {
    case 0: ::PostMessage(m_hWnd, WM_PLAYER_PROGRESS, 0, 0); break;
    case 1: ::PostMessage(m_hWnd, WM_PLAYER_PROGRESS, 1, static_cast<LPARAM>(word >> 16)); break;
    case 2: ::PostMessage(m_hWnd, WM_PLAYER_PROGRESS, 2, 0); break;
    default: break;
    }
}

// Code 0 stays inside DoModal until the dialog ends. The later codes reach this same method
// through the modal loop, so it is re-entered while the first call is still waiting. The IsOpen
// tests stop a repeated 0 from nesting a second dialog and drop positions or closes that come when
// none is open.
LRESULT CTalPlayerView::OnProgressMessage(WPARAM wParam, LPARAM lParam) {
    if (!m_pProgress) return -1;
    const int code = static_cast<int>(wParam);
    if (code == 0) {
        if (!m_pProgress->IsOpen()) m_pProgress->DoModal();
    } else if (code == 1) {
        if (m_pProgress->IsOpen()) m_pProgress->SetPosition(static_cast<int>(lParam));
    } else if (code == 2 || code == -1) {
        if (m_pProgress->IsOpen()) m_pProgress->EndDialog(0);
    }
    return 0;
}

// ---- the digital zoom ------------------------------------------------------------------------

bool CTalPlayerView::ZoomShown() const {
    // Reads the dialog's own visible bit, so it can be true while a parent window is hidden.
    return m_pZoom && m_pZoom->m_hWnd && (m_pZoom->GetStyle() & WS_VISIBLE);
}

// Converting a picture costs a full-frame copy, so it is done only for the selected tile and only
// while the zoom window shows.
void CTalPlayerView::OnTilePictureShown(int tile) {
    if (ZoomShown() && m_pMonitors && tile == m_pMonitors->GetSelected()) RefreshZoomPicture();
}

void CTalPlayerView::ShowDigitalZoom(int flag) {
    if (m_pZoom && m_pZoom->m_hWnd) m_pZoom->ShowWindow(flag ? SW_SHOW : SW_HIDE);
}

// When the tile has no decoded picture the dialog is still called, with null pointers in place of
// an image.
void CTalPlayerView::RefreshZoomPicture() {
    CWndPlayerMonitor* tile = SelectedTile();
    if (!m_pZoom || !m_pZoom->m_hWnd || !tile) return;
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;
    m_pZoom->SetRecorderFamily(m_nRecorderType);
    // The tile's picture as 32-bit bottom-up rows: drawn as it is.
    if (tile->GetDecodedPictureRgb(&header, &bits)) m_pZoom->SetPreviewImage(&header, bits.data(), FALSE, 1);
    else m_pZoom->SetPreviewImage(nullptr, nullptr, FALSE, 1);
}

// Starts again from the whole picture: the zoom rectangle is set to the full one and the
// percentage to 100, so nothing carries over from the tile zoomed before.
void CTalPlayerView::OpenZoomOnSelected() {
    if (!m_pZoom || !m_pZoom->m_hWnd || !SelectedTile()) return;
    m_nZoomTile = m_pMonitors->GetSelected();
    RefreshZoomPicture();
    m_pZoom->ShowWindow(SW_SHOW);
    m_pZoom->m_rcZoom = m_pZoom->m_rcFull;
    m_pZoom->m_wndPercent.SetPercent(100);
    m_pZoom->Invalidate(FALSE);
}

// The zoom rectangle is in the dialog's coordinates, relative to m_rcFull, while the tile needs it
// in frame pixels, so the frame's size is passed for the scaling. Nothing happens while the zoom
// window is hidden.
void CTalPlayerView::ApplyZoomToTile(int index) {
    CWndPlayerMonitor* tile = m_pMonitors ? m_pMonitors->GetMonitor(index) : nullptr;
    if (!tile || !ZoomShown()) return;
    const RECT frame{0, 0, tile->GetFrameWidth(), tile->GetFrameHeight()};
    RECT source{};
    talplayer::ScaleZoomRect(m_pZoom->m_rcZoom, m_pZoom->m_rcFull, &source, frame);
    tile->Render().SetZoom(source);
    tile->Invalidate(FALSE);
    CConsole::Trace("Monitor Number = %d Zoom Invalifdate !!!\n", index);
}

void CTalPlayerView::EndZoomOnSelected() {
    const int index = m_pMonitors ? m_pMonitors->GetSelected() : -1;
    ApplyZoomToTile(index);
    if (CWndPlayerMonitor* tile = m_pMonitors ? m_pMonitors->GetMonitor(index) : nullptr) {
        // This comes after ApplyZoomToTile so that the zero rectangle is the last one the renderer
        // gets.
        tile->Render().SetZoom(RECT{0, 0, 0, 0});
        tile->Invalidate(FALSE);
    }
}

// Any wParam other than the two named ones means that the rectangle changed, and it is applied to
// the selected tile.
LRESULT CTalPlayerView::OnZoomMessage(WPARAM wParam, LPARAM) {
    switch (wParam) {
    case talplayer::kZoomRefresh: RefreshZoomPicture(); break;
    case talplayer::kZoomClosed: EndZoomOnSelected(); break;
    default: ApplyZoomToTile(m_pMonitors ? m_pMonitors->GetSelected() : -1); break;
    }
    return 0;
}

// m_nZoomTile still names the tile being left, so that tile must be reset before the member is
// overwritten. The visible state is read once at the start and governs both the reset and the
// reopening on the new selection.
LRESULT CTalPlayerView::OnZoomTileChanged(WPARAM wParam, LPARAM) {
    const bool shown = ZoomShown();
    if (shown) {
        // The tile left shows its whole picture again.
        m_pZoom->m_rcZoom = m_pZoom->m_rcFull;
        ApplyZoomToTile(m_nZoomTile);
    }
    m_nZoomTile = static_cast<int>(wParam);
    if (shown) OpenZoomOnSelected();
    return 0;
}
