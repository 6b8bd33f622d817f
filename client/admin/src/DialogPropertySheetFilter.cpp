// The options sheet.
#include <admin/DialogPropertySheetFilter.h>
#include <admin/OptionsResource.h>

#include "AdminUi.h"

namespace {
// Builds the options dialog: a tree of captions with a property page behind each added item.
// OnInitDialog adds the pages, opens the tree, selects the item asked for through SetStartPage and
// starts a timer. When the timer fires, OnTimer shows the window and stops it; OnDestroy stops it
// if the dialog closes earlier. SetStartPage must be called before the dialog is initialised,
// because its captions are read only then.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT kShowDelay = 500;  // ms
}  // namespace

BEGIN_MESSAGE_MAP(CDialogPropertySheetFilter, CEZOptionsDlg)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogPropertySheetFilter::CDialogPropertySheetFilter(CWnd* pParent)
    : CEZOptionsDlg(IDD_OPTIONS_SHEET, pParent, "", 1) {
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_OPT_SHEET));
    SetButtonResourceID(IDS_OPT_OK, IDS_OPT_CANCEL, IDS_OPT_APPLY);
}

CDialogPropertySheetFilter::~CDialogPropertySheetFilter() {
    if (m_hIcon) ::DestroyIcon(m_hIcon);
}

// The four strings are tree captions and are compared with the loaded texts exactly, so they must
// be in the same language as the tree.
void CDialogPropertySheetFilter::SetStartPage(CString a, CString b, CString c, CString d) {
    m_strStartPage[0] = a;
    m_strStartPage[1] = b;
    m_strStartPage[2] = c;
    m_strStartPage[3] = d;
}

int CDialogPropertySheetFilter::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // A return of -1 from WM_CREATE makes Windows abandon the window, so a failure in the base
    // class is passed on.
    return CEZOptionsDlg::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

BOOL CDialogPropertySheetFilter::OnInitDialog() {
    CEZOptionsDlg::OnInitDialog();
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    // The sheet's own pictures; the tree takes only the indices below.
    if (!m_images.GetSafeHandle() && m_images.Create(16, 16, ILC_COLOR32, 1, 1)) {
        m_images.SetBkColor(RGB(255, 255, 255));
        for (UINT id : {IDI_OPT_PAGE, IDI_OPT_CATEGORY, IDI_OPT_FILTER})
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
                m_images.Add(icon);
                ::DestroyIcon(icon);
            }
    }
    SetTreeCtrl(IDC_OPT_TREE, admin::LoadText(IDS_OPT_PAGES));
    const CString options = admin::LoadText(IDS_OPT_OPTIONS);
    // The root item has no page of its own; the top category pages below name its caption as their
    // parent.
    m_TreeCtrl.InsertItem(options, TVI_ROOT, TVI_LAST);

    const CString viewer = admin::LoadText(IDS_OPT_VIEWER), player = admin::LoadText(IDS_OPT_PLAYBACK),
                  common = admin::LoadText(IDS_OPT_COMMON), events = admin::LoadText(IDS_OPT_EVENTS);
    struct Added {
        CEZPropertyPage* page;
        CString caption, parent;
        int image;
    };
    // Parents are named by caption, and in this table a parent's entry comes before its children.
    // A new page needs a caption that no other parent uses, or its children could not be told
    // apart.
    const Added pages[] = {
        {&m_pageRootViewer, viewer, options, 0},
        {&m_pageRootPlayer, player, options, 0},
        {&m_pageInstantPlayer, admin::LoadText(IDS_OPT_INSTANT_PLAYBACK), player, 0},
        {&m_pageBackup, admin::LoadText(IDS_OPT_BACKGROUND), player, 0},
        {&m_pageRootCommon, common, options, 0},
        {&m_pageAudio, admin::LoadText(IDS_OPT_AUDIO), viewer, 1},
        {&m_pageFilter, events, viewer, 1},
        {&m_pageDevice, admin::LoadText(IDS_OPT_DEVICE), events, 2},
        {&m_pageEvent, admin::LoadText(IDS_OPT_EVENT), events, 3},
        {&m_pageFont, admin::LoadText(IDS_OPT_TEXT_DISPLAY), viewer, 1},
        {&m_pageRecord, admin::LoadText(IDS_OPT_RECORDING), viewer, 1},
        {&m_pageSnapshot, admin::LoadText(IDS_OPT_COPY_SCREEN), common, 1},
        {&m_pageWindow, admin::LoadText(IDS_OPT_VIDEO_DISPLAY), common, 1},
    };
    // The same image index is passed twice.
    for (const Added& p : pages) AddPage(p.page, p.caption, p.parent, p.image, p.image);

    // Two levels open: each top-level item's children, then the item.
    for (HTREEITEM top = m_TreeCtrl.GetRootItem(); top; top = m_TreeCtrl.GetNextSiblingItem(top)) {
        for (HTREEITEM kid = m_TreeCtrl.GetChildItem(top); kid; kid = m_TreeCtrl.GetNextSiblingItem(kid))
            m_TreeCtrl.Expand(kid, TVE_EXPAND);
        m_TreeCtrl.Expand(top, TVE_EXPAND);
    }
    // Without a match nothing is selected here, and the tree keeps the state it already has.
    if (HTREEITEM start = FindStartItem()) {
        m_TreeCtrl.Expand(start, TVE_EXPAND);
        m_TreeCtrl.SelectItem(start);
    }
    // SetTimer returns 0 on failure, and m_nShowTimer then tells OnTimer and OnDestroy that there
    // is no timer to stop.
    m_nShowTimer = SetTimer(kShowTimer, kShowDelay, nullptr);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    BringWindowToTop();
    return TRUE;
}

// Walks the tree by caption, down to the device page under the wanted parent. With Options, Viewer
// and Events as the first, second and fourth strings it returns the Device item below Events. With
// an empty second string it returns the top item itself. No match gives null.
HTREEITEM CDialogPropertySheetFilter::FindStartItem() {
    const CString& p1 = m_strStartPage[0];
    const CString& p2 = m_strStartPage[1];
    const CString& p4 = m_strStartPage[3];
    const CString device = admin::LoadText(IDS_OPT_DEVICE);
    CTreeCtrl& t = m_TreeCtrl;
    for (HTREEITEM top = t.GetRootItem(); top; top = t.GetNextSiblingItem(top)) {
        if (t.GetItemText(top) != p1) continue;
        if (p2.IsEmpty()) return top;
        for (HTREEITEM kid = t.GetChildItem(top); kid; kid = t.GetNextSiblingItem(kid)) {
            // A second caption without a fourth one finds nothing, since the search has no third
            // level to look for.
            if (t.GetItemText(kid) != p2 || p4.IsEmpty()) continue;
            for (HTREEITEM grand = t.GetChildItem(kid); grand; grand = t.GetNextSiblingItem(grand)) {
                if (t.GetItemText(grand) != p4) continue;
                // The leaf is found by the same loaded text that OnInitDialog uses as the device
                // page's caption, so the two must stay the same.
                for (HTREEITEM leaf = t.GetChildItem(grand); leaf; leaf = t.GetNextSiblingItem(leaf))
                    if (t.GetItemText(leaf) == device) return leaf;
            }
        }
    }
    return nullptr;
}

void CDialogPropertySheetFilter::OnTimer(UINT_PTR nIDEvent) {
    if (m_nShowTimer && nIDEvent == m_nShowTimer) {
        // The timer would repeat every 500 ms, so it is stopped on its first tick; clearing the
        // member keeps OnDestroy from stopping it again.
        KillTimer(m_nShowTimer);
        m_nShowTimer = 0;
        ShowWindow(SW_SHOW);
    }
    CEZOptionsDlg::OnTimer(nIDEvent);
}

void CDialogPropertySheetFilter::OnDestroy() {
    CEZOptionsDlg::OnDestroy();
    // Still set only if the dialog closes before the first tick. The window handle is valid during
    // WM_DESTROY, so KillTimer can still use it.
    if (m_nShowTimer) {
        KillTimer(m_nShowTimer);
        m_nShowTimer = 0;
    }
}

HCURSOR CDialogPropertySheetFilter::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }
