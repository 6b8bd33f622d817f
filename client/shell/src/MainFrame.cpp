// The main frame's construction, message map and the handlers that dispatch
// to the frame's areas.
#include <shell/MainFrame.h>
#include <shell/BitmapButtons.h>
#include <shell/Talvora.h>
#include <alarms/DialogDockWindow3.h>
#include <journal/ADOHistory.h>
#include <win/sync.h>
#include <shell/resource.h>
#include <shell/ActiSearch.h>
#include <shell/Programs.h>
#include <wendabri/Wendabri.h>

// Set late in OnCreate and cleared only by the destructor, so it still points to the frame while
// DestroyWindow takes the parts down.
CMainFrame* _pMainFrame = nullptr;
// Set for a shorter time than _pMainFrame: from the last step of OnCreate until just before the
// base DestroyWindow. Users must expect null outside that span, also while the walls are being
// created.
CMainFrame* _pEventRouter = nullptr;

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_TIMER()
// ---- core: events, device table, caches, options ----
ON_MESSAGE(WM_DEVICEEVENT, OnDeviceEvent)
ON_MESSAGE(WM_SENDERNOTICE, OnSenderNotice)
ON_MESSAGE(WM_ADDDEVICEENTRY, OnAddDeviceEntry)
ON_MESSAGE(WM_CLOSEDEVICEENTRY, OnCloseDeviceEntry)
ON_MESSAGE(WM_CONNECTMONITOR, OnConnectCommand)
ON_MESSAGE(WM_DISCONNECTMONITOR, OnDisconnectCommand)
ON_MESSAGE(WM_AUDIOON, OnAudioOnCommand)
ON_MESSAGE(WM_AUDIOOFF, OnAudioOffCommand)
ON_MESSAGE(WM_OPENMONITORS, OnOpenMonitors)
ON_MESSAGE(WM_CLOSEMONITORS, OnCloseMonitors)
ON_MESSAGE(WM_PTZCOMMAND, OnPtzCommand)
ON_MESSAGE(WM_RELAYON, OnRelayOnCommand)
ON_MESSAGE(WM_RELAYOFF, OnRelayOffCommand)
ON_MESSAGE(WM_RELAYOFFNOTICE, OnRelayOnNotice)
ON_MESSAGE(WM_RELAYOFFNOTICE2, OnRelayOffNotice)
ON_MESSAGE(WM_MICON, OnMicOnCommand)
ON_MESSAGE(WM_MICOFF, OnMicOffCommand)
ON_MESSAGE(WM_CHANNELOPTIONSNOTICE, OnChannelOptionsNotice)
ON_MESSAGE(WM_FREERECORD, OnFreeRecord)
ON_MESSAGE(WM_NOACTION, OnNoAction)
ON_MESSAGE(WM_FILTERDEVICECHANGED, OnFilterDeviceChanged)
ON_MESSAGE(WM_ALARMFILTERDEVICECHANGED, OnAlarmFilterDeviceChanged)
ON_MESSAGE(WM_FILTEREVENTCHANGED, OnFilterEventChanged)
ON_MESSAGE(WM_ALARMFILTEREVENTCHANGED, OnAlarmFilterEventChanged)
ON_MESSAGE(WM_VIDEOOPTIONSCHANGED, OnVideoOptionsChanged)
ON_MESSAGE(WM_AUDIOOPTIONSCHANGED, OnAudioOptionsChanged)
ON_MESSAGE(WM_RELOADUSERSETTINGS, OnReloadUserSettings)
ON_MESSAGE(WM_FONTOPTIONSCHANGED, OnFontOptionsChanged)
ON_MESSAGE(WM_WINDOWOPTIONSCHANGED, OnWindowOptionsChanged)
ON_MESSAGE(WM_BACKUPFOLDERCHANGED, OnBackupFolderChanged)
ON_MESSAGE(WM_SNAPSHOTOPTIONSCHANGED, OnSnapshotOptionsChanged)
ON_MESSAGE(WM_SCREENSAVEROPTIONSCHANGED, OnScreenSaverOptionsChanged)
ON_MESSAGE(WM_INSTANTPLAYEROPTIONSCHANGED, OnInstantPlayerOptionsChanged)
ON_MESSAGE(WM_MAPOPTIONSCHANGED, OnMapOptionsChanged)
ON_MESSAGE(WM_VIDEOOPTIONRECORD, OnVideoOptionRecord)
ON_MESSAGE(WM_APPLYDIGITALZOOM, OnApplyDigitalZoom)
ON_MESSAGE(WM_WINDOWPOSRECORD, OnWindowPosInfo)
// ---- lifecycle and windowed parts ----
ON_COMMAND_RANGE(ID_DEVICE_MANAGER, ID_DEVICE_MANAGER, OnManagerCommand)
ON_COMMAND_RANGE(ID_USERGROUP_MANAGER, ID_USERGROUP_MANAGER, OnManagerCommand)
ON_COMMAND_RANGE(ID_SITE_MANAGER, ID_SCREENLAYOUT_MANAGER, OnManagerCommand)
ON_COMMAND_RANGE(ID_VIEW_USERGROUP_RIGHTS, ID_CHANGE_PASSWORD, OnManagerCommand)
ON_COMMAND_RANGE(ID_ALARM_MANAGER, ID_ALARM_MANAGER, OnManagerCommand)
ON_COMMAND_RANGE(ID_MAP_MANAGER, ID_MAP_MANAGER, OnManagerCommand)
ON_COMMAND_RANGE(ID_CHANGE_EVENT_MODE, ID_CHANGE_EVENT_MODE, OnManagerCommand)
ON_UPDATE_COMMAND_UI(ID_DEVICE_MANAGER, OnUpdateManagerCommand)
ON_UPDATE_COMMAND_UI(ID_USERGROUP_MANAGER, OnUpdateManagerCommand)
ON_UPDATE_COMMAND_UI(ID_CHANGE_PASSWORD, OnUpdateNoRule)
ON_UPDATE_COMMAND_UI(ID_VIEW_USERGROUP_RIGHTS, OnUpdateManagerCommand)
ON_UPDATE_COMMAND_UI(ID_SCREENLAYOUT_MANAGER, OnUpdateManagerCommand)
ON_UPDATE_COMMAND_UI(ID_SITE_MANAGER, OnUpdateManagerCommand)
ON_UPDATE_COMMAND_UI(ID_ALARM_MANAGER, OnUpdateAlwaysEnabled)
ON_UPDATE_COMMAND_UI(ID_MAP_MANAGER, OnUpdateManagerCommand)
ON_UPDATE_COMMAND_UI(ID_CHANGE_EVENT_MODE, OnUpdateNoRule)
ON_COMMAND_RANGE(ID_VIEW_SITES, ID_VIEW_SITES, OnTogglePane)
ON_COMMAND_RANGE(ID_VIEW_ALARMS, ID_VIEW_ALARMS, OnTogglePane)
ON_COMMAND_RANGE(ID_VIEW_EVENTS, ID_VIEW_EVENTS, OnTogglePane)
ON_COMMAND_RANGE(ID_VIEW_STATUS, ID_VIEW_STATUS, OnTogglePane)
ON_COMMAND_RANGE(ID_VIEW_POPUP, ID_VIEW_POPUP, OnTogglePane)
ON_COMMAND_RANGE(ID_VIEW_PTZ, ID_VIEW_PTZ, OnTogglePane)
ON_UPDATE_COMMAND_UI(ID_VIEW_SITES, OnUpdateTogglePane)
ON_UPDATE_COMMAND_UI(ID_VIEW_ALARMS, OnUpdateTogglePane)
ON_UPDATE_COMMAND_UI(ID_VIEW_EVENTS, OnUpdateTogglePane)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS, OnUpdateTogglePane)
ON_UPDATE_COMMAND_UI(ID_VIEW_POPUP, OnUpdateTogglePane)
ON_UPDATE_COMMAND_UI(ID_VIEW_PTZ, OnUpdateTogglePane)
ON_COMMAND(ID_VIEW_DUALSCREEN, OnToggleDualScreen)
ON_UPDATE_COMMAND_UI(ID_VIEW_DUALSCREEN, OnUpdateDualScreen)
ON_COMMAND(ID_VIEW_SPOTSCREEN, OnToggleSpotScreen)
ON_UPDATE_COMMAND_UI(ID_VIEW_SPOTSCREEN, OnUpdateSpotScreen)
ON_UPDATE_COMMAND_UI(ID_RUN_PLAYER, OnUpdateNoRule)
ON_UPDATE_COMMAND_UI(ID_RUN_MAPVIEWER, OnUpdateNoRule)
ON_COMMAND(ID_NOTHING, OnNothing)
ON_UPDATE_COMMAND_UI(ID_NOTHING, OnUpdateNoRule)
ON_COMMAND(ID_OPTIONS, OnOpenOptions)
ON_UPDATE_COMMAND_UI(ID_OPTIONS, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_HELP_DOCUMENT, OnHelpCommand)
ON_UPDATE_COMMAND_UI(ID_HELP_DOCUMENT, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_APP_EXIT_FRAME, OnCloseCommand)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_PROGRAM_LOCK, OnProgramLock)
ON_UPDATE_COMMAND_UI(ID_PROGRAM_LOCK, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_GO_WEBPAGE, OnGoWebpage)
ON_UPDATE_COMMAND_UI(ID_GO_WEBPAGE, OnUpdateRightCommand)
ON_COMMAND(ID_JOURNAL, OnShowJournal)
ON_UPDATE_COMMAND_UI(ID_JOURNAL, OnUpdateRightCommand)
ON_COMMAND(ID_DVR_SETUP, OnDvrSetup)
ON_UPDATE_COMMAND_UI(ID_DVR_SETUP, OnUpdateAlwaysEnabled)
ON_MESSAGE(0x4F2, OnLockWindow)
ON_MESSAGE(0x4F3, OnUnlockWindow)
ON_MESSAGE(0x508, OnShowHomepage)
ON_MESSAGE(0x509, OnShowDvrSetup)
ON_MESSAGE(0x808A, OnOptionsRequest)
ON_MESSAGE(0x1B71, OnReturnZero)
ON_MESSAGE(0x47B, OnReturnZero)
ON_WM_MEASUREITEM()
ON_WM_MENUCHAR()
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMsg)
ON_REGISTERED_MESSAGE(WM_LOGOCLICK, OnLogoClick)
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChangingMsg)
ON_MESSAGE(WM_WINDOWPOSCHANGED, OnWindowPosChangedMsg)
ON_MESSAGE(0x47F, OnCameraClick)
ON_MESSAGE(0x4BE, OnDVRClick)
ON_MESSAGE(0x48E, OnScreenLayoutClick)
ON_MESSAGE(0x48A, OnSelectMainMonitor)
ON_MESSAGE(0x48B, OnSelectDualMonitor)
ON_MESSAGE(0x48C, OnCancelDualDrag)
ON_MESSAGE(0x48D, OnCancelMainDrag)
ON_MESSAGE(0x48F, OnDropOnMonitor)
// ---- inter-program messages ----
ON_WM_COPYDATA()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_SITEMAPCREATED, OnSiteMapCreated)
ON_MESSAGE(WM_SITEMAPDESTROYED, OnSiteMapDestroyed)
ON_MESSAGE(WM_PLAYERCREATED, OnPlayerCreated)
ON_MESSAGE(WM_PLAYERDESTROYED, OnPlayerDestroyed)
ON_MESSAGE(WM_LANSEARCHRESULT, OnRecorderSearchMessage)
ON_MESSAGE(WM_LANSEARCHSTATUS, OnRecorderSearchStatus)
ON_MESSAGE(WM_UPNPSEARCHDONE, OnUpnpSearchDone)
ON_REGISTERED_MESSAGE(WM_HOSTEDCONTROLEVENT, OnHostedControlEvent)
ON_REGISTERED_MESSAGE(WM_ACTISEARCHRESULTS, OnActiSearchResults)
ON_COMMAND(ID_RUN_PLAYER, OnLaunchPlayer)
ON_COMMAND(ID_RUN_MAPVIEWER, OnLaunchSiteMap)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

// Repeats much of the teardown in DestroyWindow, because a frame can also end without passing
// through it, for example when OnCreate fails. After a normal close most steps find their work
// done, so each helper called from both places has to accept a second call.
CMainFrame::~CMainFrame() {
    // The thread is stopped before its stop event is closed and before m_pHistory is deleted, so
    // that neither disappears under a running thread.
    if (m_hHistoryThread) StopHistoryThread();
    if (m_hHistoryStopEvent) CloseHandle(m_hHistoryStopEvent);
    m_hHistoryStopEvent = nullptr;
    // After DestroyWindow the list is empty and the loop does nothing; otherwise this frees the
    // requests still queued for each entry.
    for (size_t i = 0; i < m_vDeviceEntries.size(); ++i) FreeQueuedRequests(static_cast<int>(i));
    DestroyWalls();
    // The wall host is withdrawn only after the walls are gone, the reverse of the order in
    // OnCreate.
    PublishWallHost(FALSE);
    delete m_pHistory;
    m_pHistory = nullptr;
    DestroyMemberWindows();
    ReleaseFrameParts();
    ReleaseIpcState();
    // The comparison keeps a frame that was never registered from clearing the pointer to another
    // one.
    if (_pMainFrame == this) _pMainFrame = nullptr;
    if (_pEventRouter == this) _pEventRouter = nullptr;
}

// Builds the frame in order of dependence: the window, its member windows and partner links, the
// journal, the senders, then the walls. A failure in either of the first two steps returns -1,
// which makes the window creation fail before the globals are set or the journal thread is
// started.
int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CMDIFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (OnCreateFrame() == -1) return -1;
    CreateMemberWindows();
    CreatePartnerLinks();
    // The core: the journal watch, the telephone round robin, the pane that
    // receives normal events, the wall's services.
    m_strHistoryFolder = _strDataFolder;
    // An existing journal object is kept, with its folder and notice. The destructor deletes the
    // object, and with it the callback that captures this.
    if (!m_pHistory) {
        m_pHistory = new CADOHistory;
        m_pHistory->SetFolder(m_strHistoryFolder);
        // The fifth failed creation in a row stops the journal: the operator is told once.
        m_pHistory->SetStopNotice([this](const CString& text) { PostTrayNotification(text); });
    }
    // Started only once m_pHistory exists and has its folder and stop notice, so the thread never
    // runs ahead of them.
    if (!m_hHistoryThread) StartHistoryThread();
    CreateJournalWindow();
    StartNotificationSenders();
    m_nPhoneThreadIndex = -1;
    // Without an events pane the handle keeps its former value; DestroyWindow sets it back to
    // null.
    if (CDialogDockWindow3* pane = GetEventsPane()) m_hNormalEventPane = pane->GetSafeHwnd();
    PublishWallHost(TRUE);
    // Set before CreateWalls, so code that runs during the creation of the walls can already find
    // the frame.
    _pMainFrame = this;
    // The second screen and the panorama window, hidden, once the wall's services exist.
    CreateWalls();
    _pEventRouter = this;
    return 0;
}

// OnCloseFrame can refuse the close. It is asked before anything is stopped, so after a refusal
// the frame goes on with its journal thread running.
void CMainFrame::OnClose() {
    if (!OnCloseFrame()) return;
    StopHistoryThread();
    // Set before the base handler, which in MFC goes on to DestroyWindow, so the whole teardown
    // sees the flag.
    m_bClosing = TRUE;
    CMDIFrameWnd::OnClose();
}

// Takes the parts down while the frame's window still exists, users before the things they use. It
// may be reached without OnClose, so it sets m_bClosing and stops the journal thread itself; after
// a normal close both are done a second time.
BOOL CMainFrame::DestroyWindow() {
    ClosePartnerLinks();
    // The senders go before their progress window.
    StopNotificationSenders();
    // The walls close their connections while the frame still takes the lists.
    DestroyWalls();
    DestroyMemberWindows();
    DestroyFrameParts();
    m_bClosing = TRUE;
    // The thread ends before the journal window is destroyed. There is no check of the handle
    // here, unlike in the destructor, so StopHistoryThread must cope with a thread that has
    // already stopped.
    StopHistoryThread();
    DestroyJournalWindow();
    // FreeQueuedRequests finds its entry by index, so it has to run before the clear below. With
    // three entries it is called for 0, 1 and 2.
    for (size_t i = 0; i < m_vDeviceEntries.size(); ++i) FreeQueuedRequests(static_cast<int>(i));
    m_vDeviceEntries.clear();
    // Must stay ahead of the base call, after which the frame has no window left to ask.
    SaveWindowPositions();
    m_vDeviceEventState.clear();
    PublishWallHost(FALSE);
    m_hNormalEventPane = HWND{};
    // Events lose their router before the window goes; _pMainFrame stays set until the destructor.
    _pEventRouter = nullptr;
    // Keep this last: an MFC frame window normally deletes itself once its window is destroyed, so
    // no member may be touched afterwards.
    return CMDIFrameWnd::DestroyWindow();
}

// OnWaitTimer sees every timer first, and the base class then gets the same id whether or not it
// was used there.
void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
    OnWaitTimer(nIDEvent);
    CMDIFrameWnd::OnTimer(nIDEvent);
}
