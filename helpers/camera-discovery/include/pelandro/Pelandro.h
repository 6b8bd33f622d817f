// Pelandro: reports every camera the discovery library announces as new to
// the window named on its command line, one record each. Its dialog stays
// hidden; the program ends when the dialog closes or its process is ended.
#pragma once

#include <pelandro/DiscoveryLibrary.h>

#include <zyvcommon/DiscoveryRecords.h>

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <mfc/dialog.h>

#include <string>

namespace pelandro {

constexpr UINT IDM_ABOUTBOX = 16;     // system-menu entry of the about box
constexpr UINT IDS_ABOUTBOX = 101;    // "Pelandro 정보(&A)..."
constexpr UINT IDC_DISCOVERY = 1000;  // the "Discovery" button

// The window to notify: the first blank-separated token as an unsigned
// decimal number (0 when it is none).
HWND ParseCommandLine(const std::string& line);
std::string FormatIpAddress(const BYTE ip[4]);
std::string FormatMacAddress(const BYTE mac[6]);
// Four dot-separated decimal parts, each at most 255; false otherwise.
bool ParseIpAddress(const std::string& text, BYTE ip[4]);
// The record of a camera: every byte zero but the three texts, each cut to 255 bytes.
tagDiscoveredCameraInfo BuildCameraRecord(const SNC::ATD::DeviceProfile& profile);

// Process-wide state the notifications read: set before the search starts.
void SetNotifyWindow(HWND hwnd);
HWND NotifyWindow();

// Loads the library from a folder (the executable's by default) and fills
// the table: all eleven functions or none. Unload clears it.
bool LoadDiscoveryLibrary(const std::string& folder = {});
void UnloadDiscoveryLibrary();
bool DiscoveryLibraryLoaded();

class CPelandroDlg : public CDialog {
public:
    enum { IDD = 102, IDI_PROGRAM = 128 };
    explicit CPelandroDlg(CWnd* parent = nullptr);
    ~CPelandroDlg() override;
    BOOL OnInitDialog() override;
    void StartDiscovery();

    std::string m_strLibraryFolder;  // empty: the executable's folder

protected:
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnDiscovery();
    DECLARE_MESSAGE_MAP()

private:
    HICON m_hIcon = nullptr;
};

class CAboutDlg : public CDialog {
public:
    enum { IDD = 100 };
    CAboutDlg() : CDialog(IDD) {}
};

class CPelandroApp : public CWinApp {
public:
    CPelandroApp() : CWinApp("Pelandro") {}
    BOOL InitInstance() override;
    std::string m_strCmdLine;
};

void RegisterPelandroResources();

}  // namespace pelandro
