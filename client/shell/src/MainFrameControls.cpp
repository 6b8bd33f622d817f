// The frame's member windows (the PTZ control window, the video options
// window, the alarm control station), the go-to-preset and alarm station
// entry points, the options request of outside programs, and the keyboard
// PTZ over the tile grids.
#include <shell/MainFrame.h>
#include <panes/DialogDualScreen.h>

#include <shell/FrameRecords.h>
#include <shell/Helpers.h>
#include <shell/resource.h>

#include <admin/DialogPropertySheetFilter.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <alarms/DialogEventView.h>
#include <alarms/DialogFtpMsg.h>
#include <panes/DialogDockWindow7.h>
#include <panes/DialogMonitorControlPanel.h>
#include <panes/DialogPTZControl.h>
#include <panes/DialogRelayControl.h>
#include <panes/DialogVideoOptions.h>
#include <videowall/DialogDigitalZoom.h>
#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/bitmapbutton.h>
#include <mfc/tooltipctrl.h>

#include <memory>

// Owns the frame's hidden tool windows and turns key strokes into PTZ commands for the selected
// video tile. The windows are created together, start hidden and live in this struct; the getters
// hand out raw pointers that are null before creation, after destruction, or when one window could
// not be created. A key goes through HandlePtzKeyMessage, which picks tile and controls by the
// window that received it. ShowPtzKeyState then paints the button and also decides whether the key
// is allowed, and SendKeyPtzCommand sends the command to the frame.
struct CMainFrame::CMemberWindows {
    std::unique_ptr<CDialogPTZControl> ptz;
    std::unique_ptr<CDialogVideoOptions> video;
    std::unique_ptr<CDialogRelayControl> relay;
    std::unique_ptr<CDialogAlarmControl> alarm;
    std::unique_ptr<CDialogFtpMsg> ftpMessages;
    std::unique_ptr<CDialogEventView> eventView;
};

namespace {

CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

template <class D>
std::unique_ptr<D> MakeHidden(CWnd* parent) {
    // A failed Create gives null and frees the object; the other windows are still made, so each
    // getter's result needs its own null test. D must offer an IDD constant and a constructor that
    // takes the parent.
    auto d = std::make_unique<D>(parent);
    if (!d->Create(D::IDD, parent)) return nullptr;
    d->ShowWindow(SW_HIDE);
    return d;
}

// The cast gives null when the frame's main view is of another class, so callers treat "no frame"
// and "other view" alike.
CTalvoraView* MainView() { return _pMainFrame ? dynamic_cast<CTalvoraView*>(_pMainFrame->m_pMainView) : nullptr; }

// The selected tile of the main view's grid, or null.
CWndMonitor* SelectedMainTile() {
    CTalvoraView* view = MainView();
    CWndMonitorManager* grid = view ? view->GetGrid() : nullptr;
    // Valid selections are 0 to 63; -1 or 64 would index outside the tile array.
    if (!grid || grid->m_nSelected < 0 || grid->m_nSelected >= 64) return nullptr;
    return grid->m_pMonitors[grid->m_nSelected];
}

// A CWnd object can exist without a window, so the handle is tested before visibility is asked.
// Null is accepted, which lets callers pass a getter's result directly.
bool Visible(CWnd* w) { return w && w->GetSafeHwnd() && w->IsWindowVisible(); }

// The selected tile of the visible second screen's grid, or null.
CWndMonitor* SelectedDualTile() {
    // The dialog pointer is used below without a test of its own, so IsDualScreenVisible must be
    // true only while the dialog exists.
    if (!_pMainFrame || !_pMainFrame->IsDualScreenVisible()) return nullptr;
    CDialogDualScreen* dual = _pMainFrame->m_pDualScreen;
    CWndMonitorManager* grid = dual->GetGrid();
    if (!grid || grid->m_nSelected < 0 || grid->m_nSelected >= 64) return nullptr;
    return grid->m_pMonitors[grid->m_nSelected];
}

}  // namespace

void CMainFrame::CreateMemberWindows() {
    // A second call changes nothing. The struct is stored before its windows are made, so a getter
    // called during creation returns null for a window that is not there yet.
    if (m_pMemberWindows) return;
    m_pMemberWindows = new CMemberWindows;
    m_pMemberWindows->ptz = MakeHidden<CDialogPTZControl>(this);
    m_pMemberWindows->video = MakeHidden<CDialogVideoOptions>(this);
    m_pMemberWindows->relay = MakeHidden<CDialogRelayControl>(this);
    m_pMemberWindows->alarm = MakeHidden<CDialogAlarmControl>(this);
    m_pMemberWindows->ftpMessages = MakeHidden<CDialogFtpMsg>(this);
    m_pMemberWindows->eventView = MakeHidden<CDialogEventView>(this);
}

void CMainFrame::DestroyMemberWindows() {
    if (!m_pMemberWindows) return;
    CMemberWindows* w = m_pMemberWindows;
    // The member is cleared first: messages sent while the windows are destroyed may call the
    // getters, which then return null instead of a window that is going away.
    m_pMemberWindows = nullptr;
    // The casts give the braced list one element type, which the loop needs. The windows are
    // destroyed while their C++ objects are still whole, so their own handlers still run; left to
    // the base destructor, the derived part would already be gone.
    for (CWnd* d : {(CWnd*)w->ptz.get(), (CWnd*)w->video.get(), (CWnd*)w->relay.get(), (CWnd*)w->alarm.get(),
                    (CWnd*)w->ftpMessages.get(), (CWnd*)w->eventView.get()})
        if (d && d->GetSafeHwnd()) d->DestroyWindow();
    delete w;
}

CDialogPTZControl* CMainFrame::GetPtzControl() const {
    return m_pMemberWindows ? m_pMemberWindows->ptz.get() : nullptr;
}
CDialogVideoOptions* CMainFrame::GetVideoOptions() const {
    return m_pMemberWindows ? m_pMemberWindows->video.get() : nullptr;
}
CDialogRelayControl* CMainFrame::GetRelayControl() const {
    return m_pMemberWindows ? m_pMemberWindows->relay.get() : nullptr;
}
CDialogAlarmControl* CMainFrame::GetAlarmControl() const {
    return m_pMemberWindows ? m_pMemberWindows->alarm.get() : nullptr;
}

CDialogFtpMsg* CMainFrame::GetFtpMessageWindow() const {
    return m_pMemberWindows ? m_pMemberWindows->ftpMessages.get() : nullptr;
}

CDialogEventView* CMainFrame::GetEventView() const {
    return m_pMemberWindows ? m_pMemberWindows->eventView.get() : nullptr;
}

void CMainFrame::OnToggleSpotScreen() {
    CDialogEventView* view = GetEventView();
    if (!view || !view->GetSafeHwnd()) return;
    // The window's real visibility decides the direction, not m_bSpotScreen, so the toggle stays
    // right when the window was shown or hidden in another way.
    if (view->IsWindowVisible()) {
        m_bSpotScreen = FALSE;
        view->ShowWindow(SW_HIDE);
        view->OnClose();
    } else {
        m_bSpotScreen = TRUE;
        // The placement is restored while the window is still hidden, before it is shown.
        view->RestorePlacement();
        view->ShowWindow(SW_SHOW);
    }
}

void CMainFrame::OnUpdateSpotScreen(CCmdUI* pCmdUI) {
    CDialogEventView* view = GetEventView();
    // The item stays enabled even when the window could not be created; the toggle then returns
    // without effect. The check mark follows the window's visibility, as the toggle does.
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(Visible(view) ? 1 : 0);
}

// ---- go to preset, alarm station, options request --------------------------------------

void CMainFrame::GoToPreset(int nPreset, int nSpeed) {
    // A tile selected in the main view wins over the second screen. If the main view's panel is of
    // another class, the request ends there and the second screen is not tried. A non-null tile
    // also proves that MainView() is not null.
    if (SelectedMainTile()) {
        CTalvoraView* view = MainView();
        if (auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(view->m_pControlPanel))
            panel->GoToPreset(nPreset, nSpeed);
    } else if (SelectedDualTile()) {
        m_pDualScreen->GoToPreset(nPreset, nSpeed);
    }
}

void CMainFrame::ShowAlarmControl(const tagAlarmControlRequest* pRequest) {
    CDialogAlarmControl* station = GetAlarmControl();
    if (!station || !pRequest) return;
    // The flag is cleared and the alarm set before the window is shown, so the station does not
    // appear with the preceding alarm.
    _bAlarmControlFromHistory = 0;
    station->SetAlarm(pRequest);
    station->ShowWindow(SW_SHOW);
    station->ExpandDetailPanel();
}

void CMainFrame::UpdateAlarmControl(const tagAlarmControlRequest* pRequest) {
    // Unlike ShowAlarmControl, this neither shows the window nor touches the history flag.
    if (CDialogAlarmControl* station = GetAlarmControl()) station->UpdateAlarm(pRequest);
}

LRESULT CMainFrame::OnOptionsRequest(WPARAM, LPARAM) {
    const CString title = Str(IDS_OPTIONS);
    // DoModal runs its own message loop, so a second request can arrive while the sheet is open;
    // finding a window with the title ends it. FindWindow looks at the top-level windows of all
    // programs, so a foreign window with the same title ends the request too.
    if (::FindWindow(nullptr, title)) return 0;
    SetForegroundWindow();
    BringWindowToTop();
    ShowWindow(SW_SHOW);
    auto* sheet = new CDialogPropertySheetFilter;
    sheet->SetStartPage(title, Str(IDS_INSTANT_PLAYBACK), "", "");
    // Blocks until the user closes the sheet, so the delete below comes after its window is gone.
    sheet->DoModal();
    delete sheet;
    return 0;
}

// ---- keyboard PTZ ----------------------------------------------------------------------------

namespace {

struct KeyButton {
    UINT vk, id;
};
// The PTZ button that shows a key's state.
const KeyButton kKeyButtons[] = {{VK_LEFT, 1217}, {VK_RIGHT, 1219},    {VK_DOWN, 1221},   {VK_UP, 1215},
                                 {VK_ADD, 1233},  {VK_SUBTRACT, 1234}, {VK_DIVIDE, 1231}, {VK_MULTIPLY, 1232}};

// The ten keypad codes are consecutive. With Num Lock off the keypad sends arrow and navigation
// codes instead, so its 4 key then arrives as VK_LEFT and takes the button path.
bool IsKeypadDigit(UINT vk) { return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9; }

}  // namespace

// The result is a permission as much as a display state: HandlePtzKeyMessage sends the command
// only on TRUE. A disabled button or preset list therefore blocks the matching keys.
BOOL ShowPtzKeyState(UINT nVirtKey, BOOL bKeyDown) {
    if (!_pMainFrame) return FALSE;
    CDialogPTZControl* window = _pMainFrame->GetPtzControl();
    CDialogDockWindow7* pane = _pMainFrame->GetPtzPane();
    const bool useWindow = Visible(window);
    // Digits have no button to repaint; the preset list stands in for it, and the key is allowed
    // while that list is enabled.
    if (IsKeypadDigit(nVirtKey)) {
        CComboBox* combo = useWindow ? &window->GetPresetCombo() : pane ? &pane->GetPresetCombo() : nullptr;
        return combo && combo->GetSafeHwnd() && combo->IsWindowEnabled();
    }
    UINT id = 0;
    for (const KeyButton& k : kKeyButtons)
        if (k.vk == nVirtKey) id = k.id;
    // Zero marks a key that has no button in the table.
    if (!id) return FALSE;
    // The floating window's button is used when that window is visible, otherwise the docked
    // pane's.
    CBitmapButton* button = useWindow ? window->GetPtzButton(id) : pane ? pane->GetPtzButton(id) : nullptr;
    if (!button || !button->GetSafeHwnd() || !button->IsWindowEnabled()) return FALSE;
    // The result is used without a test, so each id in kKeyButtons needs an entry in the bitmap
    // table.
    const PtzButtonBitmaps* b = FindPtzButtonBitmaps(id);
    // The button is not really pushed by a key. Swapping the normal and pressed images makes its
    // resting state look pressed until the key-up call swaps them back. The focus image 0 means
    // none.
    if (bKeyDown) LoadButtonBitmaps(button, b->nPressed, b->nNormal, 0, b->nDisabled);
    else LoadButtonBitmaps(button, b->nNormal, b->nPressed, 0, b->nDisabled);
    button->Invalidate();
    return TRUE;
}

void SendKeyPtzCommand(int nCommand, int nArgument, int nSpeed, CWndMonitor* pMonitor, CComboBox* pPresetCombo) {
    if (!_pMainFrame || !pMonitor) return;
    // Both records live on this stack frame. That works because SendMessage returns only after the
    // handler has finished; a posted message would carry dangling pointers.
    tagMonitorCommandInfo rec{};
    rec.nType = MONITOR_CMD_PTZ;
    // The grid of the tile's wall (the main view's or the second screen's).
    rec.nSelector = pMonitor->m_nOwnerKind == GRID_SECOND ? GRID_SECOND : GRID_MAIN;
    rec.SetBlock(pMonitor->m_info);
    tagPTZCommandParam param{pMonitor->m_info.lMonitorKey, nCommand, nArgument, nSpeed};
    _pMainFrame->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&param));
    // For command 21 the argument is also the zero-based row of the preset list, so argument 3
    // selects the fourth row. SetCurSel raises no selection notification, so the change does not
    // come back as a user choice.
    if (nCommand == 21 && pPresetCombo && pPresetCombo->GetSafeHwnd()) pPresetCombo->SetCurSel(nArgument);
}

int HandlePtzKeyMessage(MSG* pMsg) {
    // Zero means the message is left to the caller, 1 that it was taken. Past the early checks the
    // result is 1 even for keys without a PTZ meaning.
    if (!pMsg || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP)) return 0;
    // Only permanently mapped windows are wanted, because the pointer is compared with the view,
    // the second screen and the PTZ window. A key for a child control has another target and
    // matches none of the three.
    CWnd* target = CWnd::FromHandlePermanent(pMsg->hwnd);
    if (!target || !_pMainFrame) return 0;
    CTalvoraView* view = MainView();
    CDialogPTZControl* window = _pMainFrame->GetPtzControl();
    CDialogDualScreen* dual = _pMainFrame->m_pDualScreen;
    CWndMonitor* tile = nullptr;
    bool fullScreen = false, windowControls = false;
    const bool fromView = view && target == view;
    const bool fromDual = dual && target == dual;
    const bool fromWindow = window && target == window;
    if (fromView) {
        tile = SelectedMainTile();
        // Both flags need a selected tile, so without one Escape does not leave full screen here.
        fullScreen = windowControls = tile && view->m_bFullScreen;
    } else if (fromDual) {
        tile = SelectedDualTile();
        fullScreen = windowControls = tile && dual->m_bFullScreen;
    } else if (fromWindow) {
        // The main view's selected tile first, then the second screen's.
        tile = SelectedMainTile();
        if (!tile) tile = SelectedDualTile();
        // Without a tile the PTZ window keeps its keys for its ordinary dialog handling.
        if (!tile) return 0;
        // Keys in the window use its own slider and list; Escape hides
        // windows only in full screen, so the window's own keys close nothing.
        windowControls = true;
        // Full screen is read from the main view even when the tile came from the second screen,
        // and Escape then goes to the main view's panel.
        fullScreen = view && view->m_bFullScreen;
    }
    // The docked PTZ pane is hidden in full screen: the window's controls then.
    CDialogDockWindow7* pane = _pMainFrame->GetPtzPane();
    CBitmapSlider* slider = nullptr;
    CComboBox* combo = nullptr;
    // Without the PTZ window, the docked pane's controls serve in full screen too.
    if (windowControls && window) {
        slider = &window->GetSpeedSlider();
        combo = &window->GetPresetCombo();
    } else if (pane) {
        slider = &pane->GetSpeedSlider();
        combo = &pane->GetPresetCombo();
    }
    const bool down = pMsg->message == WM_KEYDOWN;
    // Bit 30 tells that the key was already down, so holding an arrow sends one command and its
    // release the next. Only key-down is tested, because the bit is always set on key-up.
    if (down && (pMsg->lParam & (1 << 30))) return 1;  // a key repeat
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    if (down && vk == VK_ESCAPE && fullScreen) {
        if (Visible(window)) window->ShowWindow(SW_HIDE);
        if (CDialogVideoOptions* video = _pMainFrame->GetVideoOptions(); Visible(video)) video->ShowWindow(SW_HIDE);
        if (CDialogDigitalZoom* zoom = _pMainFrame->m_pDigitalZoom; Visible(zoom)) zoom->ShowWindow(SW_HIDE);
        // Full screen off: the second screen's own, or the main view's panel button.
        if (fromDual) dual->SendMessage(WM_COMMAND, CDialogDualScreen::IDC_FULLSCREEN, 0);
        else if (view && view->m_pControlPanel && view->m_pControlPanel->GetSafeHwnd())
            view->m_pControlPanel->SendMessage(WM_COMMAND, 1122, 0);
        return 1;
    }
    int command = 0, argument = 0;
    // The order matters: only a mapped key may repaint a button, and only an allowed one is sent.
    // Without a tile the button still changes, but no command goes out.
    if (MapKeyToPtzCommand(vk, down, &command, &argument) && ShowPtzKeyState(vk, down)) {
        const int speed = slider && slider->GetSafeHwnd() ? slider->GetPos() : 0;
        if (tile) SendKeyPtzCommand(command, argument, speed, tile, combo);
    }
    return 1;
}

// ---- dialogs ----------------------------------------------------------------------------------

void RelayToolTip(MSG* pMsg, CWnd* pDialog, CWnd** ppControls, int nCount, CToolTipCtrl* pToolTip) {
    if (!pMsg || !pDialog || !pToolTip || !pToolTip->GetSafeHwnd()) return;
    // The handle and the point are kept because the caller's MSG is changed below only for the
    // tooltip; both are put back at the end so that later dispatching sees the original message.
    const HWND keptWnd = pMsg->hwnd;
    const LPARAM keptPoint = pMsg->lParam;
    // A mouse move that reached the dialog itself (over a disabled control)
    // counts as a move over the first listed control under the cursor.
    if (pMsg->message == WM_MOUSEMOVE && pMsg->hwnd == pDialog->GetSafeHwnd()) {
        // Client coordinates are signed 16-bit values. An x of -5 arrives as 65531 and the cast to
        // short turns it back into -5.
        POINT pt{static_cast<short>(LOWORD(pMsg->lParam)), static_cast<short>(HIWORD(pMsg->lParam))};
        pDialog->ClientToScreen(&pt);
        for (int i = 0; ppControls && i < nCount; ++i) {
            CWnd* c = ppControls[i];
            if (!c || !c->GetSafeHwnd()) continue;
            CRect r;
            c->GetWindowRect(&r);
            // The rectangles are in screen coordinates, hence the converted point. Where controls
            // overlap, the first in the list wins.
            if (!r.PtInRect(pt)) continue;
            POINT local = pt;
            c->ScreenToClient(&local);
            pMsg->hwnd = c->GetSafeHwnd();
            // The tooltip matches its tools by window and point, so the point must be relative to
            // the control that now stands as the receiver.
            pMsg->lParam = MAKELPARAM(local.x, local.y);
            break;
        }
    }
    pToolTip->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
    pToolTip->SendMessage(TTM_ACTIVATE, TRUE, 0);
    pMsg->hwnd = keptWnd;
    pMsg->lParam = keptPoint;
}

BOOL LoadButtonBitmaps(CBitmapButton* pButton, UINT nNormal, UINT nSelected, UINT nFocus, UINT nDisabled) {
    // A null button gives FALSE, so callers may pass a failed lookup.
    return pButton ? pButton->LoadBitmaps(nNormal, nSelected, nFocus, nDisabled) : FALSE;
}
