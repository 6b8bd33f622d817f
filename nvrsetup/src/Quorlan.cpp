/*
 * Starts and ends the setup program and gathers what its windows need. InitInstance takes the
 * title, the single-copy mutex, the command line and Winsock in that order, then builds the hidden
 * main frame; a refusal by the mutex, the command line, Winsock or the frame ends the start with
 * FALSE. LoadSetupData is a separate step: it finds the install folder, reads the product file in
 * it, opens the databases and loads their rows. The title, the folder and the product info live in
 * globals.
 */
#include <quorlan/Quorlan.h>

#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/resource.h>

#include <mfc/msgbox.h>
#include <win/files.h>
#include <win/mutex.h>
#include <win/process.h>
#include <win/profile.h>
#include <win/registry.h>
#include <win/winsock.h>

#include <cstring>

CString theWindowTitle;
CString theInstallFolder;
COLORREF theListBackColour[2] = {0, 0};
const char kQuorlanProductKey[] = "SOFTWARE\\Zyvora Technologies\\Talvora NVR+";

namespace {
ProductInfo g_product;
char g_installBuffer[2048];
CQuorlanApp* g_app = nullptr;
}  // namespace

const ProductInfo& theProductInfo() { return g_product; }
CQuorlanApp* GetQuorlanApp() { return g_app; }

CQuorlanApp::CQuorlanApp() : CWinApp("Quorlan") { g_app = this; }

CQuorlanApp::~CQuorlanApp() {
    // Clears the pointer only when it still names this object, so an app object made later keeps
    // its place.
    if (g_app == this) g_app = nullptr;
}

BOOL CQuorlanApp::TakeCommandLine(const std::string& commandLine, const std::string* pipedPassword) {
    if (!ParseQuorlanCommandLine(commandLine, &m_cmd)) return FALSE;
    // Comes after the parse so that a piped password replaces one given on the command line; a
    // null pointer leaves the parsed one.
    if (pipedPassword) m_cmd.password = pipedPassword->c_str();
    return TRUE;
}

BOOL CQuorlanApp::InitInstance() {
    RegisterQuorlanResources();
    RegisterPageResources();
    CWinApp::InitInstance();
    theWindowTitle.LoadString(IDS_PROGRAM_TITLE);
    if (theWindowTitle.IsEmpty()) theWindowTitle = "Zyvora Kelvane Setup";
    zyv::SetMessageBoxCaption(theWindowTitle);
    // One copy at a time: a second one ends without a word.
    m_hMutex = CreateMutexA(nullptr, TRUE, theWindowTitle);
    // GetLastError has to be read before any other API call can change it. CreateMutex returns a
    // handle even when the name exists, so the handle alone does not show a first copy.
    if (!m_hMutex || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
    std::string secret;
    const bool piped = zyv::ReadSecretFromParent(&secret);
    if (!TakeCommandLine(m_strCommandLine, piped ? &secret : nullptr)) return FALSE;
    // Has to follow TakeCommandLine, which reads this text through a pointer and would otherwise
    // receive zeros.
    for (char& c : secret) c = 0;
    m_nCameraCountCopy = _NVRModelInfo.NumberOfCameras;
    theListBackColour[0] = theListBackColour[1] = ::GetSysColor(COLOR_WINDOW);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED);
        return FALSE;
    }
    SetRegistryKey("Local AppWizard-Generated Applications");
    return CreateMainFrame();
}

BOOL CQuorlanApp::CreateMainFrame(bool asMainWindow) {
    m_timeZones.Load();
    auto* frame = new CMainFrame;
    if (!frame->CreateHidden()) {
        delete frame;
        return FALSE;
    }
    if (asMainWindow) m_pMainWnd = frame;
    return TRUE;
}

int CQuorlanApp::ExitInstance() {
    m_data.CloseDatabases();
    m_strDbPassword.Empty();
    if (m_hMutex) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}

CString ReadMachineText(const char* keyPath, const char* value) {
    HKEY key = nullptr;
    CString out;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char buffer[2048] = {};
        // One byte less than the zeroed buffer, so a value stored without its terminator still
        // ends in a zero. A value of more than 2047 bytes makes the query fail and gives an empty
        // string, as does any type but REG_SZ.
        DWORD type = 0, size = sizeof buffer - 1;
        if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            out = buffer;
        RegCloseKey(key);
    }
    return out;
}

CString ReadProductSetting(const char* value, const char* fallback) {
    const CString text = ReadMachineText(kQuorlanProductKey, value);
    // A missing value and an empty one look the same here: both give the fallback.
    return text.IsEmpty() ? CString(fallback) : text;
}

void CQuorlanApp::LoadInstallFolder() {
    g_installBuffer[0] = 0;
    HKEY key = nullptr;
    bool found = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kQuorlanProductKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof g_installBuffer;
        found = RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<LPBYTE>(g_installBuffer), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ;
        if (found) g_installBuffer[sizeof g_installBuffer - 1] = 0;
        RegCloseKey(key);
    }
    // Also taken when the value is too long or not REG_SZ; the call then overwrites whatever the
    // query left in the buffer.
    if (!found) GetCurrentDirectoryA(sizeof g_installBuffer, g_installBuffer);
    // The folder always ends in a backslash: C:\NVR becomes C:\NVR\.
    theInstallFolder.Format("%s\\", g_installBuffer);
}

void CQuorlanApp::LoadProductInfo() {
    CString file;
    file.Format("%s\\NVRInfo.ini", theInstallFolder.GetString());
    auto read = [&](const char* key, CString& out) {
        char buffer[256] = {};
        GetPrivateProfileStringA("NVRInfo", key, "", buffer, sizeof buffer, file);
        out = buffer;
    };
    read("Model", g_product.model);
    read("Model1", g_product.model1);
    read("Product", g_product.product);
    read("Version", g_product.version);
    read("CopyRight", g_product.copyright);
}

bool CQuorlanApp::LoadSetupData(UINT* stringId) {
    theWindowTitle.LoadString(IDS_PROGRAM_TITLE);
    if (theWindowTitle.IsEmpty()) theWindowTitle = "Talvora NVR+ Setup";
    // Must run before LoadProductInfo, which builds the path of its ini file from
    // theInstallFolder.
    LoadInstallFolder();
    LoadProductInfo();
    theListBackColour[0] = theListBackColour[1] = ::GetSysColor(COLOR_WINDOW);
    if (!m_data.OpenDatabases(m_strDataSource, m_strDbUser, m_strDbPassword)) {
        // Neither catalog answers: the server does not run; one of them: the
        // NVR's catalogs were not made.
        if (stringId) *stringId = !m_data.Setup() && !m_data.Files() ? IDS_SQL_NOT_RUNNING : IDS_DB_CREATE_FAILED;
        // One of the two may have opened, so both are closed; the choice of text above needs them
        // as OpenDatabases left them.
        m_data.CloseDatabases();
        return false;
    }
    m_data.LoadRows(GetLocalIpAddress());
    RefreshDriveList();
    return true;
}
