// The deletion of closed journal data files (user group 1).
#include <journal/DialogHistory.h>

#include <clientdb/schema.h>
#include <shell/Helpers.h>
#include <zyvcommon/Console.h>

#include <mfc/ctime.h>
#include <mfc/msgbox.h>
#include <win/files.h>

#include <filesystem>

// Reads the index in descending name order and adds size and times from the disk. A missing or
// unopenable index gives an empty list, and a database error ends the reading but keeps the rows
// gathered so far.
std::vector<tagHistoryFileEntry> ListClosedJournalFiles(const CString& folder, const CString& current) {
    std::vector<tagHistoryFileEntry> entries;
    CADODataBase index;
    const CString path = HistoryPath(folder, clientdb::kJournalIndexName);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES || !index.Open(HistoryConnectString(path))) return entries;
    try {
        CADORecordSet rs(&index);
        rs.Open("SELECT * FROM HistoryManager order by FileName DESC");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const CString name = rs.GetString(kHmFileName);
            // Only closed files: the newest one is current even while no name is.
            if (name == current || rs.GetShort(kHmFileStatus) != -1) continue;
            // DeleteJournalFile makes the same test, so a listed name is one it accepts.
            if (!IsPlainDataFileName(name) || name.Find('[') < 0) continue;
            tagHistoryFileEntry e{};
            e.FileID = rs.GetLong(kHmFileID);
            zyv::Utf8CopyToField(e.FileName, name);
            zyv::Utf8CopyToField(e.Folder, folder);
            WIN32_FILE_ATTRIBUTE_DATA data{};
            // A file that is gone from the disk is still listed, with size and times left at 0, so
            // its index row can be removed too.
            if (GetFileAttributesEx(HistoryPath(folder, name), GetFileExInfoStandard, &data)) {
                // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The
                // cast must precede the shift, which would otherwise exceed the width of a DWORD.
                e.Size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
                e.Created = CTime(data.ftCreationTime).GetTime();
                e.Modified = CTime(data.ftLastWriteTime).GetTime();
            }
            entries.push_back(e);
        }
    } catch (const _com_error&) {}
    return entries;
}

// Removes the data file, then its picture folder, then its index row. With the row last, a failure
// on the way leaves the file listed and the deletion can be repeated: files already gone are
// skipped. On FALSE, reason holds the text for the user.
BOOL DeleteJournalFile(const CString& folder, const tagHistoryFileEntry& entry, CString& reason) {
    const CString name = entry.FileName;
    const int bracket = name.Find('[');
    if (!IsPlainDataFileName(name) || bracket < 0) {
        reason.Format("%s: не файл журнала", name.GetString());
        return FALSE;
    }
    CConsole::Trace(" DEL FileName : %s\n", name.GetString());
    const CString path = HistoryPath(folder, name);
    // The two side files go first and the empty suffix, the data file itself, last. A side file
    // that cannot be deleted therefore leaves the data file in place.
    for (const char* suffix : {"-wal", "-shm", ""}) {
        const CString p = path + suffix;
        if (GetFileAttributesA(p) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(p)) {
            reason.Format("Не удалось удалить файл %s", p.GetString());
            return FALSE;
        }
    }
    // The picture folder is named by the 15 characters after the bracket: "X[ABCDEFGHIJKLMNO]"
    // gives "ABCDEFGHIJKLMNO".
    const CString stamp = name.Mid(bracket + 1, 15);
    CConsole::Trace(" DEL FolderName : %s\n", stamp.GetString());
    std::error_code ec;
    const std::string pictures = std::string(HistoryPath(folder, "PopupVideo/").GetString()) + stamp.GetString();
    // A folder that does not exist is no error for remove_all, so a journal file without pictures
    // passes.
    std::filesystem::remove_all(pictures, ec);
    if (ec) {
        reason.Format("Не удалось удалить папку %s", pictures.c_str());
        return FALSE;
    }
    CADODataBase index;
    const CString indexPath = HistoryPath(folder, clientdb::kJournalIndexName);
    // Exactly one row must go. If no row has this FileID the call reports failure, although the
    // files are already deleted.
    if (GetFileAttributesA(indexPath) == INVALID_FILE_ATTRIBUTES || !index.Open(HistoryConnectString(indexPath)) ||
        !index.Execute("DELETE FROM HistoryManager WHERE FileID = ?", std::vector<LONG>{entry.FileID}, {}) ||
        index.GetRecordsAffected() != 1) {
        reason.Format("Не удалось удалить строку файла %s из индекса журнала", name.GetString());
        return FALSE;
    }
    return TRUE;
}

BEGIN_MESSAGE_MAP(CHistoryFileDelete, CDialog)
ON_BN_CLICKED(1520, OnDelete)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
END_MESSAGE_MAP()

BOOL CHistoryFileDelete::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(1590, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    const std::pair<UINT, int> columns[] = {{743, 165}, {744, 75}, {745, 67}, {746, 67}};
    int i = 0;
    for (const auto& [title, width] : columns) m_list.InsertColumn(i++, JournalText(title), LVCFMT_CENTER, width);
    m_list.EnableToolTips(TRUE);
    // The folder has to be known before Refresh, which looks for the index in it.
    if (CJournalHost* host = GetJournalHost()) m_strFolder = host->GetDataFolder();
    if (CWnd* w = GetDlgItem(1520)) w->EnableWindow(FALSE);
    Refresh();
    return TRUE;
}

void CHistoryFileDelete::Refresh() {
    // The list control is given only a row count and fetches its cells through OnGetListItemData,
    // so m_entries and the count must change together.
    m_entries = ListClosedJournalFiles(m_strFolder, GetHistoryFileName());
    m_list.SetItemCount(static_cast<int>(m_entries.size()));
}

CString CHistoryFileDelete::GetItemText(int column, int row) const {
    // A row outside m_entries gives empty text, so a request for a row that has just gone is
    // harmless.
    if (row < 0 || row >= static_cast<int>(m_entries.size())) return CString();
    const tagHistoryFileEntry& e = m_entries[static_cast<size_t>(row)];
    CString s;
    auto date = [&](long long t) {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        // std::tm counts years from 1900 and months from 0, hence the two additions.
        s.Format("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    };
    switch (column) {
    case 0: s = e.FileName; break;
    // Shown in whole kilobytes, rounded down: 1536 bytes show as 1.
    case 1: s.Format("%d", static_cast<int>(e.Size >> 10)); break;
    case 2: date(e.Created); break;
    case 3: date(e.Modified); break;
    default: break;
    }
    return s;
}

LRESULT CHistoryFileDelete::OnGetListItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    FillJournalCell(cell, GetItemText(cell->GetSubItem(), cell->GetItem()));
    return 0;
}

LRESULT CHistoryFileDelete::OnListClick(WPARAM, LPARAM lParam) {
    const auto* hit = reinterpret_cast<const CQuickList::CListHitInfo*>(lParam);
    const int row = hit ? hit->m_item : -1;
    // A click outside the rows clears the choice, which also disables the delete button.
    m_nSelected = row >= 0 && row < static_cast<int>(m_entries.size()) ? row : -1;
    if (CWnd* w = GetDlgItem(1520)) w->EnableWindow(m_nSelected >= 0);
    return 0;
}

void CHistoryFileDelete::OnDelete() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_entries.size())) return;
    // A copy, because the message box runs its own message loop and the entry must hold its value
    // until the deletion is done.
    const tagHistoryFileEntry entry = m_entries[static_cast<size_t>(m_nSelected)];
    CString question;
    question.Format(JournalText(747), entry.FileName);
    if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    CString reason;
    if (!DeleteJournalFile(m_strFolder, entry, reason)) {
        // What was not deleted stays listed.
        AfxMessageBox(reason, MB_OK | MB_ICONWARNING);
        return;
    }
    m_entries.erase(m_entries.begin() + m_nSelected);
    m_list.SetItemCount(static_cast<int>(m_entries.size()));
    // The index stays, so it now means the entry that moved up. With three entries and index 2
    // chosen, two remain and 2 is past the end, so the choice is cleared; with index 0 the next
    // entry becomes the chosen one.
    if (m_nSelected >= static_cast<int>(m_entries.size())) {
        m_nSelected = -1;
        if (CWnd* w = GetDlgItem(1520)) w->EnableWindow(FALSE);
    }
}
