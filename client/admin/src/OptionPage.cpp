// The option page protocol.
#include <admin/OptionPage.h>

#include <zyvcommon/Console.h>

// Runs a property page that saves when it has been changed: Apply, OK and a sibling query all go
// through SaveAndAnnounce, which does nothing unless SetChanged was called. Derived pages supply
// the saving and showing. After a successful save the main window gets the page's message.
IMPLEMENT_DYNAMIC(COptionPage, CEZPropertyPage)
BEGIN_MESSAGE_MAP(COptionPage, CEZPropertyPage)
ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
END_MESSAGE_MAP()

COptionPage::COptionPage(UINT nIDTemplate, UINT nMessage, bool bSiblings)
    : CEZPropertyPage(nIDTemplate), m_nMessage(nMessage), m_bSiblings(bSiblings) {}

COptionPage::~COptionPage() = default;

BOOL COptionPage::OnInitDialog() {
    CEZPropertyPage::OnInitDialog();
    if (CWnd* main = AfxGetMainWnd()) m_hNotifyWnd = main->GetSafeHwnd();
    InitControls();
    ShowSettings();
    return TRUE;
}

void COptionPage::SetChanged() {
    m_bChangedFlag = true;
    SetModified(TRUE);
}

void COptionPage::InitControls() {}
void COptionPage::TraceSave(const char*) {}

void COptionPage::SaveAndAnnounce(const char* caller) {
    if (!m_bChangedFlag) return;
    // Lowered before the window is told, so a sibling query that reaches this page afterwards
    // returns at once.
    m_bChangedFlag = false;
    if (!SaveSettings()) return;
    TraceSave(caller);
    if (m_nMessage && m_hNotifyWnd && ::IsWindow(m_hNotifyWnd)) ::SendMessage(m_hNotifyWnd, m_nMessage, 0, 0);
}

BOOL COptionPage::OnApply() {
    SaveAndAnnounce("OnApply");
    SetModified(FALSE);
    if (m_bSiblings) QuerySiblings(1, 0);
    return CEZPropertyPage::OnApply();
}

void COptionPage::OnOK() {
    SaveAndAnnounce("OnOK");
    SetModified(FALSE);
    if (m_bSiblings) QuerySiblings(1, 0);
    CEZPropertyPage::OnOK();
}

LRESULT COptionPage::OnQuerySiblings(WPARAM wParam, LPARAM) {
    if (m_bSiblings && wParam == 1) SaveAndAnnounce("OnQuerySiblings");
    // Zero lets the property sheet pass the query on to its next page.
    return 0;
}
