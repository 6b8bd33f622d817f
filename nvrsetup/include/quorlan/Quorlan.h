// CQuorlanApp: the NVR setup program's application object: the start-up,
// the command line, the single-instance rule, the program-wide settings and
// the data load that follows the login.
#pragma once

#include <quorlan/DateTimePage.h>
#include <quorlan/Drives.h>
#include <quorlan/SetupData.h>
#include <quorlan/Texts.h>

#include <mfc/afxwin.h>
#include <mfc/app.h>

#include <memory>
#include <vector>

struct ProductInfo {
    CString model, model1, product, version, copyright;
};

// Program-wide values.
extern CString theWindowTitle;    // string 101, "Zyvora Kelvane Setup" when empty
extern CString theInstallFolder;  // ends with a backslash
extern COLORREF theListBackColour[2];
const ProductInfo& theProductInfo();

// Where the installation is registered (HKEY_LOCAL_MACHINE).
extern const char kQuorlanProductKey[];  // "SOFTWARE\Zyvora Technologies\Talvora NVR+"
// A text value of a HKEY_LOCAL_MACHINE key, or "" when it cannot be read.
CString ReadMachineText(const char* keyPath, const char* value);
// A setting beside "InstallDir": its text, or the fallback when it is
// missing or empty.
CString ReadProductSetting(const char* value, const char* fallback);

class CMainFrame;

class CQuorlanApp : public CWinApp {
public:
    CQuorlanApp();
    ~CQuorlanApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The start-up's own steps, for InitInstance and the tests. The command
    // line: the program's arguments as one text; the password comes from the
    // parent's pipe when it handed one over (else a fourth value counts).
    BOOL TakeCommandLine(const std::string& commandLine, const std::string* pipedPassword);
    void LoadInstallFolder();
    void LoadProductInfo();
    void RefreshDriveList() { ScanDrives(m_drives); }
    // Steps of the data load (after the login): title, install folder,
    // product information, catalogs, rows; false when a catalog did not open
    // (stringId then names the text to show: 153 the server cannot be
    // reached, 152 it has no catalog).
    bool LoadSetupData(UINT* stringId);
    // The frame (created by InitInstance as the main window, whose end ends
    // the program; tests make it as a plain window).
    BOOL CreateMainFrame(bool asMainWindow = true);

    std::string m_strCommandLine;  // the program's arguments joined by blanks (main sets it)
    QuorlanCommandLine m_cmd;
    CString m_strDataSource;  // "%s,%d" of the address and the database port
    CString m_strDbUser;
    CString m_strDbPassword;  // the NVR database password setting; never shown or traced
    CNvrSetupData m_data;
    std::vector<tagDiskInfo> m_drives;
    // The machine's time zones, listed at each start (CreateMainFrame), so a
    // global application object made before the program's root is known
    // reads the right registry.
    CTimeZoneList m_timeZones;
    int m_nCameraCountCopy = 0;
    HANDLE m_hMutex = nullptr;
};

CQuorlanApp* GetQuorlanApp();
