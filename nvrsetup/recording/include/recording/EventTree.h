// CEventTreeCtrl: the tree of events, sensor inputs and relay outputs that
// trigger alarm recording, with three-state check boxes. A click on an item
// (its box, icon or label) checks or clears it with three levels of
// descendants; up to three levels of ancestors then show whether all, none or
// some of their children are checked. Every item shows its text as a tooltip.
//
// The check state is the item's state image: 1 unchecked, 2 partly checked,
// 3 checked, 0 none. The owner gives the state image list and inserts the
// items with their first state; the tree keeps no data of its own per item.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/tooltipctrl.h>
#include <mfc/treectrl.h>

#include <memory>

enum EventCheckState : UINT {
    kEventNoState = 0,
    kEventUnchecked = 1,
    kEventPartlyChecked = 2,
    kEventChecked = 3,
};

// The state an ancestor shows for its children's states: theirs when all
// are the same and checked or unchecked, partly checked otherwise.
UINT CombinedEventState(const UINT* childStates, size_t count);

class CEventTreeCtrl : public CTreeCtrl {
    DECLARE_DYNAMIC(CEventTreeCtrl)
public:
    CEventTreeCtrl() = default;
    ~CEventTreeCtrl() override;

    UINT GetCheckState(HTREEITEM item) const;
    void SetCheckState(HTREEITEM item, UINT state);
    // What a click on the item does (unchecked or partly checked -> checked,
    // anything else -> unchecked, then descendants and ancestors).
    void ToggleItem(HTREEITEM item);
    // The item whose box, icon or label lies under the point; none otherwise.
    HTREEITEM ItemAt(CPoint point) const;
    // The tool of a point over an item: the item's text rectangle, its text
    // asked for by callback; -1 off every item.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;
    HTREEITEM GetPressedItem() const { return m_hPressed; }

protected:
    void PreSubclassWindow() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    // The text of a tooltip request (false for the tree's own tool).
    bool OnToolTipText(NMHDR* pNMHDR);
    void SetBelow(HTREEITEM item, UINT state, int levels);

    HTREEITEM m_hPressed = nullptr;
    std::unique_ptr<char[]> m_pTipTextA;
    std::unique_ptr<char16_t[]> m_pTipTextW;
    std::unique_ptr<CToolTipCtrl> m_pTip;
};
