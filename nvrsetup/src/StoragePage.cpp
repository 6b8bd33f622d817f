/*
 * Runs the storage page: the list of disks in use, a bar of used and free space, and the overwrite
 * setting. Refresh is the centre of it, syncing the attached drives into m_drives, loading the
 * rows in use into m_used, working out the totals and showing the stored DeleteStorage row. The
 * list and m_nSelected refer to m_used, while the totals come from m_drives, so a disk in use but
 * not attached is listed without being counted. Removing a disk or closing the add/edit dialog
 * with OK leads back to Refresh, and Apply saves the overwrite setting.
 */
#include <quorlan/StoragePage.h>

#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/Storage.h>
#include <quorlan/StorageDialog.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace zyv::res;

constexpr COLORREF kBarColour = RGB(84, 100, 118);

CQuorlanApp* App() { return GetQuorlanApp(); }
CADODataBase* SetupDb() { return App() ? App()->m_data.Setup() : nullptr; }
CADODataBase* FilesDb() { return App() ? App()->m_data.Files() : nullptr; }
LONG NvrId() { return _NVRInfo.NVRID; }

CString Loaded(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

}  // namespace

// Adds up the allocated and free space of the drives in use. An allocation of 102400 with a
// recorded size of 26214400 leaves 102400 - 25600 = 76800 free, which is 75 percent.
StorageTotals ComputeStorageTotals(const std::vector<tagDiskInfo>& drives, CADODataBase* files) {
    StorageTotals t;
    for (const tagDiskInfo& d : drives) {
        if (!d.DiskUse) continue;
        t.total += d.AllocatedSpace;
        // Recordings larger than the allocation make this drive's share negative, and it then
        // lowers the sum of the others.
        t.free += d.AllocatedSpace - static_cast<long long>(GetDriveRecordedSize(files, d.DiskName) / 1024);
    }
    // Guards the division. With nothing allocated the result keeps its defaults, and Apply looks
    // at noneAllocated to ask for confirmation.
    if (t.total != 0) {
        const double p = std::trunc(static_cast<double>(t.free) / static_cast<double>(t.total) * 100.0);
        // The percentage is cut, not rounded, and a value outside 0 to 100 becomes 0.
        t.freePercentage = p < 0 || p > 100 ? 0 : static_cast<int>(p);
        t.noneAllocated = false;
    }
    return t;
}

// The drive, volume and allocated space headings are also loaded by CStorageAddEditDlg, whose own
// table does not contain them, so removing them here affects that dialog too.
void RegisterStoragePageResources() {
    static const Source source = {
        {{IDS_NO_DISK_ALLOCATED, "Not select disk more than one. Are you sure exit?"},
         {IDS_DRIVE_COLUMN, "Drive"},
         {IDS_VOLUME_COLUMN, "Volume"},
         {IDS_ALLOCATED_COLUMN, "Allocated Space"},
         {IDS_FREE, "Free"},
         {IDS_USED, "Used"},
         {IDS_REMOVE_STORAGE, "Are you sure to remove the Storage named"},
         {IDS_STORAGE_NOT_SAVED, "The overwrite setting could not be saved, so the NVR was not told of a change."}},
        {{IDD_STORAGE_MANAGER,
          "Storage",
          WS_CHILD | WS_CAPTION,
          0,
          0,
          360,
          230,
          "MS Shell Dlg",
          8,
          {Control("", IDC_STO_LIST, WC_LISTVIEW,
                   WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 7, 7, 346,
                   110),
           PushButton("Add/Edit", IDC_STO_ADD_EDIT, 247, 121, 50, 14),
           PushButton("Remove", IDC_STO_REMOVE, 303, 121, 50, 14),
           LText("Total Storage(Allocated Space) :", IDC_STO_TOTAL_LABEL, 7, 144, 140, 10),
           LText("", IDC_STO_TOTAL, 150, 144, 100, 10),
           Control("", IDC_STO_BAR, "msctls_progress32", 0, 7, 158, 346, 12),
           LText("", IDC_STO_USED, 7, 174, 100, 10), RText("", IDC_STO_FREE, 253, 174, 100, 10),
           CheckBox("Overwrite", IDC_STO_OVERWRITE, 7, 192, 60, 10), ComboBox(IDC_STO_PERCENT, 70, 190, 40, 120),
           DefPushButton("Apply", IDOK, 303, 208, 50, 14)}}}};
    static bool done = false;
    // Each page object calls this from its constructor, but the table is registered only the first
    // time.
    if (!done) Register(&source);
    done = true;
}

BEGIN_MESSAGE_MAP(CStorageManagerDlg2, CPropertyPage)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_STO_OVERWRITE, OnOverwrite)
ON_BN_CLICKED(IDC_STO_ADD_EDIT, OnAddEdit)
ON_BN_CLICKED(IDC_STO_REMOVE, OnRemoveButton)
ON_BN_CLICKED(IDOK, OnApplyButton)
ON_MESSAGE(WM_STORAGE_UPDATEREMOVE, OnUpdateRemove)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnGetCellInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnCellClick)
ON_MESSAGE(WM_CELLLIST_DBLCLICK, OnCellClick)
END_MESSAGE_MAP()

CStorageManagerDlg2::CStorageManagerDlg2() : CPropertyPage(IDD_STORAGE_MANAGER) { RegisterStoragePageResources(); }

BOOL CStorageManagerDlg2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (App()) App()->RefreshDriveList();
    m_list.SubclassDlgItem(IDC_STO_LIST, this);
    m_bar.SubclassDlgItem(IDC_STO_BAR, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.EnableToolTips(TRUE);
    m_list.InsertColumn(0, Loaded(IDS_DRIVE_COLUMN), LVCFMT_CENTER, 130);
    m_list.InsertColumn(1, Loaded(IDS_VOLUME_COLUMN), LVCFMT_LEFT, 176);
    m_list.InsertColumn(2, Loaded(IDS_ALLOCATED_COLUMN), LVCFMT_CENTER, 210);
    m_list.SetBkColor(theListBackColour[0]);
    // These settings are also the defaults: if no DeleteStorage row exists, Refresh stores what
    // the controls hold, here overwrite on and 5 percent. They must therefore be in place before
    // Refresh is called.
    CheckDlgButton(IDC_STO_OVERWRITE, BST_CHECKED);
    auto* percent = static_cast<CComboBox*>(GetDlgItem(IDC_STO_PERCENT));
    for (const char* item : {"5", "10", "20", "30", "40", "50", "60", "70", "80", "90"}) percent->AddString(item);
    percent->SetCurSel(0);
    OnOverwrite();
    // Refresh sends the message that updates this button only when a selection is being dropped,
    // so the starting state is set here.
    if (CWnd* w = GetDlgItem(IDC_STO_REMOVE)) w->EnableWindow(FALSE);
    SetDlgItemText(IDC_STO_TOTAL, "");
    Refresh();
    return TRUE;
}

void CStorageManagerDlg2::OnDestroy() {
    m_drives.clear();
    m_used.clear();
    CPropertyPage::OnDestroy();
}

// The percentage can be chosen only while overwriting is on. Checking the box from code sends no
// click, so OnInitDialog and Refresh call this themselves.
void CStorageManagerDlg2::OnOverwrite() {
    if (CWnd* w = GetDlgItem(IDC_STO_PERCENT)) w->EnableWindow(IsDlgButtonChecked(IDC_STO_OVERWRITE) == BST_CHECKED);
}

// A failed query and a missing row both give false, and out is then left untouched.
bool CStorageManagerDlg2::LoadDeleteStorage(tagDeleteStorageInfo* out) {
    CString sql;
    sql.Format("SELECT * FROM DeleteStorage WHERE NVRID = %d", NvrId());
    CADORecordSet rs;
    if (!OpenQuery(SetupDb(), sql, rs) || rs.IsEOF()) return false;
    out->DeleteStorageID = LongColumn(rs, "DeleteStorageID");
    out->NVRID = LongColumn(rs, "NVRID");
    out->OverWriteUse = LongColumn(rs, "OverWriteUse") != 0;
    out->LowUse = LongColumn(rs, "LowUse") != 0;
    out->FreeSpacePercentage = LongColumn(rs, "FreeSpacePercentage");
    out->LowSpacePercentage = LongColumn(rs, "LowSpacePercentage");
    return true;
}

tagDeleteStorageInfo CStorageManagerDlg2::FromControls() const {
    tagDeleteStorageInfo r{};
    r.NVRID = NvrId();
    r.OverWriteUse = IsDlgButtonChecked(IDC_STO_OVERWRITE) == BST_CHECKED;
    // LowUse and LowSpacePercentage have no control on this page, so each save writes these fixed
    // values.
    r.LowUse = 1;
    CString text;
    auto* percent = static_cast<CComboBox*>(GetDlgItem(IDC_STO_PERCENT));
    // With no item selected the text stays empty and the percentage becomes 0.
    if (percent->GetCurSel() >= 0) percent->GetLBText(percent->GetCurSel(), text);
    r.FreeSpacePercentage = text.IsEmpty() ? 0 : std::atoi(text);
    r.LowSpacePercentage = 10;
    return r;
}

// Updates the row named by id when exists is true; otherwise it inserts one and ignores id. The
// statement is built as text, with only whole numbers put into it.
bool CStorageManagerDlg2::WriteDeleteStorage(const tagDeleteStorageInfo& r, bool exists, LONG id) {
    CString sql;
    if (exists)
        sql.Format("UPDATE DeleteStorage SET NVRID = %d, OverWriteUse = %d, LowUse = %d, LowSpacePercentage = %d, "
                   "FreeSpacePercentage = %d WHERE DeleteStorageID = %d",
                   r.NVRID, r.OverWriteUse ? 1 : 0, r.LowUse ? 1 : 0, r.LowSpacePercentage, r.FreeSpacePercentage, id);
    else
        sql.Format("INSERT INTO DeleteStorage (NVRID, OverWriteUse, LowUse, LowSpacePercentage, FreeSpacePercentage) "
                   "VALUES (%d, %d, %d, %d, %d)",
                   r.NVRID, r.OverWriteUse ? 1 : 0, r.LowUse ? 1 : 0, r.LowSpacePercentage, r.FreeSpacePercentage);
    return RunStatement(SetupDb(), sql);
}

// Rebuilds the whole page from the database and the attached drives, and may be called at any time
// after OnInitDialog has set up the controls.
void CStorageManagerDlg2::Refresh() {
    m_bar.SetShowText(FALSE);
    m_bar.SetBarColor(kBarColour);
    m_bar.SetTextColors(kBarColour, kBarColour);
    m_bar.SetRange(0, 100);
    // The bar and both labels start at 0, which is what remains on show when no attached drive is
    // in use.
    m_bar.SetPos(0);
    m_bar.SetWindowText("");
    m_bar.EnableWindow(FALSE);
    CString line;
    line.Format("%s (%d%%)", Loaded(IDS_USED).GetString(), 0);
    SetDlgItemText(IDC_STO_USED, line);
    line.Format("%s (%d%%)", Loaded(IDS_FREE).GetString(), 0);
    SetDlgItemText(IDC_STO_FREE, line);
    m_drives.clear();
    if (m_nSelected != -1) {
        // The selection is an index into m_used, which is about to be replaced. Clearing it before
        // the message makes OnUpdateRemove disable the Remove button.
        m_nSelected = -1;
        SendMessage(WM_STORAGE_UPDATEREMOVE);
    }
    // Without options the sync deletes nothing, so disks that are not attached keep their rows and
    // stay in the list.
    if (App()) SyncDiskRows(SetupDb(), NvrId(), App()->m_drives, m_drives, nullptr);
    m_used.clear();
    // Loaded after the sync, so that the list shows the names the sync has just written.
    LoadUsedDisks(SetupDb(), NvrId(), m_used);
    m_list.SetItemCount(static_cast<int>(m_used.size()));
    // Totals over the attached drives in use.
    m_totals = ComputeStorageTotals(m_drives, FilesDb());
    line.Format("%.2f GB", static_cast<double>(m_totals.total) / 1024.0);
    SetDlgItemText(IDC_STO_TOTAL, line);
    bool anyInUse = false;
    for (const tagDiskInfo& d : m_drives) anyInUse = anyInUse || d.DiskUse;
    if (anyInUse) {
        // Used is the complement of the truncated free share, so the two labels add up to 100: 75
        // free gives 25 used.
        const int used = 100 - m_totals.freePercentage;
        m_bar.SetWindowText("");
        m_bar.SetPos(used);
        m_bar.EnableWindow(TRUE);
        line.Format("%s (%d%%)", Loaded(IDS_USED).GetString(), used);
        SetDlgItemText(IDC_STO_USED, line);
        line.Format("%s (%d%%)", Loaded(IDS_FREE).GetString(), m_totals.freePercentage);
        SetDlgItemText(IDC_STO_FREE, line);
    }
    tagDeleteStorageInfo stored{};
    if (LoadDeleteStorage(&stored)) {
        CheckDlgButton(IDC_STO_OVERWRITE, stored.OverWriteUse ? BST_CHECKED : BST_UNCHECKED);
        OnOverwrite();
        auto* percent = static_cast<CComboBox*>(GetDlgItem(IDC_STO_PERCENT));
        // A stored percentage that is not among the items, such as 25, leaves the selection as it
        // was.
        for (int i = 0; i < percent->GetCount(); ++i) {
            CString item;
            percent->GetLBText(i, item);
            if (std::atoi(item) == stored.FreeSpacePercentage) {
                percent->SetCurSel(i);
                break;
            }
        }
    } else {
        // The first visit creates the row, so there is a stored setting even if Apply is never
        // pressed.
        WriteDeleteStorage(FromControls(), false, 0);
    }
}

LRESULT CStorageManagerDlg2::OnUpdateRemove(WPARAM, LPARAM) {
    bool enable = m_nSelected >= 0 && m_nSelected < static_cast<int>(m_used.size());
    // The D: drive cannot be removed here, matching CStorageAddEditDlg, which does not let its
    // size be set.
    if (enable && CString(m_used[static_cast<size_t>(m_nSelected)].DiskName).CompareNoCase("D:") == 0) enable = false;
    if (CWnd* w = GetDlgItem(IDC_STO_REMOVE)) w->EnableWindow(enable);
    return 0;
}

LRESULT CStorageManagerDlg2::OnCellClick(WPARAM, LPARAM lParam) {
    m_nSelected = reinterpret_cast<CELLLIST_CLICKINFO*>(lParam)->nItem;
    SendMessage(WM_STORAGE_UPDATEREMOVE);
    return 0;
}

LRESULT CStorageManagerDlg2::OnGetCellInfo(WPARAM, LPARAM lParam) {
    auto* c = reinterpret_cast<CListCellInfo*>(lParam);
    const int row = c->GetItem();
    // Refresh empties m_used before it gives the list the new count, so a request for an old row
    // can fall outside the vector.
    if (row < 0 || row >= static_cast<int>(m_used.size())) return 0;
    const tagDiskInfo& d = m_used[static_cast<size_t>(row)];
    switch (c->GetSubItem()) {
    case 0: c->m_strText = d.DiskName; break;
    case 1:
        c->m_strText = d.VolumeName;
        break;
    case 2: c->m_strText.Format("%.2f GB", static_cast<double>(d.AllocatedSpace) / 1024.0); break;
    default: break;
    }
    c->m_strToolTip = c->m_strText;
    return 0;
}

void CStorageManagerDlg2::OnAddEdit() {
    CStorageAddEditDlg dlg;
    if (dlg.DoModal() == IDOK) Refresh();
}

void CStorageManagerDlg2::OnRemoveButton() { OnRemove(); }

void CStorageManagerDlg2::OnRemove() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_used.size())) return;
    // A copy, because the message box runs its own message loop and a refresh during it would
    // replace the elements of m_used.
    const tagDiskInfo d = m_used[static_cast<size_t>(m_nSelected)];
    CString question;
    question.Format("%s %s?", Loaded(IDS_REMOVE_STORAGE).GetString(), d.DiskName);
    if (::MessageBox(GetSafeHwnd(), question, theWindowTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // The result is kept so that the page is refreshed either way, while the NVR is told only of a
    // deletion that took place.
    const bool removed = DeleteDiskRow(SetupDb(), d.DiskID);
    // If the drive is still attached, the sync in here inserts a new row for it that is not in
    // use, so it leaves this list but can be added again.
    Refresh();
    if (removed && theMainFrame) theMainFrame->NotifySetupChanged(NVR_CHANGE_STORAGE, 0, 0);
}

// Saves the overwrite setting, and returns false if the user backs out of the warning or the write
// fails; in both cases nothing is announced and the page's OnOK is not run.
bool CStorageManagerDlg2::Apply() {
    if (m_totals.noneAllocated &&
        ::MessageBox(GetSafeHwnd(), Loaded(IDS_NO_DISK_ALLOCATED), theWindowTitle, MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
        return false;
    tagDeleteStorageInfo stored{};
    // Decides between update and insert. When no row is found, stored keeps its zeros and its ID
    // is not used.
    const bool exists = LoadDeleteStorage(&stored);
    if (!WriteDeleteStorage(FromControls(), exists, stored.DeleteStorageID)) {
        ::MessageBox(GetSafeHwnd(), Loaded(IDS_STORAGE_NOT_SAVED), theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (theMainFrame) theMainFrame->NotifySetupChanged(NVR_CHANGE_STORAGE, 0, 0);
    CPropertyPage::OnOK();
    return true;
}

void CStorageManagerDlg2::OnApplyButton() { Apply(); }
