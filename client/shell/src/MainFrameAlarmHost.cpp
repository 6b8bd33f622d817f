// What the alarm pane asks of the main frame, answered by the frame.
#include <alarms/AlarmPaneHost.h>
#include <alarms/DialogDockWindow5.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <instantviewer/InstantViewer.h>
#include <shell/MainFrame.h>
#include <shell/ProgramRecords.h>
#include <videowall/WallHost.h>

namespace {

// Passes the alarm pane's requests on to the main frame. It holds no state; without a frame,
// actions do nothing and questions get a neutral answer such as an empty name, index -1 or thread
// id 0.
class CFrameAlarmPaneHost : public CAlarmPaneHost {
public:
    // Looked up anew for each call, so no pointer to a destroyed frame is kept. The cast gives
    // null when the main window is missing or of another class.
    static CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }
    void ShowTrayNotification(const char* text) override {
        if (CMainFrame* f = Frame()) f->ShowTrayNotification(text);
    }
    void ShowAlarmControl(const tagAlarmControlRequest& r) override {
        if (CMainFrame* f = Frame()) f->ShowAlarmControl(&r);
    }
    void UpdateAlarmControl(const tagAlarmControlRequest& r) override {
        if (CMainFrame* f = Frame()) f->UpdateAlarmControl(&r);
    }
    CString GetEventItemName(int id) override {
        CMainFrame* f = Frame();
        return f ? f->GetEventItemName(id) : CString();
    }
    int NextPhoneThreadIndex() override {
        CMainFrame* f = Frame();
        return f ? f->NextPhoneThreadIndex() : -1;
    }
    DWORD GetPhoneThreadId(int nIndex) override {
        CMainFrame* f = Frame();
        return f ? f->GetPhoneSenderThreadId(nIndex) : 0;
    }
    HWND GetPopupPaneWindow() override {
        CMainFrame* f = Frame();
        CDialogDockWindow5* pane = f ? f->GetPopupPane() : nullptr;
        // Null both without a frame and without a popup pane.
        return pane ? pane->GetSafeHwnd() : HWND{};
    }
    BOOL OpenEventViewer(const tagPlugInDeviceInfo& request, const tagSmallCameraInfo& context) override {
        CMainFrame* f = Frame();
        return f ? f->OpenEventViewer(&request, &context) : FALSE;
    }
    void CloseMonitors(int n, tagMonitorCommandNode* first) override {
        // Sent, not posted: the frame's handler runs before this returns, so the caller's list
        // need only live that long.
        if (CMainFrame* f = Frame()) f->SendMessage(WM_CLOSEMONITORS, n, reinterpret_cast<LPARAM>(first));
    }
    bool SendInstantPlayerRequest(const tagInstantPlayerRequest& r) override {
        // Any answer but 0 fails at once; 0 counts as success only if a window with the player's
        // title exists.
        CMainFrame* f = Frame();
        // The frame answers 0 also when it found no instant player: its window tells.
        return f && f->SendInstantPlayerRequest(&r) == 0 && ::FindWindow(nullptr, INSTANT_PLAYER_TITLE);
    }
    void ShowHistory() override {
        // Opens tab 1, whereas the frame's own journal command opens tab 0.
        if (CMainFrame* f = Frame()) f->ShowJournalTab(1);
    }
};

}  // namespace

CAlarmPaneHost* FrameAlarmPaneHost() {
    // One shared object serves all callers, who must not delete it. The frame is checked on each
    // call, so the result can change from null to the host and back.
    static CFrameAlarmPaneHost host;
    return CFrameAlarmPaneHost::Frame() ? &host : nullptr;
}

// What the alarm control station asks of the main frame.
namespace {

// Works like the pane's host for the alarm pane and sender threads, but takes the snapshot
// settings from the wall host.
class CFrameAlarmStationHost : public CAlarmStationHost {
public:
    static CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }
    CDialogDockWindow2* GetAlarmPane() override {
        CMainFrame* f = Frame();
        return f ? f->GetAlarmPane() : nullptr;
    }
    DWORD GetFtpSenderThreadId() override {
        CMainFrame* f = Frame();
        return f ? f->GetFtpSenderThreadId() : 0;
    }
    DWORD GetEMailSenderThreadId() override {
        CMainFrame* f = Frame();
        return f ? f->GetEMailSenderThreadId() : 0;
    }
    CString GetSnapshotFolder() override {
        CWallHost* wall = GetWallHost();
        // Depends on the published wall host, not on the frame: without one the folder is empty.
        return wall ? wall->GetSnapshotFolder() : CString();
    }
    int GetSnapshotFormat() override {
        CWallHost* wall = GetWallHost();
        // Without a wall host the format falls back to 1.
        return wall ? wall->GetSnapshotFormat() : 1;
    }
};

}  // namespace

CAlarmStationHost* FrameAlarmStationHost() {
    static CFrameAlarmStationHost host;
    // Null tells the station that there is no main frame to ask.
    return CFrameAlarmStationHost::Frame() ? &host : nullptr;
}
