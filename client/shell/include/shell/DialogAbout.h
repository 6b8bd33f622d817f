// The About dialog (dialog 758): product, model, version and rights notice
// from the product INI file.
#pragma once

#include <mfc/afxwin.h>

class CDialogAbout : public CDialog {
public:
    enum { IDD = 758 };
    CDialogAbout() : CDialog(IDD) {}
    BOOL OnInitDialog() override;
    // Section "TalvoraInfo" keys "Title", "Products", "Model", section
    // "Version" key "Product", section "TalvoraInfo" key "CopyRight".
    void LoadProductTexts();
    CString m_strTitle, m_strProducts, m_strModel, m_strVersion, m_strCopyRight;
    CStatic m_stProduct, m_stModel, m_stVersion, m_stRights;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
