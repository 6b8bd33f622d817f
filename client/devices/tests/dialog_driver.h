// Driving a device dialog as the operator does: a combo's entry chosen with
// its selection-change notice, a field's text read.
#pragma once

#include <mfc/afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devicetest {

// The entries of a combo, in its order.
inline std::vector<std::string> Entries(CDialog& dlg, UINT combo) {
    CComboBox* c = static_cast<CComboBox*>(dlg.GetDlgItem(combo));
    std::vector<std::string> out;
    for (int i = 0; c && i < c->GetCount(); ++i) {
        CString t;
        c->GetLBText(i, t);
        out.emplace_back(t.GetString());
    }
    return out;
}

// Selects the first entry beginning with text and sends the notice the
// combo sends.
inline void Choose(CDialog& dlg, UINT combo, const char* text) {
    CComboBox* c = static_cast<CComboBox*>(dlg.GetDlgItem(combo));
    std::string all;
    for (const std::string& e : Entries(dlg, combo)) all += e + "|";
    ASSERT_GE(c->SelectString(-1, text), 0) << text << " in " << all;
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), static_cast<LPARAM>(HwndToValue(c->m_hWnd)));
}

inline CString Shown(CDialog& dlg, UINT id) {
    CString s;
    dlg.GetDlgItem(id)->GetWindowText(s);
    return s;
}

}  // namespace devicetest
