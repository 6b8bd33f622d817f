/*
 * Runs the dialog in which a drive is picked from a hard disk list or a network list and a share
 * of it is given to recording. Reload fills m_drives through SyncDiskRows, and both lists hold
 * only a row count and fetch their cells from OnGetCellInfo, which finds the drive through
 * DriveOf. A click fills the size fields, and OnApply stores the size and notifies the main frame.
 * The tool buttons run a Windows tool, then select the matching tab and reload. Sizes are kept in
 * MB and shown in GB, 1024 to one.
 */
#include <quorlan/StorageDialog.h>

#include <quorlan/MainFrame.h>
#include <quorlan/NetworkPage.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/Storage.h>
#include <quorlan/StoragePage.h>
#include <quorlan/UserPages.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <mfc/tabctrl.h>
#include <mfc/winuser.h>
#include <win/time.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace zyv::res;

CQuorlanApp* App() { return GetQuorlanApp(); }
CADODataBase* SetupDb() { return App() ? App()->m_data.Setup() : nullptr; }

CString Loaded(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

void Register() {
    // Static because Register is handed its address, which has to outlive this call.
    static const Source source = {
        {{IDS_HARD_DISK_TAB, "Hard Disk"}, {IDS_NAS_TAB, "NAS"}, {IDS_CAPACITY_COLUMN, "Capacity"},
         {IDS_STORAGE_SIZE_NOT_SAVED, "The storage size could not be saved, so the NVR was not told of a change."}},
        {{IDD_STORAGE_ADD_EDIT,
          "Add/Edit Storage",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          380,
          250,
          "MS Shell Dlg",
          8,
          {Control("", IDC_SAE_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 366, 130),
           Control("", IDC_SAE_LOCAL_LIST, WC_LISTVIEW,
                   WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 13, 24, 354,
                   90),
           Control("", IDC_SAE_NAS_LIST, WC_LISTVIEW,
                   WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 13, 24, 354,
                   90),
           PushButton("Local disk management", IDC_SAE_DISK_MANAGEMENT, 187, 118, 100, 14),
           PushButton("iSCSI Initiator", IDC_SAE_ISCSI, 291, 118, 76, 14),
           PushButton("Map Network Drive...", IDC_SAE_MAP_DRIVE, 267, 118, 100, 14),
           GroupBox("Storage for selected drive", IDC_SAE_GROUP, 7, 142, 366, 78),
           LText("", IDC_SAE_DRIVE, 15, 156, 170, 10),
           LText("", IDC_SAE_AVAILABLE, 190, 156, 170, 10),
           RadioButton("Largest size", IDC_SAE_LARGEST, 15, 176, 80, 10),
           EditText(IDC_SAE_SIZE, 100, 174, 60, 12, ES_READONLY | ES_NUMBER),
           LText("GB", IDC_STATIC, 164, 176, 20, 10),
           PushButton("Apply", IDC_SAE_APPLY, 317, 198, 50, 14),
           DefPushButton("OK", IDOK, 323, 228, 50, 14)}}}};
    // The constructor calls this for every dialog object, and the flag keeps the table from being
    // registered twice.
    static bool done = false;
    if (!done) zyv::res::Register(&source);
    done = true;
}

// A drive's picture: a disk box, with a network cable for a network drive.
void DrawDrive(CDC& dc, int index) {
    CBrush body(RGB(150, 156, 166));
    CBrush* old = dc.SelectObject(&body);
    dc.RoundRect(1, 4, 16, 13, 3, 3);
    dc.SelectObject(old);
    dc.FillSolidRect(11, 8, 3, 2, RGB(60, 200, 80));
    if (index == 1) {
        dc.FillSolidRect(7, 13, 3, 3, RGB(70, 110, 170));
        dc.FillSolidRect(2, 15, 13, 2, RGB(70, 110, 170));
    }
}

// Keeps a sum of free and used space from exceeding the size of the drive itself.
long long Limited(long long value, const tagDiskInfo& d) { return std::min<long long>(value, d.TotalSize); }

}  // namespace

// With no FreeSpace recorded, the answer comes from the drive: FreeSize 50000 plus UsedSize 10000
// is 60000, cut to 55000 if that is the TotalSize. With both FreeSpace and AllocatedSpace set,
// those two and UsedSize are added instead. FreeSpace without an allocation gives -1, meaning not
// known. The sums are widened first because LONG has 32 bits.
long long StorageSpaceAvailable(const tagDiskInfo& d) {
    if (d.FreeSpace == 0) return Limited(static_cast<long long>(d.FreeSize) + d.UsedSize, d);
    if (d.AllocatedSpace != 0)
        return Limited(static_cast<long long>(d.FreeSpace) + d.AllocatedSpace + d.UsedSize, d);
    return -1;
}

// Turns the "not known" result of -1 into 0, so that the size field gets a usable number.
long long StorageLargestSize(const tagDiskInfo& d) {
    const long long v = StorageSpaceAvailable(d);
    return v < 0 ? 0 : v;
}

BEGIN_MESSAGE_MAP(CStorageAddEditDlg, CDialog)
ON_WM_DESTROY()
ON_MESSAGE(WM_STORAGE_ENABLESIZE, OnEnableSize)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnGetCellInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnCellClick)
ON_MESSAGE(WM_CELLLIST_DBLCLICK, OnCellClick)
ON_NOTIFY(TCN_SELCHANGE, IDC_SAE_TAB, OnTabChange)
ON_BN_CLICKED(IDC_SAE_APPLY, OnApply)
ON_BN_CLICKED(IDC_SAE_LARGEST, OnLargest)
ON_BN_CLICKED(IDC_SAE_MAP_DRIVE, OnMapDrive)
ON_BN_CLICKED(IDC_SAE_DISK_MANAGEMENT, OnDiskManagement)
ON_BN_CLICKED(IDC_SAE_ISCSI, OnIscsi)
END_MESSAGE_MAP()

CStorageAddEditDlg::CStorageAddEditDlg() : CDialog(IDD_STORAGE_ADD_EDIT) { Register(); }

BOOL CStorageAddEditDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWinApp* app = AfxGetApp()) {
        HICON icon = app->LoadIcon(IDI_PROGRAM);
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    m_tab.SubclassDlgItem(IDC_SAE_TAB, this);
    m_tab.InsertItem(0, Loaded(IDS_HARD_DISK_TAB));
    m_tab.InsertItem(1, Loaded(IDS_NAS_TAB));
    if (App()) App()->RefreshDriveList();
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    // The image lists must exist before the loop below attaches m_images to both list controls.
    // m_selImages has the highlight colour behind the same pictures and is handed over cell by
    // cell in OnGetCellInfo.
    MakeDrawnImages(m_images, 17, theListBackColour[0], 2, DrawDrive);
    MakeDrawnImages(m_selImages, 17, ::GetSysColor(COLOR_HIGHLIGHT), 2, DrawDrive);
    MakeFont(m_font, FW_NORMAL);
    MakeFont(m_groupFont, FW_SEMIBOLD);
    for (CCellListCtrl* l : {&m_listLocal, &m_listNetwork}) {
        l->SubclassDlgItem(l == &m_listLocal ? IDC_SAE_LOCAL_LIST : IDC_SAE_NAS_LIST, this);
        l->SetImageList(&m_images, LVSIL_SMALL);
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
        l->InsertColumn(0, Loaded(IDS_DRIVE_COLUMN), LVCFMT_CENTER, 100);
        l->InsertColumn(1, Loaded(IDS_VOLUME_COLUMN), LVCFMT_LEFT, 174);
        l->InsertColumn(2, Loaded(IDS_CAPACITY_COLUMN), LVCFMT_RIGHT, 110);
        l->InsertColumn(3, Loaded(IDS_ALLOCATED_COLUMN), LVCFMT_RIGHT, 110);
        l->EnableToolTips(TRUE);
        l->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
        l->SetBkColor(window);
    }
    SetDlgItemText(IDC_SAE_DRIVE, "");
    SetDlgItemText(IDC_SAE_AVAILABLE, "");
    if (CWnd* g = GetDlgItem(IDC_SAE_GROUP))
        g->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_groupFont)), TRUE);
    // Apply stays off until OnEnableSize runs, which OnCellClick triggers for a usable drive.
    if (CWnd* w = GetDlgItem(IDC_SAE_APPLY)) w->EnableWindow(FALSE);
    // The tab is set before the reload because Reload ends with SelectedDrive, which depends on
    // m_nTab.
    ShowTab(1);
    Reload();
    return TRUE;
}

void CStorageAddEditDlg::OnDestroy() {
    m_drives.clear();
    CDialog::OnDestroy();
}

// Tabs are numbered from 1 here and from 0 in the control, so tab 2 is item 1. Setting the item
// from code sends no TCN_SELCHANGE, so this does not lead back into OnTabChange. Both lists occupy
// the same rectangle, which is why one is hidden whenever the other is shown.
void CStorageAddEditDlg::ShowTab(int tab) {
    m_nTab = tab;
    if (m_tab.GetSafeHwnd() && m_tab.GetCurSel() != tab - 1) m_tab.SetCurSel(tab - 1);
    const bool local = tab == 1;
    for (UINT id : {IDC_SAE_LOCAL_LIST, IDC_SAE_DISK_MANAGEMENT, IDC_SAE_ISCSI})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(local ? SW_SHOW : SW_HIDE);
    for (UINT id : {IDC_SAE_NAS_LIST, IDC_SAE_MAP_DRIVE})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(local ? SW_HIDE : SW_SHOW);
}

void CStorageAddEditDlg::EnableSize(BOOL enable) {
    for (UINT id : {IDC_SAE_LARGEST, IDC_SAE_SIZE})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

void CStorageAddEditDlg::Reload() {
    m_drives.clear();
    const bool hadLocal = m_nSelectedLocal != -1;
    // The selections are row numbers into the drives being replaced, so they may not survive the
    // reload.
    m_nSelectedLocal = m_nSelectedNetwork = -1;
    if (hadLocal) SendMessage(WM_STORAGE_ENABLESIZE);
    if (App()) App()->RefreshDriveList();
    SyncOptions options;
    options.addEditForm = true;
    // The flag lives in the main frame and so outlasts this dialog; without a main frame the
    // recorded sizes are read on each reload.
    options.recordedSizesRead = theMainFrame ? &theMainFrame->m_bRecordedSizesRead : nullptr;
    options.files = App() ? App()->m_data.Files() : nullptr;
    if (App()) SyncDiskRows(SetupDb(), _NVRInfo.NVRID, App()->m_drives, m_drives, &options);
    m_nLocalCount = options.localCount;
    m_nNetworkCount = options.networkCount;
    // The counts come from the same type test that DriveOf applies, and must stay so, or the lists
    // would ask for rows that DriveOf cannot find.
    m_listLocal.SetItemCount(m_nLocalCount);
    m_listNetwork.SetItemCount(m_nNetworkCount);
    // Both selections were dropped above, so this greys the size controls until the next click.
    EnableSize(SelectedDrive() != nullptr);
}

// Maps a row of one list to its drive by counting only drives of that list's type. With fixed C:,
// network Z: and fixed E:, row 1 of tab 1 is E:, since Z: fails the type test and does not advance
// n. The pointer leads into m_drives and is invalid once Reload has run.
const tagDiskInfo* CStorageAddEditDlg::DriveOf(int tab, int row) const {
    if (row < 0) return nullptr;
    const LONG type = tab == 1 ? DISK_TYPE_FIXED : DISK_TYPE_NETWORK;
    int n = 0;
    for (const tagDiskInfo& d : m_drives)
        if (d.DiskType == type && n++ == row) return &d;
    return nullptr;
}

const tagDiskInfo* CStorageAddEditDlg::SelectedDrive() const {
    return DriveOf(m_nTab, m_nTab == 1 ? m_nSelectedLocal : m_nSelectedNetwork);
}

// Unlike EnableSize alone, this message also turns Apply on.
LRESULT CStorageAddEditDlg::OnEnableSize(WPARAM, LPARAM) {
    EnableSize(TRUE);
    if (CWnd* w = GetDlgItem(IDC_SAE_APPLY)) w->EnableWindow(TRUE);
    return 0;
}

LRESULT CStorageAddEditDlg::OnGetCellInfo(WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<CListCellInfo*>(lParam);
    // The sender is identified by its window handle rather than by m_nTab, so a hidden list also
    // gets its own drives.
    const bool local = static_cast<uint32_t>(wParam) == HwndToValue(m_listLocal.GetSafeHwnd());
    const tagDiskInfo* d = DriveOf(local ? 1 : 2, c->GetItem());
    if (!d) return 0;
    switch (c->GetSubItem()) {
    case 0: c->m_strText = d->DiskName; break;
    case 1:
        c->m_strText = d->VolumeName;
        c->m_nImage = d->DiskType == DISK_TYPE_NETWORK ? 1 : 0;
        c->m_pSelImageList = &m_selImages;
        c->m_bImageNoSelection = TRUE;
        break;
    case 2: c->m_strText.Format("%.2f GB", static_cast<double>(d->TotalSize) / 1024.0); break;
    case 3:
        // A drive with no allocation leaves the cell empty instead of showing "0.00 GB".
        if (d->AllocatedSpace != 0) c->m_strText.Format("%.2f GB", static_cast<double>(d->AllocatedSpace) / 1024.0);
        break;
    default: break;
    }
    c->m_strToolTip = c->m_strText;
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT), highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    c->m_clrText = ::GetSysColor(COLOR_WINDOWTEXT);
    c->m_clrBack = ::GetSysColor(COLOR_WINDOW);
    c->m_clrHotText = highlightText;
    c->m_clrSelText = highlightText;
    c->m_clrSelBack = highlight;
    c->m_clrSelBackNoFocus = highlight;
    c->m_clrFocusText = highlightText;
    c->m_clrFocusBack = highlight;
    return 0;
}

// The row goes into the selection of the current tab, so each tab remembers its own choice when
// the user switches.
LRESULT CStorageAddEditDlg::OnCellClick(WPARAM, LPARAM lParam) {
    const int row = reinterpret_cast<CELLLIST_CLICKINFO*>(lParam)->nItem;
    (m_nTab == 1 ? m_nSelectedLocal : m_nSelectedNetwork) = row;
    const tagDiskInfo* d = SelectedDrive();
    if (!d) return 0;
    if (m_nTab == 1 && CString(d->DiskName).CompareNoCase("D:") == 0) {
        // The recorder's own data drive is never given to the storage here.
        EnableSize(FALSE);
        if (CWnd* w = GetDlgItem(IDC_SAE_APPLY)) w->EnableWindow(FALSE);
        return 0;
    }
    SendMessage(WM_STORAGE_ENABLESIZE);
    CString text;
    text.Format("%s[%s]", d->DiskName, d->VolumeName);
    SetDlgItemText(IDC_SAE_DRIVE, text);
    const long long available = StorageSpaceAvailable(*d);
    text.Empty();
    // Whole gigabytes, rounded down: 51711 shows as "50 GB". A result of -1 leaves the text blank.
    if (available >= 0) text.Format("%d GB", static_cast<int>(available / 1024));
    SetDlgItemText(IDC_SAE_AVAILABLE, text);
    // A drive with both an allocation and free space shows its allocation, 20480 as "20"; any
    // other is offered the largest size.
    if (d->AllocatedSpace != 0 && d->FreeSpace != 0) {
        text.Format("%d", static_cast<int>(d->AllocatedSpace / 1024));
        SetDlgItemText(IDC_SAE_SIZE, text);
    } else {
        OnLargest();
    }
    return 0;
}

// Serves the radio button and OnCellClick alike. Rounding down keeps the offer within the space
// available: 51711 gives "50", which OnApply turns back into 51200.
void CStorageAddEditDlg::OnLargest() {
    if (const tagDiskInfo* d = SelectedDrive()) {
        CString text;
        text.Format("%d", static_cast<int>(StorageLargestSize(*d) / 1024));
        SetDlgItemText(IDC_SAE_SIZE, text);
    }
    CheckDlgButton(IDC_SAE_LARGEST, BST_CHECKED);
}

void CStorageAddEditDlg::OnApply() {
    UpdateData(TRUE);
    const tagDiskInfo* d = SelectedDrive();
    if (!d) return;
    if (LoadDiskRow(SetupDb(), d->NVRID, d->VolumeSerialNumber, &m_row)) {
        // The change is made on a copy, so m_drives still matches the database if the update
        // fails.
        tagDiskInfo row = *d;
        // The key is taken from the row just read, not from the list, which may date from an
        // earlier sync.
        row.DiskID = m_row.DiskID;
        row.DiskUse = 1;
        CString size;
        GetDlgItemText(IDC_SAE_SIZE, size);
        row.AllocatedSpace = static_cast<LONG>(std::atoi(size) * 1024);
        row.FreeSpace = 0;
        if (!UpdateDiskRow(SetupDb(), row.DiskID, row)) {
            // Said so, and the NVR is not told of a change that was not made.
            ::MessageBox(GetSafeHwnd(), Loaded(IDS_STORAGE_SIZE_NOT_SAVED), theWindowTitle, MB_OK | MB_ICONWARNING);
            return;
        }
        // The list shows what is now stored.
        for (tagDiskInfo& e : m_drives)
            if (&e == d) e = row;
    }
    CCellListCtrl& list = m_nTab == 1 ? m_listLocal : m_listNetwork;
    // The count is unchanged; setting it and invalidating makes the list fetch its cells again.
    list.SetItemCount(m_nTab == 1 ? m_nLocalCount : m_nNetworkCount);
    list.Invalidate();
    if (theMainFrame) theMainFrame->NotifySetupChanged(NVR_CHANGE_STORAGE, 0, 0);
}

void CStorageAddEditDlg::OnTabChange(NMHDR*, LRESULT* pResult) {
    const int tab = m_tab.GetCurSel() + 1;
    if (tab != m_nTab) {
        ShowTab(tab);
        // The size controls follow the remembered selection of the tab just opened.
        EnableSize((tab == 1 ? m_nSelectedLocal : m_nSelectedNetwork) != -1);
    }
    *pResult = 0;
}

// Starts a tool and returns once its process has ended. If the tool does not start, the result is
// false and the dialog was never disabled.
bool CStorageAddEditDlg::RunTool(const char* item) {
    HANDLE process = StartControlPanelItem(item);
    if (!process) return false;
    // The dialog stays modal (its input off) and keeps drawing while the
    // tool runs.
    EnableWindow(FALSE);
    while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT) zyv::PumpUiEvents();
    // The process handle belongs to this function, and input is restored only after the wait is
    // over.
    CloseHandle(process);
    EnableWindow(TRUE);
    return true;
}

void CStorageAddEditDlg::OnDiskManagement() {
    // mmc.exe is the host process of diskmgmt.msc, so a console that is already open is closed
    // before a new one is started.
    TerminateProcessByName("mmc.exe");
    const DWORD until = GetTickCount() + 500;
    // The signed difference keeps working when the tick count wraps: with until at 0x64 and the
    // clock at 0xFFFFFF00 it is 356, where a plain comparison would end the wait at once.
    while (static_cast<int>(until - GetTickCount()) > 0) {
        zyv::PumpUiEvents();
        Sleep(10);
    }
    RunTool("diskmgmt.msc");
    // Runs even if the tool could not be started, since the result of RunTool is not used.
    ShowTab(1);
    Reload();
}

void CStorageAddEditDlg::OnIscsi() {
    // The disk management step that follows also selects the hard disk tab and reloads, so neither
    // is done here.
    RunTool("iscsicpl.cpl");
    OnDiskManagement();
}

void CStorageAddEditDlg::OnMapDrive() {
    RunTool("WNetConnectionDialog");
    // A mapped drive is of the network type and so appears in the second list.
    ShowTab(2);
    Reload();
}
