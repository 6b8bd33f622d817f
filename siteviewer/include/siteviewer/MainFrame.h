// Brisvane's main frame: its side of the conversation with the client (the
// announcements, the lock, closing, font, option and event-mode messages,
// the event records it passes on to the view, the rows and the placement it
// relays), and the full-screen layout.
#pragma once

#include <clientdb/records.h>
#include <mfc/frame.h>

class CBrisvaneView;
struct MINMAXINFO;

namespace brisvane {

// The smallest size the frame and the view can be given.
constexpr int kMinTrackWidth = 1024, kMinTrackHeight = 748;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;
    static CMainFrame* Get();

    // Sends a message to the client's window: 1 when it was sent, 0 (and a
    // trace) when the client's window is unknown.
    int SendToClient(UINT message, WPARAM wParam, LPARAM lParam);
    int SendUnlockRequest();
    // Sends a record to the client (nothing without its window).
    BOOL SendRecordToClient(ULONG_PTR code, const void* data, DWORD size);
    tagWindowPosInfo BuildPlacementRecord();
    void SetFullScreen(BOOL on);
    void SetView(CBrisvaneView* view) { m_pView = view; }
    CBrisvaneView* GetView() const { return m_pView; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    tagWindowPosInfo m_placementRecord{};
    WINDOWPLACEMENT m_savedPlacement{};
    CBrisvaneView* m_pView = nullptr;
    bool m_bLocked = false;
    bool m_bUnlockRequested = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pcds);
    afx_msg LRESULT OnWindowPosChangedMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLockWindow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoginResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClientClosing(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFontOptions(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEventModeNotice(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVideoOptionRow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWindowPosRow(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

}  // namespace brisvane
