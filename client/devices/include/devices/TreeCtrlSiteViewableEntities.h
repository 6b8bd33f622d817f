// The check-box tree of the site dialogs, whose check toggle and mouse
// handling the permission tree shares. An item's check state is its state
// image (bits 12 to 15 of the item state): 1 not checked, 2 mixed (its
// children disagree), 3 checked.
#pragma once

#include <mfc/afxcmn.h>

#include <shell/ItemToolTips.h>

class CTreeCtrlSiteViewableEntities : public CTreeCtrl {
public:
    // Item check states (state images).
    enum : UINT { kUnchecked = 1, kMixed = 2, kChecked = 3 };
    // Modes: 1 the operator toggles items; any other value only browses.
    enum : int { kModeEditable = 1, kModeReadOnly = 2 };

    CTreeCtrlSiteViewableEntities() = default;

    void SetMode(int nMode) { m_nMode = nMode; }
    int GetMode() const { return m_nMode; }

    // The item's state image (0 for a null item) and setting it.
    UINT GetCheckState(HTREEITEM hItem) const;
    void SetCheckState(HTREEITEM hItem, UINT nState);

    // 1 or 2 becomes 3, anything else 1; the new state goes to every
    // descendant down to three levels; then the parent, the grandparent and
    // the great-grandparent take the state their children agree on (1 or 3),
    // else 2. A null item does nothing.
    void ToggleCheck(HTREEITEM hItem);
    // An ancestor's state from its children: their common state when it is 1
    // or 3, else 2; an item without children keeps its own.
    void RecomputeFromChildren(HTREEITEM hItem);

    // Under the roots titled "Устройства" (string 485), the items of the
    // device name, and below them the first item of the camera name, in tree
    // order; texts compared exactly. Null when there is none.
    HTREEITEM FindCameraItem(const char* pszDeviceName, const char* pszCameraName);
    // Under the roots titled "Custom Salvo" (string 456), the first child of
    // the name; null when there is none.
    HTREEITEM FindScreenLayoutItem(const char* pszName);

    // The tool of the item under the mouse: the item whose icon, label or
    // state image lies under the point, its caption asked for when the tip
    // shows (-1 elsewhere).
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

protected:
    // Tool tips are turned on as the tree is attached to its window.
    void PreSubclassWindow() override;
    // The tool tips' text requests: an item's whole caption.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Mode 1: remembers and selects the item pressed on (icon, label or
    // state image), or nothing; then the default handling.
    void OnLButtonDown(UINT nFlags, CPoint point);
    // Mode 1: toggles the remembered item.
    void OnClick(NMHDR* pNMHDR, LRESULT* pResult);

    int m_nMode = kModeReadOnly;
    HTREEITEM m_hClickedItem = nullptr;
    shell::ItemTipBuffers m_tipTexts;

    DECLARE_MESSAGE_MAP()
};
