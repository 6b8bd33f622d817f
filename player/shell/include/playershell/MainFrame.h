// TalPlayer's main frame: its face towards the client (messages and copied
// records), the receiver of the NVR client SDK's results, the owner of the
// one recorder connection, the sender threads with their progress window and
// the tray notifier, and the lock and close procedures the client drives.
#pragma once

#include <playershell/InstantPlayback.h>
#include <playershell/PlayerRecords.h>

#include <clientdb/records.h>
#include <mfc/frame.h>
#include <zyvisdk/ZyviDelivery.h>

class CZyviSDK;
class CTalPlayerView;
class CTaskbarNotifier;
class CDialogFtpMsg;
namespace talplayer {
class CFtpThread;
class CEMailThread;
}  // namespace talplayer

// The device's connection details, read from its Device row.
struct tagPlayerConnectInfo {
    int DeviceID = 0;
    char Name[256] = {};
    int ModelID = 0;
    char SerialNumber[256] = {};
    char ConnectionType[256] = {};
    char Connection[256] = {};
    unsigned short Port = 0;
    char UserName[256] = {};
    char Password[256] = {};
    int Port2 = 0, Port3 = 0;
    // Overwrites the password before the record goes.
    ~tagPlayerConnectInfo();
};

class CMainFrame : public CFrameWnd, public CZyviMessageHandler {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;
    // The one frame of the process (null before it is created).
    static CMainFrame* Get();

    // TRUE when the device is connected (session and family are set); a family
    // without an adapter, or a refused connect, is FALSE.
    BOOL ConnectDevice(int deviceId);
    // TRUE when a connection of families 3, 5 or 6 was closed.
    BOOL DisconnectDevice();
    BOOL GetDeviceConnectInfo(int deviceId, tagPlayerConnectInfo* info);
    void SetFullScreen(BOOL on);
    void ShowTrayNotice(LPCTSTR text);
    // Sends to the client's window; FALSE (and a trace) when there is none.
    BOOL SendToClient(UINT message, WPARAM wParam, LPARAM lParam);

    // The NVR SDK's results for this frame's session, handed to the view.
    void OnZyviMessage(int session, int code, int result, void* data) override;
    void OnZyviNotify(int session, int code, void* data) override;
    void OnZyviStream(int session, int code, void* data) override;

    CTalPlayerView* GetView() const;
    CDialogFtpMsg* GetProgressWindow() const { return m_pProgress; }
    talplayer::CFtpThread* GetFtpThread() const { return m_pFtpThread; }
    talplayer::CEMailThread* GetEMailThread() const { return m_pEMailThread; }

    CZyviSDK* m_pSDK = nullptr;
    int m_nSession = 0;
    BOOL m_bConnected = FALSE;
    int m_nRecorderType = 0;
    BOOL m_bLocked = FALSE;
    BOOL m_bUnlockPending = FALSE;
    BOOL m_bFullScreen = FALSE;
    BOOL m_bClosing = FALSE;
    WINDOWPLACEMENT m_savedPlacement{};
    tagWindowPosInfo m_placementRecord{};
    // The snapshot file a tile last wrote for sending (kept for the tiles'
    // notices; each sender job deletes the file its own job names).
    CString m_strLastSnapshotFile;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg LRESULT OnWindowPosChangedMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnGetMinMaxInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnLockWindow(WPARAM, LPARAM);
    afx_msg LRESULT OnLoginResult(WPARAM, LPARAM);
    afx_msg LRESULT OnOptionsChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnClientClosing(WPARAM, LPARAM);
    afx_msg LRESULT OnIgnored(WPARAM, LPARAM);
    afx_msg LRESULT OnVideoOption(WPARAM, LPARAM);
    afx_msg LRESULT OnEndConnection(WPARAM family, LPARAM session);
    afx_msg LRESULT OnWindowPosInfo(WPARAM, LPARAM);
    // The Rifatron adapter's results (5024, 5025), its queued data blocks
    // (5026) and re-sent frames (6026), for the view.
    afx_msg LRESULT OnRifaResult(WPARAM, LPARAM);
    afx_msg LRESULT OnRifaQueued(WPARAM, LPARAM);
    afx_msg LRESULT OnRifaStream(WPARAM, LPARAM);
    // 5027: a picture of the Rifatron file player, for the view.
    afx_msg LRESULT OnRifaFileFrame(WPARAM, LPARAM);
    // The instant player's request (InstantPlayback.cpp).
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg LRESULT OnInstantPlay(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void RunCloseProcedure();
    void SendPlacement();
    BOOL SendRecordToClient(ULONG_PTR code, const void* data, DWORD size);
    BOOL StartSenderThreads();
    void StopSenderThreads();

    // Plays the instant player's period once the recorder is open (its timer).
    void PlayInstantPeriodWhenOpen();

    talplayer::CFtpThread* m_pFtpThread = nullptr;
    talplayer::CEMailThread* m_pEMailThread = nullptr;
    CDialogFtpMsg* m_pProgress = nullptr;
    talplayer::InstantPlayRequest m_instantPlay;
    int m_nInstantPlayRounds = 0;
    CTaskbarNotifier* m_pNotifier = nullptr;
};
