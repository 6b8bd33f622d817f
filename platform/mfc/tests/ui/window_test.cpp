// Windows, message maps, subclassing, timers, calls from workers, the drawn
// message box and the controls' messages.
#include "ui_fixture.h"

#include <mfc/minmaxinfo.h>
#include <zyvtest/Picture.h>
#include <zyvtest/ScopedEnv.h>

#include <mfc/tooltipctrl.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace zyv::res;

class WindowTest : public uitest::UiTest {};

const DlgTemplate& Plain() {
    static const DlgTemplate t{
        200,
        "Окно",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        200,
        120,
        "MS Sans Serif",
        8,
        {EditText(10, 7, 7, 120, 14, ES_AUTOHSCROLL), ComboBox(11, 7, 25, 120, 80, CBS_DROPDOWNLIST | CBS_SORT),
         ListBox(12, 7, 43, 120, 40, LBS_NOTIFY | LBS_SORT), Control("", 13, "msctls_progress32", 0, 7, 88, 120, 10),
         EditText(14, 7, 100, 40, 14, ES_NUMBER),
         Control("", 15, "msctls_updown32", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 47, 100, 10, 14),
         DefPushButton("OK", IDOK, 140, 7, 50, 14)}};
    return t;
}

// An edit that swallows digits: the subclass sees WM_CHAR before the control.
class CLettersEdit : public CEdit {
public:
    int seen = 0;

protected:
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
        ++seen;
        if (nChar >= '0' && nChar <= '9') return;
        CEdit::OnChar(nChar, nRepCnt, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLettersEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

class CTimedDlg : public CDialog {
public:
    int ticks = 0;
    UINT_PTR lastId = 0;
    int custom = 0;
    static UINT s_regMsg;

protected:
    void OnTimer(UINT_PTR id) {
        ++ticks;
        lastId = id;
        if (ticks == 3) KillTimer(id);
    }
    LRESULT OnCustom(WPARAM w, LPARAM l) {
        custom += static_cast<int>(w + l);
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};
UINT CTimedDlg::s_regMsg = RegisterWindowMessage("ZyvTestMessage");
BEGIN_MESSAGE_MAP(CTimedDlg, CDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_APP + 5, OnCustom)
ON_REGISTERED_MESSAGE(CTimedDlg::s_regMsg, OnCustom)
END_MESSAGE_MAP()

TEST_F(WindowTest, SubclassedEditSeesCharactersFirst) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Plain()));
    CLettersEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(10, &dlg));
    EXPECT_EQ(CWnd::FromHandle(edit.m_hWnd), &edit);
    dlg.ShowWindow(SW_SHOW);
    zyv::TypeText(edit.m_hWnd, "a1b2c3");
    CString t;
    edit.GetWindowText(t);
    EXPECT_STREQ(t, "abc");
    EXPECT_EQ(edit.seen, 6);
    HWND h = edit.UnsubclassWindow();
    zyv::TypeText(h, "4");
    dlg.GetDlgItemText(10, t);
    EXPECT_STREQ(t, "abc4") << "unsubclassed, the control takes digits again";
    dlg.DestroyWindow();
    EXPECT_FALSE(::IsWindow(h));
}

TEST_F(WindowTest, TimersAndMessagesReachTheMap) {
    CTimedDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Plain()));
    EXPECT_EQ(dlg.SendMessage(WM_APP + 5, 2, 3), 42);
    EXPECT_EQ(dlg.SendMessage(CTimedDlg::s_regMsg, 10, 0), 42);
    EXPECT_EQ(dlg.custom, 15);
    ASSERT_TRUE(dlg.PostMessage(WM_APP + 5, 1, 0));
    ASSERT_EQ(dlg.SetTimer(7, 1), 7u);
    EXPECT_TRUE(PumpUntil([&] { return dlg.ticks >= 3 && dlg.custom == 16; }));
    EXPECT_EQ(dlg.lastId, 7u);
    EXPECT_EQ(dlg.ticks, 3) << "killed in its third tick";
    dlg.DestroyWindow();
}

TEST_F(WindowTest, WorkerCallsAreCarriedOutOnTheWindowThread) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Plain()));
    HWND progress = ::GetDlgItem(dlg.m_hWnd, 13);
    HWND edit = ::GetDlgItem(dlg.m_hWnd, 10);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> seenPos{-1};
    std::atomic<bool> foundItem{false};
    std::thread worker([&] {
        CProgressCtrl* p = static_cast<CProgressCtrl*>(CWnd::FromHandle(progress));
        p->SetRange32(0, 200);
        p->SetPos(150);
        seenPos = p->GetPos();
        ::SetWindowText(edit, "из потока");
        ::EnableWindow(edit, FALSE);
        foundItem = ::GetDlgItem(dlg.m_hWnd, 13) == progress;
        SetEvent(done);
    });
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0; }));
    worker.join();
    CloseHandle(done);
    EXPECT_EQ(seenPos.load(), 150);
    EXPECT_TRUE(foundItem.load());
    CString t;
    CWnd::FromHandle(edit)->GetWindowText(t);
    EXPECT_STREQ(t, "из потока");
    EXPECT_FALSE(::IsWindowEnabled(edit));
    dlg.DestroyWindow();
}

TEST_F(WindowTest, DrawnMessageBoxAnswersWithTheButtonClicked) {
    struct Case {
        UINT type;
        int click;  // 0: press Escape
        int expected;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
        {MB_OKCANCEL, IDOK, IDOK},
        {MB_OKCANCEL, 0, IDCANCEL},
        {MB_OK | MB_ICONEXCLAMATION, 0, IDOK},  // Escape on an OK box is OK
        {MB_YESNO, 0, -2},                      // Escape does nothing without Cancel: then Yes is clicked
    };
    for (const Case& c : cases) {
        struct Ctx {
            const Case* c;
            std::string text;
        } ctx{&c, {}};
        void* prevCtx;
        auto prev = zyv::SetModalDialogHook(
            [](void* p, HWND box, UINT) {
                auto* x = static_cast<Ctx*>(p);
                char buf[256];
                GetDlgItemText(box, 0xFFFF, buf, sizeof buf);
                x->text = buf;
                if (x->c->click) {
                    zyv::ClickWindow(GetDlgItem(box, x->c->click));
                } else {
                    zyv::PressKey(box, VK_ESCAPE);
                    if (x->c->expected == -2) {
                        EXPECT_TRUE(IsWindowVisible(box));
                        zyv::ClickWindow(GetDlgItem(box, IDYES));
                    }
                }
            },
            &ctx, &prevCtx);
        int r = AfxMessageBox("Удалить камеру?", c.type);
        zyv::SetModalDialogHook(prev, prevCtx);
        EXPECT_EQ(r, c.expected == -2 ? IDYES : c.expected) << "type " << c.type;
        EXPECT_EQ(ctx.text, "Удалить камеру?");
    }
}

// The drawn box's buttons, and the caption of a box given none, speak the
// user-interface language the locale environment names (LC_ALL, then
// LC_MESSAGES, then LANG), as the system's own boxes do.
TEST_F(WindowTest, DrawnMessageBoxSpeaksTheLocalesLanguage) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        UINT type;
        std::vector<std::string> buttons;  // in the order of their ids
        const char* caption;
    } cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", MB_OKCANCEL, {"ОК", "Отмена"}, "Ошибка"},
        {nullptr, nullptr, "ru_RU.UTF-8", MB_YESNO, {"&Да", "&Нет"}, "Ошибка"},
        {nullptr, nullptr, "ru", MB_ABORTRETRYIGNORE, {"&Прервать", "П&овтор", "П&ропустить"}, "Ошибка"},
        {nullptr, "ru_UA.UTF-8", "en_US.UTF-8", MB_RETRYCANCEL, {"Отмена", "П&овтор"}, "Ошибка"},
        {"", "", "ru_RU.UTF-8", MB_OK, {"ОК"}, "Ошибка"},  // empty is not set
        {"C.UTF-8", nullptr, "ru_RU.UTF-8", MB_OKCANCEL, {"OK", "Cancel"}, "Error"},
        {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", MB_YESNO, {"&Yes", "&No"}, "Error"},
        {nullptr, nullptr, "C.UTF-8", MB_ABORTRETRYIGNORE, {"&Abort", "&Retry", "&Ignore"}, "Error"},
        {nullptr, nullptr, "russian", MB_OK, {"OK"}, "Error"},
        {nullptr, nullptr, nullptr, MB_YESNO, {"&Yes", "&No"}, "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        zyvtest::ScopedEnv env;
        env.Set("LC_ALL", c.lcAll).Set("LC_MESSAGES", c.lcMessages).Set("LANG", c.lang);
        struct Ctx {
            std::vector<std::string> buttons;
            std::string caption;
        } ctx;
        void* prevCtx;
        auto prev = zyv::SetModalDialogHook(
            [](void* p, HWND box, UINT) {
                auto* x = static_cast<Ctx*>(p);
                char buf[256];
                GetWindowText(box, buf, sizeof buf);
                x->caption = buf;
                for (int id = IDOK; id <= IDCONTINUE; ++id)
                    if (HWND b = GetDlgItem(box, id)) {
                        GetWindowText(b, buf, sizeof buf);
                        x->buttons.emplace_back(buf);
                    }
                HWND first = HWND();
                for (int id = IDOK; id <= IDCONTINUE && !first; ++id) first = GetDlgItem(box, id);
                zyv::ClickWindow(first);
            },
            &ctx, &prevCtx);
        ::MessageBox(HWND(), "Продолжить?", nullptr, c.type);
        zyv::SetModalDialogHook(prev, prevCtx);
        EXPECT_EQ(ctx.buttons, c.buttons);
        EXPECT_EQ(ctx.caption, c.caption);
    }
}

// Dialog units follow the template's font as Windows defines them: the
// horizontal base unit is (width of "A".."Z" "a".."z" / 26 + 1) / 2 and the
// vertical one the font's height, at 96 pixels an inch (8 points = 11 px).
// Liberation Sans (Arial's metrics) at 11 px: 333 px for the 52 letters,
// ascent 10 and descent 2; at 12 px 364 px, 11 and 3; DejaVu Sans at 11 px
// 353 px, 10 and 3.
TEST_F(WindowTest, DialogUnitsFollowTheTemplatesFont) {
    struct Case {
        const char* face;
        short points;
        int baseX, baseY;
    } cases[] = {{"MS Shell Dlg", 8, 6, 12}, {"MS Sans Serif", 9, 7, 14}, {"Verdana", 8, 7, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.points));
        const DlgTemplate t{201,
                            "Единицы",
                            WS_POPUP | WS_CAPTION,
                            0,
                            0,
                            200,
                            100,
                            c.face,
                            c.points,
                            {EditText(10, 10, 20, 100, 14, ES_AUTOHSCROLL)}};
        CDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(&t));
        CRect unit(0, 0, 4, 8);
        dlg.MapDialogRect(&unit);
        EXPECT_EQ(unit, CRect(0, 0, c.baseX, c.baseY));
        CRect edit;
        dlg.GetDlgItem(10)->GetWindowRect(&edit);
        dlg.ScreenToClient(&edit);
        // The control's place and size each times the base unit, over 4 or 8,
        // rounded (MulDiv), as the dialog manager creates it.
        auto x = [&](int v) { return (v * c.baseX * 2 + 4) / 8; };
        auto y = [&](int v) { return (v * c.baseY * 2 + 8) / 16; };
        EXPECT_EQ(edit, CRect(x(10), y(20), x(10) + x(100), y(20) + y(14)))
            << edit.left << "," << edit.top << "," << edit.right << "," << edit.bottom;
        dlg.DestroyWindow();
    }
}

TEST_F(WindowTest, ListMessagesOfComboListProgressAndSpin) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Plain()));
    auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(11));
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(12));
    auto* prog = static_cast<CProgressCtrl*>(dlg.GetDlgItem(13));
    auto* spin = static_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(15));

    // Sorted inserts return the place, case-insensitively; searches are prefix or exact.
    for (CWnd* w : {static_cast<CWnd*>(combo), static_cast<CWnd*>(list)}) {
        bool isCombo = w == combo;
        auto add = [&](const char* s) {
            return static_cast<int>(w->SendMessage(isCombo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)s));
        };
        auto find = [&](int after, const char* s, bool exact) {
            UINT m =
                isCombo ? (exact ? CB_FINDSTRINGEXACT : CB_FINDSTRING) : (exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING);
            return static_cast<int>(w->SendMessage(m, (WPARAM)after, (LPARAM)s));
        };
        EXPECT_EQ(add("Канал 2"), 0);
        EXPECT_EQ(add("канал 1"), 0);
        EXPECT_EQ(add("Камера"), 0);
        EXPECT_EQ(add("Zeta"), 0) << "code-point order: Latin before Cyrillic";
        EXPECT_EQ(find(-1, "КАНАЛ", false), 2);
        EXPECT_EQ(find(2, "канал", false), 3) << "starts after the given index";
        EXPECT_EQ(find(3, "канал", false), 2) << "and wraps";
        EXPECT_EQ(find(-1, "канал", true), -1);
        EXPECT_EQ(find(-1, "КАНАЛ 2", true), 3);
    }
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->SetCurSel(9), CB_ERR);
    EXPECT_EQ(combo->SelectString(-1, "кам"), 1);
    CString s;
    combo->GetWindowText(s);
    EXPECT_STREQ(s, "Камера");
    combo->SetItemData(1, 0xABCDEF);
    EXPECT_EQ(combo->GetItemData(1), 0xABCDEFu);
    EXPECT_EQ(combo->DeleteString(1), 3);
    EXPECT_EQ(combo->GetCurSel(), -1) << "the selected item is gone";
    list->GetText(3, s);
    EXPECT_STREQ(s, "Канал 2");
    EXPECT_EQ(list->GetSelCount(), LB_ERR) << "single selection";

    // A long sorted fill: each item lands after those that do not sort above
    // it, an equal text (in either case) after its equals.
    for (CWnd* w : {static_cast<CWnd*>(combo), static_cast<CWnd*>(list)}) {
        const bool isCombo = w == combo;
        w->SendMessage(isCombo ? CB_RESETCONTENT : LB_RESETCONTENT);
        auto add = [&](const std::string& s) {
            return static_cast<int>(w->SendMessage(isCombo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)s.c_str()));
        };
        for (int k = 198; k >= 0; k -= 2) ASSERT_EQ(add("M-" + std::to_string(1000 + k)), 0);
        EXPECT_EQ(add("M-1051"), 26);
        EXPECT_EQ(add("m-1051"), 27) << "after its equal";
        EXPECT_EQ(add("A"), 0);
        EXPECT_EQ(add("Z"), 103);
    }

    // Progress: positions clamp, StepIt wraps past the end.
    prog->SetRange32(0, 10);
    prog->SetStep(4);
    EXPECT_EQ(prog->SetPos(50), 0);
    EXPECT_EQ(prog->GetPos(), 10);
    prog->SetPos(8);
    EXPECT_EQ(prog->StepIt(), 8);
    EXPECT_EQ(prog->GetPos(), 2);
    EXPECT_EQ(prog->OffsetPos(-5), 2);
    EXPECT_EQ(prog->GetPos(), 0);

    // Each window gives back the font it was given, one that draws no text too.
    EXPECT_EQ(prog->SendMessage(WM_GETFONT), 0) << "none given: the system's";
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    for (CWnd* w : {static_cast<CWnd*>(prog), static_cast<CWnd*>(combo)}) {
        w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), FALSE);
        EXPECT_EQ(reinterpret_cast<HFONT>(w->SendMessage(WM_GETFONT)), static_cast<HFONT>(font));
        w->SendMessage(WM_SETFONT, 0, FALSE);
    }

    // Spin: the buddy shows the position and a typed number is read back.
    spin->SetRange32(1, 100);
    spin->SetPos32(250);
    EXPECT_EQ(spin->GetPos32(), 100);
    EXPECT_EQ(spin->GetBuddy()->GetDlgCtrlID(), 14);
    dlg.GetDlgItemText(14, s);
    EXPECT_STREQ(s, "100");
    dlg.SetDlgItemText(14, "42");
    BOOL err = TRUE;
    EXPECT_EQ(spin->GetPos32(&err), 42);
    EXPECT_FALSE(err);
    dlg.SetDlgItemText(14, "x");
    spin->GetPos32(&err);
    EXPECT_TRUE(err);
    dlg.DestroyWindow();
}

TEST_F(WindowTest, DialogItemNumbersAndRects) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Plain()));
    struct {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    } cases[] = {{"42", TRUE, 42, TRUE},          {" -17 ", TRUE, (UINT)-17, TRUE},
                 {"-1", FALSE, 0, FALSE},         {"4294967295", FALSE, 4294967295u, TRUE},
                 {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE},
                 {"12ab", TRUE, 0, FALSE},        {"", TRUE, 0, FALSE}};
    for (const auto& c : cases) {
        dlg.SetDlgItemText(10, c.text);
        BOOL ok = !c.ok;
        EXPECT_EQ(dlg.GetDlgItemInt(10, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    CRect r(0, 0, 4, 8);
    dlg.MapDialogRect(&r);
    EXPECT_GT(r.Width(), 2);
    EXPECT_GT(r.Height(), 8);
    CRect edit;
    dlg.GetDlgItem(10)->GetWindowRect(&edit);
    dlg.ScreenToClient(&edit);
    CRect expect(7, 7, 127, 21);
    dlg.MapDialogRect(&expect);
    EXPECT_EQ(edit, expect);
    dlg.GetDlgItem(10)->MoveWindow(1, 2, 30, 20);
    dlg.GetDlgItem(10)->GetClientRect(&edit);
    EXPECT_EQ(edit, CRect(0, 0, 30, 20));
    dlg.DestroyWindow();
}

}  // namespace

namespace {

// A top-level window that keeps what WM_WINDOWPOSCHANGED told it.
class CPlacedWnd : public CWnd {
public:
    int changes = 0;
    WINDOWPOS last{};

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_WINDOWPOSCHANGED && lp) {
            ++changes;
            last = *reinterpret_cast<const WINDOWPOS*>(lp);
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

TEST_F(WindowTest, PlacementComesBackAsSetAndEveryMoveIsReported) {
    const struct {
        bool visible;
        RECT normal;
    } cases[] = {
        {true, {448, 156, 448 + 1024, 156 + 768}}, {false, {0, 0, 1024, 768}}, {true, {20, 30, 20 + 300, 30 + 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.normal.left) + (c.visible ? " shown" : " hidden"));
        CPlacedWnd w;
        ASSERT_TRUE(
            w.CreateEx(0, nullptr, "placed", WS_POPUP | (c.visible ? WS_VISIBLE : 0), 0, 0, 640, 480, HWND(), nullptr));
        WINDOWPLACEMENT set{};
        set.length = sizeof set;
        set.showCmd = SW_SHOWNORMAL;
        set.rcNormalPosition = c.normal;
        w.changes = 0;
        ASSERT_TRUE(w.SetWindowPlacement(&set));
        EXPECT_GE(w.changes, 1);
        // The record holds the window's rectangle (its frame's, where the
        // window system draws one around the client area).
        CRect outer;
        w.GetWindowRect(&outer);
        EXPECT_EQ(CRect(w.last.x, w.last.y, w.last.x + w.last.cx, w.last.y + w.last.cy), outer);
        EXPECT_EQ(outer.TopLeft(), CPoint(c.normal.left, c.normal.top));
        EXPECT_EQ(w.IsWindowVisible() ? true : false, c.visible) << "a normal placement leaves the window's visibility";
        WINDOWPLACEMENT got{};
        ASSERT_TRUE(w.GetWindowPlacement(&got));
        EXPECT_EQ(got.length, sizeof got);
        EXPECT_EQ(got.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
        EXPECT_EQ(CRect(got.rcNormalPosition), CRect(c.normal));
        EXPECT_EQ(got.ptMinPosition.x, -1);
        EXPECT_EQ(got.ptMaxPosition.y, -1);
        // A move that is not the placement's is reported too.
        w.changes = 0;
        w.MoveWindow(5, 6, 100, 80);
        EXPECT_GE(w.changes, 1);
        ASSERT_TRUE(w.GetWindowPlacement(&got));
        EXPECT_EQ(CRect(got.rcNormalPosition), CRect(5, 6, 105, 86));
        w.DestroyWindow();
    }
}

namespace {

// A top-level window with tracking sizes of its own, answered through its
// message map (zero leaves that bound as it was).
class CBoundedWnd : public CWnd {
public:
    CSize minTrack, maxTrack;
    int asked = 0;

protected:
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi) {
        ++asked;
        if (minTrack.cx) mmi->ptMinTrackSize = POINT{minTrack.cx, minTrack.cy};
        if (maxTrack.cx) mmi->ptMaxTrackSize = POINT{maxTrack.cx, maxTrack.cy};
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBoundedWnd, CWnd)
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

}  // namespace

TEST_F(WindowTest, TrackingSizesBoundEverySizeATopLevelWindowIsGiven) {
    CBoundedWnd w;
    w.minTrack = CSize(300, 200);
    w.maxTrack = CSize(600, 400);
    ASSERT_TRUE(w.CreateEx(0, nullptr, "bounded", WS_POPUP, 0, 0, 640, 480, HWND(), nullptr));
    w.ShowWindow(SW_SHOWNORMAL);
    EXPECT_GE(w.asked, 1) << "showing asks the window";
    const struct {
        int cx, cy;
        CSize got;
    } cases[] = {{100, 100, {300, 200}}, {450, 50, {450, 200}}, {900, 900, {600, 400}}, {500, 300, {500, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        w.MoveWindow(10, 20, c.cx, c.cy);
        CRect rc;
        w.GetClientRect(&rc);
        EXPECT_EQ(rc.Size(), c.got);
    }
    // The operator's sizing is bounded the same way: the toolkit's own limits.
    QWidget* widget = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QStringLiteral("bounded")) widget = top;
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->minimumSize(), QSize(300, 200));
    EXPECT_EQ(widget->maximumSize(), QSize(600, 400));
    // Bounds the window stops giving are lifted at its next sizing.
    w.minTrack = w.maxTrack = CSize();
    w.MoveWindow(10, 20, 100, 100);
    CRect rc;
    w.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(100, 100));
    w.DestroyWindow();

    // A window without an answer of its own keeps any size.
    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, nullptr, "plain", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, HWND(), nullptr));
    plain.MoveWindow(0, 0, 40, 30);
    plain.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(40, 30));
    plain.DestroyWindow();
}

// The programs' buttons were drawn with pictures that do not exist here, so
// a caption too wide for its button is broken into lines (here two: "start"
// over "playback"); a caption that fits stays on one line.
TEST_F(WindowTest, APushButtonsCaptionTooWideForItIsBrokenIntoLines) {
    static const DlgTemplate t{201, "Кнопки", WS_POPUP | WS_CAPTION, 0, 0, 200, 60, "MS Sans Serif", 8,
                               {PushButton("start playback", 21, 7, 7, 39, 18),
                                PushButton("start playback", 22, 60, 7, 120, 18)}};
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&t));
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    // The bands of rows that hold caption pixels, inside the button's frame.
    auto textBands = [&](UINT id) {
        const std::string png = uitest::ScratchDir() + "/button-" + std::to_string(id) + ".png";
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.GetDlgItem(id)->GetSafeHwnd(), png.c_str()));
        zyvtest::Picture picture(png);
        EXPECT_FALSE(picture.IsNull());
        int bands = 0;
        bool inBand = false;
        for (int y = 3; y < picture.Height() - 3; ++y) {
            bool dark = false;
            for (int x = 3; x < picture.Width() - 3 && !dark; ++x) {
                const DWORD c = picture.Pixel(x, y);
                dark = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 90;
            }
            if (dark && !inBand) ++bands;
            inBand = dark;
        }
        return bands;
    };
    EXPECT_EQ(textBands(21), 2);
    EXPECT_EQ(textBands(22), 1);
    dlg.DestroyWindow();
}

// A dialog that sees the mouse messages of its controls before they do and
// keeps presses over the OK button when told to; the button counts what
// reaches it.
class CFilteringDlg : public CDialog {
public:
    std::vector<std::pair<UINT, HWND>> filtered;
    bool keepPresses = false;
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK)
            filtered.emplace_back(pMsg->message, pMsg->hwnd);
        return keepPresses && pMsg->message == WM_LBUTTONDOWN;
    }
};
class CCountingButton : public CButton {
public:
    int moves = 0, presses = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MOUSEMOVE) ++moves;
        if (message == WM_LBUTTONDOWN) ++presses;
        return CButton::WindowProc(message, wParam, lParam);
    }
};

// The mouse reaches windows as on the desktop: a move with no button held
// reaches the window under it, and every mouse message passes the message
// filters of the window and its parents first; a filter that keeps a press
// keeps it from the window.
TEST_F(WindowTest, MouseMessagesPassTheFiltersAndMovesReachTheWindow) {
    CFilteringDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Plain()));
    CCountingButton ok;
    ASSERT_TRUE(ok.SubclassDlgItem(IDOK, &dlg));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(zyv::HoverWindow(ok.m_hWnd, 5, 5));
    EXPECT_EQ(ok.moves, 1);
    ASSERT_GE(dlg.filtered.size(), 1u);
    EXPECT_EQ(dlg.filtered[0].first, UINT(WM_MOUSEMOVE));
    EXPECT_TRUE(dlg.filtered[0].second == ok.m_hWnd);
    dlg.filtered.clear();
    ASSERT_TRUE(zyv::ClickWindow(ok.m_hWnd));
    ASSERT_GE(dlg.filtered.size(), 2u);
    EXPECT_EQ(dlg.filtered[0].first, UINT(WM_LBUTTONDOWN));
    EXPECT_TRUE(dlg.filtered[0].second == ok.m_hWnd);
    EXPECT_EQ(ok.presses, 1);
    dlg.keepPresses = true;
    ASSERT_TRUE(zyv::ClickWindow(ok.m_hWnd));
    EXPECT_EQ(ok.presses, 1) << "the kept press never reached the button";
    dlg.DestroyWindow();
}

}  // namespace
