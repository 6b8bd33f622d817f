/*
 * Fills each of two MFC views with a child dialog that the view owns. OnInitialUpdate creates the
 * dialog, OnSize keeps it stretched over the client area, and OnDestroy or the destructor frees
 * it. The right view asks the application to refresh its drive list before creating its dialog,
 * and shows the dialog at once; the left one starts hidden.
 */
#include <quorlan/Views.h>

#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/Windows.h>

IMPLEMENT_DYNCREATE(CHolbrinDoc, CDocument)
IMPLEMENT_DYNCREATE(CHolbrinView, CView)
IMPLEMENT_DYNCREATE(CLeftView, CView)

namespace {

// A view's child dialog covers the whole view.
void FitChild(CWnd* view, CWnd* child) {
    // WM_SIZE can arrive before OnInitialUpdate has made the dialog, so a null or windowless child
    // is passed over.
    if (!child || !child->GetSafeHwnd()) return;
    CRect rc;
    view->GetClientRect(&rc);
    child->MoveWindow(0, 0, rc.Width(), rc.Height());
}

template <class Dialog>
void DestroyChild(Dialog*& child) {
    // Taking the pointer by reference lets it be nulled here, so the destructor's call after
    // OnDestroy finds nothing left to delete.
    if (child && child->GetSafeHwnd()) child->DestroyWindow();
    delete child;
    child = nullptr;
}

}  // namespace

// ---- right view ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHolbrinView, CView)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CHolbrinView::CHolbrinView() = default;
CHolbrinView::~CHolbrinView() { DestroyChild(m_pStatusRightDlg); }

void CHolbrinView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    // A repeated initial update keeps the existing dialog instead of leaking it.
    if (m_pStatusRightDlg) return;
    if (CQuorlanApp* app = GetQuorlanApp()) app->RefreshDriveList();
    m_pStatusRightDlg = new CStatusRightDlg;
    if (m_pStatusRightDlg->Create(IDD_STATUS_RIGHT, this)) m_pStatusRightDlg->ShowWindow(SW_SHOW);
    FitChild(this, m_pStatusRightDlg);
}

void CHolbrinView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    FitChild(this, m_pStatusRightDlg);
}

void CHolbrinView::OnDestroy() {
    // Runs before the base handler, while the parent window still exists.
    DestroyChild(m_pStatusRightDlg);
    CView::OnDestroy();
}

// ---- left view ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLeftView, CView)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CLeftView::CLeftView() = default;
CLeftView::~CLeftView() { DestroyChild(m_pStatusLeftDlg); }

void CLeftView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    if (m_pStatusLeftDlg) return;
    m_pStatusLeftDlg = new CStatusLeftDlg;
    if (m_pStatusLeftDlg->Create(IDD_STATUS_LEFT, this)) m_pStatusLeftDlg->ShowWindow(SW_HIDE);
    FitChild(this, m_pStatusLeftDlg);
}

void CLeftView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    FitChild(this, m_pStatusLeftDlg);
}

void CLeftView::OnDestroy() {
    DestroyChild(m_pStatusLeftDlg);
    CView::OnDestroy();
}
