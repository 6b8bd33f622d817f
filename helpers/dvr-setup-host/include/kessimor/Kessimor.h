// Kessimor: hosts another firm's DVR setup window (from "SetupDLL.dll"
// beside the executable) in its dialog, and when the dialog closes posts
// WM_SETUPHELPERCLOSED with the library's number to the window on its
// command line.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>

#include <string>

namespace kessimor {

constexpr UINT WM_SETUPHELPERCLOSED = 0xD64;  // wParam 1, lParam m_nSetupSize; posted
constexpr UINT IDC_BUTTON_OK = 1002;
constexpr UINT IDC_BUTTON_CANCEL = 1003;
constexpr UINT IDC_STATIC_SETUP = 1004;  // the host area the library builds on
constexpr const char* kSetupLibraryFile = "SetupDLL.dll";
constexpr size_t kPathBuffer = 256;  // each path at most 255 characters

typedef int (*CREATESETUPWINDOW)(HWND host, HWND dialog, int width, int height, int setupValue, const char* folder);
typedef int (*DESTROYSETUPWINDOW)();

// "%d %d": the setup value, then the window to notify; 0 where missing.
struct CommandLine {
    int nSetupValue = 0;
    HWND hNotify{};
};
CommandLine ParseCommandLine(const std::string& line);

// The executable's folder ending with a separator, and the library's path in
// it; false when either would not fit its 255 characters.
bool GetModulePath(const std::string& executable, std::string* folder, std::string* library);

class CKessimorDlg : public CDialog {
public:
    enum { IDD = 102, IDI_PROGRAM = 128 };
    CKessimorDlg(int setupValue, HWND notify, CWnd* parent = nullptr);
    ~CKessimorDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override;

    int m_nSetupSize = 0;
    // The executable's full path (the running program's when empty).
    std::string m_strExecutable;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    afx_msg void OnButtonOK();
    afx_msg void OnButtonCancel();
    DECLARE_MESSAGE_MAP()

private:
    bool LoadSetupLibrary(const std::string& path);

    int m_nSetupValue;
    HWND m_hNotify;
    HICON m_hIcon = nullptr;
    HMODULE m_hLibrary = nullptr;
    CREATESETUPWINDOW m_pCreate = nullptr;
    DESTROYSETUPWINDOW m_pDestroy = nullptr;
    CStatic m_wndSetup;
};

class CKessimorApp : public CWinApp {
public:
    CKessimorApp() : CWinApp("Kessimor") {}
    BOOL InitInstance() override;
    std::string m_strCmdLine;
};

void RegisterKessimorResources();

}  // namespace kessimor
