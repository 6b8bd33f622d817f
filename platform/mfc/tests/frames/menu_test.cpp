// Menus from resource data, their checks, greys and radio dots, popups whose
// choice reaches the owner's message map, and accelerator tables.
#include "../ui/ui_fixture.h"

#include <mfc/menu.h>

#include <vector>

namespace {

using namespace zyv::res;

// Exercises menus and accelerator tables, through CMenu and through raw handle calls, against one
// resource source built in memory. For each test the fixture registers that source, installs a
// popup hook that answers with a preset command in place of an operator, and creates an owner
// window that logs what it receives. A popup test presets the chooser's command and the item the
// owner greys, tracks the popup, then compares the return value, the message queue and the owner's
// log. The hook and the source are installed per test, so set-up and tear-down must stay paired.
enum : UINT {
    IDR_MAIN = 900,
    IDR_KEYS = 901,
    ID_OPEN = 1001,
    ID_SAVE = 1002,
    ID_EXIT = 1003,
    ID_VIEW_1 = 1101,
    ID_VIEW_4 = 1102,
    ID_VIEW_9 = 1103,
    ID_MENU_LOG = 1201,
    ID_SAVE_ALL = 1004,
    ID_REFRESH = 1005,
    ID_HELP = 1006,
};

const Source& MenuResources() {
    // Static, so that Register and Unregister are given the same address. In the menu tree an
    // entry with children is a popup and carries id 0, while an entry with a null text and id 0
    // loads as a separator.
    static const Source s{{},
                          {},
                          {{IDR_MAIN,
                            {{"&Файл",
                              0,
                              0,
                              {{"&Открыть...\tCtrl+O", ID_OPEN, 0, {}},
                               {"&Сохранить", ID_SAVE, MF_GRAYED, {}},
                               {nullptr, 0, 0, {}},
                               {"В&ыход", ID_EXIT, 0, {}}}},
                             {"&Вид",
                              0,
                              0,
                              {{"1 окно", ID_VIEW_1, 0, {}},
                               {"4 окна", ID_VIEW_4, 0, {}},
                               {"9 окон", ID_VIEW_9, 0, {}},
                               {"Журнал", 0, 0, {{"Показать журнал", ID_MENU_LOG, 0, {}}}}}}}}},
                          {{IDR_KEYS,
                            {{FVIRTKEY | FCONTROL, 'S', ID_SAVE},
                             {FVIRTKEY | FCONTROL | FSHIFT, 'S', ID_SAVE_ALL},
                             {FVIRTKEY, (VK_F1 + 4), ID_REFRESH},
                             {FVIRTKEY | FALT, 'X', ID_EXIT}}}},
                          {},
                          {}};
    return s;
}

// A window that records the commands and menu initialisations it gets.
class COwnerWnd : public CWnd {
public:
    std::vector<UINT> commands;
    // Filled in step with commands: codes[i] is the high word of the wParam whose low word is
    // commands[i]. Clear both together when the indexes are to match.
    std::vector<WPARAM> codes;
    std::vector<HMENU> initPopups;
    UINT greyOnInit = 0;  // an item the owner greys when its popup opens

protected:
    // Logs before the base class routes the command, so a command with no handler in the message
    // map is recorded too.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        codes.push_back(HIWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
    afx_msg LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM) {
        auto* m = reinterpret_cast<HMENU>(wParam);
        initPopups.push_back(m);
        // Runs while the popup is opening, so the grey state is in place before the choice is
        // judged. Zero means that no item is to be greyed.
        if (greyOnInit) ::EnableMenuItem(m, greyOnInit, MF_BYCOMMAND | MF_GRAYED);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
END_MESSAGE_MAP()

// The operator's choice in a popup: a fixed command.
struct Chooser {
    // The command handed back as the operator's pick; 0 stands for a popup dismissed without a
    // choice.
    UINT choose = 0;
    int shown = 0;
    HMENU seen = nullptr;
    // Static, because the hook is a plain function pointer; the chooser itself arrives through the
    // context pointer given to SetPopupMenuHook. It answers at once, so no test waits for real
    // input.
    static UINT Pick(void* self, const zyv::PopupRequest& r) {
        auto* c = static_cast<Chooser*>(self);
        ++c->shown;
        c->seen = r.menu;
        return c->choose;
    }
};

class MenuTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        Register(&MenuResources());
        // The hook that was there before is kept together with its context, as TearDown has to put
        // back both. The context points into this fixture and must not stay installed after the
        // test.
        prevHook = zyv::SetPopupMenuHook(&Chooser::Pick, &chooser, &prevCtx);
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Владелец", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the window goes first, while the hook and the resources it was
        // created under are still in place.
        owner.DestroyWindow();
        zyv::SetPopupMenuHook(prevHook, prevCtx);
        Unregister(&MenuResources());
        uitest::UiTest::TearDown();
    }
    // Needed for posted commands, which reach the owner only when the queue is pumped; the wait
    // ends early once enough have been logged.
    bool PumpFor(size_t commands) {
        return PumpUntil([&] { return owner.commands.size() >= commands; }, 600);
    }
    Chooser chooser;
    zyv::PopupMenuHook prevHook = nullptr;
    void* prevCtx = nullptr;
    COwnerWnd owner;
};

TEST_F(MenuTest, ResourceMenuKeepsItsStructureTextsAndStates) {
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_MAIN));
    ASSERT_EQ(bar.GetMenuItemCount(), 2u);
    EXPECT_EQ(bar.GetMenuItemID(0), static_cast<UINT>(-1));  // a popup
    CString s;
    bar.GetMenuString(1, s, MF_BYPOSITION);
    EXPECT_STREQ(s, "&Вид");

    CMenu* file = bar.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetMenuItemCount(), 4u);
    EXPECT_EQ(file->GetMenuItemID(0), ID_OPEN);
    EXPECT_EQ(file->GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(file->GetMenuState(ID_SAVE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // The length is in UTF-8 bytes, not letters: 1 for the ampersand, 14 for the seven Cyrillic
    // letters, 3 for the dots, 1 for the tab and 6 for "Ctrl+O" make 25.
    EXPECT_EQ(bar.GetMenuString(ID_OPEN, s, MF_BYCOMMAND), 25);  // found through the sub-menu
    EXPECT_STREQ(s, "&Открыть...\tCtrl+O");
    // A buffer too short for the text is cut at a letter, never inside one.
    char small[5];
    // Five bytes leave four for text beside the terminator. The ampersand and the first letter
    // take 3, and the next two-byte letter would need 5, so the copy stops at 3.
    EXPECT_EQ(bar.GetMenuString(ID_OPEN, small, sizeof small, MF_BYCOMMAND), 3);
    EXPECT_STREQ(small, "&О");
    // The popup of a popup, and its state word telling the item count.
    EXPECT_EQ(bar.GetMenuState(1, MF_BYPOSITION) >> 8, 4u);
    // The log popup is the fourth entry of the second menu, hence positions 1, 3 and 0.
    EXPECT_EQ(bar.GetSubMenu(1)->GetSubMenu(3)->GetMenuItemID(0), ID_MENU_LOG);

    EXPECT_EQ(::LoadMenu(nullptr, MAKEINTRESOURCE(12345)), nullptr);
}

TEST_F(MenuTest, ChecksGreysAndRadioDots) {
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_MAIN));
    // By command, the item is found in any sub-menu; the previous state comes back.
    EXPECT_EQ(bar.CheckMenuItem(ID_MENU_LOG, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // The state returned is the one from before the call, so this MF_CHECKED also proves that the
    // previous call took effect.
    EXPECT_EQ(bar.CheckMenuItem(ID_MENU_LOG, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(bar.EnableMenuItem(ID_SAVE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(bar.GetMenuState(ID_SAVE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
    // No such item: the failure value, nothing changed.
    EXPECT_EQ(bar.CheckMenuItem(4242, MF_BYCOMMAND | MF_CHECKED), static_cast<UINT>(-1));
    EXPECT_EQ(bar.EnableMenuItem(4242, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
    EXPECT_EQ(bar.GetMenuState(4242, MF_BYCOMMAND), static_cast<UINT>(-1));

    // One radio dot in a range: each choice clears the others.
    CMenu* view = bar.GetSubMenu(1);
    // dotted[i] is nonzero if the item with id ID_VIEW_1 + i should carry the dot after the call.
    struct Case {
        UINT check;
        UINT dotted[3];
    };
    // The rows run in order on one menu, so each later row must also clear the dot of the row
    // before: after ID_VIEW_4, choosing ID_VIEW_1 has to turn {0, 1, 0} into {1, 0, 0}.
    const Case cases[] = {{ID_VIEW_4, {0, 1, 0}}, {ID_VIEW_1, {1, 0, 0}}, {ID_VIEW_9, {0, 0, 1}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(view->CheckMenuRadioItem(ID_VIEW_1, ID_VIEW_9, c.check, MF_BYCOMMAND));
        for (UINT i = 0; i < 3; ++i) {
            // Relies on the three view ids being consecutive, 1101 to 1103.
            UINT st = view->GetMenuState(ID_VIEW_1 + i, MF_BYCOMMAND);
            EXPECT_EQ((st & MF_CHECKED) != 0, c.dotted[i] != 0) << c.check << " item " << i;
        }
    }
    EXPECT_FALSE(view->CheckMenuRadioItem(ID_VIEW_1, ID_VIEW_4, ID_VIEW_9, MF_BYCOMMAND));  // outside the range
    // The dot set by the last row is still there, so the refused call changed nothing.
    EXPECT_EQ(view->GetMenuState(ID_VIEW_9, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(MenuTest, BuiltMenusInsertModifyRemoveAndDelete) {
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, ID_OPEN, "Открыть"));
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, ID_EXIT, "Выход"));
    // Inserting by command places the new item before the one named: open, separator, exit. The
    // next insert, at position 0, moves them all down by one, which puts the separator at position
    // 2.
    ASSERT_TRUE(popup.InsertMenu(ID_EXIT, MF_BYCOMMAND | MF_SEPARATOR));
    ASSERT_TRUE(popup.InsertMenu(0, MF_BYPOSITION | MF_STRING | MF_CHECKED, ID_MENU_LOG, "Журнал"));
    ASSERT_EQ(popup.GetMenuItemCount(), 4u);
    EXPECT_EQ(popup.GetMenuItemID(0), ID_MENU_LOG);
    EXPECT_EQ(popup.GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    ASSERT_TRUE(popup.ModifyMenu(ID_OPEN, MF_BYCOMMAND | MF_STRING, ID_SAVE, "Сохранить"));
    EXPECT_EQ(popup.GetMenuItemID(1), ID_SAVE);
    EXPECT_FALSE(popup.ModifyMenu(ID_OPEN, MF_BYCOMMAND | MF_STRING, ID_SAVE, "x"));  // gone

    // A popup item owns its sub-menu: DeleteMenu destroys it, RemoveMenu leaves
    // it to the caller.
    HMENU subA = ::CreatePopupMenu(), subB = ::CreatePopupMenu();
    ::AppendMenu(subA, MF_STRING, ID_VIEW_1, "1");
    // Four items exist by now, so A lands at position 4 and B at 5. The refused append below adds
    // nothing, and the positions used for removal still hold.
    ASSERT_TRUE(popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subA), "A"));
    ASSERT_TRUE(popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subB), "B"));
    EXPECT_FALSE(popup.AppendMenu(MF_POPUP, 0x1234, "not a menu"));
    ASSERT_TRUE(popup.RemoveMenu(5, MF_BYPOSITION));
    EXPECT_TRUE(::IsMenu(subB));
    ASSERT_TRUE(popup.DeleteMenu(4, MF_BYPOSITION));
    EXPECT_FALSE(::IsMenu(subA));
    // Once removed, subB belongs to no menu, so the test has to destroy it itself.
    EXPECT_TRUE(::DestroyMenu(subB));

    // Destroying a menu destroys its sub-menus; the stale handles are refused.
    HMENU top = ::CreateMenu(), sub = ::CreatePopupMenu();
    ::AppendMenu(top, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "S");
    EXPECT_TRUE(::DestroyMenu(top));
    EXPECT_FALSE(::IsMenu(sub));
    EXPECT_FALSE(::DestroyMenu(top));
    EXPECT_FALSE(::AppendMenu(top, MF_STRING, 1, "x"));
    EXPECT_EQ(::GetMenuItemCount(sub), -1);
}

TEST_F(MenuTest, PopupChoiceReachesTheOwnerAsCommand) {
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_MAIN));
    CMenu* file = bar.GetSubMenu(0);

    // One popup choice: what the operator picks, what the owner greys on opening, and where the
    // outcome should show up.
    struct Case {
        const char* what;
        UINT choose;
        UINT greyOnInit;
        UINT flags;
        BOOL result;  // what TrackPopupMenu returns
        bool posted;  // whether WM_COMMAND reached the owner
    };
    const Case cases[] = {
        {"plain choice", ID_OPEN, 0, TPM_LEFTALIGN, TRUE, true},
        {"greyed in the resource", ID_SAVE, 0, TPM_LEFTALIGN, FALSE, false},
        {"greyed by the owner as the popup opens", ID_EXIT, ID_EXIT, TPM_LEFTALIGN, FALSE, false},
        {"dismissed", 0, 0, TPM_LEFTALIGN, FALSE, false},
        {"not in this popup", ID_VIEW_1, 0, TPM_LEFTALIGN, FALSE, false},
        {"returned, not posted", ID_OPEN, 0, TPM_RETURNCMD, static_cast<BOOL>(ID_OPEN), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::EnableMenuItem(*file, ID_EXIT, MF_BYCOMMAND | MF_ENABLED);
        owner.commands.clear();
        owner.initPopups.clear();
        // The same menu serves all rows, so the exit item is enabled again above; otherwise the
        // grey state from one row would carry over into the next.
        owner.greyOnInit = c.greyOnInit;
        chooser.choose = c.choose;
        EXPECT_EQ(file->TrackPopupMenu(c.flags, 10, 10, &owner), c.result);
        ASSERT_EQ(owner.initPopups.size(), 1u);
        EXPECT_EQ(owner.initPopups[0], file->m_hMenu);  // brought up to date before it showed
        // A post is queued at once: the queue tells whether there is one.
        MSG queued;
        // PM_NOREMOVE leaves the message queued, so that the pump below can still deliver it to
        // the owner.
        EXPECT_EQ(::PeekMessage(&queued, owner.m_hWnd, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) != FALSE, c.posted);
        if (c.posted) {
            ASSERT_TRUE(PumpFor(1));
            EXPECT_EQ(owner.commands[0], c.choose);
        }
        EXPECT_EQ(owner.commands.size(), c.posted ? 1u : 0u);
    }
    // A menu without a window to tell is refused without showing.
    int shown = chooser.shown;
    EXPECT_FALSE(::TrackPopupMenu(*file, 0, 0, 0, 0, HWND(), nullptr));
    EXPECT_EQ(chooser.shown, shown);
}

TEST_F(MenuTest, SubMenusOnTheWayAreUpdatedBeforeTheChoiceCounts) {
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_MAIN));
    CMenu* view = bar.GetSubMenu(1);
    HMENU log = view->GetSubMenu(3)->m_hMenu;
    owner.greyOnInit = ID_MENU_LOG;  // greyed only when its own sub-menu opens
    chooser.choose = ID_MENU_LOG;
    EXPECT_FALSE(view->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner));
    // Picking an item in a nested popup opens two menus, so the owner is told twice, the outer one
    // first and then the log popup.
    ASSERT_EQ(owner.initPopups.size(), 2u);
    EXPECT_EQ(owner.initPopups[1], log);
    owner.greyOnInit = 0;
    ::EnableMenuItem(log, ID_MENU_LOG, MF_ENABLED);
    // With the owner's greying switched off and the item enabled again, the same pick now returns
    // its command, 1201.
    EXPECT_EQ(view->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), static_cast<BOOL>(ID_MENU_LOG));
}

TEST_F(MenuTest, AcceleratorsSendTheirCommands) {
    HACCEL keys = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(IDR_KEYS));
    ASSERT_NE(keys, nullptr);
    HWND h = owner.m_hWnd;
    // Feeds a hand-made key message straight to the translator. Modifiers go the same way, as key
    // messages of their own.
    auto key = [&](UINT msg, WPARAM vk) {
        MSG m{h, msg, vk, 1, 0, {0, 0}};
        return ::TranslateAccelerator(h, keys, &m);
    };
    // One key stroke with the modifiers held before it. Alt+X holds none: its WM_SYSKEYDOWN
    // message is what marks Alt.
    struct Case {
        const char* what;
        std::vector<WPARAM> held;  // modifiers pressed first
        UINT msg;
        WPARAM vk;
        UINT cmd;  // 0: not an accelerator
    };
    const std::vector<Case> cases = {
        {"Ctrl+S", {VK_CONTROL}, WM_KEYDOWN, 'S', ID_SAVE},
        {"Ctrl+Shift+S", {VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, 'S', ID_SAVE_ALL},
        {"S alone", {}, WM_KEYDOWN, 'S', 0},
        {"Shift+S", {VK_SHIFT}, WM_KEYDOWN, 'S', 0},
        {"F5", {}, WM_KEYDOWN, (VK_F1 + 4), ID_REFRESH},
        {"Ctrl+F5 is not F5", {VK_CONTROL}, WM_KEYDOWN, (VK_F1 + 4), 0},
        {"Alt+X as a system key", {}, WM_SYSKEYDOWN, 'X', ID_EXIT},
        {"key release", {VK_CONTROL}, WM_KEYUP, 'S', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.commands.clear();
        owner.codes.clear();
        for (WPARAM m : c.held) EXPECT_EQ(key(WM_KEYDOWN, m), 0);
        EXPECT_EQ(key(c.msg, c.vk), c.cmd ? 1 : 0);
        // Releases the modifiers so that the next row starts without them; "S alone" follows
        // Ctrl+Shift+S and would otherwise match an accelerator.
        for (WPARAM m : c.held) key(WM_KEYUP, m);
        if (c.cmd) {
            ASSERT_EQ(owner.commands.size(), 1u);  // sent, so it has arrived already
            EXPECT_EQ(owner.commands[0], c.cmd);
            // The high word of wParam is 1 for an accelerator, where a menu choice would give 0.
            EXPECT_EQ(owner.codes[0], 1u);  // from an accelerator
        } else {
            EXPECT_TRUE(owner.commands.empty());
        }
    }
    EXPECT_TRUE(::DestroyAcceleratorTable(keys));
    EXPECT_FALSE(::DestroyAcceleratorTable(keys));
    // F5 was translated in the loop above, so a 0 here comes from the destroyed table and not from
    // the key.
    MSG m{h, WM_KEYDOWN, (VK_F1 + 4), 1, 0, {0, 0}};
    EXPECT_EQ(::TranslateAccelerator(h, keys, &m), 0);  // a stale table translates nothing
    EXPECT_EQ(::LoadAccelerators(nullptr, MAKEINTRESOURCE(999)), nullptr);
}

}  // namespace
