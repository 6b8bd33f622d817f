// TalPlayer's start-up and shut-down.
#include <playershell/TalPlayer.h>

#include <playershell/MainFrame.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerRecordsets.h>
#include <playershell/PlayerStartup.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>
#include <playeradapters/DebugTrace.h>

#include <clientdb/connect.h>
#include <clientdb/windowpos.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <mfc/commctrl.h>
#include <mfc/monitor.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/error.h>
#include <win/message.h>
#include <win/ole.h>
#include <win/registry.h>
#include <win/sync.h>
#include <win/window.h>

#include <cstring>

namespace {
CDebugTrace s_trace;
// Set by the constructor and cleared by the destructor, so PlayerApp() returns null outside the
// application object's life.
CTalPlayerApp* s_pApp = nullptr;
}  // namespace

IMPLEMENT_DYNCREATE(CTalPlayerDoc, CDocument)

CTalPlayerApp* PlayerApp() { return s_pApp; }

CTalPlayerApp::CTalPlayerApp() : CWinApp("TalPlayer") { s_pApp = this; }

CTalPlayerApp::~CTalPlayerApp() {
    // The handle stays open for the whole run, as the named mutex exists only while someone holds
    // a handle to it; a second start finds it by that.
    if (m_hMutex) CloseHandle(m_hMutex);
    if (s_pApp == this) s_pApp = nullptr;
}

// Tells whether the message being handled was sent by the client process that InitInstance
// recorded. While m_dwClientProcess is zero no client has been accepted, and the answer is false.
bool CTalPlayerApp::IsFromClient() const {
    return m_dwClientProcess != 0 && zyv::CurrentSenderProcessId() == m_dwClientProcess;
}

// Takes the folder from the registry, and falls back to one derived from the program's own folder
// when the key or value is missing, not a REG_SZ, or empty. A registry folder without a closing
// slash gets one, because file names are appended to it directly.
CString CTalPlayerApp::LoadInstallDir() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Weskomar\\Weskomar CMS", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[261] = {};
        // One byte is held back from the query. The registry may hand over a string without its
        // terminating zero, and the zeroed buffer then supplies it.
        DWORD size = sizeof value - 1, type = 0;
        LSTATUS r = RegQueryValueEx(key, "InstallDir", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
        RegCloseKey(key);
        if (r == ERROR_SUCCESS && type == REG_SZ && size <= 260 && value[0]) {
            CString folder(value);
            if (folder.Right(1) != "/" && folder.Right(1) != "\\") folder += "/";
            return folder;
        }
    }
    return talplayer::InstallFolderFromProgramFolder(GetModuleFolder());
}

// Needs m_strInstallFolder, and fills m_strSetupConnect, which the caches, OpenSetupDatabase and
// the window position store use. InitInstance keeps that order.
void CTalPlayerApp::InitDatabasePaths() {
    const std::string install = m_strInstallFolder.GetString();
    const std::string text = talplayer::StripLineEnd(clientdb::ReadDataFolderFile(install + "BDBFilePath_rsa.dat"));
    clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(install, text, clientdb::LoadDatabaseSettings());
    m_strDataFolder = strings.dataFolder.c_str();
    m_strSetupConnect = strings.setup.c_str();
}

BOOL CTalPlayerApp::OpenSetupDatabase() {
    // Makes repeated calls cheap: an open database is kept as it is.
    if (m_dbSetup.IsOpen()) return TRUE;
    try {
        return m_dbSetup.OpenEx(m_strSetupConnect, CDatabase::noOdbcDialog);
    } catch (CDBException* e) {
        // MFC throws database exceptions by pointer, so the handler must release it. The failure
        // reaches the caller as FALSE, with no message shown.
        e->Delete();
    }
    return FALSE;
}

// The variant for callers that want the user told: it opens the database if needed and shows the
// driver message on failure.
BOOL CTalPlayerApp::EnsureSetupDatabase() {
    if (OpenSetupDatabase()) return TRUE;
    CString text;
    text.LoadString(IDS_NO_ODBC_DRIVER);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return FALSE;
}

void CTalPlayerApp::RegisterCodecEntries() {
    struct Entry {
        const char* key;
        const char* name;
        const char* value;
    } entries[] = {
        {"SYSTEM\\CurrentControlSet\\Control\\MediaResources\\icm\\vidc.MP43", "Description",
         "Microsoft MPEG-4 Video Codec V3"},
        {"SYSTEM\\CurrentControlSet\\Control\\MediaResources\\icm\\vidc.MP43", "Driver", "MPG4c32.dll"},
        {"SYSTEM\\CurrentControlSet\\Control\\MediaResources\\icm\\vidc.MP43", "FriendlyName",
         "Microsoft MPEG-4 Video Codec V3"},
        {"SYSTEM\\CurrentControlSet\\Control\\MediaResources\\acm\\msacm.msaudio1", "Description",
         "Windows Media Audio"},
        {"SYSTEM\\CurrentControlSet\\Control\\MediaResources\\acm\\msacm.msaudio1", "Driver", "msaud32.acm"},
        {"SYSTEM\\CurrentControlSet\\Control\\MediaResources\\acm\\msacm.msaudio1", "FriendlyName",
         "Windows Media Audio"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc", "MPG4c32.dll",
         "Microsoft MPEG-4 Video Codec"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc", "msaud32.acm", "Windows Media Audio"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32", "vidc.MP43", "MPG4c32.dll"},
    };
    for (const Entry& e : entries) {
        HKEY key = nullptr;
        // An existing key is opened and a missing one created. If neither works, for instance
        // without rights to write under HKEY_LOCAL_MACHINE, this entry is skipped and the rest are
        // still tried, so start-up never depends on them.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, e.key, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            DWORD disposition = 0;
            if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, e.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) !=
                ERROR_SUCCESS)
                continue;
        }
        // Written without the terminating zero.
        RegSetValueEx(key, e.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(e.value), (DWORD)std::strlen(e.value));
        RegCloseKey(key);
    }
}

// Reads the stored screen layout and compares it with the present one. A position row is looked up
// only when they match, as coordinates saved for other monitors could lie off the screen.
// ChoosePlacement receives both flags and the primary screen's size and settles the result.
void CTalPlayerApp::RestoreWindowPlacement() {
    const tagScreensInfo current = talplayer::CurrentScreens(m_nUserID);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    talplayer::CRSCtrlWindowPos store;
    store.Init(&m_dbSetup, m_strSetupConnect);
    tagScreensInfo saved{};
    const bool match = store.ReadScreensInfo(m_nUserID, &saved) && talplayer::SameScreens(saved, current);
    tagWindowPosInfo row{};
    const bool found = match && store.ReadWindowPosInfo(m_nUserID, saved.ScreensInfoID, kPlayerWindowType, &row);
    m_savedPos = talplayer::ChoosePlacement(m_nUserID, match, found, row, width, height);
    m_placement = PlacementFromRecord(m_savedPos);
    m_bSavedFullScreen = m_savedPos.FullScreen != 0;
}

// Runs the start-up steps in an order that later steps rely on: command line, client check,
// folders, database, user, settings, COM and then the window. Returning FALSE at any step ends the
// program; MFC still calls ExitInstance then.
BOOL CTalPlayerApp::InitInstance() {
    // 1.
    InitCommonControls();
    CWinApp::InitInstance();
    // 2. One instance: a second one ends silently.
    m_strTitle.LoadString(IDS_WINDOW_TITLE);
    zyv::SetMessageBoxCaption(m_strTitle);
    m_hMutex = CreateMutex(nullptr, FALSE, m_strTitle);
    // CreateMutex returns a valid handle even when the mutex already exists, so the error code
    // decides. It has to be read straight after the call, before another API call can change it.
    if (!m_hMutex || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
    // 3-4.
    CDebugTrace::Trace(s_trace, " ");
    CDebugTrace::Trace(s_trace, "[Talvora Player Build Time] %s, %s", __DATE__, __TIME__);
    CSingleTone<CZyvDPM>::Create();
    // 5-7. The command line.
    talplayer::PlayerArguments args;
    // Fills args with the user id and the client's window value. Both failures end start-up and
    // differ in what they trace.
    switch (talplayer::ParsePlayerArguments(m_strCommandLine, &args)) {
    case talplayer::ArgumentsResult::Empty:
        CDebugTrace::Trace(s_trace, "Error occurred in InitInstance. No Command Arguments");
        return FALSE;
    case talplayer::ArgumentsResult::Invalid:
        CDebugTrace::Trace(s_trace, "CommandLine: %s", m_strCommandLine.c_str());
        CDebugTrace::Trace(s_trace, "Error occurred in InitInstance. Invalid Command Arguments.");
        return FALSE;
    case talplayer::ArgumentsResult::Ok: break;
    }
    CDebugTrace::Trace(s_trace, "CommandLine: %s", m_strCommandLine.c_str());
    m_nUserID = args.userId;
    m_hClientWnd = HwndFromValue(args.clientWindow);
    // A window that is not the live main window of the client that started
    // this program would receive the player's messages: start-up ends.
    if (!talplayer::IsLaunchingClientWindow(m_hClientWnd, &m_dwClientProcess)) {
        CDebugTrace::Trace(s_trace, "Error occurred in InitInstance. Invalid Viewer Handle.");
        m_hClientWnd = HWND{};
        return FALSE;
    }
    // 8-9.
    m_strInstallFolder = LoadInstallDir();
    CDebugTrace::Trace(s_trace, "AppPath=%s", m_strInstallFolder.GetString());
    InitDatabasePaths();
    m_caches.SetDatabase(&m_dbSetup, m_strSetupConnect);
    // 10.
    if (!OpenSetupDatabase()) {
        CString text;
        text.LoadString(IDS_NO_ODBC_DRIVER);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        CDebugTrace::Trace(s_trace, "Failed to Database Open !!");
        CDebugTrace::Trace(s_trace, "Failed to Open Database !!");
        return FALSE;
    }
    // 11-12.
    if (!LoadUser(m_nUserID)) {
        CDebugTrace::Trace(s_trace, "Failed to Obtain UserInfo !! UserID=%d", m_nUserID);
        return FALSE;
    }
    if (!ReloadUserSettings(TRUE, TRUE, TRUE)) {
        CDebugTrace::Trace(s_trace, "Failed to Obtain UserGroupInfo !!");
        return FALSE;
    }
    // 13-15.
    m_crWindow = GetSysColor(COLOR_WINDOW);
    LoadSnapshotSettings();
    LoadBackupSettings();
    LoadWindowOptions();
    RegisterCodecEntries();
    // 16.
    if (FAILED(CoInitializeEx(nullptr, 0))) {
        CString text;
        text.LoadString(IDS_OLE_FAILED);
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }
    SetRegistryKey("Local AppWizard-Generated Applications");
    // 17-19. The frame, the document and the view.
    AddDocTemplate(new CSingleDocTemplate(IDR_TALPLAYER, RUNTIME_CLASS(CTalPlayerDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CTalPlayerView)));
    // Fills m_placement, which is applied once the frame exists.
    RestoreWindowPlacement();
    // Creates the document, the frame and the view through the template above. The view's OnCreate
    // returns -1 when one of its parts fails, so the frame is tested before use.
    OnFileNew();
    CMainFrame* frame = CMainFrame::Get();
    if (!frame || !frame->m_hWnd) return FALSE;
    m_pMainWnd = frame;
    // 20.
    frame->SetWindowPlacement(&m_placement);
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CTalPlayerApp::ExitInstance() {
    // The test is needed because ExitInstance also runs after a start-up that ended before the
    // database was opened.
    if (m_dbSetup.IsOpen()) m_dbSetup.Close();
    m_caches.FreeAll();
    CDebugTrace::Trace(s_trace, "Exit~~~~~");
    CSingleTone<CZyvDPM>::Destroy();
    CoUninitialize();
    return CWinApp::ExitInstance();
}
