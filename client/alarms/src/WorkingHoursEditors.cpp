/*
 * Edits weekly working-hours schedules, each stored as one schedule row plus one row per time
 * range. The cells of m_Grid are the working state: stored ranges are turned into cells, mouse
 * strokes and the two select buttons change them, and OnOK turns them back into ranges in
 * m_listSave. WriteSchedule then saves the schedule and its ranges in one transaction, and only
 * after that does ToManager update the manager's list. Adding and changing differ in IsNameInUse,
 * WriteSchedule and ToManager. The read-only view shares LoadScheduleRow and the schedulegrid
 * drawing functions with the editors.
 */
#include <alarms/WorkingHoursEditors.h>

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <mfc/commctrl.h>
#include <mfc/paint.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>

namespace {

using shell::UseRecordset;

void Warn(UINT id) {
    CString text;
    text.LoadString(id);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The name is looked up together with the user, so two users may each have a schedule of the same
// name.
CString NameFilter(int nUserID, const CString& name) {
    CString f;
    f.Format("[UserID] = %d AND [Name] = '%s'", nUserID, EscapeSqlQuotes(name).GetString());
    return f;
}

// Every range of the list as a SubWorkingHours row of the schedule.
bool InsertRanges(CDatabase* db, int id, TimeRangeList& list) {
    // A schedule without any range is valid, so an empty list is a success and opens nothing.
    if (list.empty()) return true;
    bool ok = true;
    bool used = UseRecordset<CRSSubWorkingHours>(db, "[SubWorkingHoursID] = 0", nullptr, [&](CRSSubWorkingHours& rs) {
        for (TimeRange& r : list) {
            // The schedule key and the new row's own key are also put into the list entry, so the
            // list matches the table afterwards.
            r.WorkingHoursID = id;
            rs.AddNew();
            rs.m_WorkingHoursID = id;
            rs.m_FormDayOfWeek = r.FormDayOfWeek;
            rs.m_FromHour = r.FromHour;
            rs.m_FromMinute = r.FromMinute;
            rs.m_ToDayOfWeek = r.ToDayOfWeek;
            rs.m_ToHour = r.ToHour;
            rs.m_ToMinute = r.ToMinute;
            if (!rs.Update()) {
                ok = false;
                // Leaves the lambda only. UseRecordset can still report success after it, so ok
                // carries the failure out. Ranges already added stay until the caller's
                // transaction is decided, which is why callers commit only on true.
                return;
            }
            r.SubWorkingHoursID = rs.GetInsertedKey();
        }
    });
    return used && ok;
}

bool DeleteRanges(CDatabase* db, int id) {
    CString f;
    f.Format("[WorkingHoursID] = %d", id);
    // A schedule that has no ranges is not a failure here; the result is just what UseRecordset
    // reports.
    return UseRecordset<CRSSubWorkingHours>(db, f, nullptr, [](CRSSubWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    });
}

void FillLabelFont(CFont& font, int weight) {
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    font.CreateFontIndirect(&lf);
}

// LineTo leaves out the end point, so a line from 0 to 20 covers 0 to 19. The old pen must be
// selected back before pen is destroyed, as a GDI object should not be deleted while a device
// context uses it.
void Line(CDC* dc, COLORREF colour, int x0, int y0, int x1, int y1) {
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    dc->SelectObject(old);
}

}  // namespace

// ---- the manager's rows ----------------------------------------------------------

bool CDialogWorkingHoursManager::DeleteSchedule(int nWorkingHoursID, int nUserID, const char* pszName) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    CString f;
    // Key, owner and name must all still match, so a schedule renamed since the list was read is
    // not deleted by its key alone.
    f.Format("[WorkingHoursID] = %d AND [UserID] = %d AND [Name] = '%s'", nWorkingHoursID, nUserID,
             EscapeSqlQuotes(pszName ? pszName : "").GetString());
    clientdb::CTransaction tx(*db);
    bool any = false;
    bool ok = UseRecordset<CRSWorkingHours>(db, f, nullptr, [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Delete();
            any = true;
        }
    });
    // The order of the tests matters: the ranges are deleted only if the schedule row was found
    // and deleted, and the commit is tried only if all of that worked. Any failure ends in the one
    // message.
    if (!ok || !any || !DeleteRanges(db, nWorkingHoursID) || !tx.TryCommit()) {
        shell::ShowStringBox(353);
        return false;
    }
    return true;
}

// ---- the editors ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogWorkingHoursEditor, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_SELECT_NONE, OnSelectNone)
END_MESSAGE_MAP()

void CDialogWorkingHoursEditor::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
}

BOOL CDialogWorkingHoursEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    CString caption;
    caption.LoadString(m_nCaptionID);
    SetWindowText(caption);
    FillLabelFont(m_fontName, 600);
    if (CWnd* label = GetDlgItem(IDC_NAME_LABEL))
        label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontName)), TRUE);
    for (UINT id : {IDC_NAME, IDC_DESCRIPTION}) SendDlgItemMessage(id, EM_LIMITTEXT, 255);
    CRect grid;
    GetDlgItem(IDC_GRID)->GetClientRect(&grid);
    // The cells are laid out in the client coordinates of the grid frame. ShowSchedule follows
    // only after this, once the grid is ready to take its ranges.
    m_Grid.ComputeCellRects(grid);
    // Hidden, the frames neither cover the dialog's drawing nor take the mouse.
    for (UINT id : {IDC_DAYS, IDC_HOURS, IDC_GRID}) GetDlgItem(id)->ShowWindow(SW_HIDE);
    ShowSchedule();
    return TRUE;
}

void CDialogWorkingHoursEditor::OnDestroy() {
    CDialog::OnDestroy();
    m_listSave.clear();
}

// Converts through the screen, since the hidden frame still has its position. With the dialog's
// client origin at (100, 100), the frame's at (180, 150) and p at (90, 60), the result is (10,
// 10).
CPoint CDialogWorkingHoursEditor::ToGrid(CPoint p) const {
    CPoint dialog(0, 0), grid(0, 0);
    ClientToScreen(&dialog);
    GetDlgItem(IDC_GRID)->ClientToScreen(&grid);
    return CPoint(p.x + dialog.x - grid.x, p.y + dialog.y - grid.y);
}

void CDialogWorkingHoursEditor::OnLButtonDown(UINT nFlags, CPoint point) {
    CPoint g = ToGrid(point);
    const RECT& G = m_Grid.Grid;
    if (g.x >= G.left && g.x <= G.right && g.y >= G.top && g.y <= G.bottom) {
        // A stroke starts only with a press inside the grid; moves that began elsewhere are
        // ignored by OnMouseMove.
        m_Grid.Stroke = 1;
        RECT last;
        // A cell touched during a stroke is merely marked as pending; EndStroke applies it. The
        // rectangle is a required output that is not used, because the whole dialog is repainted.
        if (m_Grid.MarkCellAt(g.x, g.y, &last)) Invalidate(FALSE);
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CDialogWorkingHoursEditor::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_Grid.Stroke) {
        // An exact comparison: the left button alone must be down. If it was released outside the
        // dialog, the next move brings 0 and ends the stroke, and so does holding Ctrl or Shift
        // while dragging.
        if (nFlags == MK_LBUTTON) {
            CPoint g = ToGrid(point);
            RECT last;
            if (m_Grid.MarkCellAt(g.x, g.y, &last)) Invalidate(FALSE);
        } else {
            EndStroke();
        }
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CDialogWorkingHoursEditor::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_Grid.Stroke) EndStroke();
    CDialog::OnLButtonUp(nFlags, point);
}

void CDialogWorkingHoursEditor::EndStroke() {
    // Cleared first, so later moves no longer mark cells. The pending cells take effect in one go
    // and the repaint shows the outcome.
    m_Grid.Stroke = 0;
    m_Grid.ApplyPendingCells();
    Invalidate(FALSE);
}

void CDialogWorkingHoursEditor::OnSelectAll() {
    m_Grid.SelectAll(true);
    Invalidate(FALSE);
}
void CDialogWorkingHoursEditor::OnSelectNone() {
    m_Grid.SelectAll(false);
    Invalidate(FALSE);
}

// The three frames only give the places: the dialog paints labels and grid
// itself, each in its control's client coordinates.
void CDialogWorkingHoursEditor::OnPaint() {
    CPaintDC dc(this);
    DrawDayLabels(&dc);
    DrawHourLabels(&dc);
    DrawGrid(&dc);
}

namespace schedulegrid {

// Gives the control's client corner in the dialog's client coordinates, which the drawing
// functions use as viewport origin. A missing control gives (0, 0).
CPoint ControlOrigin(const CWnd& dlg, UINT id) {
    CPoint p(0, 0);
    if (CWnd* w = dlg.GetDlgItem(id)) {
        w->ClientToScreen(&p);
        dlg.ScreenToClient(&p);
    }
    return p;
}

void DrawGrid(CDC* dc, const CWnd& dlg, const tagWorkingHoursGrid& m_Grid, bool pending) {
    CPoint origin = ControlOrigin(dlg, CDialogWorkingHoursEditor::IDC_GRID);
    // From here on the cell rectangles can be used as they are, without adding the frame's
    // position. The previous origin is put back at the end, because the same device context serves
    // the labels too.
    CPoint old = dc->SetViewportOrg(origin.x, origin.y);
    const RECT& G = m_Grid.Grid;
    const int tw = static_cast<int>(m_Grid.CellWidth), th = static_cast<int>(m_Grid.CellHeight);
    dc->FillSolidRect(0, 0, G.right - G.left, G.bottom - G.top, kGridBackground);
    for (int d = 0; d < tagWorkingHoursGrid::kDays; ++d)
        for (int j = 0; j < tagWorkingHoursGrid::kCells; ++j) {
            // Pending wins over selected, so a stroke is visible on cells that are already
            // selected. The fills come before the lines, which would otherwise be covered.
            if (pending && m_Grid.Pending[d][j]) dc->FillSolidRect(&m_Grid.Cells[d][j], kGridPending);
            else if (m_Grid.Selected[d][j]) dc->FillSolidRect(&m_Grid.Cells[d][j], kGridSelected);
        }
    Line(dc, kGridStrong, G.left, G.top, G.right, G.top);
    for (int k = 1; k <= 6; ++k) Line(dc, kGridStrong, G.left, G.top + k * th, G.right, G.top + k * th);
    Line(dc, kGridStrong, G.left, G.bottom - 1, G.right, G.bottom - 1);
    Line(dc, kGridStrong, G.left, G.top, G.left, G.bottom);
    for (int j = 0; j <= 46; ++j) {
        // There are two cells to an hour, so every second line is strong. With left 0 and a width
        // of 10, j = 0 gives a light line at 10 for the half hour and j = 1 a strong one at 20 for
        // the full hour.
        int x = G.left + (j + 1) * tw;
        Line(dc, j % 2 ? kGridStrong : kGridLight, x, G.top, x, G.bottom);
    }
    // Drawn from the edge and not from the cell width, whose fraction was cut off above; the lost
    // pixels end up in the last column.
    Line(dc, kGridStrong, G.right - 1, G.top, G.right - 1, G.bottom);
    dc->SetViewportOrg(old.x, old.y);
}

void DrawDayLabels(CDC* dc, const CWnd& dlg, const tagWorkingHoursGrid& m_Grid, bool pending) {
    CWnd* w = dlg.GetDlgItem(CDialogWorkingHoursEditor::IDC_DAYS);
    CWnd* grid = dlg.GetDlgItem(CDialogWorkingHoursEditor::IDC_GRID);
    if (!w || !grid) return;
    CPoint origin = ControlOrigin(dlg, CDialogWorkingHoursEditor::IDC_DAYS);
    CPoint oldOrigin = dc->SetViewportOrg(origin.x, origin.y);
    CFont font;
    FillLabelFont(font, 400);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kGridLabel);
    CRect own, gridWindow, ownWindow;
    w->GetClientRect(&own);
    grid->GetWindowRect(&gridWindow);
    w->GetWindowRect(&ownWindow);
    // The distance between the tops of the two frames brings the labels level with the grid rows.
    // With the grid at 150, the labels at 140, G.top 0 and a row height of 20, the line for k = 2
    // is drawn at 0 + 10 + 40 = 50.
    const int dy = gridWindow.top - ownWindow.top;
    const RECT& G = m_Grid.Grid;
    const int th = static_cast<int>(m_Grid.CellHeight);
    Line(dc, kGridStrong, own.left, G.top + dy, own.right, G.top + dy);
    for (int k = 1; k <= 6; ++k) Line(dc, kGridStrong, own.left, G.top + dy + k * th, own.right, G.top + dy + k * th);
    Line(dc, kGridStrong, own.left, G.bottom + dy - 1, own.right, G.bottom + dy - 1);
    for (int d = 0; d < tagWorkingHoursGrid::kDays; ++d) {
        CString name;
        // The day names must be consecutive string resources in the order of the grid's rows.
        name.LoadString(CDialogWorkingHoursEditor::IDS_FIRST_DAY + d);
        dc->TextOut(own.left + 5, G.top + d * th + dy + 4, name, name.GetLength());
    }
    // The font is local, so it has to leave the device context before the function ends and
    // destroys it.
    dc->SelectObject(old);
    dc->SetViewportOrg(oldOrigin.x, oldOrigin.y);
}

void DrawHourLabels(CDC* dc, const CWnd& dlg, const tagWorkingHoursGrid& m_Grid, bool pending) {
    CWnd* w = dlg.GetDlgItem(CDialogWorkingHoursEditor::IDC_HOURS);
    if (!w) return;
    CPoint origin = ControlOrigin(dlg, CDialogWorkingHoursEditor::IDC_HOURS);
    CPoint oldOrigin = dc->SetViewportOrg(origin.x, origin.y);
    CFont font;
    FillLabelFont(font, 400);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kGridLabel);
    CRect own;
    w->GetClientRect(&own);
    const RECT& G = m_Grid.Grid;
    const int tw = static_cast<int>(m_Grid.CellWidth);
    Line(dc, kGridStrong, G.left, own.top, G.left, own.bottom);
    // An hour is two cells wide: with a width of 10, hour 9 starts 180 to the right of G.left.
    // There is no sideways correction like the one for the days, so the hours frame must begin at
    // the same left edge as the grid.
    for (int h = 1; h <= 23; ++h) Line(dc, kGridStrong, G.left + 2 * h * tw, own.top, G.left + 2 * h * tw, own.bottom);
    Line(dc, kGridStrong, G.right - 1, own.top, G.right - 1, own.bottom);
    for (int h = 0; h < 24; ++h) {
        CString text;
        text.Format("%d", h);
        // One-digit hours are indented by 8 and two-digit ones by 5, so both sit near the middle
        // of their column.
        dc->TextOut(G.left + 2 * h * tw + (h < 10 ? 8 : 5), own.top + 6, text, text.GetLength());
    }
    dc->SelectObject(old);
    dc->SetViewportOrg(oldOrigin.x, oldOrigin.y);
}

}  // namespace schedulegrid

CPoint CDialogWorkingHoursEditor::ControlOrigin(UINT id) const { return schedulegrid::ControlOrigin(*this, id); }
// Passes true so that the cells of a running stroke show before they are applied.
void CDialogWorkingHoursEditor::DrawGrid(CDC* dc) { schedulegrid::DrawGrid(dc, *this, m_Grid, true); }
void CDialogWorkingHoursEditor::DrawDayLabels(CDC* dc) { schedulegrid::DrawDayLabels(dc, *this, m_Grid, false); }
void CDialogWorkingHoursEditor::DrawHourLabels(CDC* dc) { schedulegrid::DrawHourLabels(dc, *this, m_Grid, false); }

void CDialogWorkingHoursEditor::OnOK() {
    UpdateData(TRUE);
    auto* app = static_cast<CTalvoraApp*>(AfxGetApp());
    // If the user is no longer found in the group, nothing is saved and the main window is asked
    // to close. The message is posted, so this handler returns before the closing begins.
    if (!app || !app->IsUserInGroup(_UserInfo.UserID, _UserInfo.UserGroupID)) {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
        return;
    }
    auto refuse = [&](UINT id) {
        Warn(id);
        GetDlgItem(IDC_NAME)->SetFocus();
        UpdateData(FALSE);
    };
    if (m_strName.IsEmpty()) return refuse(IDS_ENTER_NAME);
    if (IsNameInUse(m_strName)) return refuse(IDS_NAME_IN_USE);
    m_listSave.clear();
    // The key is carried over the memset, which clears all the other fields before they are filled
    // again. When adding, WriteSchedule replaces it with the new key.
    const int id = m_Record.WorkingHoursID;
    std::memset(&m_Record, 0, sizeof m_Record);
    m_Record.WorkingHoursID = id;
    m_Record.UserID = _UserInfo.UserID;
    zyv::Utf8CopyToField(m_Record.Name, m_strName);
    zyv::Utf8CopyToField(m_Record.Description, m_strDescription);
    m_vTrace.clear();
    // The result depends on the applied cells only. Each line the conversion reports goes to the
    // console and is kept in m_vTrace, which was cleared for this run.
    m_Grid.CellsToTimeRanges(m_listSave, [&](const char* line) {
        CConsole::Trace("%s", line);
        m_vTrace.emplace_back(line);
    });
    // WriteSchedule has shown the reason where there is one, and the dialog stays open with the
    // typed values and the grid for another attempt.
    if (!WriteSchedule()) {
        UpdateData(FALSE);
        return;
    }
    ToManager();
    CDialog::OnOK();
}

// ---- adding -----------------------------------------------------------------------------

bool CDialogAddWorkingHours::IsNameInUse(const CString& name) {
    if (!shell::SetupDb()) return false;
    return alarmconsole::ReadFirstRow<CRSWorkingHours>(NameFilter(_UserInfo.UserID, name), [](CRSWorkingHours&) {});
}

bool CDialogAddWorkingHours::WriteSchedule() {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    // The schedule row and its ranges are separate inserts; together in one transaction, a failing
    // range does not leave a schedule behind with part of its hours.
    clientdb::CTransaction tx(*db);
    int key = 0;
    UseRecordset<CRSWorkingHours>(db, "[WorkingHoursID] = 0", nullptr, [&](CRSWorkingHours& rs) {
        rs.AddNew();
        rs.m_UserID = m_Record.UserID;
        rs.m_Name = m_Record.Name;
        rs.m_Description = m_Record.Description;
        if (rs.Update()) key = rs.GetInsertedKey();
    });
    // The ranges refer to the schedule by its key, so that row has to be inserted first, and
    // without a key no range is tried.
    bool ok = key > 0 && InsertRanges(db, key, m_listSave);
    ok = ok && tx.TryCommit();
    if (!ok) {
        shell::ShowStringBox(IDS_NO_SCHEDULES);
        return false;
    }
    // Set only after the commit; ToManager then appends a record that carries its real key.
    m_Record.WorkingHoursID = key;
    return true;
}

void CDialogAddWorkingHours::ToManager() {
    if (!m_pManager) return;
    m_pManager->m_vRows.push_back(m_Record);
    m_pManager->UpdateItemCount();
}

// ---- changing -----------------------------------------------------------------------------

void LoadScheduleRow(const WorkingHoursRecord& record, WorkingHoursRecord& loaded, TimeRangeList& ranges) {
    // Both outputs are emptied before the lookup, so a missing row gives a zeroed record instead
    // of old values. Since record is still read below, it must not be the same object as loaded.
    ranges.clear();
    std::memset(&loaded, 0, sizeof loaded);
    CString f;
    f.Format("[WorkingHoursID] = %d AND [UserID] = %d AND [Name] = '%s'", record.WorkingHoursID, record.UserID,
             EscapeSqlQuotes(record.Name).GetString());
    alarmconsole::ReadFirstRow<CRSWorkingHours>(f, [&](CRSWorkingHours& rs) {
        loaded.WorkingHoursID = rs.m_WorkingHoursID;
        loaded.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(loaded.Name, rs.m_Name);
        zyv::Utf8CopyToField(loaded.Description, rs.m_Description);
    });
    // Uses the key that was read and not the one asked for; if no row matched, this is 0.
    LoadTimeRanges(loaded.WorkingHoursID, ranges);
}

void CDialogEditWorkingHours::SetSchedule(CDialogWorkingHoursManager* pManager, WorkingHoursRecord record) {
    m_pManager = pManager;
    // Reads the row and its ranges now, so this must be called before DoModal; ShowSchedule only
    // copies the loaded values into the controls and the grid.
    LoadScheduleRow(record, m_Loaded, m_listLoaded);
    m_Record.WorkingHoursID = m_Loaded.WorkingHoursID;
}

void CDialogEditWorkingHours::ShowSchedule() {
    SetDlgItemText(IDC_NAME, m_Loaded.Name);
    SetDlgItemText(IDC_DESCRIPTION, m_Loaded.Description);
    m_Grid.TimeRangesToCells(m_listLoaded);
}

bool CDialogEditWorkingHours::IsNameInUse(const CString& name) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool other = false;
    UseRecordset<CRSWorkingHours>(db, NameFilter(_UserInfo.UserID, name), nullptr, [&](CRSWorkingHours& rs) {
        // The schedule's own row has the same name when it was not changed, so only a row with
        // another key counts.
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_WorkingHoursID != m_Loaded.WorkingHoursID) other = true;
    });
    return other;
}

bool CDialogEditWorkingHours::WriteSchedule() {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    const int id = m_Loaded.WorkingHoursID;
    m_Record.WorkingHoursID = id;
    clientdb::CTransaction tx(*db);
    CString f;
    f.Format("[WorkingHoursID] = %d", id);
    bool found = false;
    bool ok = UseRecordset<CRSWorkingHours>(db, f, nullptr, [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            found = true;
            rs.Edit();
            rs.m_UserID = m_Record.UserID;
            rs.m_Name = m_Record.Name;
            rs.m_Description = m_Record.Description;
            rs.Update();  // FALSE for a row written unchanged
        }
    });
    // The ranges are not compared but replaced as a whole: the old rows go and the grid's current
    // ranges are inserted with new keys. Because && stops at the first failure, a schedule that
    // was not found keeps its ranges, and the commit below is not tried.
    ok = ok && found && DeleteRanges(db, id) && InsertRanges(db, id, m_listSave);
    ok = ok && tx.TryCommit();
    if (!ok) shell::ShowStringBox(IDS_NO_SCHEDULES);
    return ok;
}

void CDialogEditWorkingHours::ToManager() {
    if (!m_pManager) return;
    // The saved record takes the place of the selected entry only while the manager's index is
    // still valid.
    if (m_pManager->m_nCurrent >= 0 && m_pManager->m_nCurrent < static_cast<int>(m_pManager->m_vRows.size()))
        m_pManager->m_vRows[m_pManager->m_nCurrent] = m_Record;
    m_pManager->UpdateItemCount();
}

// ---- the view -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogWorkingHoursProperty, CDialog)
ON_WM_PAINT()
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, OnTabChanged)
END_MESSAGE_MAP()

void CDialogWorkingHoursProperty::LoadSchedule(WorkingHoursRecord record) {
    LoadScheduleRow(record, m_Loaded, m_listLoaded);
}

BOOL CDialogWorkingHoursProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tab.SubclassDlgItem(IDC_TAB, this);
    for (int i = 0; i < 2; ++i) {
        CString t;
        t.LoadString(i ? IDS_SCHEDULE_TAB : IDS_GENERAL_TAB);
        m_tab.InsertItem(i, t);
    }
    CRect grid;
    GetDlgItem(CDialogWorkingHoursEditor::IDC_GRID)->GetClientRect(&grid);
    m_Grid.ComputeCellRects(grid);
    SetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME_LABEL, m_Loaded.Name);
    SetDlgItemText(1095, m_Loaded.Description);
    m_Grid.TimeRangesToCells(m_listLoaded);
    m_nPage = 1;
    ShowPage(1);
    return TRUE;
}

// The grid's frames stay hidden: the view paints labels and grid itself on page 2.
void CDialogWorkingHoursProperty::ShowPage(int nPage) {
    // Also catches a tab control without a selection: GetCurSel gives -1, which OnTabChanged turns
    // into page 0.
    if (nPage != 1 && nPage != 2) return;
    for (UINT id : {CDialogWorkingHoursEditor::IDC_GRID, CDialogWorkingHoursEditor::IDC_DAYS,
                    CDialogWorkingHoursEditor::IDC_HOURS})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    for (UINT id : {1177u, 1078u, 1178u, 1031u, 1095u})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(nPage == 1 ? SW_SHOW : SW_HIDE);
    // Erases the background too, which is what removes the painted grid when page 1 comes up.
    Invalidate();
}

void CDialogWorkingHoursProperty::OnTabChanged(NMHDR*, LRESULT* result) {
    // Tabs count from 0 and pages from 1, so the schedule tab at index 1 is page 2.
    m_nPage = m_tab.GetCurSel() + 1;
    ShowPage(m_nPage);
    if (result) *result = 0;
}

void CDialogWorkingHoursProperty::OnPaint() {
    // Created before the page is tested, because it marks the window as painted; returning without
    // it would make WM_PAINT come again and again.
    CPaintDC dc(this);
    if (m_nPage != 2) return;
    schedulegrid::DrawDayLabels(&dc, *this, m_Grid, false);
    schedulegrid::DrawHourLabels(&dc, *this, m_Grid, false);
    // The view has no mouse handling and thus no pending cells to show.
    schedulegrid::DrawGrid(&dc, *this, m_Grid, false);
}
