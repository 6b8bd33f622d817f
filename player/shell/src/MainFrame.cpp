// The player's main frame: creation, the messages with the client, the
// connection of one recorder, lock, full screen and the close procedure.
#include <playershell/MainFrame.h>

#include <playershell/DialogFtpMsg.h>
#include <playershell/InstantPlayback.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerStartup.h>
#include <playershell/SenderThreads.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WaitingDlg.h>
#include <playershell/resource.h>
#include <playeradapters/DebugTrace.h>
#include <playeradapters/RecorderAdapters.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <uictrls/notifier.h>
#include <zyvcommon/SingleTone.h>
#include <zyvisdk/ZyviSDK.h>

#include <mfc/msgbox.h>
#include <win/message.h>
#include <win/utf8text.h>
#include <win/window.h>

#include <cstring>
#include <strings.h>

namespace {
CDebugTrace s_trace;
CMainFrame* s_pFrame = nullptr;

CTalPlayerApp& App() { return *PlayerApp(); }
using zyv::Utf8CopyToField;
}  // namespace

tagPlayerConnectInfo::~tagPlayerConnectInfo() {
    volatile char* p = Password;
    for (size_t i = 0; i < sizeof Password; ++i) p[i] = 0;
}

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_MOVE()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_WINDOWPOSCHANGED, OnWindowPosChangedMsg)
ON_MESSAGE(WM_LOCKWINDOW, OnLockWindow)
ON_MESSAGE(WM_SCREENSAVERSTOPRESULT, OnLoginResult)
ON_MESSAGE(WM_OPTIONSCHANGED, OnOptionsChanged)
ON_MESSAGE(WM_CLIENTCLOSING, OnClientClosing)
ON_MESSAGE(WM_CLIENTCLOSING2, OnClientClosing)
ON_MESSAGE(WM_CLIENTNOTICE_IGNORED, OnIgnored)
ON_MESSAGE(WM_PLAYER_IGNORED5029, OnIgnored)
ON_MESSAGE(WM_PLAYER_VIDEOOPTION, OnVideoOption)
ON_MESSAGE(WM_PLAYER_ENDCONNECTION, OnEndConnection)
ON_MESSAGE(WM_PLAYER_WINDOWPOSINFO, OnWindowPosInfo)
ON_MESSAGE(WM_RIFA_RESULT, OnRifaResult)
ON_MESSAGE(WM_RIFA_ERROR, OnRifaResult)
ON_MESSAGE(WM_RIFA_QUEUED, OnRifaQueued)
ON_MESSAGE(WM_RIFA_STREAM, OnRifaStream)
ON_MESSAGE(WM_RIFA_FILE_FRAME, OnRifaFileFrame)
ON_WM_COPYDATA()
ON_MESSAGE(WM_PLAYER_INSTANTPLAY, OnInstantPlay)
END_MESSAGE_MAP()

CMainFrame* CMainFrame::Get() { return s_pFrame; }

CMainFrame::CMainFrame() { s_pFrame = this; }

CMainFrame::~CMainFrame() {
    StopSenderThreads();
    delete m_pNotifier;
    delete m_pProgress;
    if (s_pFrame == this) s_pFrame = nullptr;
}

CTalPlayerView* CMainFrame::GetView() const { return CTalPlayerView::Get(); }

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~FWS_ADDTOTITLE;
    return TRUE;
}

BOOL CMainFrame::SendToClient(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND client = PlayerApp() ? App().m_hClientWnd : HWND{};
    if (!client) {
        CDebugTrace::Trace(s_trace, "Failed to SendMessage to Viewer. Message=0x%04X", message);
        return FALSE;
    }
    ::SendMessage(client, message, wParam, lParam);
    CDebugTrace::Trace(s_trace, "OK! SendMessage to Viewer. Message=0x%04X", message);
    return TRUE;
}

BOOL CMainFrame::SendRecordToClient(ULONG_PTR code, const void* data, DWORD size) {
    HWND client = PlayerApp() ? App().m_hClientWnd : HWND{};
    if (!client) return FALSE;
    COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
    ::SendMessage(client, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(m_hWnd)), reinterpret_cast<LPARAM>(&cds));
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    // 1-2.
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    ::SetMenu(m_hWnd, nullptr);
    if (PlayerApp()) SetWindowText(App().m_strTitle);
    if (!m_hWnd) {
        CDebugTrace::Trace(s_trace, "Failed to Obtain MainFrame Handle");
        return -1;
    }
    // 3. The client learns of the player.
    if (!SendToClient(WM_PLAYERCREATED, 0, static_cast<LPARAM>(HwndToValue(m_hWnd)))) return -1;
    // 4. The NVR client SDK.
    m_pSDK = CSingleTone<CZyviSDK>::Create();
    m_pSDK->AddHandler(this);
    m_pSDK->SetParentWnd(m_hWnd);
    m_pSDK->InitSDKOption(1, 1);
    // 5-6. The senders and their progress window.
    if (!StartSenderThreads()) return -1;
    if (!m_pProgress) {
        m_pProgress = new CDialogFtpMsg(this);
        m_pProgress->Create(this);
    }
    m_pProgress->ShowWindow(SW_HIDE);
    // 7. The tray notifier.
    m_pNotifier = new CTaskbarNotifier;
    m_pNotifier->Create(this);
    m_pNotifier->SetSkin(810);
    m_pNotifier->SetTextFont("Arial", 90, TN_TEXT_NORMAL, TN_TEXT_UNDERLINE);
    m_pNotifier->SetTextColor(RGB(0, 0, 0), RGB(0, 0, 200));
    // 8-10.
    CenterWindow();
    CRifaControl* rifa = CreateRifaControl();
    rifa->SetDataMode(1);
    rifa->SetVideoColorBit(32);
    rifa->SetCooperativeWindow(m_hWnd);
    dvrSocketStartUp();
    return 0;
}

BOOL CMainFrame::StartSenderThreads() {
    if (!m_pFtpThread) {
        m_pFtpThread = new talplayer::CFtpThread(this);
        if (!m_pFtpThread->Start()) {
            CDebugTrace::Trace(s_trace, "Failed to Create FtpThread !!");
            return FALSE;
        }
    }
    if (!m_pEMailThread) {
        m_pEMailThread = new talplayer::CEMailThread(this);
        if (PlayerApp()) m_pEMailThread->SetUserName(App().m_caches.m_user.UserName);
        if (!m_pEMailThread->Start()) {
            CDebugTrace::Trace(s_trace, "Failed to Create EMailThread !!");
            return FALSE;
        }
    }
    return TRUE;
}

void CMainFrame::StopSenderThreads() {
    // Each thread finishes the job it runs and stops; jobs still queued are dropped.
    delete m_pFtpThread;
    m_pFtpThread = nullptr;
    delete m_pEMailThread;
    m_pEMailThread = nullptr;
}

void CMainFrame::OnDestroy() {
    CFrameWnd::OnDestroy();
    if (m_pSDK) {
        m_pSDK->RemoveHandler(this);
        CSingleTone<CZyviSDK>::Destroy();
        m_pSDK = nullptr;
    }
    SendToClient(WM_PLAYERDESTROYED, 0, 0);
}

// ---- the recorder connection -------------------------------------------------------

BOOL CMainFrame::GetDeviceConnectInfo(int deviceId, tagPlayerConnectInfo* info) {
    if (!info || !PlayerApp() || !App().EnsureSetupDatabase()) return FALSE;
    *info = tagPlayerConnectInfo{};
    bool found = false;
    CString filter;
    filter.Format("[DeviceID] = %d", deviceId);
    clientdb::UseRecordset<CRSDevice>(&App().m_dbSetup, filter, nullptr, [&](CRSDevice& rs) {
        if (rs.IsEOF()) return;
        found = true;
        info->DeviceID = rs.m_DeviceID;
        Utf8CopyToField(info->Name, rs.m_Name);
        info->ModelID = rs.m_ModelID;
        Utf8CopyToField(info->SerialNumber, rs.m_SerialNumber);
        Utf8CopyToField(info->ConnectionType, rs.m_ConnectionType);
        Utf8CopyToField(info->Connection, rs.m_Connection);
        info->Port = static_cast<unsigned short>(rs.m_Port);
        Utf8CopyToField(info->UserName, rs.m_UserName);
        std::string password = clientdb::OpenCredential(std::string(rs.m_Password.GetString()));
        Utf8CopyToField(info->Password, password.c_str());
        std::fill(password.begin(), password.end(), '\0');
        info->Port2 = static_cast<unsigned short>(rs.m_Port2);
        info->Port3 = static_cast<unsigned short>(rs.m_Port3);
    });
    if (!found) CDebugTrace::Trace(s_trace, "No Device exist in the database.");
    return found ? TRUE : FALSE;
}

BOOL CMainFrame::ConnectDevice(int deviceId) {
    if (m_bConnected) {
        DisconnectDevice();
        Sleep(500);
    }
    CDebugTrace::Trace(s_trace, "Try to connect... DeviceID=%d \n", deviceId);
    tagPlayerConnectInfo info;
    if (!GetDeviceConnectInfo(deviceId, &info)) {
        CDebugTrace::Trace(s_trace, "Failed to Obtain DeviceConnectInfo. DeviceID=%d", deviceId);
        return FALSE;
    }
    // The password stays out of every trace.
    CDebugTrace::Trace(s_trace, "DeviceConnectInfo: ModelID=%d, Addr=%s, Port=%u, ID=%s \n", info.ModelID,
                       info.Connection, (unsigned)info.Port, info.UserName);
    m_nRecorderType = RecorderTypeFromModelId(info.ModelID);
    int session = 0;
    bool ok = false;
    CTalPlayerView* view = GetView();
    switch (m_nRecorderType) {
    case RECORDER_RIFATRON:
        if (CRifaControl* rifa = GetRifaControl()) {
            session = rifa->Connect(info.Connection, info.Port, info.UserName, info.Password, 2);
            ok = session >= 0;
        }
        break;
    case RECORDER_NVR:
        session =
            m_pSDK ? static_cast<int>(m_pSDK->Connect(info.Connection, info.Port, info.UserName, info.Password)) : 0;
        if (session <= 0) {
            CDebugTrace::Trace(s_trace, "Failed to Connect ZyviSDK. Addr=%s, Port=%u, ID=%s", info.Connection,
                               (unsigned)info.Port, info.UserName);
            m_nSession = 0;
            m_bConnected = FALSE;
            return FALSE;
        }
        ok = true;
        break;
    case RECORDER_NADATEL:
        if (view) {
            const int result = view->Nadatel().Connect(info.Connection, info.Password, info.Port);
            view->OnNadatelConnected(result);
            ok = result != 0;
        }
        break;
    case RECORDER_INTELLIX:
        if (view) {
            view->ShowWaiting(WAIT_CONNECT, 60000);
            view->AdoptFrameRecorderType();
            ok = view->Intellix().Open(info.Connection, info.Port, info.UserName, info.Password) != 0;
            if (!ok) view->EndWaiting();
        }
        break;
    case RECORDER_IDIS:
        if (view) {
            if (strcasecmp(info.ConnectionType, "Domain Name") != 0)
                ok = view->IdisConnect(info.Connection, info.UserName, info.Password, info.Port3) != 0;
            else
                ok = view->IdisConnectByName(info.Connection, info.SerialNumber, info.UserName, info.Password,
                                             info.Port) != 0;
        }
        break;
    case RECORDER_RUVORO:
        if (view) {
            view->AdoptFrameRecorderType();
            ok = view->ConnectRuvoro(info.Connection, info.UserName, info.Password, info.Port, info.Port2) != FALSE;
        }
        break;
    default:
        // No adapter serves this family.
        CDebugTrace::Trace(s_trace, "No recorder library for this device. ModelType=%d", m_nRecorderType);
        break;
    }
    if (!ok) {
        CDebugTrace::Trace(s_trace, "Failed to connect Device[%d]. ModelType=%d", deviceId, m_nRecorderType);
        return FALSE;
    }
    m_nSession = session;
    m_bConnected = TRUE;
    CDebugTrace::Trace(s_trace, "OK! Obtain SessionKey for Device[%d]. Session=%d, Addr=%s, Port=%u \n", deviceId,
                       session, info.Connection, (unsigned)info.Port);
    return TRUE;
}

BOOL CMainFrame::DisconnectDevice() {
    if (!m_bConnected) return FALSE;
    CDebugTrace::Trace(s_trace, "Try to disconnect... ModelType=%u, Session=%d \n", (unsigned)m_nRecorderType,
                       m_nSession);
    switch (m_nRecorderType) {
    case RECORDER_NVR:
        if (m_pSDK) m_pSDK->Disconnect(m_nSession);
        break;
    case RECORDER_INTELLIX:
        if (GetView()) GetView()->Intellix().Close();
        break;
    case RECORDER_IDIS:
        if (GetView()) GetView()->IdisDisconnect();
        break;
    default: return FALSE;
    }
    m_nSession = 0;
    m_bConnected = FALSE;
    m_nRecorderType = 0;
    return TRUE;
}

// The view forgot the device while the SDK delivered one of the session's
// results (its connect failing, the recorder closing the connection); the
// connection ends here, after that delivery. A connect made since keeps its own.
LRESULT CMainFrame::OnEndConnection(WPARAM family, LPARAM session) {
    if (!m_bConnected) return 0;
    if (m_nSession == 0 && m_nRecorderType == 0) {
        m_nRecorderType = static_cast<int>(family);
        m_nSession = static_cast<int>(session);
        if (!DisconnectDevice()) {
            m_nSession = 0;
            m_nRecorderType = 0;
            m_bConnected = FALSE;
        }
    } else if (static_cast<int>(family) == RECORDER_NVR && session > 0 && session != m_nSession && m_pSDK) {
        m_pSDK->Disconnect(static_cast<long>(session));
    }
    return 0;
}

// Session 0 is the SDK's local file player, heard whatever recorder is open.
void CMainFrame::OnZyviMessage(int session, int code, int result, void* data) {
    if ((session != m_nSession && session != 0) || !GetView()) return;
    if (result == 1) GetView()->OnNvrReply(code, data);
    else GetView()->OnNvrFailure(code, result, data);
}

void CMainFrame::OnZyviStream(int session, int code, void* data) {
    if ((session == m_nSession || session == 0) && GetView()) GetView()->OnNvrStream(code, data);
}

void CMainFrame::OnZyviNotify(int session, int code, void* data) {
    if (session == m_nSession && GetView()) GetView()->OnNvrNotify(code, data);
}

// ---- the client's messages ------------------------------------------------------------

LRESULT CMainFrame::OnLockWindow(WPARAM, LPARAM) {
    if (!App().IsFromClient()) return 0;
    ShowWindow(SW_MINIMIZE);
    m_bLocked = TRUE;
    return 0;
}

void CMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
    const UINT cmd = nID & 0xFFF0;
    if (m_bLocked && IsIconic() && (cmd == SC_MAXIMIZE || cmd == SC_CLOSE || cmd == SC_RESTORE)) {
        if (!m_bUnlockPending) {
            m_bUnlockPending = TRUE;
            HWND client = App().m_hClientWnd;
            if (!client) {
                CDebugTrace::Trace(s_trace, "Failed to PostMessage to Viewer. Message=0x%04X", WM_UNLOCKREQUEST);
            } else {
                ::SendMessage(client, WM_UNLOCKREQUEST, 0, 0);
                CDebugTrace::Trace(s_trace, "OK! PostMessage to Viewer. Message=0x%04X", WM_UNLOCKREQUEST);
            }
        }
        return;
    }
    Default();
    (void)lParam;
}

LRESULT CMainFrame::OnLoginResult(WPARAM wParam, LPARAM) {
    if (!App().IsFromClient()) return 0;
    CDebugTrace::Trace(s_trace, "ScreenSaverStopResult Received. %s", wParam == 1 ? "Login OK!" : "Login Failed.");
    if (wParam == 1) {
        ShowWindow(SW_RESTORE);
        m_bLocked = FALSE;
    }
    m_bUnlockPending = FALSE;
    return 0;
}

LRESULT CMainFrame::OnOptionsChanged(WPARAM, LPARAM lParam) {
    if (!App().IsFromClient()) return 0;
    // The client writes its rows before it tells: a second for them to land.
    Sleep(1000);
    if (lParam & PLAYER_OPTIONS_SNAPSHOT) App().LoadSnapshotSettings();
    if (lParam & PLAYER_OPTIONS_BACKUP) App().LoadBackupSettings();
    if (lParam & PLAYER_OPTIONS_WINDOW) {
        App().LoadWindowOptions();
        if (GetView()) GetView()->ApplyOsdToTiles();
    }
    CDebugTrace::Trace(s_trace, "Options reloaded. Options=0x%X", (unsigned)lParam);
    return 0;
}

LRESULT CMainFrame::OnClientClosing(WPARAM, LPARAM) {
    if (!App().IsFromClient()) return 0;
    RunCloseProcedure();
    return 0;
}

LRESULT CMainFrame::OnIgnored(WPARAM, LPARAM) { return 0; }

// The relays take a record of this process by pointer: a message from
// another process names no record here and is refused.
LRESULT CMainFrame::OnVideoOption(WPARAM, LPARAM lParam) {
    if (lParam && zyv::CurrentSenderProcessId() == 0)
        SendRecordToClient(CD_VIDEOOPTION, reinterpret_cast<const void*>(lParam), 48);
    return 0;
}

LRESULT CMainFrame::OnWindowPosInfo(WPARAM, LPARAM lParam) {
    if (lParam && zyv::CurrentSenderProcessId() == 0)
        SendRecordToClient(CD_WINDOWPOSINFO, reinterpret_cast<const void*>(lParam), 72);
    return 0;
}

LRESULT CMainFrame::OnWindowPosChangedMsg(WPARAM wParam, LPARAM lParam) {
    Default();
    (void)wParam;
    (void)lParam;
    SendPlacement();
    return 0;
}

LRESULT CMainFrame::OnGetMinMaxInfo(WPARAM, LPARAM) { return Default(); }

void CMainFrame::SendPlacement() {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(&wp)) return;
    talplayer::FramePlacement f;
    f.length = static_cast<int>(wp.length);
    f.flags = static_cast<int>(wp.flags);
    f.showCmd = static_cast<int>(wp.showCmd);
    f.minX = wp.ptMinPosition.x, f.minY = wp.ptMinPosition.y;
    f.maxX = wp.ptMaxPosition.x, f.maxY = wp.ptMaxPosition.y;
    f.left = wp.rcNormalPosition.left, f.top = wp.rcNormalPosition.top;
    f.right = wp.rcNormalPosition.right, f.bottom = wp.rcNormalPosition.bottom;
    m_placementRecord =
        talplayer::PlacementRecord(PlayerApp() ? App().m_nUserID : 0, PlayerApp() && App().m_bSavedFullScreen, f);
    SendRecordToClient(CD_PLAYERPLACEMENT, &m_placementRecord, sizeof m_placementRecord);
}

void CMainFrame::OnMove(int x, int y) { CFrameWnd::OnMove(x, y); }

void CMainFrame::SetFullScreen(BOOL on) {
    if (on) {
        m_savedPlacement.length = sizeof m_savedPlacement;
        GetWindowPlacement(&m_savedPlacement);
        ShowWindow(SW_HIDE);
        ModifyStyle(WS_OVERLAPPEDWINDOW, 0);
        WINDOWPLACEMENT wp = m_savedPlacement;
        wp.showCmd = SW_SHOWMAXIMIZED;
        SetWindowPlacement(&wp);
        if (GetView()) GetView()->ShowBars(SW_HIDE);
    } else {
        ShowWindow(SW_HIDE);
        ModifyStyle(0, WS_OVERLAPPEDWINDOW);
        SetWindowPlacement(&m_savedPlacement);
        if (GetView()) GetView()->ShowBars(SW_SHOW);
    }
    m_bFullScreen = on;
}

void CMainFrame::ShowTrayNotice(LPCTSTR text) {
    if (!text || !*text || !m_pNotifier) return;
    m_pNotifier->Show(text);
}

// ---- closing ---------------------------------------------------------------------------

void CMainFrame::OnClose() { RunCloseProcedure(); }

void CMainFrame::RunCloseProcedure() {
    if (m_bClosing) return;
    CTalPlayerView* view = GetView();
    // 1-2. The view stops its work (a bounded wait) and shows the close box.
    if (view) {
        view->StopAll();
        if (view->GetRecorderType() == RECORDER_RIFATRON) view->StopRifaPlay();
        else view->PausePlayback();
        view->StopTiles();
        view->ShowWaiting(WAIT_CLOSING, 0);
    }
    // 3-4.
    m_bClosing = TRUE;
    if (m_pSDK && view) view->ReleaseNvrWork();
    DisconnectDevice();
    StopSenderThreads();
    if (m_pProgress) {
        if (m_pProgress->m_hWnd) m_pProgress->DestroyWindow();
        delete m_pProgress;
        m_pProgress = nullptr;
    }
    // 5-7.
    DestroyRifaControl();
    SetTimer(PLAYER_TIMER_CLOSE, 1000, nullptr);
    dvrSocketCleanUp();
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == PLAYER_TIMER_INSTANTPLAY) {
        PlayInstantPeriodWhenOpen();
        return;
    }
    if (id != PLAYER_TIMER_CLOSE) {
        CFrameWnd::OnTimer(id);
        return;
    }
    if (CTalPlayerView* view = GetView()) {
        view->EndWaiting();
        if (view->Ruvoro()) view->Ruvoro()->FreeSearchData();
    }
    KillTimer(PLAYER_TIMER_CLOSE);
    DestroyWindow();
}

// ---- the Rifatron adapter's messages -----------------------------------------------------

LRESULT CMainFrame::OnRifaResult(WPARAM wParam, LPARAM) {
    const auto* r = reinterpret_cast<const RIFA_RESULT*>(wParam);
    if (CTalPlayerView* view = GetView(); view && r) view->OnRifaNotify(static_cast<int>(r->kind), r);
    return 0;
}

LRESULT CMainFrame::OnRifaFileFrame(WPARAM wParam, LPARAM lParam) {
    if (CTalPlayerView* view = GetView()) view->OnRifaFileNotify(wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnRifaQueued(WPARAM, LPARAM) {
    if (CTalPlayerView* view = GetView()) view->TakeRifaBlocks();
    return 0;
}

LRESULT CMainFrame::OnRifaStream(WPARAM wParam, LPARAM lParam) {
    const auto* code = reinterpret_cast<const RIFA_STREAM_CODE*>(wParam);
    const auto* frame = reinterpret_cast<const RIFA_STREAM_FRAME*>(lParam);
    CTalPlayerView* view = GetView();
    if (!view || !code || !frame || !frame->descriptor || code->session != m_nSession) return 0;
    view->OnNvrStream(code->code, *frame->descriptor, frame->data);
    return 0;
}
