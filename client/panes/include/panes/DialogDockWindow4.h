// The status pane: the logged-in user's name and group.
#pragma once

#include <mfc/afxwin.h>

class CDialogDockWindow4 : public CDialog {
public:
    enum { IDD = 237 };
    CDialogDockWindow4() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    // Shows "  %s (%s)": the user's name and the group's name.
    void ShowUserName(LPCTSTR lpszUser, LPCTSTR lpszGroup);
    CString GetShownUserName() const { return m_strShown; }
    CString m_strShown;
};
