// TalPlayer's application object: the user handed over by the client, the
// install and data folders, the one setup database connection, the caches of
// the user, the saved window placement, and the client's window and process.
#pragma once

#include <playershell/PlayerCaches.h>

#include <clientdb/records.h>
#include <db/afxdb.h>
#include <mfc/app.h>
#include <mfc/frame.h>

#include <string>

class CTalPlayerDoc : public CDocument {
    DECLARE_DYNCREATE(CTalPlayerDoc)
public:
    BOOL OnNewDocument() override { return CDocument::OnNewDocument(); }
};

class CTalPlayerApp : public CWinApp {
public:
    CTalPlayerApp();
    ~CTalPlayerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The text after the program name (the entry point sets it).
    void SetCommandLine(const std::string& line) { m_strCommandLine = line; }

    // "InstallDir" of the installation, else the program's folder (less a
    // final "TalPlayer"); ends with a separator.
    CString LoadInstallDir();
    // The data folder from the data-folder file and the setup database's
    // connection string (its password from the installation's settings).
    void InitDatabasePaths();
    // TRUE when the setup database is open.
    BOOL OpenSetupDatabase();
    void RegisterCodecEntries();
    // The placement to open with (saved for this screen set-up, or the default).
    void RestoreWindowPlacement();

    // Reader access to the caches (Part of the player's start-up).
    BOOL LoadUser(int userId) { return m_caches.LoadUser(userId); }
    BOOL ReloadUserSettings(BOOL layouts, BOOL sites, BOOL captions) {
        return m_caches.ReloadUserSettings(layouts, sites, captions);
    }
    void LoadSnapshotSettings() { m_caches.LoadSnapshotSettings(m_strInstallFolder); }
    void LoadBackupSettings() { m_caches.LoadBackupSettings(m_strInstallFolder); }
    void LoadWindowOptions() { m_caches.LoadWindowOptions(); }
    // Shows string 209 when the setup database cannot be opened; FALSE then.
    BOOL EnsureSetupDatabase();

    // Whether the message being handled came from the client's process.
    bool IsFromClient() const;

    HWND m_hClientWnd{};
    DWORD m_dwClientProcess = 0;
    int m_nUserID = 0;
    CString m_strInstallFolder;
    CString m_strDataFolder;
    CString m_strSetupConnect;
    CDatabase m_dbSetup;
    CString m_strTitle;
    WINDOWPLACEMENT m_placement{};
    tagWindowPosInfo m_savedPos{};
    BOOL m_bSavedFullScreen = FALSE;
    COLORREF m_crWindow = 0;
    talplayer::PlayerCaches m_caches;

private:
    std::string m_strCommandLine;
    HANDLE m_hMutex = nullptr;
};

// The one application object.
CTalPlayerApp* PlayerApp();
