// The screen layout manager.
#include <admin/DialogScreenLayoutManager.h>
#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutProperty.h>

#include "AdminUi.h"

#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <cstring>
#include <memory>

// Runs the modal list of the logged-in user's screen layouts. ReloadLayouts fills Layouts from the
// database, the list control fetches its cell texts from there through OnGetItemData, and Selected
// holds the index that the edit, properties and delete handlers work on, with -1 for no selection.
// Those handlers check the chosen row against the database before they act, because it may have
// changed since the list was read. LayoutSaved brings a stored layout back into Layouts. Opening a
// layout also needs a camera to show: an administrator is judged by the device cache, other users
// by their camera access.
bool HasLayoutCameras() {
    return _UserInfo.UserGroupID == kAdministratorsGroupID ? !_DeviceCache.empty() : !_CameraAccess.empty();
}

BEGIN_MESSAGE_MAP(CDialogScreenLayoutManager, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDOK, OnCloseButton)
ON_BN_CLICKED(IDC_SLM_ADD, OnAdd)
ON_BN_CLICKED(IDC_SLM_EDIT, OnEdit)
ON_BN_CLICKED(IDC_SLM_DELETE, OnDelete)
ON_BN_CLICKED(IDC_SLM_PROPERTIES, OnProperties)
ON_MESSAGE(WM_UPDATELAYOUTBUTTONS, OnUpdateButtons)
ON_MESSAGE(WM_EDITSELECTEDLAYOUT, OnEditSelected)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListActivate)
END_MESSAGE_MAP()

CDialogScreenLayoutManager::CDialogScreenLayoutManager(CWnd* pParent) : CDialog(IDD, pParent) {}

// A window that is still alive is destroyed here, while the members exist. OnDestroy uses m_list
// and Columns, so it has to run before they are gone.
CDialogScreenLayoutManager::~CDialogScreenLayoutManager() {
    if (m_hWnd) DestroyWindow();
}

BOOL CDialogScreenLayoutManager::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    // Without a database nothing fills Columns, and InsertColumn below would otherwise read
    // indeterminate titles and widths.
    std::memset(Columns, 0, sizeof Columns);
    if (CDatabase* db = shell::SetupDb()) {
        const admin::StoreResult r = admin::LoadListColumns(*db, admin::LayoutColumnList::Layouts, Columns);
        admin::ShowStoreFailure(r, IDS_SL_NO_LAYOUT_LIST);
    }
    admin::MakeIconList(m_images, IDI_SL_LAYOUT);
    admin::MakeIconList(m_selectedImages, IDI_SL_LAYOUT);
    // The icons are painted against these colours, so one set blends into a normal row and the
    // other into a highlighted one.
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_selectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    admin::MakeDialogFont(m_font, FW_NORMAL);
    // Subclassing attaches m_list to the control of the dialog template. The calls on m_list below
    // need that window, so they have to follow it.
    m_list.SubclassDlgItem(IDC_SLM_LIST, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, Columns[i].Title, LVCFMT_LEFT, Columns[i].Width);
    m_list.EnableToolTips(TRUE);
    // The control keeps the font handle without owning it, so m_font is a member that lives as
    // long as the dialog.
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    SendMessage(WM_UPDATELAYOUTBUTTONS);
    if (_pMainFrame) {
        // The main frame holds a plain pointer to this dialog from here on; OnDestroy takes it
        // back.
        _pMainFrame->m_pScreenLayoutManager = this;
        _pMainFrame->ReloadEventDevices();
    }
    ReloadLayouts();
    return TRUE;
}

// The old rows are dropped before the database is opened, so a failed connection leaves an empty
// list and not outdated entries.
void CDialogScreenLayoutManager::ReloadLayouts() {
    Layouts.clear();
    RefreshList();
    // The selection is tested while Layouts is empty, so an index into the old rows is not carried
    // over to the new ones.
    if (!SelectedValid()) {
        Selected = -1;
        SendMessage(WM_UPDATELAYOUTBUTTONS);
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // A failed read is reported but does not return: the RefreshList below still matches the row
    // count to whatever Layouts now holds.
    if (!admin::LoadScreenLayouts(*db, _UserInfo.UserID, Layouts)) shell::ShowStringBox(IDS_UG_NO_ODBC);
    RefreshList();
}

// Hands over the row count alone; the texts are asked for later through OnGetItemData. Call it
// after a change to the size of Layouts, or the list goes on asking for the old number of rows.
void CDialogScreenLayoutManager::RefreshList() {
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(Layouts.size()));
}

LRESULT CDialogScreenLayoutManager::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    // The control may ask for a row that has just been removed. Such a cell keeps its colours and
    // gets no text.
    if (row < 0 || row >= static_cast<int>(Layouts.size())) return 0;
    const admin::tagScreenLayoutInfo& l = Layouts[static_cast<size_t>(row)];
    switch (cell->GetSubItem()) {
    case 0:
        cell->m_text = l.Name;
        cell->m_image.m_imageID = 0;
        // The cell receives the addresses of member image lists, so they must outlive the drawing.
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
        break;
    case 1: cell->m_text = l.Description; break;
    default: break;
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

LRESULT CDialogScreenLayoutManager::OnListClick(WPARAM, LPARAM lParam) {
    if (!lParam) return 0;
    // The message carries a pointer to the row number. With three layouts, row 2 gives Selected =
    // 2, while row 3 or -1 gives -1 and so clears the selection.
    const int row = *reinterpret_cast<const int*>(lParam);
    Selected = row >= 0 && row < static_cast<int>(Layouts.size()) ? row : -1;
    SendMessage(WM_UPDATELAYOUTBUTTONS);
    return 0;
}

// The click is handled first, so that the editor opens on the row that was double-clicked and not
// on an earlier selection. SendMessage comes back after OnEdit has finished, which includes the
// whole run of the modal editor.
LRESULT CDialogScreenLayoutManager::OnListActivate(WPARAM wParam, LPARAM lParam) {
    OnListClick(wParam, lParam);
    if (SelectedValid()) SendMessage(WM_EDITSELECTEDLAYOUT);
    return 0;
}

LRESULT CDialogScreenLayoutManager::OnUpdateButtons(WPARAM, LPARAM) {
    const bool on = SelectedValid();
    for (UINT id : {IDC_SLM_EDIT, IDC_SLM_DELETE, IDC_SLM_PROPERTIES})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    return 0;
}

LRESULT CDialogScreenLayoutManager::OnEditSelected(WPARAM, LPARAM) {
    OnEdit();
    return 0;
}

HCURSOR CDialogScreenLayoutManager::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG)));
}

void CDialogScreenLayoutManager::OnCloseButton() { EndDialog(IDOK); }

void CDialogScreenLayoutManager::OnDestroy() {
    if (m_list.GetSafeHwnd()) {
        // WM_DESTROY reaches a parent before its child windows are destroyed, so the widths the
        // user has dragged can still be read here.
        for (int i = 0; i < 2; ++i) Columns[i].Width = m_list.GetColumnWidth(i);
        if (CDatabase* db = shell::SetupDb()) {
            const admin::StoreResult r = admin::SaveListColumns(*db, admin::LayoutColumnList::Layouts, Columns);
            admin::ShowStoreFailure(r, IDS_SL_NO_LAYOUT_LIST);
        }
    }
    // Preview connections the editor left behind end with the manager.
    if (_pMainFrame) {
        // The pointer is cleared if it still names this dialog; another manager that has
        // registered since keeps its entry.
        if (_pMainFrame->m_pScreenLayoutManager == this) _pMainFrame->m_pScreenLayoutManager = nullptr;
        _pMainFrame->CloseAllDeviceConnections();
    }
    CDialog::OnDestroy();
}

// Looks the row up by the id, owner and name that the list holds. Without a database connection
// the answer is also false, which makes the callers stop.
bool CDialogScreenLayoutManager::LayoutExists(const admin::tagScreenLayoutInfo& l) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    const admin::StoreResult r = admin::FindScreenLayout(*db, l.ScreenLayoutID, l.UserID, l.Name);
    admin::ShowStoreFailure(r, IDS_SL_NOT_FOUND);
    return r == admin::StoreResult::Stored;
}

// The checks shared by OnEdit and OnProperties. The settings are reloaded first, because the owner
// and camera checks after it read the user record and the caches.
bool CDialogScreenLayoutManager::PrepareOpen(const admin::tagScreenLayoutInfo& l) {
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->ReloadUserSettings(FALSE, FALSE, FALSE)) {
        // Posted and not sent, so this handler and the one that called it return before the main
        // window starts to close.
        if (AfxGetMainWnd()) AfxGetMainWnd()->PostMessage(WM_CLOSE);
        return false;
    }
    if (l.UserID != _UserInfo.UserID) {
        admin::Warn(this, IDS_SL_WRONG_OWNER);
        return false;
    }
    if (!LayoutExists(l)) return false;
    if (!HasLayoutCameras()) {
        admin::Warn(this, IDS_SL_NO_DEVICE);
        return false;
    }
    return true;
}

// There is no stored layout to check yet, so just the settings reload and the camera test of
// PrepareOpen are repeated here.
void CDialogScreenLayoutManager::OnAdd() {
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->ReloadUserSettings(FALSE, FALSE, FALSE)) {
        if (AfxGetMainWnd()) AfxGetMainWnd()->PostMessage(WM_CLOSE);
        return;
    }
    if (!HasLayoutCameras()) {
        admin::Warn(this, IDS_SL_NO_DEVICE);
        return;
    }
    auto dlg = std::make_unique<CDialogAddScreenLayout>(this);
    dlg->SetOwnerWnd(this);
    dlg->SetEditMode(FALSE);
    dlg->DoModal();
}

// An added layout goes to the end of the list. A changed one is found by ScreenLayoutID and not by
// Selected, so it lands in the right row even if the selection has moved; an unknown id changes
// nothing.
void CDialogScreenLayoutManager::LayoutSaved(const admin::tagScreenLayoutInfo& layout, bool added) {
    if (added) {
        Layouts.push_back(layout);
    } else {
        for (admin::tagScreenLayoutInfo& l : Layouts)
            if (l.ScreenLayoutID == layout.ScreenLayoutID) l = layout;
    }
    RefreshList();
    // An edit leaves the row count as it was, so a repaint is requested to make the list fetch the
    // new texts.
    if (m_list.GetSafeHwnd()) m_list.Invalidate();
}

void CDialogScreenLayoutManager::OnEdit() {
    if (!SelectedValid()) return;
    // A copy and not a reference: the modal dialog runs a message loop, and LayoutSaved or
    // ReloadLayouts may change the vector in the meantime.
    const admin::tagScreenLayoutInfo l = Layouts[static_cast<size_t>(Selected)];
    if (!PrepareOpen(l)) return;
    auto dlg = std::make_unique<CDialogAddScreenLayout>(this);
    dlg->SetOwnerWnd(this);
    dlg->SetEditMode(TRUE);
    dlg->SetLayout(l);
    dlg->DoModal();
}

void CDialogScreenLayoutManager::OnProperties() {
    if (!SelectedValid()) return;
    const admin::tagScreenLayoutInfo l = Layouts[static_cast<size_t>(Selected)];
    if (!PrepareOpen(l)) return;
    auto dlg = std::make_unique<CDialogScreenLayoutProperty>(this);
    dlg->SetLayout(this, l);
    dlg->DoModal();
}

void CDialogScreenLayoutManager::OnDelete() {
    if (!SelectedValid()) return;
    const admin::tagScreenLayoutInfo l = Layouts[static_cast<size_t>(Selected)];
    if (!LayoutExists(l)) return;
    // The name goes in as an argument of the format, never as the format.
    CString text;
    text.Format(admin::LoadText(IDS_SL_CONFIRM_DELETE), l.Name);
    if (::MessageBox(m_hWnd, text, _strAppTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    const admin::StoreResult r = admin::DeleteScreenLayout(*db, l.ScreenLayoutID, l.UserID, l.Name);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_SL_NOT_FOUND);
        return;
    }
    // The row leaves the list after the database has confirmed the deletion. Selected keeps its
    // number, so the next layout moves into it: of three layouts with Selected = 1, the former
    // third is now selected. Deleting the last one leaves index 2 with two rows, so the selection
    // is cleared and the buttons are updated.
    Layouts.erase(Layouts.begin() + Selected);
    RefreshList();
    if (!SelectedValid()) {
        Selected = -1;
        SendMessage(WM_UPDATELAYOUTBUTTONS);
    }
}
