/*
 * Shows a grid of monitor tiles that fills a dialog, and keeps the window's place in the setup
 * database. The tiles are created once in OnInitDialog; a division command only hands the grid a
 * new division. SavePlacement runs on closing and on destroying, and RestorePlacement reads the
 * same row back, found by user, screens row and window type. Closing merely hides the window, so
 * the grid lives on until the dialog is destroyed.
 */
#include <alarms/DialogEventView.h>

#include <clientdb/windowpos.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <videowall/MonitorRecords.h>
#include <videowall/WndMonitorEventView.h>

#include <mfc/app.h>
#include <mfc/gdi.h>
#include <mfc/monitor.h>
#include <mfc/paint.h>

#include <cstring>

namespace {
constexpr UINT ID_DIVISION_FIRST = 32850;
constexpr UINT ID_DIVISION_LAST = 32859;
// Indexed by command id less ID_DIVISION_FIRST, so the table must have as many entries as the id
// range: ten, for 32850 to 32859.
constexpr int kDivisions[] = {1, 4, 6, 8, 9, 16, 25, 36, 49, 64};

// The placement store on the setup database, or false without one.
bool OpenStore(CRSCtrlWindowPos& store) {
    CTalvoraApp* app = TalvoraApp();
    if (!app) return false;
    store.SetDatabase(&app->m_dbSetup, _strSetupDBConnect);
    return true;
}
}  // namespace

BEGIN_MESSAGE_MAP(CDialogEventView, CDialog)
ON_WM_QUERYDRAGICON()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_CLOSE()
ON_MESSAGE(WM_MONITORSSWAPPED, OnReturnZero)
ON_MESSAGE(WM_MONITORSELCHANGED, OnReturnZero)
ON_COMMAND_RANGE(ID_DIVISION_FIRST, ID_DIVISION_LAST, SetDivision)
END_MESSAGE_MAP()

CDialogEventView::CDialogEventView(CWnd* pParent) : CDialog(IDD, pParent) {}

// The grid's window may already have gone with its parent, hence the test of the handle. The
// object is owned here and is deleted in either case.
CDialogEventView::~CDialogEventView() {
    if (m_pGrid && m_pGrid->GetSafeHwnd()) m_pGrid->DestroyWindow();
    delete m_pGrid;
}

BOOL CDialogEventView::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(858) : nullptr;
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    if (!m_pGrid) {
        m_pGrid = new CWndMonitorManagerEventView();
        // Created with an empty rectangle; FitGrid below gives it its size.
        m_pGrid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1);
    }
    FitGrid();
    m_pGrid->m_nCreated = kTiles;
    m_pGrid->CreateMonitors(kTiles);
    m_nDivision = 8;
    m_pGrid->SetDivision(m_nDivision);
    return TRUE;
}

void CDialogEventView::FitGrid() {
    // WM_SIZE can arrive before OnInitDialog has made the grid.
    if (!m_pGrid || !m_pGrid->GetSafeHwnd()) return;
    CRect rc;
    GetClientRect(&rc);
    m_pGrid->MoveWindow(&rc);
}

void CDialogEventView::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    FitGrid();
}

void CDialogEventView::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
}

HCURSOR CDialogEventView::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

LRESULT CDialogEventView::OnReturnZero(WPARAM, LPARAM) { return 0; }

void CDialogEventView::SetDivision(UINT nID) {
    // Command 32853 gives index 3 and so 8, the division the dialog starts with. The message map
    // keeps the index within 0 to 9; a direct caller must keep to the same ids.
    m_nDivision = kDivisions[nID - ID_DIVISION_FIRST];
    if (m_pGrid) m_pGrid->SetDivision(m_nDivision);
}

// The screens row is loaded first because its id is part of the key of the window row. Without a
// stored row the window goes to the default place with its present size.
void CDialogEventView::RestorePlacement() {
    CRSCtrlWindowPos store;
    tagWindowPosInfo row{};
    bool stored = false;
    if (OpenStore(store)) {
        std::memset(&m_ScreensInfo, 0, sizeof m_ScreensInfo);
        store.LoadScreensInfo(_UserInfo.UserID, &m_ScreensInfo);
        stored = store.LoadWindowPosInfo(_UserInfo.UserID, m_ScreensInfo.ScreensInfoID, kWindowType, &row) == 1;
    }
    CRect now;
    GetWindowRect(&now);
    WINDOWPLACEMENT wp{};
    if (stored) {
        wp = PlacementFromRecord(row);
        // A place on none of the present screens could never be seen: the
        // window goes to its first place and keeps the size it was left in.
        if (!MonitorFromRect(&wp.rcNormalPosition, MONITOR_DEFAULTTONULL))
            wp.rcNormalPosition = {kDefaultX, kDefaultY, kDefaultX + row.WPNormalWidth, kDefaultY + row.WPNormalHeight};
    } else {
        // The size of WINDOWPLACEMENT: three 4-byte fields, two 8-byte points and a 16-byte
        // rectangle, 12 + 16 + 16.
        wp.length = 44;
        wp.flags = 0;
        wp.showCmd = SW_SHOWNORMAL;
        wp.rcNormalPosition = {kDefaultX, kDefaultY, kDefaultX + now.Width(), kDefaultY + now.Height()};
    }
    // Set after both branches, so the points taken from a stored record are replaced too.
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
    SetWindowPlacement(&wp);
}

void CDialogEventView::SavePlacement() {
    CRSCtrlWindowPos store;
    if (!GetSafeHwnd() || !OpenStore(store)) return;
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement needs the length filled in before the call.
    wp.length = sizeof wp;
    GetWindowPlacement(&wp);
    const int user = _UserInfo.UserID;
    tagWindowPosInfo r{};
    r.WindowPosInfoID = -1;
    r.UserID = user;
    r.WindowType = kWindowType;
    r.ShowHide = 1;
    r.FullScreen = 0;
    PlacementToRecord(wp, r);
    r.MonitorCNT = 0;
    r.MonitorDBClk = -1;

    BuildCurrentScreensInfo(m_ScreensInfo, user);
    // The screens row must exist before the window row, which stores its id. After an add the id
    // is not known here, so it is asked for again.
    int id = store.GetScreensInfoID(user);
    if (id < 0) {
        store.AddScreensInfo(&m_ScreensInfo);
        id = store.GetScreensInfoID(user);
    } else {
        m_ScreensInfo.ScreensInfoID = id;
        store.UpdateScreensInfo(&m_ScreensInfo);
    }
    r.ScreensInfoID = id;
    // Updating where a row exists keeps repeated saves from piling up rows for the same user,
    // screens and window type.
    if (store.HasWindowPosInfo(user, id, kWindowType)) store.UpdateWindowPosInfo(&r);
    else store.AddWindowPosInfo(&r);
}

void CDialogEventView::OnClose() {
    SavePlacement();
    if (m_pGrid && m_pGrid->GetSafeHwnd()) {
        m_pGrid->m_nSelected = -1;
        CClientDC dc(m_pGrid);
        // The selection was changed directly in the member, so the frames are redrawn by hand to
        // match.
        m_pGrid->DrawMonitorFrames(&dc);
    }
    // CDialog::OnClose is not called, as it would go on to cancel the dialog instead of keeping it
    // for the next showing.
    ShowWindow(SW_HIDE);
}

// Goes through all kTiles slots whatever division is set, skipping empty slots and tiles with a
// negative key.
void CDialogEventView::StopAllVideo() {
    if (!m_pGrid) return;
    for (int i = 0; i < kTiles; ++i)
        if (CWndMonitorEventView* tile = m_pGrid->m_pMonitors[i])
            if (tile->m_info.lMonitorKey >= 0) tile->CloseMonitor();
}

BOOL CDialogEventView::DestroyWindow() {
    // The placement can be read only while the window exists, so it is saved before the base call.
    SavePlacement();
    return CDialog::DestroyWindow();
}
