// Talvora's application object and the process-wide values that start-up
// sets. The application object owns the two database connections and the
// logged-in user's rights and settings cache (shell/UserCache.h).
#pragma once

#include <mfc/afxwin.h>

#include <db/afxdb.h>

#include <clientdb/records.h>
#include <shell/UserCache.h>

class CMultiDocTemplate;

// ---- process-wide values of start-up -------------------------------------
extern CString _strAppTitle;       // string 105
extern CString _strDBPassword[4];  // the database passwords, in order
extern CString _strDataFolder;     // ends with a backslash
extern CString _strSetupDBConnect;
extern CString _strEventLogDBConnect;

class CTalvoraApp : public CWinApp {
public:
    CTalvoraApp();
    ~CTalvoraApp() override;

    CDatabase m_dbSetup;
    CDatabase m_dbEventLog;

    CString m_strProduct;  // "Version" / "Product" of the product INI file
    CString m_strModel;    // "TalvoraInfo" / "Model"
    // While set, user input is discarded (the waiting box is up).
    BYTE m_bWaitingDlgShow = 0;

    // ---- rights and settings cache (UserCache.cpp, ScreenConfig.cpp) ---------
    // The caches themselves are process-wide (shell/UserCache.h).
    BOOL IsUserInGroup(int nUserID, int nUserGroupID);
    BOOL ReloadUserSettings(BOOL bLayouts, BOOL bSites, BOOL bCaptions);
    BOOL LoadDeviceCache();
    // The favourites list from the Camera rows marked Favorite.
    BOOL LoadFavorites();
    void FreeDeviceCache();
    // The group record and the seven access lists.
    BOOL LoadGroupRights(int nUserGroupID);
    void FreeGroupRights();
    BOOL LoadScreenLayouts(int nUserID);
    BOOL LoadSites(int nUserID);
    // The custom caption cache from CustomCaption in key order, at most four
    // rows; FALSE (and 304) when the table has none.
    BOOL LoadCustomCaptions();
    int CountUserSites(int nUserID);
    BOOL AddDefaultSite(int nUserID);
    // The user's row, or the defaults.
    BOOL LoadFontOptions();
    BOOL LoadWindowOptions();
    // TRUE when the user has a row (then copied); the caller applies the defaults.
    BOOL LoadRecordTime(int nUserID);
    BOOL LoadEventConnectionMode(int nUserID);
    BOOL LoadEventView();
    BOOL LoadDevicePhoneInfo(int nUserID);
    CString GetCachedDeviceName(int nDeviceID);
    CString GetCachedCameraName(int nDeviceID, int nCameraNumber);
    // The user's telephone lines.
    tagDevicePhoneInfo m_DevicePhoneInfo{};

    // The current screen configuration of the logged-in user.
    tagScreensInfo m_ScreensInfo{};
    void BuildScreensInfo(int nUserID);
    // Compares the saved configuration with the current monitors and sets
    // the placement values (shell/ScreenConfig.h).
    void LoadWindowPlacements();

    // ---- start-up and shut-down ---------------------------------------------
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnAppAbout();
    // The install folder value (at most 2048 bytes), or the install root
    // when the value is missing or too long.
    CString LoadInstallDir();
    void LoadProductInfo();
    BOOL IsAccountControlOn();
    void CleanTempFolder();
    // Ends the first process whose executable has exactly this name (same
    // user and root); FALSE only when the process list cannot be read.
    BOOL KillProcessByName(LPCTSTR lpszName);
    void KillNvrSetupTool();
    CString GetDataFolderFilePath();
    void OpenSetupDatabase();
    void OpenEventLogDatabase();
    CMultiDocTemplate* m_pLiveViewTemplate = nullptr;
    CMultiDocTemplate* m_pPlaybackTemplate = nullptr;
    CMultiDocTemplate* m_pConfigTemplate = nullptr;
    HANDLE m_hInstanceMutex = nullptr;
    ULONG_PTR m_gdiplusToken = 0;
    BOOL m_bGdiplusStarted = FALSE;
};

// The one application object; null until it is constructed.
CTalvoraApp* TalvoraApp();
