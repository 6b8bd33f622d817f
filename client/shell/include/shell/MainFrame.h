// Talvora's MDI main frame. One frame exists per run; every other window of
// the client reaches it through _pMainFrame. Areas of the frame live in their
// own source files (MainFrame*.cpp); members of an area are declared in the
// block below that names it.
#pragma once

#include <mfc/afxwin.h>

#include <db/afxdb.h>

#include <clientdb/records.h>
#include <shell/DiscoveryControls.h>
#include <shell/DiscoveryRecords.h>
#include <shell/ProgramRecords.h>

class CDialogDeviceManager;
class CWendabri;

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
    // windows, commands and lock (MainFrameUi.cpp, MainFrameCommands.cpp)
    // The frame's creation after the base frame's (bars, windows, threads,
    // controls); -1 when a bar cannot be made.
    int OnCreateFrame();
    // The close request: FALSE when it was taken over (the client is locked:
    // the unlock login ran instead), TRUE to go on closing.
    BOOL OnCloseFrame();
    // The windowed side of DestroyWindow, before the base frame's.
    void DestroyFrameParts();
    // Frees the windowed parts' objects (the destructor).
    void ReleaseFrameParts();
    void ShowSplash();
    void AdvanceSplash();
    void HideSplash();
    void ShowTrayNotification(LPCTSTR lpszText);
    HMENU NewDefaultMenu();
    HMENU NewLiveViewMenu();
    HMENU NewPlaybackMenu();
    HMENU NewConfigMenu();
    void OpenMainView();
    void ResetMonitorSelection();
    void RestoreFramePlacement();
    void RestoreDualScreen();
    BOOL ConfirmStopLiveView();
    void NotifyInstantViewers(int nMode);
    void PrepareConfiguration();
    void LockFrame();
    void UnlockFrame();
    void LoginAfterLock();
    BOOL IsFrameFullScreen() const { return m_bFrameFullScreen; }
    // The panes of the docking bars (null before OnCreate).
    class CDialogDockWindow1* GetSitesPane() const;
    class CDialogDockWindow2* GetAlarmPane() const;
    class CDialogDockWindow3* GetEventsPane() const;
    class CDialogDockWindow4* GetStatusPane() const;
    class CDialogDockWindow5* GetPopupPane() const;
    class CDialogDockWindow7* GetPtzPane() const;
    // The bar of a pane command (32788, 32832, 32834, 32837, 32839, 33160), or null.
    CControlBar* GetPaneBar(UINT nCommand) const;
    CToolBar* GetToolBar() const;
    // The main view (the live-view document's view), once OpenMainView ran.
    CView* m_pMainView = nullptr;
    // The bar-state profile section.
    CString m_strBarStateSection;
    BOOL m_bFrameFullScreen = FALSE;
    BOOL m_bPlacementRestored = FALSE;
    BYTE m_bRestoringFromMinimized = 0;
    BYTE m_bMinimized = 0;
    BYTE m_bDualWasFullScreenAtLock = 0;
    // Whether the logged-in user's group holds the right a command needs.
    BOOL HasCommandRight(UINT nID) const;
    // Whether a tile of the main view or the second screen shows a camera.
    BOOL HasLiveVideoOnScreen();
    void PrepareConfigurationParts();
    BOOL ReloadRightsAfterConfiguration();
    void ReloadAfterConfigurationParts();
    // Manager dialogs opened in this run.
    int m_nManagerDialogsRun = 0;
    struct CFrameParts;
    CFrameParts* m_pParts = nullptr;

    afx_msg void OnWindowsCommand(UINT nID);
    afx_msg void OnManagerCommand(UINT nID);
    afx_msg void OnUpdateManagerCommand(CCmdUI* pCmdUI);
    afx_msg void OnTogglePane(UINT nID);
    afx_msg void OnUpdateTogglePane(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAlwaysEnabled(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNoRule(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRightCommand(CCmdUI* pCmdUI);
    afx_msg void OnProgramLock();
    afx_msg void OnGoWebpage();
    afx_msg void OnDvrSetup();
    afx_msg void OnOpenOptions();
    afx_msg void OnShowJournal();
    afx_msg void OnHelpCommand();
    afx_msg void OnCloseCommand();
    afx_msg void OnAppAbout();
    afx_msg void OnToggleDualScreen();
    afx_msg void OnToggleSpotScreen();
    afx_msg void OnNothing();
    afx_msg LRESULT OnLockWindow(WPARAM, LPARAM);
    afx_msg LRESULT OnUnlockWindow(WPARAM, LPARAM);
    afx_msg LRESULT OnShowHomepage(WPARAM, LPARAM);
    afx_msg LRESULT OnShowDvrSetup(WPARAM, LPARAM);
    afx_msg LRESULT OnReturnZero(WPARAM, LPARAM);
    afx_msg LRESULT OnLogoClick(WPARAM, LPARAM);
    afx_msg LRESULT OnWindowPosChangingMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnWindowPosChangedMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnCameraClick(WPARAM, LPARAM);
    afx_msg LRESULT OnDVRClick(WPARAM, LPARAM);
    afx_msg LRESULT OnScreenLayoutClick(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectMainMonitor(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectDualMonitor(WPARAM, LPARAM);
    afx_msg LRESULT OnCancelDualDrag(WPARAM, LPARAM);
    afx_msg LRESULT OnCancelMainDrag(WPARAM, LPARAM);
    afx_msg LRESULT OnDropOnMonitor(WPARAM, LPARAM);

    // ---- inter-program messages, launching, discovery relays ---------------
    // (MainFrameIpc.cpp, MainFrameLaunch.cpp, MainFrameDiscovery.cpp)
    // Last placements the player and the map viewer sent; stored when they end.
    tagWindowPosInfo m_SiteMapPlacement{};
    tagWindowPosInfo m_PlayerPlacement{};
    BYTE m_bSiteMapStarted = 0;
    BYTE m_bPlayerStarted = 0;
    // The processes that announced the player's and the map viewer's windows;
    // only they may announce those windows' end.
    DWORD m_dwPlayerProcess = 0;
    DWORD m_dwSiteMapProcess = 0;
    // 1 while the player runs and the client has given up its live video.
    int m_nExclusivePlayer = 0;
    // The device manager while it exists; every relay checks it.
    CDialogDeviceManager* m_pDialogDeviceManager = nullptr;
    CWendabri* m_pRecorderSearch = nullptr;
    CSTWNetFinder m_NetFinder;
    CKtncNcbridgeaCtrl m_KtncCtrl;
    CSfi_discovery_nectrl1* m_pFlexWatch = nullptr;
    LONG m_nFlexWatchInit = 0;
    HANDLE m_hActiSearchThread = nullptr;
    volatile LONG m_lActiSearchBusy = 0;
    volatile LONG m_lActiThreads = 0;   // search threads still using the frame

    int SendToPlayer(UINT message, WPARAM wParam, LPARAM lParam);
    int PostToPlayer(UINT message, WPARAM wParam, LPARAM lParam);
    int SendToSiteMap(UINT message, WPARAM wParam, LPARAM lParam);
    int PostToInstantPlayer(UINT message, WPARAM wParam, LPARAM lParam);
    int SendToInstantPlayer(UINT message, WPARAM wParam, LPARAM lParam);
    int SendInstantPlayerRequest(const tagInstantPlayerRequest* pRequest);
    // Sends a device block to the outside setup tool's window, without its password.
    BOOL SendDeviceSetupRecord(const tagDeviceInfo* pDeviceInfo);
    // The frame's teardown tells the player, the map viewer and the instant
    // player (started for it when its window is missing) that it closes.
    void PostClientClosing();
    // The frame's creation: the discovery controls, the recorder search and the
    // instant player; its teardown: controls, closing notices, the search and
    // the camera helper.
    int CreatePartnerLinks();
    void ClosePartnerLinks();
    // Forwards an event record to the map viewer while its window is known.
    BOOL SendEventToSiteMap(const void* pEventRecord, DWORD cbRecord);

    int KillProcessByName(LPCSTR lpszFileName);
    void LaunchPlayer();
    void LaunchSiteMap();
    BOOL StartInstantPlayer();   // FALSE when the program could not be started
    void LaunchUpnpSearchHelper();
    void KillUpnpSearchHelper();
    void LaunchCameraDiscoveryHelper();
    void KillCameraDiscoveryHelper();

    int CreateRecorderSearch();
    void StartNvrSearch();
    void StopNvrSearch();
    void StartKtncDiscovery();
    void StopKtncDiscovery();
    void StartActiDiscoveryThread();
    void CloseActiDiscoveryThread();
    // Creates the hidden discovery controls (frame creation) and removes them.
    void CreateDiscoveryControls();
    void DestroyDiscoveryControls();
    LONG InitFlexWatchControl(LONG lServerPort, LONG lClientPort, LONG lProvider);
    // The ACTi search's device records, handed over to the caller (delete[]),
    // or null; *pCount their number.
    tagActiDeviceInfo* TakeActiSearchResults(int* pCount);
    // Used by the ACTi search thread: installs a finished search's records.
    void StoreActiSearchResults(tagActiDeviceInfo* pRecords, int nCount);
    void OnNetFinderDeviceEvent(short nValue, void* pDispatch);
    void OnSfiDeviceEvent(LPCSTR p1, LONG p2, LPCSTR p3, LPCSTR p4, LPCSTR p5, LPCSTR p6, LPCSTR p7, LPCSTR p8,
                          LPCSTR p9, LONG p10, LONG p11);

    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg LRESULT OnSiteMapCreated(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSiteMapDestroyed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerCreated(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerDestroyed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecorderSearchMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecorderSearchStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpnpSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHostedControlEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnActiSearchResults(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLaunchPlayer();
    afx_msg void OnLaunchSiteMap();

    // Teardown of this area: controls, the recorder search, unclaimed results.
    void ReleaseIpcState();

private:
    tagActiDeviceInfo* m_pActiDeviceInfo = nullptr;   // guarded by the results lock
    int m_nActiDeviceCount = 0;

public:

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    DECLARE_MESSAGE_MAP()
};
