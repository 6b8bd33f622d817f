// The options sheet. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogPropertySheetFilter : public CDialog {
public:
    enum { IDD = 2113 };
    explicit CDialogPropertySheetFilter(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // The page path to open first: four caption texts.
    void SetStartPage(LPCTSTR a, LPCTSTR b, LPCTSTR c, LPCTSTR d) {
        m_strStartPage[0] = a;
        m_strStartPage[1] = b;
        m_strStartPage[2] = c;
        m_strStartPage[3] = d;
    }
    CString m_strStartPage[4];
};
