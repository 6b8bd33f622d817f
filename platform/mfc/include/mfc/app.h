// The application object and its user-interface thread.
//
// The thread that creates the first window (or calls AfxWinInit) is the
// user-interface thread: the toolkit's event loop runs there and drains that
// thread's message queue, and GetMessage/PeekMessage on it let the toolkit
// handle its events, so the system's own message pumps keep both flowing.
#pragma once

#include <mfc/winthread.h>
#include <mfc/wnd.h>

#include <vector>

class CDocTemplate;
class CDocument;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: until WM_QUIT; returns ExitInstance's result.
    virtual int Run();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    BOOL PumpMessage();

    // Document templates: owned by the program object once added, deleted
    // with it (their documents closed first).
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& rPosition) const;
    // A new document of the first template (OnFileNew), or a file opened
    // with it; null when the document refuses.
    afx_msg void OnFileNew();
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    void CloseAllDocuments(BOOL bEndSession);

    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCTSTR lpszIconName) const;
    // The application's default printer settings (AfxGetPrinterDeviceDefaults)
    // and a context on that printer; FALSE when no printer is configured.
    BOOL GetPrinterDeviceDefaults(struct PRINTDLG* pPrintDlg);
    BOOL CreatePrinterDC(class CDC& dc);

    // The program's profile: with a registry key (SetRegistryKey) the values
    // live under HKEY_CURRENT_USER\Software\<key>\<profile name>\<section>,
    // otherwise in the profile file <profile name>.ini of the user's folder.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    // A binary value (REG_BINARY; in the profile file as hexadecimal text):
    // *ppData is allocated with new[] and owned by the caller; FALSE (and
    // null, 0) when the value is missing or of another kind.
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    int m_nExitCode = 0;

private:
    CString m_appName;
    CString m_registryKey;
    CString m_profileName;
    std::vector<CDocTemplate*> m_templates;
};

CWinApp* AfxGetApp();
// Starts the toolkit on the calling thread (once per process); FALSE when it
// cannot (another thread is already the user-interface thread).
BOOL AfxWinInit(int argc = 0, char** argv = nullptr);
// The program's entry: AfxWinInit, InitInstance, then Run (or ExitInstance
// when InitInstance fails). Returns the exit code.
int AfxWinMain(int argc, char** argv);

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName);
BOOL DestroyIcon(HICON hIcon);
// An icon's pictures: its colours (black where it is transparent) and its
// mask (white where it is transparent, black where the icon is drawn), as
// new bitmaps the caller deletes; the hot spot is the icon's centre.
struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo);
BOOL DeleteObject(HGDIOBJ hObject);
// The size of a loaded icon or bitmap; FALSE for a handle this library did not make.
namespace zyv {
bool ImageSize(const void* handle, int* width, int* height);
bool IsUiThread();
}  // namespace zyv

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
