// Brisvane's start-up and shut-down.
#include <siteviewer/Brisvane.h>

#include <siteviewer/BrisvaneStartup.h>
#include <siteviewer/BrisvaneView.h>
#include <siteviewer/MainFrame.h>
#include <siteviewer/resource.h>

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <clientdb/windowpos.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <mfc/commctrl.h>
#include <mfc/monitor.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/error.h>
#include <win/files.h>
#include <win/message.h>
#include <win/ole.h>
#include <win/registry.h>
#include <win/sync.h>
#include <win/window.h>

#include <vector>

namespace {
// Set by the constructor and cleared by the destructor of the same object, so BrisvaneApp()
// returns null outside that time and callers test for it.
CBrisvaneApp* s_pApp = nullptr;
constexpr const char kMutexName[] = "Brisvane Map Viewer";
}  // namespace

IMPLEMENT_DYNCREATE(CBrisvaneDoc, CDocument)

CBrisvaneApp* BrisvaneApp() { return s_pApp; }

CBrisvaneApp::CBrisvaneApp() : CWinApp("Brisvane") { s_pApp = this; }

// The mutex handle is held until the application object goes, and with it the name that turns a
// second start away.
CBrisvaneApp::~CBrisvaneApp() {
    if (m_hMutex) CloseHandle(m_hMutex);
    if (s_pApp == this) s_pApp = nullptr;
}

// The zero test matters: until InitInstance has found the client's process, no sender counts as
// the client, not even one whose id reads as 0.
bool CBrisvaneApp::IsFromClient() const {
    return m_dwClientProcess != 0 && zyv::CurrentSenderProcessId() == m_dwClientProcess;
}

// Reads the folder from the registry and falls back to the current directory when the key or value
// is missing, empty or too long. The result ends in a slash or backslash, and callers append file
// names to it directly.
CString CBrisvaneApp::ReadInstallDir() {
    CString folder;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Weskomar\\Weskomar CMS", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // One zeroed byte more than the size offered to the registry, because a stored string may
        // come back without its terminator.
        std::vector<char> value(2049, 0);
        DWORD size = 2048, type = 0;
        const LSTATUS r =
            RegQueryValueEx(key, "InstallDir", nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size);
        RegCloseKey(key);
        if (r == ERROR_SUCCESS && size <= 2048) folder = value.data();
    }
    if (folder.IsEmpty()) {
        char cwd[4096] = {};
        GetCurrentDirectory(sizeof cwd - 1, cwd);
        folder = cwd;
    }
    if (folder.Right(1) != "/" && folder.Right(1) != "\\") folder += "/";
    return folder;
}

// Needs m_strInstallFolder, and must run before the first OpenSetupDatabase, which connects with
// the string built here.
void CBrisvaneApp::BuildConnectStrings() {
    const std::string install = m_strInstallFolder.GetString();
    const clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(
        install, clientdb::ReadDataFolderFile(install + "BDBFilePath_rsa.dat"), clientdb::LoadDatabaseSettings());
    m_strDataFolder = strings.dataFolder.c_str();
    m_strSetupConnect = strings.setup.c_str();
}

// Opens on first use and returns at once when already open, so any method may call it. A failed
// attempt is only traced, and the next call tries again.
BOOL CBrisvaneApp::OpenSetupDatabase() {
    if (m_dbSetup.IsOpen()) return TRUE;
    try {
        return m_dbSetup.OpenEx(m_strSetupConnect, CDatabase::noOdbcDialog);
    } catch (CDBException* e) {
        CConsole::Trace("Setup database: %s\n", e->m_strError.GetString());
        e->Delete();
    }
    return FALSE;
}

// A null result means the user has already seen the message, so callers just give up quietly.
CDatabase* CBrisvaneApp::SetupDatabase() {
    if (OpenSetupDatabase()) return &m_dbSetup;
    CString text;
    text.LoadString(IDS_NO_ODBC_DRIVER);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return nullptr;
}

// Builds the options in a local and stores them at the end. Without a database or a row for the
// user, m_fontOptions becomes the structure's defaults with this user's id.
void CBrisvaneApp::ReloadFontOptions() {
    tagFontOptionsInfo f;
    f.UserID = m_nUserID;
    if (!OpenSetupDatabase()) {
        AfxMessageBox("Access ODBC Driver not installed.", MB_OK | MB_ICONERROR);
    } else {
        CString filter;
        filter.Format("[UserID] = %d", m_nUserID);
        clientdb::UseRecordset<CRSFont>(&m_dbSetup, filter, nullptr, [&](CRSFont& rs) {
            if (rs.IsEOF()) return;
            f.FontID = rs.m_FontID;
            f.UserID = rs.m_UserID;
            f.TextColorR = static_cast<short>(rs.m_TextColorR);
            f.TextColorG = static_cast<short>(rs.m_TextColorG);
            f.TextColorB = static_cast<short>(rs.m_TextColorB);
            f.BackColorR = static_cast<short>(rs.m_BackColorR);
            f.BackColorG = static_cast<short>(rs.m_BackColorG);
            f.BackColorB = static_cast<short>(rs.m_BackColorB);
            f.Shadow = rs.m_Shadow != 0;
            // Only the low byte of each part goes into the colour: a stored 300 counts as 44.
            f.TextColor = RGB(f.TextColorR & 0xFF, f.TextColorG & 0xFF, f.TextColorB & 0xFF);
            f.BackColor = RGB(f.BackColorR & 0xFF, f.BackColorG & 0xFF, f.BackColorB & 0xFF);
        });
    }
    m_fontOptions = f;
}

// Uses the stored window position only if the user's saved screen set equals the present one, so a
// window saved on another monitor arrangement is not restored out of sight.
void CBrisvaneApp::LoadWindowPlacement() {
    CRSCtrlWindowPos store;
    store.SetDatabase(&m_dbSetup, m_strSetupConnect);
    tagScreensInfo current{};
    BuildCurrentScreensInfo(current, m_nUserID);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    tagScreensInfo stored{};
    // The order of the tests matters: stored is filled by LoadScreensInfo, and its ScreensInfoID
    // is used below only when match is true.
    const bool match =
        m_dbSetup.IsOpen() && store.LoadScreensInfo(m_nUserID, &stored) == 1 && SameScreensInfo(stored, current);
    tagWindowPosInfo row{};
    const bool found =
        match && store.LoadWindowPosInfo(m_nUserID, stored.ScreensInfoID, brisvane::kSiteMapWindowType, &row) == 1;
    m_firstPos = brisvane::ChoosePlacement(m_nUserID, match, found, row, width, height);
    m_placement = brisvane::PlacementFromRow(m_firstPos);
    m_bFullScreenByte = m_firstPos.FullScreen;
}

BOOL CBrisvaneApp::InitInstance() {
    m_hClientWnd = HWND{};
    // The plug-in manager exists before any window.
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
    dpm->EnableReconnectNoMedia(1);
    dpm->SetReconnectOption(131);
    CConsole::Trace("[ %d ] Device-Plugin loaded.\n", dpm->LoadAllDP());
    // The command line: user, user group and the client's window, which must
    // be a live window of the process that started this one; anything else
    // ends the start-up without a word.
    brisvane::SiteMapArguments args;
    if (!brisvane::ParseSiteMapArguments(m_strCommandLine, &args)) return FALSE;
    m_nUserID = args.userId;
    m_nUserGroupID = args.userGroupId;
    const HWND client = HwndFromValue(args.clientWindow);
    // Also fills m_dwClientProcess, which IsFromClient compares senders with. m_hClientWnd stays
    // null until this check has passed.
    if (!zyv::IsParentProcessWindow(client, &m_dwClientProcess)) {
        CConsole::Trace("Brisvane: window %u is not the starting client's\n", (unsigned)args.clientWindow);
        return FALSE;
    }
    m_hClientWnd = client;
    m_strInstallFolder = ReadInstallDir();
    BuildConnectStrings();
    // GetLastError must follow CreateMutex directly: an existing name still yields a valid handle,
    // and only the error code tells a second instance from the first.
    m_hMutex = CreateMutex(nullptr, TRUE, kMutexName);
    if (!m_hMutex || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
    m_crWindow = GetSysColor(COLOR_WINDOW);
    InitCommonControls();
    CWinApp::InitInstance();
    if (FAILED(CoInitializeEx(nullptr, 0))) {
        CString text;
        text.LoadString(IDS_OLE_FAILED);
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }
    SetRegistryKey("Local AppWizard-Generated Applications");
    // A failed open does not end the start-up; the font options and the placement then fall back
    // to their defaults.
    if (!OpenSetupDatabase()) {
        CString text;
        text.LoadString(IDS_NO_ODBC_DRIVER);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
    ReloadFontOptions();
    LoadWindowPlacement();
    using brisvane::CMainFrame;
    AddDocTemplate(new CSingleDocTemplate(IDR_BRISVANE, RUNTIME_CLASS(CBrisvaneDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CBrisvaneView)));
    // Creates the document, frame and view. The view's constructor and OnCreate read the user ids,
    // the database and m_crWindow from this object, so all of these are set earlier.
    OnFileNew();
    brisvane::CMainFrame* frame = brisvane::CMainFrame::Get();
    if (!frame || !frame->m_hWnd) return FALSE;
    m_pMainWnd = frame;
    // Applied before the window is shown, so that it does not appear first at another position.
    frame->SetWindowPlacement(&m_placement);
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    CString title;
    title.LoadString(IDS_WINDOW_TITLE);
    frame->SetWindowText(title);
    return TRUE;
}

int CBrisvaneApp::ExitInstance() {
    if (m_dbSetup.IsOpen()) m_dbSetup.Close();
    CSingleTone<CZyvDPM>::Destroy();
    CoUninitialize();
    return CWinApp::ExitInstance();
}

// Enter and Escape go to the main window and are then reported as handled whatever it answers, so
// they never reach normal dispatch or the framework's own handling.
BOOL CBrisvaneApp::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) && m_pMainWnd) {
        m_pMainWnd->PreTranslateMessage(pMsg);
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(pMsg);
}
