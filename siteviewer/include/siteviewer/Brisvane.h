// Brisvane's application object: the user and user group handed over by the
// client, the client's window and process, the install and data folders, the
// one setup database connection, the font options and the first placement.
#pragma once

#include <clientdb/records.h>
#include <db/afxdb.h>
#include <mfc/app.h>
#include <mfc/frame.h>

#include <string>

class CBrisvaneDoc : public CDocument {
    DECLARE_DYNCREATE(CBrisvaneDoc)
public:
    BOOL OnNewDocument() override { return CDocument::OnNewDocument(); }
};

struct tagFontOptionsInfo {
    int FontID = -1;
    int UserID = 0;
    short TextColorR = 0, TextColorG = 0, TextColorB = 60;
    COLORREF TextColor = RGB(0, 0, 60);
    short BackColorR = 210, BackColorG = 210, BackColorB = 210;
    COLORREF BackColor = RGB(210, 210, 210);
    bool Shadow = false;
};

class CBrisvaneApp : public CWinApp {
public:
    CBrisvaneApp();
    ~CBrisvaneApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The text after the program name (the entry point sets it).
    void SetCommandLine(const std::string& line) { m_strCommandLine = line; }

    CString ReadInstallDir();
    // The data folder and the setup connect string, through the client's
    // data layer (the same file, read the same way, as the client).
    void BuildConnectStrings();
    // TRUE when the setup database is open (opened with the connect string
    // when it was closed).
    BOOL OpenSetupDatabase();
    // The open setup database; null after string 154 when it cannot be opened.
    CDatabase* SetupDatabase();
    void ReloadFontOptions();
    void LoadWindowPlacement();

    // Whether the message being handled comes from the client's process.
    bool IsFromClient() const;

    int m_nUserID = 0;
    int m_nUserGroupID = 0;
    HWND m_hClientWnd{};
    DWORD m_dwClientProcess = 0;
    CString m_strInstallFolder;
    CString m_strDataFolder;
    CString m_strSetupConnect;
    CDatabase m_dbSetup;
    COLORREF m_crWindow = 0;
    tagFontOptionsInfo m_fontOptions;
    tagWindowPosInfo m_firstPos{};
    WINDOWPLACEMENT m_placement{};
    uint8_t m_bFullScreenByte = 0;

private:
    std::string m_strCommandLine;
    HANDLE m_hMutex = nullptr;
};

CBrisvaneApp* BrisvaneApp();
