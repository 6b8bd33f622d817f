/*
 * Shows a one-line status pane with the signed-in user, the user's group and a running clock. Text
 * passes through Show, which hands it to one of six fader labels; the unnamed enum gives their
 * positions, and kLabelIDs and kInitial must keep that order. OnInitDialog binds the labels, fills
 * them and starts the timer, whose ticks reach ShowClock through WindowProc. Layout runs once at
 * start and again after a resize.
 */
#include <panes/DialogDockWindow4.h>

#include <shell/UserCache.h>
#include <win/time.h>

#include <cstdio>

namespace {
constexpr int kFade = 90, kWeight = 700;
constexpr int kTextSize = 14, kClockSize = 18;
enum { kCaptionUser, kUser, kCaptionTime, kDate, kTime, kSpare };
}  // namespace

CStaticFader* CDialogDockWindow4::Label(UINT nID) {
    for (int i = 0; i < 6; ++i)
        if (kLabelIDs[i] == nID) return &m_label[i];
    return nullptr;
}

void CDialogDockWindow4::Show(int index, const CString& text, int size) {
    // A label has no window until OnInitDialog subclasses it, so text sent earlier is dropped, not
    // stored.
    if (!m_label[index].GetSafeHwnd()) return;
    m_label[index].Display2(text, "", kFade, false, size, kWeight);
}

BOOL CDialogDockWindow4::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(858) : nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    // Layout does nothing until this is set, which keeps a WM_SIZE sent during creation from
    // moving labels that are not bound yet.
    m_bInitialized = TRUE;
    static const char* const kInitial[6] = {"   User (Group) : ", "", "   Current Time : ", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        if (!m_label[i].GetSafeHwnd()) m_label[i].SubclassDlgItem(kLabelIDs[i], this);
        m_label[i].SetBackgroundColour(_FontOptInfo.BackColor);
        Show(i, kInitial[i], i == kTime ? kClockSize : kTextSize);
    }
    m_label[kSpare].ShowWindow(SW_HIDE);
    ShowUserName(_UserInfo.UserName, _UserGroupInfo.Name);
    // The first WM_TIMER comes one period later, so the date and time labels stay blank until
    // then.
    m_nTimer = SetTimer(kTimerClock, kClockPeriod, nullptr);
    Layout();
    return TRUE;
}

void CDialogDockWindow4::ShowUserName(LPCTSTR lpszUser, LPCTSTR lpszGroup) {
    CString user, group;
    user.Format("%s", lpszUser ? lpszUser : "");
    group.Format("%s", lpszGroup ? lpszGroup : "");
    // User "anna" in group "Operators" reads "  anna (Operators)"; null arguments have become
    // empty strings above, giving "   ()".
    m_strShown.Format("  %s (%s)", user.GetString(), group.GetString());
    Show(kUser, m_strShown, kTextSize);
}

void CDialogDockWindow4::ApplyColourOptions() {
    for (CStaticFader& l : m_label) {
        if (!l.GetSafeHwnd()) continue;
        l.SetBackgroundColour(_FontOptInfo.BackColor);
        l.SetMainTextColour(_FontOptInfo.TextColor);
        l.SetDrawShadow(_FontOptInfo.Shadow != 0);
    }
    if (m_hWnd) {
        Invalidate();
        UpdateWindow();
    }
}

void CDialogDockWindow4::ShowClock(const SYSTEMTIME& now) {
    CString date, time;
    // Zero padding keeps the width constant: 7 March 2024 gives 2024-03-07.
    date.Format("%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    time.Format("%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    Show(kDate, date, kTextSize);
    Show(kTime, time, kClockSize);
}

void CDialogDockWindow4::Layout() {
    if (!m_bInitialized || !m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    if (CWnd* back = GetDlgItem(kBackground)) back->MoveWindow(&r, FALSE);
    const int h = r.bottom - 2;
    auto place = [&](int index, int x, int cx) {
        if (m_label[index].GetSafeHwnd()) m_label[index].MoveWindow(x, 1, cx, h, FALSE);
    };
    place(kUser, r.left + 1, 492);
    place(kDate, r.left + 493, 100);
    // The time label takes the rest of the row less one pixel: a client width of 800 gives 800 - 1
    // - 593 = 206, ending at 799.
    place(kTime, r.left + 593, r.right - 1 - (r.left + 593));
    // The moves above pass FALSE and repaint nothing, so the labels and the background are
    // invalidated once everything is in place.
    for (int i = kCaptionUser; i <= kTime; ++i)
        if (m_label[i].GetSafeHwnd()) m_label[i].Invalidate(FALSE);
    if (CWnd* back = GetDlgItem(kBackground)) back->Invalidate(FALSE);
}

LRESULT CDialogDockWindow4::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYDRAGICON:
        if (AfxGetApp()) return reinterpret_cast<LRESULT>(AfxGetApp()->LoadIcon(858));
        break;
    case WM_TIMER:
        if (wParam == kTimerClock) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            ShowClock(now);
        }
        break;
    case WM_DESTROY:
        if (m_nTimer) KillTimer(m_nTimer);
        // Zeroed so that the timer is not killed a second time.
        m_nTimer = 0;
        break;
    default: break;
    }
    const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    // Runs after the base class has handled the new size.
    if (message == WM_SIZE) Layout();
    return r;
}
