// The weekly recording schedule page (template 733).
#include <recording/NewRecordDlg.h>
#include <recording/RecordingModes.h>

#include <quorlan/CameraAssign.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/UserPages.h>
#include <quorlan/resource.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Falls back when the string resource is missing as well as when it loads but is empty. With the
// default fallback the caller gets an empty string, so a column title may be blank but never
// undefined.
CString PageText(UINT id, const char* fallback = "") {
    CString s;
    if (!s.LoadString(id) || s.IsEmpty()) s = fallback;
    return s;
}

constexpr COLORREF kEmptySlot = RGB(255, 255, 255);
// Shown while the mouse button is still down. Once the stroke ends the slot takes its mode colour
// instead.
constexpr COLORREF kStrokeSlot = RGB(0xE4, 0xE4, 0xE4);
constexpr COLORREF kDarkLine = RGB(0x40, 0x40, 0x40);
constexpr COLORREF kHalfHourLine = RGB(0x7D, 0x7D, 0x7D);

// The index is the grid row, so row 0 is Sunday. The order must match the day order of the stored
// slots, where day 1 lands in row 0.
const char* const kDayNames[kScheduleDays] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

// Both far edges count as inside, unlike the Windows PtInRect. Two neighbouring cells therefore
// both contain a point on their common edge, and CellsAtPoint has to deal with that.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// LineTo leaves out its end point, so callers pass an end one pixel past the last one they want
// painted.
void Line(CDC& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// A black backward-diagonal hatch ("/") over the rectangle.
void Hatch(CDC& dc, const RECT& r) {
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Each k is one diagonal, 5 pixels from the last. The bound w + h is just past the last
    // diagonal that could touch the rectangle.
    for (int k = 4; k < w + h; k += 5) {
        // The line x + y = k (from the bottom-left up to the right), clipped.
        const int xa = std::max(0, k - (h - 1)), xb = std::min(w - 1, k);
        // Only k = w + h - 1 can get here: its diagonal lies one step beyond the bottom-right
        // pixel, so nothing of it is left after clipping.
        if (xa > xb) continue;
        // Runs upward to the right. With w = 10, h = 6 and k = 9, xa is 4 and xb is 9, so the line
        // goes from (4, 5) towards (10, -1) and the last pixel painted is (9, 0), still inside the
        // rectangle.
        Line(dc, r.left + xa, r.top + k - xa, r.left + xb + 1, r.top + k - xb - 1);
    }
    // The old pen goes back before the local one is destroyed, because GDI does not delete an
    // object that is still selected into a device context.
    dc.SelectObject(old);
}

// The three pictures of the camera list (schedule, assigned, saved active).
void DrawCameraListImage(CDC& dc, int index, int size) {
    // All positions are fractions of the size, so the same drawing serves the 17 and 32 pixel
    // image lists.
    const int s = size;
    if (index == 1) {
        CBrush body(RGB(60, 60, 70)), lens(RGB(90, 150, 210));
        CBrush* old = dc.SelectObject(&body);
        dc.RoundRect(s / 17, s * 5 / 17, s * 12 / 17, s * 13 / 17, 3, 3);
        dc.SelectObject(&lens);
        dc.Ellipse(s * 4 / 17, s * 6 / 17, s * 10 / 17, s * 12 / 17);
        dc.SelectObject(old);
        return;
    }
    // Pictures 0 and 2 are the same clock face and differ just in colour: orange for 0, green for
    // 2. CellInfoCamera chooses between them.
    CBrush face(index == 2 ? RGB(40, 170, 60) : RGB(230, 160, 30));
    CBrush* old = dc.SelectObject(&face);
    dc.Ellipse(1, 1, s - 1, s - 1);
    dc.SelectObject(old);
    CPen hand(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&hand);
    Line(dc, s / 2, s / 2, s / 2, s / 5);
    Line(dc, s / 2, s / 2, s * 3 / 4, s / 2);
    dc.SelectObject(oldPen);
}

}  // namespace

// ---- geometry ------------------------------------------------------------------------

ScheduleGridGeometry CalcScheduleCells(const RECT& grid) {
    ScheduleGridGeometry g;
    g.cellWidth = (grid.right - grid.left) * (1.0 / kScheduleTimes);
    g.rowHeight = (grid.bottom - grid.top) * (1.0 / kScheduleDays);
    // Cells get whole pixels, and the part cut off is made up by the last row and column. A height
    // of 100 over 7 rows gives h = 14, so the last row starts at 84 and takes the 16 pixels that
    // remain.
    const LONG w = static_cast<LONG>(std::trunc(g.cellWidth)), h = static_cast<LONG>(std::trunc(g.rowHeight));
    // Each edge is the previous cell's unmoved edge plus the truncated size.
    for (int r = 0; r < kScheduleDays; ++r)
        for (int c = 0; c < kScheduleTimes; ++c) {
            RECT& cell = g.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
            cell.left = grid.left + c * w;
            // Each right edge equals the left edge of the next cell, which leaves no gap between
            // cells but puts the shared pixel in both of them when tested with Inside.
            cell.right = c == kScheduleTimes - 1 ? grid.right : cell.left + w;
            cell.top = grid.top + r * h;
            cell.bottom = r == kScheduleDays - 1 ? grid.bottom : cell.top + h;
        }
    for (auto& row : g.cells)
        for (RECT& cell : row) {
            // Pulls the outer edges back onto the last visible pixel, since a client rectangle's
            // right and bottom lie just outside the window. In the 100 pixel example the last row
            // ends at 99, and the border line drawn there can be seen.
            if (cell.right >= grid.right) cell.right = grid.right - 1;
            if (cell.bottom >= grid.bottom) cell.bottom = grid.bottom - 1;
        }
    return g;
}

// Returns (row, column) pairs: none outside the grid, normally one, and two when the point is on
// the edge between two rows. With rows 0 to 14 and 14 to 28, y = 14 gives both. Points over the
// strip left by truncation still hit, because the last cells were stretched to cover it.
std::vector<std::pair<int, int>> CellsAtPoint(const ScheduleGridGeometry& g, const RECT& grid, POINT p) {
    std::vector<std::pair<int, int>> out;
    if (!Inside(grid, p)) return out;
    for (int r = 0; r < kScheduleDays; ++r)
        for (int c = 0; c < kScheduleTimes; ++c)
            if (Inside(g.cells[static_cast<size_t>(r)][static_cast<size_t>(c)], p)) {
                out.emplace_back(r, c);
                // Stops at the first column that fits, so on a vertical edge the left cell wins.
                // Only the column loop ends here; the next row is still tested.
                break;
            }
    return out;
}

// ---- the painted parts ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSchedulePart, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CSchedulePart::OnPaint() {
    // The part holds no schedule data of its own. It supplies the paint context, which also marks
    // the window as repainted, and the page draws from its slot arrays and cell geometry.
    CPaintDC dc(this);
    switch (m_part) {
    case kGrid: m_pPage->DrawGrid(dc); break;
    case kDays: m_pPage->DrawDayLabels(dc); break;
    case kHours: m_pPage->DrawHourLabels(dc); break;
    }
}

// ---- the page ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNewRecordDlg, CPropertyPage)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_BN_CLICKED(IDC_SCH_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_SCH_ACTIVE, OnActiveCheck)
ON_BN_CLICKED(IDC_SCH_SETTING, OnSetting)
ON_CBN_SELCHANGE(IDC_SCH_MODE_COMBO, OnModeSelChange)
ON_CBN_SELCHANGE(IDC_SCH_ICON_SIZE, OnIconSizeSelChange)
ON_MESSAGE(WM_REC_SELECT_CAMERA, OnSelectCamera)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnGetCellInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnCellClicked)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CNewRecordDlg::CNewRecordDlg() : CPropertyPage(IDD_REC_SCHEDULE) {
    RegisterRecordingResources();
    for (int d = 0; d < kScheduleDays; ++d)
        for (int t = 0; t < kScheduleTimes; ++t) {
            // -1 means no mode. It is the editor's own mark for an empty slot and becomes 0 when
            // the schedule is saved.
            m_nSlotMode[d][t] = -1;
            m_slotColour[d][t] = kEmptySlot;
            m_bMarked[d][t] = m_bSelected[d][t] = false;
        }
}

CNewRecordDlg::~CNewRecordDlg() {
    // Clears the main frame's pointer only if it still refers to this page, so a page that took
    // its place stays registered. OnDestroy does the same for the window; this covers the object
    // being deleted.
    if (theMainFrame && theMainFrame->m_pNewRecordDlg == this) theMainFrame->m_pNewRecordDlg = nullptr;
}

// May return null, when there is no application object or no setup connection. LoadCameraSchedules
// tests for that before it reads.
CADODataBase* CNewRecordDlg::Database() const { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

void CNewRecordDlg::Enable(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

void CNewRecordDlg::ShowDatabaseError(const CString& text) {
    ::MessageBox(GetSafeHwnd(), text, theWindowTitle, MB_OK | MB_ICONERROR);
}

// The order matters. The controls must be subclassed before ResetEditor, which measures the grid
// window, and the camera list needs its columns and images before rows are loaded. The first
// camera is then chosen through the same message a click uses, so both ways fill the editor alike.
BOOL CNewRecordDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_REC_PROGRAM) : nullptr;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    LOGFONT lf{};
    // A positive height asks for the full character cell, including internal leading; a negative
    // one would ask for the height of the letters alone.
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Verdana");
    m_font.CreateFontIndirect(&lf);
    // The pictures are drawn once over the list background and once over the highlight colour, so
    // that a selected row shows no box of the wrong colour around its icon.
    const COLORREF back = theListBackColour[0], high = GetSysColor(COLOR_HIGHLIGHT);
    MakeDrawnImages(m_small, 17, back, 3, [](CDC& dc, int i) { DrawCameraListImage(dc, i, 17); });
    MakeDrawnImages(m_smallSel, 17, high, 3, [](CDC& dc, int i) { DrawCameraListImage(dc, i, 17); });
    MakeDrawnImages(m_large, 32, back, 3, [](CDC& dc, int i) { DrawCameraListImage(dc, i, 32); });
    MakeDrawnImages(m_largeSel, 32, high, 3, [](CDC& dc, int i) { DrawCameraListImage(dc, i, 32); });
    for (CCellListCtrl* l : {&m_listCameras, &m_listDetails}) {
        l->SubclassDlgItem(l == &m_listCameras ? IDC_SCH_CAMERA_LIST : IDC_SCH_MODE_DETAILS, this);
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
        l->EnableToolTips(TRUE);
        l->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
        l->SetBkColor(back);
        l->SetImageList(&m_small, LVSIL_SMALL);
    }
    m_listCameras.InsertColumn(0, PageText(IDS_CHANNEL_NUMBER, "No."), LVCFMT_CENTER, 30);
    m_listCameras.InsertColumn(1, PageText(IDS_ASSIGNING, "Assigning"), LVCFMT_CENTER, 40);
    m_listCameras.InsertColumn(2, PageText(IDS_REC_SCHEDULE, "Schedule"), LVCFMT_CENTER, 40);
    m_listCameras.InsertColumn(3, PageText(IDS_CAMERA_NAME, "Camera Name"), LVCFMT_LEFT, 120);
    m_listDetails.InsertColumn(0, PageText(IDS_REC_RECORDING_MODE), LVCFMT_CENTER, 180);
    m_listDetails.InsertColumn(1, PageText(IDS_REC_VIDEO_FORMAT), LVCFMT_CENTER, 110);
    m_listDetails.InsertColumn(2, PageText(IDS_REC_RESOLUTION), LVCFMT_CENTER, 140);
    m_listDetails.InsertColumn(3, PageText(IDS_REC_FRAMERATE), LVCFMT_CENTER, 100);
    m_listDetails.InsertColumn(4, PageText(IDS_REC_PRE_POST), LVCFMT_CENTER, 90);
    m_comboModes.SubclassDlgItem(IDC_SCH_MODE_COMBO, this);
    m_grid.SubclassDlgItem(IDC_SCH_GRID, this);
    m_days.SubclassDlgItem(IDC_SCH_DAYS, this);
    m_hours.SubclassDlgItem(IDC_SCH_HOURS, this);
    ResetEditor();
    LoadCameraSchedules();
    if (!m_arrCameras.empty()) {
        m_nSelectedCamera = 0;
        // SendMessage returns after OnSelectCamera has run, so the mode combo is already filled
        // when ShowModeDetails reads its selection below.
        SendMessage(WM_REC_SELECT_CAMERA);
    } else {
        EnableModeControls(false);
    }
    // Registered at the end of loading, so the main frame cannot reach the page through this
    // pointer while its controls are half built.
    if (theMainFrame) theMainFrame->m_pNewRecordDlg = this;
    ShowModeDetails();
    FillIconSizeCombo();
    return TRUE;
}

// The schedule's readiness is checked when the dialog is first set up, which
// Windows does when the page is first shown; the platform's sheet makes every
// page when it opens, so the warnings wait for the page's first showing.
BOOL CNewRecordDlg::OnSetActive() {
    if (!m_bReadyChecked && theMainFrame) {
        // Set before the call, so that a page activation happening during the check cannot start
        // it again. While there is no main frame the flag stays clear and the next activation
        // tries again.
        m_bReadyChecked = true;
        theMainFrame->CheckScheduleReady();
    }
    return CPropertyPage::OnSetActive();
}

void CNewRecordDlg::OnDestroy() {
    if (theMainFrame && theMainFrame->m_pNewRecordDlg == this) theMainFrame->m_pNewRecordDlg = nullptr;
    m_arrCameras.clear();
    m_arrMappings.clear();
    m_arrModes.clear();
    CPropertyPage::OnDestroy();
}

void CNewRecordDlg::RefreshPage() {
    ResetEditor();
    LoadCameraSchedules();
}

void CNewRecordDlg::CalcCellRects() {
    CRect grid;
    if (m_grid.GetSafeHwnd()) m_grid.GetClientRect(&grid);
    m_geometry = CalcScheduleCells(grid);
}

// Empties the editor without touching the database or the loaded camera rows. Clearing m_bActive
// also stops painting, since the mouse handlers test it, until CopyRowToEditor sets it from a
// camera row.
void CNewRecordDlg::ResetEditor() {
    for (int d = 0; d < kScheduleDays; ++d)
        for (int t = 0; t < kScheduleTimes; ++t) {
            m_nSlotMode[d][t] = -1;
            m_slotColour[d][t] = kEmptySlot;
            m_bSelected[d][t] = false;
        }
    m_bPending = false;
    m_bStroke = false;
    m_bActive = false;
    if (GetSafeHwnd()) CheckDlgButton(IDC_SCH_ACTIVE, BST_UNCHECKED);
    EnableGridControls(false);
    // Measured again on each reset, because both hit testing and drawing use the stored geometry
    // and not the window's present size.
    CalcCellRects();
    RedrawGrid();
}

void CNewRecordDlg::RedrawGrid() {
    // The background is not erased, as each draw method fills its whole client area first; erasing
    // too would only cause flicker. The labels are repainted with the grid because their lines
    // come from the same geometry.
    for (CStatic* s : {static_cast<CStatic*>(&m_grid), static_cast<CStatic*>(&m_days), static_cast<CStatic*>(&m_hours)})
        if (s->GetSafeHwnd()) s->Invalidate(FALSE);
}

// Follows the active box: the week can be edited only while the camera's schedule is switched on.
void CNewRecordDlg::EnableGridControls(bool on) {
    for (UINT id : {IDC_SCH_GRID, IDC_SCH_DAYS, IDC_SCH_HOURS, IDC_SCH_SCHEDULE_GROUP, IDC_SCH_NOON, IDC_SCH_SELECT_ALL})
        Enable(id, on);
}

// Follows whether the selected camera has a mapping, since SaveSchedule ignores a camera without
// one.
void CNewRecordDlg::EnableModeControls(bool on) {
    for (UINT id : {IDC_SCH_ACTIVE, IDC_SCH_MODE_COMBO, IDC_SCH_SETTING, IDC_SCH_MODE_GROUP}) Enable(id, on);
}

void CNewRecordDlg::LoadCameraSchedules() {
    m_arrCameras.clear();
    // The list draws its rows by asking the page for them, so its count drops to zero together
    // with the array it reads from.
    m_listCameras.SetItemCount(0);
    // Without a connection (the program not connected) there is nothing to list.
    if (!Database()) return;
    CRecordingData data(Database());
    std::vector<CAMERA_SCHEDULE_INFO> rows = data.LoadCameraRows(_NVRInfo.NVRID, _NVRModelInfo.NumberOfCameras);
    m_arrMappings = data.LoadCameraMappings(_NVRInfo.NVRID);
    // One test after both reads covers either of them failing.
    if (data.Failed()) {
        // Nothing read after the refusal is shown.
        ShowDatabaseError(data.LastError());
        rows.clear();
        m_arrMappings.clear();
    }
    for (const CAMERA_SCHEDULE_INFO& r : rows) {
        m_arrCameras.push_back(r);
        m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
    }
    // CellInfoCamera indexes this array by row without a size check, so it must be as long as
    // m_arrCameras. Flags already set keep their position over a reload and added rows start at 0;
    // a failed load leaves no rows and so drops the flags.
    m_arrSavedActive.resize(m_arrCameras.size(), 0);
}

// The pointer goes into m_arrModes and is good only until that array is next reloaded or cleared.
const RECORDING_MODE_INFO* CNewRecordDlg::ModeById(LONG id) const {
    for (const RECORDING_MODE_INFO& m : m_arrModes)
        if (m.RecordingModeID == id) return &m;
    return nullptr;
}

// m_arrModes must already hold this camera's modes, because colours and valid ids are looked up
// there.
void CNewRecordDlg::CopyRowToEditor(const CAMERA_SCHEDULE_INFO& row) {
    for (int d = 1; d <= kScheduleDays; ++d)
        for (int t = 1; t <= kScheduleTimes; ++t) {
            // Stored slots count from 1 and the editor arrays from 0, so Slot(1, 1) fills element
            // [0][0].
            const SCHEDULE_SLOT_INFO& s = row.Slot(d, t);
            LONG& mode = m_nSlotMode[d - 1][t - 1];
            COLORREF& colour = m_slotColour[d - 1][t - 1];
            const RECORDING_MODE_INFO* m = s.RecordingModeID > 0 ? ModeById(s.RecordingModeID) : nullptr;
            // A slot naming no mode of the camera is empty here, and is saved so.
            mode = m ? s.RecordingModeID : -1;
            colour = m ? RGB(m->ColorR, m->ColorG, m->ColorB) : kEmptySlot;
        }
    RedrawGrid();
    m_bActive = row.ActiveRecordingSchedule != 0;
    CheckDlgButton(IDC_SCH_ACTIVE, m_bActive ? BST_CHECKED : BST_UNCHECKED);
    // The grid's state comes from the row just copied, which also undoes a change of the active
    // box when ShowStoredSchedule calls this after a failed save.
    EnableGridControls(m_bActive);
}

// Takes the camera from m_nSelectedCamera, not from the message, so senders set that first. An
// index out of range or a camera without a mapping leaves an empty editor with its controls
// disabled.
LRESULT CNewRecordDlg::OnSelectCamera(WPARAM, LPARAM) {
    ResetEditor();
    m_arrModes.clear();
    const bool mapped = m_nSelectedCamera >= 0 && m_nSelectedCamera < static_cast<int>(m_arrCameras.size()) &&
                        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].CameraMappingID > 0;
    if (mapped) {
        CRecordingData data(Database());
        const CAMERA_SCHEDULE_INFO& row = m_arrCameras[static_cast<size_t>(m_nSelectedCamera)];
        // Modes belong to one camera mapping and are loaded before the row is copied, since
        // CopyRowToEditor treats a slot whose mode is not in the list as empty.
        m_arrModes = data.LoadModes(_NVRInfo.NVRID, row.CameraMappingID);
        if (data.Failed()) {
            ShowDatabaseError(data.LastError());
            m_arrModes.clear();
        }
    }
    EnableModeControls(mapped);
    if (mapped) CopyRowToEditor(m_arrCameras[static_cast<size_t>(m_nSelectedCamera)]);
    FillModeCombo();
    ShowModeDetails();
    return 0;
}

void CNewRecordDlg::FillModeCombo() {
    m_comboModes.ResetContent();
    // Entry 0 is the choice that clears slots, so mode i of m_arrModes is entry i + 1.
    // CellInfoDetails depends on this shift.
    m_comboModes.AddColor(PageText(IDS_REC_NONE, "None"), kEmptySlot);
    const bool mapped = m_nSelectedCamera >= 0 && m_nSelectedCamera < static_cast<int>(m_arrCameras.size()) &&
                        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].CameraMappingID > 0;
    if (!mapped) return;
    for (const RECORDING_MODE_INFO& m : m_arrModes) m_comboModes.AddColor(m.Name, RGB(m.ColorR, m.ColorG, m.ColorB));
    // Setting the selection from code sends no selection change notice, so the caller has to call
    // ShowModeDetails itself.
    if (!m_arrModes.empty()) m_comboModes.SetCurSel(1);
}

void CNewRecordDlg::ShowModeDetails() {
    const bool show = m_comboModes.GetSafeHwnd() && m_comboModes.GetCurSel() > 0;
    m_listDetails.ShowWindow(show ? SW_SHOW : SW_HIDE);
    // The list has a single row whose texts come from CellInfoDetails when it is drawn. The
    // repaint below makes it ask again for the newly chosen mode.
    m_listDetails.SetItemCount(1);
    m_listDetails.Invalidate(FALSE);
}

void CNewRecordDlg::OnModeSelChange() { ShowModeDetails(); }

void CNewRecordDlg::FillIconSizeCombo() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SCH_ICON_SIZE));
    combo->ResetContent();
    combo->AddString("Small Icon");
    combo->AddString("Large Icon");
    combo->SetCurSel(0);
    ApplyCameraIconSize();
}

void CNewRecordDlg::OnIconSizeSelChange() { ApplyCameraIconSize(); }

void CNewRecordDlg::ApplyCameraIconSize() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SCH_ICON_SIZE));
    // The slot is the small one for both sizes, because a list in report view takes its icons, and
    // with them its row height, from the small image list.
    m_listCameras.SetImageList(combo->GetCurSel() == 1 ? &m_large : &m_small, LVSIL_SMALL);
    m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
}

// ---- painting -------------------------------------------------------------------------------

CPoint CNewRecordDlg::ToGrid(CPoint p) {
    ClientToScreen(&p);
    m_grid.ScreenToClient(&p);
    return p;
}

void CNewRecordDlg::MarkCellAt(CPoint p) {
    CRect grid;
    m_grid.GetClientRect(&grid);
    bool changed = false;
    for (const auto& [r, c] : CellsAtPoint(m_geometry, grid, p))
        if (!m_bMarked[r][c]) {
            m_bMarked[r][c] = true;
            changed = true;
        }
    if (changed) m_grid.Invalidate(FALSE);
}

void CNewRecordDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    CPropertyPage::OnLButtonDown(nFlags, point);
    if (!m_bActive) return;
    // A press drops the former selection even when it falls outside the grid, and just a press
    // inside begins a stroke.
    for (auto& row : m_bSelected)
        for (bool& s : row) s = false;
    const CPoint p = ToGrid(point);
    CRect grid;
    m_grid.GetClientRect(&grid);
    if (!Inside(grid, p)) return;
    m_bStroke = true;
    MarkCellAt(p);
}

void CNewRecordDlg::OnMouseMove(UINT nFlags, CPoint point) {
    CPropertyPage::OnMouseMove(nFlags, point);
    if (m_bActive && m_bStroke) MarkCellAt(ToGrid(point));
}

void CNewRecordDlg::OnLButtonUp(UINT nFlags, CPoint point) {
    CPropertyPage::OnLButtonUp(nFlags, point);
    if (m_bActive && m_bStroke) EndPaintStroke();
}

// Turns the cells marked during the drag into the selection, then applies the chosen mode and
// saves. Each finished stroke is thus written to the database at once, with no separate save step.
void CNewRecordDlg::EndPaintStroke() {
    m_bStroke = false;
    for (int d = 0; d < kScheduleDays; ++d)
        for (int t = 0; t < kScheduleTimes; ++t)
            if (m_bMarked[d][t]) {
                m_bMarked[d][t] = false;
                m_bSelected[d][t] = true;
                m_bPending = true;
            }
    RedrawGrid();
    ApplySelectedMode();
}

// Takes the same route as a stroke, with every slot selected, so the chosen mode fills the whole
// week and is saved immediately.
void CNewRecordDlg::OnSelectAll() {
    for (auto& row : m_bSelected)
        for (bool& s : row) s = true;
    m_bPending = true;
    RedrawGrid();
    ApplySelectedMode();
}

void CNewRecordDlg::ApplySelectedMode() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size())) return;
    LONG id = -1;
    COLORREF colour = kEmptySlot;
    const int sel = m_comboModes.GetCurSel();
    CString text;
    // With no entry selected the text stays empty and the id stays -1, so the selected slots are
    // cleared.
    if (sel >= 0) m_comboModes.GetLBText(sel, text);
    if (!text.IsEmpty())
        for (const RECORDING_MODE_INFO& m : m_arrModes)
            if (text == m.Name) {
                id = m.RecordingModeID;
                colour = RGB(m.ColorR, m.ColorG, m.ColorB);
                break;
            }
    if (m_bPending) {
        for (int d = 0; d < kScheduleDays; ++d)
            for (int t = 0; t < kScheduleTimes; ++t)
                if (m_bSelected[d][t]) {
                    m_nSlotMode[d][t] = id;
                    m_slotColour[d][t] = colour;
                    // The selection is used up as it is applied, so the same slots are not changed
                    // again by a later stroke with another mode.
                    m_bSelected[d][t] = false;
                }
        m_bPending = false;
        RedrawGrid();
    }
    SaveSchedule();
}

void CNewRecordDlg::OnActiveCheck() {
    // The change is saved straight away along with the slots in the editor. Unticking keeps those
    // slots and only disables the grid.
    m_bActive = IsDlgButtonChecked(IDC_SCH_ACTIVE) == BST_CHECKED;
    EnableGridControls(m_bActive);
    SaveSchedule();
}

// Gives the slot of the present local time, or -1 when the clock or a time conversion fails. The
// replaceable m_clock must deliver UTC, as the system call does, because the result is converted
// to local time here.
int CNewRecordDlg::CurrentSlot() const {
    FILETIME utc{}, local{};
    if (m_clock) {
        if (!m_clock(utc)) return -1;
    } else {
        GetSystemTimeAsFileTime(&utc);
    }
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return -1;
    return ScheduleSlotOf(st);
}

void CNewRecordDlg::SaveSchedule() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size())) return;
    const size_t at = static_cast<size_t>(m_nSelectedCamera);
    // The changes go into a copy, so m_arrCameras keeps the earlier state until the database has
    // accepted the new one.
    CAMERA_SCHEDULE_INFO next = m_arrCameras[at];
    if (next.CameraMappingID <= 0) return;
    next.ActiveRecordingSchedule = next.ActiveDisplay = m_bActive ? 1 : 0;
    for (int d = 1; d <= kScheduleDays; ++d)
        for (int t = 1; t <= kScheduleTimes; ++t) {
            SCHEDULE_SLOT_INFO& s = next.Slot(d, t);
            const LONG mode = m_nSlotMode[d - 1][t - 1];
            // Writes the slot as a flag and an id: editor value 7 is saved as 1 and 7, and -1 as 0
            // and 0.
            s.RecordingMode = mode > 0 ? 1 : 0;
            s.RecordingModeID = mode > 0 ? mode : 0;
        }
    CRecordingData data(Database());
    bool hadStored = false;
    // m_stored receives the schedule as it was before this save, and hadStored tells whether there
    // was one. Both are needed below to decide if the change must be announced.
    if (!data.SaveSchedule(next, m_stored, hadStored)) {
        // Rolled back: the page shows what is stored and the NVR hears nothing.
        CString text = data.LastError();
        text += "\n\n";
        text += PageText(IDS_REC_SCHEDULE_NOT_SAVED);
        ShowDatabaseError(text);
        ShowStoredSchedule();
        return;
    }
    m_arrCameras[at] = next;
    // Remembers that this row was saved as active from this page, which turns its clock picture
    // green. It is not cleared when the schedule is switched off; the picture then disappears
    // because ActiveDisplay is 0.
    if (m_bActive && at < m_arrSavedActive.size()) m_arrSavedActive[at] = 1;
    // Runs only after a successful save. Without a stored schedule a null pointer is passed as the
    // old state, and the current slot goes along so that the decision can depend on the time of
    // day.
    if (ScheduleChangeNeedsNotice(hadStored ? &m_stored : nullptr, next, CurrentSlot()) && theMainFrame)
        theMainFrame->NotifySetupChanged(
            kNoticeScheduleChanged, static_cast<DWORD>(CMainFrame::GetModelVendorCode(static_cast<DWORD>(next.DeviceModelID))),
            static_cast<DWORD>(next.CameraMappingID));
    m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
}

// Relies on SaveSchedule having checked m_nSelectedCamera, as the index is used here without a
// test.
void CNewRecordDlg::ShowStoredSchedule() {
    const size_t at = static_cast<size_t>(m_nSelectedCamera);
    CAMERA_SCHEDULE_INFO row = m_arrCameras[at];
    CRecordingData data(Database());
    // Reads into a copy, so a failed read cannot leave the camera's row half filled.
    data.LoadSchedule(row);
    // Without an answer the row keeps what was stored before the save,
    // which the rollback left in place.
    if (!data.Failed()) m_arrCameras[at] = row;
    for (auto& r : m_bSelected)
        for (bool& s : r) s = false;
    m_bPending = false;
    CopyRowToEditor(m_arrCameras[at]);
    m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
}

void CNewRecordDlg::OnSetting() {
    CRecordingModeDlg2 dlg(nullptr);
    dlg.SetOpenInfo(FALSE, -1, m_nSelectedCamera);
    dlg.DoModal();
    // The dialog may have changed modes, so their names, ids and colours in memory can be out of
    // date. The camera rows are read again first, and then the selection message reloads the modes
    // and fills the editor for the same index.
    ResetEditor();
    LoadCameraSchedules();
    SendMessage(WM_REC_SELECT_CAMERA);
}

// ---- drawing ----------------------------------------------------------------------------------

void CNewRecordDlg::DrawGrid(CDC& dc) {
    CRect grid;
    m_grid.GetClientRect(&grid);
    dc.FillSolidRect(&grid, kEmptySlot);
    for (int r = 0; r < kScheduleDays; ++r)
        for (int c = 0; c < kScheduleTimes; ++c) {
            const RECT& cell = m_geometry.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const COLORREF colour =
                m_bMarked[r][c] ? kStrokeSlot : (m_nSlotMode[r][c] <= 0 ? kEmptySlot : m_slotColour[r][c]);
            dc.FillSolidRect(&cell, colour);
            if (m_bSelected[r][c]) Hatch(dc, cell);
        }
    // The lines come after all the cells, since a cell fill would paint over lines drawn earlier.
    CPen dark(PS_SOLID, 1, kDarkLine), half(PS_SOLID, 1, kHalfHourLine);
    CPen* old = dc.SelectObject(&dark);
    Line(dc, grid.left, m_geometry.cells[0][0].top, grid.right, m_geometry.cells[0][0].top);
    for (int r = 0; r < kScheduleDays; ++r) {
        const int y = r == kScheduleDays - 1 ? grid.bottom - 1 : m_geometry.cells[static_cast<size_t>(r)][0].bottom;
        Line(dc, grid.left, y, grid.right, y);
    }
    Line(dc, grid.left, grid.top, grid.left, grid.bottom);
    for (int c = 0; c < kScheduleTimes; ++c) {
        // Column c ends at half hour c + 1: the right edge of column 0 is 0:30 and gets the
        // lighter line, that of column 1 is 1:00 and gets the dark one.
        dc.SelectObject((c + 1) % 2 == 0 ? &dark : &half);
        const int x = m_geometry.cells[0][static_cast<size_t>(c)].right;
        Line(dc, x, grid.top, x, grid.bottom);
    }
    dc.SelectObject(old);
}

void CNewRecordDlg::DrawDayLabels(CDC& dc) {
    CRect client, gridWin, dayWin;
    m_days.GetClientRect(&client);
    m_grid.GetWindowRect(&gridWin);
    m_days.GetWindowRect(&dayWin);
    // The row positions belong to the grid window, and this shifts them into the label window.
    // With the grid at screen y 120 and the labels at 118, dy is 2 and each line is drawn 2 pixels
    // lower, level with the grid's own.
    const int dy = gridWin.top - dayWin.top;
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    CPen pen(PS_SOLID, 1, kDarkLine);
    CPen* old = dc.SelectObject(&pen);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    Line(dc, client.left, m_geometry.cells[0][0].top + dy, client.right, m_geometry.cells[0][0].top + dy);
    for (int r = 0; r < kScheduleDays; ++r) {
        const RECT& cell = m_geometry.cells[static_cast<size_t>(r)][0];
        const int bottom = (r == kScheduleDays - 1 ? cell.bottom : cell.bottom) + dy;
        Line(dc, client.left, bottom, client.right, bottom);
        dc.TextOut(5, cell.top + dy + 4, kDayNames[r], static_cast<int>(std::strlen(kDayNames[r])));
    }
    dc.SelectObject(oldFont);
    dc.SelectObject(old);
}

void CNewRecordDlg::DrawHourLabels(CDC& dc) {
    CRect client, gridWin, hourWin, grid;
    m_hours.GetClientRect(&client);
    m_grid.GetWindowRect(&gridWin);
    m_hours.GetWindowRect(&hourWin);
    m_grid.GetClientRect(&grid);
    const int dx = gridWin.left - hourWin.left;
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    CPen pen(PS_SOLID, 1, kDarkLine);
    CPen* old = dc.SelectObject(&pen);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    // Two columns make an hour, so only even ones get a line and a number: column 18 is labelled
    // 9.
    for (int c = 0; c < kScheduleTimes; c += 2) {
        const int x = m_geometry.cells[0][static_cast<size_t>(c)].left + dx;
        Line(dc, x, client.top, x, client.bottom);
        CString hour;
        hour.Format("%d", c / 2);
        // Numbers with two digits start 3 pixels further left, to keep them about as centred as
        // single digits.
        dc.TextOut(x + (c / 2 < 10 ? 8 : 5), 6, hour, hour.GetLength());
    }
    // The loop draws left edges only, so the line closing the last hour is added here.
    Line(dc, grid.right - 1 + dx, client.top, grid.right - 1 + dx, client.bottom);
    dc.SelectObject(oldFont);
    dc.SelectObject(old);
}

// ---- the lists -----------------------------------------------------------------------------------

LRESULT CNewRecordDlg::OnGetCellInfo(WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<CListCellInfo*>(lParam);
    const HWND from = HwndFromValue(static_cast<uint32_t>(wParam));
    // Colours are set for both lists before the texts, so a cell that is given no text still has
    // proper colours.
    c->m_clrText = GetSysColor(COLOR_WINDOWTEXT);
    c->m_clrBack = theListBackColour[0];
    c->m_clrSelText = c->m_clrFocusText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    c->m_clrSelBack = c->m_clrSelBackNoFocus = c->m_clrFocusBack = GetSysColor(COLOR_HIGHLIGHT);
    if (from == m_listCameras.GetSafeHwnd()) CellInfoCamera(c);
    else if (from == m_listDetails.GetSafeHwnd()) CellInfoDetails(c);
    return 0;
}

void CNewRecordDlg::CellInfoCamera(CListCellInfo* c) {
    const int row = c->GetItem();
    if (row < 0 || row >= static_cast<int>(m_arrCameras.size())) return;
    const CAMERA_SCHEDULE_INFO& r = m_arrCameras[static_cast<size_t>(row)];
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SCH_ICON_SIZE));
    const bool large = combo && combo->GetCurSel() == 1;
    c->m_pImageList = large ? &m_large : &m_small;
    c->m_pSelImageList = large ? &m_largeSel : &m_smallSel;
    c->m_nUseSelImageList = 1;
    switch (c->GetSubItem()) {
    case 0: c->m_strText.Format("%d", static_cast<int>(r.CameraNumber)); break;
    case 1:
        if (r.Assigned) c->m_nImage = 1;
        break;
    case 2:
        // An active schedule shows the orange clock as loaded and the green one after it has been
        // saved active from this page. An inactive one gets no picture assigned.
        if (r.ActiveDisplay) c->m_nImage = m_arrSavedActive[static_cast<size_t>(row)] ? 2 : 0;
        break;
    case 3: c->m_strText.Format("%s", r.Name); break;
    default: break;
    }
}

void CNewRecordDlg::CellInfoDetails(CListCellInfo* c) {
    if (c->GetItem() != 0) return;
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size()) ||
        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].CameraMappingID <= 0)
        return;
    // Undoes the shift made by the leading entry for no mode, so that entry, like an empty
    // selection, gives a negative index and no text.
    const int index = m_comboModes.GetCurSel() - 1;
    if (index < 0 || index >= static_cast<int>(m_arrModes.size())) return;
    const RECORDING_MODE_INFO& m = m_arrModes[static_cast<size_t>(index)];
    const int v = CMainFrame::GetModelVendorCode(static_cast<DWORD>(m.DeviceModelID));
    const bool either = m.NormalRecording || m.AlarmRecording;
    // Several columns query the database through this each time their cell is asked for, so
    // redrawing the list can cost reads.
    CRecordingData data(Database());
    CString& t = c->m_strText;
    switch (c->GetSubItem()) {
    case 0: t = m.Name; break;
    case 1:
        // For these vendor codes the video format is looked up through the mapping's device, with
        // format 0 when no device is found. All others show the automatic text.
        if (v == 6 || v == 11 || v == 12 || v == 13 || v == 15) {
            const LONG device = data.GetMappingDeviceId(m.CameraMappingID);
            const LONG format = device > 0 ? data.GetDeviceVideoFormat(device) : 0;
            t = data.VideoFormatName(m.DeviceModelID, format);
        } else {
            t = PageText(IDS_REC_AUTO, "Auto");
        }
        break;
    case 2:
        if (m.ServerVideoSetUse) {
            t = PageText(IDS_REC_AUTO, "Auto");
            break;
        }
        if (m.NormalRecording) t += data.ResolutionName(m.DeviceModelID, m.NRResolutionValue);
        // The slash appears if either kind of recording is on, so the side shows which kind a
        // value belongs to: "A/" is normal only, "/B" alarm only and "A/B" both.
        if (either) t += "/";
        if (m.AlarmRecording) t += data.ResolutionName(m.DeviceModelID, m.ARResolutionValue);
        break;
    case 3: {
        // When the server's video settings are used there is no rate to show for the mode, so the
        // text says whether I-frames alone or all frames are recorded.
        if (m.ServerVideoSetUse) {
            const CString all = PageText(IDS_REC_ALL_FRAMES, "All-Frames");
            if (m.NormalRecording) t += m.NRiFrameRec ? CString("I") : all;
            if (either) t += "/";
            if (m.AlarmRecording) t += m.ARiFrameRec ? CString("I") : all;
            break;
        }
        CString part;
        if (m.NormalRecording) {
            part.Format("%d ", static_cast<int>(DecodeFrameRate(v, m.NRFrameRateValue)));
            t += part;
        }
        if (either) t += "/";
        if (m.AlarmRecording) {
            // The normal rate already ends in a space. Rates 15 and 30 give "15 / 30", or "15 /30"
            // for the vendor with coded frame rates.
            part.Format(v == kFrameRateCodeVendor ? "%d" : " %d", static_cast<int>(DecodeFrameRate(v, m.ARFrameRateValue)));
            t += part;
        }
        break;
    }
    case 4:
        // Pre and post times apply to alarm recording alone. With 5 before and 10 after, the text
        // is "5 /10 "; with just one of them the slash is left out.
        if (m.AlarmRecording) {
            CString part;
            if (m.PreAlarm) {
                part.Format("%d ", static_cast<int>(m.PreAlarmDuration));
                t += part;
            }
            if (m.PreAlarm && m.PostAlarm) t += "/";
            if (m.PostAlarm) {
                part.Format("%d ", static_cast<int>(m.PostAlarmDuration));
                t += part;
            }
        }
        break;
    default: break;
    }
    // A failed read could leave a partial text such as a lone slash, so the cell is blanked. No
    // message box is shown, as this runs while the list is being drawn.
    if (data.Failed()) t.Empty();
}

LRESULT CNewRecordDlg::OnCellClicked(WPARAM wParam, LPARAM lParam) {
    const HWND from = HwndFromValue(static_cast<uint32_t>(wParam));
    const auto* click = reinterpret_cast<const CELLLIST_CLICKINFO*>(lParam);
    if (from != m_listCameras.GetSafeHwnd() || !click) return 0;
    // The item is stored unchecked; OnSelectCamera tests the range and shows an empty, disabled
    // editor if it names no camera.
    m_nSelectedCamera = click->nItem;
    SendMessage(WM_REC_SELECT_CAMERA);
    return 0;
}
