/*
 * Runs a dialog that lists the current user's working-hour schedules and leads to the dialogs that
 * add, edit and show them. m_vRows holds the rows read from the database, and the list asks for
 * each cell through OnGetItemData. m_nCurrent is an index into m_vRows or -1, and code here that
 * changes it then sends WM_UPDATEBUTTONS so the buttons follow. Edit, properties and remove look
 * the row up in the database again before acting. The column layout is read on opening and written
 * back in OnDestroy.
 */
#include <alarms/WorkingHoursEditors.h>

#include <alarmconsole/AlarmRuleEvaluation.h>

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <mfc/commctrl.h>
#include <win/utf8text.h>

#include "AdminUi.h"
#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>

namespace {
constexpr UINT IDI_SCHEDULE = 294;
const char kNoLayout[] = "No time schedules list exist in the database.";

// The name goes inside a quoted SQL literal, hence EscapeSqlQuotes; a null name is matched as an
// empty one. All three fields must agree, so a schedule renamed since it was loaded no longer
// matches.
CString ScheduleFilter(int id, int user, const char* name) {
    CString f;
    f.Format("[WorkingHoursID] = %d AND [UserID] = %d AND [Name] = '%s'", id, user,
             EscapeSqlQuotes(name ? name : "").GetString());
    return f;
}

// The two column layout rows; the message when the table holds none.
template <class Fn>
bool UseLayout(Fn&& fn) {
    bool any = false;
    // Sorting by ListID ties the first row to column 0 and the second to column 1, the same
    // pairing OnDestroy uses when it saves.
    shell::UseRecordset<CRSWorkingHoursList>(shell::SetupDb(), CString(), "[ListID]", [&](CRSWorkingHoursList& rs) {
        // Has to be read before fn runs, since fn may move the recordset to its end.
        any = !rs.IsEOF();
        fn(rs);
    });
    if (!any) AfxMessageBox(kNoLayout);
    return any;
}
}  // namespace

BEGIN_MESSAGE_MAP(CDialogWorkingHoursManager, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_ADD, OnAdd)
ON_BN_CLICKED(IDC_EDIT, OnEdit)
ON_BN_CLICKED(IDC_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_PROPERTIES, OnProperties)
ON_MESSAGE(WM_UPDATEBUTTONS, OnUpdateButtons)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
END_MESSAGE_MAP()

CDialogWorkingHoursManager::Buttons CDialogWorkingHoursManager::ButtonsFor(const WorkingHoursRecord* current) {
    // With no current row there is nothing to act on, so all three buttons go off.
    if (!current) return {false, false, false};
    CString always;
    // The built-in schedule is known by its name alone, compared with the text of a string
    // resource. It can be viewed but not edited or removed.
    always.LoadString(IDS_ALWAYS);
    const bool builtIn = always == current->Name;  // exact, as the built-in row is named
    return {!builtIn, !builtIn, true};
}

void CDialogWorkingHoursManager::UpdateItemCount() {
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_vRows.size()));
}

BOOL CDialogWorkingHoursManager::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    // A layout row that is absent leaves its column with an empty title and zero width, as both
    // columns are inserted regardless.
    std::memset(m_columns, 0, sizeof m_columns);
    UseLayout([&](CRSWorkingHoursList& rs) {
        for (int n = 0; !rs.IsEOF() && n < 2; rs.MoveNext(), ++n) {
            zyv::Utf8CopyToField(m_columns[n].Title, rs.m_Title);
            m_columns[n].Width = rs.m_Width;
            zyv::Utf8CopyToField(m_columns[n].Note, rs.m_Note);
        }
    });
    admin::MakeIconList(m_images, IDI_SCHEDULE);
    admin::MakeIconList(m_selectedImages, IDI_SCHEDULE);
    // The two lists hold the same icon on different backgrounds, one for normal rows and one for
    // highlighted rows.
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_selectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    admin::MakeDialogFont(m_font, FW_NORMAL);
    // Attaches m_list to the dialog's control; the list calls below need that window.
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, m_columns[i].Title, LVCFMT_LEFT, m_columns[i].Width);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    SendMessage(WM_UPDATEBUTTONS);
    ReloadSchedules();
    return TRUE;
}

void CDialogWorkingHoursManager::ReloadSchedules() {
    m_vRows.clear();
    UpdateItemCount();
    // The rows were just cleared, so any index from 0 up is now out of range and the selection is
    // dropped. An index of -1 passes by without a message.
    if (m_nCurrent >= static_cast<int>(m_vRows.size())) {
        m_nCurrent = -1;
        SendMessage(WM_UPDATEBUTTONS);
    }
    CString filter;
    filter.Format("[UserID] = %d", _UserInfo.UserID);
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), filter, "[WorkingHoursID]", [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            WorkingHoursRecord r{};
            r.WorkingHoursID = rs.m_WorkingHoursID;
            r.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(r.Name, rs.m_Name);
            zyv::Utf8CopyToField(r.Description, rs.m_Description);
            m_vRows.push_back(r);
        }
    });
    UpdateItemCount();
}

LRESULT CDialogWorkingHoursManager::OnUpdateButtons(WPARAM, LPARAM) {
    // The index is checked again here, so a stale one disables the buttons instead of reading past
    // the rows.
    const bool valid = m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_vRows.size());
    Buttons b = ButtonsFor(valid ? &m_vRows[m_nCurrent] : nullptr);
    if (CWnd* w = GetDlgItem(IDC_EDIT)) w->EnableWindow(b.edit);
    if (CWnd* w = GetDlgItem(IDC_REMOVE)) w->EnableWindow(b.remove);
    if (CWnd* w = GetDlgItem(IDC_PROPERTIES)) w->EnableWindow(b.properties);
    return 0;
}

LRESULT CDialogWorkingHoursManager::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    // Colours are set before the range check, so a cell without a row gets them too.
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    if (row < 0 || row >= static_cast<int>(m_vRows.size())) return 0;
    const WorkingHoursRecord& r = m_vRows[static_cast<size_t>(row)];
    if (cell->GetSubItem() == 0) {
        cell->m_text = r.Name;
        cell->m_image.m_imageID = 0;
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
    } else if (cell->GetSubItem() == 1) {
        cell->m_text = r.Description;
    }
    return 0;
}

LRESULT CDialogWorkingHoursManager::OnListClick(WPARAM, LPARAM lParam) {
    if (!lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    // A click that reports no valid row clears the selection.
    m_nCurrent = row >= 0 && row < static_cast<int>(m_vRows.size()) ? row : -1;
    SendMessage(WM_UPDATEBUTTONS);
    return 0;
}

bool CDialogWorkingHoursManager::ScheduleExists(int id, int user, const char* name) {
    if (!shell::SetupDb()) return false;
    // The callback is empty because only the presence of a first row matters. Without a database
    // the method returns false silently; a missing row shows string 353.
    if (alarmconsole::ReadFirstRow<CRSWorkingHours>(ScheduleFilter(id, user, name), [](CRSWorkingHours&) {}))
        return true;
    shell::ShowStringBox(353);
    return false;
}

void CDialogWorkingHoursManager::OnAdd() {
    CDialogAddWorkingHours dlg;
    dlg.SetOwnerWnd(this);
    dlg.DoModal();
}

// The current row when it is the user's own and still in the table (else
// string 150 or 353); null otherwise.
const WorkingHoursRecord* CDialogWorkingHoursManager::CurrentOwnRow() {
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(m_vRows.size())) return nullptr;
    const WorkingHoursRecord& row = m_vRows[m_nCurrent];
    // Ownership is tested before the database is asked, so another user's row brings up string 150
    // alone.
    if (row.UserID != _UserInfo.UserID) {
        CString t;
        t.LoadString(150);
        AfxMessageBox(t, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    // The pointer leads into m_vRows and holds only until that vector changes.
    return ScheduleExists(row.WorkingHoursID, row.UserID, row.Name) ? &row : nullptr;
}

void CDialogWorkingHoursManager::OnEdit() {
    // Repeats the button rule, so the built-in row is turned away without a message even if the
    // command arrives some other way.
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(m_vRows.size()) || !ButtonsFor(&m_vRows[m_nCurrent]).edit)
        return;
    const WorkingHoursRecord* current = CurrentOwnRow();
    if (!current) return;
    // A copy, because ReloadSchedules would clear m_vRows and leave the pointer dangling if it ran
    // while the dialog is open.
    const WorkingHoursRecord row = *current;
    CDialogEditWorkingHours dlg;
    dlg.SetSchedule(this, row);
    dlg.DoModal();
}

void CDialogWorkingHoursManager::OnProperties() {
    // ButtonsFor is not asked here, since viewing is allowed for the built-in row as well.
    const WorkingHoursRecord* current = CurrentOwnRow();
    if (!current) return;
    const WorkingHoursRecord row = *current;
    CDialogWorkingHoursProperty view;
    view.LoadSchedule(row);
    view.DoModal();
}

void CDialogWorkingHoursManager::OnRemove() {
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(m_vRows.size())) return;
    const WorkingHoursRecord row = m_vRows[m_nCurrent];
    if (!ButtonsFor(&row).remove || !ScheduleExists(row.WorkingHoursID, row.UserID, row.Name)) return;
    CString question, text;
    question.LoadString(IDS_REMOVE_QUESTION);
    // The resource text serves as the format string and must take exactly one string argument, the
    // name.
    text.Format(question, row.Name);
    if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // The row leaves the list only after the database delete succeeds, so a failure keeps both in
    // step.
    if (!DeleteSchedule(row.WorkingHoursID, row.UserID, row.Name)) return;
    m_vRows.erase(m_vRows.begin() + m_nCurrent);
    UpdateItemCount();
    // After the erase the same index names the following row. With three rows, removing index 1
    // keeps 1, while removing index 2 leaves a size of 2 and resets the index to -1.
    if (m_nCurrent >= static_cast<int>(m_vRows.size())) {
        m_nCurrent = -1;
        SendMessage(WM_UPDATEBUTTONS);
    }
}

void CDialogWorkingHoursManager::OnDestroy() {
    if (m_list.GetSafeHwnd()) {
        // Widths are taken while the list control still exists; titles and notes go back as they
        // were loaded.
        for (int i = 0; i < 2; ++i) m_columns[i].Width = m_list.GetColumnWidth(i);
        // A missing layout row stops the write with the manager's message.
        for (int i = 0; i < 2; ++i) {
            bool found = false;
            CString filter;
            // ListID counts from 1 and columns from 0.
            filter.Format("[ListID] = %d", i + 1);
            shell::UseRecordset<CRSWorkingHoursList>(shell::SetupDb(), filter, nullptr, [&](CRSWorkingHoursList& rs) {
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    found = true;
                    rs.Edit();
                    rs.m_Title = m_columns[i].Title;
                    rs.m_Width = m_columns[i].Width;
                    rs.m_Note = m_columns[i].Note;
                    rs.Update();
                }
            });
            if (!found) {
                AfxMessageBox(kNoLayout);
                break;
            }
        }
    }
    // The schedules may have changed: the alarm rules read them again.
    ForgetAlarmSchedules();
    CDialog::OnDestroy();
}
