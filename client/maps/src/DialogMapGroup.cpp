// The group dialogs and the layer dialogs.
#include <maps/DialogMapGroup.h>

#include <maps/DialogMapGroupManager.h>
#include <maps/MapsResource.h>

#include "AdminUi.h"
#include "DbUse.h"

#include <mfc/msgbox.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>

#include <cctype>
#include <cstring>

namespace {

using admin::LoadText;
using admin::Warn;

// Lets the user add, edit and view a map group and its layers, with one small dialog per layer.
// The dialogs work on a fixed array of layer slots and reach the stored data through the manager
// dialog's lists. Adding replaces the manager's lists with the one new group and leaves the
// storing to the manager, while editing writes to the database itself. The edit and property
// dialogs need LoadFromManager before DoModal, because OnInitDialog only shows what the fields
// already hold. A layer dialog hands its values back through SetLayerSettings, and the caller
// takes them over only after IDOK.
const int kMaxTyped = 30;

CString Text(CWnd& dlg, UINT id) {
    CString s;
    dlg.GetDlgItemText(id, s);
    return s;
}

void Focus(CWnd& dlg, UINT id) {
    if (CWnd* w = dlg.GetDlgItem(id)) w->SetFocus();
}

// EM_LIMITTEXT restrains typing and pasting only; text set by the program may be longer than 30
// characters.
void Limit(CWnd& dlg, UINT id) { dlg.SendDlgItemMessage(id, EM_LIMITTEXT, kMaxTyped, 0); }

// The font is created on the first call and then reused. WM_SETFONT hands over the handle without
// copying the font, so the caller keeps it in a member that lives as long as the controls.
void SetBold(CWnd& dlg, CFont& font, std::initializer_list<UINT> ids) {
    if (!font.GetSafeHandle()) admin::MakeDialogFont(font, FW_SEMIBOLD);
    for (UINT id : ids)
        dlg.SendDlgItemMessage(id, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
}

// 3 gives "3 x 3". A size outside 1 to 8, such as the 0 of a layer not yet set, gives an empty
// string and so a blank cell.
CString LayoutText(int n) {
    CString s;
    if (n >= 1 && n <= 8) s.Format("%d x %d", n, n);
    return s;
}

// The group's layers loaded into the manager's layer list and copied, in
// list order, into the slots.
void FillSlots(CDialogMapGroupManager& manager, LONG mapGroupId, tagMapLayerSlot* slots) {
    // This replaces the manager's MapGroupLayers as a side effect, so layers loaded there before
    // are gone.
    manager.LoadGroupLayers(mapGroupId);
    int j = 0;
    for (const tagMapGroupLayerInfo& l : manager.MapGroupLayers) {
        // Layers beyond the last slot are dropped. With fewer layers than slots, the remaining
        // slots keep what they held.
        if (j >= kMapLayerSlots) break;
        // The number comes from the position in the list, not from the layer's own LayerNumber.
        slots[j].Number.Format("%d", j + 1);
        slots[j].Name = l.Name;
        slots[j].Description = l.Description;
        slots[j].LayoutSize = l.LayoutSize;
        ++j;
    }
}

}  // namespace

// ---- the new group ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogAddMapGroup, CDialog)
ON_EN_CHANGE(IDC_MG_COUNT, OnCountEdit)
ON_BN_CLICKED(IDC_MG_LAYER_SETTINGS, OnLayerSettings)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListActivate)
END_MESSAGE_MAP()

CDialogAddMapGroup::CDialogAddMapGroup(CDialogMapGroupManager* pManager)
    : CDialog(IDD, pManager), m_pManager(pManager) {}

// The flag is raised for the whole set-up, since filling the edit fields sends EN_CHANGE and
// OnCountEdit would otherwise read back half-filled controls.
BOOL CDialogAddMapGroup::OnInitDialog() {
    m_bInitialising = true;
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    if (!m_images.GetSafeHandle() && m_images.Create(17, 17, ILC_COLOR32 | ILC_MASK, 2, 1))
        for (UINT icon : {IDI_MG_LAYER, IDI_MG_LAST_LAYER})
            if (HICON h = ::LoadIcon(nullptr, MAKEINTRESOURCE(icon))) {
                // The image list keeps its own copy of the picture. The order of adding fixes the
                // indexes: 0 is the ordinary layer, 1 the last layer, as OnGetItemData uses them.
                m_images.Add(h);
                ::DestroyIcon(h);
            }
    SetBold(*this, m_boldFont, {IDC_MG_NAME_LABEL, IDC_MG_LAYERS_LABEL});
    // The list must be attached to its control before the calls below, which all go to its window.
    m_list.SubclassDlgItem(IDC_MG_LAYERS, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.InsertColumn(0, LoadText(IDS_MG_COL_LAYER), LVCFMT_LEFT, 81);
    m_list.InsertColumn(1, LoadText(IDS_MG_COL_NAME), LVCFMT_LEFT, 100);
    m_list.InsertColumn(2, LoadText(IDS_MG_COL_DESCRIPTION), LVCFMT_LEFT, 157);
    m_list.InsertColumn(3, LoadText(IDS_MG_COL_LAYOUT), LVCFMT_LEFT, 92);
    m_list.EnableToolTips(TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    Limit(*this, IDC_MG_NAME);
    Limit(*this, IDC_MG_DESCRIPTION);
    SendDlgItemMessage(IDC_MG_SPIN, UDM_SETRANGE32, 1, kMapLayerSlots);
    SendDlgItemMessage(IDC_MG_SPIN, UDM_SETPOS32, 0, LayerCount);
    // Nothing has been clicked yet, so there is no row whose settings could be opened.
    if (CWnd* w = GetDlgItem(IDC_MG_LAYER_SETTINGS)) w->EnableWindow(FALSE);
    // Only a new group starts from blank slots and one layer. When editing, LoadFromManager has
    // already filled these fields, and clearing them here would lose the group's layers.
    if (!m_bEditing) {
        for (tagMapLayerSlot& s : Slots) s = tagMapLayerSlot{};
        LayerCount = 1;
        Slots[0].Number = "1";
    }
    SetDlgItemText(IDC_MG_NAME, Name);
    SetDlgItemText(IDC_MG_DESCRIPTION, Description);
    CString count;
    count.Format("%d", LayerCount);
    SetDlgItemText(IDC_MG_COUNT, count);
    ShowRows();
    m_bInitialising = false;
    return TRUE;
}

// Takes over the typed count into LayerCount if it is a whole number from 1 to kMapLayerSlots;
// otherwise warns and puts the last good count back. Name and Description must have been read from
// the controls first, because the failure path writes them back and would overwrite newer typing.
bool CDialogAddMapGroup::ValidateCount() {
    const CString text = Text(*this, IDC_MG_COUNT);
    UINT problem = 0;
    if (text.IsEmpty()) {
        problem = IDS_MG_ENTER_COUNT;
    } else {
        // More than two characters, or any non-digit, leaves n at 0, which the range test rejects.
        // So "05" gives 5, while "1a" and "100" both end in the range warning.
        bool digits = text.GetLength() <= 2;
        for (int i = 0; i < text.GetLength() && digits; ++i)
            digits = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        const int n = digits ? std::atoi(text.GetString()) : 0;
        if (n < 1 || n > kMapLayerSlots) problem = IDS_MG_COUNT_RANGE;
        else LayerCount = n;
    }
    if (!problem) return true;
    Warn(this, problem);
    Focus(*this, IDC_MG_COUNT);
    // The controls shown again from what the dialog holds.
    m_bInitialising = true;
    // Setting the count raises EN_CHANGE again; with the flag up, OnCountEdit ignores it and the
    // check does not run a second time.
    SetDlgItemText(IDC_MG_NAME, Name);
    SetDlgItemText(IDC_MG_DESCRIPTION, Description);
    CString count;
    count.Format("%d", LayerCount);
    SetDlgItemText(IDC_MG_COUNT, count);
    m_bInitialising = false;
    return false;
}

void CDialogAddMapGroup::OnCountEdit() {
    if (!m_bInitialising) OnCountChanged();
}

// Runs on each user edit of the count and brings slots, clicked row and list into line with it.
// Slots beyond a smaller count are kept, so going from 5 to 3 and back to 5 shows layers 4 and 5
// as they were.
void CDialogAddMapGroup::OnCountChanged() {
    Name = Text(*this, IDC_MG_NAME);
    Description = Text(*this, IDC_MG_DESCRIPTION);
    if (!ValidateCount()) return;
    for (int i = 0; i < LayerCount; ++i)
        if (Slots[i].Number.IsEmpty()) Slots[i].Number.Format("%d", i + 1);
    // A clicked row that has fallen out of the list is forgotten: with row index 4 clicked and the
    // count lowered to 3, it becomes -1 and the settings button is disabled.
    if (ClickedRow >= LayerCount) ClickedRow = -1;
    if (CWnd* w = GetDlgItem(IDC_MG_LAYER_SETTINGS)) w->EnableWindow(ClickedRow >= 0);
    ShowRows();
}

// The rows hold no text of their own; the list asks OnGetItemData for each cell, so a new count
// and a repaint are enough to show changed slots.
void CDialogAddMapGroup::ShowRows() {
    if (!m_list.GetSafeHwnd()) return;
    m_list.SetItemCount(LayerCount);
    m_list.Invalidate();
}

// Called by the layer dialog just before it closes with IDOK. The values wait here until
// OpenLayerDialog copies them into the slot.
void CDialogAddMapGroup::SetLayerSettings(const CString& name, const CString& description, int layoutSize) {
    m_pendingName = name;
    m_pendingDescription = description;
    m_pendingLayout = layoutSize;
}

// Opens the clicked slot in the layer dialog; when a group is edited, the variant with a locked
// layout is used. The slot changes only after IDOK, so cancelling leaves it as it was and the
// pending values are not looked at.
void CDialogAddMapGroup::OpenLayerDialog() {
    if (ClickedRow < 0 || ClickedRow >= kMapLayerSlots) return;
    tagMapLayerSlot& slot = Slots[ClickedRow];
    INT_PTR result;
    if (m_bEditing) {
        CDialogEditLayerSettings dlg(this, slot.Name, slot.Description, slot.LayoutSize, ClickedRow);
        result = dlg.DoModal();
    } else {
        CDialogLayerSettings dlg(this, slot.Name, slot.Description, slot.LayoutSize, ClickedRow);
        result = dlg.DoModal();
    }
    if (result != IDOK) return;
    slot.Name = m_pendingName;
    slot.Description = m_pendingDescription;
    slot.LayoutSize = m_pendingLayout;
    ShowRows();
}

void CDialogAddMapGroup::OnLayerSettings() { OpenLayerDialog(); }

LRESULT CDialogAddMapGroup::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    // The list can ask for a row that no longer exists after the count has shrunk, so the row is
    // checked before it indexes the slots.
    if (row < 0 || row >= LayerCount || row >= kMapLayerSlots) return 0;
    const tagMapLayerSlot& s = Slots[row];
    switch (cell->GetSubItem()) {
    case 0: {
        cell->m_text = s.Number;
        CString count;
        count.Format("%d", LayerCount);
        // The last layer is found by comparing texts: with a count of 3, the slot numbered "3" is
        // shown as "3(*)" with image 1, the others with image 0.
        const bool last = s.Number == count;
        if (last) cell->m_text += "(*)";
        cell->m_colors.m_backColor = RGB(236, 233, 216);
        cell->m_image.m_imageID = last ? 1 : 0;
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_images;
        break;
    }
    case 1: cell->m_text = s.Name; break;
    case 2: cell->m_text = s.Description; break;
    case 3: cell->m_text = LayoutText(s.LayoutSize); break;
    default: break;
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

LRESULT CDialogAddMapGroup::OnListClick(WPARAM, LPARAM lParam) {
    // The message's lParam points to data that begins with the row as an int. A click outside the
    // rows keeps the earlier choice.
    const int row = lParam ? *reinterpret_cast<const int*>(lParam) : -1;
    if (row >= 0 && row < LayerCount) {
        ClickedRow = row;
        if (CWnd* w = GetDlgItem(IDC_MG_LAYER_SETTINGS)) w->EnableWindow(TRUE);
    }
    return 0;
}

LRESULT CDialogAddMapGroup::OnListActivate(WPARAM wParam, LPARAM lParam) {
    OnListClick(wParam, lParam);
    OpenLayerDialog();
    return 0;
}

// Copies name and description from the controls into the fields, even when it then fails for an
// empty name. Both OnOK methods call it first, so their later checks see the current text.
bool CDialogAddMapGroup::ReadNamed() {
    Name = Text(*this, IDC_MG_NAME);
    Description = Text(*this, IDC_MG_DESCRIPTION);
    if (!Name.IsEmpty()) return true;
    Warn(this, IDS_MG_ENTER_NAME);
    SetDlgItemText(IDC_MG_NAME, "");
    Focus(*this, IDC_MG_NAME);
    return false;
}

// Checks everything before touching the manager, then leaves the new group as the only entry in
// its lists, which is the form StoreNewGroup expects. The database is not written here.
void CDialogAddMapGroup::OnOK() {
    if (!ReadNamed()) return;
    if (!ValidateCount()) return;
    // A size of 0 marks a layer whose settings were never confirmed, since the layer dialog hands
    // back 1 to 8 only.
    for (int i = 0; i < LayerCount; ++i)
        if (Slots[i].LayoutSize == 0) {
            Warn(this, IDS_MG_SET_ALL_LAYOUTS);
            return;
        }
    if (m_pManager) {
        // The name check has to come before ClearMapModel, which empties the list being searched.
        for (const tagMapGroupInfo& g : m_pManager->MapGroups)
            if (Name == g.Name) {
                Warn(this, IDS_MG_NAME_TAKEN);
                Focus(*this, IDC_MG_NAME);
                return;
            }
        const LONG provisional = m_pManager->MapGroups.empty() ? 0 : m_pManager->MapGroups.back().MapGroupID + 1;
        m_pManager->ClearMapModel();
        tagMapGroupInfo g;
        g.UserID = _UserInfo.UserID;
        g.UserGroupID = _UserInfo.UserGroupID;
        g.MapGroupID = provisional;
        zyv::Utf8CopyToField(g.Name, Name.GetString());
        zyv::Utf8CopyToField(g.Description, Description.GetString());
        g.LayerCount = LayerCount;
        m_pManager->MapGroups.push_back(g);
        for (int i = 0; i < LayerCount; ++i) {
            tagMapGroupLayerInfo l;
            // Ids count from 0 and layer numbers from 1. Three layers get ids 0, 1, 2 and numbers
            // 1, 2, 3, with LastLayer set on the third only.
            l.MapGroupLayerID = i;
            l.MapGroupID = provisional;
            zyv::Utf8CopyToField(l.Name, Slots[i].Name.GetString());
            zyv::Utf8CopyToField(l.Description, Slots[i].Description.GetString());
            l.LayerNumber = i + 1;
            l.LastLayer = i == LayerCount - 1;
            l.LayoutSize = Slots[i].LayoutSize;
            m_pManager->MapGroupLayers.push_back(l);
        }
    }
    EndDialog(IDOK);
}

// ---- the selected group edited -----------------------------------------------

CDialogEditMapGroup::CDialogEditMapGroup(CDialogMapGroupManager* pManager) : CDialogAddMapGroup(pManager) {
    m_bEditing = true;
}

// Finds the group by the manager's SelectedName and copies it into the dialog's fields. Without a
// match the fields stay as they are.
void CDialogEditMapGroup::LoadFromManager() {
    if (!m_pManager) return;
    for (const tagMapGroupInfo& g : m_pManager->MapGroups) {
        if (m_pManager->SelectedName != g.Name) continue;
        Name = g.Name;
        Description = g.Description;
        // A stored count outside the slot range becomes 1, so later loops over LayerCount stay
        // within Slots.
        LayerCount = g.LayerCount >= 1 && g.LayerCount <= kMapLayerSlots ? g.LayerCount : 1;
        // The id is kept because the name may be changed in the dialog; OnOK finds the group again
        // by it.
        m_groupId = g.MapGroupID;
        FillSlots(*m_pManager, g.MapGroupID, Slots);
        return;
    }
}

// The base fills the controls first; then the count and its spin button are locked, so the user
// cannot change the number of layers here.
BOOL CDialogEditMapGroup::OnInitDialog() {
    CDialogAddMapGroup::OnInitDialog();
    SetWindowText(LoadText(IDS_MG_EDIT_CAPTION));
    for (UINT id : {IDC_MG_COUNT, IDC_MG_SPIN})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    return TRUE;
}

// Gives unnamed layers within the count a name by position: an empty third slot becomes "Layer 3".
void CDialogEditMapGroup::NameEmptySlots() {
    for (int i = 0; i < LayerCount; ++i)
        if (Slots[i].Name.IsEmpty()) Slots[i].Name.Format("Layer %d", i + 1);
}

void CDialogEditMapGroup::OnCountChanged() {
    Name = Text(*this, IDC_MG_NAME);
    Description = Text(*this, IDC_MG_DESCRIPTION);
    // atoi gives 0 for empty text or text without a leading number, which falls through to the
    // default count of 4 below.
    const int n = std::atoi(Text(*this, IDC_MG_COUNT).GetString());
    if (n >= 1 && n <= kMapLayerSlots) {
        LayerCount = n;
        NameEmptySlots();
        ShowRows();
        return;
    }
    LayerCount = 4;
    m_bInitialising = true;
    SetDlgItemText(IDC_MG_COUNT, "4");
    m_bInitialising = false;
    ShowRows();
}

void CDialogEditMapGroup::OnOK() {
    if (!ReadNamed()) return;
    if (!m_pManager) return;
    auto& groups = m_pManager->MapGroups;
    for (const tagMapGroupInfo& g : groups)
        if (Name == g.Name && g.MapGroupID != m_groupId) {
            Warn(this, IDS_MG_NAME_TAKEN);
            Focus(*this, IDC_MG_NAME);
            return;
        }
    for (tagMapGroupInfo& g : groups) {
        if (g.MapGroupID != m_groupId || m_pManager->SelectedName != g.Name) continue;
        m_pManager->SelectedName = Name;
        // The layers are loaded again so that each row keeps its stored ids and layout; only name
        // and description are then overwritten from the slots.
        m_pManager->LoadGroupLayers(m_groupId);
        NameEmptySlots();
        // The changes are made on copies of the group and its layers. The manager's own entries
        // are replaced only after RewriteMapGroup reports success.
        tagMapGroupInfo changed = g;
        changed.UserID = _UserInfo.UserID;
        changed.UserGroupID = _UserInfo.UserGroupID;
        zyv::Utf8CopyToField(changed.Name, Name.GetString());
        zyv::Utf8CopyToField(changed.Description, Description.GetString());
        changed.LayerCount = LayerCount;
        std::vector<tagMapGroupLayerInfo> layers = m_pManager->MapGroupLayers;
        for (size_t j = 0; j < layers.size() && j < static_cast<size_t>(kMapLayerSlots); ++j) {
            zyv::Utf8CopyToField(layers[j].Name, Slots[j].Name.GetString());
            zyv::Utf8CopyToField(layers[j].Description, Slots[j].Description.GetString());
        }
        CDatabase* db = shell::SetupDb();
        if (!db) break;
        if (!mapstore::RewriteMapGroup(db, changed, layers)) {
            AfxMessageBox("No MapGroup exist in the database.", MB_OK);
            break;
        }
        g = changed;
        m_pManager->MapGroupLayers = layers;
        break;
    }
    EndDialog(IDOK);
}

// ---- the group's properties ------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogMapGroupProperty, CDialog)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
END_MESSAGE_MAP()

CDialogMapGroupProperty::CDialogMapGroupProperty(CDialogMapGroupManager* pManager)
    : CDialog(IDD, pManager), m_pManager(pManager) {}

// Looks the group up by the manager's SelectedName, as the edit dialog does, but an out-of-range
// count becomes 0, which shows an empty list.
void CDialogMapGroupProperty::LoadFromManager() {
    if (!m_pManager) return;
    for (const tagMapGroupInfo& g : m_pManager->MapGroups) {
        if (m_pManager->SelectedName != g.Name) continue;
        Name.Format("%s", g.Name);
        Description.Format("%s", g.Description);
        LayerCount = g.LayerCount >= 0 && g.LayerCount <= kMapLayerSlots ? g.LayerCount : 0;
        FillSlots(*m_pManager, g.MapGroupID, Slots);
        return;
    }
}

BOOL CDialogMapGroupProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    m_tab.SubclassDlgItem(IDC_MGP_TAB, this);
    m_tab.InsertItem(0, LoadText(IDS_MGP_GENERAL_TAB));
    SetDlgItemText(IDC_MGP_NAME, Name);
    SetDlgItemText(IDC_MGP_DESCRIPTION, Description);
    CString count;
    count.Format("%d", LayerCount);
    SetDlgItemText(IDC_MGP_COUNT, count);
    m_list.SubclassDlgItem(IDC_MG_LAYERS, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.InsertColumn(0, LoadText(IDS_MG_COL_NAME), LVCFMT_LEFT, 131);
    m_list.InsertColumn(1, LoadText(IDS_MG_COL_DESCRIPTION), LVCFMT_LEFT, 147);
    m_list.InsertColumn(2, LoadText(IDS_MG_COL_LAYOUT), LVCFMT_LEFT, 100);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    // The list only gets a row count; texts come from OnGetItemData, which reads the slots filled
    // by LoadFromManager.
    m_list.SetItemCount(LayerCount);
    return TRUE;
}

LRESULT CDialogMapGroupProperty::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    if (row < 0 || row >= LayerCount) return 0;
    const tagMapLayerSlot& s = Slots[row];
    switch (cell->GetSubItem()) {
    case 0:
        cell->m_text = s.Name;
        // Rows count from 0, so with three layers it is row 2 that gets the "(*)" mark.
        if (row + 1 == LayerCount) cell->m_text += "(*)";
        break;
    case 1: cell->m_text = s.Description; break;
    case 2: cell->m_text = LayoutText(s.LayoutSize); break;
    default: break;
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

// ---- one layer -----------------------------------------------------------------

CDialogLayerSettings::CDialogLayerSettings(CDialogAddMapGroup* pParent, const CString& name,
                                           const CString& description, int layoutSize, int slot)
    : CDialog(IDD, pParent),
      Name(name),
      Description(description),
      Layout(layoutSize >= 1 && layoutSize <= 8 ? layoutSize - 1 : 0),
      m_pParent(pParent),
      m_slot(slot) {}

BOOL CDialogLayerSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    SetBold(*this, m_boldFont, {IDC_MG_NAME_LABEL, IDC_ML_LABEL});
    if (Limited()) {
        Limit(*this, IDC_MG_NAME);
        Limit(*this, IDC_MG_DESCRIPTION);
    }
    SetDlgItemText(IDC_MG_NAME, Name);
    SetDlgItemText(IDC_MG_DESCRIPTION, Description);
    // Entries are added in order of size, so the index is the size less one: size 4 is held as
    // Layout 3 and shows "4 x 4". OnOK adds the one back.
    for (int n = 1; n <= 8; ++n) SendDlgItemMessage(IDC_ML_LAYOUT, CB_ADDSTRING, 0, (LPARAM)LayoutText(n).GetString());
    SendDlgItemMessage(IDC_ML_LAYOUT, CB_SETCURSEL, Layout, 0);
    return TRUE;
}

void CDialogLayerSettings::OnOK() {
    Name = Text(*this, IDC_MG_NAME);
    Description = Text(*this, IDC_MG_DESCRIPTION);
    const int item = static_cast<int>(SendDlgItemMessage(IDC_ML_LAYOUT, CB_GETCURSEL, 0, 0));
    // Without a selection CB_GETCURSEL returns -1, which is taken as index 0, the 1 x 1 layout.
    Layout = item >= 0 && item < 8 ? item : 0;
    if (Name.IsEmpty()) {
        Warn(this, IDS_ML_ENTER_NAME);
        SetDlgItemText(IDC_MG_NAME, "");
        Focus(*this, IDC_MG_NAME);
        return;
    }
    if (m_pParent) {
        // All slots are compared, not just those within the current count, except the one being
        // edited. Blank slots cannot match, because an empty name was turned away above.
        for (int i = 0; i < kMapLayerSlots; ++i)
            if (i != m_slot && Name == m_pParent->Slots[i].Name) {
                Warn(this, IDS_MG_NAME_TAKEN);
                Focus(*this, IDC_MG_NAME);
                return;
            }
        m_pParent->SetLayerSettings(Name, Description, Layout + 1);
    }
    EndDialog(IDOK);
}

// The layout box is locked after the base has filled it. Its selection can still be read by the
// inherited OnOK, so a size from 1 to 8 is handed back unchanged.
BOOL CDialogEditLayerSettings::OnInitDialog() {
    CDialogLayerSettings::OnInitDialog();
    if (CWnd* w = GetDlgItem(IDC_ML_LAYOUT)) w->EnableWindow(FALSE);
    return TRUE;
}
