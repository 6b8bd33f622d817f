// Frames, views, documents, document templates and the command route.
#include <algorithm>

#include "mfc/app.h"
#include "mfc/bars.h"
#include "mfc/frame.h"
#include "mfc/monitor.h"
#include "mfc/msgbox.h"
#include "mfc/paint.h"
#include "ui/ui.h"

namespace zyv::ui {
// Ties documents, their views and the frames around them together, and passes commands along that
// chain. A template creates the document first and then the frame. The frame creates its view from
// the context handed to it during window creation, and the view attaches itself to the document.
// Commands go from the active view to its document, then the document's template, then the frame;
// an MDI frame asks its active child before itself. Closing runs either way: destroying the last
// view closes an auto-delete document, and closing a document destroys its frames. Frames and
// views delete themselves once their window is gone, so they must live on the heap.
int LayoutMenuBar(HWND h);
HWND BuildDialogWindow(CWnd* wnd, const zyv::res::DlgTemplate* t, HWND owner, bool visible);
}  // namespace zyv::ui

namespace {
// The caption strip of an MDI child frame.
constexpr UINT kCaptionId = AFX_IDW_CONTROLBAR_LAST;
// MDICascade and the default child placement step by this height plus 4, so the captions of the
// children behind stay in sight.
constexpr int kCaptionHeight = 20;

// Takes the first line of the string: "Editor\nSong\n" gives "Editor". A missing string gives an
// empty title.
CString ResourceTitle(UINT id) {
    CString s;
    if (!s.LoadString(id)) return CString();
    int nl = s.Find('\n');
    return nl >= 0 ? s.Left(nl) : s;
}
}  // namespace

// ---- CCmdUI ---------------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
    if (m_pMenu) ::EnableMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    else if (m_pOther) m_pOther->EnableWindow(bOn);
    // Tells DoUpdate that a handler has made the decision, so the automatic greying leaves the
    // item alone.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (m_pMenu) ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    else if (m_pOther) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
}

void CCmdUI::SetRadio(BOOL bOn) {
    if (m_pMenu) {
        // First, last and checked item are the same, so the radio mark goes on this item and its
        // neighbours are not cleared. Each neighbour's own update has to take its mark off.
        if (bOn) ::CheckMenuRadioItem(m_pMenu->m_hMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
        else ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
    } else {
        SetCheck(bOn ? 1 : 0);
    }
}

void CCmdUI::SetText(LPCTSTR lpszText) {
    if (m_pMenu) {
        // ModifyMenu replaces the item's flags, so the grey and check bits are read first and
        // passed back in. A state of -1 means there is no item at that position.
        UINT state = ::GetMenuState(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION);
        if (state == static_cast<UINT>(-1)) return;
        ::ModifyMenu(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), m_nID,
                     lpszText);
    } else if (m_pOther) {
        m_pOther->SetWindowText(lpszText);
    }
}

// Runs the command's update handler. If none ran and none called Enable, the item is enabled when
// an object on the route handles the command itself, and greyed otherwise.
BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (m_nID == 0 || !pTarget) return TRUE;
    m_bEnableChanged = FALSE;
    m_bContinueRouting = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && bDisableIfNoHndler && !m_bEnableChanged) {
        // Greyed unless some object on the route has the command.
        std::vector<CCmdTarget*> route;
        // A frame lists its view, document and template too, since its own message map would miss
        // the commands they handle.
        if (auto* f = dynamic_cast<CFrameWnd*>(pTarget)) f->GetCommandRoute(route);
        else route.push_back(pTarget);
        bool has = false;
        for (CCmdTarget* t : route)
            if (t && t->FindMessageEntry(WM_COMMAND, CN_COMMAND, m_nID)) has = true;
        Enable(has ? TRUE : FALSE);
    }
    return handled;
}

// ---- CDocument ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views still attached forget the document.
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos) static_cast<CView*>(m_viewList.GetNext(pos))->m_pDocument = nullptr;
    // The template drops its pointer here, so its document list does not keep a deleted document.
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR t) {
    m_strTitle = t ? t : "";
    POSITION pos = GetFirstViewPosition();
    while (pos)
        if (CFrameWnd* f = GetNextView(pos)->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCTSTR p, BOOL) {
    m_strPathName = p ? p : "";
    CString name = m_strPathName;
    // Either slash may separate folders: in "C:\songs\a.wav" the last one is at 8, so the title is
    // "a.wav". With none the result is -1 and the whole string is the title.
    int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    SetTitle(slash >= 0 ? name.Mid(slash + 1) : name);
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
CView* CDocument::GetNextView(POSITION& pos) const {
    return static_cast<CView*>(const_cast<CPtrList&>(m_viewList).GetNext(pos));
}

void CDocument::AddView(CView* v) {
    if (!v || v->m_pDocument == this) return;
    // A view belongs to one document at a time. Leaving the old one can close and delete that
    // document, if this was its last view.
    if (v->m_pDocument) v->m_pDocument->RemoveView(v);
    m_viewList.AddTail(v);
    v->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* v) {
    POSITION pos = m_viewList.Find(v);
    if (!pos) return;
    // The view is unlinked from both sides before the notice goes out, so OnChangedViewList sees
    // the list as it will stay.
    m_viewList.RemoveAt(pos);
    v->m_pDocument = nullptr;
    // Nothing may touch this object after the call: with the last view gone, an auto-delete
    // document deletes itself in it.
    OnChangedViewList();
}

void CDocument::OnChangedViewList() {
    // A document whose last view is gone closes.
    if (m_viewList.IsEmpty() && m_bAutoDelete && !m_closing) OnCloseDocument();
}

// The sender is skipped, since it made the change and is expected to show it already; a null
// sender updates every view. The position has moved on before OnUpdate is called.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* pHint) {
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* v = GetNextView(pos);
        if (v != sender) v->OnUpdate(sender, hint, pHint);
    }
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR) {
    // Documents that read files do so in their own override.
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // Destroying the frames below removes views, which leads back here through OnChangedViewList;
    // the flag stops that second run.
    if (m_closing) return;
    m_closing = true;
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // not deleted while its frames go
    // Destroy each frame showing a view of this document.
    std::vector<HWND> frames;
    // The window handles are gathered first because destroying a frame changes the view list being
    // walked. A frame with two views is listed twice, and the IsWindow test passes over it the
    // second time.
    POSITION pos = GetFirstViewPosition();
    while (pos)
        if (CFrameWnd* f = GetNextView(pos)->GetParentFrame()) frames.push_back(f->m_hWnd);
    for (HWND h : frames)
        if (::IsWindow(h)) ::DestroyWindow(h);
    while (!m_viewList.IsEmpty()) RemoveView(static_cast<CView*>(m_viewList.GetHead()));
    // The saved setting decides the end: either the document deletes itself, and callers must not
    // use it again, or it is kept and can be closed once more later.
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
    else m_closing = false;
}

// TRUE means the caller may go on, FALSE that the user cancelled. Answering No clears the modified
// flag, so a later call does not ask again.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString prompt;
    prompt.Format("Save changes to %s?", m_strTitle.IsEmpty() ? "Untitled" : static_cast<LPCTSTR>(m_strTitle));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return TRUE;  // documents that save override this
    default: SetModifiedFlag(FALSE); return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame) {
    // Another frame still shows the document: this one may close.
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CFrameWnd* f = GetNextView(pos)->GetParentFrame();
        if (f && f != pFrame) return TRUE;
    }
    // No other frame shows the document, so closing this one would lose its changes; the user is
    // asked.
    return SaveModified();
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pResult)) return TRUE;
    // The template comes after the document, which is the last step before the command returns to
    // the frame.
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pResult);
}

// ---- CView ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_DESTROY()
ON_WM_PAINT()
END_MESSAGE_MAP()

CView::CView() = default;
CView::~CView() {
    // Covers a view whose window was never made. After a normal destroy, PostNcDestroy has already
    // cleared the pointer.
    if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID, void* ctx) {
    auto* cc = static_cast<CCreateContext*>(ctx);
    // The document is attached before the window exists, so a WM_CREATE handler in the view can
    // already use it.
    if (cc && cc->m_pCurrentDoc) cc->m_pCurrentDoc->AddView(this);
    return CWnd::Create(cls, name, style, rect, parent, nID, ctx);
}

CFrameWnd* CView::GetParentFrame() const {
    // Climbs the whole parent chain, because a view may sit in a splitter pane and not directly in
    // the frame.
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
        if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h))) return f;
    return nullptr;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }
void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pResult)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pResult);
}

void CView::OnDestroy() {
    // The frame would otherwise keep a pointer to a view that is about to delete itself. No
    // activation notice is sent to the dying view.
    if (CFrameWnd* f = GetParentFrame())
        if (f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CView::PostNcDestroy() {
    // Detaching here may also close and delete the document, when this was its last view.
    if (m_pDocument) m_pDocument->RemoveView(this);
    delete this;
}

// ---- CFormView ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFormView, CView)

CFormView::CFormView(UINT id) : m_nIDTemplate(id) {}
// Only an integer resource name is usable; a string name leaves the id at 0.
CFormView::CFormView(LPCTSTR name)
    : m_nIDTemplate(IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)) : 0) {}

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD style, const RECT& rect, CWnd* parent, UINT nID, void* ctx) {
    const zyv::res::DlgTemplate* t = zyv::res::FindDialog(m_nIDTemplate);
    if (!t || !parent || m_hWnd) return FALSE;
    // The template as a child window without a caption, at the pane's place.
    zyv::res::DlgTemplate child = *t;
    // The window gets the pane's id, not the template's own, because RecalcLayout finds the pane
    // by that id.
    child.id = nID;
    // Popup and caption styles cannot go with a child window. WS_VISIBLE is removed so that the
    // form appears only at the end, when the caller's style asks for it.
    child.style =
        (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD;
    child.x = child.y = 0;
    auto* cc = static_cast<CCreateContext*>(ctx);
    if (cc && cc->m_pCurrentDoc) cc->m_pCurrentDoc->AddView(this);
    HWND h = zyv::ui::BuildDialogWindow(this, &child, parent->m_hWnd, false);
    if (!h) {
        // Undoes the AddView above, so the document does not keep a view without a window.
        if (m_pDocument) m_pDocument->RemoveView(this);
        return FALSE;
    }
    // CreateView passes an empty rectangle, which keeps the template's size until the frame's
    // layout places the form.
    if (rect.right > rect.left) MoveWindow(&rect);
    if (style & WS_VISIBLE) ShowWindow(SW_SHOWNA);
    return TRUE;
}

void CFormView::OnInitialUpdate() {
    UpdateData(FALSE);  // the members into the controls
    CView::OnInitialUpdate();
}

// ---- CFrameWnd --------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, LPCTSTR menuName,
                       DWORD exStyle, CCreateContext* ctx) {
    HMENU menu = nullptr;
    if (menuName) {
        // The menu is loaded before the window, so a missing menu fails without leaving a window
        // behind.
        menu = ::LoadMenu(nullptr, menuName);
        if (!menu) return FALSE;
    }
    m_strTitle = name ? name : "";
    // Creating the window sends WM_CREATE before CreateEx returns, and OnCreate reads the context
    // from this member. It is cleared afterwards because the context may be a local of the caller,
    // as in CreateNewFrame.
    m_pCreateContext = ctx;
    int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    // rectDefault ends up here and gives a 640 by 480 window at 0,0.
    if (x == CW_USEDEFAULT) {
        x = y = 0;
        cx = 640;
        cy = 480;
    }
    // The FWS_ bits are options for the frame classes, not window styles, so they are kept from
    // the window.
    BOOL ok = CWnd::CreateEx(exStyle, cls, name, style & ~FWS_ADDTOTITLE & ~FWS_PREFIXTITLE, x, y, cx, cy,
                             parent ? parent->m_hWnd : HWND(), nullptr, ctx);
    m_pCreateContext = nullptr;
    if (!ok) {
        // m_hMenuDefault is not set yet, so the frame's own clean-up would not free this menu.
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    if (menu) {
        m_hMenuDefault = menu;
        ::SetMenu(m_hWnd, menu);
        RecalcLayout();
    }
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
    CString title = ResourceTitle(id);
    m_nIDHelp = id;
    // Create fails on a menu it cannot load, so a name is passed only when the resource exists; a
    // frame without a menu is valid.
    if (!Create(nullptr, title, style, rectDefault, parent, zyv::res::FindMenu(id) ? MAKEINTRESOURCE(id) : nullptr, 0,
                ctx))
        return FALSE;
    if (!m_hAccelTable) m_hAccelTable = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(id));
    if (style & FWS_ADDTOTITLE) OnUpdateFrameTitle(TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // Returning -1 from WM_CREATE stops the creation, so a frame whose view could not be made does
    // not come up.
    if (!OnCreateClient(cs, m_pCreateContext)) return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) {
    if (ctx && ctx->m_pNewViewClass) return CreateView(ctx, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* ctx, UINT nID) {
    if (!ctx || !ctx->m_pNewViewClass) return nullptr;
    CObject* o = ctx->m_pNewViewClass->CreateObject();
    // The runtime class may make any CObject. One that is not a window is deleted, and the frame's
    // creation fails.
    auto* w = dynamic_cast<CWnd*>(o);
    if (!w) {
        delete o;
        return nullptr;
    }
    if (!w->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, ctx)) {
        delete w;  // its window was never made, so nothing deletes it
        return nullptr;
    }
    // The first view made becomes active, without a notice. Later views do not replace it.
    if (auto* v = dynamic_cast<CView*>(w); v && !m_pViewActive) m_pViewActive = v;
    return w;
}

void CFrameWnd::SetActiveView(CView* v, BOOL notify) {
    CView* old = m_pViewActive;
    // Setting the same view again sends no notice. On a change the old view hears first, then the
    // new one, and both calls find m_pViewActive already changed.
    if (v == old) return;
    m_pViewActive = v;
    if (notify) {
        if (old) old->OnActivateView(FALSE, v, old);
        if (v) v->OnActivateView(TRUE, v, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

// Hands out the client area to the bars in turn and gives the pane the rest. In 640 by 480 without
// a menu, a top bar 30 high takes 0,0,640,30. A left bar 100 wide made after it takes
// 0,30,100,450, and the pane gets 100,30,540,450. Swapping the bars' creation order would give the
// left bar the full height.
void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Only a top-level frame has a menu bar; the height returned is taken off the top before any
    // bar is placed.
    if (!(GetStyle() & WS_CHILD)) client.top += zyv::ui::LayoutMenuBar(m_hWnd);
    CWnd* pane = nullptr;
    // Bars in creation order, each taking its edge of what is left.
    for (HWND c : zyv::ui::ChildWindows(m_hWnd)) {
        int id = ::GetDlgCtrlID(c);
        // The pane is only remembered here. It is moved last, wherever it stands in the child
        // order, because its size depends on every bar.
        if (id == AFX_IDW_PANE_FIRST) {
            pane = CWnd::FromHandle(c);
            continue;
        }
        auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(c));
        // Floating and hidden bars take no space in the frame.
        if (!bar || bar->IsFloating() || !::IsWindowVisible(c)) continue;
        DWORD align = bar->GetBarStyle() & CBRS_ALIGN_ANY;
        // A bar with no alignment counts as horizontal and falls through to the last branch, which
        // docks it at the top.
        bool horz = align == 0 || (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM));
        CSize sz = bar->CalcFixedLayout(TRUE, horz ? TRUE : FALSE);
        if (align & CBRS_ALIGN_BOTTOM) {
            // A bar gets no more than what is left, so the remaining area cannot turn negative in
            // a small frame.
            int h = std::min(static_cast<int>(sz.cy), static_cast<int>(client.Height()));
            ::MoveWindow(c, client.left, client.bottom - h, client.Width(), h, TRUE);
            client.bottom -= h;
        } else if (align & CBRS_ALIGN_LEFT) {
            int w = std::min(static_cast<int>(sz.cx), static_cast<int>(client.Width()));
            ::MoveWindow(c, client.left, client.top, w, client.Height(), TRUE);
            client.left += w;
        } else if (align & CBRS_ALIGN_RIGHT) {
            int w = std::min(static_cast<int>(sz.cx), static_cast<int>(client.Width()));
            ::MoveWindow(c, client.right - w, client.top, w, client.Height(), TRUE);
            client.right -= w;
        } else {
            int h = std::min(static_cast<int>(sz.cy), static_cast<int>(client.Height()));
            ::MoveWindow(c, client.left, client.top, client.Width(), h, TRUE);
            client.top += h;
        }
    }
    if (pane)
        pane->MoveWindow(client.left, client.top, std::max(0, static_cast<int>(client.Width())),
                         std::max(0, static_cast<int>(client.Height())));
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT) {
    if (!bar || !bar->m_hWnd) return;
    // A dock style of 0 on the bar or the frame means no restriction. The sides left are those
    // both permit.
    DWORD allowed =
        (bar->m_dwDockStyle ? bar->m_dwDockStyle : CBRS_ALIGN_ANY) & (m_dwDockStyle ? m_dwDockStyle : CBRS_ALIGN_ANY);
    DWORD side = 0;
    switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP: side = CBRS_ALIGN_TOP; break;
    case AFX_IDW_DOCKBAR_BOTTOM: side = CBRS_ALIGN_BOTTOM; break;
    case AFX_IDW_DOCKBAR_LEFT: side = CBRS_ALIGN_LEFT; break;
    case AFX_IDW_DOCKBAR_RIGHT: side = CBRS_ALIGN_RIGHT; break;
    default: break;
    }
    // A side the bar or the frame does not allow: the first one both allow.
    if (!(side & allowed)) {
        // A bar that allows left and right but is asked to the top finds no top bit, then takes
        // left. An unknown dockBarId leaves side at 0 and takes the same path.
        for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_LEFT, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_RIGHT})
            if (allowed & s) {
                side = s;
                break;
            }
    }
    // Bar and frame have no side in common, so the bar stays as it was.
    if (!side) return;
    if (bar->IsFloating()) {
        // The bar must be a child of the frame again, with its flag cleared, before RecalcLayout,
        // which skips floating bars.
        zyv::ui::SetFloating(bar->m_hWnd, m_hWnd, false, POINT{}, SIZE{});
        bar->m_bFloating = FALSE;
    }
    bar->SetBarStyle((bar->GetBarStyle() & ~CBRS_ALIGN_ANY) | side);
    bar->m_pDockSite = this;
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
    if (!bar || !bar->m_hWnd) return;
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint at, DWORD style) {
    // Only a bar whose parent is this frame can be floated by it.
    if (!bar || !bar->m_hWnd || ::GetParent(bar->m_hWnd) != m_hWnd) return;
    DWORD align = style & CBRS_ALIGN_ANY;
    if (!align) align = CBRS_ALIGN_TOP;
    bar->SetBarStyle((bar->GetBarStyle() & ~CBRS_ALIGN_ANY) | align);
    bar->m_pDockSite = this;
    // Marked before the window changes, so that a layout run in between already leaves the bar
    // alone. It is taken back below if SetFloating fails.
    bar->m_bFloating = TRUE;
    bar->m_ptFloat = at;
    CSize sz = bar->CalcFixedLayout(FALSE, (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) ? TRUE : FALSE);
    // Keeps a bar that reports no size, or a huge one, usable as a window: 16 to 2000 in each
    // direction.
    sz.cx = std::clamp<LONG>(sz.cx, 16, 2000);
    sz.cy = std::clamp<LONG>(sz.cy, 16, 2000);
    if (!zyv::ui::SetFloating(bar->m_hWnd, m_hWnd, true, at, sz)) bar->m_bFloating = FALSE;
    RecalcLayout();
}

namespace {
// Section names count from 0: profile "Main" gives "Main-Bar0", "Main-Bar1" and so on, beside
// "Main-Summary", which holds the number of bars.
CString BarSection(LPCTSTR profile, int n) {
    CString s;
    s.Format("%s-Bar%d", profile, n);
    return s;
}
}  // namespace

void CFrameWnd::SaveBarState(LPCTSTR profile) const {
    CWinApp* app = AfxGetApp();
    if (!app || !profile || !m_hWnd) return;
    int n = 0;
    for (HWND c : zyv::ui::ChildWindows(m_hWnd)) {
        auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(c));
        if (!bar) continue;
        // n advances only for control bars, so the sections have no gaps and LoadBarState can
        // count through them.
        CString sec = BarSection(profile, n++);
        app->WriteProfileInt(sec, "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(sec, "Visible", ::IsWindowVisible(c) ? 1 : 0);
        app->WriteProfileInt(sec, "Floating", bar->IsFloating() ? 1 : 0);
        app->WriteProfileInt(sec, "Align", static_cast<int>(bar->GetBarStyle() & CBRS_ALIGN_ANY));
        CPoint at = bar->m_ptFloat;
        if (bar->IsFloating()) {
            // The user may have dragged the window since it was floated, so its present corner is
            // saved and not m_ptFloat.
            CRect r;
            bar->GetWindowRect(&r);
            at = r.TopLeft();
        }
        app->WriteProfileInt(sec, "XPos", at.x);
        app->WriteProfileInt(sec, "YPos", at.y);
    }
    CString summary;
    summary.Format("%s-Summary", profile);
    app->WriteProfileInt(summary, "Bars", n);
}

void CFrameWnd::LoadBarState(LPCTSTR profile) {
    CWinApp* app = AfxGetApp();
    if (!app || !profile || !m_hWnd) return;
    CString summary;
    summary.Format("%s-Summary", profile);
    int n = static_cast<int>(app->GetProfileInt(summary, "Bars", 0));
    // The count comes from stored settings, so an unlikely value ends the restore before the loop
    // starts.
    if (n < 0 || n > 256) return;
    for (int i = 0; i < n; ++i) {
        CString sec = BarSection(profile, i);
        int id = static_cast<int>(app->GetProfileInt(sec, "BarID", 0));
        // Any id a bar of this frame has (docking bars of the program's own
        // carry small ids); the look-up below skips what is not a bar here.
        if (id <= 0 || id > 0xFFFF) continue;
        CWnd* w = GetDlgItem(id);
        auto* bar = w ? dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(w->m_hWnd)) : nullptr;
        if (!bar) continue;
        DWORD align = static_cast<DWORD>(app->GetProfileInt(sec, "Align", 0)) & CBRS_ALIGN_ANY;
        bool visible = app->GetProfileInt(sec, "Visible", 1) != 0;
        bool floating = app->GetProfileInt(sec, "Floating", 0) != 0;
        // A floating window is put back on a screen that exists.
        RECT screen{};
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &screen, 0);
        CPoint at(static_cast<int>(app->GetProfileInt(sec, "XPos", 0)),
                  static_cast<int>(app->GetProfileInt(sec, "YPos", 0)));
        // With DEFAULTTONULL a point on no monitor gives null, as after a screen was removed. The
        // bar then goes 40 pixels inside the work area.
        HMONITOR mon = ::MonitorFromPoint(at, MONITOR_DEFAULTTONULL);
        if (!mon) at = CPoint(screen.left + 40, screen.top + 40);
        // Set before docking or floating, since both run the layout, which gives room only to
        // visible bars.
        bar->ShowWindow(visible ? SW_SHOWNA : SW_HIDE);
        if (floating) {
            FloatControlBar(bar, at, align ? align : CBRS_ALIGN_TOP);
        } else {
            // The saved alignment bits are turned back into a dock bar id; no bits at all means
            // the top.
            UINT dockId = align & CBRS_ALIGN_BOTTOM  ? AFX_IDW_DOCKBAR_BOTTOM
                          : align & CBRS_ALIGN_LEFT  ? AFX_IDW_DOCKBAR_LEFT
                          : align & CBRS_ALIGN_RIGHT ? AFX_IDW_DOCKBAR_RIGHT
                                                     : AFX_IDW_DOCKBAR_TOP;
            DockControlBar(bar, dockId);
        }
    }
    // DockControlBar can return without a layout, and the bar's visibility may have changed by
    // then, so the layout is run once more.
    RecalcLayout();
}

void CFrameWnd::UpdateControlBars() {
    for (HWND c : zyv::ui::ChildWindows(m_hWnd))
        if (auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(c)))
            bar->OnUpdateCmdUI(this, m_bAutoMenuEnable);
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL visible) {
    // The views of this frame, its panes' panes (a splitter's) included,
    // nearest first; nested frames keep their own views.
    std::vector<CView*> views;
    // Walks the windows level by level. A child with a pane id that is not a view, such as a
    // splitter, adds its own children to the next level.
    std::vector<HWND> level = zyv::ui::ChildWindows(m_hWnd);
    while (!level.empty()) {
        std::vector<HWND> next;
        for (HWND c : level) {
            CWnd* w = CWnd::FromHandlePermanent(c);
            if (dynamic_cast<CFrameWnd*>(w)) continue;
            if (auto* v = dynamic_cast<CView*>(w)) views.push_back(v);
            else if (::GetDlgCtrlID(c) >= AFX_IDW_PANE_FIRST && ::GetDlgCtrlID(c) <= AFX_IDW_PANE_LAST)
                for (HWND k : zyv::ui::ChildWindows(c)) next.push_back(k);
        }
        level = std::move(next);
    }
    // A view made by CreateView is usually active already. This covers views created another way,
    // and picks the one in the first pane.
    if (!GetActiveView()) {
        for (CView* v : views)
            if (v->GetDlgCtrlID() == AFX_IDW_PANE_FIRST) {
                SetActiveView(v, FALSE);
                break;
            }
    }
    // Every view of this frame gets its initial update.
    for (CView* v : views)
        if (::IsWindow(v->m_hWnd)) v->OnInitialUpdate();
    OnUpdateFrameTitle(TRUE);
    if (visible) ShowWindow(SW_SHOW);
    RecalcLayout();
    (void)doc;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    // In an MDI frame this is the active child, so the main window's title names that child's
    // document.
    CFrameWnd* active = GetActiveFrame();
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    CString t = m_strTitle;
    // "Editor" with a document "Song" becomes "Editor - Song"; a frame with no title of its own
    // shows just "Song".
    if (addToTitle && doc && !doc->GetTitle().IsEmpty())
        t = t.IsEmpty() ? doc->GetTitle() : t + " - " + doc->GetTitle();
    // A frame without a title of its own and no document title keeps the
    // caption its program gave it (SetWindowText) instead of losing it.
    if (t.IsEmpty()) return;
    SetWindowText(t);
}

void CFrameWnd::SetMessageText(LPCTSTR text) {
    if (auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR))))
        bar->SetPaneText(0, text);
}

// Must list the same objects in the same order as OnCmdMsg asks them, because DoUpdate uses this
// list to decide whether a command is available.
void CFrameWnd::GetCommandRoute(std::vector<CCmdTarget*>& route) {
    if (CView* v = GetActiveView()) {
        route.push_back(v);
        if (CDocument* d = v->GetDocument()) {
            route.push_back(d);
            if (d->GetDocTemplate()) route.push_back(d->GetDocTemplate());
        }
    }
    route.push_back(this);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult) {
    if (CView* v = GetActiveView())
        if (v->OnCmdMsg(nID, nCode, pExtra, pResult)) return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pResult);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message >= WM_KEYDOWN && pMsg->message <= 0x0109 /* the key messages */ && m_hAccelTable)
        return ::TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg);
    return FALSE;
}

void CFrameWnd::UpdatePopup(CMenu* popup) {
    if (!popup) return;
    CCmdUI ui;
    ui.m_pMenu = popup;
    // Items are addressed by position, which also works when the same command stands in the menu
    // twice.
    ui.m_nIndexMax = popup->GetMenuItemCount();
    for (UINT i = 0; i < ui.m_nIndexMax; ++i) {
        UINT id = popup->GetMenuItemID(static_cast<int>(i));
        if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separators and popups
        ui.m_nIndex = i;
        ui.m_nID = id;
        ui.DoUpdate(this, m_bAutoMenuEnable);
    }
}

// Runs as a popup is about to open, so its items show the current state without being kept up to
// date in between.
LRESULT CFrameWnd::OnInitMenuPopup(WPARAM wParam, LPARAM) {
    UpdatePopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
    return 0;
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnClose() {
    // The active document may keep its frame open (changes not given up);
    // an MDI frame asks the document of every child.
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(this)) {
        for (CMDIChildWnd* c : mdi->MDIChildren())
            if (CDocument* d = c->GetActiveDocument())
                if (!d->SaveModified()) return;
    } else if (CDocument* d = GetActiveDocument()) {
        // CanCloseFrame asks the user only if no other frame shows the document.
        if (!d->CanCloseFrame(this)) return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // The menu is taken off the window before PostNcDestroy frees it, so the window does not hold
    // a destroyed menu. A menu borrowed from a template is not touched here.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) == m_hMenuDefault) ::SetMenu(m_hWnd, nullptr);
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    // Worked out first, as the frame is deleted at the end. Losing the main window also ends the
    // message loop.
    bool main = app && app->m_pMainWnd == this;
    if (m_hMenuDefault) ::DestroyMenu(m_hMenuDefault);
    // An MDI child has cleared this handle in OnDestroy, because its table belongs to the
    // template.
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
    if (main) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    delete this;
}

// ---- MDI -------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd() : m_hWndMDIClient() {}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*) {
    // The client window carries the first pane's id, so the ordinary frame layout gives it the
    // space the bars leave. The child frames are created inside it.
    m_hWndMDIClient =
        ::CreateWindowEx(WS_EX_CLIENTEDGE, "ZyvWnd", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, m_hWnd,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)), nullptr, nullptr);
    return m_hWndMDIClient ? TRUE : FALSE;
}

BOOL CMDIFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
    return CFrameWnd::LoadFrame(id, style, parent, ctx);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* c = MDIGetActive();
    return c ? static_cast<CFrameWnd*>(c) : this;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    // The maximized state belongs to the frame and not to a child; it is reported only while a
    // child is active.
    if (maximized) *maximized = m_pActive ? m_bMaximized : FALSE;
    return m_pActive;
}

// Returns a copy, so a caller's loop stays valid when children close during it.
std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIChildren() const { return m_children; }

void CMDIFrameWnd::ShowMenuOf(CMDIChildWnd* c) {
    // A child without a menu of its own shows the frame's default. If that is missing too, the
    // present menu stays.
    HMENU want = c && c->m_hMenuShared ? c->m_hMenuShared : m_hMenuDefault;
    if (want && ::GetMenu(m_hWnd) != want) {
        ::SetMenu(m_hWnd, want);
        // Another menu may need a different height, which moves everything below it.
        RecalcLayout();
    }
}

void CMDIFrameWnd::MDIActivate(CWnd* w) {
    auto* c = dynamic_cast<CMDIChildWnd*>(w);
    // Only children already in m_children can be activated, so Create has to register a child
    // before calling this.
    if (!c || std::find(m_children.begin(), m_children.end(), c) == m_children.end()) return;
    CMDIChildWnd* old = m_pActive;
    m_pActive = c;
    ::SetWindowPos(c->m_hWnd, HWND(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // to the top
    ::BringWindowToTop(c->m_hWnd);
    // The maximized state passes to whichever child becomes active.
    if (m_bMaximized) MDIMaximize(c);
    ShowMenuOf(c);
    // Activating the child that is already active raises it and refreshes menu and title, but its
    // view gets no second notice.
    if (old != c) {
        if (old && old->GetActiveView())
            old->GetActiveView()->OnActivateView(FALSE, c->GetActiveView(), old->GetActiveView());
        if (c->GetActiveView())
            c->GetActiveView()->OnActivateView(TRUE, c->GetActiveView(), old ? old->GetActiveView() : nullptr);
    }
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::MDINext() {
    if (m_children.size() < 2 || !m_pActive) return;
    auto it = std::find(m_children.begin(), m_children.end(), m_pActive);
    ++it;
    // The order is that of creation, and the last child is followed by the first.
    MDIActivate(it == m_children.end() ? m_children.front() : *it);
}

void CMDIFrameWnd::MDICascade() {
    // Cleared first, or the MDIActivate at the end would maximize the active child again.
    m_bMaximized = FALSE;
    CRect area;
    ::GetClientRect(m_hWndMDIClient, &area);
    // The step is 24, so the third child goes to 48,48. In an area of 900 by 600 each child is 600
    // by 400.
    int step = kCaptionHeight + 4, k = 0;
    for (CMDIChildWnd* c : m_children) {
        int w = std::max(100, static_cast<int>(area.Width()) * 2 / 3),
            h = std::max(80, static_cast<int>(area.Height()) * 2 / 3);
        c->MoveWindow(k * step, k * step, w, h);
        ++k;
    }
    if (m_pActive) MDIActivate(m_pActive);
}

void CMDIFrameWnd::MDITile(int) {
    m_bMaximized = FALSE;
    size_t n = m_children.size();
    // Without children rows would be 0, and the division for the height would fail.
    if (!n) return;
    CRect area;
    ::GetClientRect(m_hWndMDIClient, &area);
    int cols = 1;
    while (static_cast<size_t>(cols * cols) < n) ++cols;
    // Five children need 3 columns, since 2 * 2 is less than 5, and (5 + 2) / 3 = 2 rows. An area
    // of 900 by 600 gives cells of 300 by 300, and the fifth child lands at 300,300.
    int rows = static_cast<int>((n + cols - 1) / cols);
    int w = area.Width() / cols, h = area.Height() / rows;
    for (size_t i = 0; i < n; ++i)
        m_children[i]->MoveWindow(static_cast<int>(i % cols) * w, static_cast<int>(i / cols) * h, w, h);
}

void CMDIFrameWnd::MDIMaximize(CWnd* w) {
    auto* c = dynamic_cast<CMDIChildWnd*>(w);
    if (!c) return;
    // Only this child is resized now. The flag makes RecalcLayout fill the area again after a
    // resize, and MDIActivate do so for the next child.
    m_bMaximized = TRUE;
    CRect area;
    ::GetClientRect(m_hWndMDIClient, &area);
    c->MoveWindow(0, 0, area.Width(), area.Height());
}

void CMDIFrameWnd::ChildGone(CMDIChildWnd* c) {
    // The child leaves the list before a successor is chosen, so it cannot be picked itself. The
    // most recently created child left becomes active.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), c), m_children.end());
    if (m_pActive == c) {
        // Cleared before MDIActivate, which would otherwise send a deactivation to the view of the
        // closing child.
        m_pActive = nullptr;
        if (!m_children.empty()) MDIActivate(m_children.back());
        else {
            ShowMenuOf(nullptr);
            OnUpdateFrameTitle(TRUE);
        }
    }
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) {
    CFrameWnd::RecalcLayout(notify);
    // The base layout has just resized the client window, so a maximized child has to be fitted to
    // it again.
    if (m_bMaximized && m_pActive) MDIMaximize(m_pActive);
}

void CMDIFrameWnd::GetCommandRoute(std::vector<CCmdTarget*>& route) {
    // The child's view, document, template and frame come before the main frame, the same order as
    // in OnCmdMsg.
    if (m_pActive) m_pActive->GetCommandRoute(route);
    CFrameWnd::GetCommandRoute(route);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult) {
    if (m_pActive && m_pActive->OnCmdMsg(nID, nCode, pExtra, pResult)) return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pResult);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // The active child's accelerators come before the frame's.
    if (m_pActive && m_pActive->PreTranslateMessage(pMsg)) return TRUE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() : m_hWndCaption() {}
CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* ctx) {
    // Without an MDI parent the program's main window is tried; if that is not an MDI frame with a
    // client window, creation fails.
    if (!parent) parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!parent || !parent->m_hWndMDIClient) return FALSE;
    m_pMDIFrame = parent;
    m_strTitle = name ? name : "";
    m_pCreateContext = ctx;
    CRect r = rect;
    if (r.left == CW_USEDEFAULT) {
        // The count is taken before this child is added, so the first opens at 0,0 and the third
        // at 48,48 to 368,288.
        int k = static_cast<int>(parent->m_children.size());
        r = CRect(k * (kCaptionHeight + 4), k * (kCaptionHeight + 4), k * (kCaptionHeight + 4) + 320,
                  k * (kCaptionHeight + 4) + 240);
    }
    BOOL ok = CWnd::CreateEx(WS_EX_CLIENTEDGE, cls, name, (style | WS_CHILD) & ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE),
                             r.left, r.top, r.Width(), r.Height(), parent->m_hWndMDIClient, nullptr, ctx);
    m_pCreateContext = nullptr;
    if (!ok) return FALSE;
    // The caption is an ordinary static control. It does not exist yet while the child window is
    // being created, so the layout and title code test its handle.
    m_hWndCaption = ::CreateWindowEx(0, "Static", name ? name : "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0,
                                     0, r.Width(), kCaptionHeight, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCaptionId)), nullptr, nullptr);
    // Registered before MDIActivate, which ignores a child that is not in the list.
    parent->m_children.push_back(this);
    RecalcLayout();
    parent->MDIActivate(this);
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* ctx) {
    m_nIDHelp = id;
    CString title = ResourceTitle(id);
    // The menu is borrowed from the template, which destroys it. It must be set before Create,
    // since Create activates the child and thereby shows this menu.
    if (ctx && ctx->m_pNewDocTemplate) m_hMenuShared = ctx->m_pNewDocTemplate->m_hMenuShared;
    if (ctx && ctx->m_pNewDocTemplate && !m_hAccelTable) {
        // The template keeps its table; the frame must not destroy it.
    }
    return Create(nullptr, title, style, rectDefault, dynamic_cast<CMDIFrameWnd*>(parent), ctx);
}

void CMDIChildWnd::RecalcLayout(BOOL notify) {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The strip takes the top 20 pixels, so a client area 240 high leaves the pane 220, starting
    // at y 20.
    if (m_hWndCaption) ::MoveWindow(m_hWndCaption, 0, 0, client.Width(), kCaptionHeight, TRUE);
    // The pane below the caption strip.
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(0, kCaptionHeight, client.Width(),
                         std::max(0, static_cast<int>(client.Height()) - kCaptionHeight));
    (void)notify;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL add) {
    CFrameWnd::OnUpdateFrameTitle(add);
    CString t;
    // The text is read back from the window because the base method may have left an existing
    // caption in place; the strip then shows the same text.
    GetWindowText(t);
    if (m_hWndCaption) ::SetWindowText(m_hWndCaption, t);
}

void CMDIChildWnd::MDIActivate() {
    if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

void CMDIChildWnd::OnDestroy() {
    // The main frame chooses the next active child now, while this object is still whole. Clearing
    // the pointer makes a later MDIActivate on this child do nothing.
    if (m_pMDIFrame) m_pMDIFrame->ChildGone(this);
    m_pMDIFrame = nullptr;
    m_hAccelTable = nullptr;  // the template's, not this frame's
    CFrameWnd::OnDestroy();
}

// ---- document templates ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
    : m_nIDResource(id), m_pDocClass(doc), m_pFrameClass(frame), m_pViewClass(view) {
    // The menu and accelerators are looked up during construction, so the resources have to be
    // available by then.
    LoadTemplate();
}

CDocTemplate::~CDocTemplate() {
    // Child frames borrow both handles. The derived destructors run first and close the documents,
    // so the frames are gone by now.
    if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

void CDocTemplate::LoadTemplate() {
    if (!m_hMenuShared && zyv::res::FindMenu(m_nIDResource))
        m_hMenuShared = ::LoadMenu(nullptr, MAKEINTRESOURCE(m_nIDResource));
    if (!m_hAccelTable) m_hAccelTable = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(m_nIDResource));
}

void CDocTemplate::AddDocument(CDocument* d) { d->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument* d) {
    if (d->m_pDocTemplate == this) d->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass) return nullptr;
    // The runtime class may produce something other than a document; that object is deleted and no
    // document is opened.
    CObject* o = m_pDocClass->CreateObject();
    auto* d = dynamic_cast<CDocument*>(o);
    if (!d) {
        delete o;
        return nullptr;
    }
    // Registers the document with the derived template as well, which is how CloseAllDocuments
    // finds it later.
    AddDocument(d);
    return d;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*) {
    if (!m_pFrameClass) return nullptr;
    // The context lives only for this call; the frame, its view and LoadFrame read it while the
    // window is being created.
    CCreateContext ctx;
    ctx.m_pCurrentDoc = doc;
    ctx.m_pNewViewClass = m_pViewClass;
    ctx.m_pNewDocTemplate = this;
    CObject* o = m_pFrameClass->CreateObject();
    auto* f = dynamic_cast<CFrameWnd*>(o);
    if (!f) {
        delete o;
        return nullptr;
    }
    CWnd* parent = m_pMainFrame ? static_cast<CWnd*>(m_pMainFrame) : AfxGetMainWnd();
    if (!f->LoadFrame(m_nIDResource,
                      WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | (dynamic_cast<CMDIChildWnd*>(f) ? WS_CHILD : 0), parent,
                      &ctx)) {
        // A frame that got a window deletes itself when that window is destroyed. Only one that
        // never had a window is deleted here.
        if (!f->m_hWnd) delete f;
        return nullptr;
    }
    if (auto* c = dynamic_cast<CMDIChildWnd*>(f)) {
        // The table is lent, not given: CMDIChildWnd::OnDestroy drops the handle without
        // destroying it.
        c->m_hAccelTable = m_hAccelTable;
        if (c->GetMDIFrame()) c->GetMDIFrame()->MDIActivate(c);  // shows the template's menu
    }
    return f;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* f, CDocument* doc, BOOL visible) {
    f->InitialUpdateFrame(doc, visible);
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    for (;;) {
        // Starts again from the first document each time, because closing one may delete it and
        // take it out of the list. Each round removes a document, so the loop ends.
        POSITION pos = GetFirstDocPosition();
        if (!pos) break;
        CDocument* d = GetNextDoc(pos);
        d->OnCloseDocument();
        // A document that stays (not auto-deleted) is let go of here.
        pos = GetFirstDocPosition();
        if (pos && GetNextDoc(pos) == d) RemoveDocument(d);
    }
}

static CDocument* OpenIn(CDocTemplate* t, CDocument* doc, LPCTSTR path, BOOL visible) {
    CFrameWnd* f = t->CreateNewFrame(doc, nullptr);
    if (!f) {
        delete doc;
        return nullptr;
    }
    // The content is loaded after the frame exists but before InitialUpdateFrame, so the views'
    // first update already sees the loaded document.
    BOOL ok = path ? doc->OnOpenDocument(path) : doc->OnNewDocument();
    if (!ok) {
        // The document refused: its frame goes, and the document with it.
        f->DestroyWindow();
        return nullptr;
    }
    // The path gives the title from its file name. A new document without a title gets the first
    // line of the template's string.
    if (path) doc->SetPathName(path);
    else if (doc->GetTitle().IsEmpty()) doc->SetTitle(ResourceTitle(t->m_nIDResource));
    t->InitialUpdateFrame(f, doc, visible);
    return doc;
}

IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT id, CRuntimeClass* d, CRuntimeClass* f, CRuntimeClass* v)
    : CDocTemplate(id, d, f, v) {}
// Called here and not in the base destructor, where the overrides that know the document list
// could no longer be reached.
CMultiDocTemplate::~CMultiDocTemplate() { CloseAllDocuments(TRUE); }
POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }
CDocument* CMultiDocTemplate::GetNextDoc(POSITION& pos) const {
    return static_cast<CDocument*>(const_cast<CPtrList&>(m_docList).GetNext(pos));
}
void CMultiDocTemplate::AddDocument(CDocument* d) {
    CDocTemplate::AddDocument(d);
    m_docList.AddTail(d);
}
void CMultiDocTemplate::RemoveDocument(CDocument* d) {
    CDocTemplate::RemoveDocument(d);
    // Does nothing for a document that is not listed, so a second removal is harmless.
    if (POSITION p = m_docList.Find(d)) m_docList.RemoveAt(p);
}
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL visible) {
    CDocument* doc = CreateNewDocument();
    return doc ? OpenIn(this, doc, path, visible) : nullptr;
}

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT id, CRuntimeClass* d, CRuntimeClass* f, CRuntimeClass* v)
    : CDocTemplate(id, d, f, v) {}
CSingleDocTemplate::~CSingleDocTemplate() { CloseAllDocuments(TRUE); }
POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    // There is no list to point into; any non-null value stands for the one document, and
    // GetNextDoc turns it into null.
    return m_pOnlyDoc ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(1)) : nullptr;
}
CDocument* CSingleDocTemplate::GetNextDoc(POSITION& pos) const {
    CDocument* d = pos ? m_pOnlyDoc : nullptr;
    pos = nullptr;
    return d;
}
void CSingleDocTemplate::AddDocument(CDocument* d) {
    CDocTemplate::AddDocument(d);
    m_pOnlyDoc = d;
}
void CSingleDocTemplate::RemoveDocument(CDocument* d) {
    CDocTemplate::RemoveDocument(d);
    // Compared first, so removing another document does not forget the current one.
    if (m_pOnlyDoc == d) m_pOnlyDoc = nullptr;
}
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL visible) {
    if (m_pOnlyDoc) {
        // The one document is reused in its frame.
        CDocument* d = m_pOnlyDoc;
        // The user can keep the present document by cancelling; null then means nothing was
        // opened.
        if (!d->SaveModified()) return nullptr;
        if (!(path ? d->OnOpenDocument(path) : d->OnNewDocument())) return nullptr;
        if (path) d->SetPathName(path);
        // The views stay the same objects, so they are told to show the new content; the null
        // sender reaches all of them.
        d->UpdateAllViews(nullptr);
        return d;
    }
    CDocument* doc = CreateNewDocument();
    return doc ? OpenIn(this, doc, path, visible) : nullptr;
}

// ---- the program's templates ----------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate* t) {
    // Null and templates already listed are ignored, so a repeated call does not make
    // CloseAllDocuments visit one twice.
    if (t && std::find(m_templates.begin(), m_templates.end(), t) == m_templates.end()) m_templates.push_back(t);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    size_t i = static_cast<size_t>(reinterpret_cast<uintptr_t>(pos));  // 1-based
    if (i == 0 || i > m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    // With two templates, position 1 returns the first and moves to 2, which returns the second
    // and becomes null.
    pos = i < m_templates.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1)) : nullptr;
    return m_templates[i - 1];
}

void CWinApp::OnFileNew() {
    // A null path asks for a new, empty document; only the template added first is used.
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR name) {
    return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(name);
}

void CWinApp::CloseAllDocuments(BOOL end) {
    for (CDocTemplate* t : m_templates) t->CloseAllDocuments(end);
}
