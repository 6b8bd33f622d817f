// The main frame's menu and toolbar commands: the manager dialogs, the pane
// toggles, the lock, help and exit, and the rules that enable them.
#include <alarms/DialogEventView.h>
#include <shell/MainFrame.h>
#include <panes/DialogPanorama.h>
#include <instantviewer/InstantViewer.h>
#include <journal/DialogHistory.h>
#include <shell/Helpers.h>

#include <shell/ControlBars.h>
#include <shell/Programs.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include <admin/DialogChangePassword.h>
#include <admin/DialogPropertySheetFilter.h>
#include <admin/DialogScreenLayoutManager.h>
#include <admin/DialogUserGroupManager.h>
#include <admin/DialogViewRights.h>
#include <alarmconsole/DialogAlarmManager.h>
#include <alarmconsole/DialogChangeEventMode.h>
#include <devices/DialogDVRSetup.h>
#include <devices/DialogDeviceManager.h>
#include <devices/DialogHomepage.h>
#include <devices/DialogSiteManager.h>
#include <maps/DialogMapGroupManager.h>
#include <videowall/TalvoraView.h>

#include <mfc/msgbox.h>
#include <win/registry.h>
#include <win/shellapi.h>
#include <clientdb/inireader.h>
#include <zyvcommon/Console.h>
#include <win/window.h>

#include <vector>

namespace {

CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

// The right of the logged-in user's group a command needs; null for the
// commands any user may run.
const BYTE* RightOf(UINT nID) {
    switch (nID) {
    case ID_DEVICE_MANAGER: return &_UserGroupInfo.SetupDevice;
    case ID_USERGROUP_MANAGER: return &_UserGroupInfo.SetupUserUserGroup;
    case ID_VIEW_USERGROUP_RIGHTS: return &_UserGroupInfo.SetupViewRights;
    case ID_SCREENLAYOUT_MANAGER: return &_UserGroupInfo.SetupViewSet;
    case ID_SITE_MANAGER: return &_UserGroupInfo.SetupSite;
    case ID_MAP_MANAGER: return &_UserGroupInfo.SetupMap;
    case ID_GO_WEBPAGE: return &_UserGroupInfo.SetupGoWebpage;
    case ID_JOURNAL: return &_UserGroupInfo.SetupLogHistory;
    default: return nullptr;
    }
}

// Top-level windows whose title equals the text.
std::vector<HWND> WindowsTitled(const CString& title) {
    struct Ctx {
        const CString* title;
        std::vector<HWND> found;
    } ctx{&title, {}};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(l);
            char text[512] = {};
            GetWindowText(h, text, sizeof text);
            if (*c->title == text) c->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

template <class TDialog>
void RunModal() {
    TDialog* dlg = new TDialog;
    dlg->DoModal();
    delete dlg;
}

}  // namespace

BOOL CMainFrame::HasCommandRight(UINT nID) const {
    const BYTE* right = RightOf(nID);
    return !right || *right != 0;
}

// ---- manager dialogs ---------------------------------------------------------------------

BOOL CMainFrame::ConfirmStopLiveView() {
    if (!HasLiveVideoOnScreen()) return TRUE;
    return ::MessageBox(m_hWnd, Str(IDS_STOP_LIVE_VIEW), _strAppTitle, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

void CMainFrame::NotifyInstantViewers(int nMode) {
    for (HWND h : WindowsTitled(Str(IDS_INSTANT_VIEWER_TITLE))) {
        if (nMode == 0) {
            ::PostMessage(h, WM_CLOSE, 0, 0);
        } else {
            Sleep(100);
            ::PostMessage(h, nMode == 1 ? 0xDDA : 0xDDE, 0, 0);
        }
    }
}

BOOL CMainFrame::OpenEventViewer(const tagPlugInDeviceInfo* pDevice, const tagSmallCameraInfo* pCamera) {
    if (WindowsTitled(Str(IDS_INSTANT_VIEWER_TITLE)).size() >= 4) {
        ::MessageBox(m_hWnd, Str(IDS_MAX_INSTANT_VIEWERS), _strAppTitle, MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    CRunInstantViewer viewer;
    zyv::Utf8CopyToField(viewer.m_szInstallPath, _strInstallPath);
    zyv::Utf8CopyToField(viewer.m_szConnectString, _strSetupDBConnect);
    return viewer.OpenDialogInstantViewer(1, this, pDevice, pCamera, &_SnapshotOptInfo) >= 0;
}

void CMainFrame::PrepareConfiguration() {
    m_bDevicesReloading = TRUE;
    PrepareConfigurationParts();
    // The connections are gone: the event view's tiles are emptied too.
    if (CDialogEventView* view = GetEventView(); view && view->IsWindowVisible()) view->StopAllVideo();
}

void CMainFrame::OnManagerCommand(UINT nID) {
    // A command the group has no right to is refused here as well: a
    // disabled item can still arrive as a command (accelerator, message).
    if (!HasCommandRight(nID)) return;
    if (!ConfirmStopLiveView()) return;
    if (m_pJournal) m_pJournal->ShowWindow(SW_HIDE);
    NotifyInstantViewers(0);
    PrepareConfiguration();
    CTalvoraApp* app = TalvoraApp();
    if (nID == ID_VIEW_USERGROUP_RIGHTS || nID == ID_ALARM_MANAGER) {
        if (!app || !app->ReloadUserSettings(FALSE, FALSE, FALSE)) {
            PostMessage(WM_CLOSE);
            return;
        }
    }
    if (nID == ID_ALARM_MANAGER) {
        bool none = _UserInfo.UserGroupID == kAdministratorsGroupID ? _DeviceCache.empty() : _CameraAccess.empty();
        if (none) {
            ::MessageBox(m_hWnd, Str(IDS_NO_DEVICE), _strAppTitle, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    ++m_nManagerDialogsRun;
    switch (nID) {
    case ID_DEVICE_MANAGER: RunModal<CDialogDeviceManager>(); break;
    case ID_SCREENLAYOUT_MANAGER: RunModal<CDialogScreenLayoutManager>(); break;
    case ID_SITE_MANAGER: RunModal<CDialogSiteManager>(); break;
    case ID_ALARM_MANAGER: RunModal<CDialogAlarmManager>(); break;
    case ID_MAP_MANAGER: RunModal<CDialogMapGroupManager>(); break;
    case ID_USERGROUP_MANAGER: RunModal<CDialogUserGroupManager>(); break;
    case ID_VIEW_USERGROUP_RIGHTS: {
        CDialogViewRights* dlg = new CDialogViewRights;
        dlg->SetOwnerWnd(this);
        dlg->DoModal();
        delete dlg;
        break;
    }
    case ID_CHANGE_PASSWORD: RunModal<CDialogChangePassword>(); break;
    case ID_CHANGE_EVENT_MODE: RunModal<CDialogChangeEventMode>(); break;
    default: break;
    }
    // A failed reload has posted WM_CLOSE; the caches are rebuilt before it is handled.
    ReloadRightsAfterConfiguration();
    ReloadAfterConfigurationParts();
}

void CMainFrame::OnUpdateManagerCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(HasCommandRight(pCmdUI->m_nID)); }
void CMainFrame::OnUpdateRightCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(HasCommandRight(pCmdUI->m_nID)); }
void CMainFrame::OnUpdateAlwaysEnabled(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
void CMainFrame::OnUpdateNoRule(CCmdUI*) {}

// ---- panes -----------------------------------------------------------------------------------

void CMainFrame::OnTogglePane(UINT nID) {
    CControlBar* bar = GetPaneBar(nID);
    if (!bar) return;
    ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
}

void CMainFrame::OnUpdateTogglePane(CCmdUI* pCmdUI) {
    CControlBar* bar = GetPaneBar(pCmdUI->m_nID);
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(bar && bar->IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnNothing() {}

// ---- other commands -----------------------------------------------------------------------------

void CMainFrame::OnProgramLock() { SendMessage(0x4F2, 0, 0); }

void CMainFrame::OnGoWebpage() {
    if (!HasCommandRight(ID_GO_WEBPAGE)) return;
    SendMessage(0x508, 0, 0);
}

void CMainFrame::OnDvrSetup() { SendMessage(0x509, 0, 0); }

LRESULT CMainFrame::OnShowHomepage(WPARAM, LPARAM) {
    RunModal<CDialogHomepage>();
    return 0;
}

LRESULT CMainFrame::OnShowDvrSetup(WPARAM, LPARAM) {
    RunModal<CDialogDVRSetup>();
    return 0;
}

void CMainFrame::OnOpenOptions() {
    SendMessage(0x4E9, 0, 0);
    CDialogPropertySheetFilter* sheet = new CDialogPropertySheetFilter;
    sheet->SetStartPage(Str(IDS_OPTIONS), "", "", "");
    sheet->DoModal();
    delete sheet;
}

void CMainFrame::OnShowJournal() {
    if (!HasCommandRight(ID_JOURNAL)) return;
    ShowJournalTab(0);
}

extern CString _strInstallFolder;

namespace {
// A text of the product edition from the product INI file.
CString ProductSetting(const char* key) {
    CIniReader ini;
    ini.SetFileName(_strInstallFolder + "TalvoraInfo.ini");
    return ini.GetString(key, "TalvoraInfo");
}
}  // namespace

void CMainFrame::OnHelpCommand() {
    HKEY key = nullptr;
    bool reader = false;
    for (const char* path : {"Software\\Adobe\\Adobe Acrobat", "Software\\Adobe\\Acrobat Reader"}) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            reader = true;
            break;
        }
    }
    if (!reader) {
        ::MessageBox(m_hWnd, Str(IDS_NO_PDF_READER), _strAppTitle, MB_OK);
        return;
    }
    // The help document of the product edition, by its bare file name
    // (found from the current folder).
    CString help = ProductSetting("HelpFile");
    if (!help.IsEmpty()) ::ShellExecute(m_hWnd, "open", help, nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainFrame::OnCloseCommand() { SendMessage(WM_CLOSE); }

LRESULT CMainFrame::OnUnlockWindow(WPARAM, LPARAM) {
    // Unlocking takes the password: a bare message from another window only
    // brings the login up.
    if (_bProgramLocked) LoginAfterLock();
    return 0;
}

LRESULT CMainFrame::OnReturnZero(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnLogoClick(WPARAM, LPARAM) {
    // The vendor's home page of the product edition, opened as given.
    CString page = ProductSetting("HomePage");
    if (page.IsEmpty()) {
        CConsole::Trace("CMainFrame::OnLogoClick no home page\n");
        return 0;
    }
    if (!ShellExecuteSucceeded(::ShellExecute(m_hWnd, "open", page, nullptr, nullptr, SW_SHOWNORMAL)))
        CConsole::Trace("CMainFrame::OnLogoClick the home page (%s) cannot be opened\n", page.GetString());
    return 0;
}

// ---- the steps around a manager dialog ---------------------------------------------------------

BOOL CMainFrame::HasLiveVideoOnScreen() {
    for (int grid : {GRID_MAIN, GRID_SECOND})
        if (CMonitorWall* wall = WallOfGrid(grid); wall && wall->HasConnectedMonitor()) return TRUE;
    return FALSE;
}

void CMainFrame::PrepareConfigurationParts() {
    if (CDialogDockWindow1* sites = GetSitesPane()) {
        // The rebuild after the setup window reopens the branches as left.
        sites->m_tree.SaveExpandedState();
        sites->m_bRebuilding = 1;
    }
    // The panorama's cameras go with the connections.
    if (m_pPanorama && m_pPanorama->GetSafeHwnd() && m_pPanorama->IsWindowVisible())
        m_pPanorama->SendMessage(WM_CLOSE, 0, 0);
    CloseAllDeviceConnections();
    // The walls forget their cameras: the frame has closed the connections.
    if (CMonitorWall* view = WallOfGrid(GRID_MAIN)) view->ResetMonitorsForSetup();
    if (IsDualScreenVisible()) WallOfGrid(GRID_SECOND)->ResetMonitorsForSetup();
}

BOOL CMainFrame::ReloadRightsAfterConfiguration() { return ReloadUserRights(); }

void CMainFrame::ReloadAfterConfigurationParts() {
    ReloadAfterConfiguration();
    // What a wall still shows is looked up again in the rebuilt trees.
    for (int grid : {GRID_MAIN, GRID_SECOND})
        if (CMonitorWall* wall = WallOfGrid(grid)) wall->RefreshMonitorsAfterSetup();
    if (CDialogDockWindow4* status = GetStatusPane()) status->ShowUserName(_UserInfo.UserName, _UserGroupInfo.Name);
}

void CMainFrame::OnAppAbout() {
    if (CTalvoraApp* app = TalvoraApp()) app->OnAppAbout();
}
