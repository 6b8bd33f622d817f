// Talvora's MDI main frame. One frame exists per run; every other window of
// the client reaches it through _pMainFrame. Areas of the frame live in their
// own source files (MainFrame*.cpp); members of an area are declared in the
// block below that names it.
#pragma once

#include <mfc/afxwin.h>

#include <db/afxdb.h>

class CMainFrame;

// The frame, published by OnCreate.
extern CMainFrame* _pMainFrame;
// The frame while it routes device events (set in OnCreate after its hidden
// windows exist, cleared at the end of DestroyWindow); tiles raise events
// only while it is set.
extern CMainFrame* _pEventRouter;

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL DestroyWindow() override;

    // ---- frame state -------------------------------------------------------
    // Set when the frame starts to close: device events and tile operations
    // are dropped from then on.
    BOOL m_bClosing = FALSE;
    // Set while the frame is in full screen: the bar layout is not saved.
    BOOL m_bNoSaveBarState = FALSE;
    // Set while the device table is rebuilt: the main view finds no
    // connections meanwhile.
    BOOL m_bDevicesReloading = FALSE;
    // The installation folder, ending with a backslash.
    CString m_strInstallFolder;

    // ---- lifecycle and windowed parts (bars, menus, tray, lock) -----------

    // ---- inter-program messages, launching, discovery relays ---------------

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    DECLARE_MESSAGE_MAP()
};
