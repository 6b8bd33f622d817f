// Through the real main frame: "Диспетчер карты" opened with its command, a
// group of one layer added, and the manager closed with OK; the whole way of
// an administrator from a new group to placed, moved, turned and linked
// components on pictures, swapped screens and a reopened manager.
#include "MapsFixture.h"

#include <maps/DialogMapComponents.h>
#include <maps/DialogMapGroup.h>
#include <maps/DialogMapImageSettings.h>
#include <maps/WndMap.h>
#include <maps/DialogMapGroupManager.h>
#include <maps/MapsResource.h>

#include <shell/resource.h>
#include <zyvtest/ModalScript.h>

namespace {

using zyvtest::ModalScript;

// Returns after the command's handler, and so after any modal dialogs the handler opened have run
// their scripted steps.
void Press(CWnd& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, id, 0); }

// Gives each test a main frame of its own on top of the maps fixture, and makes it the
// application's main window for that time.
class MapsThroughTheFrame : public mapstest::MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        // A failed ASSERT in the base class returns from the base SetUp only, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        MSG quit;
        // Removes a WM_QUIT left in the queue, for example by a main window destroyed earlier in
        // this process. A modal loop that met it would end at once.
        while (PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        // The application object outlives a single test, so its cached devices and rights are
        // dropped before the settings are loaded again for this one.
        coretest::App().FreeDeviceCache();
        coretest::App().FreeGroupRights();
        ASSERT_TRUE(coretest::App().ReloadUserSettings(FALSE, FALSE, FALSE));
        // Must come from the heap, because the frame deletes itself when its window is destroyed.
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        coretest::App().m_pMainWnd = frame_;
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // SetUp can stop before the frame exists, and TearDown runs even then.
        if (frame_) {
            frame_->DestroyWindow();  // the frame deletes itself
            frame_ = nullptr;
            coretest::App().m_pMainWnd = nullptr;
            // Lets messages still queued by the closing frame run before the base class takes its
            // fixture down.
            zyv::PumpUiEvents();
        }
        MapsTest::TearDown();
    }
    CMainFrame* frame_ = nullptr;
};

TEST_F(MapsThroughTheFrame, TheCommandOpensTheManagerThatStoresANewGroup) {
    ModalScript script;
    // The steps nest: the command opens the manager, its Add button opens the group dialog, and a
    // double click there opens the layer dialog. Each call returns when the inner dialog has
    // closed, so the group is already listed after the Press.
    script.On(CDialogMapGroupManager::IDD, [&](CDialog& d) {
        auto& manager = static_cast<CDialogMapGroupManager&>(d);
        CString caption;
        manager.GetWindowText(caption);
        EXPECT_EQ(CString("Диспетчер карты"), caption);
        Press(manager, IDC_MGM_ADD);
        ASSERT_EQ(1u, manager.MapGroups.size());
        EXPECT_STREQ("Склад", manager.MapGroups[0].Name);
        Press(manager, IDOK);
    });
    script.On(CDialogAddMapGroup::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddMapGroup&>(d);
        dlg.SetDlgItemText(IDC_MG_NAME, "Склад");
        // No count is typed: a new group starts with one layer, so row 0 is the only one to set
        // up.
        CQuickList::CListHitInfo hit{0, 0};
        dlg.SendMessage(WM_QUICKLIST_DBLCLK, 0, reinterpret_cast<LPARAM>(&hit));
        Press(dlg, IDOK);
    });
    script.On(CDialogLayerSettings::IDD, [&](CDialog& dlg) {
        dlg.SetDlgItemText(IDC_MG_NAME, "Первый");
        dlg.SendDlgItemMessage(IDC_ML_LAYOUT, CB_SETCURSEL, 1, 0);
        Press(dlg, IDOK);
    });
    // The whole script runs inside this call. The manager is closed afterwards, so the result is
    // read from the database.
    frame_->SendMessage(WM_COMMAND, ID_MAP_MANAGER, 0);
    std::vector<tagMapGroupInfo> groups;
    ASSERT_TRUE(mapstore::LoadMapGroups(&Db(), 1, 1, groups));
    ASSERT_EQ(1u, groups.size());
    std::vector<tagMapGroupLayerInfo> layers;
    ASSERT_TRUE(mapstore::LoadGroupLayers(&Db(), groups[0].MapGroupID, layers));
    ASSERT_EQ(1u, layers.size());
    EXPECT_STREQ("Первый", layers[0].Name);
    EXPECT_EQ(2, layers[0].LayoutSize);
    // The only layer of a group is also its last.
    EXPECT_EQ(1, layers[0].LastLayer);
}


// Two passes through the manager. The first creates a group, imports pictures, places components
// and swaps two screens; the second opens the component dialog again and checks what was stored.
TEST_F(MapsThroughTheFrame, AGroupGetsPicturesAndComponentsThatAreThereWhenReopened) {
    const std::string jpg = MakePicture("floor.jpg", 320, 240);
    const std::string bmp = MakePicture("yard.bmp", 200, 100);
    // Makes sure that the file is larger than a signed 16-bit length can hold. At 24 bits a pixel,
    // 200 x 100 takes 60000 bytes and a header. The last check looks for the stored picture by
    // this size.
    ASSERT_GT(ReadAll(bmp).size(), 32767u);
    const std::string child = MakePicture("store.jpg", 120, 90);
    AddModel(100, "NVR", 4, 2, 1);
    const int nvr = AddDevice("NVR-1", 100);
    for (int n = 1; n <= 4; ++n) AddCamera(nvr, n, ("Вход " + std::to_string(n)).c_str());
    // Supplies the file names for the import buttons, so it has to live until the first script has
    // run.
    mapstest::FileAnswers files;
    auto select = [](CDialogMapGroupManager& m) {
        CQuickList::CListHitInfo hit{0, 0};
        m.SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
    };
    // The click makes the screen current, which decides where the picture goes. The file answer
    // must be given before the press, because the import asks for it inside that call.
    auto importTo = [&](CDialogMapImageSettings& dlg, int screen, const char* name, const std::string& file) {
        dlg.Grid().Map(screen)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        dlg.Grid().Map(screen)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        dlg.SetDlgItemText(IDC_MIS_NAME, name);
        files.Answer(file);
        Press(dlg, IDC_MIS_IMPORT);
        zyv::PumpUiEvents();
    };
    // Searches the rows directly below each root, not the roots themselves, for an exact text in
    // column 0, and gives null when there is none.
    auto pick = [](CTreeListCtrl& list, const char* text) {
        for (CTreeListItem* root = list.GetRootItem(); root; root = list.GetNextSiblingItem(root))
            for (CTreeListItem* row = list.GetChildItem(root); row; row = list.GetNextSiblingItem(row))
                if (list.GetItemText(row, 0) == text) return row;
        // The cast gives both returns the same type; a plain nullptr would keep the lambda's
        // return type from being deduced.
        return static_cast<CTreeListItem*>(nullptr);
    };
    // Set in the second visit to the image dialog and compared in the second script, so it is
    // declared outside both.
    LONG firstImage = 0;
    ModalScript script;
    script.On(CDialogMapGroupManager::IDD, [&](CDialog& d) {
        auto& manager = static_cast<CDialogMapGroupManager&>(d);
        Press(manager, IDC_MGM_ADD);
        // The buttons below work on the selected group, so the new row is clicked first. Pictures
        // come before components, which are placed on them.
        select(manager);
        Press(manager, IDC_MGM_IMAGES);
        Press(manager, IDC_MGM_COMPONENTS);
        Press(manager, IDC_MGM_IMAGES);  // the swap
        Press(manager, IDOK);
    });
    script.On(CDialogAddMapGroup::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddMapGroup&>(d);
        dlg.SetDlgItemText(IDC_MG_NAME, "Завод");
        dlg.SetDlgItemText(IDC_MG_COUNT, "2");
        // Each double click opens the layer dialog and uses up one of its two steps: row 0 becomes
        // the first layer, row 1 the second.
        for (int row : {0, 1}) {
            CQuickList::CListHitInfo hit{row, 0};
            dlg.SendMessage(WM_QUICKLIST_DBLCLK, 0, reinterpret_cast<LPARAM>(&hit));
        }
        Press(dlg, IDOK);
    });
    script.On(CDialogLayerSettings::IDD, [&](CDialog& dlg) {
        dlg.SetDlgItemText(IDC_MG_NAME, "Цех");
        dlg.SendDlgItemMessage(IDC_ML_LAYOUT, CB_SETCURSEL, 1, 0);
        Press(dlg, IDOK);
    });
    script.On(CDialogLayerSettings::IDD, [&](CDialog& dlg) {
        dlg.SetDlgItemText(IDC_MG_NAME, "Склад");
        dlg.SendDlgItemMessage(IDC_ML_LAYOUT, CB_SETCURSEL, 0, 0);
        Press(dlg, IDOK);
    });
    script.On(CDialogMapImageSettings::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapImageSettings&>(d);
        EXPECT_EQ(dlg.Tree().GetItemHeight(), 18);
        importTo(dlg, 0, "Цех 1", jpg);
        importTo(dlg, 1, "Двор", bmp);
        HTREEITEM root = dlg.Tree().GetRootItem();
        // The second child of the root is the second layer. Selecting it switches the grid to that
        // layer, whose layout item 0 shows a single screen.
        dlg.Tree().SelectItem(dlg.Tree().GetNextSiblingItem(dlg.Tree().GetChildItem(root)));
        EXPECT_EQ(1, dlg.Grid().GetShownCount());
        // This name is what the linking spot is pointed at later.
        importTo(dlg, 0, "Склад 1", child);
        Press(dlg, IDOK);
    });
    script.On(CDialogMapComponentsSetting::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapComponentsSetting&>(d);
        // Insert and hyperlink each open their own import dialog: four rows are picked in the
        // first and one in the second, hence four devices and one link.
        Press(dlg, IDC_MCS_INSERT);
        Press(dlg, IDC_MCS_HYPERLINK);
        CWndMap* map = dlg.Grid().Map(0);
        ASSERT_EQ(4u, map->m_devices.size());
        ASSERT_EQ(1u, map->m_links.size());
        // Each symbol dragged from the corner to its own place, the spot first.
        const POINT to[5] = {{200, 40}, {60, 60}, {120, 60}, {60, 150}, {120, 150}};
        // New symbols lie on top of each other in the corner, so each drag starts at the same
        // point. A hit prefers links, then the earlier device; every drag uncovers the next
        // symbol.
        for (const POINT& p : to) {
            map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            map->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
            map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        }
        // With the select mode on, a click selects the symbol without moving it.
        Press(dlg, IDC_MCS_SELECT);
        // A drag centres the symbol on the pointer, so two pixels beside the drop point (60, 60)
        // still hits the first device.
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(62, 62));
        map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(62, 62));
        ASSERT_NE(nullptr, map->m_pSelectedDevice);
        Press(dlg, IDC_MCS_ROTATE);
        Press(dlg, IDOK);
    });
    // The rows are named by device and channel. Setting the state row by row builds up a selection
    // of several.
    script.On(CDialogImportComponents::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportComponents&>(d);
        for (const char* r : {"NVR-1. Вход 1", "NVR-1. Вход 2", "NVR-1. Вход датчика 1", "NVR-1. Выход реле 1"})
            dlg.List().SetItemState(pick(dlg.List(), r), TLIS_SELECTED);
        Press(dlg, IDOK);
    });
    script.On(CDialogImportLinkingSpot::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportLinkingSpot&>(d);
        dlg.List().SelectItem(pick(dlg.List(), "Склад 1"));
        Press(dlg, IDOK);
    });
    script.On(CDialogRotateComponent::IDD, [&](CDialog& dlg) {
        Press(dlg, IDC_ROT_90);
        Press(dlg, IDOK);
    });
    script.On(CDialogMapImageSettings::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapImageSettings&>(d);
        CWndMapManager& grid = dlg.Grid();
        // Remembered before the swap, to show later that the same stored picture has moved and was
        // not created anew.
        firstImage = grid.ImageEntry(0) ? grid.ImageEntry(0)->MapImageID : 0;
        // Pressing on one screen and releasing on another swaps the two, unlike the click in
        // importTo, which stays on one screen.
        grid.Map(0)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        grid.Map(1)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        Press(dlg, IDOK);
    });
    frame_->SendMessage(WM_COMMAND, ID_MAP_MANAGER, 0);

    // Reopened: the pictures have changed screens with what was placed on them.
    ModalScript again;
    again.On(CDialogMapGroupManager::IDD, [&](CDialog& d) {
        select(static_cast<CDialogMapGroupManager&>(d));
        Press(d, IDC_MGM_COMPONENTS);
        Press(d, IDOK);
    });
    again.On(CDialogMapComponentsSetting::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapComponentsSetting&>(d);
        CWndMapManager& grid = dlg.Grid();
        // The swap took the first picture and its components from screen 0 to screen 1; the second
        // picture, which had none, came to screen 0.
        ASSERT_NE(nullptr, grid.ImageEntry(1));
        EXPECT_EQ(firstImage, grid.ImageEntry(1)->MapImageID);
        EXPECT_STREQ("Цех 1", grid.ImageEntry(1)->Name);
        EXPECT_STREQ("Двор", grid.ImageEntry(0)->Name);
        CWndMap* map = grid.Map(1);
        ASSERT_EQ(4u, map->m_devices.size());
        ASSERT_EQ(1u, map->m_links.size());
        EXPECT_TRUE(grid.Map(0)->m_devices.empty());
        int turned = 0;
        for (const tagMapDeviceComponentInfo* c : map->m_devices) {
            // All drop points lie well away from the left edge, so a zero here would mean that the
            // drag was not stored.
            EXPECT_GT(c->PositionX, 0) << c->Abbreviation;
            // Directions count eighths of a turn, so 90 degrees is stored as 2. Only the one
            // device that was turned may have it.
            turned += c->Rotate == 2;
        }
        EXPECT_EQ(1, turned);
        EXPECT_GT(map->m_links[0]->PositionX, 0);
        Press(dlg, IDOK);
    });
    frame_->SendMessage(WM_COMMAND, ID_MAP_MANAGER, 0);
    const int bmpSize = static_cast<int>(ReadAll(bmp).size());
    // One row with the full file size: the large bitmap was stored whole, and neither the swap nor
    // the reopening added a second copy.
    EXPECT_EQ(1, CountRows<CRSMapImage>(("[FileSize] = " + std::to_string(bmpSize)).c_str()));
}

}  // namespace
