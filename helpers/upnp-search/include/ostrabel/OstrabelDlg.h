// Ostrabel's application and its one dialog, which stays hidden, runs the
// search and sends each device's record and the end record to the window
// that started the program.
#pragma once

#include <ostrabel/DeviceFinder.h>

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <mfc/dialog.h>

#include <string>

namespace ostrabel {

// The requesting window from the command line ("<window> [<number>]"): the
// first blank-separated token as a decimal number, null when there is none;
// the second is read and has no effect, further ones are ignored.
struct CommandLine {
    HWND hRequester{};
    long nSecond = 0;
};
CommandLine ParseCommandLine(const std::string& line);

class COstrabelDlg : public CDialog, public IDeviceFinderSink, public IServiceSink {
public:
    enum { IDD = 102, IDI_PROGRAM = 128, kTimer = 1 };
    explicit COstrabelDlg(HWND requester, CWnd* parent = nullptr);
    ~COstrabelDlg() override;

    BOOL OnInitDialog() override;
    bool StartSearch(const std::string& type);

    void OnSearchStarted() override {}
    void OnSearchComplete() override;
    void OnDeviceAdded(CDeviceNode* node, int index) override;
    void OnDeviceRemoved(const std::string&, const std::string&, int) override {}
    void OnStateVariableChanged(const std::string&, const std::string&) override {}
    void OnServiceInstanceDied(CServiceNode*) override {}

    CDeviceFinder m_finder;

protected:
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SendRecord(ULONG_PTR code, const void* data, DWORD size);

    HWND m_hRequester;
    HWND m_hSelf{};
    HICON m_hIcon = nullptr;
    std::string m_strSearchType;
    bool m_bEndSent = false;
};

class COstrabelApp : public CWinApp {
public:
    COstrabelApp() : CWinApp("Ostrabel") {}
    BOOL InitInstance() override;
    std::string m_strCmdLine;
    CommandLine m_args;
};

void RegisterOstrabelResources();

}  // namespace ostrabel
