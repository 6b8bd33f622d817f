// Tab controls and date and time pickers: tabs chosen by the operator are
// asked for and told, by program they are not; the page area; pickers tell
// the operator's changes, keep the time they are given and refuse dates
// that do not exist.
#include "commctl_fixture.h"

#include <mfc/pointclick.h>
#include <mfc/tabctrl.h>
#include <mfc/tooltipctrl.h>

#include <cstdio>

namespace {

using namespace zyv::res;
using cctest::CRecordingDlg;

constexpr UINT kTabs = 300, kDate = 301, kTime = 302;

const DlgTemplate& TabDialog() {
    static const DlgTemplate t{
        302,
        "Настройки",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        240,
        150,
        "MS Sans Serif",
        8,
        {Control("", kTabs, WC_TABCONTROL, WS_TABSTOP, 7, 7, 226, 90),
         Control("", kDate, DATETIMEPICK_CLASS, DTS_SHORTDATEFORMAT | DTS_SHOWNONE | WS_TABSTOP, 7, 104, 100, 14),
         Control("", kTime, DATETIMEPICK_CLASS, DTS_TIMEFORMAT | DTS_UPDOWN | WS_TABSTOP, 115, 104, 70, 14),
         DefPushButton("OK", IDOK, 183, 130, 50, 14)}};
    return t;
}

class TabCtrlTest : public cctest::CommCtlTest {
protected:
    void SetUp() override {
        CommCtlTest::SetUp();
        ASSERT_TRUE(dlg.CreateIndirect(&TabDialog()));
        ASSERT_TRUE(tabs.SubclassDlgItem(kTabs, &dlg));
        ASSERT_TRUE(date.SubclassDlgItem(kDate, &dlg));
        ASSERT_TRUE(time.SubclassDlgItem(kTime, &dlg));
        dlg.answer = [this](NMHDR* h) -> LRESULT {
            if (h->code == DTN_DATETIMECHANGE) {
                auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(h);
                changes.push_back({static_cast<UINT>(h->idFrom), nm->dwFlags, nm->st});
            }
            return h->code == refuse ? TRUE : 0;
        };
        for (const char* t : {"Общие", "&Запись", "Сеть"}) tabs.InsertItem(tabs.GetItemCount(), t);
        dlg.ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        dlg.notes.clear();
    }
    void TearDown() override {
        dlg.answer = nullptr;
        time.UnsubclassWindow();
        date.UnsubclassWindow();
        tabs.UnsubclassWindow();
        dlg.DestroyWindow();
        CommCtlTest::TearDown();
    }
    POINT TabCentre(int i) {
        RECT r{};
        EXPECT_TRUE(tabs.GetItemRect(i, &r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    struct Change {
        UINT id;
        DWORD flags;
        SYSTEMTIME st;
    };
    CRecordingDlg dlg;
    CTabCtrl tabs;
    CDateTimeCtrl date, time;
    std::vector<Change> changes;
    UINT refuse = 0;
};

TEST_F(TabCtrlTest, TabsChosenByTheOperatorAreAskedForAndTold) {
    EXPECT_EQ(tabs.GetItemCount(), 3);
    EXPECT_EQ(tabs.GetCurSel(), 0);  // the first tab is chosen when it comes
    TCITEM it{};
    char text[32];
    it.mask = TCIF_TEXT;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    ASSERT_TRUE(tabs.GetItem(1, &it));
    EXPECT_STREQ(text, "Запись");

    // By program: no notification.
    EXPECT_EQ(tabs.SetCurSel(2), 0);
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(tabs.SetCurSel(7), -1);
    EXPECT_TRUE(dlg.notes.empty());

    // By the operator: asked, then told.
    POINT p = TabCentre(1);
    ASSERT_TRUE(zyv::ClickWindow(tabs.m_hWnd, p.x, p.y));
    EXPECT_EQ(tabs.GetCurSel(), 1);
    std::vector<UINT> codes;
    for (const auto& n : dlg.notes)
        if (n.code != NM_CLICK) codes.push_back(n.code);
    EXPECT_EQ(codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    TCHITTESTINFO ht{p, 0};
    EXPECT_EQ(tabs.HitTest(&ht), 1);

    // Refused: the page stays.
    refuse = TCN_SELCHANGING;
    dlg.notes.clear();
    p = TabCentre(0);
    ASSERT_TRUE(zyv::ClickWindow(tabs.m_hWnd, p.x, p.y));
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(dlg.Count(TCN_SELCHANGE), 0);
    tabs.SetCurFocus(0);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    refuse = 0;
    tabs.SetCurFocus(0);
    EXPECT_EQ(tabs.GetCurFocus(), 0);
    EXPECT_EQ(dlg.Count(TCN_SELCHANGE), 1);

    // The page area lies inside the window, below the tabs; and back again.
    RECT win;
    tabs.GetClientRect(&win);
    RECT page = win;
    tabs.AdjustRect(FALSE, &page);
    RECT tab0;
    tabs.GetItemRect(0, &tab0);
    EXPECT_GE(page.top, tab0.bottom);
    EXPECT_GT(page.left, win.left);
    EXPECT_LT(page.bottom, win.bottom);
    RECT back = page;
    tabs.AdjustRect(TRUE, &back);
    EXPECT_EQ(back.top, win.top);
    EXPECT_EQ(back.bottom, win.bottom);

    // Deleting the chosen tab leaves none chosen.
    ASSERT_TRUE(tabs.DeleteItem(0));
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetCurSel(), -1);
    EXPECT_FALSE(tabs.DeleteItem(5));
}

TEST_F(TabCtrlTest, PickersKeepTheirTimeAndTellTheOperatorsChanges) {
    SYSTEMTIME st{2024, 2, 0, 29, 13, 45, 10, 0};
    ASSERT_TRUE(time.SetTime(&st));
    SYSTEMTIME got{};
    ASSERT_EQ(time.GetTime(&got), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(got.wYear, 2024);
    EXPECT_EQ(got.wDay, 29);
    EXPECT_EQ(got.wHour, 13);
    EXPECT_EQ(got.wMinute, 45);
    EXPECT_EQ(got.wSecond, 10);
    EXPECT_EQ(got.wDayOfWeek, 4);  // a Thursday
    EXPECT_TRUE(changes.empty());  // set by program: not told

    // A date that does not exist is refused and changes nothing.
    SYSTEMTIME bad{2023, 2, 0, 30, 10, 0, 0, 0};
    EXPECT_FALSE(time.SetTime(&bad));
    time.GetTime(&got);
    EXPECT_EQ(got.wDay, 29);

    // "No time": only a picker with the box can be cleared.
    EXPECT_FALSE(time.SetTime(static_cast<const SYSTEMTIME*>(nullptr)));
    ASSERT_TRUE(date.SetTime(static_cast<const SYSTEMTIME*>(nullptr)));
    EXPECT_EQ(date.GetTime(&got), static_cast<DWORD>(GDT_NONE));
    ASSERT_TRUE(date.SetTime(&st));
    EXPECT_EQ(date.GetTime(&got), static_cast<DWORD>(GDT_VALID));

    // The operator steps the hour: told, with the new time.
    time.SetFocus();
    ASSERT_TRUE(zyv::PressKey(time.m_hWnd, VK_UP));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().id, kTime);
    EXPECT_EQ(changes.back().flags, static_cast<DWORD>(GDT_VALID));
    ASSERT_EQ(time.GetTime(&got), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(changes.back().st.wHour, got.wHour);
    EXPECT_EQ(changes.back().st.wMinute, got.wMinute);
    EXPECT_NE(got.wHour * 60 + got.wMinute, 13 * 60 + 45);

    // A range keeps the time inside it.
    CTime lo(2024, 3, 1, 0, 0, 0), hi(2024, 3, 31, 23, 59, 59);
    ASSERT_TRUE(date.SetRange(&lo, &hi));
    CTime a, b;
    EXPECT_EQ(date.GetRange(&a, &b), GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(a.GetTime(), lo.GetTime());
    CTime now;
    ASSERT_EQ(date.GetTime(now), static_cast<DWORD>(GDT_VALID));
    EXPECT_GE(now.GetTime(), lo.GetTime());
    CTime inside(2024, 3, 15, 8, 30, 0);
    ASSERT_TRUE(date.SetTime(inside));
    ASSERT_EQ(date.GetTime(now), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(now.GetTime(), inside.GetTime());

    std::string png = OutputDir() + "/commctl-tabs.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, png.c_str()));
}

}  // namespace

namespace {

TEST_F(TabCtrlTest, MonthCalendarTellsTheOperatorsDayOnly) {
    CMonthCalCtrl cal;
    ASSERT_TRUE(cal.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 30, 250, 200), &dlg, 310));
    CTime lo(2024, 3, 1, 0, 0, 0), hi(2024, 3, 31, 0, 0, 0);
    ASSERT_TRUE(cal.SetRange(&lo, &hi));
    CTime a, b;
    EXPECT_EQ(cal.GetRange(&a, &b), GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(b.GetTime(), hi.GetTime());

    dlg.notes.clear();
    ASSERT_TRUE(cal.SetCurSel(CTime(2024, 3, 15, 17, 30, 0)));
    EXPECT_EQ(dlg.Count(MCN_SELCHANGE), 0);  // by program: not told
    SYSTEMTIME st{};
    ASSERT_TRUE(cal.GetCurSel(&st));
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wHour, 0);  // a day, without its time
    // Outside the range, or not a day at all: refused, the day stays.
    SYSTEMTIME outside{2024, 4, 0, 2, 0, 0, 0, 0}, none{2024, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(cal.SetCurSel(&outside));
    EXPECT_FALSE(cal.SetCurSel(&none));
    cal.GetCurSel(&st);
    EXPECT_EQ(st.wDay, 15);

    // The operator moves to the next day.
    cal.SetFocus();
    ASSERT_TRUE(zyv::PressKey(cal.m_hWnd, VK_RIGHT));
    ASSERT_EQ(dlg.Count(MCN_SELCHANGE), 1);
    cal.GetCurSel(&st);
    EXPECT_EQ(st.wDay, 16);
    cal.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(TabCtrlTest, ToolTipsAskTheToolsWindowForTheirText) {
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&dlg));
    EXPECT_FALSE(tips.IsWindowVisible());
    RECT area{0, 0, 40, 20};
    ASSERT_TRUE(tips.AddTool(&tabs, "Вкладки"));                    // the whole window
    ASSERT_TRUE(tips.AddTool(&dlg, LPSTR_TEXTCALLBACK, &area, 7));  // a rectangle, text asked for
    EXPECT_FALSE(tips.AddTool(&dlg, "снова", &area, 7));            // one tool per window and id
    EXPECT_EQ(tips.GetToolCount(), 2);
    CString text;
    tips.GetText(text, &tabs);
    EXPECT_STREQ(text, "Вкладки");
    tips.UpdateTipText("Страницы", &tabs);
    tips.GetText(text, &tabs);
    EXPECT_STREQ(text, "Страницы");

    // The callback tool: its window answers TTN_NEEDTEXT.
    int asked = 0;
    dlg.answer = [&](NMHDR* h) -> LRESULT {
        if (h->code == TTN_NEEDTEXT && h->idFrom == 7) {
            ++asked;
            std::snprintf(reinterpret_cast<NMTTDISPINFO*>(h)->szText, 80, "%s", "Камера 7");
        }
        return 0;
    };
    tips.GetText(text, &dlg, 7);
    EXPECT_STREQ(text, "Камера 7");
    EXPECT_EQ(asked, 1);

    // The mouse over the rectangle makes it the current tool; shown at once, it asks again.
    MSG m{dlg.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {10, 10}};
    tips.RelayEvent(&m);
    TOOLINFO cur{};
    cur.cbSize = sizeof cur;
    ASSERT_TRUE(tips.SendMessage(TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&cur)));
    EXPECT_EQ(cur.uId, 7u);
    dlg.notes.clear();
    tips.Popup();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dlg.Count(TTN_SHOW), 1);
    EXPECT_FALSE(tips.IsWindowVisible());
    // Outside every tool: no current tool.
    MSG away{dlg.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(200, 200), 0, {200, 200}};
    tips.RelayEvent(&away);
    EXPECT_FALSE(tips.SendMessage(TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&cur)));

    tips.DelTool(&dlg, 7);
    EXPECT_EQ(tips.GetToolCount(), 1);
    dlg.answer = nullptr;
    tips.DestroyWindow();
}

}  // namespace

namespace {

using namespace zyv::res;

constexpr UINT kPaneTabs = 310, kPageButton = 311;

// A pane as the windows with tabbed pages make it: the page (here a button)
// is made in WM_CREATE, before the template's tab control, and lies over the
// control's display area.
class CPagedPane : public CDialog {
public:
    int clicks = 0;
    CButton page;

protected:
    int OnCreate(LPCREATESTRUCT cs) {
        if (CDialog::OnCreate(cs) == -1) return -1;
        return page.Create("Поиск", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(40, 60, 120, 90), this, kPageButton)
                   ? 0
                   : -1;
    }
    void OnPageButton() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPagedPane, CDialog)
ON_WM_CREATE()
ON_BN_CLICKED(kPageButton, OnPageButton)
END_MESSAGE_MAP()

const DlgTemplate& PaneTemplate() {
    static const DlgTemplate t{
        312, "Страницы", WS_POPUP | WS_CAPTION, 0, 0,
        200, 120,        "MS Sans Serif",       8, {Control("", kPaneTabs, WC_TABCONTROL, WS_TABSTOP, 0, 0, 200, 120)}};
    return t;
}

class TabPagesTest : public cctest::CommCtlTest {};

// The operator's click on the page reaches it, and one on a tab still
// chooses the tab.
TEST_F(TabPagesTest, ThePagesMadeBeforeTheTabControlTakeTheClicksOverItsDisplayArea) {
    CPagedPane pane;
    ASSERT_TRUE(pane.CreateIndirect(&PaneTemplate()));
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.SubclassDlgItem(kPaneTabs, &pane));
    for (const char* t : {"Вход", "Событие"}) tabs.InsertItem(tabs.GetItemCount(), t);
    pane.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    ASSERT_TRUE(zyv::ClickAtPoint(pane.m_hWnd, 80, 75));
    zyv::PumpUiEvents();
    EXPECT_EQ(pane.clicks, 1) << "the click over the display area goes to the page";
    RECT r{};
    ASSERT_TRUE(tabs.GetItemRect(1, &r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The tab control lies at the pane's origin: its points are the pane's.
    ASSERT_TRUE(zyv::ClickAtPoint(pane.m_hWnd, p.x, p.y));
    zyv::PumpUiEvents();
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(pane.clicks, 1);
    tabs.UnsubclassWindow();
    pane.DestroyWindow();
}

}  // namespace
