// The sites pane's marks follow the wall: a camera on a tile marks its tree
// item 3, an error status 5, a tile beyond the division 4, closing the tile
// takes the mark off; the recorder's video-loss event (code 21) and its end
// (code 22) switch the mark; the device's item shows whether the recorder
// is connected. One site lists six of the recorder's sixteen cameras. The
// operator's clicks, drags and the mouse resting on items, as the tree sees
// them.
#include "site_fixture.h"

#include "../core/engines_fixture.h"

#include <mfc/cursor.h>
#include <mfc/tooltipctrl.h>
#include <panes/DialogDockWindow1.h>
#include <panes/DialogDockWindowFavorite.h>
#include <panes/TreeCtrlSite.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class TreeMarksTest : public walltest::SiteTreeWallTest {};

// The trees as each engine gives their rows: the items, their captions, the
// group's rights and the branches' statuses.
class TreeOnEnginesTest : public coretest::OnEachEngine<TreeMarksTest> {};

// The tree's items and look-ups as the pane builds them.
TEST_P(TreeOnEnginesTest, TheTreeFindsItsItemsAndStartsUnmarked) {
    // The pane's pictures: six state images and eleven normal images.
    ASSERT_NE(Tree().GetImageList(TVSIL_STATE), nullptr);
    ASSERT_NE(Tree().GetImageList(TVSIL_NORMAL), nullptr);
    EXPECT_EQ(Tree().GetImageList(TVSIL_STATE)->GetImageCount(), 6);
    EXPECT_EQ(Tree().GetImageList(TVSIL_NORMAL)->GetImageCount(), 11);
    EXPECT_EQ(Tree().GetItemHeight(), 18);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(Mark(n), 1) << n;
    EXPECT_EQ(Tree().GetStateImage(Device()), 1);
    EXPECT_EQ(Tree().GetParentItem(Item(1)), Device());
    EXPECT_EQ(Tree().FindCameraItem("Объект", "NVR", "Камера 7"), nullptr) << "not listed by the site";
    EXPECT_EQ(Tree().FindCameraItem("Другой", "NVR", "Камера 1"), nullptr);
    EXPECT_EQ(Tree().FindDeviceItem("Объект", "Камера 1"), nullptr);
    EXPECT_EQ(Tree().FindScreenLayoutItem("Объект", "Камера 1"), nullptr);
    // A tile's record finds its item through the site id and the device cache.
    tagMonitorConnectionInfo rec;
    ClearMonitorConnectionInfo(rec);
    rec.nSiteID = site_;
    rec.nDeviceID = device_;
    rec.nCameraNumber = 4;
    EXPECT_EQ(Tree().FindMonitorCameraItem(rec), Item(4));
    for (auto [siteID, deviceID, camera] :
         {std::tuple{site_ + 1, device_, 4}, std::tuple{site_, device_ + 1, 4}, std::tuple{site_, device_, 0},
          std::tuple{site_, device_, 65}, std::tuple{site_, device_, 9}}) {
        rec.nSiteID = siteID;
        rec.nDeviceID = deviceID;
        rec.nCameraNumber = camera;
        EXPECT_EQ(Tree().FindMonitorCameraItem(rec), nullptr) << siteID << " " << deviceID << " " << camera;
    }
    // Siblings: only another camera's mark other than 1 counts.
    EXPECT_FALSE(Tree().HasMarkedSibling(Item(1)));
    ASSERT_TRUE(Tree().SetStateImage(Item(2), 4));
    EXPECT_TRUE(Tree().HasMarkedSibling(Item(1)));
    EXPECT_FALSE(Tree().HasMarkedSibling(Item(2)));
    EXPECT_FALSE(Tree().HasMarkedSibling(nullptr));
    // The device's connected and not connected images.
    frame_->SetDeviceConnectedIcon(0, device_, -1);
    EXPECT_EQ(DeviceImage(), 6);
    frame_->SetDeviceConnectedIcon(1, device_, -1);
    EXPECT_EQ(DeviceImage(), 5);
    frame_->SetDeviceConnectedIcon(0, device_ + 1, -1);
    EXPECT_EQ(DeviceImage(), 5) << "another device";
}

// A recorder's new camera name renames the camera's item and the site
// list's entry; a camera the site does not list changes nothing.
TEST_F(TreeMarksTest, ARenamedCameraKeepsItsItem) {
    HTREEITEM item = Item(3);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(Tree().SetStateImage(item, 3));
    auto* cached = const_cast<tagDeviceCameraInfo*>(FindCachedDevice(device_));
    ASSERT_NE(cached, nullptr);
    std::strcpy(cached->CameraName[2], "Ворота");
    std::strcpy(cached->CameraName[6], "Склад");
    pane_->RenameCameraItem(device_, 3, "Ворота");
    pane_->RenameCameraItem(device_, 7, "Склад");
    EXPECT_EQ(Tree().FindCameraItem("Объект", "NVR", "Ворота"), item);
    EXPECT_EQ(Tree().FindCameraItem("Объект", "NVR", "Камера 3"), nullptr);
    EXPECT_EQ(Tree().FindCameraItem("Объект", "NVR", "Склад"), nullptr);
    EXPECT_EQ(Tree().GetStateImage(item), 3) << "the mark stays";
    for (const tagSiteDevice& cam : _Sites[0].Devices)
        EXPECT_STREQ(cam.CameraName,
                     cam.CameraNumber == 3 ? "Ворота" : ("Камера " + std::to_string(cam.CameraNumber)).c_str());
    // The tile's record finds the renamed item through the device cache.
    tagMonitorConnectionInfo rec;
    ClearMonitorConnectionInfo(rec);
    rec.nSiteID = site_;
    rec.nDeviceID = device_;
    rec.nCameraNumber = 3;
    EXPECT_EQ(Tree().FindMonitorCameraItem(rec), item);

    // Through the frame, as a tile reports it: the device list, the camera
    // rows and the site's row take the name, and the pane's item shows it.
    HTREEITEM four = Item(4);
    frame_->RenameCamera(device_, 4, "Камера 4", "Проход");
    EXPECT_EQ(Tree().FindCameraItem("Объект", "NVR", "Проход"), four);
    EXPECT_STREQ(FindCachedDevice(device_)->CameraName[3], "Проход");
    EXPECT_EQ(CountRows<CRSCamera>("[Name] = 'Проход'"), 1);
    EXPECT_EQ(CountRows<CRSSubSiteDevice>("[CameraName] = 'Проход'"), 1);
}

// A camera on a tile: marked 3; unmarking gives 5 and leaves 5 alone,
// marking gives 3 again; only the tile's camera of the tile's device is
// touched; an error status gives 5; closing the tile gives 1.
TEST_F(TreeMarksTest, ACameraOnATileIsMarkedUntilItsTileCloses) {
    Show(1, 2);
    EXPECT_EQ(Mark(1), 1);
    EXPECT_TRUE(Tree().HasMarkedSibling(Item(1)));
    EXPECT_FALSE(Tree().HasMarkedSibling(Item(2)));
    struct Case {
        int mark, grid, device, camera, expected;
    } cases[] = {
        {0, 1, device_, 2, 5},  {0, 1, device_, 2, 5},     {1, 1, device_, 2, 3},
        {0, 0, device_, -1, 5}, {1, 1, device_ + 1, 2, 5}, {1, 1, device_, 3, 5},
        {1, 2, device_, 2, 5},  {1, 6, device_, 2, 5},     {1, 0, device_, 2, 3},
    };
    for (const Case& c : cases) {
        frame_->UpdateTreeCameraMarks(c.mark, c.grid, c.device, c.camera);
        EXPECT_EQ(Mark(2), c.expected) << c.mark << " " << c.grid << " " << c.device << " " << c.camera;
        EXPECT_EQ(Mark(1), 1);
    }
    // Unmarking an item that is not on screen leaves it as it is.
    frame_->UpdateTreeCameraMarks(0, 1, device_, 1);
    EXPECT_EQ(Mark(1), 1);
    // The recorder drops the tile's connection: the error status unmarks it.
    Tile(1)->OnDisconnect(static_cast<ZYV_RESULT>(0x80000001u));
    ASSERT_TRUE(PumpUntil([&] { return Mark(2) == 5; })) << Mark(2);
    // Closing the tile takes the mark off.
    View()->OnMonitorDisconnect(1);
    EXPECT_EQ(Mark(2), 1);
    EXPECT_LT(Tile(1)->m_info.lMonitorKey, 0);
}

// A tile beyond the division: 4, whether marked or unmarked, back to 3
// when the division grows again.
TEST_F(TreeMarksTest, ACameraBeyondTheDivisionIsMarkedFour) {
    Show(3, 5);
    Show(0, 6);
    View()->ApplyDivision(1);
    EXPECT_EQ(Mark(5), 4);
    EXPECT_EQ(Mark(6), 3);
    for (int mark : {1, 0}) {
        frame_->UpdateTreeCameraMarks(mark, 1, device_, -1);
        EXPECT_EQ(Mark(5), 4) << mark;
    }
    EXPECT_EQ(Mark(6), 5);
    // The tree as drawn, kept when asked for.
    if (const char* keep = std::getenv("ZYV_TREE_PNG")) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(Tree().GetSafeHwnd(), keep));
    }
    View()->ApplyDivision(4);
    EXPECT_EQ(Mark(5), 3);
}

// The recorder's video loss on a channel (code 21) unmarks its camera, its
// end (code 22, with camera off) marks it again; a code of a device the
// event filter leaves out changes nothing.
TEST_F(TreeMarksTest, TheRecordersVideoLossEventsSwitchTheMark) {
    Show(0, 4);
    Show(2, 3);
    ASSERT_GE(sim_->InjectEvent(7, 4), 1);  // video loss
    ASSERT_TRUE(PumpUntil([&] { return Mark(4) == 5; })) << Mark(4);
    EXPECT_EQ(Mark(3), 3) << "another channel";
    ASSERT_GE(sim_->InjectEvent(13, 4), 1);  // camera off: the video-loss condition ends first
    ASSERT_TRUE(PumpUntil([&] { return Mark(4) == 3; })) << Mark(4);
    // Through the frame's dispatch: the record's channel names the camera.
    const tagDeviceInfo& device = frame_->m_vDeviceEntries[0].DeviceInfo;
    frame_->RaiseEvent(device, 21, 3, 1700000000, 0, 0);
    EXPECT_EQ(Mark(3), 5);
    EXPECT_EQ(Mark(4), 3);
    frame_->RaiseEvent(device, 22, 3, 1700000000, 0, 0);
    EXPECT_EQ(Mark(3), 3);
    for (tagFilterRow& r : _FilterDeviceCache)
        if (r.nKeyID == device_) r.bSelect = false;
    frame_->RaiseEvent(device, 21, 3, 1700000000, 0, 0);
    EXPECT_EQ(Mark(3), 3) << "the filter leaves the device out";
    for (tagFilterRow& r : _FilterDeviceCache)
        if (r.nKeyID == device_) r.bSelect = true;
}

// A whole recorder on the wall: the tree's current device gets the mark.
TEST_F(TreeMarksTest, AWholeRecorderMarksItsDeviceItem) {
    EXPECT_FALSE(Tree().SelectDevice(_UserInfo.UserID, site_, device_ + 1));
    EXPECT_FALSE(Tree().m_bDeviceSelected);
    ASSERT_TRUE(Tree().SelectDevice(_UserInfo.UserID, site_, device_));
    EXPECT_STREQ(Tree().m_CurrentDevice.szSiteName, "Объект");
    EXPECT_STREQ(Tree().m_CurrentDevice.szDeviceName, "NVR");
    ASSERT_EQ(Tree().m_CurrentDevice.cameras.size(), 6u);
    EXPECT_EQ(Tree().m_CurrentDevice.cameras.front().CameraNumber, 6) << "newest first";
    ASSERT_GT(frame_->OpenDeviceOnWall(device_, 4), 0);
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetStateImage(Device()) == 3; }))
        << Tree().GetStateImage(Device()) << " mode " << View()->m_nViewMode << " selected " << Tree().m_bDeviceSelected
        << " connections " << View()->GetConnectionCount();
    EXPECT_EQ(Mark(1), 1) << "the cameras' items are the single cameras' marks";
    frame_->UpdateTreeCameraMarks(0, 1, device_, -1);
    EXPECT_EQ(Tree().GetStateImage(Device()), 5);
    // Another device is not the tree's current one.
    frame_->UpdateTreeCameraMarks(1, 1, device_ + 1, -1);
    EXPECT_EQ(Tree().GetStateImage(Device()), 5);
    // A rebuild forgets the selection.
    pane_->RefreshSiteTree();
    EXPECT_FALSE(Tree().m_bDeviceSelected);
}

// The demo folder's wall marks its recorder in the tree as a click on it would.
TEST_F(TreeMarksTest, TheDemoWallMarksItsRecorder) {
    const std::filesystem::path demo = std::filesystem::path(root_->path()) / "demo";
    std::filesystem::create_directories(demo);
    std::ofstream(demo / "wall") << "device " << device_ << " division 4\n";
    EXPECT_EQ(Tree().GetStateImage(Device()), 1);
    ASSERT_TRUE(frame_->OpenDemoWall());
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetStateImage(Device()) == 3; })) << Tree().GetStateImage(Device());
    EXPECT_TRUE(Tree().m_bDeviceSelected);
    EXPECT_EQ(Tree().m_CurrentDevice.nDeviceID, device_);
}

// A screen layout on the wall: the tree's current layout gets the mark.
TEST_F(TreeMarksTest, AScreenLayoutMarksItsLayoutItem) {
    const int layout = AddLayout("Периметр", device_, 2);
    ASSERT_GE(layout, 0);
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    pane_->RefreshSiteTree();
    HTREEITEM item = Tree().FindScreenLayoutItem("Объект", "Периметр");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Tree().GetStateImage(item), 1);

    EXPECT_FALSE(Tree().SelectScreenLayout(_UserInfo.UserID, site_, layout + 1)) << "not listed by the site";
    ASSERT_TRUE(Tree().SelectScreenLayout(_UserInfo.UserID, site_, layout));
    EXPECT_STREQ(Tree().m_CurrentLayout.Name, "Периметр");
    EXPECT_EQ(Tree().m_CurrentLayout.ScreenType, 4);
    ASSERT_EQ(Tree().m_CurrentLayout.entries.size(), 2u);
    EXPECT_EQ(Tree().m_CurrentLayout.entries.front().CameraNumber, 2) << "newest first";

    // The layout on the wall, as the tree's click puts it there.
    tagSiteCameraInfo site;
    std::memset(&site, 0, sizeof site);
    site.nUserID = _UserInfo.UserID;
    site.nSiteID = site_;
    std::strcpy(site.szSiteName, "Объект");
    std::vector<WallLayoutEntry> entries;
    for (int n = 1; n <= 2; ++n) {
        WallLayoutEntry e{};
        e.nTile = n - 1;
        e.nDeviceID = device_;
        e.nCameraID = n;
        e.nCameraNumber = n;
        std::snprintf(e.szCameraName, sizeof e.szCameraName, "Камера %d", n);
        entries.push_back(e);
    }
    View()->OpenCameraSet(2, 4, site, layout, "Периметр", entries);
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetStateImage(item) == 3; })) << Tree().GetStateImage(item);
    EXPECT_EQ(Mark(1), 1) << "the cameras' items are the single cameras' marks";
    frame_->UpdateTreeCameraMarks(0, 1, device_, 2);
    EXPECT_EQ(Tree().GetStateImage(item), 5);
    // A device the layout does not show.
    frame_->UpdateTreeCameraMarks(1, 1, device_ + 1, -1);
    EXPECT_EQ(Tree().GetStateImage(item), 5);
    frame_->UpdateTreeCameraMarks(1, 0, device_, -1);
    EXPECT_EQ(Tree().GetStateImage(item), 3);
}

// The operator's clicks on the tree's items (their state image, icon or
// label): a camera not on screen goes on the selected tile and comes off
// with the next click; a whole recorder and a screen layout fill the wall
// and leave it again; a click beside an item does nothing.
TEST_F(TreeMarksTest, ClicksOnTheItemsOpenAndClose) {
    const int layout = AddLayout("Периметр", device_, 2);
    ASSERT_GE(layout, 0);
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    pane_->RefreshSiteTree();
    HTREEITEM layoutItem = Tree().FindScreenLayoutItem("Объект", "Периметр");
    ASSERT_NE(layoutItem, nullptr);
    zyv::PumpUiEvents();
    View()->GetGrid()->m_nSelected = 0;

    // Beside the item: nothing.
    ASSERT_TRUE(ClickOn(Item(2), TVHT_ONITEMINDENT));
    EXPECT_EQ(Tree().GetPressedItem(), nullptr);
    EXPECT_FALSE(Tree().m_bCameraSelected);
    EXPECT_EQ(View()->GetConnectionCount(), 0);

    // A camera, by its caption.
    ASSERT_TRUE(ClickOn(Item(2), TVHT_ONITEMLABEL));
    EXPECT_EQ(Tree().GetSelectedItem(), Item(2)) << "the press selects it";
    ASSERT_TRUE(Tree().m_bCameraSelected);
    EXPECT_EQ(Tree().m_CurrentCamera.nCameraNumber, 2);
    EXPECT_EQ(Tree().m_CurrentCamera.nSiteID, site_);
    ASSERT_EQ(View()->GetConnectionCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && Mark(2) == 3; })) << "mark " << Mark(2);
    EXPECT_EQ(Tile(0)->m_info.nCameraNumber, 2);
    ASSERT_TRUE(ClickStateImage(Item(2)));
    EXPECT_EQ(View()->GetConnectionCount(), 0);
    EXPECT_EQ(Mark(2), 1);

    // The whole recorder: its six listed cameras over nine tiles.
    ASSERT_TRUE(ClickStateImage(Device()));
    ASSERT_TRUE(Tree().m_bDeviceSelected);
    EXPECT_EQ(View()->m_nViewMode, 3);
    EXPECT_EQ(View()->GetConnectionCount(), 6);
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetStateImage(Device()) == 3; })) << Tree().GetStateImage(Device());
    ASSERT_TRUE(ClickStateImage(Device()));
    EXPECT_EQ(View()->GetConnectionCount(), 0);

    // The screen layout: its two cameras on tiles 0 and 1.
    View()->GetGrid()->m_nSelected = 0;
    ASSERT_TRUE(ClickStateImage(layoutItem));
    ASSERT_TRUE(Tree().m_bLayoutSelected);
    EXPECT_EQ(View()->m_nViewMode, 2);
    EXPECT_EQ(View()->GetConnectionCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetStateImage(layoutItem) == 3 && Playing(1); }))
        << Tree().GetStateImage(layoutItem);
    EXPECT_EQ(Tile(1)->m_info.nCameraNumber, 2);
    ASSERT_TRUE(ClickStateImage(layoutItem));
    EXPECT_EQ(View()->GetConnectionCount(), 0);
}

// A screen layout with a camera of a device that is slow to connect (vendor
// code 3) arms the connect wait with its box; while the wait runs, another
// open click of such a layout is dropped, one of a fast device's layout goes
// through; timer 1500 ends the wait.
TEST_F(TreeMarksTest, ALayoutWithASlowDeviceArmsTheWait) {
    constexpr int kSlowModel = (1 << 24) | (3 << 15) | 7;
    ASSERT_EQ(GetModelVendorCode(kSlowModel), 3);
    AddModel(kSlowModel, "Slow-4", 4);
    const int slow = AddDevice("Медленный", kSlowModel, 9, "");
    ASSERT_GE(slow, 0);
    AddCamera(slow, 1, "Камера 1");
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    ASSERT_GE(AddLayout("Склад", slow, 1), 0);
    ASSERT_GE(AddLayout("Периметр", device_, 2), 0);
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    pane_->RefreshSiteTree();
    HTREEITEM store = Tree().FindScreenLayoutItem("Объект", "Склад");
    HTREEITEM fence = Tree().FindScreenLayoutItem("Объект", "Периметр");
    ASSERT_NE(store, nullptr);
    ASSERT_NE(fence, nullptr);
    zyv::PumpUiEvents();
    View()->GetGrid()->m_nSelected = 0;
    CTalvoraApp& app = coretest::App();
    app.m_bWaitingDlgShow = 0;

    ASSERT_TRUE(ClickStateImage(store));
    EXPECT_EQ(app.m_bWaitingDlgShow, 1);
    EXPECT_TRUE(frame_->m_bConnectWaiting);
    EXPECT_EQ(frame_->m_bCameraClickWait, 0);
    EXPECT_EQ(View()->m_nViewMode, 2) << "the click goes on to the wall";
    EXPECT_EQ(View()->GetConnectionCount(), 1);
    // While the wait runs a layout of the fast recorder goes through, the
    // slow one's is dropped.
    ASSERT_TRUE(ClickStateImage(fence));
    EXPECT_EQ(View()->GetConnectionCount(), 2);
    EXPECT_EQ(Tile(0)->m_info.nDeviceID, device_);
    ASSERT_NE(Tree().GetStateImage(store), 3);
    ASSERT_TRUE(ClickStateImage(store));
    EXPECT_EQ(View()->GetConnectionCount(), 2) << "dropped";
    EXPECT_EQ(Tile(0)->m_info.nDeviceID, device_);
    // The wait ends with its timer; the next click arms it again.
    frame_->OnWaitTimer(1500);
    EXPECT_EQ(app.m_bWaitingDlgShow, 0);
    ASSERT_TRUE(ClickStateImage(store));
    EXPECT_EQ(app.m_bWaitingDlgShow, 1);
    EXPECT_EQ(View()->GetConnectionCount(), 1);
    EXPECT_EQ(Tile(0)->m_info.nDeviceID, slow);
    frame_->OnWaitTimer(1500);
}

// Drags from the tree onto the wall: a camera goes on the tile it is
// dropped on, whatever the selection; a whole recorder refills the wall; a
// drop beside the wall takes nothing.
TEST_F(TreeMarksTest, DragsFromTheTreeDropOnTheTileUnderThePoint) {
    zyv::PumpUiEvents();
    View()->GetGrid()->m_nSelected = 0;
    ASSERT_TRUE(DragTo(Item(3), Tile(2), true));
    EXPECT_EQ(Tree().m_nDragKind, 0) << "the tile took it";
    EXPECT_FALSE(Tree().m_bDragging);
    ASSERT_EQ(View()->GetConnectionCount(), 1);
    EXPECT_EQ(Tile(2)->m_info.nCameraNumber, 3);
    ASSERT_TRUE(PumpUntil([&] { return Playing(2) && Mark(3) == 3; })) << "mark " << Mark(3);
    EXPECT_EQ(View()->GetGrid()->m_nSelected, 2);

    // The whole recorder.
    ASSERT_TRUE(DragTo(Device(), Tile(5)));
    EXPECT_EQ(View()->m_nViewMode, 3);
    EXPECT_EQ(View()->GetConnectionCount(), 6);
    EXPECT_EQ(Tree().GetStateImage(Device()), 3);
    EXPECT_EQ(Tree().m_nDragKind, 0);

    // Beside the wall: the pane itself.
    ASSERT_TRUE(DragTo(Item(1), pane_));
    EXPECT_EQ(Tree().m_nDragKind, 1) << "kept until the next drag";
    EXPECT_FALSE(Tree().m_bDragging);
    EXPECT_EQ(View()->m_nViewMode, 3);
    EXPECT_EQ(View()->GetConnectionCount(), 6);
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    EXPECT_EQ(::GetCursor(), arrow) << "the release gives the arrow back";
}

// A drag shows the camera's or the device's cursor and takes the mouse
// until the button comes up.
TEST_F(TreeMarksTest, ADragShowsItsCursorUntilTheRelease) {
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    const HCURSOR camera = ::LoadCursor(nullptr, MAKEINTRESOURCE(CTreeCtrlSite::IDC_DRAG_CAMERA));
    const HCURSOR device = ::LoadCursor(nullptr, MAKEINTRESOURCE(CTreeCtrlSite::IDC_DRAG_DEVICE));
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(camera, device);
    Tree().SetDragCursor(camera);
    EXPECT_EQ(::GetCursor(), camera);
    EXPECT_EQ(CWnd::GetCapture(), &Tree());
    RECT r{};
    ASSERT_TRUE(Tree().GetItemRect(Item(1), &r, FALSE));
    ASSERT_TRUE(zyv::ClickWindow(Tree().GetSafeHwnd(), 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(::GetCursor(), arrow);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// The mouse resting on an item shows its whole caption; beside the items
// no tip shows.
TEST_F(TreeMarksTest, ItemsShowTheirCaptionsAsToolTips) {
    zyv::PumpUiEvents();
    auto hover = [&](HTREEITEM item, UINT part) {
        CRect r;
        ASSERT_TRUE(Tree().GetItemRect(item, &r, FALSE));
        const int y = (r.top + r.bottom) / 2;
        for (int x = r.left; x < r.right; ++x) {
            UINT flags = 0;
            if (Tree().HitTest(CPoint(x + 4, y), &flags) == item && (flags & part)) {
                ASSERT_TRUE(zyv::HoverWindow(Tree().GetSafeHwnd(), x + 4, y));
                return;
            }
        }
        FAIL() << "no such part";
    };
    auto shows = [&](const char* text) { return PumpUntil([&] { return zyv::ShownToolTipText() == text; }); };
    hover(Item(2), TVHT_ONITEMLABEL);
    EXPECT_TRUE(shows("Камера 2"));
    hover(Device(), TVHT_ONITEMSTATEICON);
    EXPECT_TRUE(shows("NVR"));
    hover(Item(2), TVHT_ONITEMINDENT);
    EXPECT_TRUE(shows(""));
}


// The branches reopen as the operator left them: across a setup window
// (the frame records the tree before it), and across a restart (the pane
// writes the statuses when it goes and reads them when it starts).
TEST_P(TreeOnEnginesTest, TheBranchesReopenAsLeft) {
    const BOOL all = _UserInfo.UserGroupID == 1;
    auto expanded = [&](HTREEITEM item) { return (Tree().GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; };
    auto folder = [&] { return Tree().GetParentItem(Device()); };
    ASSERT_TRUE(expanded(Device()));
    Tree().Expand(Device(), TVE_COLLAPSE);
    frame_->PrepareConfiguration();
    pane_->RefreshSiteTree();
    ASSERT_NE(Device(), nullptr);
    EXPECT_FALSE(expanded(Device())) << "the rebuild reopens the device as it was left";
    EXPECT_TRUE(expanded(folder()));
    EXPECT_TRUE(expanded(Tree().GetRootItem()));
    frame_->ReloadAfterConfiguration();

    // To the database and back, as at a restart.
    Tree().Expand(folder(), TVE_COLLAPSE);
    Tree().SaveExpandedState();
    pane_->SaveTreeStatus(all);
    CString f;
    f.Format("[SiteID] = %d AND [DeviceID] = %d", site_, device_);
    int rows = 0;
    CRSSubSiteDevice cams(&Db());
    cams.m_strFilter = f;
    ASSERT_TRUE(cams.Open());
    for (; !cams.IsEOF(); cams.MoveNext(), ++rows) EXPECT_EQ(cams.m_TreeStatusDevice, 2);
    cams.Close();
    EXPECT_EQ(rows, 6) << "every row of the device in the site";
    CRSSite s(&Db());
    f.Format("[SiteID] = %d", site_);
    s.m_strFilter = f;
    ASSERT_TRUE(s.Open());
    ASSERT_FALSE(s.IsEOF());
    EXPECT_EQ(s.m_TreeStatusSiteTitle, 1);
    EXPECT_EQ(s.m_TreeStatusDeviceTitle, 2);
    EXPECT_EQ(s.m_TreeStatusScreenLayoutTitle, 1) << "the site has no layouts";
    s.Close();
    TreeStatusList().clear();
    pane_->LoadTreeStatus(all, _UserInfo.UserID);
    pane_->RefreshSiteTree();
    EXPECT_FALSE(expanded(Device()));
    EXPECT_FALSE(expanded(folder()));
    EXPECT_TRUE(expanded(Tree().GetRootItem()));

    // A site caption the database no longer lists records nothing; a tree
    // of one item counts as expanded.
    Tree().SetItemText(Tree().GetRootItem(), "Другой");
    Tree().SaveExpandedState();
    EXPECT_TRUE(TreeStatusList().empty());
    Tree().DeleteAllItems();
    HTREEITEM only = Tree().InsertItem("Объект", 10, 10, TVI_ROOT, TVI_LAST);
    ASSERT_NE(only, nullptr);
    Tree().SaveExpandedState();
    ASSERT_EQ(TreeStatusList().size(), 1u);
    const tagTreeStatusEntry e = TreeStatusList()[0];
    EXPECT_EQ(e.nKind, 1);
    EXPECT_EQ(e.nSiteID, site_);
    EXPECT_EQ(e.nStatus, 1);
    pane_->RefreshSiteTree();
}

// The items are known by their captions alone: a layout's entries take the
// device cache's names now and leave out cameras that are gone; an item
// whose layout or device is gone says so and opens nothing.
TEST_P(TreeOnEnginesTest, ItemsAreKnownByTheirCaptions) {
    const int layout = AddLayout("Двор'с", device_, 2);
    ASSERT_GE(layout, 0);
    {
        CRSSubScreenLayout e(&Db());
        e.m_strFilter = "[SubScreenLayoutID] = 0";
        ASSERT_TRUE(e.Open());
        e.AddNew();
        e.m_ScreenLayoutID = layout;
        e.m_ScreenNumber = 2;
        e.m_DeviceID = device_;
        e.m_DeviceName = "Старое имя";
        e.m_CameraID = 40;
        e.m_CameraNumber = 40;  // the recorder has sixteen
        e.m_CameraName = "Нет такой";
        ASSERT_TRUE(e.Update());
        e.Close();
        CString sql;
        sql.Format("UPDATE SubScreenLayout SET DeviceName = 'Старое имя' WHERE ScreenLayoutID = %d", layout);
        Db().ExecuteSQL(sql);
    }
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    pane_->RefreshSiteTree();
    HTREEITEM layoutItem = Tree().FindScreenLayoutItem("Объект", "Двор'с");
    ASSERT_NE(layoutItem, nullptr);
    EXPECT_EQ(Tree().GetItemData(layoutItem), 0u) << "no item data";
    EXPECT_EQ(Tree().GetItemData(Device()), 0u);
    zyv::PumpUiEvents();
    View()->GetGrid()->m_nSelected = 0;

    // The name with a quote finds its row; the entries as the cache names them.
    ASSERT_TRUE(ClickStateImage(layoutItem));
    ASSERT_TRUE(Tree().m_bLayoutSelected);
    ASSERT_EQ(Tree().m_CurrentLayout.entries.size(), 2u) << "camera 40 is gone";
    for (const tagScreenLayoutEntry& e : Tree().m_CurrentLayout.entries) EXPECT_STREQ(e.DeviceName, "NVR");
    EXPECT_EQ(View()->GetConnectionCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetStateImage(layoutItem) == 3; }));
    ASSERT_TRUE(ClickStateImage(layoutItem));
    EXPECT_EQ(View()->GetConnectionCount(), 0);
    EXPECT_EQ(Tree().GetStateImage(layoutItem), 1);

    CString goneLayout, goneDevice;
    goneLayout.Format("UPDATE ScreenLayout SET Name = 'Другой' WHERE ScreenLayoutID = %d", layout);
    goneDevice.Format("DELETE FROM Device WHERE DeviceID = %d", device_);
    const struct {
        const char* what;
        CString sql;
        const char* text;
        HTREEITEM item;
    } cases[] = {
        {"layout", goneLayout, "Custom Salvo нет в базе данных", layoutItem},
        {"device", goneDevice, "База данных не содержит устройств.", Device()},
        {"camera", "", "База данных не содержит устройств.", Item(3)},
    };
    for (const auto& c : cases) {
        if (!c.sql.IsEmpty()) Db().ExecuteSQL(c.sql);
        zyv::MessageBoxScript boxes;
        boxes.Expect(c.text, IDOK);
        Tree().Reset();
        ASSERT_TRUE(ClickStateImage(c.item)) << c.what;
        EXPECT_TRUE(boxes.Done()) << c.what;
        EXPECT_FALSE(Tree().m_bLayoutSelected || Tree().m_bDeviceSelected || Tree().m_bCameraSelected) << c.what;
        EXPECT_EQ(View()->GetConnectionCount(), 0) << c.what;
        EXPECT_EQ(Tree().GetStateImage(c.item), 1) << c.what << ": the mark stays";
    }
}

// The favourites tree in the frame: its cameras and its device open and
// close by a click as the site tree's do, a camera dragged from it goes on
// the tile under the point, and its items carry the wall's marks; its
// records name no site.
TEST_F(TreeMarksTest, TheFavouritesTreeOpensItsCamerasOnTheWall) {
    _Favorites = {{device_, 2}, {device_, 5}, {device_, 7}};
    CDialogDockWindowFavorite* pane = frame_->GetFavoritePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->GetSafeHwnd()) << "the frame's favourites bar holds it";
    ASSERT_TRUE(pane->IsWindowVisible());
    pane->ReloadTree();
    CTreeCtrlSiteFavorite& fav = pane->m_tree;
    HTREEITEM root = fav.GetRootItem();
    ASSERT_NE(root, nullptr);
    HTREEITEM device = fav.GetChildItem(root);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(fav.GetItemText(device), CString("NVR"));
    EXPECT_EQ(fav.GetItemHeight(), 18);
    auto camera = [&](int n) {
        tagMonitorConnectionInfo c{};
        c.nDeviceID = device_;
        c.nCameraNumber = n;
        return fav.FindMonitorCameraItem(c);
    };
    ASSERT_NE(camera(5), nullptr);
    EXPECT_EQ(camera(3), nullptr) << "not a favourite";
    zyv::PumpUiEvents();
    View()->GetGrid()->m_nSelected = 0;

    ASSERT_TRUE(ClickStateImage(fav, camera(5)));
    ASSERT_TRUE(fav.m_bCameraSelected);
    EXPECT_FALSE(Tree().m_bCameraSelected) << "the site tree's record is not the one read";
    EXPECT_EQ(fav.m_CurrentCamera.nCameraNumber, 5);
    EXPECT_EQ(fav.m_CurrentCamera.nSiteID, 0);
    EXPECT_STREQ(fav.m_CurrentCamera.szSiteName, "");
    ASSERT_EQ(View()->GetConnectionCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && fav.GetStateImage(camera(5)) == 3; }))
        << "mark " << fav.GetStateImage(camera(5));
    EXPECT_EQ(Tile(0)->m_nTreeKind, 1);
    ASSERT_TRUE(ClickStateImage(fav, camera(5)));
    EXPECT_EQ(View()->GetConnectionCount(), 0);
    EXPECT_EQ(fav.GetStateImage(camera(5)), 1);

    // The device: its three favourites, in camera order on the tiles.
    ASSERT_TRUE(ClickStateImage(fav, device));
    ASSERT_TRUE(fav.m_bDeviceSelected);
    ASSERT_EQ(fav.m_CurrentDevice.cameras.size(), 3u);
    EXPECT_EQ(View()->m_nViewMode, 3);
    ASSERT_EQ(View()->GetConnectionCount(), 3);
    ASSERT_TRUE(PumpUntil([&] { return Playing(2); }));
    EXPECT_EQ(Tile(0)->m_info.nCameraNumber, 2);
    EXPECT_EQ(Tile(2)->m_info.nCameraNumber, 7);
    ASSERT_TRUE(PumpUntil([&] { return fav.GetStateImage(device) == 3; })) << fav.GetStateImage(device);
    ASSERT_TRUE(ClickStateImage(fav, device));
    EXPECT_EQ(View()->GetConnectionCount(), 0);

    // A drag of camera 7 onto tile 1.
    ASSERT_TRUE(DragTo(fav, camera(7), Tile(1)));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); }));
    EXPECT_EQ(Tile(1)->m_info.nCameraNumber, 7);
    EXPECT_EQ(Tile(1)->m_nTreeKind, 1);
    ASSERT_TRUE(PumpUntil([&] { return fav.GetStateImage(camera(7)) == 3; }));
    // For a look: ZYV_TREES_PNG names where the frame with the pane is drawn.
    if (const char* keep = std::getenv("ZYV_TREES_PNG")) {
        EXPECT_TRUE(zyv::GrabWindowToPng(frame_->m_hWnd, keep));
    }
    pane->DestroyWindow();
    _Favorites.clear();
}

// A click on an item shown beyond the division (4) or with an error (5)
// closes it as one marked 3 does; an item shown normally is not dragged.
TEST_F(TreeMarksTest, MarkedItemsCloseOnAClickAndAreNotDraggedAgain) {
    View()->GetGrid()->m_nSelected = 0;
    for (int mark : {4, 5}) {
        Show(0, 2);
        Tree().SetStateImage(Item(2), mark);
        ASSERT_TRUE(ClickStateImage(Item(2))) << mark;
        EXPECT_EQ(View()->GetConnectionCount(), 0) << mark;
        EXPECT_EQ(Mark(2), 1) << mark;
    }
    Show(0, 2);
    ASSERT_TRUE(DragTo(Item(2), Tile(1)));
    zyv::PumpUiEvents();
    EXPECT_EQ(Tree().m_nDragKind, 0);
    EXPECT_EQ(View()->GetConnectionCount(), 1) << "tile 1 took nothing";
    EXPECT_LT(Tile(1)->m_info.lMonitorKey, 0);
}

// A group other than 1 sees in the tree, in a whole device and in a layout
// only the cameras of its access rows.
TEST_P(TreeOnEnginesTest, TheTreeKeepsToTheGroupsCameraRights) {
    const int layout = AddLayout("Периметр", device_, 4);
    ASSERT_GE(layout, 0);
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    const int group = _UserInfo.UserGroupID;
    const std::vector<tagDeviceAccessInfo> access = _CameraAccess;
    tagDeviceAccessInfo row{};
    row.DeviceID = device_;
    row.FlagCount = 16;
    for (int n : {1, 2, 3, 5}) row.Flags[n - 1] = 1;
    _CameraAccess = {row};
    _UserInfo.UserGroupID = 7;
    pane_->RefreshSiteTree();
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(Item(n) != nullptr, n != 4 && n != 6) << n;
    ASSERT_TRUE(Tree().SelectDevice(_UserInfo.UserID, site_, device_));
    std::vector<int> seen;
    for (const tagSiteDeviceCameraEntry& e : Tree().m_CurrentDevice.cameras) seen.push_back(e.CameraNumber);
    EXPECT_EQ(seen, (std::vector<int>{5, 3, 2, 1})) << "newest first";
    ASSERT_TRUE(Tree().SelectScreenLayout(_UserInfo.UserID, site_, layout));
    seen.clear();
    for (const tagScreenLayoutEntry& e : Tree().m_CurrentLayout.entries) seen.push_back(e.CameraNumber);
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
    Tree().Reset();
    _UserInfo.UserGroupID = group;
    _CameraAccess = access;
    pane_->RefreshSiteTree();
}

// A favourite of a device that is slow to connect arms the connect wait
// from the favourites tree's own record, not the site tree's.
TEST_F(TreeMarksTest, AFavouriteOfASlowDeviceArmsTheWait) {
    constexpr int kSlowModel = (1 << 24) | (3 << 15) | 7;
    AddModel(kSlowModel, "Slow-4", 4);
    const int slow = AddDevice("Медленный", kSlowModel, 9, "");
    ASSERT_GE(slow, 0);
    AddCamera(slow, 1, "Вход");
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    _Favorites = {{slow, 1}};
    CDialogDockWindowFavorite* pane = frame_->GetFavoritePane();
    ASSERT_TRUE(pane->GetSafeHwnd());
    pane->ReloadTree();
    // The site tree's last click was a fast camera.
    ASSERT_TRUE(Tree().SelectCamera(_UserInfo.UserID, site_, device_, 1));
    zyv::PumpUiEvents();
    View()->GetGrid()->m_nSelected = 0;
    CTalvoraApp& app = coretest::App();
    app.m_bWaitingDlgShow = 0;
    HTREEITEM device = pane->m_tree.GetChildItem(pane->m_tree.GetRootItem());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(ClickStateImage(pane->m_tree, pane->m_tree.GetChildItem(device)));
    EXPECT_EQ(app.m_bWaitingDlgShow, 1);
    EXPECT_EQ(frame_->m_bCameraClickWait, 1);
    frame_->OnWaitTimer(1500);
    pane->DestroyWindow();
    _Favorites.clear();
}

// A tile's camera looked up again: it resolves while its site, device and
// camera stand and the user may see it; otherwise the resolved record holds
// device id -1. The favourites tree needs no site.
TEST_F(TreeMarksTest, ATilesCameraIsResolvedAgain) {
    tagMonitorConnectionInfo tile{};
    tile.nUserID = _UserInfo.UserID;
    tile.nSiteID = site_;
    tile.nDeviceID = device_;
    tile.nCameraID = 3;
    tile.nCameraNumber = 3;
    ASSERT_TRUE(Tree().ResolveCameraRecord(tile));
    EXPECT_EQ(ResolvedCameraRecord().nDeviceID, device_);
    EXPECT_STREQ(ResolvedCameraRecord().szSiteName, "Объект");
    EXPECT_STREQ(ResolvedCameraRecord().szCameraName, "Камера 3");
    EXPECT_STREQ(ResolvedCameraRecord().DeviceInfo.Name, "NVR");
    const int group = _UserInfo.UserGroupID;
    const std::vector<tagDeviceAccessInfo> access = _CameraAccess;
    struct Case {
        const char* what;
        void (*change)(tagMonitorConnectionInfo&);
        int group;
    } cases[] = {
        {"another user's site", [](tagMonitorConnectionInfo& t) { t.nUserID += 1; }, 1},
        {"a site not listed", [](tagMonitorConnectionInfo& t) { t.nSiteID += 100; }, 1},
        {"a number beyond the count", [](tagMonitorConnectionInfo& t) { t.nCameraNumber = 17; }, 1},
        {"another CameraID", [](tagMonitorConnectionInfo& t) { t.nCameraID = 4; }, 1},
        {"a camera the group may not see", [](tagMonitorConnectionInfo&) {}, 7},
    };
    for (const Case& c : cases) {
        tagMonitorConnectionInfo t = tile;
        c.change(t);
        _UserInfo.UserGroupID = c.group;
        _CameraAccess.clear();
        EXPECT_FALSE(Tree().ResolveCameraRecord(t)) << c.what;
        EXPECT_EQ(ResolvedCameraRecord().nDeviceID, -1) << c.what;
        EXPECT_EQ(Tree().RebuildCameraRecord(t), nullptr) << c.what;
        _UserInfo.UserGroupID = group;
        _CameraAccess = access;
    }
    CTreeCtrlSiteFavorite favourites;
    tagMonitorConnectionInfo t = tile;
    t.nSiteID = 0;
    t.nUserID = 0;
    const tagSiteCameraInfo* r = favourites.RebuildCameraRecord(t);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->szSiteName, "");
    EXPECT_STREQ(r->szCameraName, "Камера 3");
    // The device's row gone: nothing resolves, and nothing is said.
    CString sql;
    sql.Format("DELETE FROM Device WHERE DeviceID = %d", device_);
    Db().ExecuteSQL(sql);
    zyv::MessageBoxScript boxes;
    EXPECT_FALSE(Tree().ResolveCameraRecord(tile));
    EXPECT_TRUE(boxes.Done());
}

ZYV_BOTH_ENGINES(TreeOnEnginesTest);

}  // namespace
