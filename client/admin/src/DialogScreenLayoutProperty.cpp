// The screen layout property dialog.
#include <admin/DialogScreenLayoutProperty.h>

#include "AdminUi.h"

#include <shell/UserCache.h>

#include <cstring>

// Shows the properties of one saved layout on two tab pages, the general data and the list of its
// screens. The caller hands the layout over with SetLayout before DoModal; OnInitDialog then reads
// the row and its screens again from the database into m_layout and m_screens. ShowPage switches
// between the pages by showing and hiding controls of the same dialog. The screen list gets its
// texts on demand from m_screens through OnGetItemData, and its column widths are stored when the
// dialog is destroyed.
BEGIN_MESSAGE_MAP(CDialogScreenLayoutProperty, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_NOTIFY(TCN_SELCHANGE, IDC_SLP_TAB, OnTabChanged)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
END_MESSAGE_MAP()

CDialogScreenLayoutProperty::CDialogScreenLayoutProperty(CWnd* pParent) : CDialog(IDD, pParent) {}

// Must run before DoModal, since OnInitDialog looks the layout up by these values. The layout is
// copied, so the caller's record may change or go away afterwards.
void CDialogScreenLayoutProperty::SetLayout(CDialogScreenLayoutManager* pManager,
                                            const admin::tagScreenLayoutInfo& layout) {
    m_pManager = pManager;
    m_layout = layout;
}

BOOL CDialogScreenLayoutProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    m_tab.SubclassDlgItem(IDC_SLP_TAB, this);
    m_tab.InsertItem(0, admin::LoadText(IDS_SL_GENERAL_TAB));
    m_tab.InsertItem(1, admin::LoadText(IDS_SL_SCREENS_TAB));
    // Keeps titles and widths defined for InsertColumn when there is no database to load them
    // from.
    std::memset(Columns, 0, sizeof Columns);
    CDatabase* db = shell::SetupDb();
    if (db) {
        const admin::StoreResult r = admin::LoadListColumns(*db, admin::LayoutColumnList::Screens, Columns);
        admin::ShowStoreFailure(r, IDS_SL_NO_SCREEN_LIST);
    }
    admin::MakeIconList(m_images, IDI_SL_CAMERA);
    admin::MakeIconList(m_selectedImages, IDI_SL_CAMERA);
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_selectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    admin::MakeDialogFont(m_font, FW_NORMAL);
    // The list calls that follow need the window that this attaches.
    m_list.SubclassDlgItem(IDC_SLP_LIST, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, Columns[i].Title, LVCFMT_LEFT, Columns[i].Width);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    ShowPage(1);

    // The row and its screens as they stand now, named from the device list.
    m_screens.clear();
    if (db) {
        // The row is read into a separate record, so a failed read leaves m_layout as the caller
        // passed it. The general page then still shows that data, while the screen list stays
        // empty.
        admin::tagScreenLayoutInfo read{};
        const admin::StoreResult r =
            admin::LoadScreenLayout(*db, m_layout.ScreenLayoutID, m_layout.UserID, m_layout.Name, read);
        admin::ShowStoreFailure(r, IDS_SL_NOT_FOUND);
        if (r == admin::StoreResult::Stored) {
            m_layout = read;
            admin::LoadScreenRows(*db, m_layout.ScreenLayoutID, _DeviceCache, m_screens);
        }
    }
    SetDlgItemText(IDC_SLP_NAME, m_layout.Name);
    SetDlgItemText(IDC_SLP_DESCRIPTION, m_layout.Description);
    CString count;
    count.Format("%d", m_layout.ScreenType);
    SetDlgItemText(IDC_SLP_SCREENS, count);
    // Set after m_screens is filled, because the list asks OnGetItemData for as many rows as it is
    // told here.
    m_list.SetItemCount(static_cast<int>(m_screens.size()));
    return TRUE;
}

// Pages count from 1. Another number leaves the visible page and m_nPage unchanged.
void CDialogScreenLayoutProperty::ShowPage(int nPage) {
    if (nPage != 1 && nPage != 2) return;
    m_nPage = nPage;
    auto show = [&](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    for (UINT id : {IDC_SLP_ICON, IDC_SLP_NAME, IDC_SLP_LINE, IDC_SLP_DESCRIPTION_LABEL, IDC_SLP_DESCRIPTION,
                    IDC_SLP_SCREENS_LABEL, IDC_SLP_SCREENS})
        show(id, nPage == 1);
    show(IDC_SLP_LIST, nPage == 2);
    // The frame is hidden on both pages; the list itself takes part in the switching.
    show(IDC_SLP_LIST_FRAME, false);
}

void CDialogScreenLayoutProperty::OnTabChanged(NMHDR*, LRESULT* pResult) {
    // Tab indexes count from 0 and pages from 1, so tab 1 opens page 2. With no tab selected
    // GetCurSel gives -1, and ShowPage ignores the resulting 0.
    ShowPage(m_tab.GetCurSel() + 1);
    if (pResult) *pResult = 0;
}

LRESULT CDialogScreenLayoutProperty::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    // A row outside m_screens, which OnDestroy empties before the list window goes, gets colours
    // but no text.
    if (row < 0 || row >= static_cast<int>(m_screens.size())) return 0;
    const admin::tagSubScreenLayoutInfo& s = m_screens[static_cast<size_t>(row)];
    if (cell->GetSubItem() == 0) {
        // Screen numbers are stored from 0 and shown from 1, so ScreenNumber 0 appears as 1.
        // GetString is needed because the format takes a plain character pointer.
        cell->m_text.Format("%s %d", admin::LoadText(IDS_SL_SCREEN).GetString(), s.ScreenNumber + 1);
    } else if (cell->GetSubItem() == 1) {
        // Device and camera name are joined with a dot, so a device "Gate" with a camera "North"
        // reads "Gate.North".
        cell->m_text.Format("%s.%s", s.DeviceName, s.CameraName);
        cell->m_image.m_imageID = 0;
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

LRESULT CDialogScreenLayoutProperty::OnListClick(WPARAM, LPARAM lParam) {
    if (lParam) m_nClicked = *reinterpret_cast<const int*>(lParam);
    return 0;
}

HCURSOR CDialogScreenLayoutProperty::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG)));
}

void CDialogScreenLayoutProperty::OnDestroy() {
    m_screens.clear();
    if (m_list.GetSafeHwnd()) {
        // The child list still exists while the parent handles WM_DESTROY, so its widths can be
        // read. The handle test before it covers a dialog whose list was not attached.
        for (int i = 0; i < 2; ++i) Columns[i].Width = m_list.GetColumnWidth(i);
        if (CDatabase* db = shell::SetupDb()) {
            const admin::StoreResult r = admin::SaveListColumns(*db, admin::LayoutColumnList::Screens, Columns);
            admin::ShowStoreFailure(r, IDS_SL_NO_SCREEN_LIST);
        }
    }
    CDialog::OnDestroy();
}
