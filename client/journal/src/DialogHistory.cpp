// The journal window, its query pane and its delete progress window.
#include <journal/DialogHistory.h>

#include <shell/Helpers.h>
#include <zyvcommon/Console.h>

#include <mfc/msgbox.h>

// Set once the window is initialised and cleared both on destroy and in the destructor, so other
// code must test it for null before use.
CDialogHistory* JournalWindow = nullptr;

CString JournalText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Colours are read from the system at each fill, so a cell follows the theme in force when it was
// filled. The tooltip repeats the text, which helps where a column is too narrow.
void FillJournalCell(CQuickList::CListItemData* cell, const CString& text) {
    cell->m_text = text;
    cell->m_tooltip = text;
    cell->m_colors.m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    cell->m_colors.m_backColor = GetSysColor(COLOR_WINDOW);
    cell->m_colors.m_selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    cell->m_colors.m_selectedBackColor = GetSysColor(COLOR_HIGHLIGHT);
}

namespace {
// Kept as a bare pointer and not deleted here. It is null until a host is set, so the window's
// methods test it before each use.
CJournalHost* g_host = nullptr;
}  // namespace

void SetJournalHost(CJournalHost* host) { g_host = host; }
CJournalHost* GetJournalHost() { return g_host; }

// ---- decisions ---------------------------------------------------------------------------

JournalSpan CheckJournalSpan(int type, std::time_t start, std::time_t end, int durationSeconds, std::time_t now) {
    // The span starts as given. The setStart and setEnd flags mark the ends worked out here, so
    // the caller can tell which of its inputs to refresh.
    JournalSpan s;
    s.start = start;
    s.end = end;
    switch (type) {
    // An explicit range; equal ends are refused as well, since such a span is empty.
    case 1: s.refused = start >= end; break;
    case 2:
        // A start plus a duration: 1000 with 600 seconds gives an end of 1600. A start in the
        // future is refused and moved to now, with the end left alone; a start equal to now is
        // accepted.
        if (start > now) {
            s.refused = true;
            s.start = now;
            s.setStart = true;
        } else {
            s.end = start + durationSeconds;
            s.setEnd = true;
        }
        break;
    case 3:
        // The latest stretch up to now: with now at 10000 and 3600 seconds the span is 6400 to
        // 10000, whatever start and end were passed.
        s.start = now - durationSeconds;
        s.end = now;
        s.setStart = s.setEnd = true;
        break;
    default: break;
    }
    return s;
}

// Unit 0 offers 1, 3, 6, 12 and 24 hours, unit 1 offers 10, 30 and 60 minutes; unit 1 with entry 1
// gives 1800. The entry is a position, so the choices shown must keep this order. Anything out of
// range, such as -1 for no selection, gives 0.
int JournalDurationSeconds(int unit, int entry) {
    static const int hours[] = {3600, 10800, 21600, 43200, 86400}, minutes[] = {600, 1800, 3600};
    if (unit == 0 && entry >= 0 && entry < 5) return hours[entry];
    if (unit == 1 && entry >= 0 && entry < 3) return minutes[entry];
    return 0;
}

// Buttons start disabled and are switched on by rule. Deleting depends on groupOne throughout,
// while viewing and playing need exactly one selected row with a video event.
JournalButtons DecideJournalButtons(const JournalButtonsInput& in) {
    JournalButtons b;
    if (in.groupOne) b.removeAll = in.total > 0;
    if (in.selected > 1) {
        b.remove = in.groupOne;
    } else if (in.selected == 1) {
        const bool recorder = in.modelKind == 1 || in.modelKind == 2;
        if (in.videoEvent) {
            if (in.groupOne) {
                b.viewer = true;
                b.player = recorder;
            } else if (in.cameraAccess) {
                // Outside groupOne the rights count one by one: with cameraAccess but no
                // hardDriveAccess, a recorder's event can be viewed but not played.
                b.viewer = true;
                b.player = recorder && in.hardDriveAccess;
            }
        }
        b.remove = in.groupOne;
    }
    return b;
}

// ---- the delete progress window ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHistoryDeleteProgress, CDialog)
ON_BN_CLICKED(1520, OnStop)
END_MESSAGE_MAP()

BOOL CHistoryDeleteProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bar.SubclassDlgItem(1386, this);
    m_bar.SetRange(0, 100);
    m_bar.SetPos(0);
    SetDlgItemText(1387, "0%");
    return TRUE;
}

// The window is reused between deletions, so the count, the stop flag and the bar must all be
// reset here.
void CHistoryDeleteProgress::Start(int total) {
    m_nTotal = total;
    m_nDone = 0;
    m_bStop = FALSE;
    m_bar.SetPos(0);
    SetDlgItemText(1387, "0%");
    CenterWindow();
    ShowWindow(SW_SHOW);
}

// Call once per row. The percentage counts the row in hand as done: with 8 rows the third call
// gives 3 * 100 / 8 = 37.5, shown as 37%. A total of zero shows 100 and avoids the division.
void CHistoryDeleteProgress::Step() {
    const int percent = m_nTotal > 0 ? static_cast<int>((m_nDone + 1) * 100.0 / m_nTotal) : 100;
    CString text;
    text.Format("%d%%", percent);
    m_bar.SetPos(percent);
    SetDlgItemText(1387, text);
    ++m_nDone;
    // The operator's Stop is seen between rows.
    MSG msg;
    // Dispatches whatever is waiting for this thread, not just the Stop click, so other handlers
    // can run inside this call. The deleting code must expect that and test m_bStop afterwards.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// Does not interrupt anything itself; the deleting loop has to look at the flag.
void CHistoryDeleteProgress::OnStop() {
    m_bStop = TRUE;
    ShowWindow(SW_HIDE);
}

// ---- the query pane ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHistoryQuery, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_NOTIFY(TCN_SELCHANGE, 1302, OnSelChangeTab)
END_MESSAGE_MAP()

CDialogHistoryQuery::~CDialogHistoryQuery() = default;

// Runs before the dialog's own controls exist, so only the child dialogs are made here and the tab
// control waits for OnInitDialog. Each page comes before its list, because the list keeps a
// pointer to it, and the back pointers are set before Create so that they are valid during window
// creation.
int CDialogHistoryQuery::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    m_pLoginPage = new CDialogHistoryLoginPage;
    m_pLoginPage->m_pQuery = this;
    m_pLoginPage->Create(CDialogHistoryLoginPage::IDD, this);
    m_pLoginList = new CDialogHistoryLoginList;
    m_pLoginList->m_pPage = m_pLoginPage;
    m_pLoginList->Create(CDialogHistoryLoginList::IDD, this);
    m_pEventPage = new CDialogHistoryNormalEventPage;
    m_pEventPage->m_pQuery = this;
    m_pEventPage->Create(CDialogHistoryNormalEventPage::IDD, this);
    m_pEventList = new CDialogHistoryNormalEventList;
    m_pEventList->m_pPage = m_pEventPage;
    m_pEventList->Create(CDialogHistoryNormalEventList::IDD, this);
    return 0;
}

BOOL CDialogHistoryQuery::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tab.SubclassDlgItem(1302, this);
    m_tab.InsertItem(0, JournalText(591));
    m_tab.InsertItem(1, JournalText(593));
    m_tab.SetCurSel(0);
    ShowTab(0);
    // From here on the parent's RecalcLayout may move the tab control and the children.
    m_bInitialized = TRUE;
    return TRUE;
}

void CDialogHistoryQuery::OnDestroy() {
    for (CDialog* child : std::initializer_list<CDialog*>{m_pLoginPage, m_pLoginList, m_pEventPage, m_pEventList})
        if (child) {
            // The window is destroyed while the object is still whole, because a C++ destructor
            // could no longer reach the derived class's message handlers. The pointers are then
            // nulled, as ShowTab and the parent test them.
            child->DestroyWindow();
            delete child;
        }
    m_pLoginPage = nullptr;
    m_pLoginList = nullptr;
    m_pEventPage = nullptr;
    m_pEventList = nullptr;
    CDialog::OnDestroy();
}

// Page and list of a tab are shown and hidden as a pair. Other values, including the -1 a tab
// control gives for no selection, are ignored. Setting the selection from code sends no
// TCN_SELCHANGE, so this does not call itself again.
void CDialogHistoryQuery::ShowTab(int tab) {
    if (tab != 0 && tab != 1) return;
    if (m_tab.GetSafeHwnd() && m_tab.GetCurSel() != tab) m_tab.SetCurSel(tab);
    const int show0 = tab == 0 ? SW_SHOW : SW_HIDE, show1 = tab == 1 ? SW_SHOW : SW_HIDE;
    if (m_pLoginPage) m_pLoginPage->ShowWindow(show0);
    if (m_pLoginList) m_pLoginList->ShowWindow(show0);
    if (m_pEventPage) m_pEventPage->ShowWindow(show1);
    if (m_pEventList) m_pEventList->ShowWindow(show1);
}

// Before the tab control is attached the first tab is assumed.
int CDialogHistoryQuery::CurrentTab() const { return m_tab.GetSafeHwnd() ? m_tab.GetCurSel() : 0; }

// Resets both pages, not just the one being shown.
void CDialogHistoryQuery::ResetAndShowPage(int tab) {
    ShowTab(tab);
    if (m_pLoginPage) m_pLoginPage->OnInitialize();
    if (m_pEventPage) m_pEventPage->OnInitialize();
}

void CDialogHistoryQuery::OnSelChangeTab(NMHDR*, LRESULT* result) {
    ShowTab(m_tab.GetCurSel());
    *result = 0;
}

BOOL CDialogHistoryQuery::PreTranslateMessage(MSG* pMsg) {
    // Enter and Escape would otherwise reach the dialog's default handling as OK or Cancel and end
    // the pane. Keys typed in child controls pass through here as well.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- the journal window ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHistory, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_COMMAND(kCmdJournalSave, OnSave)
ON_COMMAND(kCmdJournalPrint, OnPrint)
ON_COMMAND(kCmdJournalDeleteFile, OnDeleteFile)
END_MESSAGE_MAP()

CDialogHistory::CDialogHistory(CWnd* parent) : CDialog(IDD, parent) {}

// Covers the case where the object goes away without OnDestroy having run.
CDialogHistory::~CDialogHistory() {
    if (JournalWindow == this) JournalWindow = nullptr;
}

// Returning -1 makes the creation of the window fail. Creating the pane also builds its pages and
// lists, so they are ready when OnInitDialog connects them.
int CDialogHistory::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    if (!m_toolbar.CreateEx(this, TBSTYLE_FLAT,
                            WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_ALIGN_TOP | CBRS_BORDER_LEFT | CBRS_FLYBY |
                                CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC,
                            CRect(0, 0, 0, 0), 0xE800) ||
        !m_toolbar.LoadToolBar(945))
        return -1;
    m_toolbar.SetWindowText("History Toolbar");
    m_toolbar.LoadTrueColorToolBar(24, 947, 947, 1096);
    m_pQuery = new CDialogHistoryQuery;
    m_pQuery->Create(CDialogHistoryQuery::IDD, this);
    if (!m_pProgress) {
        m_pProgress = new CHistoryDeleteProgress;
        m_pProgress->Create(CHistoryDeleteProgress::IDD, this);
        m_pProgress->ShowWindow(SW_HIDE);
    }
    return 0;
}

BOOL CDialogHistory::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(JournalText(588));
    for (UINT id : {kCmdJournalSave, kCmdJournalPrint, kCmdJournalDeleteFile})
        m_toolbar.SendMessage(TB_ENABLEBUTTON, id, TRUE);
    JournalWindow = this;
    if (CJournalHost* host = GetJournalHost()) m_strDataFolder = host->GetDataFolder();
    for (CHistoryPageBase* page : {static_cast<CHistoryPageBase*>(m_pQuery ? m_pQuery->m_pLoginPage : nullptr),
                                   static_cast<CHistoryPageBase*>(m_pQuery ? m_pQuery->m_pEventPage : nullptr)})
        if (page) {
            // The pages get a pointer to m_names, not a copy, so reloading the tables reaches them
            // without further work. It also means that m_names must outlive the pages.
            page->m_search.SetFolder(m_strDataFolder);
            page->m_search.SetNames(&m_names);
        }
    ClearNameTables();
    LoadNameTables();
    BuildLogonActionTable();
    MoveWindow(0, 0, 1024, 748);
    if (m_pQuery) m_pQuery->ShowWindow(SW_SHOW);
    RecalcLayout();
    return TRUE;
}

BOOL CDialogHistory::ReloadNameTables() {
    // Cleared first, so after a failed load the tables are empty and do not show outdated names.
    ClearNameTables();
    return LoadNameTables();
}

BOOL CDialogHistory::LoadNameTables() {
    CJournalHost* host = GetJournalHost();
    // Without a host or a setup database the window still opens, just with no names loaded.
    CDatabase* setup = host ? host->GetSetupDatabase() : nullptr;
    if (!setup) return FALSE;
    return m_names.Load(setup) ? TRUE : FALSE;
}

void CDialogHistory::RecalcLayout() {
    // Size messages arrive while the window is still being built, before the tab control can be
    // moved.
    if (!m_pQuery || !m_pQuery->m_bInitialized) return;
    CRect r;
    GetClientRect(&r);
    // For a client area of 1024 by 700 the pane is 1024 by 668 below the toolbar, the tab 273 by
    // 658, the pages 269 by 626 inside it, and the lists 742 by 666 from x = 278. Both tabs are
    // laid out, so switching needs no new layout.
    const int w = r.Width(), h = r.Height();
    m_pQuery->MoveWindow(0, 32, w, h - 32);
    m_pQuery->m_tab.MoveWindow(2, 2, 273, h - 42);
    for (CWnd* page : {static_cast<CWnd*>(m_pQuery->m_pLoginPage), static_cast<CWnd*>(m_pQuery->m_pEventPage)})
        if (page) page->MoveWindow(4, 27, 269, h - 74);
    for (CWnd* list : {static_cast<CWnd*>(m_pQuery->m_pLoginList), static_cast<CWnd*>(m_pQuery->m_pEventList)})
        if (list) list->MoveWindow(278, 0, w - 282, h - 34);
}

void CDialogHistory::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // The toolbar takes the top band of 32 pixels.
    if (m_toolbar.GetSafeHwnd()) m_toolbar.MoveWindow(0, 0, cx, 32);
    RecalcLayout();
}

// The list of the visible tab, which both saving and printing work on; null when the pane is gone.
CWnd* CDialogHistory::GetPrintList() const {
    if (!m_pQuery) return nullptr;
    return m_pQuery->CurrentTab() == 1 ? static_cast<CWnd*>(m_pQuery->m_pEventList)
                                       : static_cast<CWnd*>(m_pQuery->m_pLoginList);
}

void CDialogHistory::OnSave() {
    if (CWnd* list = GetPrintList()) list->SendMessage(WM_HISTORY_EXPORT, 0, 0);
}

void CDialogHistory::OnPrint() {
    // This cast relies on both lists deriving from CHistoryListBase, so a new kind of list must do
    // the same.
    auto* list = static_cast<CHistoryListBase*>(GetPrintList());
    const int rows = list ? list->Total() : 0;
    if (rows == 0) return;
    // Rounds up: if a page held 40 rows, 81 rows would give (81 + 39) / 40 = 3 pages. It is set
    // before the host is called, so the count is ready when printing starts.
    m_nPrintPageCount = (rows + kJournalPageRows - 1) / kJournalPageRows;
    if (CJournalHost* host = GetJournalHost()) host->PrintJournalPages();
}

void CDialogHistory::OnDeleteFile() {
    CJournalHost* host = GetJournalHost();
    // Only user group 1 gets past this point; without a host there is no group to ask for, so
    // nothing happens.
    if (!host || host->GetUserGroupID() != 1) return;
    if (m_pQuery) {
        // Both pages are reset before the dialog opens, even if the user then cancels it.
        if (m_pQuery->m_pLoginPage) m_pQuery->m_pLoginPage->OnInitialize();
        if (m_pQuery->m_pEventPage) m_pQuery->m_pEventPage->OnInitialize();
    }
    CHistoryFileDelete dlg(this);
    dlg.DoModal();
}

BOOL CDialogHistory::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Each button's command ID is also the ID of its tooltip string. Tooltips for other IDs go on
    // to the base class.
    if (nm && nm->code == TTN_NEEDTEXT &&
        (nm->idFrom == kCmdJournalSave || nm->idFrom == kCmdJournalPrint || nm->idFrom == kCmdJournalDeleteFile)) {
        auto* tt = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        // 80 is the size of the szText buffer in the tooltip structure, so longer texts must be
        // cut to fit.
        zyv::Utf8CopyToField(tt->szText, 80, JournalText(static_cast<UINT>(nm->idFrom)));
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDialogHistory::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Only hides the window; the pane, its results and the loaded names stay for the next time it is
// shown.
void CDialogHistory::OnClose() { ShowWindow(SW_HIDE); }

void CDialogHistory::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Showing a parent can bring its progress window back into view, so it is hidden again each
    // time.
    if (show && m_pProgress) m_pProgress->ShowWindow(SW_HIDE);
}

// WM_DESTROY reaches a parent before its children are destroyed, so the child windows still exist
// here and can be taken down in order.
void CDialogHistory::OnDestroy() {
    CDialog::OnDestroy();
    if (m_pProgress) {
        m_pProgress->DestroyWindow();
        delete m_pProgress;
        m_pProgress = nullptr;
    }
    if (m_pQuery) {
        m_pQuery->DestroyWindow();
        delete m_pQuery;
        m_pQuery = nullptr;
    }
    // Emptied only after the pane is deleted, because its pages hold a pointer to these names.
    m_names = JournalNames{};
    if (JournalWindow == this) JournalWindow = nullptr;
}
