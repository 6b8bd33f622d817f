// The page panel and its tab changes.
#include <playershell/DialogPlayerQuery.h>

#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/DialogPlayerLocalPage.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/MainFrame.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>

// Hosts four child pages behind one tab control and hands the shared player view from one page to
// the next. A tab change made by the user takes two steps: the changing notice asks LeaveTab,
// which may refuse and otherwise winds up the old page's work, and the changed notice lets
// EnterTab set the view and control bar up for the new page. ShowPage does the visible part,
// keeping one page on show and hiding the rest. Sizing and showing depend on the tab control being
// attached in OnInitDialog.
BEGIN_MESSAGE_MAP(CDialogPlayerQuery, CDialog)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_NOTIFY(TCN_SELCHANGING, IDC_PQ_TAB, OnTabChanging)
ON_NOTIFY(TCN_SELCHANGE, IDC_PQ_TAB, OnTabChanged)
END_MESSAGE_MAP()

CDialogPlayerQuery::CDialogPlayerQuery(CWnd* parent) : CDialog(IDD_PLAYER_QUERY, parent) {}
// The panel owns the page objects. OnDestroy ends only their windows, so the pointers stay good
// until here.
CDialogPlayerQuery::~CDialogPlayerQuery() {
    delete m_pRemote;
    delete m_pBackup;
    delete m_pLocal;
    delete m_pExport;
}

// If a page cannot be created the setup ends early without setting m_bInitialised, the flag that
// OnSize tests before it touches the tab control.
BOOL CDialogPlayerQuery::OnInitDialog() {
    CDialog::OnInitDialog();
    // The pages, child dialogs of the panel, made once its tab control stands.
    m_pRemote = new CDialogPlayerRemotePage(this);
    m_pBackup = new CDialogPlayerBackupPage(this);
    m_pLocal = new CDialogPlayerLocalPage(this);
    m_pExport = new CDialogPlayerExportPage(this);
    if (!m_pRemote->Create(IDD_REMOTE_PAGE, this) || !m_pBackup->Create(IDD_BACKUP_PAGE, this) ||
        !m_pLocal->Create(IDD_LOCAL_PAGE, this) || !m_pExport->Create(IDD_EXPORT_PAGE, this))
        return TRUE;
    m_tab.SubclassDlgItem(IDC_PQ_TAB, this);
    m_bInitialised = true;
    static const UINT kTexts[kTabCount] = {157, 215, 216, 217};
    // The position of an item is the tab index used everywhere else, so the order of kTexts has to
    // follow the tab constants that Page() switches on.
    for (int i = 0; i < kTabCount; ++i) {
        CString text;
        text.LoadString(kTexts[i]);
        m_tab.InsertItem(i, text);
    }
    m_tab.SetCurSel(0);
    CRect r;
    GetClientRect(&r);
    m_tab.MoveWindow(0, 0, r.Width(), r.Height());
    // The items must be in by now, since ShowPage measures item 0 to find where the tab strip
    // ends.
    ShowPage(0);
    return TRUE;
}

void CDialogPlayerQuery::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created, before m_tab has a window.
    if (!m_bInitialised || !m_tab.m_hWnd) return;
    m_tab.MoveWindow(0, 0, cx, cy);
    ShowPage(m_tab.GetCurSel() < 0 ? 0 : m_tab.GetCurSel());
}

void CDialogPlayerQuery::OnDestroy() {
    CDialog::OnDestroy();
    // A page pointer can be null, or its window missing, when OnInitDialog stopped early. The
    // casts give the list a single element type.
    for (CDialog* page : {static_cast<CDialog*>(m_pRemote), static_cast<CDialog*>(m_pBackup),
                          static_cast<CDialog*>(m_pLocal), static_cast<CDialog*>(m_pExport)})
        if (page && page->m_hWnd) page->DestroyWindow();
}

BOOL CDialogPlayerQuery::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN) {
        const UINT vk = static_cast<UINT>(msg->wParam);
        const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
        // Returning TRUE marks the key as handled. Escape would otherwise be turned into a cancel
        // command by the dialog's own key handling. Letter key codes equal the capital letters, so
        // the range holds whether or not Shift is down.
        if ((vk >= 'A' && vk <= 'Z' && (ctrl || alt)) || vk == VK_ESCAPE) return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Turns a tab index into its page. An unknown index gives null, which ShowPage skips.
CDialog* CDialogPlayerQuery::Page(int tab) const {
    switch (tab) {
    case kTabRemote: return m_pRemote;
    case kTabLocal: return m_pLocal;
    case kTabBackup: return m_pBackup;
    case kTabExport: return m_pExport;
    default: return nullptr;
    }
}

void CDialogPlayerQuery::ShowPage(int tab) {
    if (!m_tab.m_hWnd) return;
    CRect client, item;
    m_tab.GetClientRect(&client);
    // The page starts just under the strip and ends one pixel above the control's lower edge: with
    // item.bottom 20 and a client height of 600 it starts at 21 and is 578 high, reaching 599.
    m_tab.GetItemRect(0, &item);
    for (int i = 0; i < kTabCount; ++i) {
        CDialog* page = Page(i);
        if (!page || !page->m_hWnd) continue;
        if (i != tab) {
            page->ShowWindow(SW_HIDE);
            continue;
        }
        // The pages come after the tab control, so they lie over it.
        page->MoveWindow(2, item.bottom + 1, 243, client.bottom - item.bottom - 2);
        page->ShowWindow(SW_SHOW);
    }
}

// Setting the selection from code sends no change notices, so neither LeaveTab nor EnterTab runs
// through this path.
void CDialogPlayerQuery::SelectTab(int tab) {
    if (tab < 0 || tab >= kTabCount || !m_tab.m_hWnd) return;
    if (m_tab.GetCurSel() != tab) m_tab.SetCurSel(tab);
    m_nCurrent = tab;
    ShowPage(tab);
}

// During this notice the control still reports the old tab. A nonzero result makes it keep that
// tab.
void CDialogPlayerQuery::OnTabChanging(NMHDR*, LRESULT* result) {
    *result = LeaveTab(m_tab.GetCurSel()) ? 0 : -1;
}

void CDialogPlayerQuery::OnTabChanged(NMHDR*, LRESULT* result) {
    EnterTab(m_tab.GetCurFocus());
    *result = 0;
}

// Returns false only when the user declines to break off a running backup or conversion. Without a
// view window there is nothing to wind up and the change is allowed.
bool CDialogPlayerQuery::LeaveTab(int tab) {
    CTalPlayerView* v = CTalPlayerView::Get();
    if (!v || !v->m_hWnd) return true;
    CMainFrame* frame = CMainFrame::Get();
    const int family = v->GetRecorderType();
    // Used for the two tabs that work on a connected recorder; leaving the local or export tab
    // does not disconnect.
    auto forget = [&] {
        if (frame) frame->DisconnectDevice();
        v->ResetSession();
        v->ResetDevice();
    };
    switch (tab) {
    case kTabRemote:
        if (family == RECORDER_RUVORO || family == RECORDER_INTELLIX) v->PausePlayback();
        // StoreQuery runs after these resets, so they cannot wipe the query it writes into the
        // view.
        forget();
        m_pRemote->Calendar().Clear();
        m_pRemote->DayTimeline().Clear();
        m_pRemote->StoreQuery();
        break;
    case kTabBackup: {
        const int state = m_pBackup->GetControlsState();
        if (state == 3 || state == CDialogPlayerBackupPage::kStateRunning) {
            CString question;
            question.LoadString(205);
            if (::MessageBox(m_hWnd, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
                if (family == RECORDER_RUVORO) v->m_nPlayControl = 1;
                // Puts the selection back on this tab, and the false result then has the notice
                // refuse the change.
                m_tab.SetCurSel(tab);
                return false;
            }
            m_pBackup->OnCancelButton();  // the run stops, whoever's recorder it reads
        }
        // Comes after the cancel above, so a running backup is told to stop before its device is
        // disconnected.
        forget();
        m_pBackup->ClearCalendarAndDayTimeline();
        m_pBackup->StoreQueryInView();
        m_pBackup->ResetProgressText();
        break;
    }
    case kTabLocal:
        m_pLocal->OnNewQuery();
        m_pLocal->ResetPage();
        break;
    case kTabExport:
        // A conversion is ended only with the user's consent; ResetPage below runs whether or not
        // there was one.
        if (m_pExport->IsConverting()) {
            CString question;
            question.LoadString(204);
            if (::MessageBox(m_hWnd, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
                m_tab.SetCurSel(tab);
                return false;
            }
            m_pExport->OnNewQuery();
            m_pExport->CancelAviExport();
            m_pExport->UpdateControls(0);
            if (CDialogPlayerControl* bar = v->Control()) bar->ResetControls();
        }
        m_pExport->ResetPage();
        break;
    default: break;
    }
    return true;
}

// Entering a tab starts its page afresh.
void CDialogPlayerQuery::EnterTab(int tab) {
    CTalPlayerView* v = CTalPlayerView::Get();
    if (!v || !v->m_hWnd || tab < 0 || tab >= kTabCount) return;
    CDialogPlayerControl* bar = v->Control();
    v->AdoptFrameRecorderType();
    if (bar) {
        bar->SetPlayState(0);
        bar->SetPlayDirection(256);
    }
    v->SetPageTab(tab);
    // Sets the view's speed and the bar's display together so that they agree.
    auto normalSpeed = [&] {
        v->m_nPlaySpeed = 1;
        if (bar) bar->ShowModeAndSpeed(0, 1);
    };
    switch (tab) {
    case kTabLocal:
    case kTabExport:
        v->m_bQueryInProgress = false;
        normalSpeed();
        if (bar) bar->Timeline().ClearEventData();
        break;
    case kTabBackup:
        v->ResetSession();
        m_pBackup->DayTimeline().Clear();
        m_pBackup->SyncWithView(1);
        // Selects the first duration, as the recorder tab does when it is first built.
        m_pBackup->SendDlgItemMessage(IDC_BP_DURATION, CB_SETCURSEL, 0, 0);
        break;
    case kTabRemote:
        v->ResetSession();
        m_pRemote->DayTimeline().Clear();
        m_pRemote->SyncWithView(1);
        m_pRemote->ResetControlBar();
        if (bar)
            if (CWnd* slider = bar->GetDlgItem(IDC_CTL_SLIDER)) slider->EnableWindow(TRUE);
        if (v->Monitors()) v->Monitors()->SetDivision(16);
        normalSpeed();
        break;
    default: break;
    }
    // Runs after the switch, so the bar is reset on top of whatever the chosen page set.
    if (bar) bar->ResetControls();
    m_nCurrent = tab;
    v->ClearMonitorsAndTimeline();
}
