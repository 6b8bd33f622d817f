// Menus with pictures: images from a toolbar and from single bitmaps, kept
// when the menu is detached, seen by the popup presenter, brought up to date
// as a popup opens; keyboard letters and item sizes for the owner.
#include "bars_fixture.h"

#include <uictrls/bcmenu.h>

namespace {

using barstest::BarsTest;
using namespace zyv::res;

// Checks menus that carry pictures, from loading through to an opened popup and the messages an
// owner passes on. The fixture registers a menu and a toolbar on top of the shared bitmaps, and
// the tests load both by id. Pictures are recognised by the colour of their centre pixel, because
// the test cells are flat colours. A scripted hook stands in for the popup presenter, notes the
// pictures it is given and returns a chosen command, which the owner window records once the
// message queue is drained.
enum : UINT {
    IDR_FRAME_MENU = 128,
    IDR_TOOLS = barstest::IDB_STRIP,
    ID_PLAY = 32843,
    ID_MAPS = 32844,
    ID_USER = 32837,
    ID_SITES = 32788
};

// The static object gives SetUp and TearDown the same address to register and unregister. The
// toolbar shares its id with the strip bitmap, and its 0 entry is a separator between ID_MAPS and
// ID_USER.
const Source& MenuResources() {
    static const Source s{{},
                          {},
                          {{IDR_FRAME_MENU,
                            {{"&Вид",
                              0,
                              0,
                              {{"&Воспроизведение", ID_PLAY, 0, {}},
                               {"&Карты", ID_MAPS, 0, {}},
                               {nullptr, 0, 0, {}},
                               {"&Имя пользователя", ID_USER, MF_GRAYED, {}},
                               {"Са&йты", ID_SITES, 0, {}}}},
                             {"&Окно", 0, 0, {{"&Каскад", 33001, 0, {}}, {"&Команда", 33002, 0, {}}}}}}},
                          {},
                          {},
                          {},
                          {{IDR_TOOLS, 24, 16, {ID_PLAY, ID_MAPS, 0, ID_USER}}}};
    return s;
}

// Returns an invalid colour when the item has no picture, which is how the tests check for a
// missing one. The bitmap handle is the caller's to delete, so everything is read from it before
// DeleteObject. For a 16 x 15 picture the pixel read is (8, 7), well away from the edges.
QColor PictureColour(HMENU m, UINT id, QSize* size = nullptr) {
    HBITMAP b = zyv::GetMenuItemBitmap(m, id);
    if (!b) return QColor();
    CBitmap* bmp = CBitmap::FromHandle(b);
    BITMAP bm{};
    bmp->GetBitmap(&bm);
    if (size) *size = QSize(bm.bmWidth, bm.bmHeight);
    COLORREF c = bmp->GetPixel(bm.bmWidth / 2, bm.bmHeight / 2);
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Scaling and conversion may shift a colour slightly, so the channel differences are summed and
// must stay under 12. Neighbouring strip cells are much further apart: (0, 200, 60) and (40, 170,
// 60) differ by 70. An invalid first colour never matches.
bool Near(QColor a, QColor b) {
    return a.isValid() &&
           std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12;
}

class MenuTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        Register(&MenuResources());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the menu source goes before the base class removes
        // the bitmaps and the root.
        Unregister(&MenuResources());
        BarsTest::TearDown();
    }
};

// The owner: records commands and popups, adds an item as the popup opens.
class COwner : public CWnd {
public:
    std::vector<UINT> commands;
    std::vector<HMENU> popups;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_COMMAND) {
            commands.push_back(LOWORD(w));
            return 0;
        }
        if (msg == WM_INITMENUPOPUP) {
            CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(w));
            popups.push_back(popup->m_hMenu);
            // The view menu starts with five items, so the extra one is added only at the first
            // opening; later the count is six. It must be appended before UpdateMenu runs, or the
            // new item would have no picture yet.
            if (popup->GetMenuItemCount() == 5) popup->AppendMenu(MF_STRING, ID_PLAY, "Ещё раз");
            if (BCMenu::IsMenu(popup)) BCMenu::UpdateMenu(popup);
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
};

struct Seen {
    std::vector<QColor> colours;  // of the items' pictures, by position
    UINT pick = 0;
};

// Runs while the popup is being tracked, after the owner has had its chance to add an item. The
// context is the test's Seen object: colours are added by position, with an invalid one for an
// item without a picture, and the preset pick is returned as the choice.
UINT ScriptedPopup(void* ctx, const zyv::PopupRequest& r) {
    auto* seen = static_cast<Seen*>(ctx);
    int n = GetMenuItemCount(r.menu);
    for (int i = 0; i < n; ++i) seen->colours.push_back(PictureColour(r.menu, GetMenuItemID(r.menu, i)));
    return seen->pick;
}

TEST_F(MenuTest, ToolbarAndBitmapPicturesFollowTheMenuIntoItsPopups) {
    HMENU detached = nullptr;
    {
        BCMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_FRAME_MENU));
        EXPECT_FALSE(menu.LoadToolbar(4321));
        ASSERT_TRUE(menu.LoadToolbar(IDR_TOOLS));
        // Button images in order; the separator takes no cell.
        QSize size;
        EXPECT_TRUE(Near(PictureColour(menu, ID_PLAY, &size), barstest::StripColour(0, 0)));
        EXPECT_EQ(size, QSize(16, 15));
        EXPECT_TRUE(Near(PictureColour(menu, ID_MAPS), barstest::StripColour(1, 0)));
        // ID_USER is the fourth toolbar entry but uses cell 2, (80, 140, 60). Had the separator
        // taken a cell, the colour would be that of cell 3, (120, 110, 60).
        EXPECT_TRUE(Near(PictureColour(menu, ID_USER), barstest::StripColour(2, 0)));
        EXPECT_FALSE(PictureColour(menu, ID_SITES).isValid());

        // Set after the pictures were loaded, so this shows that the new size reaches existing
        // ones: the height goes from 15 to 16.
        menu.SetIconSize(16, 16);
        EXPECT_EQ(menu.GetIconSize(), CSize(16, 16));
        EXPECT_TRUE(PictureColour(menu, ID_PLAY, &size).isValid());
        EXPECT_EQ(size, QSize(16, 16));
        // A null text changes only the picture. Both changes are seen again in the popup further
        // down, at positions 0 and 4.
        EXPECT_TRUE(menu.ModifyODMenu(nullptr, ID_PLAY, barstest::IDB_ICON_A));
        EXPECT_TRUE(Near(PictureColour(menu, ID_PLAY), QColor(250, 10, 10)));
        EXPECT_TRUE(menu.ModifyODMenu(nullptr, ID_SITES, barstest::IDB_ICON_B));
        // A new text keeps the item's picture and its greyed state.
        EXPECT_TRUE(menu.ModifyODMenu("Громкоговоритель выкл.", ID_USER));
        CString text;
        menu.GetMenuString(ID_USER, text, MF_BYCOMMAND);
        EXPECT_EQ(text, "Громкоговоритель выкл.");
        EXPECT_TRUE(menu.GetMenuState(ID_USER, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(Near(PictureColour(menu, ID_USER), barstest::StripColour(2, 0)));
        EXPECT_FALSE(menu.ModifyODMenu("нет", 4444));
        EXPECT_FALSE(menu.ModifyODMenu(nullptr, ID_MAPS, 4444));  // no such bitmap

        EXPECT_TRUE(BCMenu::IsMenu(menu.GetSubMenu(0)));
        // The same resource loaded through a plain CMenu isn't recognised, so IsMenu depends on
        // how the menu was loaded and not on its contents.
        CMenu plain;
        ASSERT_TRUE(plain.LoadMenu(IDR_FRAME_MENU));
        EXPECT_FALSE(BCMenu::IsMenu(plain.GetSubMenu(0)));
        // Detach hands the menu over before the object is destroyed at the closing brace; from
        // here the test owns the handle and must destroy it.
        detached = menu.Detach();
    }
    // The object is gone; the menu and its pictures stay with whoever has it.
    ASSERT_TRUE(::IsMenu(detached));
    EXPECT_TRUE(BCMenu::IsMenu(detached));

    COwner owner;
    ASSERT_TRUE(owner.CreateEx(0, "ZyvWnd", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, HWND(), HMENU()));
    Seen seen;
    seen.pick = ID_MAPS;
    void* prevCtx = nullptr;
    zyv::PopupMenuHook prev = zyv::SetPopupMenuHook(&ScriptedPopup, &seen, &prevCtx);
    HMENU view = ::GetSubMenu(detached, 0);
    BOOL tracked = ::TrackPopupMenu(view, TPM_RIGHTBUTTON, 10, 10, 0, owner.m_hWnd, nullptr);
    // The earlier hook is put back before the assertion, as a failed ASSERT leaves the test at
    // once and would leave the hook pointing at a dead local.
    zyv::SetPopupMenuHook(prev, prevCtx);
    ASSERT_TRUE(tracked);
    // The chosen command reaches the owner through the message queue, so it is only recorded once
    // the queue has been emptied.
    Drain();
    ASSERT_EQ(seen.colours.size(), 6u);  // five items and the one the owner added
    EXPECT_TRUE(Near(seen.colours[0], QColor(250, 10, 10)));
    // Also shows that the failed change to ID_MAPS, with a bitmap that doesn't exist, left its old
    // picture alone.
    EXPECT_TRUE(Near(seen.colours[1], barstest::StripColour(1, 0)));
    EXPECT_FALSE(seen.colours[2].isValid());  // the separator
    EXPECT_TRUE(Near(seen.colours[4], QColor(10, 250, 10)));
    EXPECT_TRUE(Near(seen.colours[5], QColor(250, 10, 10)));  // the new item got its picture as the popup opened
    ASSERT_EQ(owner.popups.size(), 1u);
    EXPECT_EQ(owner.popups[0], view);
    EXPECT_EQ(owner.commands, std::vector<UINT>{ID_MAPS});

    // A greyed item is never chosen, whatever the presenter says.
    seen = Seen{};
    seen.pick = ID_USER;
    prev = zyv::SetPopupMenuHook(&ScriptedPopup, &seen, &prevCtx);
    EXPECT_FALSE(::TrackPopupMenu(view, TPM_RIGHTBUTTON, 10, 10, 0, owner.m_hWnd, nullptr));
    zyv::SetPopupMenuHook(prev, prevCtx);
    Drain();
    // The single entry is the ID_MAPS command from the first popup; the refused choice added
    // nothing.
    EXPECT_EQ(owner.commands.size(), 1u);
    owner.DestroyWindow();
    ::DestroyMenu(detached);
    // The handle is used only as a value here: once the menu is destroyed, it must no longer be
    // recognised.
    EXPECT_FALSE(BCMenu::IsMenu(detached));
}

TEST_F(MenuTest, KeyboardLettersAndItemSizesForTheOwner) {
    BCMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_FRAME_MENU));
    CMenu* view = menu.GetSubMenu(0);
    // "&Карты" is the only item with К (either case); "Са&йты" has й.
    EXPECT_EQ(BCMenu::FindKeyboardShortcut(U'к', 0, view), MAKELRESULT(1, MNC_EXECUTE));
    EXPECT_EQ(BCMenu::FindKeyboardShortcut(U'К', 0, view), MAKELRESULT(1, MNC_EXECUTE));
    EXPECT_EQ(BCMenu::FindKeyboardShortcut(U'й', 0, view), MAKELRESULT(4, MNC_EXECUTE));
    EXPECT_EQ(BCMenu::FindKeyboardShortcut('x', 0, view), 0);
    // Both items of the second submenu answer to К, so the first is only selected, leaving the
    // choice to the user. No match and a null menu both give 0.
    EXPECT_EQ(BCMenu::FindKeyboardShortcut(U'к', 0, menu.GetSubMenu(1)), MAKELRESULT(0, MNC_SELECT));  // two
    EXPECT_EQ(BCMenu::FindKeyboardShortcut(U'к', 0, nullptr), 0);

    // Width and height start at zero, so the sizes checked below come from MeasureItem alone.
    MEASUREITEMSTRUCT shortItem{ODT_MENU, 0, ID_MAPS, 0, 0, 0}, longItem{ODT_MENU, 0, ID_PLAY, 0, 0, 0},
        sep{ODT_MENU, 0, 0, 0, 0, 0};
    menu.MeasureItem(&shortItem);
    menu.MeasureItem(&longItem);
    menu.MeasureItem(&sep);
    // The limits are lower bounds, since text width depends on the font: more than 24 wide and at
    // least 21 high. ID_PLAY has the longer text and must come out wider.
    EXPECT_GT(shortItem.itemWidth, 16u + 8u);
    EXPECT_GT(longItem.itemWidth, shortItem.itemWidth);
    EXPECT_GE(shortItem.itemHeight, 15u + 6u);
    EXPECT_LT(sep.itemHeight, shortItem.itemHeight);

    BCMenu::SetMenuDrawMode(BCMENU_DRAWMODE_ORIGINAL);
    EXPECT_EQ(BCMenu::GetMenuDrawMode(), static_cast<UINT>(BCMENU_DRAWMODE_ORIGINAL));
}

}  // namespace

namespace {

// An owner that hands its menu's messages to the menu, as the frames and
// tiles do.
class CMenuOwner : public CWnd {
public:
    BCMenu menu;

protected:
    afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
        // WM_MEASUREITEM is also sent for owner-drawn controls, so the type is checked before the
        // menu is asked.
        if (mis->CtlType == ODT_MENU && BCMenu::IsMenu(menu.m_hMenu)) menu.MeasureItem(mis);
    }
    afx_msg LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) {
        // The test is made on the menu that was passed in, which may be a submenu or one that
        // isn't the owner's. For a plain menu the handler returns 0.
        if (BCMenu::IsMenu(pMenu)) return BCMenu::FindKeyboardShortcut(nChar, nFlags, pMenu);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuOwner, CWnd)
ON_WM_MEASUREITEM()
ON_WM_MENUCHAR()
END_MESSAGE_MAP()

TEST_F(MenuTest, OwnersHandTheMenuMessagesToTheMenu) {
    CMenuOwner owner;
    ASSERT_TRUE(owner.menu.LoadMenu(IDR_FRAME_MENU));
    ASSERT_TRUE(owner.CreateEx(0, "ZyvWnd", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, HWND(), HMENU()));
    HMENU view = ::GetSubMenu(owner.menu.m_hMenu, 0);
    // Sent as a real message, so the message map is tested along with the search: the letter
    // travels in the low word, the flags in the high word and the submenu handle in lParam.
    EXPECT_EQ(owner.SendMessage(WM_MENUCHAR, MAKEWPARAM(U'к', 0x10), reinterpret_cast<LPARAM>(view)),
              MAKELRESULT(1, MNC_EXECUTE));
    CMenu plain;
    ASSERT_TRUE(plain.LoadMenu(IDR_FRAME_MENU));
    EXPECT_EQ(owner.SendMessage(WM_MENUCHAR, MAKEWPARAM(U'к', 0x10),
                                reinterpret_cast<LPARAM>(::GetSubMenu(plain.m_hMenu, 0))),
              0);
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, ID_MAPS, 0, 0, 0};
    EXPECT_TRUE(owner.SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)));
    EXPECT_GT(mis.itemWidth, 0u);
    owner.DestroyWindow();
}

}  // namespace
