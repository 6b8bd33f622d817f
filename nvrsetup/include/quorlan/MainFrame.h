// CMainFrame: the setup program's hidden frame. It opens the NVR session,
// walks the login steps, loads the NVR's data and runs the setup sheet; while
// the sheet runs it tells the NVR what changed, relays discovery results to
// the camera assignment page and closes the program.
#pragma once

#include <quorlan/Discovery.h>
#include <quorlan/Session.h>
#include <quorlan/SetupData.h>
#include <quorlan/Windows.h>

#include <zyvisdk/ZyviSDK.h>

#include <mfc/afxwin.h>
#include <mfc/frame.h>
#include <mfc/propsheet.h>
#include <mfc/splitter.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDeviceAssignDlg;
class CNewRecordDlg;
class CRecordingModeDlg2;
class CStatusRightDlg;
class CHolbrinDoc;
class CHolbrinView;
class CLeftView;

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the hidden frame and starts the session to the command line's NVR.
    BOOL CreateHidden();

    // ---- services to the pages ----
    // Sends the setup-changed notice; 1, or -1 without a session.
    int NotifySetupChanged(UINT changeId, DWORD a, DWORD b);
    static int GetModelBrandCode(DWORD id) { return ZyvModelBrandCode(static_cast<int>(id)); }
    static int GetModelVendorCode(DWORD id) { return ZyvModelVendorCode(static_cast<int>(id)); }
    static int GetModelKind(DWORD id) { return ZyvModelKind(static_cast<int>(id)); }
    LONG GetDeviceModelId(LONG deviceId);
    void LoadCameraMappings(LONG nvrId);
    int CheckCameraAssignment();
    int CheckScheduleReady();
    void RefreshRecordingPages();
    void RefreshSchedulePage();

    // Asks an ACTi camera for its streaming method; string 343 when it is not
    // "TCP only" (Acti.h).
    void CheckActiStreamingMethod(const CString& address, WORD port, const CString& user, const CString& password);

    // Runs the frame's own destroy handling (the closing notice, the waiting
    // box, the search thread) while its window stays.
    void SendDestroyNotice();

    // ---- helper programs and discovery ----
    void RestartWatchdog();
    void StartUpgradeProgress();
    void StartUPnPDiscovery();
    void StartSonyCameraDiscovery();
    void StartKtncDiscovery();
    // Starts the ACTi search thread unless one runs (a finished search no
    // longer blocks a new one).
    void StartActiDiscovery();
    void CloseActiDiscoveryThread();
    // The results of the last search (the page takes them over).
    std::vector<tagActiDiscoveryResult> TakeActiResults();
    bool IsActiSearchRunning() const { return m_bActiRunning.load(); }

    CZyviSDK* m_pSDK = nullptr;
    long m_nSessionId = 0;
    DWORD m_bConnected = 0;
    WORD m_wDbPort = 0;
    CWaitingDlg m_dlgWaiting;
    CDeviceAssignDlg* m_pDeviceAssignDlg = nullptr;
    // The KT&C bridge control; no window when it is not installed.
    CKtncNcbridgeaCtrl m_wndKtnc;
    CNewRecordDlg* m_pNewRecordDlg = nullptr;
    CRecordingModeDlg2* m_pRecordingModeDlg = nullptr;
    std::vector<CAMERA_MAPPING_INFO> m_arrCameraMappings;
    HWND m_hSenderWnd{};
    DWORD m_bLoginOpen = 0;
    DWORD m_bRecording = 1;
    bool m_bRecordedSizesRead = false;
    // Set while the sheet runs (tests end it through the sheet).
    CPropertySheet* m_pRunningSheet = nullptr;

    // The two views, recorded after the frame's creation.
    CHolbrinView* m_pRightView = nullptr;
    CLeftView* m_pLeftView = nullptr;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg LRESULT OnLoginStep(WPARAM, LPARAM);
    afx_msg LRESULT OnLoginFailed(WPARAM, LPARAM);
    afx_msg LRESULT OnStreamData(WPARAM, LPARAM);
    afx_msg LRESULT OnServerNotice(WPARAM, LPARAM);
    afx_msg LRESULT OnCloseWaiting(WPARAM, LPARAM);
    afx_msg LRESULT OnDeviceResult(WPARAM, LPARAM);
    afx_msg LRESULT OnDiscoveryEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnHostedControlEvent(WPARAM, LPARAM);
    afx_msg LRESULT OnQuit(WPARAM, LPARAM);
    afx_msg LRESULT OnAccepted(WPARAM, LPARAM);
    afx_msg LRESULT OnLoginMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnTimeChange(WPARAM, LPARAM);
    afx_msg void OnExit();
    afx_msg void OnAbout();
    afx_msg void OnHelpPdf();
    afx_msg void OnLoginShow();
    afx_msg void OnLoginOnly();
    afx_msg void OnLoginRecordOff();
    afx_msg void OnLoginRecordOn();
    DECLARE_MESSAGE_MAP()

private:
    class CSessionHandler : public CZyviMessageHandler {
    public:
        explicit CSessionHandler(CMainFrame* frame) : m_pFrame(frame) {}
        void OnZyviMessage(int session, int code, int result, void* data) override;
        void OnZyviNotify(int session, int code, void* data) override;
        void OnZyviStream(int session, int code, void* data) override;

    private:
        CMainFrame* m_pFrame;
    };
    void Deliver(UINT reportMessage, DWORD kind, DWORD value, ULONG_PTR dataValue, DWORD firstValue);
    void LoadAndRunSheet();
    void ShowText(UINT stringId, UINT type = MB_OK);
    BOOL RunLogin();
    void LoginAndSetRecording(DWORD recording);
    int ReloadMappingsOrWarn(UINT stringId);
    void RunActiSearch(HWND page);

    CSessionHandler m_handler{this};
    CSplitterWnd m_wndSplitter;
    std::unique_ptr<CHolbrinDoc> m_pDocument;
    std::thread m_actiThread;
    std::atomic<bool> m_bActiRunning{false};
    std::mutex m_actiLock;
    std::vector<tagActiDiscoveryResult> m_actiResults;
};

extern CMainFrame* theMainFrame;

// The right pane's status dialog, owner of the setup sheet.
class CStatusRightDlg : public CDialog {
public:
    CStatusRightDlg();
    // Builds the sheet with its four pages and runs it modally; then posts
    // 0x4A0 to the frame (whatever the button).
    void RunSetupSheet(CMainFrame* frame);

protected:
    void OnOK() override {}
    void OnCancel() override {}
};
