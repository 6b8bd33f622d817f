/*
 * Keeps check boxes in a tree control by means of its state images. A mouse press records the item
 * under the cursor, and the click notification that follows flips that item, copies the new state
 * down to its children and recomputes its parents. The state-image bits are the store of a check
 * state, so no second copy has to be kept in step. Tooltips take another path: mouse moves are
 * relayed to a tip control, and its requests for text come back through OnNotify and are answered
 * with the text of the item under the cursor.
 */
#include <recording/EventTree.h>

#include <mfc/cstring.h>

#include <cstring>
#include <vector>

// Derives a parent's state from its children: {checked, checked} gives checked, {checked,
// unchecked} gives partly checked. A single partly checked child makes the parent partly checked
// as well, and so does an empty list.
UINT CombinedEventState(const UINT* states, size_t count) {
    if (count == 0) return kEventPartlyChecked;
    const UINT first = states[0];
    if (first != kEventUnchecked && first != kEventChecked) return kEventPartlyChecked;
    for (size_t i = 1; i < count; ++i)
        if (states[i] != first) return kEventPartlyChecked;
    return first;
}

IMPLEMENT_DYNAMIC(CEventTreeCtrl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CEventTreeCtrl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

CEventTreeCtrl::~CEventTreeCtrl() = default;

UINT CEventTreeCtrl::GetCheckState(HTREEITEM item) const {
    // The state image index sits in bits 12 to 15 of the item state, so 0x3000 reads back as 3.
    return item ? (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) & 0xF : kEventNoState;
}

void CEventTreeCtrl::SetCheckState(HTREEITEM item, UINT state) {
    if (item) SetItemState(item, INDEXTOSTATEIMAGEMASK(state), TVIS_STATEIMAGEMASK);
}

void CEventTreeCtrl::PreSubclassWindow() {
    CTreeCtrl::PreSubclassWindow();
    // The tree is its own tool; its text is asked for the item under the cursor.
    auto tip = std::make_unique<CToolTipCtrl>();
    if (tip->Create(this) && tip->AddTool(this, LPSTR_TEXTCALLBACK, nullptr, 1)) m_pTip = std::move(tip);
}

HTREEITEM CEventTreeCtrl::ItemAt(CPoint point) const {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    return item && (flags & (TVHT_ONITEMSTATEICON | TVHT_ONITEMICON | TVHT_ONITEMLABEL)) ? item : nullptr;
}

void CEventTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    // Set before the base call, because the tree control's own button-down handling can wait for
    // the release and send NM_CLICK from inside that call. A press on empty space stores null, and
    // OnClick then toggles nothing.
    m_hPressed = ItemAt(point);
    if (m_hPressed) SelectItem(m_hPressed);
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CEventTreeCtrl::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_pTip) {
        MSG m{m_hWnd, WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x, point.y), 0, {point.x, point.y}};
        m_pTip->RelayEvent(&m);
    }
    CTreeCtrl::OnMouseMove(nFlags, point);
}

void CEventTreeCtrl::OnClick(NMHDR*, LRESULT* pResult) {
    if (m_hPressed) ToggleItem(m_hPressed);
    if (pResult) *pResult = 0;
}

void CEventTreeCtrl::SetBelow(HTREEITEM item, UINT state, int levels) {
    if (levels <= 0) return;
    for (HTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) {
        SetCheckState(c, state);
        SetBelow(c, state, levels - 1);
    }
}

void CEventTreeCtrl::ToggleItem(HTREEITEM item) {
    if (!item) return;
    const UINT s = GetCheckState(item);
    // A partly checked item becomes checked first; the next click clears it.
    const UINT n = (s == kEventUnchecked || s == kEventPartlyChecked) ? kEventChecked : kEventUnchecked;
    SetCheckState(item, n);
    SetBelow(item, n, 3);
    HTREEITEM up = GetParentItem(item);
    // Goes from the nearest parent upward, because a parent is computed from children that must
    // already hold their new state.
    for (int level = 0; level < 3 && up; ++level, up = GetParentItem(up)) {
        std::vector<UINT> states;
        for (HTREEITEM c = GetChildItem(up); c; c = GetNextSiblingItem(c)) states.push_back(GetCheckState(c));
        SetCheckState(up, CombinedEventState(states.data(), states.size()));
    }
}

INT_PTR CEventTreeCtrl::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    HTREEITEM item = ItemAt(point);
    if (!item) return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<UINT_PTR>(item);
        pTI->uFlags = 0;
        GetItemRect(item, &pTI->rect, TRUE);
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return static_cast<INT_PTR>(reinterpret_cast<UINT_PTR>(item));
}

bool CEventTreeCtrl::OnToolTipText(NMHDR* pNMHDR) {
    auto* a = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // The tree window's own tool is left to the default.
    if ((a->uFlags & TTF_IDISHWND) && pNMHDR->idFrom == static_cast<UINT_PTR>(HwndToValue(m_hWnd))) return false;
    const DWORD pos = ::GetMessagePos();
    // Screen coordinates are negative on a monitor left of or above the primary one, so both
    // halves are read as signed: 0xFFF6 is -10, not 65526.
    CPoint pt(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&pt);
    const HTREEITEM item = ItemAt(pt);
    const CString text = item ? GetItemText(item) : CString();
    const size_t n = static_cast<size_t>(text.GetLength());
    if (pNMHDR->code == TTN_NEEDTEXTW) {
        const std::u16string wide = zyv::Utf8ToUtf16(text.GetString());
        // The tip control receives a pointer and uses it after this call returns, so the text
        // stays in a member until the next request replaces it.
        m_pTipTextW = std::make_unique<char16_t[]>(wide.size() + 1);
        std::memcpy(m_pTipTextW.get(), wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        reinterpret_cast<NMTTDISPINFOW*>(pNMHDR)->lpszText = m_pTipTextW.get();
    } else {
        m_pTipTextA = std::make_unique<char[]>(n + 1);
        std::memcpy(m_pTipTextA.get(), text.GetString(), n + 1);
        a->lpszText = m_pTipTextA.get();
    }
    return true;
}

BOOL CEventTreeCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    if (h && (h->code == TTN_NEEDTEXTA || h->code == TTN_NEEDTEXTW) && OnToolTipText(h)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CTreeCtrl::OnNotify(wParam, lParam, pResult);
}
