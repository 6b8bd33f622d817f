/*
 * Fills the about box from an ini file in the install folder. The texts are read into members when
 * the dialog opens and then put into four static controls, which the base class's OnInitDialog has
 * to bind through DoDataExchange before they can be written to.
 */
#include <shell/DialogAbout.h>

#include <clientdb/inireader.h>

extern CString _strInstallFolder;

void CDialogAbout::LoadProductTexts() {
    CIniReader ini;
    ini.SetFileName(_strInstallFolder + "TalvoraInfo.ini");
    m_strTitle = ini.GetString("Title", "TalvoraInfo");
    m_strProducts = ini.GetString("Products", "TalvoraInfo");
    m_strModel = ini.GetString("Model", "TalvoraInfo");
    m_strVersion = ini.GetString("Product", "Version");
    m_strCopyRight = ini.GetString("CopyRight", "TalvoraInfo");
}

void CDialogAbout::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1594, m_stProduct);
    DDX_Control(pDX, 1595, m_stModel);
    DDX_Control(pDX, 1596, m_stVersion);
    DDX_Control(pDX, 1597, m_stRights);
}

BOOL CDialogAbout::OnInitDialog() {
    CDialog::OnInitDialog();
    LoadProductTexts();
    // The title stands in when the ini file gives no products text.
    m_stProduct.SetWindowText(m_strProducts.IsEmpty() ? m_strTitle : m_strProducts);
    m_stModel.SetWindowText(m_strModel);
    m_stVersion.SetWindowText(m_strVersion);
    m_stRights.SetWindowText(m_strCopyRight);
    return TRUE;
}
