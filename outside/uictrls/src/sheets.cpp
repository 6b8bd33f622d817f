// The tree property sheet and the stacked dialog: pages as child dialogs
// shown one at a time over a part of their dialog.
#include "uictrls/ezoptions.h"
#include "uictrls/stackeddlg.h"

#include <mfc/resource.h>

#include <algorithm>

// ---- CEZPropertyPage ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CEZPropertyPage, CDialog)

CEZPropertyPage::CEZPropertyPage(UINT nIDTemplate) : CDialog(nIDTemplate, nullptr) {}
CEZPropertyPage::~CEZPropertyPage() = default;

// Any nonzero argument is stored as TRUE. The sheet then recounts all its pages to decide whether
// its Apply button is enabled. Before AddPage has set m_pSheet only the flag is kept, and ShowPage
// reads it once the page's window is made.
void CEZPropertyPage::SetModified(BOOL bChanged) {
    m_bChanged = bChanged ? TRUE : FALSE;
    if (m_pSheet) m_pSheet->PageChanged(this, m_bChanged);
}

LRESULT CEZPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
    if (!m_pSheet || !m_pSheet->m_hWnd) return 0;
    // The sheet's window gets the message (its own map may see it) and passes
    // it to the pages other than this one.
    CEZPropertyPage* was = m_pSheet->m_pQuerying;
    // The message carries no sender, so the sheet reads it from m_pQuerying while the send runs.
    // The earlier value is put back afterwards, so a page that queries its siblings while
    // answering a query does not lose the outer sender.
    m_pSheet->m_pQuerying = this;
    LRESULT r = m_pSheet->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam);
    m_pSheet->m_pQuerying = was;
    return r;
}

BOOL CEZPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Enter and Escape in a page (no OK or Cancel button of its own) press the
    // sheet's buttons, as in a property sheet; the page's own handlers are
    // reached through the sheet.
    UINT id = LOWORD(wParam);
    if ((id == IDOK || id == IDCANCEL) && m_pSheet && !GetDlgItem(static_cast<int>(id))) {
        // Posted, not sent: this handler returns first, and only then does the sheet run OnOK or
        // OnCancel, which end the dialog that holds this page.
        m_pSheet->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Neither this nor OnCancel calls CDialog's version, which would end the page as if it were a
// dialog by itself. The sheet calls both directly when it closes.
void CEZPropertyPage::OnOK() { m_bChanged = FALSE; }
void CEZPropertyPage::OnCancel() {}
// TRUE lets the sheet go on to its next page, FALSE stops the round there. An override has to
// clear m_bChanged itself or call this one, or the sheet's recount leaves Apply enabled.
BOOL CEZPropertyPage::OnApply() {
    m_bChanged = FALSE;
    return TRUE;
}
BOOL CEZPropertyPage::OnSetActive() { return TRUE; }
// FALSE here makes the sheet's OnOK and OnApplyNow return before any page is written.
BOOL CEZPropertyPage::OnKillActive() { return TRUE; }

// ---- CEZOptionsDlg ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CEZOptionsDlg, CDialog)
BEGIN_MESSAGE_MAP(CEZOptionsDlg, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
END_MESSAGE_MAP()

CEZOptionsDlg::CEZOptionsDlg(UINT nIDTemplate, CWnd* pParentWnd, LPCTSTR lpszCaption, int nFlags)
    : CDialog(nIDTemplate, pParentWnd), m_caption(lpszCaption ? lpszCaption : ""), m_nFlags(nFlags) {}

CEZOptionsDlg::~CEZOptionsDlg() = default;

// Works before and after the window exists. The ids are kept for OnInitDialog, and buttons the
// sheet has already made are relabelled at once. An id of 0, or one whose string does not load,
// leaves the present text.
void CEZOptionsDlg::SetButtonResourceID(UINT nOK, UINT nCancel, UINT nApply) {
    m_textIds[0] = nOK;
    m_textIds[1] = nCancel;
    m_textIds[2] = nApply;
    CButton* buttons[3] = {&m_ok, &m_cancel, &m_apply};
    for (int i = 0; i < 3; ++i) {
        CString text;
        if (buttons[i]->m_hWnd && m_textIds[i] && text.LoadString(m_textIds[i])) buttons[i]->SetWindowText(text);
    }
}

int CEZOptionsDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) { return CDialog::OnCreate(lpCreateStruct); }

BOOL CEZOptionsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_caption.IsEmpty()) SetWindowText(m_caption);
    const char* fallback[3] = {"OK", "Cancel", "Apply"};
    UINT ids[3] = {IDOK, IDCANCEL, ID_APPLY_NOW};
    CButton* buttons[3] = {&m_ok, &m_cancel, &m_apply};
    for (int i = 0; i < 3; ++i) {
        CString text;
        // An id of 0 and a string that cannot be loaded both end in the built-in English text.
        if (!m_textIds[i] || !text.LoadString(m_textIds[i])) text = fallback[i];
        // The template may bring its own buttons; the sheet's are made only
        // where it has none.
        if (GetDlgItem(static_cast<int>(ids[i]))) continue;
        // The 10 by 10 rectangle is only a start; Layout gives the buttons their real size and
        // place below.
        buttons[i]->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                           CRect(0, 0, 10, 10), this, ids[i]);
    }
    // Nothing can be applied yet, whether the button came from the template or was made here.
    // PageChanged enables it when a page reports a change.
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(FALSE);
    Layout();
    return TRUE;
}

// The buttons are placed from the right edge leftwards, Apply first, so they read OK, Cancel,
// Apply. With a client width of 400, a gap of 10 and buttons 75 wide, Apply starts at 315, Cancel
// at 235 and OK at 155. The page on show is then moved to the new page area, so this has to run
// after each change of the sheet's size or tree.
void CEZOptionsDlg::Layout() {
    CRect client;
    GetClientRect(&client);
    CRect unit(0, 0, 50, 14);  // a button in dialog units
    MapDialogRect(&unit);
    CRect gap(0, 0, 7, 7);
    MapDialogRect(&gap);
    int x = client.right - gap.Width();
    int y = client.bottom - gap.Height() - unit.Height();
    UINT ids[3] = {ID_APPLY_NOW, IDCANCEL, IDOK};
    for (UINT id : ids) {
        CWnd* b = GetDlgItem(static_cast<int>(id));
        if (!b) continue;
        // Only the sheet's own buttons are placed.
        if (b != &m_ok && b != &m_cancel && b != &m_apply) continue;
        x -= unit.Width();
        b->MoveWindow(x, y, unit.Width(), unit.Height());
        x -= gap.Width() / 2;
    }
    if (m_pActive && m_pActive->m_hWnd) m_pActive->MoveWindow(PageArea());
}

// The area is computed afresh from the client size and the tree's present place, so nothing stored
// can go stale. The 7 by 14 unit serves as margin and button height, and two margins and one
// button are kept free at the bottom. Without a tree, a client of 400 by 300 with a margin of 10
// and buttons 23 high gives 10 to 390 across and 10 to 257 down.
CRect CEZOptionsDlg::PageArea() const {
    CRect client;
    GetClientRect(&client);
    CRect unit(0, 0, 7, 14);
    MapDialogRect(&unit);
    int margin = unit.Width();
    CRect area(client.left + margin, client.top + margin, client.right - margin,
               client.bottom - 2 * margin - unit.Height());
    if (m_TreeCtrl.m_hWnd) {
        CRect tree;
        m_TreeCtrl.GetWindowRect(&tree);
        ScreenToClient(&tree);
        area.left = tree.right + margin;
        area.top = m_labelWnd.m_hWnd ? tree.top - unit.Height() : tree.top;
    }
    // In a very small window the right or bottom edge can fall before the left or top one; the
    // area then becomes empty instead of negative.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

// Needs the sheet's window and succeeds once per attachment, since a tree that is already attached
// is refused. It has to come before AddPage, which adds nothing without a tree.
BOOL CEZOptionsDlg::SetTreeCtrl(UINT nID, LPCTSTR lpszLabel) {
    if (!m_hWnd || m_TreeCtrl.m_hWnd) return FALSE;
    if (!m_TreeCtrl.SubclassDlgItem(nID, this)) return FALSE;
    m_nTreeID = nID;
    m_label = lpszLabel ? lpszLabel : "";
    // Bit 0 of m_nFlags turns the label on; an empty text gives no label either way.
    if ((m_nFlags & 1) && !m_label.IsEmpty()) {
        // The label takes a line above the tree.
        CRect tree;
        m_TreeCtrl.GetWindowRect(&tree);
        ScreenToClient(&tree);
        CRect line(0, 0, 0, 12);
        MapDialogRect(&line);
        m_labelWnd.Create(m_label, WS_CHILD | WS_VISIBLE | SS_LEFT,
                          CRect(tree.left, tree.top, tree.right, tree.top + line.Height()), this);
        // The tree gives up the height the label takes, so its bottom edge stays put. A tree at 20
        // with height 200 and a line of 20 ends up at 40 with height 180.
        m_TreeCtrl.MoveWindow(tree.left, tree.top + line.Height(), tree.Width(),
                              std::max(0, static_cast<int>(tree.Height() - line.Height())));
    }
    Layout();
    return TRUE;
}

// Searches depth first: an item, then everything below it, then its next sibling. Where captions
// repeat, the first in that order wins. The text must match exactly, and a null start gives null.
HTREEITEM CEZOptionsDlg::FindItem(HTREEITEM hFrom, const CString& text) const {
    for (HTREEITEM h = hFrom; h; h = m_TreeCtrl.GetNextSiblingItem(h)) {
        if (m_TreeCtrl.GetItemText(h) == text) return h;
        if (HTREEITEM kid = m_TreeCtrl.GetChildItem(h))
            if (HTREEITEM found = FindItem(kid, text)) return found;
    }
    return nullptr;
}

// Registers the page and its tree item but makes no window; ShowPage does that when the item is
// first selected. The same page object is refused a second time. The caller keeps ownership, so
// the page has to outlive the sheet's use of it.
BOOL CEZOptionsDlg::AddPage(CEZPropertyPage* pPage, LPCTSTR lpszCaption, LPCTSTR lpszParentCaption, int nImage,
                            int nSelectedImage) {
    if (!pPage || !m_TreeCtrl.m_hWnd) return FALSE;
    for (const Entry& e : m_pages)
        if (e.page == pPage) return FALSE;
    HTREEITEM parent = TVI_ROOT;
    // A parent caption that is not found is no error: the page goes to the top level. Parents
    // therefore have to be added before their children.
    if (lpszParentCaption && *lpszParentCaption)
        if (HTREEITEM found = FindItem(m_TreeCtrl.GetRootItem(), CString(lpszParentCaption))) parent = found;
    HTREEITEM item = m_TreeCtrl.InsertItem(lpszCaption ? lpszCaption : "", nImage, nSelectedImage, parent, TVI_LAST);
    if (!item) return FALSE;
    pPage->m_pSheet = this;
    m_pages.push_back({pPage, item});
    FitPage(pPage);
    return TRUE;
}

// The sheet grows (to the right and down) until the page's template fits
// the page area, so no page is cut; it never shrinks.
void CEZOptionsDlg::FitPage(CEZPropertyPage* pPage) {
    // The size comes from the template resource, so the page can be measured although its window
    // does not exist yet. Template sizes are in dialog units and are mapped to pixels before the
    // comparison.
    const zyv::res::DlgTemplate* t = zyv::res::FindDialog(pPage->m_nIDTemplate);
    if (!t || !m_hWnd) return;
    CRect need(0, 0, t->cx, t->cy);
    MapDialogRect(&need);
    const CRect area = PageArea();
    // Each direction grows only by what is lacking. A page of 420 by 260 against an area of 380 by
    // 280 widens the sheet by 40 and leaves its height alone.
    const int dx = std::max(0, static_cast<int>(need.Width() - area.Width()));
    const int dy = std::max(0, static_cast<int>(need.Height() - area.Height()));
    if (!dx && !dy) return;
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width() + dx, window.Height() + dy, SWP_NOMOVE | SWP_NOZORDER);
    if (m_TreeCtrl.m_hWnd && dy) {  // the tree keeps reaching down to the buttons' line
        CRect tree;
        m_TreeCtrl.GetWindowRect(&tree);
        ScreenToClient(&tree);
        m_TreeCtrl.MoveWindow(tree.left, tree.top, tree.Width(), tree.Height() + dy);
    }
    Layout();
}

BOOL CEZOptionsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // m_nTreeID has to be nonzero, so notifications that arrive before SetTreeCtrl has recorded
    // the tree are not taken for its own. The message goes on to CDialog in any case.
    if (nm && m_nTreeID && nm->idFrom == m_nTreeID && nm->code == TVN_SELCHANGED) {
        auto* tv = reinterpret_cast<NMTREEVIEW*>(lParam);
        CEZPropertyPage* page = nullptr;
        for (const Entry& e : m_pages)
            if (e.item == tv->itemNew.hItem) page = e.page;
        ShowPage(page);
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CEZOptionsDlg::ShowPage(CEZPropertyPage* pPage) {
    if (pPage == m_pActive) return;
    if (m_pActive && m_pActive->m_hWnd) {
        m_pActive->OnKillActive();
        m_pActive->ShowWindow(SW_HIDE);
    }
    // Cleared before the new page is tried, so if its window cannot be created no hidden page is
    // left recorded as the active one.
    m_pActive = nullptr;
    if (!pPage) return;  // an item without a page shows none
    if (!pPage->m_hWnd) {
        // Windows are made on first showing. A page never visited has none, which is why OK,
        // Apply, Cancel and the sibling queries test m_hWnd first.
        if (!pPage->Create(pPage->m_nIDTemplate, this)) return;
        // Whatever the template says, the page becomes a captionless child, so the client
        // coordinates from PageArea apply to it.
        pPage->ModifyStyle(WS_POPUP | WS_CAPTION, WS_CHILD);
        // The page may have been made changed while it started.
        if (pPage->m_bChanged) PageChanged(pPage, TRUE);
    }
    m_pActive = pPage;
    // Placed and told of its activation while still hidden, so the page appears at its final place
    // with whatever OnSetActive has filled in.
    pPage->MoveWindow(PageArea());
    pPage->OnSetActive();
    pPage->ShowWindow(SW_SHOW);
}

// Both arguments are ignored: the state is recounted from the flags of all pages, so one page
// becoming unchanged does not disable Apply while another still has changes. This also lets
// OnApplyNow pass a null page.
void CEZOptionsDlg::PageChanged(CEZPropertyPage*, BOOL) {
    BOOL any = FALSE;
    for (const Entry& e : m_pages)
        if (e.page->m_bChanged) any = TRUE;
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(any);
}

// Pages are asked in the order they were added, and the first nonzero answer ends the round, so
// later pages do not see the message. A page that wants everyone to hear it has to get 0 back from
// each.
LRESULT CEZOptionsDlg::QueryPagesBut(CEZPropertyPage* pSender, WPARAM wParam, LPARAM lParam) {
    for (const Entry& e : m_pages) {
        if (e.page == pSender || !e.page->m_hWnd) continue;
        if (LRESULT r = e.page->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam)) return r;
    }
    return 0;
}

LRESULT CEZOptionsDlg::OnQuerySiblings(WPARAM wParam, LPARAM lParam) {
    // When the message did not come through QuerySiblings and m_pQuerying is null, no page is left
    // out.
    return QueryPagesBut(m_pQuerying, wParam, lParam);
}

// OK and Apply reach every page whose window exists, after the page shown
// has accepted leaving; each page keeps its own changes and clears its
// changed flag, so a press writes every changed page once, wherever it is.
void CEZOptionsDlg::OnApplyNow() {
    if (m_pActive && !m_pActive->OnKillActive()) return;
    // A page that returns FALSE ends the loop. Pages before it have already applied and those
    // after it keep their flags, so the recount below leaves Apply enabled for them.
    for (const Entry& e : m_pages)
        if (e.page->m_hWnd && !e.page->OnApply()) break;
    PageChanged(nullptr, FALSE);
}

void CEZOptionsDlg::OnOK() {
    if (m_pActive && !m_pActive->OnKillActive()) return;
    for (const Entry& e : m_pages)
        if (e.page->m_hWnd) e.page->OnOK();
    EndDialog(IDOK);
}

// The active page is not asked for leave through OnKillActive, so a page with invalid input cannot
// hold up Cancel.
void CEZOptionsDlg::OnCancel() {
    for (const Entry& e : m_pages)
        if (e.page->m_hWnd) e.page->OnCancel();
    EndDialog(IDCANCEL);
}

void CEZOptionsDlg::OnDestroy() {
    // The pages' windows go with the sheet's; the page objects are the caller's.
    for (const Entry& e : m_pages)
        if (e.page->m_hWnd) e.page->DestroyWindow();
    m_pActive = nullptr;
    CDialog::OnDestroy();
    // Detaching clears m_TreeCtrl's handle, which SetTreeCtrl, AddPage and PageArea test to learn
    // whether there is a tree.
    if (m_TreeCtrl.m_hWnd) m_TreeCtrl.UnsubclassWindow();
}

// ---- TStackedPage -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(TStackedPage, CDialog)

TStackedPage::TStackedPage(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}
TStackedPage::~TStackedPage() = default;
void TStackedPage::OnCreatePage() {}
void TStackedPage::OnDestroyPage() {}
void TStackedPage::OnSetActive() {}
void TStackedPage::OnKillActive() {}
// Left empty, as is OnCancel, so Enter or Escape in a page does not reach CDialog's handlers,
// which would end the page.
void TStackedPage::OnOK() {}
void TStackedPage::OnCancel() {}

// ---- TStackedDialog -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(TStackedDialog, CDialog)
BEGIN_MESSAGE_MAP(TStackedDialog, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

TStackedDialog::TStackedDialog(UINT nPlaceholderID, UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_nPlaceholderID(nPlaceholderID) {}

// After a normal close OnDestroy has already emptied the list and this does nothing. It frees the
// pages of a dialog whose window was never made.
TStackedDialog::~TStackedDialog() { DestroyPages(); }

BOOL TStackedDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The placeholder is needed only for its rectangle, which MakeWindow reads even while it is
    // hidden.
    if (CWnd* place = GetDlgItem(static_cast<int>(m_nPlaceholderID))) place->ShowWindow(SW_HIDE);
    // Pages added before the window existed get theirs now.
    for (auto& p : m_pages)
        if (!p->m_pPage->m_hWnd) MakeWindow(*p);
    return TRUE;
}

void TStackedDialog::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

// The page's id is also its dialog template's id. The page covers the placeholder's rectangle, or
// the whole client area if there is none, and stays hidden until SetPage. OnCreatePage comes last,
// when the window has its final size.
BOOL TStackedDialog::MakeWindow(TStackedPageHelper& helper) {
    TStackedPage* page = helper.m_pPage;
    if (!page->Create(helper.m_nId, this)) return FALSE;
    page->ModifyStyle(WS_POPUP | WS_CAPTION, WS_CHILD);
    CRect place;
    if (CWnd* p = GetDlgItem(static_cast<int>(m_nPlaceholderID))) {
        p->GetWindowRect(&place);
        ScreenToClient(&place);
    } else {
        GetClientRect(&place);
    }
    page->MoveWindow(&place);
    page->ShowWindow(SW_HIDE);
    page->OnCreatePage();
    return TRUE;
}

// Ids are unique, and a repeated one gives null. CreatePage supplies the page object, which
// belongs to this dialog from then on and is freed with delete. If the dialog has no window yet,
// the page's window waits for OnInitDialog.
TStackedPageHelper* TStackedDialog::AddPage(UINT nId, DWORD dwHelpId, DWORD dwData1, DWORD dwData2) {
    if (GetPage(nId)) return nullptr;
    TStackedPage* page = CreatePage(nId);
    if (!page) return nullptr;
    auto helper = std::make_unique<TStackedPageHelper>();
    helper->m_nId = nId;
    helper->m_pPage = page;
    helper->m_dwHelpId = dwHelpId;
    helper->m_dwData1 = dwData1;
    helper->m_dwData2 = dwData2;
    if (m_hWnd && !MakeWindow(*helper)) {
        delete page;
        return nullptr;
    }
    m_pages.push_back(std::move(helper));
    // The list holds pointers to the helpers, so this address stays valid as more pages are added,
    // until DestroyPages runs.
    return m_pages.back().get();
}

TStackedPageHelper* TStackedDialog::GetPage(UINT nId) {
    for (auto& p : m_pages)
        if (p->m_nId == nId) return p.get();
    return nullptr;
}

// An unknown id or a page without a window gives FALSE and leaves the current page on show. Going
// from page 10 to page 11 calls OnPageChanged(10, FALSE) and then OnPageChanged(11, TRUE), so a
// derived dialog can release one button before pressing the other.
BOOL TStackedDialog::SetPage(UINT nId) {
    TStackedPageHelper* next = GetPage(nId);
    if (!next || !next->m_pPage->m_hWnd) return FALSE;
    if (next == m_pCurrent) {
        OnPageChanged(nId, TRUE);  // the current page chosen again: its button stays pressed
        return TRUE;
    }
    if (TStackedPageHelper* was = m_pCurrent) {
        // No page counts as current while the old one's OnKillActive runs.
        m_pCurrent = nullptr;
        was->m_pPage->OnKillActive();
        was->m_pPage->ShowWindow(SW_HIDE);
        OnPageChanged(was->m_nId, FALSE);
    }
    m_pCurrent = next;
    next->m_pPage->ShowWindow(SW_SHOW);
    next->m_pPage->OnSetActive();
    OnPageChanged(nId, TRUE);
    return TRUE;
}

void TStackedDialog::OnPageChanged(UINT, BOOL) {}

void TStackedDialog::DestroyPages() {
    // m_pCurrent points into a helper owned by m_pages, so it is dropped before the helpers go.
    m_pCurrent = nullptr;
    for (auto& p : m_pages) {
        // OnDestroyPage pairs with OnCreatePage: it is called only for pages that have a window,
        // and while that window still exists.
        if (p->m_pPage->m_hWnd) {
            p->m_pPage->OnDestroyPage();
            p->m_pPage->DestroyWindow();
        }
        delete p->m_pPage;
    }
    m_pages.clear();
}

void TStackedDialog::OnDestroy() {
    // WM_DESTROY reaches the dialog before its children are destroyed, so the pages can still read
    // their controls in OnDestroyPage.
    DestroyPages();
    CDialog::OnDestroy();
}
