// Talvora's start-up and shut-down.
#include <shell/Helpers.h>
#include <shell/Talvora.h>

#include <shell/ChildFrame.h>
#include <shell/DialogAbout.h>
#include <shell/DialogFeedback.h>
#include <shell/DialogLogin.h>
#include <shell/MainFrame.h>
#include <shell/Programs.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include "UiScript.h"

#include <videowall/TalvoraDoc.h>
#if __has_include(<videowall/TalvoraView.h>)
#include <videowall/TalvoraView.h>
#define ZYV_LIVE_VIEW_RUNTIME RUNTIME_CLASS(CTalvoraView)
#else
// The video wall's view is not in this build yet: the live view opens empty.
#define ZYV_LIVE_VIEW_RUNTIME RUNTIME_CLASS(CViewConfig)
#endif
#include <videowall/ViewConfig.h>
#include <videowall/ViewPlayback.h>

#include <actionmng/ActionMng.h>
#include <alarms/DialogDockWindow2.h>
#include <clientdb/connect.h>
#include <clientdb/inireader.h>
#include <zyvcommon/Console.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvfeedback/ZyvFeedback.h>

#include <mfc/commctrl.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/files.h>
#include <win/ole.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/roots.h>
#include <win/sync.h>
#include <win/winsock.h>

#include <cstdio>
#include <filesystem>

// ---- process-wide values of start-up (the windowed side) ---------------------
BYTE _bViewRelayout = 0;
int _nRecordingDriveThreshold = 0;
int _nEventDeviceKey = 0;
int _nViewKey = 0;
int _nAlarmKey = 0;
int _nMapKey = 0;
COLORREF _crListColours[4] = {};
int _nPhoneChannelCount = 0;
CString _strInstallFolder;

namespace {

const char kInstallKey[] = "SOFTWARE\\Weskomar\\Weskomar CMS";
const char kPolicyKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

void ShowOkBox(UINT nID) {
    CString text;
    text.LoadString(nID);
    AfxMessageBox(text, MB_OK);
}

}  // namespace

CString CTalvoraApp::LoadInstallDir() {
    char buffer[2049] = {};
    HKEY key = nullptr;
    bool ok = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = 2048;
        ok = RegQueryValueExA(key, "InstallDir", nullptr, &type, (LPBYTE)buffer, &size) == ERROR_SUCCESS &&
             type == REG_SZ && buffer[0];
        RegCloseKey(key);
    }
    // Without the value the installation is the folder the roots give (the
    // program's own, or the isolation root's install folder).
    if (!ok) return CString(zyv::InstallRoot().c_str());
    CString dir(buffer);
    while (!dir.IsEmpty() && (dir.Right(1) == "\\" || dir.Right(1) == "/")) dir = dir.Left(dir.GetLength() - 1);
    return dir;
}

void CTalvoraApp::LoadProductInfo() {
    CIniReader ini;
    ini.SetFileName(_strInstallFolder + "TalvoraInfo.ini");
    m_strProduct = ini.GetString("Product", "Version");
    m_strModel = ini.GetString("Model", "TalvoraInfo");
}

BOOL CTalvoraApp::IsAccountControlOn() {
    // There is no account control on this platform: the check answers as a
    // system on which it is off.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, value = 0, size = sizeof value;
    BOOL on = RegQueryValueExA(key, "EnableLUA", nullptr, &type, (LPBYTE)&value, &size) == ERROR_SUCCESS &&
              type == REG_DWORD && value != 0;
    RegCloseKey(key);
    return on;
}

void CTalvoraApp::CleanTempFolder() {
    std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Temp";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string path = it->path().string();
        if (path.empty()) continue;
        std::error_code rm;
        if (it->is_directory(rm) || !std::filesystem::remove(it->path(), rm) || rm)
            CConsole::Trace("The file (%s) cannot be removed.\n", path.c_str());
    }
}

BOOL CTalvoraApp::KillProcessByName(LPCTSTR lpszName) {
    std::vector<DWORD> ids = zyv::FindProcessesByName(lpszName);
    for (DWORD id : ids) {
        if (id == GetCurrentProcessId()) continue;
        HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
        if (!h) continue;
        TerminateProcess(h, 0);
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        CloseHandle(h);
        break;
    }
    return TRUE;
}

void CTalvoraApp::KillNvrSetupTool() { KillProcessByName("Quorlan.exe"); }

CString CTalvoraApp::GetDataFolderFilePath() { return _strInstallFolder + "BDBFilePath_rsa.dat"; }

void CTalvoraApp::OpenSetupDatabase() {
    BOOL ok = FALSE;
    try {
        ok = m_dbSetup.OpenEx(_strSetupDBConnect, 0);
    } catch (CException* e) {
        e->Delete();
    }
    if (!ok) ShowOkBox(IDS_NO_ODBC_DRIVER);
}

void CTalvoraApp::OpenEventLogDatabase() {
    BOOL ok = FALSE;
    try {
        ok = m_dbEventLog.OpenEx(_strEventLogDBConnect, 0);
    } catch (CException* e) {
        e->Delete();
    }
    if (!ok) ShowOkBox(IDS_NO_ODBC_DRIVER);
}

BOOL CTalvoraApp::InitInstance() {
    // The operator script of the tests (only when a test names one).
    shell::StartUiScript();
    // 1. The account-control check (a supported system here).
    if (IsAccountControlOn()) {
        ShowOkBox(IDS_UAC_ON);
        return FALSE;
    }
    // 2-3. Log system, crash feedback.
    InitializeLogSystem("VMSLog/");
    if (CZyvFeedback* fb = CZyvFeedback::GetInstance(); fb && !fb->IsActive()) fb->Activate();
    // 4. Process-wide values.
    _bViewRelayout = 1;
    _nRecordingDriveThreshold = 5;
    _nEventDeviceKey = 10000;
    _nViewKey = 1;
    _nAlarmKey = 1001;
    // 5-6. Install folder and product texts.
    _strInstallFolder = LoadInstallDir() + "/";
    SetInstallPath(_strInstallFolder);
    LoadProductInfo();
    // 7. Not locked; nobody logged in.
    _bProgramLocked = 0;
    _UserInfo = tagLoginUserInfo();
    _UserInfo.UserID = -1;
    // 8. The database passwords from the installation's settings.
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    for (int i = 0; i < 4; ++i) _strDBPassword[i] = settings.passwords[i].c_str();
    // 9-10.
    CleanTempFolder();
    _nMapKey = 30000;
    // 11. Data folder and connection strings.
    std::string install = _strInstallFolder.GetString();
    clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(
        install, clientdb::ReadDataFolderFile(GetDataFolderFilePath().GetString()), settings);
    _strDataFolder = strings.dataFolder.c_str();
    _strSetupDBConnect = strings.setup.c_str();
    _strEventLogDBConnect = strings.eventLog.c_str();
    // 12. One instance per title.
    _strAppTitle.LoadString(IDS_APP_TITLE);
    zyv::SetMessageBoxCaption(_strAppTitle);
    m_hInstanceMutex = CreateMutex(nullptr, TRUE, _strAppTitle);
    if (m_hInstanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
    // 13. List colours.
    _crListColours[0] = _crListColours[1] = GetSysColor(COLOR_WINDOW);
    _crListColours[2] = 0x808080;
    _crListColours[3] = 0xFFFFFF;
    // 14.
    InitCommonControls();
    CWinApp::InitInstance();
    // 15-16. Sockets and OLE.
    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        ShowOkBox(IDS_SOCKETS_FAILED);
        return FALSE;
    }
    if (FAILED(CoInitializeEx(nullptr, 0))) {
        ShowOkBox(IDS_OLE_FAILED);
        return FALSE;
    }
    // 17. The profile key.
    SetRegistryKey("Local AppWizard-Generated Applications");
    // 18. GDI+.
    Gdiplus::GdiplusStartupInput gdiInput;
    m_bGdiplusStarted = GdiplusStartup(&m_gdiplusToken, &gdiInput, nullptr) == Gdiplus::Ok;
    // 19. Both databases.
    OpenSetupDatabase();
    OpenEventLogDatabase();
    // 20. Login.
    {
        CDialogLogin login;
        if (login.DoModal() != IDOK) return FALSE;
    }
    // 21-22. The user's default site, rights and settings.
    if (CountUserSites(_UserInfo.UserID) == 0) AddDefaultSite(_UserInfo.UserID);
    if (!ReloadUserSettings(TRUE, TRUE, TRUE)) return FALSE;
    // 23. Options with their defaults.
    LoadFontOptions();
    LoadWindowOptions();
    if (!LoadRecordTime(_UserInfo.UserID)) _nRecordTime = 5;
    if (!LoadEventConnectionMode(_UserInfo.UserID)) _nEventConnectionMode = 2;
    LoadEventView();
    if (!LoadDevicePhoneInfo(_UserInfo.UserID)) {
        _strPhoneAreaCode = "02";
        _strPhoneOutsideLine = "7";
        _nDialogicChannelCount = 1;
    }
    CConsole::Trace("1. _nDialogicChannelCount = %d\n", _nDialogicChannelCount);
    // The frame counts the voice channels it opens (_nPhoneChannelCount).
    // 25. The saved screen configuration and window placements.
    LoadWindowPlacements();
    // 26. Document templates.
    m_pLiveViewTemplate = new CMultiDocTemplate(IDR_LIVEVIEW, RUNTIME_CLASS(CTalvoraDoc), RUNTIME_CLASS(CChildFrame),
                                                ZYV_LIVE_VIEW_RUNTIME);
    AddDocTemplate(m_pLiveViewTemplate);
    m_pPlaybackTemplate = new CMultiDocTemplate(IDR_PLAYBACKVIEW, RUNTIME_CLASS(CTalvoraDoc),
                                                RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CViewPlayback));
    AddDocTemplate(m_pPlaybackTemplate);
    m_pConfigTemplate = new CMultiDocTemplate(IDR_CONFIGVIEW, RUNTIME_CLASS(CTalvoraDoc), RUNTIME_CLASS(CChildFrame),
                                              RUNTIME_CLASS(CViewConfig));
    AddDocTemplate(m_pConfigTemplate);
    // 27. The main frame.
    CMainFrame* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    // 28. Feedback handlers.
    if (CZyvFeedback* fb = CSingleTone<CZyvFeedback>::GetInstance()) {
        fb->SetSoftwareInfoHandler(&FeedbackSoftwareInfoHandler, this);
        fb->SetUIHandler(&FeedbackPromptHandler, this);
    }
    // 29-31. Splash, plug-in managers.
    frame->ShowSplash();
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
    dpm->EnableReconnectNoMedia(1);
    dpm->SetReconnectOption(ZYV_RECONNECT | 3);  // every 3 s
    CConsole::Trace("[ %d ] Device-Plugin loaded.\n", dpm->LoadAllDP());
    CActionMng* actions = CSingleTone<CActionMng>::Create();
    CConsole::Trace("[ %d ] Action-Plugin Loaded\n", actions->LoadAllAction());
    actions->SetHandler(frame->GetAlarmPane());
    // The playback action reaches the instant player the way the alarm pane's button does.
    if (CDialogDockWindow2* pane = frame->GetAlarmPane())
        actions->SetInstantPlayer([pane](const ACTION_PARAM& p) { return pane->SendActionPlayerRequest(p); });
    // 32. Menus.
    m_pLiveViewTemplate->m_hMenuShared = frame->NewLiveViewMenu();
    m_pPlaybackTemplate->m_hMenuShared = frame->NewPlaybackMenu();
    m_pConfigTemplate->m_hMenuShared = frame->NewConfigMenu();
    frame->m_hMenuDefault = frame->NewDefaultMenu();
    frame->AdvanceSplash();
    // 35. Caption.
    frame->AdvanceSplash();
    frame->SetWindowText(_strAppTitle);
    CConsole::Trace("Loading ~~~~\n");
    // 36. The live view.
    frame->OpenMainView();
    frame->ResetMonitorSelection();
    // 37. The user's rows of the event-log tables go.
    frame->AdvanceSplash();
    frame->AdvanceSplash();
    frame->ClearUserNormalEvents(_UserInfo.UserID);
    frame->ClearUserAlarmEvents(_UserInfo.UserID);
    frame->AdvanceSplash();
    // 38-39. Filters, audio options, alarm rules; snapshot, screen-saver and instant-player options.
    frame->SyncEventFilters();
    frame->SyncAlarmFilters();
    frame->SyncAudioOptions();
    frame->ReloadAlarmRules();
    frame->AdvanceSplash();
    frame->ReloadSnapshotOptions();
    frame->ReloadScreenSaverOptions();
    frame->ReloadInstantPlayerOptions();
    frame->AdvanceSplash();
    // 40. Splash away, placements back.
    frame->HideSplash();
    frame->RestoreDualScreen();
    frame->RestoreFramePlacement();
    frame->ShowWindow(m_nCmdShow);
    frame->RecalcLayout();
    frame->UpdateWindow();
    // 41.
    ClearJournalStartFlags();
    // 42. The frame's event-device table.
    frame->ReloadEventDevices();
    // A demo data folder's wall: its recorder's cameras connect and play.
    frame->OpenDemoWall();
    shell::OnMainFrameShown(frame);
    return TRUE;
}

int CTalvoraApp::ExitInstance() {
    KillNvrSetupTool();
    try {
        if (m_dbSetup.IsOpen()) m_dbSetup.Close();
        if (m_dbEventLog.IsOpen()) m_dbEventLog.Close();
    } catch (CException* e) {
        e->Delete();
    }
    FreeDeviceCache();
    FreeGroupRights();
    if (m_bGdiplusStarted) GdiplusShutdown(m_gdiplusToken);
    m_bGdiplusStarted = FALSE;
    CSingleTone<CZyvDPM>::Destroy();
    DeinitializeLogSystem();
    return CWinApp::ExitInstance();
}

BOOL CTalvoraApp::PreTranslateMessage(MSG* pMsg) {
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        if (m_bWaitingDlgShow) return TRUE;
        break;
    default: break;
    }
    return CWinApp::PreTranslateMessage(pMsg);
}

void CTalvoraApp::OnAppAbout() {
    CDialogAbout dlg;
    dlg.DoModal();
}
