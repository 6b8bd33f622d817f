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
#include <shell/FrameRecords.h>

#include <map>
#include <vector>

// Private to the frame: a sender's taskbar notice, sent from its thread; lParam the text.
#define WM_SENDERNOTICE (WM_USER + 0x3B0)

class CDialogDeviceManager;
class CWendabri;
class CWndMonitor;
class CADOHistory;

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

    // ---- MainFrame.cpp --------------------------------------------------------------------------
    // The frame's life: creation, its state flags, destruction.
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

    // ---- MainFrameUi.cpp ------------------------------------------------------------------------
    // Bars, menus, panes, tray, lock and the waiting box.
    void HideWaitingBox();
    void ShowWaitingBox(int nKind);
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
    // The same from any thread: the frame shows the text on its own thread.
    void PostTrayNotification(const CString& text);
    // The last text the tray notifier was given.
    CString LastTrayNotification() const;
    void CreateTaskbarNotifier();
    // Full screen: the toolbar and the docked panes hidden, the menu kept
    // aside, the frame without its frame styles and maximised; FALSE puts
    // back what was there.
    void SetFullScreen(BOOL bFullScreen);
    HMENU NewDefaultMenu();
    HMENU NewLiveViewMenu();
    HMENU NewPlaybackMenu();
    HMENU NewConfigMenu();
    void OpenMainView();
    void ResetMonitorSelection();
    void RestoreFramePlacement();
    void RestoreDualScreen();
    void LockFrame();
    void UnlockFrame();
    void LoginAfterLock();
    BOOL IsFrameFullScreen() const { return m_bFrameFullScreen; }
    // The panes of the docking bars (null before OnCreate).
    class CDialogDockWindow1* GetSitesPane() const;
    // The favourites bar's pane (it has a window only once created).
    class CDialogDockWindowFavorite* GetFavoritePane() const;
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
    // The open screen layout manager (it sets and clears the pointer); its
    // open editor's preview answers for grid 6.
    class CDialogScreenLayoutManager* m_pScreenLayoutManager = nullptr;
    // That manager's open editor, or null.
    class CDialogAddScreenLayout* GetLayoutEditor() const;
    // The bar-state profile section.
    CString m_strBarStateSection;
    BOOL m_bFrameFullScreen = FALSE;
    BOOL m_bPlacementRestored = FALSE;
    BYTE m_bRestoringFromMinimized = 0;
    BYTE m_bMinimized = 0;
    BYTE m_bDualWasFullScreenAtLock = 0;
    afx_msg LRESULT OnLockWindow(WPARAM, LPARAM);
    // Owner-drawn menus of the frame handed to BCMenu: an item's size, the
    // '&' letter typed in an open menu, the pictures of a popup about to open.
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
    afx_msg LRESULT OnInitMenuPopupMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWindowPosChangingMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnWindowPosChangedMsg(WPARAM, LPARAM);

    // ---- MainFrameCommands.cpp ------------------------------------------------------------------
    // Menu and toolbar commands and the rights that allow them.
    BOOL ConfirmStopLiveView();
    void NotifyInstantViewers(int nMode);
    void PrepareConfiguration();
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
    afx_msg void OnUpdateSpotScreen(CCmdUI* pCmdUI);
    afx_msg void OnNothing();
    afx_msg LRESULT OnUnlockWindow(WPARAM, LPARAM);
    afx_msg LRESULT OnShowHomepage(WPARAM, LPARAM);
    afx_msg LRESULT OnShowDvrSetup(WPARAM, LPARAM);
    afx_msg LRESULT OnReturnZero(WPARAM, LPARAM);
    afx_msg LRESULT OnLogoClick(WPARAM, LPARAM);

    // ---- MainFrameTree.cpp ----------------------------------------------------------------------
    // The sites pane's clicks, the connect wait and the trees' marks.
    void ConnectSuccess();
    // Timer 1500 and the waiting flag for a click on a slow device; FALSE
    // when a wait already runs (the click is then dropped).
    BOOL ArmConnectWait(BOOL bShowBox, const char* szTrace);
    // The model id of the device of the clicked camera (bDevice FALSE) or
    // clicked device (TRUE) of the site tree (nTree 0) or the favourites
    // tree (1), else of the device its selected item names; -1 when none.
    int SelectedTreeModelId(BOOL bDevice = FALSE, int nTree = 0) const;
    // Keeps the trees' state images in step with the grids (grid 0 all, 1
    // main, 2 second screen, 6 screen-layout preview) for a device's camera
    // (-1 every camera): marking gives 3, unmarking turns 3 into 5 and
    // leaves other images; a tile beyond the division gives 4.
    void UpdateTreeCameraMarks(int nMark, int nGrid, int nDeviceID, int nCameraNumber);
    // The same for one wall's tiles.
    void UpdateWallTreeMarks(class CMonitorWall* pWall, int nMark, int nDeviceID, int nCameraNumber);
    // Grid 6: the open editor's camera items of the device (and camera,
    // unless -1) by their tiles: beyond the division 4, else 3 when nMark is
    // set, 5 when it is not and the item was 3; then the device items.
    void MarkPreviewCameras(class CDialogAddScreenLayout& editor, int nMark, int nDeviceID, int nCameraNumber);
    // A device's item in the sites pane gets the connected (5) or the not
    // connected (6) image.
    void SetDeviceConnectedIcon(int nConnected, int nDeviceID, int nValue);
    // A recorder named one of its cameras anew (a tile reports it): the
    // device list, the setup database's camera rows and the trees take it.
    void RenameCamera(int nDeviceID, int nCameraNumber, const char* pszOldName, const char* pszName);
    afx_msg LRESULT OnCameraClick(WPARAM, LPARAM);
    afx_msg LRESULT OnDVRClick(WPARAM, LPARAM);
    afx_msg LRESULT OnScreenLayoutClick(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectMainMonitor(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectDualMonitor(WPARAM, LPARAM);
    afx_msg LRESULT OnCancelDualDrag(WPARAM, LPARAM);
    afx_msg LRESULT OnCancelMainDrag(WPARAM, LPARAM);
    afx_msg LRESULT OnDropOnMonitor(WPARAM, LPARAM);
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

    // ---- MainFrameEvents.cpp --------------------------------------------------------------------
    // Device events: raised by tiles, filtered, routed to the pane, state, tiles and map.
    // Device event dispatch.
    void RaiseEvent(const tagDeviceInfo& device, int nCode, int nChannel, int nDeviceTime, int nDeviceZone,
                    int nDeviceDst);
    afx_msg LRESULT OnDeviceEvent(WPARAM wParam, LPARAM lParam);
    BOOL IsEventAccepted(const tagDeviceEventInfo* pInfo);
    void UpdateDeviceEventState(tagDeviceEventInfo* pInfo);   // frees the record
    void DispatchEventToMonitors(tagDeviceEventInfo* pInfo);  // frees the record
    void ReportDeviceChannelClosed(int nEntry, int nChannel);
    void CopyDeviceStateToTile(const tagMonitorCommandInfo* pInfo);
    const tagDeviceEventState* FindDeviceEventState(int nDeviceID) const;
    CString CachedEventItemName(int nEventItemID);
    int EventDeviceModelId(int nDeviceID);
    // Device table and monitor commands.
    std::vector<tagDeviceEntry> m_vDeviceEntries;
    tagDeviceInfo m_ScratchDeviceInfo{};
    int m_nEntryCounter = 0;
    BOOL m_bConnectWaiting = FALSE;  // armed by the tree gestures
    // The connect wait (timer 1500, 4000 ms) and the busy wait (timer 1502)
    // end the waiting flag; a wait armed by a camera click shows no box and
    // ends also when the tile's connection succeeds.
    BYTE m_bCameraClickWait = 0;
    BYTE m_bNoConnectWait = 0;  // set: no click arms a wait
    void OnWaitTimer(UINT_PTR nIDEvent);

    // ---- MainFrameDevices.cpp -------------------------------------------------------------------
    // The device table, its request lists and the tiles' connect, sound, PTZ and relay commands.
    int FindDeviceEntry(int nDeviceID) const;
    BOOL IsEntryReady(int nEntry) const;
    void ReloadEventDevices();
    void LoadAllEventDevices();
    void LoadUserEventDevices();
    void AddDeviceEntry(const tagDeviceEntry* pEntry);
    void QueueDeviceRequest(int nEntry, const tagMonitorCommandInfo* pInfo);
    void ReplaceQueuedRequest(int nEntry, const tagMonitorCommandInfo* pInfo);
    void RemoveQueuedRequest(int nEntry, tagMonitorRequestNode* pNode);
    void FreeQueuedRequests(int nEntry);
    void UpdateQueuedRequest(tagMonitorCommandInfo* pInfo, int nNewTile);
    void ProcessConnectRequest(tagMonitorCommandInfo* pInfo);
    void ConnectWaitingMonitors(int nEntry, const tagMonitorConnectionInfo& block);
    // The tile of the wall that opened the panorama showing the block's
    // camera (its session is shared), -1 when none.
    int PanoramaSourceTile(const tagMonitorConnectionInfo& block);
    void StopRequestRecording(const tagMonitorCommandInfo* pInfo);
    void DisconnectRequest(tagMonitorCommandInfo* pInfo);
    void DisconnectRequestTile(int nEntry, const tagMonitorCommandInfo* pInfo);
    // Lists of WM_OPENMONITORS and WM_CLOSEMONITORS: nodes linked through pOlder.
    void CloseMonitorList(int nCount, tagMonitorCommandNode* pFirst);
    void StopDeviceEntryRecordings(const tagDeviceEntry* pEntry);
    void CloseDeviceEntry(const tagDeviceEntry* pEntry);
    void CloseDevice(int nEntry);
    void CloseAllDeviceConnections();
    BOOL HasSingleSessionDevice();
    afx_msg LRESULT OnAddDeviceEntry(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseDeviceEntry(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConnectCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisconnectCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAudioOnCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAudioOffCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMicOnCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMicOffCommand(WPARAM wParam, LPARAM lParam);
    // The four sound commands: the running request of the kind
    // (MONITOR_CMD_AUDIO or MONITOR_CMD_MIC) stops and leaves the device's
    // list; with start, the record's sound starts once the device is ready.
    void SwitchMonitorSound(tagMonitorCommandInfo* pInfo, int nKind, bool bStart);
    afx_msg LRESULT OnOpenMonitors(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseMonitors(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPtzCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRelayOnCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRelayOffCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRelayOnNotice(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRelayOffNotice(WPARAM wParam, LPARAM lParam);
    LRESULT SiteMapRelay(WPARAM wParam, LPARAM lParam, int on);
    afx_msg LRESULT OnChannelOptionsNotice(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFreeRecord(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNoAction(WPARAM wParam, LPARAM lParam);

    // ---- MainFrameGrids.cpp ---------------------------------------------------------------------
    // Routing to the tile grids and operations on a command record's tile.
    // Routing to the tile grids (1 main view, 2 second screen, 6 the
    // screen-layout editor's preview, 14 panorama). Each returns FALSE (or
    // -1 / null) when the grid is not there or the key has no tile.
    virtual BOOL GridApplyEvent(int nGrid, int nKey, const tagDeviceEventInfo* pInfo);
    virtual BOOL GridShowConnectionStatus(int nGrid, int nKey, int nStatus);
    virtual int GridFindTile(int nGrid, int nKey);
    virtual CWndMonitor* GridMonitor(int nGrid, int nTile);
    virtual BOOL GridCloseMonitor(int nGrid, int nTile);
    virtual void GridRedrawTitle(int nGrid, int nTile);
    // Gives tile nTile of the grid the device's event state of its channel.
    virtual BOOL GridSetEventState(int nGrid, int nTile, const tagChannelEventState& state);
    // Frame helper operations on the tile of a command record.
    void ShowConnectionStatus(const tagMonitorCommandInfo* pInfo, int nStatus);
    void RedrawMonitorTitle(const tagMonitorCommandInfo* pInfo);
    int StopMonitorAudio(tagMonitorCommandInfo* pInfo);
    int StartMonitorAudio(int nEntry, tagMonitorCommandInfo* pInfo, int nValue);
    int StopMonitorMic(tagMonitorCommandInfo* pInfo);
    int StartMonitorMic(int nEntry, tagMonitorCommandInfo* pInfo, int nValue);
    tagMonitorCommandNode* CloseMonitors(int nCount, tagMonitorCommandNode* pFirst);
    int NextPhoneThreadIndex();
    int m_nPhoneThreadIndex = 0;
    // Per-user filter and option caches.
    std::vector<tagFilterRow> m_vUserFilterDevices, m_vUserFilterEvents, m_vUserAlarmFilterDevices,
        m_vUserAlarmFilterEvents;
    std::vector<tagFilterRow> m_vDefaultFilterDevices, m_vDefaultFilterEvents, m_vDefaultAlarmFilterDevices,
        m_vDefaultAlarmFilterEvents;
    std::vector<tagAudioOptRow> m_vUserAudioOptions, m_vDefaultAudioOptions;
    std::vector<tagAlarmRule> m_vAlarmRules;

    // ---- MainFrameFilters.cpp -------------------------------------------------------------------
    // The user's filter rows and caches, alarm rules.
    // The device filter cache selects the record's device / the event filter
    // cache its event item.
    static BOOL IsDeviceInEventFilter(const tagDeviceEventInfo* pInfo);
    static BOOL IsEventItemInEventFilter(const tagDeviceEventInfo* pInfo);
    // The frame's windows that receive its records: the normal-event pane.
    HWND m_hNormalEventPane{};
    // Devices whose Device row was found missing while events arrived: the
    // box about it is shown once per device.
    std::vector<int> m_vMissingEventDevices;
    std::vector<tagDeviceEventState> m_vDeviceEventState;
    // Event item names and device models as the dispatch last read them;
    // emptied whenever the device table is rebuilt (after every change of
    // the configuration), so each event costs no database round trip.
    std::map<int, CString> m_EventItemNameCache;
    void ClearUserNormalEvents(int nUserID);
    void ClearUserAlarmEvents(int nUserID);
    void SyncEventFilters();
    void SyncAlarmFilters();
    void SyncAudioOptions();
    void ReloadAlarmRules();
    void ReloadAfterConfiguration();
    void ReloadFilterDeviceCache();
    void ReloadFilterEventCache();
    void ReloadAlarmFilterDeviceCache();
    void ReloadAlarmFilterEventCache();
    void ReloadVideoOptionCache();
    void ReloadAudioOptionCache();
    afx_msg LRESULT OnFilterDeviceChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAlarmFilterDeviceChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFilterEventChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAlarmFilterEventChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVideoOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAudioOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnReloadUserSettings(WPARAM wParam, LPARAM lParam);
    // Filter rows and option rows of the logged-in user.
    int FilterDeviceExists(int nUserID, int nDeviceID);
    int AlarmFilterDeviceExists(int nUserID, int nDeviceID);
    int FilterEventExists(int nUserID, int nEventItemID);
    int AlarmFilterEventExists(int nUserID, int nEventItemID);
    int AddFilterDevice(const tagFilterRow* pRow);
    int AddAlarmFilterDevice(const tagFilterRow* pRow);
    int AddFilterEvent(const tagFilterRow* pRow);
    int AddAlarmFilterEvent(const tagFilterRow* pRow);
    int UpdateFilterDevice(const tagFilterRow* pRow);
    int UpdateAlarmFilterDevice(const tagFilterRow* pRow);
    int UpdateFilterEvent(const tagFilterRow* pRow);
    int UpdateAlarmFilterEvent(const tagFilterRow* pRow);
    int DeleteFilterDevice(int nRowID);
    int DeleteFilterEvent(int nRowID);
    int GetFilterDeviceID(const tagFilterRow* pRow);
    int GetAlarmFilterDeviceID(const tagFilterRow* pRow);
    int GetFilterEventID(const tagFilterRow* pRow);
    int GetAlarmFilterEventID(const tagFilterRow* pRow);

    // ---- MainFrameOptions.cpp -------------------------------------------------------------------
    // Video and audio option rows of the user.
    int VideoOptionExists(int nUserID, int nCameraID);
    int AddVideoOption(const tagVideoOpt2Info* pInfo);
    int UpdateVideoOption(const tagVideoOpt2Info* pInfo);
    void StoreVideoOptionRecord(const tagVideoOpt2Info* pInfo);
    int LoadModelAudio(int nModelID);
    tagModelAudioInfo m_ModelAudio{};
    int AudioOptionExists(int nUserID, int nDeviceID);
    int UpdateAudioOption(const tagAudioOptRow* pRow);
    int AddAudioOption(const tagAudioOptRow* pRow);
    int FindAudioOption(const tagAudioOptRow* pRow);
    int LoadWindowOptions(int nUserID);
    int LoadFontOptions(int nUserID);
    int LoadSnapshotOptions(int nUserID);
    int LoadScreenSaverOptions(int nUserID);
    int LoadInstantPlayerOptions(int nUserID);
    void ReloadFontOptions();
    void ReloadSnapshotOptions();
    void ReloadScreenSaverOptions();
    void ReloadInstantPlayerOptions();
    afx_msg LRESULT OnFontOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWindowOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBackupFolderChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSnapshotOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScreenSaverOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInstantPlayerOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMapOptionsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVideoOptionRecord(WPARAM wParam, LPARAM lParam);

    // ---- MainFrameLookups.cpp -------------------------------------------------------------------
    // Look-ups by id in the setup database and the caches.
    // Look-ups by id.
    int CameraExists(int nDeviceID, int nCameraNumber);
    int SetCameraName(int nDeviceID, int nCameraNumber, const char* pszName);
    int SiteCameraExists(int nDeviceID, int nCameraNumber);
    int SetSiteCameraName(int nDeviceID, int nCameraNumber, const char* pszName);
    int GetEventDeviceModelId(int nDeviceID);
    CString GetModelNameById(int nModelID);
    CString GetFirmwareNameById(int nFirmwareID);
    // Fills m_ScratchDeviceInfo; FALSE (block unchanged) when there is no row.
    BOOL LoadDeviceInfoById(int nDeviceID);
    CString GetEventChannelText(int nDeviceID, int nCode, int nChannel);
    CString GetDeviceName(int nDeviceID);
    CString GetCameraNameFromCache(int nDeviceID, int nChannel);
    CString GetEventItemName(int nEventItemID);
    static int GetModelChannelCount(int nModelID);
    int GetDeviceModelId(int nDeviceID);
    static CString FormatMacAddress(const CString& text);
    BOOL ReloadUserRights();
    // Window-position store.
    tagScreensInfo m_ScreensInfo{};
    tagWindowPosInfo m_WindowPosInfo[4]{};
    int m_nWindowPosCount = 0;
    BYTE m_bDualScreenEnabled = 0;

    // ---- MainFrameWindowPos.cpp -----------------------------------------------------------------
    // The window-position store.
    void BuildScreensInfo(int nUserID);
    void SaveWindowPositions();
    void StorePlacementRecord(tagWindowPosInfo* pInfo);
    afx_msg LRESULT OnWindowPosInfo(WPARAM wParam, LPARAM lParam);

    // ---- MainFrameJournal.cpp -------------------------------------------------------------------
    // The journal watch thread.
    BOOL StartHistoryThread();
    // Sets the exit flag, signals the thread and waits up to 1000 ms; FALSE
    // when the thread did not end in time (its handle is kept then).
    BOOL StopHistoryThread();
    CADOHistory* m_pHistory = nullptr;
    CString m_strHistoryFolder;

    // ---- MainFrameSenders.cpp -------------------------------------------------------------------
    // Starts the FTP, e-mail and 32 telephone senders (each once) and opens
    // the voice channels; the telephone senders take turns over the channels opened.
    void StartNotificationSenders();
    // Stops every sender, each within m_dwSenderStopWait ms, while the
    // frame keeps answering their window calls; then frees them.
    void StopNotificationSenders();
    DWORD GetFtpSenderThreadId() const;
    DWORD GetEMailSenderThreadId() const;
    DWORD GetPhoneSenderThreadId(int nIndex) const;
    afx_msg LRESULT OnSenderNotice(WPARAM wParam, LPARAM lParam);
    struct SenderSet* m_pSenders = nullptr;
    class CSenderHost* m_pSenderHost = nullptr;
    DWORD m_dwSenderStopWait = 5000;
    HANDLE m_hHistoryThread = nullptr;
    HANDLE m_hHistoryStopEvent = nullptr;
    // The wait between two checks (300000 ms).
    DWORD m_dwHistoryCheckInterval = 300000;
    // Checks the thread ran (for the frame's own bookkeeping and traces).
    volatile LONG m_lHistoryChecks = 0;
    // The journal window, made hidden with the frame and shown on demand.
    class CDialogHistory* m_pJournal = nullptr;
    void CreateJournalWindow();
    void DestroyJournalWindow();
    // Shows the journal window at a tab (0 logons, 1 device events) with reset pages.
    void ShowJournalTab(int nTab);
    // The instant viewer for a camera event, modal to the frame; refused
    // (string 777) while four viewers are open. FALSE when not opened.
    BOOL OpenEventViewer(const struct tagPlugInDeviceInfo* pDevice, const struct tagSmallCameraInfo* pCamera);

    // ---- MainFrameWallHost.cpp ------------------------------------------------------------------
    // The frame's services to the wall (CWallHost).
    // The frame's services to the wall's tiles and grids (videowall/WallHost.h):
    // published by OnCreate, withdrawn by DestroyWindow.
    void PublishWallHost(BOOL bPublish);

    // ---- MainFrameWall.cpp ----------------------------------------------------------------------
    // Cameras opened on the main view's tiles, the demo wall.
    // Opens the device's camera on tile nTile of the main view, as a camera
    // dropped there from the site tree; FALSE when there is no main view, the
    // tile is outside the grid or the camera has no row.
    BOOL OpenCameraOnTile(int nTile, int nDeviceID, int nCameraNumber);
    // Fills the main view (grid 1) or the second screen (2) with the
    // device's cameras at the division (camera n on tile n - 1, as far as
    // the division reaches); the number opened.
    int OpenDeviceOnWall(int nDeviceID, int nDivision, int nGrid = 1);
    // The camera OpenCameraOnTile is placing, which the wall reads as the
    // site tree's dragged camera; FALSE when none is being placed.
    BOOL GetPlacedCamera(int nTree, int nWhich, tagSiteCameraInfo* pCamera) const;
    const tagSiteCameraInfo* m_pPlacedCamera = nullptr;
    // The wall a demo data folder keeps (demo/wall: "device <id> division <n>",
    // and a second line "second device <id> division <n>" for the second
    // screen), opened at the end of start-up; FALSE when the folder keeps none.
    BOOL OpenDemoWall();

    // ---- MainFrameDual.cpp ----------------------------------------------------------------------
    // The second screen and the panorama window: made hidden with the frame,
    // shown, hidden and restored by it, and the selection the walls share.
    void CreateWalls();
    void DestroyWalls();
    class CDialogDualScreen* m_pDualScreen = nullptr;
    class CDialogPanorama* m_pPanorama = nullptr;
    // Which wall opened the panorama: 1 the main view, 2 the second screen, -1 none.
    int m_nPanoramaSource = -1;
    // The wall of a grid selector (1, 2, 14), null when it has none.
    class CMonitorWall* WallOfGrid(int nGrid) const;
    BOOL IsDualScreenVisible() const;
    // Grid 1 or 2 gets the selected tile; the other wall's selection is
    // cleared (while the second screen shows).
    void SetSelectedMonitor(int nGrid, int nTile);
    // The second screen shown (with its restored placement and full screen
    // the first time) or hidden (its cameras closed).
    void ShowDualScreen(BOOL bShow);
    // The panorama window for the device of a wall's tile, unless it shows already.
    void OpenPanorama(int nSource, const tagMonitorConnectionInfo& block);
    // The panorama closed when that wall opened it and it shows.
    void ClosePanoramaOf(int nGrid);
    afx_msg void OnUpdateDualScreen(CCmdUI* pCmdUI);

    // ---- MainFrameZoom.cpp ----------------------------------------------------------------------
    // The digital zoom window.
    // Opens the window on the tile's captured picture (grid 1 the main view,
    // any other value the second screen) at 200 %; nothing for a negative
    // tile or one outside the grid's division.
    void ShowDigitalZoom(int nGrid, int nTile);
    // Maps the window's rectangle onto the tile's captured picture and gives it to the tile.
    void ApplyDigitalZoom(int nGrid, int nTile);
    afx_msg LRESULT OnApplyDigitalZoom(WPARAM wParam, LPARAM lParam);
    class CDialogDigitalZoom* m_pDigitalZoom = nullptr;
    // The frame's selection: the grid (1 main view, 2 second screen) and its tile.
    int m_nSelectedGrid = 1;
    int m_nSelectedTile = -1;

    // ---- MainFrameControls.cpp ------------------------------------------------------------------
    // Member windows (PTZ control, video options) and the alarm station.
    // The PTZ control window, the video options window and the alarm control
    // station, created hidden with the frame (null before and after).
    void CreateMemberWindows();
    void DestroyMemberWindows();
    class CDialogPTZControl* GetPtzControl() const;
    class CDialogVideoOptions* GetVideoOptions() const;
    class CDialogRelayControl* GetRelayControl() const;
    class CDialogAlarmControl* GetAlarmControl() const;
    // The senders' progress window, created hidden with the frame.
    class CDialogFtpMsg* GetFtpMessageWindow() const;
    // The floating event view (command 33169), created hidden with the frame.
    class CDialogEventView* GetEventView() const;
    BOOL m_bSpotScreen = FALSE;
    struct CMemberWindows;
    CMemberWindows* m_pMemberWindows = nullptr;
    // Command 21 for the main view's selected tile, else for the visible
    // second screen's selected tile.
    void GoToPreset(int nPreset, int nSpeed);
    void ShowAlarmControl(const struct tagAlarmControlRequest* pRequest);
    void UpdateAlarmControl(const struct tagAlarmControlRequest* pRequest);
    // 0x808A: the options sheet at its instant-playback page, unless one is open.
    afx_msg LRESULT OnOptionsRequest(WPARAM wParam, LPARAM lParam);

    // ---- MainFrameIpc.cpp -----------------------------------------------------------------------
    // Messages to and from the partner programs.
    volatile LONG m_lActiThreads = 0;  // search threads still using the frame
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
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg LRESULT OnSiteMapCreated(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerCreated(WPARAM wParam, LPARAM lParam);

    // ---- MainFrameLaunch.cpp --------------------------------------------------------------------
    // Starting and stopping the partner programs.
    int KillProcessByName(LPCSTR lpszFileName);
    void LaunchPlayer();
    void LaunchSiteMap();
    BOOL StartInstantPlayer();  // FALSE when the program could not be started
    void LaunchUpnpSearchHelper();
    void KillUpnpSearchHelper();
    void LaunchCameraDiscoveryHelper();
    void KillCameraDiscoveryHelper();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg LRESULT OnSiteMapDestroyed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerDestroyed(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLaunchPlayer();
    afx_msg void OnLaunchSiteMap();

    // ---- MainFrameDiscovery.cpp -----------------------------------------------------------------
    // Relays of the recorder search.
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
    afx_msg LRESULT OnRecorderSearchMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecorderSearchStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpnpSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHostedControlEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnActiSearchResults(WPARAM wParam, LPARAM lParam);
    // Teardown of this area: controls, the recorder search, unclaimed results.
    void ReleaseIpcState();

private:
    tagActiDeviceInfo* m_pActiDeviceInfo = nullptr;  // guarded by the results lock
    int m_nActiDeviceCount = 0;

public:
protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    DECLARE_MESSAGE_MAP()
};
