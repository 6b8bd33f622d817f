// The main frame's construction, message map and the handlers that dispatch
// to the frame's areas.
#include <shell/MainFrame.h>
#include <shell/resource.h>
#include <shell/Programs.h>
#include <wendabri/Wendabri.h>

CMainFrame* _pMainFrame = nullptr;
CMainFrame* _pEventRouter = nullptr;

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    // ---- lifecycle and windowed parts ----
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
    ON_COMMAND(ID_RUN_PLAYER, OnLaunchPlayer)
    ON_COMMAND(ID_RUN_MAPVIEWER, OnLaunchSiteMap)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    ReleaseIpcState();
    if (_pMainFrame == this) _pMainFrame = nullptr;
    if (_pEventRouter == this) _pEventRouter = nullptr;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CMDIFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    CreatePartnerLinks();
    _pMainFrame = this;
    _pEventRouter = this;
    return 0;
}

void CMainFrame::OnClose() {
    m_bClosing = TRUE;
    CMDIFrameWnd::OnClose();
}

BOOL CMainFrame::DestroyWindow() {
    ClosePartnerLinks();
    m_bClosing = TRUE;
    _pEventRouter = nullptr;
    return CMDIFrameWnd::DestroyWindow();
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
    CMDIFrameWnd::OnTimer(nIDEvent);
}
