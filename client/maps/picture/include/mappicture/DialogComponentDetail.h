// CDialogComponentDetail (dialog 103): which device and component, or which
// linking spot, a placed symbol stands for. The caller sets the four texts
// (two labels and their values) before the modal run.
#pragma once

#include <mfc/afxwin.h>

#define IDC_DETAIL_LABEL1 1078
#define IDC_DETAIL_VALUE1 1514
#define IDC_DETAIL_LABEL2 1516
#define IDC_DETAIL_VALUE2 1515
#define IDC_DETAIL_OK 1054

class CDialogComponentDetail : public CDialog {
public:
    enum { IDD = 103 };
    explicit CDialogComponentDetail(CWnd* pParent = nullptr);

    CString m_strLabel1;
    CString m_strValue1;
    CString m_strLabel2;
    CString m_strValue2;
    // A caption of the caller's own instead of the template's (empty: kept).
    CString m_strCaption;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnClose1054();
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
};
