// The e-mail target (733) and FTP server (731) manager windows: the list of
// every user's rows with the owner's default marked, and the buttons.
#include <alarms/TargetDialogs.h>

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <mfc/commctrl.h>
#include <mfc/menu.h>

#include "AdminUi.h"
#include "DbUse.h"

#include <cstring>

namespace {

// A 17 x 17 list of the two row icons: ordinary, default.
void TargetIcons(CImageList& list, UINT ordinary, UINT def, COLORREF background) {
    // The ordinary icon comes first and the default icon is appended as image 1; OnGetItemData
    // selects them by the numbers 0 and 1.
    admin::MakeIconList(list, ordinary);
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(def))) {
        list.Add(icon);
        ::DestroyIcon(icon);
    }
    // The two lists differ only in this colour: one matches the window background, the other a
    // highlighted row.
    list.SetBkColor(background);
}

void GeneralTab(CDialog& dlg, CTabCtrl& tab, UINT id) {
    tab.SubclassDlgItem(id, &dlg);
    CString t;
    t.LoadString(1011);
    tab.InsertItem(0, t);
}

}  // namespace

// ---- shared --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogTargetManager, CDialog)
ON_WM_DESTROY()
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
END_MESSAGE_MAP()

void CDialogTargetManager::UpdateItemCount() {
    // The list control is told only the number of rows; it asks for their texts through
    // OnGetItemData. Both handle checks let the rows be loaded or changed while no window exists.
    // The button message is sent, not posted, so the buttons are right on return.
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(RowCount());
    if (GetSafeHwnd()) SendMessage(m_ids.updateButtons);
}

BOOL CDialogTargetManager::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    std::memset(m_columns, 0, sizeof m_columns);
    // Has to precede InsertColumn below, which takes the titles and widths from m_columns. The
    // memset before it leaves empty titles and zero widths for columns that are not loaded.
    LoadLayout();
    TargetIcons(m_images, m_ids.ordinaryIcon, m_ids.defaultIcon, GetSysColor(COLOR_WINDOW));
    TargetIcons(m_selectedImages, m_ids.ordinaryIcon, m_ids.defaultIcon, GetSysColor(COLOR_HIGHLIGHT));
    admin::MakeDialogFont(m_font, FW_NORMAL);
    m_list.SubclassDlgItem(m_ids.list, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, m_columns[i].Title, LVCFMT_LEFT, m_columns[i].Width);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    // Disables the row buttons until a row is chosen.
    OnUpdateButtons(0, 0);
    // Comes last, since loading ends in UpdateItemCount, which needs the subclassed list to pass
    // the row count on.
    LoadRows();
    return TRUE;
}

void CDialogTargetManager::OnDestroy() {
    if (m_list.GetSafeHwnd()) {
        // On WM_DESTROY the child windows still exist, so the widths the user dragged can be read
        // here. A list that was never attached is skipped, which keeps the stored layout from
        // being overwritten.
        for (int i = 0; i < 2; ++i) m_columns[i].Width = m_list.GetColumnWidth(i);
        SaveLayout();
    }
    CDialog::OnDestroy();
}

// Adding needs no selection, so its button is not among the three.
LRESULT CDialogTargetManager::OnUpdateButtons(WPARAM, LPARAM) {
    for (UINT id : {m_ids.remove, m_ids.edit, m_ids.properties})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(HasCurrent());
    return 0;
}

LRESULT CDialogTargetManager::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    // The list may ask for a cell that m_vRows no longer has, and CellText indexes without a check
    // of its own. The colours are set before this test, so such a cell is still drawn like the
    // others.
    if (row < 0 || row >= RowCount() || cell->GetSubItem() > 1) return 0;
    cell->m_text = CellText(row, cell->GetSubItem());
    if (cell->GetSubItem() == 0) {
        cell->m_image.m_imageID = RowIsDefault(row) ? 1 : 0;
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
    }
    return 0;
}

LRESULT CDialogTargetManager::OnListClick(WPARAM, LPARAM lParam) {
    if (!lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    // A click below the last row, or an index no longer valid, clears the selection and thereby
    // disables the buttons.
    m_nCurrent = row >= 0 && row < RowCount() ? row : -1;
    SendMessage(m_ids.updateButtons);
    return 0;
}

BOOL CDialogTargetManager::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != m_ids.list || hdr->code != NM_RCLICK) return CDialog::OnNotify(wParam, lParam, pResult);
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lParam);
    if (pResult) *pResult = 0;
    // A right click beside the rows counts as handled: no menu appears and the selection stays.
    if (nm->iItem < 0 || nm->iSubItem < 0 || nm->iItem >= RowCount()) return TRUE;
    // The clicked row becomes the current one before the menu opens, because the menu's commands
    // act on m_nCurrent.
    m_nCurrent = nm->iItem;
    SendMessage(m_ids.updateButtons);
    CMenu menu;
    if (!menu.LoadMenu(m_ids.menu)) return TRUE;
    CMenu* popup = menu.GetSubMenu(0);
    CRect list;
    m_list.GetWindowRect(&list);
    // The click is relative to the list while TrackPopupMenu wants screen coordinates: a list at
    // 200 and a click at 15 open the menu at 215. The dialog is named as the owner, so the chosen
    // command arrives in OnCommand or the message map.
    if (popup) popup->TrackPopupMenu(TPM_RIGHTBUTTON, list.left + nm->ptAction.x, list.top + nm->ptAction.y, this);
    return TRUE;
}

BOOL CDialogTargetManager::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The command id differs between the managers and comes from m_ids, so a static message map in
    // this shared class could not name it. A zero lParam means a menu or accelerator and not a
    // control.
    if (LOWORD(wParam) == m_ids.defaultCommand && lParam == 0) {
        if (HasCurrent()) MakeDefault();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- e-mail targets ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEMailManager, CDialogTargetManager)
ON_BN_CLICKED(IDC_ADD, OnAdd)
ON_BN_CLICKED(IDC_EDIT, OnEditButton)
ON_BN_CLICKED(IDC_REMOVE, OnRemoveButton)
ON_BN_CLICKED(IDC_PROPERTIES, OnProperties)
ON_MESSAGE(WM_UPDATEBUTTONS, OnUpdateButtons)
END_MESSAGE_MAP()

CDialogEMailManager::CDialogEMailManager(CWnd* pParent)
    : CDialogTargetManager(
          IDD, {IDC_LIST, IDC_REMOVE, IDC_EDIT, IDC_PROPERTIES, WM_UPDATEBUTTONS, 246, 696, 331, 696, 32950}, pParent) {
}

CString CDialogEMailManager::CellText(int row, int column) const {
    // The row is not checked here; OnGetItemData has done so. Column 0 is the name, the other one
    // the address.
    const tagEMailInfo& r = m_vRows[static_cast<size_t>(row)];
    return column == 0 ? CString(r.Name) : CString(r.ToAddress);
}
void CDialogEMailManager::LoadLayout() { admin::LoadListColumns<CRSEMailList>(m_columns, 2, m_ids.layoutMissing); }
void CDialogEMailManager::SaveLayout() { admin::SaveListColumns<CRSEMailList>(m_columns, 2, m_ids.layoutMissing); }

void CDialogEMailManager::OnAdd() {
    CDialogAddEMail dlg;
    // The dialog needs its owner before it runs, as its SaveRow appends the new row to this
    // manager's list.
    dlg.SetOwner(this);
    dlg.DoModal();
}

void CDialogEMailManager::OnProperties() {
    // HasCurrent must come first because it guards the index into m_vRows. If the row has gone
    // from the table, TargetRowExists shows the message.
    if (!HasCurrent() || !TargetRowExists(true, m_vRows[m_nCurrent].EMailID)) return;
    CDialogEMailProperty view;
    view.SetOwner(this);
    view.DoModal();
}

// ---- FTP servers -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogFtpManager, CDialogTargetManager)
ON_BN_CLICKED(IDC_ADD, OnAdd)
ON_BN_CLICKED(IDC_EDIT, OnEditButton)
ON_BN_CLICKED(IDC_REMOVE, OnRemoveButton)
ON_BN_CLICKED(IDC_PROPERTIES, OnProperties)
ON_MESSAGE(WM_UPDATEBUTTONS, OnUpdateButtons)
END_MESSAGE_MAP()

CDialogFtpManager::CDialogFtpManager(CWnd* pParent)
    : CDialogTargetManager(
          IDD, {IDC_LIST, IDC_REMOVE, IDC_EDIT, IDC_PROPERTIES, WM_UPDATEBUTTONS, 250, 694, 335, 695, 32949}, pParent) {
}

CString CDialogFtpManager::CellText(int row, int column) const {
    const tagFtpInfo& r = m_vRows[static_cast<size_t>(row)];
    return column == 0 ? CString(r.Name) : CString(r.NetworkAddress);
}
void CDialogFtpManager::LoadLayout() { admin::LoadListColumns<CRSFtpList>(m_columns, 2, m_ids.layoutMissing); }
void CDialogFtpManager::SaveLayout() { admin::SaveListColumns<CRSFtpList>(m_columns, 2, m_ids.layoutMissing); }

void CDialogFtpManager::OnAdd() {
    CDialogAddFtp dlg;
    dlg.SetOwner(this);
    dlg.DoModal();
}

void CDialogFtpManager::OnProperties() {
    // The false selects the FTP table; the view then shows the list's copy of the row, not a fresh
    // reading.
    if (!HasCurrent() || !TargetRowExists(false, m_vRows[m_nCurrent].FtpID)) return;
    CDialogFtpProperty view;
    view.SetOwner(this);
    view.DoModal();
}

// ---- the views ---------------------------------------------------------------------------

BOOL CDialogEMailProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    GeneralTab(*this, m_tab, IDC_TAB);
    // Without a selected row the view opens with its fields unfilled; returning FALSE would only
    // concern the keyboard focus.
    if (!m_pOwner || !m_pOwner->HasCurrent()) return TRUE;
    const tagEMailInfo& r = m_pOwner->m_vRows[m_pOwner->m_nCurrent];
    SetDlgItemText(1078, r.Name);
    SetDlgItemText(1095, r.Description);
    SetDlgItemText(1366, r.FromAddress);
    SetDlgItemText(1368, r.ToAddress);
    return TRUE;
}

BOOL CDialogFtpProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    GeneralTab(*this, m_tab, IDC_TAB);
    if (!m_pOwner || !m_pOwner->HasCurrent()) return TRUE;
    const tagFtpInfo& r = m_pOwner->m_vRows[m_pOwner->m_nCurrent];
    SetDlgItemText(1078, r.Name);
    SetDlgItemText(1095, r.Description);
    SetDlgItemText(1348, r.NetworkAddress);
    SetDlgItemText(1350, r.UploadPath);
    SetDlgItemInt(1352, static_cast<UINT>(r.PortNumber), FALSE);
    SetDlgItemText(1084, r.UserName);
    // Only tells whether a password is stored: the first character decides between the mask and an
    // empty text, and the stored form itself is not displayed.
    SetDlgItemText(IDC_PASSWORD_TEXT, r.Password[0] ? kPasswordMask : "");
    return TRUE;
}
