// The check toggle and the mouse handling of the check-box trees.
#include <devices/TreeCtrlSiteViewableEntities.h>

// Shows a tree whose items carry a check state as their state image, and lets the user toggle it
// while the mode is kModeEditable. A click arrives in two parts: the button-down handler remembers
// the item that was hit, and the NM_CLICK handler toggles that item. A toggle pushes the new state
// down to the descendants and then recomputes the ancestors from their children. The lookups find
// a camera or a screen layout by its text under the folder item that holds its kind.
BEGIN_MESSAGE_MAP(CTreeCtrlSiteViewableEntities, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

void CTreeCtrlSiteViewableEntities::PreSubclassWindow() {
    CTreeCtrl::PreSubclassWindow();
    EnableToolTips(TRUE);
}

INT_PTR CTreeCtrlSiteViewableEntities::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    return shell::ItemToolHitTest(*this, point, pTI);
}

BOOL CTreeCtrlSiteViewableEntities::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (shell::AnswerItemToolTip(*this, reinterpret_cast<NMHDR*>(lParam), m_tipTexts)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CTreeCtrl::OnNotify(wParam, lParam, pResult);
}

UINT CTreeCtrlSiteViewableEntities::GetCheckState(HTREEITEM hItem) const {
    // The state image index sits in bits 12 to 15 of the item state, so a masked state of 0x2000
    // gives 2. A null item gives 0, as does an item without a state image.
    return hItem ? (GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) : 0;
}

void CTreeCtrlSiteViewableEntities::SetCheckState(HTREEITEM hItem, UINT nState) {
    if (hItem) SetItemState(hItem, INDEXTOSTATEIMAGEMASK(nState), TVIS_STATEIMAGEMASK);
}

void CTreeCtrlSiteViewableEntities::RecomputeFromChildren(HTREEITEM hItem) {
    HTREEITEM child = hItem ? GetChildItem(hItem) : nullptr;
    // A leaf has nothing to derive its state from and keeps the one it has.
    if (!child) return;
    const UINT first = GetCheckState(child);
    bool same = true;
    for (child = GetNextSiblingItem(child); child && same; child = GetNextSiblingItem(child))
        same = GetCheckState(child) == first;
    // Equal children pass their state up only if it is unchecked or checked; any other shared
    // state, and any difference, makes the parent mixed.
    SetCheckState(hItem, same && (first == kUnchecked || first == kChecked) ? first : kMixed);
}

void CTreeCtrlSiteViewableEntities::ToggleCheck(HTREEITEM hItem) {
    if (!hItem) return;
    const UINT old = GetCheckState(hItem);
    const UINT state = old == kUnchecked || old == kMixed ? kChecked : kUnchecked;
    SetCheckState(hItem, state);
    // Descendants down to three levels.
    for (HTREEITEM a = GetChildItem(hItem); a; a = GetNextSiblingItem(a)) {
        SetCheckState(a, state);
        for (HTREEITEM b = GetChildItem(a); b; b = GetNextSiblingItem(b)) {
            SetCheckState(b, state);
            for (HTREEITEM c = GetChildItem(b); c; c = GetNextSiblingItem(c)) SetCheckState(c, state);
        }
    }
    HTREEITEM up = hItem;
    // The climb goes from the nearest ancestor upwards because each recomputation reads direct
    // children, which must be up to date first.
    for (int level = 0; level < 3; ++level) {
        up = GetParentItem(up);
        if (!up) break;
        RecomputeFromChildren(up);
    }
}

namespace {
constexpr UINT kDevicesFolder = 485;  // "Устройства"
constexpr UINT kLayoutsFolder = 456;  // "Custom Salvo"

CString FolderText(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}
}  // namespace

HTREEITEM CTreeCtrlSiteViewableEntities::FindCameraItem(const char* pszDeviceName, const char* pszCameraName) {
    const CString folder = FolderText(kDevicesFolder);
    for (HTREEITEM root = GetRootItem(); root; root = GetNextSiblingItem(root)) {
        if (GetItemText(root) != folder) continue;
        for (HTREEITEM dev = GetChildItem(root); dev; dev = GetNextSiblingItem(dev)) {
            // A device without the camera does not end the search, so a second device of the same
            // name is looked at too.
            if (GetItemText(dev) != pszDeviceName) continue;
            for (HTREEITEM cam = GetChildItem(dev); cam; cam = GetNextSiblingItem(cam))
                if (GetItemText(cam) == pszCameraName) return cam;
        }
    }
    return nullptr;
}

HTREEITEM CTreeCtrlSiteViewableEntities::FindScreenLayoutItem(const char* pszName) {
    const CString folder = FolderText(kLayoutsFolder);
    for (HTREEITEM root = GetRootItem(); root; root = GetNextSiblingItem(root)) {
        if (GetItemText(root) != folder) continue;
        for (HTREEITEM item = GetChildItem(root); item; item = GetNextSiblingItem(item))
            if (GetItemText(item) == pszName) return item;
    }
    return nullptr;
}

void CTreeCtrlSiteViewableEntities::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_nMode == kModeEditable) {
        UINT flags = 0;
        HTREEITEM hit = HitTest(point, &flags);
        // Stored before the base handler runs, so the item is in place when NM_CLICK is handled. A
        // press beside an item stores null, which ToggleCheck ignores.
        m_hClickedItem = hit && (flags & TVHT_ONITEM) ? hit : nullptr;
        if (m_hClickedItem) SelectItem(m_hClickedItem);
    }
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CTreeCtrlSiteViewableEntities::OnClick(NMHDR*, LRESULT* pResult) {
    if (m_nMode == kModeEditable) ToggleCheck(m_hClickedItem);
    if (pResult) *pResult = 0;
}
