// Driving a device dialog as the operator does: a combo's entry chosen with
// its selection-change notice, a field's text read.
#pragma once

#include <mfc/afxwin.h>

#include <gtest/gtest.h>

#include <string>

namespace devicetest {

// Selects the first entry beginning with text and sends the notice the
// combo sends.
inline void Choose(CDialog& dlg, UINT combo, const char* text) {
    CComboBox* c = static_cast<CComboBox*>(dlg.GetDlgItem(combo));
    std::string all;
    for (int i = 0; i < c->GetCount(); ++i) {
        CString t;
        c->GetLBText(i, t);
        all += std::string(t) + "|";
    }
    ASSERT_GE(c->SelectString(-1, text), 0) << text << " in " << all;
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), static_cast<LPARAM>(HwndToValue(c->m_hWnd)));
}

inline CString Shown(CDialog& dlg, UINT id) {
    CString s;
    dlg.GetDlgItem(id)->GetWindowText(s);
    return s;
}

}  // namespace devicetest
