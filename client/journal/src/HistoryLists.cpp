// The two paged lists of the journal window: paging, cells, CSV export,
// printing, deletions, and the device events' viewer and player commands.
#include <journal/DialogHistory.h>

#include <clientdb/printpage.h>
#include <journal/EventIcons.h>
#include <shell/Helpers.h>
#include <zyvcommon/Console.h>

#include <mfc/filedlg.h>
#include <mfc/msgbox.h>
#include <win/files.h>

#include <cstdio>

#include "AdminUi.h"

namespace {

// Without a journal window, a shared empty set is returned, so callers can use the reference
// without a test.
const JournalNames& Names() {
    static const JournalNames none;
    return JournalWindow ? JournalWindow->m_names : none;
}
int GroupOfUser() {
    CJournalHost* host = GetJournalHost();
    // Without a host the group is 0, which fails the test for group 1 in the deletions.
    return host ? host->GetUserGroupID() : 0;
}
// The previous and next page buttons: the logon list's 1529 and 1528, the
// device-event list's 1528 and 1529.
UINT PrevId(JournalKind k) { return k == JournalKind::Logon ? 1529 : 1528; }
UINT NextId(JournalKind k) { return k == JournalKind::Logon ? 1528 : 1529; }

}  // namespace

// The previous and next buttons are absent here because their numbers are swapped between the two
// lists; each derived map binds its own pair.
BEGIN_MESSAGE_MAP(CHistoryListBase, CDialog)
ON_WM_SIZE()
ON_BN_CLICKED(1530, OnFirstPage)
ON_BN_CLICKED(1531, OnLastPage)
ON_BN_CLICKED(1504, OnDelete)
ON_BN_CLICKED(1334, OnAllDelete)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_HISTORY_EXPORT, OnExport)
ON_MESSAGE(WM_HISTORY_PRINTPAGE, OnPrintPageMessage)
ON_MESSAGE(WM_HISTORY_DELETEALL, OnDeleteAllMessage)
ON_MESSAGE(WM_HISTORY_UPDATEBUTTONS, OnUpdateButtonsMessage)
END_MESSAGE_MAP()

BOOL CHistoryListBase::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(m_nListId, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.EnableToolTips(TRUE);
    // The device events' icons; the logons show none.
    if (m_kind == JournalKind::Logon) MakeEventImageLists(m_images, m_selectedImages, nullptr, 0);
    else MakeEventImageLists(m_images, m_selectedImages, kJournalEventIcons, 34);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    AddColumns();
    admin::MakeDialogFont(m_font, FW_NORMAL);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    SetStatus("");
    // The buttons start disabled; UpdatePageControls and UpdateButtons later enable those that
    // apply.
    for (UINT id : {1504u, 1334u, 1528u, 1529u, 1530u, 1531u, 1521u, 1524u})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    m_tips.Create(this);
    const std::pair<UINT, UINT> tips[] = {{1504, 683},           {1334, 684}, {1530, 651}, {PrevId(m_kind), 649},
                                          {NextId(m_kind), 650}, {1531, 652}, {1521, 145}, {1524, 133}};
    for (const auto& [id, text] : tips)
        if (CWnd* w = GetDlgItem(id)) m_tips.AddTool(w, JournalText(text));
    m_tips.Activate(TRUE);
    // OnSize does nothing until this is set, so size messages during creation cannot move controls
    // that are not set up yet. That is why OnSize is called by hand below.
    m_bReady = TRUE;
    UpdatePageControls();
    CRect r;
    GetClientRect(&r);
    OnSize(0, r.Width(), r.Height());
    return TRUE;
}

// Horizontal places are fixed, while the lower controls follow the bottom edge and the list takes
// the height between. A client height of 500 gives a list from 25 to 457 with the delete buttons
// starting at 462.
void CHistoryListBase::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bReady) return;
    struct Place {
        UINT id;
        int x, y, w, h;
    } places[] = {
        {1543, 5, 4, cx - 9, 18},
        {m_nListId, 5, 25, cx - 10, cy - 68},
        {1530, 423, cy - 30, 50, 25},
        {PrevId(m_kind), 474, cy - 30, 50, 25},
        {1282, 544, cy - 30, 40, 22},
        {1560, 589, cy - 26, 40, 18},
        {NextId(m_kind), 630, cy - 30, 50, 22},
        {1531, 681, cy - 30, 50, 22},
        {1504, 5, cy - 38, 31, 33},
        {1334, 37, cy - 38, 31, 33},
    };
    for (const Place& p : places)
        if (CWnd* w = GetDlgItem(p.id)) w->MoveWindow(p.x, p.y, p.w, p.h);
    // Called last so that a derived list can override the places above: the device-event list
    // moves 1504 and 1334 from 5 and 37 to 83 and 115, making room for its viewer and player
    // buttons.
    LayoutButtons(cx, cy);
}

void CHistoryListBase::SetStatus(const CString& text) { SetDlgItemText(1543, text); }

// Drops the rows and the choice but keeps m_nCurrentPage. The status text is cleared only when
// there is no page or its search has no results, so a text about existing results survives.
void CHistoryListBase::Clear() {
    m_logonRows.clear();
    m_eventRows.clear();
    m_nChosen = -1;
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(0);
    UpdatePageControls();
    UpdateButtons();
    if (!m_pPage || m_pPage->m_search.Total() == 0) SetStatus("");
}

// The paging buttons and the page box all end here. A number outside 1 to PageCount() is ignored
// and the present page stays.
void CHistoryListBase::ShowPage(int page) {
    if (page < 1 || page > PageCount()) return;
    m_nCurrentPage = page;
    UpdatePageControls();
    // A new page: nothing of the last one stays chosen or selected.
    m_nChosen = -1;
    // Each search starts after row i, so clearing the selection of i does not disturb the walk.
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        m_list.SetItemState(i, 0, LVIS_SELECTED);
    if (m_kind == JournalKind::Logon) m_logonRows = m_pPage->m_search.LogonPage(page);
    else m_eventRows = m_pPage->m_search.EventPage(page);
    // The count is set after the rows are loaded, because the list asks for cells by row number
    // and FormatCell reads them from these vectors.
    m_list.SetItemCount(RowCount());
    UpdatePageControls();
    UpdateButtons();
}

void CHistoryListBase::UpdatePageControls() {
    CString text;
    text.Format("/%d", PageCount());
    SetDlgItemText(1560, text);
    text.Format("%d", m_nCurrentPage);
    SetDlgItemText(1282, text);
    // On page 1 of 3 only next and last are enabled, on page 3 only previous and first, and on
    // page 2 all four.
    const bool more = m_nCurrentPage < PageCount(), back = m_nCurrentPage >= 2;
    for (UINT id : {NextId(m_kind), 1531u})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(more);
    for (UINT id : {PrevId(m_kind), 1530u})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(back);
}

// Collects the state of the list, the user and the chosen row, and leaves the decision to
// DecideJournalButtons. In the logon list, or with no valid choice, the device fields keep their
// defaults, with modelKind at -1.
void CHistoryListBase::UpdateButtons() {
    JournalButtonsInput in{};
    in.groupOne = GroupOfUser() == 1;
    in.total = Total();
    in.selected = m_list.GetSafeHwnd() ? static_cast<int>(m_list.GetSelectedCount()) : 0;
    in.modelKind = -1;
    CJournalHost* host = GetJournalHost();
    if (m_kind == JournalKind::NormalEvent && m_nChosen >= 0 && m_nChosen < RowCount()) {
        const tagJournalEventRow& row = m_eventRows[static_cast<size_t>(m_nChosen)];
        in.videoEvent = IsVideoEvent(row.EventItemID);
        if (host) {
            const int model = host->GetDeviceModelId(row.DeviceID);
            // A model of -1 is passed on as kind -1 without asking GetModelKind.
            in.modelKind = model == -1 ? -1 : GetModelKind(model);
            in.hardDriveAccess = host->HasHardDriveAccess(row.DeviceID);
        }
        in.cameraAccess = HasCameraAccess(row.DeviceID, row.EventChannelNumber);
    }
    const JournalButtons b = DecideJournalButtons(in);
    const std::pair<UINT, bool> states[] = {{1504, b.remove}, {1334, b.removeAll}, {1521, b.viewer}, {1524, b.player}};
    // In the logon list only the two delete buttons are set; viewer and player keep the disabled
    // state from OnInitDialog.
    for (const auto& [id, on] : states)
        if (CWnd* w = GetDlgItem(id); w && (m_kind == JournalKind::NormalEvent || id == 1504 || id == 1334))
            w->EnableWindow(on);
}

// Gives the text of a cell and, if image is not null, its icon index. The index starts at -1, so a
// cell outside the first column of the device-event list shows no icon. A row that is not loaded
// gives empty text.
CString CHistoryListBase::FormatCell(int row, int column, int* image) const {
    const JournalNames& n = Names();
    if (image) *image = -1;
    if (row < 0 || row >= RowCount()) return CString();
    if (m_kind == JournalKind::Logon) {
        const tagJournalLogonRow& r = m_logonRows[static_cast<size_t>(row)];
        switch (column) {
        case 0: return n.GroupName(r.UserGroupID);
        case 1: return n.UserName(r.UserID);
        case 2: return FormatJournalTime(r.PCTime, r.PCTimezone, r.PCDST);
        case 3: return n.LogonActionText(r.LogonActionID);
        default: return CString();
        }
    }
    const tagJournalEventRow& r = m_eventRows[static_cast<size_t>(row)];
    switch (column) {
    case 0:
        // The event image lists hold 34 icons (0 to 33): image 34 shows none.
        if (image && n.EventItem(r.EventItemID)) {
            const int i = GetEventImage(r.EventItemID);
            *image = i >= 0 && i < 34 ? i : -1;
        }
        return n.EventItemName(r.EventItemID);
    case 1: return FormatJournalTime(r.DeviceTime, r.DeviceTimezone, r.DeviceDST);
    case 2: return FormatDeviceName(r, n);
    case 3: return n.UserName(r.UserID);
    case 4: return FormatJournalTime(r.PCTime, r.PCTimezone, r.PCDST);
    default: return CString();
    }
}

LRESULT CHistoryListBase::OnGetListItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    int image = -1;
    // The list passes its row as item and its column as subitem, and FormatCell takes them in that
    // order. One image index serves both image lists, as they are filled alike.
    FillJournalCell(cell, FormatCell(cell->GetItem(), cell->GetSubItem(), &image));
    cell->m_image.m_imageID = image;
    cell->m_image.m_imageList = &m_images;
    cell->m_image.m_selectedImageList = &m_selectedImages;
    cell->m_image.m_center = false;
    return 0;
}

LRESULT CHistoryListBase::OnListClick(WPARAM, LPARAM lParam) {
    const auto* hit = reinterpret_cast<const CQuickList::CListHitInfo*>(lParam);
    const int row = hit ? hit->m_item : -1;
    // m_nChosen is the single row that the viewer and player act on. It is separate from the
    // control's own selection, which may span several rows and is what DeleteSelected uses.
    m_nChosen = row >= 0 && row < RowCount() ? row : -1;
    UpdateButtons();
    return 0;
}

LRESULT CHistoryListBase::OnUpdateButtonsMessage(WPARAM, LPARAM) {
    UpdateButtons();
    return 0;
}

void CHistoryListBase::OnFirstPage() { ShowPage(1); }
// The clamp means that on page 1 the previous command shows page 1 again and so reloads its rows.
void CHistoryListBase::OnPrevPage() { ShowPage(std::max(1, m_nCurrentPage - 1)); }
void CHistoryListBase::OnNextPage() { ShowPage(std::min(PageCount(), m_nCurrentPage + 1)); }
void CHistoryListBase::OnLastPage() { ShowPage(PageCount()); }

BOOL CHistoryListBase::PreTranslateMessage(MSG* pMsg) {
    // The tooltip control has to see mouse messages before they are dispatched, so relaying comes
    // ahead of the early returns below.
    if (m_tips.GetSafeHwnd()) m_tips.RelayEvent(pMsg);
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* edit = GetDlgItem(1282);
        if (edit && pMsg->hwnd == edit->GetSafeHwnd()) {
            BOOL ok = FALSE;
            // The last argument asks for an unsigned number, so text such as "-2" does not count
            // as one. For anything unusable, UpdatePageControls puts the current page number back
            // into the box.
            const int page = static_cast<int>(GetDlgItemInt(1282, &ok, FALSE));
            if (ok && page >= 1 && page <= PageCount()) ShowPage(page);
            else UpdatePageControls();
        }
        // Enter is consumed wherever the focus is, so it does not reach the dialog's default
        // button handling; Escape is consumed below so that it does not close the dialog.
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- export ---------------------------------------------------------------------------------

BOOL CHistoryListBase::ExportTo(const CString& path) {
    if (!m_pPage) return FALSE;
    // The text is converted from UTF-8 to the Windows code page, and the binary mode below writes
    // those bytes without changing line ends.
    const std::string bytes = zyv::Utf8ToWindowsCodePage(m_pPage->m_search.CsvText());
    FILE* f = std::fopen(path, "wb");
    if (!f) return FALSE;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, because buffered data may fail only when it is flushed. It stands
    // first in the condition so that the file is closed even after a short write, and only then is
    // the partial file deleted.
    if (std::fclose(f) != 0 || !written) {
        DeleteFileA(path);
        return FALSE;
    }
    return TRUE;
}

LRESULT CHistoryListBase::OnExport(WPARAM, LPARAM) {
    if (RowCount() == 0) return 0;
    CJournalHost* host = GetJournalHost();
    // The flag stays set while the dialog is open and the file is written, and is cleared for a
    // cancelled dialog as well. The early return above comes before it is set.
    _bHistoryExporting = 1;
    CFileDialog dlg(FALSE, "csv", JournalText(m_kind == JournalKind::Logon ? 611 : 612),
                    OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, "Save Data File(*.csv)| *.csv;||", this);
    // lpstrInitialDir holds only a pointer, so this string must live until DoModal has returned.
    const CString start = host ? host->GetInstallPath() : CString();
    dlg.m_ofn.lpstrInitialDir = start;
    dlg.m_ofn.lpstrTitle = "Сохранить файл данных";
    if (dlg.DoModal() == IDOK) {
        const CString path = dlg.GetPathName();
        if (!ExportTo(path)) {
            CString text;
            text.Format("Не удалось записать файл %s", path.GetString());
            CConsole::Trace("%s\n", text.GetString());
            AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        }
    }
    _bHistoryExporting = 0;
    return 0;
}

// ---- printing -----------------------------------------------------------------------------------

void CHistoryListBase::PrintPage(CPrintPage* page, int firstRow) {
    if (!page || !m_pPage) return;
    // Turns a zero-based row into a one-based page: rows 0 to kJournalPageRows - 1 give page 1,
    // and row kJournalPageRows gives page 2.
    const int number = firstRow / kJournalPageRows + 1;
    const bool logon = m_kind == JournalKind::Logon;
    // The table, its rules and its rows are placed relative to the position returned here, so a
    // change to the title moves them all.
    const double y = page->Print(0.5, 0.0, 128, 18, "%s", JournalText(logon ? 615 : 616).GetString());
    CString pageText;
    pageText.Format("%s : %d", JournalText(622).GetString(), number);
    page->Print(0.7, 6.4, 32, 8, "%s", pageText.GetString());
    const double top = logon ? y + 0.15 : y;
    CPrintTable table;
    table.inInches = TRUE;
    table.pointSize = 14;
    table.equalWidths = FALSE;
    table.columnCount = 4;
    table.rowCount = kJournalPageRows;
    table.top = y + 0.2;
    table.left = 0.7;
    table.right = 7.0;
    // The first set is for logons and the second for device events. Each pair is a column width
    // and the text number of its title, and the order must match the cells from PrintRows.
    const std::pair<double, UINT> columns[2][4] = {{{2.0, 1072}, {1.7, 1071}, {1.5, 617}, {1.5, 147}},
                                                   {{2.2, 593}, {1.5, 617}, {1.5, 455}, {1.5, 454}}};
    for (int c = 0; c < 4; ++c) {
        table.columns[c].width = columns[logon ? 0 : 1][c].first;
        table.columns[c].title = JournalText(columns[logon ? 0 : 1][c].second);
    }
    page->Table(table);
    const double t = logon ? top : y + 0.15;
    // Two heavier rules, 0.32 apart, frame the column titles.
    page->DrawLine(t, 0.7, t, 7.0, 15, 0);
    page->DrawLine(t + 0.32, 0.7, t + 0.32, 7.0, 15, 0);
    // The rule under the first row lies 0.33 below the lower title rule, that is, at t + 0.65.
    double line = t + 0.32 + 0.33;
    int r = 0;
    for (const auto& cells : m_pPage->m_search.PrintRows(number)) {
        for (int c = 0; c < 4; ++c)
            page->PrintCell(table, r, c, 9, 128, "%s", cells[static_cast<size_t>(c)].GetString());
        page->DrawLine(line, 0.7, line, 7.0, 1, 0);
        ++r;
        // r has already been raised, so the first step is 0.2895 + 0.000079 = 0.289579 and the
        // second 0.289658; each step is slightly longer than the one before.
        line += 0.2895 + r * 0.000079;
    }
}

LRESULT CHistoryListBase::OnPrintPageMessage(WPARAM wParam, LPARAM lParam) {
    // wParam carries the page as a pointer, which is used here but not freed, and lParam the first
    // row to print.
    PrintPage(reinterpret_cast<CPrintPage*>(wParam), static_cast<int>(lParam));
    return 0;
}

// ---- deletions -----------------------------------------------------------------------------------

void CHistoryListBase::DeleteSelected() {
    // The group is tested here as well as in the button state, so a command that arrives some
    // other way deletes nothing for other groups.
    if (!m_pPage || GroupOfUser() != 1) return;
    // Each row is named by its file and its identifier within that file. The pairs are gathered
    // before anything is deleted, so the walk over the selection does not meet a changed list.
    std::vector<std::pair<int, int>> rows;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED)) {
        // The control may report a row beyond the loaded ones, and indexing the vectors with it
        // would read past their end.
        if (i >= RowCount()) break;
        if (m_kind == JournalKind::Logon) rows.push_back({m_logonRows[i].FileID, m_logonRows[i].LogonID});
        else rows.push_back({m_eventRows[i].FileID, m_eventRows[i].NormalEventID});
    }
    if (rows.empty()) return;
    // The progress window is optional. Without it the stop callback returns false and the deletion
    // runs to its end without steps being shown.
    CHistoryDeleteProgress* progress = JournalWindow ? JournalWindow->m_pProgress : nullptr;
    if (progress) progress->Start(static_cast<int>(rows.size()));
    m_pPage->m_search.DeleteRows(
        rows, [&] { return progress && progress->m_bStop; },
        [&] {
            if (progress) progress->Step();
        },
        [&](const CString&) { AfxMessageBox(JournalText(285), MB_OK | MB_ICONWARNING); });
    if (progress) progress->ShowWindow(SW_HIDE);
    // The counts are taken anew even after a stop, since part of the rows may already be gone.
    m_pPage->Recount();
}

// Asks for no confirmation: OnAllDelete does that before it sends WM_HISTORY_DELETEALL, and any
// other sender of that message must see to it itself. The group test still applies.
void CHistoryListBase::DeleteEverything() {
    if (!m_pPage || GroupOfUser() != 1) return;
    CHistoryDeleteProgress* progress = JournalWindow ? JournalWindow->m_pProgress : nullptr;
    if (progress) progress->Start(Total());
    m_pPage->m_search.DeleteAll([&] { return progress && progress->m_bStop; },
                                [&] {
                                    if (progress) progress->Step();
                                });
    if (progress) progress->ShowWindow(SW_HIDE);
    m_pPage->Recount();
    UpdateButtons();
}

void CHistoryListBase::OnDelete() { DeleteSelected(); }

void CHistoryListBase::OnAllDelete() {
    // Goes through the message so that the button and other senders share one handler; SendMessage
    // returns only when the deletion is over.
    if (AfxMessageBox(JournalText(685), MB_YESNO | MB_ICONQUESTION) == IDYES) SendMessage(WM_HISTORY_DELETEALL);
}

LRESULT CHistoryListBase::OnDeleteAllMessage(WPARAM, LPARAM) {
    DeleteEverything();
    return 0;
}

// ---- the logon list --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHistoryLoginList, CHistoryListBase)
ON_BN_CLICKED(1529, OnPrevPage)
ON_BN_CLICKED(1528, OnNextPage)
END_MESSAGE_MAP()

void CDialogHistoryLoginList::AddColumns() {
    // The order must match the logon cases of FormatCell: group, user, time and action.
    const std::pair<UINT, int> columns[] = {{1072, 180}, {1071, 180}, {544, 190}, {147, 180}};
    int i = 0;
    for (const auto& [title, width] : columns) m_list.InsertColumn(i++, JournalText(title), LVCFMT_CENTER, width);
}

// ---- the device-event list ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHistoryNormalEventList, CHistoryListBase)
ON_BN_CLICKED(1521, OnInstantViewer)
ON_BN_CLICKED(1524, OnInstantPlayer)
ON_BN_CLICKED(1528, OnPrevPage)
ON_BN_CLICKED(1529, OnNextPage)
END_MESSAGE_MAP()

BOOL CDialogHistoryNormalEventList::OnInitDialog() {
    // The base call comes first, as it sets up the list and, through AddColumns, the columns of
    // this class.
    CHistoryListBase::OnInitDialog();
    if (CWnd* w = GetDlgItem(1527)) w->ShowWindow(SW_HIDE);
    return TRUE;
}

void CDialogHistoryNormalEventList::AddColumns() {
    // The order must match the device-event cases of FormatCell: event, device time, device, user
    // and PC time. Case 0 is also the column with the icon.
    const std::pair<UINT, int> columns[] = {{593, 150}, {595, 150}, {455, 150}, {1071, 130}, {596, 150}};
    int i = 0;
    for (const auto& [title, width] : columns) m_list.InsertColumn(i++, JournalText(title), LVCFMT_CENTER, width);
}

void CDialogHistoryNormalEventList::LayoutButtons(int, int cy) {
    const std::pair<UINT, int> buttons[] = {{1521, 5}, {1524, 37}, {1504, 83}, {1334, 115}};
    for (const auto& [id, x] : buttons)
        if (CWnd* w = GetDlgItem(id)) w->MoveWindow(x, cy - 38, 31, 33);
}

void CDialogHistoryNormalEventList::OnInstantViewer() {
    // The choice is checked again because the rows may have changed since the click that set it.
    if (m_nChosen < 0 || m_nChosen >= RowCount()) return;
    const tagJournalEventRow& row = m_eventRows[static_cast<size_t>(m_nChosen)];
    if (CJournalHost* host = GetJournalHost()) host->OpenEventViewer(row.DeviceID, row.EventChannelNumber);
}

void CDialogHistoryNormalEventList::OnInstantPlayer() {
    if (m_nChosen < 0 || m_nChosen >= RowCount()) return;
    // This refers to an element of m_eventRows, whose contents ShowPage and Clear replace, so it
    // must not be used after either has run.
    const tagJournalEventRow& row = m_eventRows[static_cast<size_t>(m_nChosen)];
    CConsole::Trace("\n@@@@@ ITEM INDEX : %d\n", m_nChosen);
    CConsole::Trace("@@@@@ DEVICE TIME : %d\n", row.DeviceTime);
    if (CJournalHost* host = GetJournalHost()) host->OpenInstantPlayer(row);
}
