/*
 * Shows devices and their cameras in a two-level tree and turns the user's choice into a device
 * ID, a selection, a mask and names. BuildTree attaches an ItemRecord to each row, and the other
 * methods read rows back through those records. m_pClicked holds the current row and decides which
 * device the range button and OnOK work on. In single-camera mode the clicked row is the choice;
 * in the other modes the check boxes are. SetPopupRect has to be called before the dialog opens,
 * because OnInitDialog lays everything out from that rectangle.
 */
#include <playershell/DialogTreePanel.h>

#include <playershell/TalPlayer.h>
#include <playershell/resource.h>

#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <uictrls/treelistctrl.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kTreeStyle = 0x2F0041;  // tree, lines, buttons, check boxes, images, selection kept
constexpr DWORD kCheckBoxState = 0x30;
}  // namespace

BEGIN_MESSAGE_MAP(CDialogTreePanel, CDialog)
ON_BN_CLICKED(IDC_PANEL_OK, OnOK)
ON_BN_CLICKED(IDC_PANEL_CANCEL, OnCancel)
ON_BN_CLICKED(IDC_PANEL_SELECT_ALL, OnSelectRange)
ON_BN_CLICKED(IDC_PANEL_SELECT_NONE, OnSelectNone)
ON_NOTIFY(TLN_ITEMCHECK, IDC_PANEL_TREE, OnItemCheck)
ON_MESSAGE(WM_TREELIST_SELCHANGE_MOUSE, OnTreeSelChange)
ON_MESSAGE(WM_TREELIST_SELCHANGE_KEY, OnTreeSelChange)
END_MESSAGE_MAP()

CDialogTreePanel::CDialogTreePanel(CWnd* parent) : CDialog(IDD_TREE_PANEL, parent) {}

// Defined here, where treelistctrl.h is included, because destroying the control held by m_pTree
// needs its complete type.
CDialogTreePanel::~CDialogTreePanel() = default;

void CDialogTreePanel::SetPopupRect(int left, int top, int right, int bottom) {
    m_rcPopup = CRect(left, top, right, bottom);
}

BOOL CDialogTreePanel::OnInitDialog() {
    CDialog::OnInitDialog();
    const int w = m_rcPopup.Width(), h = m_rcPopup.Height();
    MoveWindow(m_rcPopup.left, m_rcPopup.top, w, h);
    auto place = [&](UINT id, int x, int y, int cx, int cy) {
        if (CWnd* c = GetDlgItem(id)) c->MoveWindow(x, y, cx, cy);
    };
    // Offsets are tied to the popup size, and the title, tree, None and Cancel all end 9 pixels
    // from the right edge. With w = 300, Cancel starts at 231 and ends at 291.
    place(IDC_PANEL_TITLE, 4, 2, w - 13, 20);
    place(IDC_PANEL_RANGE, 22, h - 71, 85, 20);
    place(IDC_PANEL_SELECT_ALL, w - 109, h - 73, 49, 23);
    place(IDC_PANEL_SELECT_NONE, w - 58, h - 73, 49, 23);
    place(IDC_PANEL_OK, w - 131, h - 36, 60, 25);
    place(IDC_PANEL_CANCEL, w - 69, h - 36, 60, 25);
    if (talplayer::IsSingleCameraMode(m_nMode)) {
        CString title;
        title.LoadString(IDS_SELECT_CAMERA);
        SetDlgItemText(IDC_PANEL_TITLE, title);
        for (UINT id : {IDC_PANEL_RANGE, IDC_PANEL_SELECT_ALL, IDC_PANEL_SELECT_NONE})
            if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
    }
    m_pTree = std::make_unique<CTreeListCtrl>();
    // The ID given here must match the one in the ON_NOTIFY entry, or OnItemCheck would not be
    // reached. The tree must also exist before BuildTree runs.
    m_pTree->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(4, 24, 4 + w - 13, 24 + h - 100), this, IDC_PANEL_TREE);
    m_pTree->SetStyle(kTreeStyle);
    m_pTree->InsertColumn("Name", 0x104144, w - 33);
    m_pTree->SetBkColor(PlayerApp() ? PlayerApp()->m_crWindow : GetSysColor(COLOR_WINDOW));
    BuildTree();
    return TRUE;
}

void CDialogTreePanel::BuildTree() {
    // Rows go before their records, since each row stores a raw pointer into m_records. m_pClicked
    // is reset too because it would point at a deleted row.
    m_pTree->DeleteAllItems();
    m_pClicked = nullptr;
    m_records.clear();
    m_devices.clear();
    CTalPlayerApp* app = PlayerApp();
    if (!app) return;
    // The reload comes first so that the device list is built from the caches as they stand
    // afterwards.
    app->ReloadUserSettings(TRUE, TRUE, TRUE);
    m_devices = talplayer::ListPanelDevices(m_nMode, app->m_caches);
    const bool single = talplayer::IsSingleCameraMode(m_nMode);
    CTreeListItem* first = nullptr;
    for (const talplayer::PanelDevice& d : m_devices) {
        CTreeListItem* root = m_pTree->InsertItem(d.name);
        if (!first) first = root;
        m_pTree->SetItemImage(root, d.image, d.image, d.image, d.image);
        m_pTree->SetItemState(root, 0, kCheckBoxState);
        // Type 1 marks a device and type 2 a camera. Records are held by unique_ptr, so rec and
        // the pointers stored in the rows stay valid when the vector grows.
        m_records.push_back(std::make_unique<ItemRecord>(ItemRecord{1, d.deviceId, d.deviceId, 0}));
        ItemRecord* rec = m_records.back().get();
        m_pTree->SetItemData(root, reinterpret_cast<DWORD_PTR>(rec));
        // Counted per device, so each device gets its own first 16 checks.
        int checked = 0;
        for (const talplayer::PanelCamera& c : d.cameras) {
            CTreeListItem* item = m_pTree->InsertItem(c.name, root);
            m_pTree->SetItemImage(item, 5, 5, 5, 5);
            if (single) m_pTree->SetItemState(item, 0, kCheckBoxState);
            else m_pTree->SetItemState(item, kCheckBoxState, 0);
            m_records.push_back(std::make_unique<ItemRecord>(ItemRecord{2, c.number, d.deviceId, 0}));
            m_pTree->SetItemData(item, reinterpret_cast<DWORD_PTR>(m_records.back().get()));
            ++rec->count;
            // The remote page and the timeline search start with the first 16 checked.
            if ((m_nMode == 1 || m_nMode == 6) && checked < 16) {
                m_pTree->SetCheck(item, TRUE);
                ++checked;
            }
        }
        if (m_nMode == 2 || m_nMode == 4) m_pTree->Expand(root, 0);
    }
    m_pClicked = first;
    if (!first) return;
    m_pTree->SelectItem(first);
    // The range lines of the selected device, one per 16 cameras.
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PANEL_RANGE)); combo && !single) {
        combo->ResetContent();
        // front() is valid here because a first row exists only if m_devices is not empty.
        for (const std::string& line : talplayer::CameraRangeLines(static_cast<int>(m_devices.front().cameras.size())))
            combo->AddString(line.c_str());
        combo->SetCurSel(0);
    }
}

CDialogTreePanel::ItemRecord* CDialogTreePanel::Record(CTreeListItem* item) const {
    return item ? reinterpret_cast<ItemRecord*>(m_pTree->GetItemData(item)) : nullptr;
}

int CDialogTreePanel::ItemDevice(CTreeListItem* item) const {
    const ItemRecord* r = Record(item);
    return r ? r->device : 0;
}

int CDialogTreePanel::ItemCamera(CTreeListItem* item) const {
    const ItemRecord* r = Record(item);
    // Zero means "not a camera", which lets callers test the result directly. It relies on camera
    // numbers being nonzero.
    return r && r->type == 2 ? r->id : 0;
}

int CDialogTreePanel::CheckedOfDevice(CTreeListItem* device) const {
    int n = 0;
    for (CTreeListItem* c = m_pTree->GetChildItem(device); c; c = m_pTree->GetNextSiblingItem(c))
        n += m_pTree->GetCheck(c) ? 1 : 0;
    return n;
}

// Returns false and leaves the check as it was for a device row or when the device's limit is
// reached. Unchecking skips the limit, and so does single-camera mode.
bool CDialogTreePanel::CheckCamera(CTreeListItem* item, bool check) {
    if (!ItemCamera(item)) return false;
    if (check && !talplayer::IsSingleCameraMode(m_nMode) &&
        !talplayer::MayCheckAnother(CheckedOfDevice(m_pTree->GetParentItem(item))))
        return false;
    m_pTree->SetCheck(item, check ? TRUE : FALSE);
    return true;
}

void CDialogTreePanel::OnItemCheck(NMHDR* header, LRESULT* result) {
    auto* nm = reinterpret_cast<NMTREELIST*>(header);
    *result = 0;
    // A 17th camera of one device is refused.
    if (nm && nm->uAction && ItemCamera(nm->pItem) && !talplayer::IsSingleCameraMode(m_nMode) &&
        !talplayer::MayCheckAnother(CheckedOfDevice(m_pTree->GetParentItem(nm->pItem))))
        *result = -1;
}

void CDialogTreePanel::ClickItem(CTreeListItem* item) {
    if (!item || !Record(item)) return;
    m_pTree->SelectItem(item);
    m_pClicked = item;
}

LRESULT CDialogTreePanel::OnTreeSelChange(WPARAM, LPARAM lParam) {
    auto* item = reinterpret_cast<CTreeListItem*>(lParam);
    // A null item or one without a record keeps the previous row, so m_pClicked does not lose its
    // device.
    if (item && Record(item)) m_pClicked = item;
    return 0;
}

void CDialogTreePanel::OnSelectNone() {
    for (CTreeListItem* d = m_pTree->GetRootItem(); d; d = m_pTree->GetNextSiblingItem(d))
        for (CTreeListItem* c = m_pTree->GetChildItem(d); c; c = m_pTree->GetNextSiblingItem(c))
            m_pTree->SetCheck(c, FALSE);
}

void CDialogTreePanel::OnSelectRange() {
    // Clears the checks of all devices first, so that afterwards only the chosen block is checked.
    // This happens even when no device or range is selected.
    OnSelectNone();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PANEL_RANGE));
    CTreeListItem* device = m_pClicked;
    // A clicked camera stands for its device.
    if (device && Record(device) && Record(device)->type == 2) device = m_pTree->GetParentItem(device);
    const int r = combo ? combo->GetCurSel() : -1;
    if (!device || r < 0) return;
    int index = 0;
    // Range r covers 16 positions in tree order, not camera numbers: r = 1 checks indexes 16 to
    // 31. A short last block simply checks fewer.
    for (CTreeListItem* c = m_pTree->GetChildItem(device); c; c = m_pTree->GetNextSiblingItem(c), ++index)
        if (index >= r * 16 && index < r * 16 + 16) m_pTree->SetCheck(c, TRUE);
    // Moves on to the next range so that repeated clicks walk through the device, going back to
    // the first after the last. With three lines, 2 is followed by 0.
    combo->SetCurSel(r + 1 < combo->GetCount() ? r + 1 : 0);
}

void CDialogTreePanel::OnOK() {
    // Old results are wiped before any early return, so a refused OK leaves no names or mask from
    // an earlier run.
    for (CString& n : m_names) n.Empty();
    std::memset(m_mask, 0, sizeof m_mask);
    CTreeListItem* selected = m_pClicked;
    if (!selected || !Record(selected)) return;
    std::vector<int> cameras;
    // Only the device of the clicked row counts. Checks under other devices are ignored, including
    // those BuildTree sets by default.
    CTreeListItem* device = Record(selected)->type == 1 ? selected : m_pTree->GetParentItem(selected);
    if (talplayer::IsSingleCameraMode(m_nMode)) {
        if (ItemCamera(selected)) cameras.push_back(ItemCamera(selected));
    } else if (device) {
        for (CTreeListItem* c = m_pTree->GetChildItem(device); c; c = m_pTree->GetNextSiblingItem(c))
            if (m_pTree->GetCheck(c)) cameras.push_back(ItemCamera(c));
    }
    // A device row clicked in single-camera mode also ends up here, since it adds no camera. The
    // dialog stays open for another try.
    if (cameras.empty() || !device) {
        CString text;
        text.LoadString(IDS_CHOOSE_CAMERA);
        AfxMessageBox(text, MB_OK);
        return;
    }
    m_nDeviceId = ItemDevice(device);
    if (!PlayerApp() ||
        !talplayer::BuildSelection(PlayerApp()->m_caches, m_nDeviceId, cameras, &m_select, m_mask, m_names))
        m_nDeviceId = -1;
    EndDialog(IDOK);
}
