// The main frame's windowed side: bars, menus, splash, tray, the close
// request, the lock and the placement bookkeeping.
#include <shell/MainFrame.h>

#include <shell/BitmapButtons.h>
#include <shell/ControlBars.h>
#include <shell/DialogLogin.h>
#include <shell/Programs.h>
#include <shell/ScreenConfig.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>
#include <shell/resource_images.h>

#include <journal/ADOHistory.h>
#include <shell/Helpers.h>
#include <uictrls/bcmenu.h>
#include <uictrls/notifier.h>
#include <uictrls/splash.h>
#include <uictrls/truecolortoolbar.h>
#include <panes/DialogMonitorControlPanel.h>
#include <panes/DialogDualScreen.h>
#include <panes/DialogWaiting.h>
#include <videowall/TalvoraView.h>

#include <zyvcommon/Console.h>

#include <mfc/monitor.h>

#include <cstdio>
#include <memory>
#include <vector>

extern CString _strInstallFolder;

// Everything the frame owns on screen, held behind m_pParts. OnCreateFrame makes it and
// ReleaseFrameParts deletes it. The panes are members of their bars, so a pointer from
// GetSitesPane and its siblings points into this object and is invalid once it is deleted.
struct CMainFrame::CFrameParts {
    CTrueColorToolBar toolBar;
    CLogoButton logo;
    CControlBar1 bar1;
    CControlBar2 bar2;
    CControlBar3 bar3;
    CControlBar4 bar4;
    CControlBar5 bar5;
    CControlBar7 bar7;
    CControlBarFavorite barFavorite;
    // Null when the box could not be created; ShowWaitingBox and HideWaitingBox then do nothing.
    std::unique_ptr<CDialogWaiting> waiting;
    std::unique_ptr<CSplashScreenEx> splash;
    CTaskbarNotifier notifier;
    BOOL notifierMade = FALSE;
    // Given to the toolbar by WM_SETFONT, which does not copy the font, so it has to stay alive
    // while the toolbar uses it.
    CFont font;
    // The splash text's step (0..2) and whether the splash is up.
    int splashStep = 0;
    BOOL splashShown = FALSE;
    CString splashText;
    // The tray icon (where the desktop has a tray) and the last pop-up text.
    BOOL trayIcon = FALSE;
    CString lastTrayText;
    // Full screen: what is put back when it ends.
    HMENU keptMenu = nullptr;
    CRect fullScreenRect;
    BOOL fullScreenWasZoomed = FALSE;
    // The bars that full screen itself hid, so that bars the user had already closed do not appear
    // when it ends.
    std::vector<CControlBar*> hiddenBars;
    // The placement saved at the lock.
    CRect lockRect;
    BOOL lockWasZoomed = FALSE;
};

namespace {

// The record of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED.
struct FrameWindowPos {
    // The order and types of the fields follow the Win32 WINDOWPOS, because OnWindowPosChangingMsg
    // casts lParam straight to this type.
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};

// A missing string resource gives an empty string, as the result of LoadString is not passed on.
CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

}  // namespace

// This and the accessors below return null before OnCreateFrame and after ReleaseFrameParts. A
// non-null result does not prove that the pane's window exists, so callers that need the window
// check its handle as well.
CDialogDockWindow1* CMainFrame::GetSitesPane() const { return m_pParts ? &m_pParts->bar1.m_wndPane : nullptr; }
CDialogDockWindowFavorite* CMainFrame::GetFavoritePane() const {
    return m_pParts ? &m_pParts->barFavorite.m_wndPane : nullptr;
}
CDialogDockWindow2* CMainFrame::GetAlarmPane() const { return m_pParts ? &m_pParts->bar2.m_wndPane : nullptr; }
CDialogDockWindow3* CMainFrame::GetEventsPane() const { return m_pParts ? &m_pParts->bar3.m_wndPane : nullptr; }
CDialogDockWindow4* CMainFrame::GetStatusPane() const { return m_pParts ? &m_pParts->bar4.m_wndPane : nullptr; }
CDialogDockWindow5* CMainFrame::GetPopupPane() const { return m_pParts ? &m_pParts->bar5.m_wndPane : nullptr; }
CDialogDockWindow7* CMainFrame::GetPtzPane() const { return m_pParts ? &m_pParts->bar7.m_wndPane : nullptr; }
CToolBar* CMainFrame::GetToolBar() const { return m_pParts ? &m_pParts->toolBar : nullptr; }

// Maps a View command to its bar. The favourites bar has no case here, so no command leads to it
// and unknown commands give null.
CControlBar* CMainFrame::GetPaneBar(UINT nCommand) const {
    if (!m_pParts) return nullptr;
    switch (nCommand) {
    case ID_VIEW_SITES: return &m_pParts->bar1;
    case ID_VIEW_ALARMS: return &m_pParts->bar2;
    case ID_VIEW_EVENTS: return &m_pParts->bar3;
    case ID_VIEW_STATUS: return &m_pParts->bar4;
    case ID_VIEW_POPUP: return &m_pParts->bar5;
    case ID_VIEW_PTZ: return &m_pParts->bar7;
    default: return nullptr;
    }
}

// Builds the bars, the logo, the waiting box, the notifier and the tray icon, then publishes the
// frame through _pMainFrame and _pEventRouter. It returns -1 when the toolbar or a docking bar
// cannot be created; failures of the waiting box, the notifier or the tray icon are tolerated.
int CMainFrame::OnCreateFrame() {
    if (!m_pParts) m_pParts = new CFrameParts;
    CFrameParts& p = *m_pParts;
    if (!p.font.GetSafeHandle()) {
        LOGFONT lf{};
        lf.lfHeight = 13;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
        p.font.CreateFontIndirect(&lf);
    }
    // 2. The bar-state section.
    m_strBarStateSection.Format("%s", "Bar State");
    // 3. Toolbar, with its true-colour pictures (24 pixels a button; the hot
    // buttons show the normal pictures, the disabled ones the greyed strip).
    if (!p.toolBar.CreateEx(this, TBSTYLE_FLAT,
                            WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                            CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !p.toolBar.LoadToolBar(IDR_MENU_TOOLBAR))
        return -1;
    p.toolBar.SetWindowText("Menu Toolbar");
    p.toolBar.LoadTrueColorToolBar(24, IDB_TOOLBAR_TRUECOLOR, IDB_TOOLBAR_TRUECOLOR, IDB_TOOLBAR_DISABLED);
    // Each button shows its tooltip text (the part of its prompt after the line feed).
    for (int i = 0; i < p.toolBar.GetCount(); ++i) {
        UINT id = p.toolBar.GetItemID(i);
        if (id == ID_SEPARATOR) continue;
        CString prompt = Str(id);
        // A prompt such as "Show the site list\nSites" labels the button "Sites"; a prompt without
        // a line feed leaves the button's text alone.
        int lf = prompt.Find('\n');
        if (lf >= 0) p.toolBar.SetButtonText(i, prompt.Mid(lf + 1));
    }
    // 4. Docking bars.
    struct BarDef {
        CPaneBar* bar;
        // A string resource id; 0 gives the bar an empty caption.
        UINT title;
        UINT id;
        BOOL gripper;
        CSize h, v, f;
    } bars[] = {
        {&p.bar1, IDS_BAR_SITES, 1, TRUE, {150, 150}, {172, 172}, {250, 500}},
        {&p.bar2, IDS_BAR_ALARMS, 2, TRUE, {150, 150}, {200, 200}, {1000, 200}},
        {&p.bar3, IDS_BAR_EVENTS, 3, TRUE, {150, 150}, {200, 200}, {750, 200}},
        {&p.bar4, 0, 4, FALSE, {37, 37}, {37, 37}, {750, 40}},
        {&p.bar5, IDS_BAR_POPUP, 5, TRUE, {150, 150}, {172, 172}, {250, 500}},
        {&p.bar7, IDS_BAR_PTZ, 7, TRUE, {170, 170}, {192, 192}, {250, 500}},
        // The favourites, under the sites pane; its title is the tree's root text.
        {&p.barFavorite, 805, 8, TRUE, {150, 150}, {172, 172}, {250, 500}},
    };
    for (auto& b : bars) {
        // One bar that fails ends the creation of the frame, since the docking below takes all of
        // them as made.
        if (!b.bar->Create(b.title ? Str(b.title).GetString() : "", this, b.id, WS_CHILD | WS_VISIBLE | CBRS_TOP,
                           b.gripper, b.h, b.v, b.f))
            return -1;
        b.bar->SetBarStyle(b.bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        b.bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    p.toolBar.EnableDocking(CBRS_ALIGN_ANY);
    // Both the bars and the frame must have docking enabled before the first DockControlBar call.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&p.toolBar);
    DockControlBar(&p.bar1, AFX_IDW_DOCKBAR_LEFT);
    // Docked after the sites bar on the same side, which the order of these calls decides.
    DockControlBar(&p.barFavorite, AFX_IDW_DOCKBAR_LEFT);
    DockControlBar(&p.bar5, AFX_IDW_DOCKBAR_RIGHT);
    // The alarm rectangle ends at x = 100, where the event rectangle begins, so the two bars share
    // the bottom side with the alarms on the left.
    CRect alarmRect(0, 200, 100, 1000), eventRect(100, 200, 1000, 1000);
    DockControlBar(&p.bar2, AFX_IDW_DOCKBAR_BOTTOM, &alarmRect);
    DockControlBar(&p.bar3, AFX_IDW_DOCKBAR_BOTTOM, &eventRect);
    DockControlBar(&p.bar7, AFX_IDW_DOCKBAR_RIGHT);
    DockControlBar(&p.bar4, AFX_IDW_DOCKBAR_BOTTOM);
    // The alarm and pop-up bars start hidden. The last FALSE makes the change at once instead of
    // delaying it.
    ShowControlBar(&p.bar2, FALSE, FALSE);
    ShowControlBar(&p.bar5, FALSE, FALSE);
    // 5.
    p.toolBar.SendMessage(WM_SETFONT, (WPARAM)p.font.GetSafeHandle(), TRUE);
    // 6. The logo at the right end of the top dock bar. This frame lays its
    // bars out itself and has no dock-bar windows: the toolbar docked at the
    // top stands where that bar would.
    if (!p.logo.GetSafeHwnd()) {
        CWnd* top = GetDlgItem(AFX_IDW_DOCKBAR_TOP);
        p.logo.CreateOn(top ? top : &p.toolBar, IDC_LOGO, IDB_LOGO, IDB_LOGO_SELECTED);
    }
    // 7. The waiting box (the other hidden windows belong to their panes' subsystems).
    if (!p.waiting) {
        p.waiting = std::make_unique<CDialogWaiting>(this);
        if (p.waiting->CreateBox()) p.waiting->ShowWindow(SW_HIDE);
        else p.waiting.reset();
    }
    // 10-11. Published; the pop-up notifier and the tray.
    _pMainFrame = this;
    CreateTaskbarNotifier();
    if (zyv::TrayAvailable()) {
        NOTIFYICONDATA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = m_hWnd;
        // The window handle together with this id identifies the icon; ShowTrayNotification and
        // DestroyFrameParts must use the same pair to change or remove it.
        nid.uID = 1;
        nid.uFlags = NIF_TIP;
        std::snprintf(nid.szTip, sizeof nid.szTip, "%s", _strAppTitle.GetString());
        p.trayIcon = Shell_NotifyIcon(NIM_ADD, &nid);
    }
    // 15.
    _pEventRouter = this;
    m_strInstallFolder = _strInstallFolder;
    if (CDialogDockWindow4* status = GetStatusPane()) status->ShowUserName(_UserInfo.UserName, _UserGroupInfo.Name);
    RecalcLayout();
    return 0;
}

// TRUE lets the close go on. While locked the answer is FALSE even when the login succeeds, so the
// user has to ask for the close again.
BOOL CMainFrame::OnCloseFrame() {
    // A close request while locked is an unlock attempt, not a close; the
    // frame's threads go on running as before.
    if (_bProgramLocked) {
        LoginAfterLock();
        return FALSE;
    }
    m_bClosing = TRUE;
    return TRUE;
}

// Winds the frame down while its parts still exist: it saves the bar layout, writes the logoff row
// and removes the tray icon. The parts object itself stays until ReleaseFrameParts, so the pane
// accessors keep working in between.
void CMainFrame::DestroyFrameParts() {
    if (!m_pParts) return;
    CTalvoraApp* app = TalvoraApp();
    if (m_pParts->waiting) {
        m_pParts->waiting->ShowWaiting(6);
        // While this is 1 ArmConnectWait refuses, so no new connect wait starts during the
        // shutdown. It is cleared at the end.
        if (app) app->m_bWaitingDlgShow = 1;
    }
    m_bClosing = TRUE;
    // The bar layout, unless the frame is in full screen.
    if (!m_bNoSaveBarState) CSizingControlBar::GlobalSaveState(this, m_strBarStateSection);
    // The logoff row of the journal.
    if (const CString current = GetHistoryFileName(); !current.IsEmpty()) {
        CADOHistory history;
        history.SetFolder(_strDataFolder);
        CADODataBase data;
        // The row is written only if the journal file opens; Close runs in either case.
        if (history.OpenDataFile(data, current))
            history.InsertLogon(data, _UserInfo.UserID, _UserInfo.UserGroupID, kLogoff);
        data.Close();
    }
    if (m_pParts->trayIcon) {
        NOTIFYICONDATA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = m_hWnd;
        nid.uID = 1;
        Shell_NotifyIcon(NIM_DELETE, &nid);
        m_pParts->trayIcon = FALSE;
    }
    if (m_pParts->waiting) {
        m_pParts->waiting->HideWaiting();
        m_pParts->waiting->DestroyWindow();
        // With the pointer null, later calls of ShowWaitingBox have no effect.
        m_pParts->waiting.reset();
    }
    if (app) app->m_bWaitingDlgShow = 0;
}

void CMainFrame::ShowWaitingBox(int nKind) {
    if (m_pParts && m_pParts->waiting && m_pParts->waiting->GetSafeHwnd()) m_pParts->waiting->ShowWaiting(nKind);
}

void CMainFrame::HideWaitingBox() {
    if (m_pParts && m_pParts->waiting && m_pParts->waiting->GetSafeHwnd()) m_pParts->waiting->HideWaiting();
}

// ---- splash ------------------------------------------------------------------------------

void CMainFrame::ShowSplash() {
    if (!m_pParts) return;
    CTalvoraApp* app = TalvoraApp();
    // Loaded first because the version and model texts are read from the application when the
    // splash is created.
    if (app) app->LoadProductInfo();
    CString loading = Str(IDS_LOADING);
    // The splash is created once; a later call applies the same look and shows it again. After a
    // failed Create the pointer is reset, so the next call tries afresh.
    if (!m_pParts->splash) {
        m_pParts->splash = std::make_unique<CSplashScreenEx>();
        CString version = "Ver.";
        if (app) version += app->m_strProduct;
        if (!m_pParts->splash->Create(this, loading + " ...", version, app ? app->m_strModel.GetString() : "")) {
            m_pParts->splash.reset();
            return;
        }
    }
    CSplashScreenEx& s = *m_pParts->splash;
    s.SetBitmap(IDB_SPLASH, 255, 0, 255);
    s.SetTextFont("Arial", 70, CSS_TEXT_NORMAL);
    s.SetTextRect(CRect(230, 269, 354, 283), CRect(375, 28, 499, 20), CRect(375, 8, 499, 20));
    s.SetTextColor(0x646464, 0xFFFFFF, 0xFFFFFF);
    s.SetTextFormat(0x26, 0x24);
    s.Show();
    m_pParts->splashShown = TRUE;
}

// Each call shows the next of three texts, with one, two and then three dots. From step 2 the next
// is (2 + 1) % 3 = 0, so the index stays within kDots. The step moves on even while no splash is
// up.
void CMainFrame::AdvanceSplash() {
    if (!m_pParts) return;
    static const char* const kDots[] = {" .", " ..", " ..."};
    m_pParts->splashText = Str(IDS_LOADING) + kDots[m_pParts->splashStep];
    m_pParts->splashStep = (m_pParts->splashStep + 1) % 3;
    // The text moves on without holding start-up up.
    if (m_pParts->splash && m_pParts->splashShown) m_pParts->splash->SetText(m_pParts->splashText);
}

// The splash object is kept, so ShowSplash can bring it back without creating it again.
void CMainFrame::HideSplash() {
    if (!m_pParts) return;
    if (m_pParts->splash) m_pParts->splash->Hide();
    m_pParts->splashShown = FALSE;
}

void CMainFrame::CreateTaskbarNotifier() {
    if (!m_pParts || m_pParts->notifierMade) return;
    CTaskbarNotifier& n = m_pParts->notifier;
    if (!n.Create(this)) return;
    // Set only after Create has succeeded, so a failed attempt can be repeated and
    // ShowTrayNotification leaves an uncreated notifier alone.
    m_pParts->notifierMade = TRUE;
    n.SetSkin(854, -1, -1, -1);
    n.SetTextFont("Arial", 90, 0, 4);
    n.SetTextColor(0, 0xC80000);
    n.SetTextRect(CRect(5, 60, 200 - 10, 120 - 10));
}

CString CMainFrame::LastTrayNotification() const { return m_pParts ? m_pParts->lastTrayText : CString(); }

// Shows the text in the notifier and as a tray balloon, each only if it exists. The text is
// remembered before either is tried, so LastTrayNotification returns it even when neither can show
// it. Empty and null texts are ignored and leave the last one in place.
void CMainFrame::ShowTrayNotification(LPCTSTR lpszText) {
    if (!lpszText || !*lpszText || !m_pParts) return;
    m_pParts->lastTrayText = lpszText;
    if (m_pParts->notifierMade) m_pParts->notifier.Show(lpszText, 500, 3000, 500);
    if (m_pParts->trayIcon) {
        NOTIFYICONDATA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = m_hWnd;
        nid.uID = 1;
        nid.uFlags = NIF_INFO;
        nid.uTimeout = 3000;
        // A longer text is cut to the size of the field and still ends in a null.
        std::snprintf(nid.szInfo, sizeof nid.szInfo, "%s", lpszText);
        std::snprintf(nid.szInfoTitle, sizeof nid.szInfoTitle, "%s", _strAppTitle.GetString());
        Shell_NotifyIcon(NIM_MODIFY, &nid);
    }
}

// ---- menus -------------------------------------------------------------------------------

HMENU CMainFrame::NewDefaultMenu() {
    BCMenu menu;
    if (!menu.LoadMenu(IDR_MAINFRAME)) return nullptr;
    menu.LoadToolbar(IDR_LIVEVIEW);
    menu.SetIconSize(16, 16);
    // Pairs of a menu command and the image it gets.
    static const UINT kImages[][2] = {{32843, 330}, {32844, 329},  {32837, 328}, {32788, 332},
                                      {32834, 325}, {33160, 1092}, {32791, 331}, {33169, 1141},
                                      {33015, 921}, {33019, 952},  {33051, 956}, {33030, 951}};
    for (const auto& m : kImages) menu.ModifyODMenu(nullptr, m[0], (int)m[1]);
    // Detach keeps the handle alive when the local BCMenu is destroyed; the menu then belongs to
    // the caller. LoadTemplateMenu hands its menus out the same way.
    return menu.Detach();
}

namespace {
HMENU LoadTemplateMenu(UINT nID) {
    BCMenu menu;
    if (!menu.LoadMenu(nID)) return nullptr;
    menu.LoadToolbar(IDR_LIVEVIEW);
    return menu.Detach();
}
}  // namespace

HMENU CMainFrame::NewLiveViewMenu() { return LoadTemplateMenu(IDR_LIVEVIEW_MENU); }
HMENU CMainFrame::NewPlaybackMenu() { return LoadTemplateMenu(IDR_PLAYBACKVIEW); }
HMENU CMainFrame::NewConfigMenu() { return LoadTemplateMenu(IDR_CONFIGVIEW); }

void CMainFrame::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS) {
    HMENU menu = m_hWnd ? ::GetMenu(m_hWnd) : nullptr;
    if (lpMIS && lpMIS->CtlType == ODT_MENU && menu && BCMenu::IsMenu(menu)) {
        BCMenu measure;
        // The local object borrows the frame's live menu just for the measuring. Without the
        // Detach below, its destructor would destroy the menu in use.
        measure.Attach(menu);
        measure.SetIconSize(16, 16);
        measure.MeasureItem(lpMIS);
        measure.Detach();
        return;
    }
    Default();
}

// Shortcuts of owner-drawn menus are looked up by BCMenu; other menus get the default handling.
LRESULT CMainFrame::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) {
    if (BCMenu::IsMenu(pMenu)) return BCMenu::FindKeyboardShortcut(nChar, nFlags, pMenu);
    return Default();
}

LRESULT CMainFrame::OnInitMenuPopupMsg(WPARAM wParam, LPARAM lParam) {
    // The base class goes first so that it can update the state of the items before BCMenu works
    // on the popup.
    LRESULT r = CMDIFrameWnd::OnInitMenuPopup(wParam, lParam);
    CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    // Not for the system menu.
    if (!HIWORD(lParam) && BCMenu::IsMenu(popup)) BCMenu::UpdateMenu(popup);
    return r;
}

// ---- start-up steps run on the frame ------------------------------------------------------

void CMainFrame::OpenMainView() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // Documents still open are closed first, so the live view opened below is the one that
    // MDIGetActive is expected to return.
    app->CloseAllDocuments(FALSE);
    CTalvoraApp* tapp = TalvoraApp();
    CDocTemplate* live = tapp ? (CDocTemplate*)tapp->m_pLiveViewTemplate : nullptr;
    CDocument* doc = live ? live->OpenDocumentFile(nullptr) : nullptr;
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    if (!doc || !child) return;
    if (!maximized) MDIMaximize(child);
    // Windows adds the title of a maximised child to the frame's caption; empty titles keep it
    // out.
    child->SetWindowText("");
    doc->SetTitle("");
    m_pMainView = child->GetActiveView();
}

void CMainFrame::ResetMonitorSelection() {
    // The main grid holds the selection, on its first tile; the second
    // screen's is cleared.
    m_nSelectedGrid = 1;
    m_nSelectedTile = 0;
    SetSelectedMonitor(GRID_MAIN, 0);
}

void CMainFrame::RestoreFramePlacement() {
    SetWindowPlacement(&_wpMainFrame);
    CSizingControlBar::GlobalLoadState(this, m_strBarStateSection);
    RecalcLayout();
    // Set last: until then OnWindowPosChangedMsg returns before it touches _wpMainFrame, so the
    // window moves of start-up do not overwrite the stored placement.
    m_bPlacementRestored = TRUE;
}

// ---- lock ----------------------------------------------------------------------------------

void CMainFrame::LockFrame() {
    // Set before any window changes, because the close and position handlers test it to decide
    // whether a login is needed.
    _bProgramLocked = 1;
    // The second screen leaves full screen first (remembered) and hides.
    if (IsDualScreenVisible()) {
        if (m_pDualScreen->m_bFullScreen) {
            m_pDualScreen->SetFullScreen(false);
            // Not cleared here, so it survives a failed login that locks the frame again;
            // OnLockWindow clears it for a new lock.
            m_bDualWasFullScreenAtLock = 1;
        }
        m_pDualScreen->ShowWindow(SW_HIDE);
    }
    // A frame that is already minimised keeps the values saved earlier, as its present rectangle
    // and state say nothing about how it should come back.
    if (m_pParts && !IsIconic()) {
        GetWindowRect(&m_pParts->lockRect);
        m_pParts->lockWasZoomed = IsZoomed();
    }
    ShowWindow(SW_MINIMIZE);
}

void CMainFrame::UnlockFrame() {
    // Cleared before ShowWindow, whose position messages would otherwise ask for the login again.
    _bProgramLocked = 0;
    ShowWindow(m_pParts && m_pParts->lockWasZoomed ? SW_SHOWMAXIMIZED : SW_RESTORE);
    // LockFrame hid the second screen, so its visibility cannot be asked here; _bDualScreenShown
    // tells whether it is wanted.
    if (_bDualScreenShown && m_pDualScreen && m_pDualScreen->GetSafeHwnd()) {
        m_pDualScreen->ShowWindow(SW_SHOW);
        if (m_bDualWasFullScreenAtLock) m_pDualScreen->SetFullScreen(true);
    }
    m_bDualWasFullScreenAtLock = 0;
}

// Hides the frame while the login dialog is up. On success the player and the map viewer are told
// first and the frame is unlocked after that; a cancelled login locks it again. Both OnCloseFrame
// and OnWindowPosChangedMsg come here.
void CMainFrame::LoginAfterLock() {
    ShowWindow(SW_HIDE);
    CConsole::Trace("Screen Save Stop !!!!!!!!!!\n");
    CDialogLogin2 login;
    if (login.DoModal() == IDOK) {
        if (_hPlayerWnd) ::SendMessage(_hPlayerWnd, 0x806D, 1, 0);
        if (_hSiteMapWnd) ::SendMessage(_hSiteMapWnd, 0x806D, 1, 0);
        UnlockFrame();
    } else {
        LockFrame();
    }
}

LRESULT CMainFrame::OnLockWindow(WPARAM, LPARAM) {
    m_bDualWasFullScreenAtLock = 0;
    LockFrame();
    for (HWND partner : {_hSiteMapWnd, _hPlayerWnd}) {
        if (!partner) continue;
        ::SendMessage(partner, 0x8066, 0, 0);
    }
    return 0;
}

LRESULT CMainFrame::OnWindowPosChangingMsg(WPARAM, LPARAM lParam) {
    Default();
    auto* pos = reinterpret_cast<const FrameWindowPos*>(lParam);
    // The comparison is exact: flags of 0x8120 give 1, while 0x8121 or a null record gives 0.
    // OnWindowPosChangedMsg reads the result when the change is done.
    m_bRestoringFromMinimized = pos && pos->flags == 0x8120 ? 1 : 0;
    return 0;
}

LRESULT CMainFrame::OnWindowPosChangedMsg(WPARAM, LPARAM) {
    Default();
    if (_bProgramLocked && m_bRestoringFromMinimized) {
        // Cleared before the login, which runs its own message loop and moves the frame; a
        // position message arriving then must not start a second login.
        m_bRestoringFromMinimized = 0;
        LoginAfterLock();
        return 0;
    }
    // Back from minimised: a second screen in full screen fills its monitor again.
    if (m_bRestoringFromMinimized && IsDualScreenVisible() && _bDualScreenFullScreen) m_pDualScreen->SetFullScreen(true);
    if (!m_bPlacementRestored) return 0;
    WINDOWPLACEMENT wp{};
    if (!GetWindowPlacement(&wp)) return 0;
    m_bMinimized = wp.showCmd == SW_SHOWMINIMIZED ? 1 : 0;
    // The placement the frame stores when it closes follows every change,
    // except the full-screen one, which leaves it as it was.
    if (!m_bFrameFullScreen) _wpMainFrame = wp;
    return 0;
}

// Ends the life of the bars and panes. Setting the pointer to null makes the accessors return null
// and a second call harmless.
void CMainFrame::ReleaseFrameParts() {
    delete m_pParts;
    m_pParts = nullptr;
}

// ---- full screen -----------------------------------------------------------------------------

void CMainFrame::SetFullScreen(BOOL bFullScreen) {
    // The values are compared directly, so callers should pass exactly TRUE or FALSE: a 2 would
    // not count as equal to a stored 1.
    if (!m_pParts || !m_hWnd || bFullScreen == m_bFrameFullScreen) return;
    CFrameParts& p = *m_pParts;
    // Set before the window is changed, so that OnWindowPosChangedMsg does not store the
    // full-screen placement.
    m_bFrameFullScreen = bFullScreen;
    m_bNoSaveBarState = bFullScreen;
    // The main view's panel hides its buttons in full screen.
    if (auto* view = dynamic_cast<CTalvoraView*>(m_pMainView))
        if (auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(view->m_pControlPanel))
            panel->ShowPanelControls(!bFullScreen);
    if (bFullScreen) {
        // Taken before the style and size change, as the way back needs the old rectangle and
        // state.
        GetWindowRect(&p.fullScreenRect);
        p.fullScreenWasZoomed = IsZoomed();
        p.hiddenBars.clear();
        for (CControlBar* bar :
             {(CControlBar*)&p.toolBar, (CControlBar*)&p.bar1, (CControlBar*)&p.bar2, (CControlBar*)&p.bar3,
              (CControlBar*)&p.bar4, (CControlBar*)&p.bar5, (CControlBar*)&p.bar7, (CControlBar*)&p.barFavorite}) {
            // Floating bars and bars already hidden are left alone and not recorded.
            if (bar->m_hWnd && bar->IsWindowVisible() && !bar->IsFloating()) {
                ShowControlBar(bar, FALSE, FALSE);
                p.hiddenBars.push_back(bar);
            }
        }
        // SetMenu with null takes the menu off the window without destroying it, so the handle
        // kept here can be put back later.
        p.keptMenu = ::GetMenu(m_hWnd);
        ::SetMenu(m_hWnd, nullptr);
        ModifyStyle(WS_OVERLAPPEDWINDOW, 0);
        ShowWindow(SW_SHOWMAXIMIZED);
    } else {
        ModifyStyle(0, WS_OVERLAPPEDWINDOW);
        ShowWindow(p.fullScreenWasZoomed ? SW_SHOWMAXIMIZED : SW_RESTORE);
        // A frame that was maximised needs no rectangle; otherwise it returns to the one saved on
        // entry.
        if (!p.fullScreenWasZoomed) MoveWindow(&p.fullScreenRect, TRUE);
        for (CControlBar* bar : p.hiddenBars) ShowControlBar(bar, TRUE, FALSE);
        p.hiddenBars.clear();
        if (p.keptMenu) ::SetMenu(m_hWnd, p.keptMenu);
        p.keptMenu = nullptr;
    }
    // The bars, menu and border have changed in both directions, so the layout is worked out again
    // at the end.
    RecalcLayout();
}
