/*
 * Creates the common controls and adapts some of their messages to C++ types. The Create calls
 * differ in the window class name they pass to CWnd::Create, and the kinds that take no caption
 * pass an empty text. The text getters ask for the length first and then let the char* overload
 * fill a CString's own buffer. The buddy calls of the spin button carry window handles as 32-bit
 * message values and turn the answer back into a CWnd.
 */
#include "mfc/controls.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Takes over WM_DRAWITEM alone, and only with a structure to draw from; the rest goes to CWnd.
// Returning TRUE marks the message as handled, so a derived button needs to override just
// DrawItem.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM || !lParam) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("Static", lpszText, dwStyle, rect, pParentWnd, nID);
}
BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("Edit", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("ComboBox", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("ListBox", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("msctls_trackbar32", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("msctls_updown32", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("msctls_progress32", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CIPAddressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("SysIPAddress32", "", dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    int n = GetLBTextLen(nIndex);
    if (n == CB_ERR) {
        rString.Empty();
        return;
    }
    // One more than the length, for the terminating zero that the char* overload writes.
    char* buf = rString.GetBuffer(n + 1);
    int got = GetLBText(nIndex, buf);
    // A failed read leaves nothing usable in the buffer, so the string is closed at length 0
    // instead of at the error value.
    rString.ReleaseBuffer(got == CB_ERR ? 0 : got);
}

void CListBox::GetText(int nIndex, CString& rString) const {
    int n = GetTextLen(nIndex);
    if (n == LB_ERR) {
        rString.Empty();
        return;
    }
    char* buf = rString.GetBuffer(n + 1);
    int got = GetText(nIndex, buf);
    // As in the combo box: LB_ERR must not reach ReleaseBuffer as a length.
    rString.ReleaseBuffer(got == LB_ERR ? 0 : got);
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    LRESULT old = SendMessage(UDM_SETBUDDY, pWndBuddy ? HwndToValue(pWndBuddy->m_hWnd) : 0);
    return CWnd::FromHandle(HwndFromValue(static_cast<uint32_t>(old)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(HwndFromValue(static_cast<uint32_t>(SendMessage(UDM_GETBUDDY))));
}

int CIPAddressCtrl::GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const {
    // Starts at zero so that the four fields have a value even if the call stores none. The first
    // field is the top byte: 0xC0A80001 gives 192, 168, 0, 1.
    DWORD a = 0;
    int n = GetAddress(a);
    f0 = static_cast<BYTE>(FIRST_IPADDRESS(a));
    f1 = static_cast<BYTE>(SECOND_IPADDRESS(a));
    f2 = static_cast<BYTE>(THIRD_IPADDRESS(a));
    f3 = static_cast<BYTE>(FOURTH_IPADDRESS(a));
    return n;
}
