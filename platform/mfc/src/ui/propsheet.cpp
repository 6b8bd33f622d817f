// Property sheets: a dialog made from a template in memory, a tab control
// and the pages as child dialogs.
#include "mfc/propsheet.h"

#include "mfc/commctrl.h"
#include "mfc/controls.h"
#include "mfc/msgbox.h"

#include <algorithm>

// Builds a tabbed dialog at run time and moves the user between its pages. DoModal makes an empty
// template in memory, OnInitDialog fills the window with the tab control, the pages and the
// buttons, and ShowPage brings one page to the front. A tab click, Apply and OK first ask the
// active page through OnKillActive, which can refuse. m_nActive is the index of the shown page in
// m_pages. The sheet keeps plain pointers to its pages and does not delete them, so a page must
// outlive its stay in the sheet.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

namespace {
constexpr UINT kTabId = 0x3020;
constexpr int kMargin = 7;  // pixels around the tabs and between the buttons
constexpr int kButtonW = 75, kButtonH = 23;
}  // namespace

// ---- CPropertyPage ---------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {
    if (nIDCaption) m_strCaption.LoadString(nIDCaption);
}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// Moves the controls' contents into the page's members; when that fails, the FALSE keeps the user
// on this page and stops Apply and OK.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
// Applying reuses OnOK to take over the values, then clears the modified mark so that the next
// Apply passes this page by until it is changed again.
BOOL CPropertyPage::OnApply() {
    OnOK();
    m_bModified = FALSE;
    return TRUE;
}

// The caption loaded from the string resource goes before the template's own title. The title is
// read from the resource, not from a window, because the tab is inserted before the page's window
// is created.
CString CPropertyPage::GetTabText() const {
    if (!m_strCaption.IsEmpty()) return m_strCaption;
    const zyv::res::DlgTemplate* t = zyv::res::FindDialog(m_nIDTemplate);
    return t && t->caption ? CString(t->caption) : CString();
}

// ---- CPropertySheet ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
ON_BN_CLICKED(ID_APPLY_NOW, OnApplyNow)
ON_NOTIFY(TCN_SELCHANGE, kTabId, OnTabChange)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption ? pszCaption : ""), m_nStartPage(iSelectPage) {
    m_pParentWnd = pParentWnd;
}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    ASSERT(pPage);
    if (!pPage) return;
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
    // Before the sheet is open only the list grows and OnInitDialog makes the tabs later. The page
    // is already in the list here, so its index is the count minus one.
    if (GetSafeHwnd()) {
        m_tab.InsertItem(GetPageCount() - 1, pPage->GetTabText());
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    if (it == m_pages.end()) return;
    const int index = static_cast<int>(it - m_pages.begin());
    if (pPage->GetSafeHwnd()) pPage->DestroyWindow();
    pPage->m_pSheet = nullptr;
    m_pages.erase(it);
    if (GetSafeHwnd()) {
        m_tab.DeleteItem(index);
        // With three pages and the last one active, removing it leaves a count of 2 and moves
        // m_nActive from 2 to 1. Removing the only page gives -1, and nothing is shown.
        if (m_nActive >= GetPageCount()) m_nActive = GetPageCount() - 1;
        if (m_nActive >= 0) ShowPage(m_nActive);
    }
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_nActive); }

INT_PTR CPropertySheet::DoModal() {
    // The template is a member because the window is made from it later, inside CDialog::DoModal.
    // Its caption points into m_strCaption, so that string must not change in between. The size of
    // 200 by 100 is provisional; OnInitDialog sets the real one.
    m_template = std::make_unique<zyv::res::DlgTemplate>(
        zyv::res::DlgTemplate{0,
                              m_strCaption.GetString(),
                              DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              0,
                              0,
                              200,
                              100,
                              "MS Shell Dlg",
                              8,
                              {}});
    if (!InitModalIndirect(m_template.get(), m_pParentWnd)) return -1;
    return CDialog::DoModal();
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 10, 10), this, kTabId);
    // Every page is made at once, hidden, and the sheet sized for the largest.
    int width = 0, height = 0;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = m_pages[static_cast<size_t>(i)];
        m_tab.InsertItem(i, p->GetTabText());
        // A page whose window cannot be made keeps its tab, so tab and page indexes stay equal,
        // but it adds nothing to the size and ShowPage refuses it.
        if (!p->GetSafeHwnd() && !p->Create(p->m_nIDTemplate, this)) continue;
        p->ShowWindow(SW_HIDE);
        CRect r;
        p->GetWindowRect(&r);
        width = std::max(width, static_cast<int>(r.Width()));
        height = std::max(height, static_cast<int>(r.Height()));
    }
    // Three buttons and the two gaps between them need 3 * 75 + 2 * 7 = 239 pixels, so narrow
    // pages, or none at all, still leave room for the row.
    width = std::max(width, 3 * kButtonW + 2 * kMargin);
    height = std::max(height, 60);
    CRect pageArea(0, 0, width, height);
    // TRUE turns the wanted page area into the size of a tab control around it; ShowPage uses
    // FALSE for the way back.
    m_tab.AdjustRect(TRUE, &pageArea);
    const int tabW = pageArea.Width(), tabH = pageArea.Height();
    m_tab.MoveWindow(kMargin, kMargin, tabW, tabH);
    // The three margins lie above the tabs, between tabs and buttons, and below the buttons.
    const int clientW = tabW + 2 * kMargin, clientH = tabH + 3 * kMargin + kButtonH;
    // The buttons at the bottom right: OK, Cancel, Apply.
    std::vector<std::pair<UINT, const char*>> buttons = {{IDOK, zyv::SystemButtonText(IDOK)},
                                                         {IDCANCEL, zyv::SystemButtonText(IDCANCEL)}};
    if (!(m_psh.dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({ID_APPLY_NOW, zyv::SystemButtonText(ID_APPLY_NOW)});
    // The last button has no gap after it, hence the margin added back. Three buttons start at
    // clientW - 246, and the third ends at clientW - 246 + 164 + 75, which is one margin from the
    // edge.
    int x = clientW - kMargin - static_cast<int>(buttons.size()) * (kButtonW + kMargin) + kMargin;
    for (auto& [id, text] : buttons) {
        auto b = std::make_unique<CButton>();
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        b->Create(text, style, CRect(x, tabH + 2 * kMargin, x + kButtonW, tabH + 2 * kMargin + kButtonH), this, id);
        m_buttons.push_back(std::move(b));
        x += kButtonW + kMargin;
    }
    CRect outer, inner;
    GetWindowRect(&outer);
    GetClientRect(&inner);
    // The sizes so far are client sizes; outer minus inner adds the frame and the title bar.
    SetWindowPos(nullptr, 0, 0, clientW + outer.Width() - inner.Width(), clientH + outer.Height() - inner.Height(),
                 SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    // A start page past the end becomes the last page. Without pages the index is -1 and ShowPage
    // returns FALSE.
    ShowPage(std::min<int>(static_cast<int>(m_nStartPage), GetPageCount() - 1));
    return TRUE;
}

// Does not ask the page being left; SetActivePage does that first. OnSetActive runs before the
// page becomes visible, so it can prepare its controls unseen.
BOOL CPropertySheet::ShowPage(int nPage) {
    CPropertyPage* next = GetPage(nPage);
    if (!next || !next->GetSafeHwnd()) return FALSE;
    CRect area;
    // The pages are children of the sheet and not of the tab control, so the tab's screen
    // rectangle is converted to the sheet's coordinates before they are placed.
    m_tab.GetWindowRect(&area);
    ScreenToClient(&area);
    m_tab.AdjustRect(FALSE, &area);
    for (CPropertyPage* p : m_pages)
        if (p != next && p->GetSafeHwnd()) p->ShowWindow(SW_HIDE);
    next->MoveWindow(area.left, area.top, area.Width(), area.Height());
    next->OnSetActive();
    next->ShowWindow(SW_SHOW);
    m_nActive = nPage;
    if (m_tab.GetCurSel() != nPage) m_tab.SetCurSel(nPage);
    return TRUE;
}

// Before the window exists the index is only remembered as the start page. Afterwards the active
// page may refuse to be left, but choosing the page already shown does not ask it.
BOOL CPropertySheet::SetActivePage(int nPage) {
    if (!GetPage(nPage)) return FALSE;
    if (!GetSafeHwnd()) {
        m_nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    CPropertyPage* active = GetActivePage();
    if (active && active != GetPage(nPage) && !active->OnKillActive()) return FALSE;
    return ShowPage(nPage);
}

void CPropertySheet::OnTabChange(NMHDR*, LRESULT* pResult) {
    const int wanted = m_tab.GetCurSel();
    // The tab control has already moved its selection when this arrives, so after a refusal the
    // selection goes back to the page still shown.
    if (!SetActivePage(wanted)) m_tab.SetCurSel(m_nActive);
    *pResult = 0;
}

// If the active page refuses, no page is applied. Otherwise only pages that have a window and are
// marked modified take part, while OnOK below calls every page with a window.
void CPropertySheet::OnApplyNow() {
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive()) return;
    for (CPropertyPage* p : m_pages)
        if (p->GetSafeHwnd() && p->IsModified()) p->OnApply();
}

void CPropertySheet::OnOK() {
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive()) return;
    for (CPropertyPage* p : m_pages)
        if (p->GetSafeHwnd()) p->OnOK();
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
    for (CPropertyPage* p : m_pages)
        if (p->GetSafeHwnd()) p->OnCancel();
    EndDialog(IDCANCEL);
}
