// The true-colour toolbar: buttons sending their commands, the normal, hot
// and disabled images, TB_ENABLEBUTTON, tips asked of the owner; and one
// picture of a frame with its menu, toolbar and docking bars.
#include "bars_fixture.h"

#include <uictrls/bcmenu.h>
#include <uictrls/sizecbar.h>
#include <uictrls/truecolortoolbar.h>

#include <mfc/frame.h>

namespace {

using barstest::BarsTest;
using namespace zyv::res;

// The toolbar and its 16-pixel bitmap share IDR_TOOLBAR, so one number finds both the button list
// and the picture.
enum : UINT {
    IDR_TOOLBAR = 791,
    IDB_HOT = 788,
    IDR_MENU = 128,
    ID_TB_PLAY = 32843,
    ID_TB_MAPS = 32844,
    ID_TB_USER = 32837
};

// Register and Unregister are both given this object's address, so it has to be one object that
// outlives each test. The function-local static is built on the first call and the same reference
// is returned after that.
const Source& ToolResources() {
    static const Source s = [] {
        Source r;
        // The last argument of Strip sets the shade: the hot strip's 100 comes back as
        // StripColour(2, 100) in the pixel checks. A different shade per strip lets a test tell
        // from one pixel which strip a button was drawn from.
        r.bitmaps = {barstest::Png(IDR_TOOLBAR, barstest::Strip(3, 16, 120)),
                     barstest::Png(IDB_HOT, barstest::Strip(4, 24, 100))};
        // The 0 is a separator. It takes a button index but no picture cell, so ID_TB_USER is
        // button 3 and uses cell 2.
        r.toolbars = {{IDR_TOOLBAR, 16, 16, {ID_TB_PLAY, ID_TB_MAPS, 0, ID_TB_USER}}};
        r.menus = {{IDR_MENU,
                    {{"&Вид", 0, 0, {{"&Воспроизведение", ID_TB_PLAY, 0, {}}, {"&Карты", ID_TB_MAPS, 0, {}}}},
                     {"&Окно", 0, 0, {{"&Имя пользователя", ID_TB_USER, 0, {}}}}}}};
        return r;
    }();
    return s;
}

class CToolFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    CTrueColorToolBar bar;
    BOOL answerTips = TRUE;
    // The order matters: the bar's window comes first, then the buttons from the toolbar resource,
    // then the 24-pixel strips that replace their 16-pixel pictures. The strips are passed as
    // normal, hot, disabled.
    BOOL Build() {
        if (!Create(nullptr, "Станция", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600))) return FALSE;
        if (!bar.CreateEx(this, TBSTYLE_FLAT,
                          WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                          CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
            return FALSE;
        if (!bar.LoadToolBar(IDR_TOOLBAR)) return FALSE;
        bar.SetWindowText("Menu Toolbar");
        return bar.LoadTrueColorToolBar(24, barstest::IDB_STRIP, IDB_HOT, barstest::IDB_STRIP_OFF);
    }
    // The three toolbar commands are recorded in the order they arrive and end here; other
    // commands go on to the base class.
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        UINT id = LOWORD(w);
        if (id == ID_TB_PLAY || id == ID_TB_MAPS || id == ID_TB_USER) {
            commands.push_back(id);
            return TRUE;
        }
        return CFrameWnd::OnCommand(w, l);
    }
    // Only ID_TB_PLAY gets its tip from here. The other buttons' requests go to the base class,
    // which lets the test see the fallback to the command string.
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* r) override {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (answerTips && hdr->code == TTN_NEEDTEXT && hdr->idFrom == ID_TB_PLAY) {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
            // The text is shorter than the buffer, and strncpy fills the rest with zeros, so it
            // ends properly.
            strncpy(info->szText, "Обновить", sizeof(info->szText) - 1);
            *r = 0;
            return TRUE;
        }
        return CFrameWnd::OnNotify(w, l, r);
    }
    // CFrameWnd deletes itself here by default, which would be fatal for these frames, as they are
    // locals of the tests.
    void PostNcDestroy() override {}
};

// Each button is a child window whose control ID is its command, so it can be clicked like any
// window. An unknown command gives a null handle.
HWND ButtonOf(CToolBar& bar, UINT id) {
    CWnd* b = bar.GetDlgItem(static_cast<int>(id));
    return b ? b->m_hWnd : HWND();
}

QColor At(const QImage& img, const CRect& r) { return img.pixelColor(r.CenterPoint().x, r.CenterPoint().y); }

// The three channel differences are added up: 5+5+5 = 15 still matches, 6+5+5 = 16 does not.
bool NearColour(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 16;
}

class ToolbarTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        Register(&ToolResources());
    }
    void TearDown() override {
        Unregister(&ToolResources());
        BarsTest::TearDown();
    }
};

TEST_F(ToolbarTest, ButtonsSendCommandsAndShowTheirStateImages) {
    CToolFrame frame;
    ASSERT_TRUE(frame.Build());
    EXPECT_FALSE(frame.bar.LoadTrueColorToolBar(24, 4242));  // no such strip: the images stay
    Drain();
    // Three buttons and the separator.
    ASSERT_EQ(frame.bar.GetCount(), 4);

    ASSERT_TRUE(zyv::ClickWindow(ButtonOf(frame.bar, ID_TB_PLAY)));
    Drain();
    EXPECT_EQ(frame.commands, std::vector<UINT>{ID_TB_PLAY});

    // The view switches a button off with TB_ENABLEBUTTON; a click on it does nothing.
    EXPECT_TRUE(frame.bar.SendMessage(TB_ENABLEBUTTON, ID_TB_MAPS, MAKELONG(FALSE, 0)));
    EXPECT_FALSE(frame.bar.SendMessage(TB_ISBUTTONENABLED, ID_TB_MAPS, 0));
    EXPECT_TRUE(frame.bar.GetButtonStyle(frame.bar.CommandToIndex(ID_TB_MAPS)) & TBBS_DISABLED);
    // A command the bar does not have is refused.
    EXPECT_FALSE(frame.bar.SendMessage(TB_ENABLEBUTTON, 4444, MAKELONG(TRUE, 0)));
    zyv::ClickWindow(ButtonOf(frame.bar, ID_TB_MAPS));
    Drain();
    // Still only the first click's command: the disabled button added nothing.
    EXPECT_EQ(frame.commands.size(), 1u);

    // Cells of the 24-pixel strips: normal for the first, disabled for the
    // second, hot for the one under the mouse.
    frame.bar.SetHotItem(frame.bar.CommandToIndex(ID_TB_USER));
    Drain();
    QImage shot = Grab(frame.bar.m_hWnd, "truecolor-toolbar.png");
    auto rectOf = [&](UINT id) {
        CRect r;
        frame.bar.GetItemRect(frame.bar.CommandToIndex(id), &r);
        return r;
    };
    // The width follows the 24-pixel strip, not the resource's 16: 24 plus 7 for the button's
    // border makes 31.
    EXPECT_EQ(rectOf(ID_TB_PLAY).Width(), 24 + 7);
    EXPECT_TRUE(NearColour(At(shot, rectOf(ID_TB_PLAY)), barstest::StripColour(0, 0)))
        << At(shot, rectOf(ID_TB_PLAY)).name().toStdString();
    EXPECT_TRUE(NearColour(At(shot, rectOf(ID_TB_MAPS)), barstest::StripColour(1, 50)))
        << At(shot, rectOf(ID_TB_MAPS)).name().toStdString();
    // Cell 2 although the button's index is 3, because the separator before it has no cell.
    EXPECT_TRUE(NearColour(At(shot, rectOf(ID_TB_USER)), barstest::StripColour(2, 100)))
        << At(shot, rectOf(ID_TB_USER)).name().toStdString();
    // With -1 no button is hot, so the same cell must now come from the normal strip, shade 0.
    frame.bar.SetHotItem(-1);
    Drain();
    shot = Grab(frame.bar.m_hWnd, "truecolor-toolbar-cold.png");
    EXPECT_TRUE(NearColour(At(shot, rectOf(ID_TB_USER)), barstest::StripColour(2, 0)));

    // Enabled again, it sends its command.
    frame.bar.SendMessage(TB_ENABLEBUTTON, ID_TB_MAPS, MAKELONG(TRUE, 0));
    zyv::ClickWindow(ButtonOf(frame.bar, ID_TB_MAPS));
    Drain();
    EXPECT_EQ(frame.commands, (std::vector<UINT>{ID_TB_PLAY, ID_TB_MAPS}));

    // Tips: the owner's answer, else the command string's tip part.
    EXPECT_EQ(frame.bar.GetTipText(frame.bar.CommandToIndex(ID_TB_PLAY)), "Обновить");
    EXPECT_EQ(frame.bar.GetTipText(frame.bar.CommandToIndex(ID_TB_MAPS)), "Просмотр карт");
    EXPECT_EQ(frame.bar.GetTipText(2), "");  // the separator
    frame.DestroyWindow();
}

// A bar whose command-state update does nothing keeps the states it is given.
class CFixedStateBar : public CTrueColorToolBar {
public:
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
};

TEST_F(ToolbarTest, ABarWithoutCommandUpdatesKeepsItsStates) {
    // This plain CFrameWnd is on the heap because it deletes itself when its window is destroyed;
    // there must be no delete after DestroyWindow.
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Карты", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480)));
    CFixedStateBar fixed;
    ASSERT_TRUE(fixed.CreateEx(frame, TBSTYLE_FLAT, 0x50402134, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
    ASSERT_TRUE(fixed.LoadToolBar(IDR_TOOLBAR));
    ASSERT_TRUE(fixed.LoadTrueColorToolBar(24, barstest::IDB_STRIP, barstest::IDB_STRIP, barstest::IDB_STRIP_OFF));
    // One button is switched off and the others left on, so the checks below catch an update that
    // changes states in either direction.
    fixed.SendMessage(TB_ENABLEBUTTON, ID_TB_USER, MAKELONG(FALSE, 0));
    frame->UpdateControlBars();  // nobody handles the commands: an updating bar would grey them all
    EXPECT_FALSE(fixed.GetButtonStyle(fixed.CommandToIndex(ID_TB_PLAY)) & TBBS_DISABLED);
    EXPECT_TRUE(fixed.GetButtonStyle(fixed.CommandToIndex(ID_TB_USER)) & TBBS_DISABLED);
    frame->DestroyWindow();
}

// ---- the frame with all of them ------------------------------------------------------

class CPane : public CSizingControlBarCF {
public:
    CListBox list;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CSizingControlBarCF::OnCreate(cs) == -1) return -1;
        if (!list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), this, 100)) return -1;
        return 0;
    }
    // WM_SIZE can arrive before OnCreate has made the list, hence the handle check.
    afx_msg void OnSize(UINT type, int cx, int cy) {
        CSizingControlBarCF::OnSize(type, cx, cy);
        CRect rc;
        GetClientRect(&rc);
        if (list.m_hWnd) list.MoveWindow(&rc, TRUE);
    }
    DECLARE_MESSAGE_MAP()
};
// The two handlers are not virtual; without these entries the list would be neither created nor
// resized.
BEGIN_MESSAGE_MAP(CPane, CSizingControlBarCF)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST_F(ToolbarTest, FrameWithMenuToolbarAndDockingBarsPicture) {
    CToolFrame frame;
    ASSERT_TRUE(frame.Build());
    BCMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MENU));
    ASSERT_TRUE(menu.LoadToolbar(IDR_TOOLBAR));
    menu.SetIconSize(16, 16);
    // The frame only borrows the menu handle. Destroying a window also destroys the menu attached
    // to it, so the menu is detached before DestroyWindow and left to its BCMenu object.
    ASSERT_TRUE(::SetMenu(frame.m_hWnd, menu.m_hMenu));
    CPane sites, events, ptz;
    // The frame has to accept docking before any DockControlBar call below.
    frame.EnableDocking(CBRS_ALIGN_ANY);
    ASSERT_TRUE(sites.Create("Сайты", &frame, CSize(172, 172), TRUE, 1, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    ASSERT_TRUE(events.Create("События", &frame, CSize(150, 150), TRUE, 3, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    ASSERT_TRUE(ptz.Create("Управление PTZ", &frame, CSize(192, 192), TRUE, 7, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    for (CPane* p : {&sites, &events, &ptz}) p->EnableDocking(CBRS_ALIGN_ANY);
    frame.DockControlBar(&frame.bar);
    frame.DockControlBar(&sites, AFX_IDW_DOCKBAR_LEFT);
    frame.DockControlBar(&events, AFX_IDW_DOCKBAR_BOTTOM);
    frame.DockControlBar(&ptz, AFX_IDW_DOCKBAR_RIGHT);
    sites.list.AddString("Главный офис");
    sites.list.AddString("Склад");
    events.list.AddString("Движение: камера 1");
    Drain();
    QImage shot = Grab(frame.m_hWnd, "frame-with-bars.png");
    ASSERT_FALSE(shot.isNull());
    CRect l, b, r, t;
    sites.GetWindowRect(&l);
    events.GetWindowRect(&b);
    ptz.GetWindowRect(&r);
    frame.bar.GetWindowRect(&t);
    // All four rectangles are in screen coordinates and can be compared directly: sites left of
    // ptz, events below the toolbar, and the toolbar above sites without overlap.
    EXPECT_LT(l.right, r.left);
    EXPECT_GT(b.top, t.bottom);
    EXPECT_LE(t.bottom, l.top);
    ::SetMenu(frame.m_hWnd, nullptr);
    frame.DestroyWindow();
}

}  // namespace
