/*
 * Runs the setup program's hidden main window, from connecting to the recorder until the setup
 * sheet closes. OnCreate opens the session, whose callbacks pass through Deliver and become posted
 * messages; OnLoginStep moves the login forward until LoadAndRunSheet loads the data and shows the
 * modal sheet. A failed login, a server notice or the closed sheet ends in DestroyWindow. The
 * frame also relays devices found by searches to the assignment page, whose pointer is null while
 * there is no page. The ACTi search has its own thread, with its results under a lock.
 */
#include <quorlan/MainFrame.h>

#include <quorlan/Acti.h>
#include <quorlan/DateTimePage.h>
#include <quorlan/Pages.h>
#include <quorlan/NetworkPage.h>
#include <quorlan/StoragePage.h>
#include <quorlan/SystemPage.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/Views.h>
#include <quorlan/resource.h>

#include <uictrls/treepropsheet.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvcommon/ActiSearch.h>

#include <mfc/msgbox.h>
#include <win/message.h>
#include <win/registry.h>
#include <win/shellapi.h>
#include <win/time.h>

#include <cstring>
#include <ctime>

// Set by the constructor and cleared by the destructor, so code that outlives a modal loop can
// compare against it to learn whether its frame still exists.
CMainFrame* theMainFrame = nullptr;

// Hosted controls' events reach the frame by this message.
static const UINT theQuorlanHostedEvent = zyv::HostedEventMessage();

// The hosted controls' message number is known only at run time, so it needs ON_REGISTERED_MESSAGE
// and the variable defined above the map.
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_COPYDATA()
ON_MESSAGE(WM_LOGINSTEP, OnLoginStep)
ON_MESSAGE(WM_LOGINFAILED, OnLoginFailed)
ON_MESSAGE(WM_STREAMDATA, OnStreamData)
ON_MESSAGE(WM_SERVERNOTICE, OnServerNotice)
ON_MESSAGE(WM_CLOSEWAITING, OnCloseWaiting)
ON_MESSAGE(WM_DEVICERESULT, OnDeviceResult)
ON_MESSAGE(WM_DISCOVERYEND, OnDiscoveryEnd)
ON_REGISTERED_MESSAGE(theQuorlanHostedEvent, OnHostedControlEvent)
ON_MESSAGE(WM_QUORLAN_QUIT1, OnQuit)
ON_MESSAGE(WM_SETUPSHEETCLOSED, OnQuit)
ON_MESSAGE(WM_QUORLAN_QUIT2, OnQuit)
ON_MESSAGE(0x497, OnAccepted)
ON_MESSAGE(0x47B, OnAccepted)
ON_MESSAGE(0x487, OnAccepted)
ON_MESSAGE(0x48C, OnLoginMessage)
ON_MESSAGE(WM_TIMECHANGE, OnTimeChange)
ON_COMMAND(ID_EXIT_QUORLAN, OnExit)
ON_COMMAND(ID_APP_EXIT_QUORLAN, OnExit)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_COMMAND(ID_HELP_PDF, OnHelpPdf)
ON_COMMAND(ID_LOGIN_SHOW, OnLoginShow)
ON_COMMAND(ID_LOGIN_ONLY, OnLoginOnly)
ON_COMMAND(ID_LOGIN_RECORD_OFF, OnLoginRecordOff)
ON_COMMAND(ID_LOGIN_RECORD_ON, OnLoginRecordOn)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() { theMainFrame = this; }

// The search thread uses this object, so it is joined first; destroying a joinable std::thread
// would also end the program. The handler is a member of the frame and must be taken off the SDK
// before either goes away.
CMainFrame::~CMainFrame() {
    if (m_actiThread.joinable()) m_actiThread.join();
    if (m_pSDK) {
        m_pSDK->SetParentWnd(HWND());
        m_pSDK->RemoveHandler(&m_handler);
        delete m_pSDK;
        m_pSDK = nullptr;
    }
    if (theMainFrame == this) theMainFrame = nullptr;
}

BOOL CMainFrame::CreateHidden() {
    const DWORD style = (WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX);
    m_pDocument = std::make_unique<CHolbrinDoc>();
    // The unique_ptr owns the document. Without this flag MFC would also delete it once its last
    // view is gone.
    m_pDocument->m_bAutoDelete = FALSE;
    CCreateContext context;
    context.m_pCurrentDoc = m_pDocument.get();
    context.m_pCurrentFrame = this;
    // Create runs OnCreate and OnCreateClient before it returns, so the session is started and
    // both panes exist by the next statement.
    if (!Create(nullptr, theWindowTitle, style, CRect(0, 0, 1024, 768), nullptr, nullptr, 0, &context)) return FALSE;
    // The views record themselves, get their first update and size their
    // dialogs; the left one then shows the present day and half-hour.
    m_pRightView = dynamic_cast<CHolbrinView*>(m_wndSplitter.GetPane(0, 1));
    m_pLeftView = dynamic_cast<CLeftView*>(m_wndSplitter.GetPane(0, 0));
    InitialUpdateFrame(m_pDocument.get(), FALSE);
    for (CWnd* view : {static_cast<CWnd*>(m_pRightView), static_cast<CWnd*>(m_pLeftView)})
        if (view) view->SendMessage(WM_SIZE, 0, 0);  // SIZE_RESTORED
    if (m_pLeftView && m_pLeftView->GetStatusDialog()) m_pLeftView->GetStatusDialog()->SelectPresentTime();
    SetWindowText(theWindowTitle);
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
    // The right view is created first, and if that fails the left one is not attempted.
    return m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CHolbrinView), CSize(100, 100), pContext) &&
           m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CLeftView), CSize(0, 0), pContext);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    // The box has no owner: a window owned by the hidden frame would stay
    // hidden with it here.
    m_dlgWaiting.CreateHidden(nullptr);
    // Set before there is a session and cleared in OnDestroy, so the flag follows the life of the
    // window and not the state of the link.
    m_bConnected = 1;
    m_pSDK = new CZyviSDK;
    // The handler is added before Connect so that early reports find a receiver.
    m_pSDK->AddHandler(&m_handler);
    m_pSDK->SetParentWnd(GetSafeHwnd());
    m_pSDK->SetVideoColorBit(32);
    CQuorlanApp* app = GetQuorlanApp();
    // A failed start is posted and not handled at once, because OnLoginFailed destroys the window,
    // which must not happen inside its own creation.
    if (app) m_nSessionId = m_pSDK->Connect(app->m_cmd.address, app->m_cmd.port, app->m_cmd.user, app->m_cmd.password);
    // A session that could not even be started reports nothing: it ends
    // the program as a failed connection does.
    if (m_nSessionId <= 0) PostMessage(WM_LOGINFAILED, NVR_KIND_CONNECT, 0);
    // A control that cannot be created does not fail the frame; StartKtncDiscovery tests its
    // window before use.
    if (m_wndKtnc.Create("KTnCSession", WS_CHILD, CRect(0, 0, 0, 0), this, IDC_KTNC_CONTROL))
        m_wndKtnc.ShowWindow(SW_HIDE);
    return 0;
}

// ---- session ---------------------------------------------------------------------

void CMainFrame::CSessionHandler::OnZyviMessage(int session, int code, int result, void* data) {
    // Reports of another session are dropped. After OnLoginFailed has set the id to 0, this also
    // drops late reports of the session just ended.
    if (session != m_pFrame->m_nSessionId) return;
    const DWORD kind = static_cast<DWORD>(code);
    DWORD first = 0;
    // The first four bytes are copied during the callback, since the posted message is handled
    // later, when the data may no longer be there.
    if (result == 1 && kind == NVR_KIND_LOGIN_INFO && data) std::memcpy(&first, data, 4);
    m_pFrame->Deliver(result == 1 ? WM_NVR_REPLY : WM_NVR_FAILURE, kind, static_cast<DWORD>(result),
                      reinterpret_cast<ULONG_PTR>(data), first);
}

void CMainFrame::CSessionHandler::OnZyviNotify(int session, int code, void* data) {
    if (session != m_pFrame->m_nSessionId) return;
    m_pFrame->Deliver(WM_NVR_NOTICE, static_cast<DWORD>(code), 1, reinterpret_cast<ULONG_PTR>(data), 0);
}

void CMainFrame::CSessionHandler::OnZyviStream(int session, int code, void* data) {
    if (session != m_pFrame->m_nSessionId) return;
    m_pFrame->Deliver(WM_NVR_STREAM, static_cast<DWORD>(code), 0, 0, 0);
}

// Reports are posted, not sent, so the handlers run from the message loop and not inside the SDK's
// callback. The database port is stored before the post, so LoadAndRunSheet finds it when the
// login gets that far.
void CMainFrame::Deliver(UINT reportMessage, DWORD kind, DWORD value, ULONG_PTR dataValue, DWORD firstValue) {
    const SessionPost post = RouteSessionReport(reportMessage, kind, value, dataValue, firstValue);
    if (post.setDbPort) m_wDbPort = post.dbPort;
    if (post.message && GetSafeHwnd()) ::PostMessage(GetSafeHwnd(), post.message, post.wParam, post.lParam);
}

// Each call takes one step: it makes the next request and returns, and the reply comes in later
// through the session handler. Only the last step, the sheet, stays here until it is closed.
LRESULT CMainFrame::OnLoginStep(WPARAM w, LPARAM l) {
    switch (NextLoginStep(w, l)) {
    case LoginStep::AdvancedLogin: {
        BYTE two = 2;
        m_pSDK->AdvancedLoginInfo(m_nSessionId, 1, &two);
        break;
    }
    case LoginStep::LoginInformation: m_pSDK->AdvancedLoginInfo(m_nSessionId, NVR_LOGIN_INFO_KIND, nullptr); break;
    case LoginStep::AskDbConnection: m_pSDK->GetKessimorConnInfo(m_nSessionId); break;
    case LoginStep::LoadAndRunSheet: LoadAndRunSheet(); break;
    case LoginStep::None: break;
    }
    return 0;
}

void CMainFrame::LoadAndRunSheet() {
    CQuorlanApp* app = GetQuorlanApp();
    if (!app) return;
    app->m_strDataSource.Format("%s,%d", app->m_cmd.address.GetString(), static_cast<int>(m_wDbPort));
    app->m_strDbUser = kNvrDbUser;
    app->m_strDbPassword = NvrDbPassword();
    UINT failure = 0;
    if (!app->LoadSetupData(&failure)) {
        ShowText(failure);
        DestroyWindow();
        return;
    }
    // The handle is kept in a local because the sheet runs its own message loop, during which the
    // frame can be destroyed. Afterwards no member may be read until the handle and theMainFrame
    // have been tested.
    const HWND self = GetSafeHwnd();
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOACTIVATE);
    // Returns once the sheet is closed. By then WM_SETUPSHEETCLOSED has been posted, and OnQuit
    // destroys the frame when that message is handled.
    if (m_pRightView && m_pRightView->GetStatusDialog()) m_pRightView->GetStatusDialog()->RunSetupSheet(this);
    // The frame may be gone already (a connection lost under the sheet).
    if (::IsWindow(self) && theMainFrame == this) ShowWindow(SW_SHOW);
}

// An id of 0 shows a box without text.
void CMainFrame::ShowText(UINT stringId, UINT type) {
    CString text;
    if (stringId) text.LoadString(stringId);
    ::MessageBox(GetSafeHwnd(), text, theWindowTitle, type);
}

LRESULT CMainFrame::OnLoginFailed(WPARAM w, LPARAM l) {
    const FailureText f = LoginFailureText(static_cast<DWORD>(w), static_cast<DWORD>(l));
    // Clearing the id after the disconnect also keeps OnDestroy from sending a closing notice over
    // the ended session.
    if (f.disconnectFirst && m_pSDK && m_nSessionId > 0) {
        m_pSDK->Disconnect(m_nSessionId);
        m_nSessionId = 0;
    }
    ShowText(f.stringId);
    // The sheet is told to end before its parent frame goes, so that its modal loop in
    // RunSetupSheet can return.
    if (m_pRunningSheet && m_pRunningSheet->GetSafeHwnd()) m_pRunningSheet->EndDialog(IDCANCEL);
    DestroyWindow();
    return 0;
}

LRESULT CMainFrame::OnStreamData(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnServerNotice(WPARAM w, LPARAM) {
    // Only the notice that setup is running at the recorder itself ends the program. The session
    // is left open here, so OnDestroy can still send its closing notice.
    if (w != NVR_KIND_LOCAL_SETUP) return 0;
    ShowText(IDS_LOCAL_SETUP_RUNNING);
    if (m_pRunningSheet && m_pRunningSheet->GetSafeHwnd()) m_pRunningSheet->EndDialog(IDCANCEL);
    DestroyWindow();
    return 0;
}

void CMainFrame::OnDestroy() {
    m_bConnected = 0;
    if (m_pSDK && m_nSessionId > 0 && m_pSDK->KessimorInfoChanged(m_nSessionId, 0, NVR_CLOSING_CHANGE_TYPE, 0)) {
        // The session ends with the SDK object: let its sender pass the
        // notice on first (bounded; a dead link drops it).
        if (CZyviSessionEntry* e = m_pSDK->FindSession(m_nSessionId)) {
            // The unsigned difference stays right when the tick count wraps to zero during the
            // wait.
            const DWORD start = GetTickCount();
            while (e->GetControl()->GetQueuedCount() > 0 && GetTickCount() - start < 3000) Sleep(10);
            Sleep(50);
        }
    }
    // The waiting box was created without an owner, so it does not go with the frame and has to be
    // destroyed here.
    m_dlgWaiting.Close();
    if (m_dlgWaiting.GetSafeHwnd()) m_dlgWaiting.DestroyWindow();
    // Blocks until a running ACTi search has finished, since that thread works on this object.
    if (m_actiThread.joinable()) m_actiThread.join();
    CFrameWnd::OnDestroy();
}

void CMainFrame::SendDestroyNotice() {
    // Sending the message runs OnDestroy's steps while the window itself stays.
    if (GetSafeHwnd()) SendMessage(WM_DESTROY);
}

// Swallows WM_CLOSE, so a close message from elsewhere does nothing. The user's close command is
// handled in OnSysCommand.
void CMainFrame::OnClose() {}

void CMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == SC_CLOSE) {
        DestroyWindow();
        return;
    }
    CFrameWnd::OnSysCommand(nID, lParam);
}

LRESULT CMainFrame::OnQuit(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
}

void CMainFrame::OnExit() { DestroyWindow(); }

LRESULT CMainFrame::OnAccepted(WPARAM, LPARAM) { return 0; }

// The system's clock or zone changed: later local times follow the new zone.
LRESULT CMainFrame::OnTimeChange(WPARAM, LPARAM) {
    const LRESULT result = Default();
    tzset();
    return result;
}

LRESULT CMainFrame::OnCloseWaiting(WPARAM, LPARAM) {
    if (m_dlgWaiting.GetSafeHwnd() && m_dlgWaiting.IsWindowVisible()) m_dlgWaiting.Close();
    return 0;
}

LRESULT CMainFrame::OnDeviceResult(WPARAM code, LPARAM) {
    // An id of 0 means that the result needs no message, and no box appears.
    if (const UINT id = DeviceResultText(code)) ShowText(id, MB_OK | MB_TOPMOST);
    return 0;
}

void CMainFrame::OnAbout() {
    CDilogAboutBox box(this);
    box.DoModal();
}

void CMainFrame::OnHelpPdf() {
    HKEY key = nullptr;
    bool reader = false;
    for (const char* path : {"Software\\Adobe\\Adobe Acrobat", "Software\\Adobe\\Acrobat Reader"}) {
        // The key is opened only to learn whether it exists, and is closed at once. One of the two
        // is enough.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            reader = true;
            break;
        }
    }
    if (reader) ShellExecuteA(GetSafeHwnd(), "open", "Help for Talvora NVR+.pdf", nullptr, nullptr, SW_SHOWNORMAL);
    else ShowText(IDS_NO_PDF_READER);
}

// ---- setup-change notices and database checks --------------------------------------

int CMainFrame::NotifySetupChanged(UINT changeId, DWORD a, DWORD b) {
    // Returns -1 without a session and 1 once the notice has been handed to the SDK, whose own
    // result is not passed on.
    if (!m_pSDK || m_nSessionId <= 0) return -1;
    m_pSDK->KessimorInfoChanged(m_nSessionId, a, ChangeTypeOfChangeId(changeId), b);
    return 1;
}

LONG CMainFrame::GetDeviceModelId(LONG deviceId) {
    CQuorlanApp* app = GetQuorlanApp();
    return app ? app->m_data.GetDeviceModelId(deviceId) : -1;
}

void CMainFrame::LoadCameraMappings(LONG nvrId) {
    if (CQuorlanApp* app = GetQuorlanApp()) app->m_data.LoadCameraMappings(nvrId, m_arrCameraMappings);
}

// Refills the shared list of mappings for recorder 1 and returns 1 if there are any. Otherwise it
// shows the given warning and returns 0. Callers therefore also get fresh mappings as a side
// effect.
int CMainFrame::ReloadMappingsOrWarn(UINT stringId) {
    m_arrCameraMappings.clear();
    LoadCameraMappings(1);
    if (!m_arrCameraMappings.empty()) return 1;
    ShowText(stringId, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int CMainFrame::CheckCameraAssignment() { return m_bConnected ? ReloadMappingsOrWarn(IDS_ASSIGN_FIRST) : 0; }

// Schedules need a disk in use first and camera mappings second, and the warning names the first
// one missing.
int CMainFrame::CheckScheduleReady() {
    if (!m_bConnected) return 0;
    CQuorlanApp* app = GetQuorlanApp();
    CString sql;
    sql.Format("SELECT * FROM Disk WHERE NVRID = %d AND DiskUse = %d", _NVRInfo.NVRID, 1);
    CADORecordSet rs;
    // The application is tested before its data is used, and a failed query counts the same as no
    // disk.
    if (!app || !OpenQuery(app->m_data.Setup(), sql, rs) || rs.IsEOF()) {
        ShowText(IDS_STORAGE_FIRST, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return ReloadMappingsOrWarn(IDS_ASSIGN_MANAGER_FIRST);
}

void CMainFrame::RefreshRecordingPages() {
    if (m_pNewRecordDlg) m_pNewRecordDlg->RefreshPage();
    if (m_pRecordingModeDlg) m_pRecordingModeDlg->RefreshPage();
}

void CMainFrame::RefreshSchedulePage() {
    if (m_pNewRecordDlg) m_pNewRecordDlg->RefreshPage();
}

// The leading :: in the body calls the free function of the same name; without it the method would
// call itself forever.
void CMainFrame::CheckActiStreamingMethod(const CString& address, WORD port, const CString& user,
                                          const CString& password) {
    ::CheckActiStreamingMethod(address, port, user, password);
}

// ---- local login commands ------------------------------------------------------------

BOOL CMainFrame::RunLogin() {
    CQuorlanApp* app = GetQuorlanApp();
    CLoginDlg dlg(this);
    dlg.m_pDb = app ? app->m_data.Setup() : nullptr;
    dlg.m_bUserListEnabled = 0;
    // DoModal keeps handling messages, so another login command can arrive while the dialog is
    // open. The callers test this flag to avoid a second dialog.
    m_bLoginOpen = 1;
    const INT_PTR result = dlg.DoModal();
    m_bLoginOpen = 0;
    return result == IDOK;
}

void CMainFrame::OnLoginShow() {
    if (IsWindowVisible() || m_bLoginOpen) return;
    if (RunLogin()) ShowWindow(SW_SHOW);
}

LRESULT CMainFrame::OnLoginMessage(WPARAM, LPARAM) {
    OnLoginShow();
    return 0;
}

void CMainFrame::OnLoginOnly() {
    // The result is not used: even after a successful login the frame stays hidden, unlike in
    // OnLoginShow.
    if (!IsWindowVisible() && !m_bLoginOpen) RunLogin();
}

// 32804 is enabled only while recording (flag 1), 32805 only while not. The
// login runs as for 32796: only while the frame is hidden.
void CMainFrame::LoginAndSetRecording(DWORD recording) {
    if (m_bRecording == recording) return;
    if (!IsWindowVisible()) {
        // A login that is open, cancelled or refused leaves the recording flag as it was.
        if (m_bLoginOpen || !RunLogin()) return;
        ShowWindow(SW_SHOW);
    }
    m_bRecording = recording;
}

void CMainFrame::OnLoginRecordOff() { LoginAndSetRecording(0); }
void CMainFrame::OnLoginRecordOn() { LoginAndSetRecording(1); }

// ---- helper programs and discovery relay ---------------------------------------------

void CMainFrame::RestartWatchdog() { RestartHelperProgram(kWatchdog, theInstallFolder, GetSafeHwnd()); }
void CMainFrame::StartUpgradeProgress() { RestartHelperProgram(kUpgradeProgress, theInstallFolder, GetSafeHwnd()); }
void CMainFrame::StartUPnPDiscovery() { RestartHelperProgram(kUPnPSearch, theInstallFolder, GetSafeHwnd()); }
void CMainFrame::StartSonyCameraDiscovery() { RestartHelperProgram(kCameraSearch, theInstallFolder, GetSafeHwnd()); }

// Without the control (not installed) the search finds nothing.
void CMainFrame::StartKtncDiscovery() {
    if (!m_wndKtnc.GetSafeHwnd()) return;
    // Stopping first lets a repeated call begin a new search.
    m_wndKtnc.StopDiscovery();
    m_wndKtnc.StartDiscovery();
}

// The control's event 9 carries one device record; a record shorter than
// its layout is dropped.
LRESULT CMainFrame::OnHostedControlEvent(WPARAM wParam, LPARAM lParam) {
    const auto* e = reinterpret_cast<const zyv::HostedEvent*>(lParam);
    // The pointer is tested before its fields, and the argument list before args[0] is read below.
    if (!e || wParam != IDC_KTNC_CONTROL || e->dispid != KTNC_DEVICE_FOUND || e->args.empty()) return 0;
    const std::vector<BYTE>& record = e->args[0].bytes;
    // KtncDeviceFromRecord reads at fixed offsets and relies on this check.
    if (record.size() < KTNC_RECORD_SIZE) return 0;
    if (m_pDeviceAssignDlg) m_pDeviceAssignDlg->AddKtncDevice(KtncDeviceFromRecord(record.data()));
    return 0;
}

// The sender's data is valid only while this message is handled, so TakeRelayRecord copies it.
// Without an open assignment page the record is dropped, though the sender's window is still kept.
BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
    const HWND sender = pWnd ? pWnd->GetSafeHwnd() : HWND();
    const RelayRecord r = TakeRelayRecord(sender, pCopyDataStruct, zyv::SenderOwnsWindow(sender));
    if (r.keepSender) m_hSenderWnd = sender;
    CDeviceAssignDlg* page = m_pDeviceAssignDlg;
    if (page) {
        // The kind tells which member of the record was filled, so each case must read its own.
        switch (r.kind) {
        case RelayKind::SearchResult: page->AddAxisDevice(r.search); break;
        case RelayKind::CameraDiscovered: page->AddSonyDevice(r.camera); break;
        case RelayKind::UPnPDevice: page->AddUPnPDevice(r.upnp); break;
        case RelayKind::UPnPSearchEnd: page->EndDiscovery(); break;
        case RelayKind::None: break;
        }
    }
    return CFrameWnd::OnCopyData(pWnd, pCopyDataStruct);
}

LRESULT CMainFrame::OnDiscoveryEnd(WPARAM, LPARAM) {
    if (m_pDeviceAssignDlg) m_pDeviceAssignDlg->EndDiscovery();
    return 0;
}

void CMainFrame::StartActiDiscovery() {
    if (m_bActiRunning.load()) return;
    // A finished thread stays joinable until joined, and assigning a new one over it would end the
    // program. The running flag is already false, so this join is short.
    if (m_actiThread.joinable()) m_actiThread.join();
    // Set before the thread starts, so a second call returns at once and the thread's own reset at
    // its end cannot be overwritten.
    m_bActiRunning = true;
    // The page's window is taken here, on the interface thread: the search
    // thread never reads the page object, which may be gone when it ends.
    const HWND page = m_pDeviceAssignDlg ? m_pDeviceAssignDlg->GetSafeHwnd() : HWND();
    m_actiThread = std::thread([this, page] { RunActiSearch(page); });
}

// Runs on the search thread. It touches the frame only through the locked results and the atomic
// flag, and reaches the page only by a posted message.
void CMainFrame::RunActiSearch(HWND page) {
    {
        std::lock_guard<std::mutex> g(m_actiLock);
        m_actiResults.clear();
    }
    std::vector<tagActiSearchResult> replies(ACTI_MAX_RESULTS);
    int count = 0;
    SearchActiDevices(replies.data(), ACTI_MAX_RESULTS, &count);
    // The page's window may have closed during the search; the results are then discarded.
    if (count > 0 && page && ::IsWindow(page)) {
        std::vector<tagActiDiscoveryResult> results(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) MakeActiDeviceInfo(replies[static_cast<size_t>(i)], &results[i]);
        {
            std::lock_guard<std::mutex> g(m_actiLock);
            // The results are stored before the message is posted, so the page finds them when it
            // calls TakeActiResults.
            m_actiResults = std::move(results);
        }
        ::PostMessage(page, WM_ACTIDISCOVERED, static_cast<WPARAM>(count), 0);
    }
    // The search is over: a later one may start (also after finding nothing).
    m_bActiRunning = false;
}

void CMainFrame::CloseActiDiscoveryThread() {
    // Joins only a search that is already over, so the caller is not held up. A running one is
    // left for StartActiDiscovery, OnDestroy or the destructor to join.
    if (!m_bActiRunning.load() && m_actiThread.joinable()) m_actiThread.join();
}

std::vector<tagActiDiscoveryResult> CMainFrame::TakeActiResults() {
    std::lock_guard<std::mutex> g(m_actiLock);
    std::vector<tagActiDiscoveryResult> out;
    // Swapping empties the stored list under the lock, so each batch is handed out once and a
    // second call gets an empty one.
    out.swap(m_actiResults);
    return out;
}

// ---- the right pane's dialog and the setup sheet ----------------------------------------

CStatusRightDlg::CStatusRightDlg() : CDialog(IDD_STATUS_RIGHT) { RegisterQuorlanResources(); }

// The pages are locals and the sheet holds their addresses. They are declared before the sheet, so
// they are destroyed after it.
void CStatusRightDlg::RunSetupSheet(CMainFrame* frame) {
    RegisterPageResources();
    CDeviceAssignDlg assign;
    CNewRecordDlg record;
    CChangePasswordDlg password;
    CClientUserManager users;
    // The further pages, after the four.
    CNVROptionSystemDlg system;
    CNVRInforDlg network;
    CStorageManagerDlg2 storage;
    CDateTimeManagerDlg time;
    CTreePropSheet sheet("NVR Setup", this);
    sheet.SetTreeViewMode(FALSE, FALSE, FALSE);
    // The flag has to be set before DoModal, which creates the sheet from this structure.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&assign);
    sheet.AddPage(&record);
    sheet.AddPage(&password);
    sheet.AddPage(&users);
    sheet.AddPage(&system);
    sheet.AddPage(&network);
    sheet.AddPage(&storage);
    sheet.AddPage(&time);
    // Taken before the sheet runs, because the frame may be deleted by the time DoModal returns.
    const HWND frameWnd = frame ? frame->GetSafeHwnd() : HWND();
    // Lets OnLoginFailed and OnServerNotice end the sheet while it is open.
    if (frame) frame->m_pRunningSheet = &sheet;
    sheet.DoModal();
    // The frame is used again only if its window exists and it is still the current one. The
    // pointer is then cleared, because the sheet ends with this function.
    if (::IsWindow(frameWnd) && theMainFrame == frame) {
        frame->m_pRunningSheet = nullptr;
        ::PostMessage(frameWnd, WM_SETUPSHEETCLOSED, 0, 0);
    }
}
