// The layout editor's device tree on a fresh installation: what it lists,
// its marks and device summaries, clicks and drags that hand the editor the
// camera of the item, also where two cameras of a device share a name.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/TreeCtrlScreenLayoutDVR.h>

#include <mfc/cursor.h>
#include <mfc/tooltipctrl.h>
#include <zyvtest/Pump.h>

#include <vector>

namespace {

// Records what the tree tells its parent.
class Parent : public CWnd {
public:
    // One notification as the parent got it. The slots are copied during the call, so a later
    // click or drag that refills the tree's slots can't change an earlier entry.
    struct Sent {
        UINT message;
        WPARAM wParam;
        POINT point;
        tagSiteCameraInfo slot1, slot2;
    };
    std::vector<Sent> sent;
    // Must point at the tree before the first click or drop, because WindowProc reads the slots
    // through it without a check.
    CTreeCtrlScreenLayoutDVR* tree = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CAMERACLICK || message == WM_DROPPOINT) {
            Sent s{message, wParam, {}, tree->m_Slot1, tree->m_Slot2};
            // For a drop, lParam is the address of the tree's POINT, so the value is copied here
            // instead of keeping the pointer. A click leaves the point at 0,0.
            if (message == WM_DROPPOINT) s.point = *reinterpret_cast<const POINT*>(lParam);
            sent.push_back(s);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class LayoutTree : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this one has to stop
        // by itself before it uses the database.
        if (HasFatalFailure()) return;
        AddModel(kRecorder, "NVR-4", 4);
        nvr_ = AddDevice("Демо NVR", kRecorder);
        AddCamera(nvr_, 1, "Двор");
        AddCamera(nvr_, 2, "Вход");
        AddCamera(nvr_, 3, "Вход");  // named like camera 2
        AddCamera(nvr_, 4, "Склад");
        other_ = AddDevice("Склад NVR", kRecorder);
        for (int n = 1; n <= 4; ++n) AddCamera(other_, n, ("Камера " + std::to_string(n)).c_str());
        // The tests fill the tree from _DeviceCache, so every device and camera is added before
        // this reload.
        ASSERT_TRUE(coretest::App().ReloadUserSettings(FALSE, FALSE, FALSE));
        frame_ = new CMainFrame;
        _pMainFrame = frame_;
        // An origin away from 0,0 makes client and screen coordinates differ, which the drag test
        // relies on.
        ASSERT_TRUE(parent_.CreateEx(0, nullptr, "editor", WS_POPUP, CRect(100, 50, 500, 450), nullptr, 0));
        parent_.tree = &tree_;
        // The control as the editor's template makes it, taken over as the editor does.
        HWND h = ::CreateWindowEx(0, "SysTreeView32", "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 10, 20,
                                  290, 360, parent_.GetSafeHwnd(), reinterpret_cast<HMENU>(1109), nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(tree_.SubclassWindow(h));
        parent_.ShowWindow(SW_SHOW);
    }
    // Also runs when SetUp stopped half way, hence the handle checks. The child tree goes before
    // its parent, and the global frame pointer is cleared once the frame is deleted.
    void TearDown() override {
        if (tree_.m_hWnd) tree_.DestroyWindow();
        if (parent_.m_hWnd) parent_.DestroyWindow();
        delete frame_;
        _pMainFrame = nullptr;
        CoreTest::TearDown();
    }
    // Presses and releases in the middle of the item's label. The item must be showing:
    // GetItemRect fails for one under a collapsed parent, and that failure leaves only this
    // helper, not the calling test.
    void Click(HTREEITEM item) {
        CRect r;
        ASSERT_TRUE(tree_.GetItemRect(item, &r, TRUE));
        tree_.PressAt(r.CenterPoint());
        tree_.ClickPressed();
    }
    static constexpr int kRecorder = (1 << 11) | 1;
    int nvr_ = -1, other_ = -1;
    CMainFrame* frame_ = nullptr;
    Parent parent_;
    CTreeCtrlScreenLayoutDVR tree_;
};

TEST_F(LayoutTree, AClickOpensOrClosesTheCameraOfItsItemAndTheDeviceSumsItsCamerasUp) {
    tree_.FillAllCameras(_DeviceCache);
    HTREEITEM device = tree_.FindDeviceItem(nvr_);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(tree_.GetItemText(device), CString("Демо NVR"));
    HTREEITEM second = tree_.FindCameraItem(nvr_, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, tree_.FindCameraItem(nvr_, 2));
    EXPECT_EQ(tree_.GetMark(second), 1u);
    // The second "Вход" opens itself, not its namesake.
    Click(second);
    ASSERT_EQ(parent_.sent.size(), 1u);
    EXPECT_EQ(parent_.sent[0].message, static_cast<UINT>(WM_CAMERACLICK));
    // wParam tells the direction: 1 when the click checks the camera, 0 when it unchecks it again.
    EXPECT_EQ(parent_.sent[0].wParam, 1u);
    EXPECT_EQ(parent_.sent[0].slot1.nDeviceID, nvr_);
    EXPECT_EQ(parent_.sent[0].slot1.nCameraNumber, 3);
    EXPECT_STREQ(parent_.sent[0].slot1.DeviceInfo.Name, "Демо NVR");
    EXPECT_STREQ(parent_.sent[0].slot1.szCameraName, "Вход");
    EXPECT_EQ(tree_.GetMark(second), 3u);
    EXPECT_EQ(tree_.GetMark(tree_.FindCameraItem(nvr_, 2)), 1u);
    // One camera at 3 beside three at 1 is a mixed set, so the device gets 2.
    EXPECT_EQ(tree_.GetMark(device), 2u);
    // Asked of camera 1, which is itself unchecked: camera 3 alone makes this true.
    EXPECT_TRUE(tree_.HasCheckedSibling(tree_.FindCameraItem(nvr_, 1)));
    Click(second);
    ASSERT_EQ(parent_.sent.size(), 2u);
    EXPECT_EQ(parent_.sent[1].wParam, 0u);
    EXPECT_EQ(tree_.GetMark(device), 1u);
    EXPECT_FALSE(tree_.HasCheckedSibling(second));
    // A device item is no camera: nothing changes, nothing is sent.
    Click(device);
    EXPECT_EQ(parent_.sent.size(), 2u);
    EXPECT_EQ(tree_.GetMark(device), 1u);

    // The device's summary over its cameras' marks.
    struct Case {
        UINT marks[4];
        UINT device;
    } cases[] = {{{3, 3, 4, 3}, 2}, {{4, 4, 4, 4}, 4}, {{5, 5, 5, 5}, 5}, {{3, 3, 3, 3}, 3}, {{2, 2, 2, 2}, 2}};
    for (const Case& c : cases) {
        for (int n = 1; n <= 4; ++n) tree_.SetMark(tree_.FindCameraItem(nvr_, n), c.marks[n - 1]);
        tree_.UpdateDeviceCheckStates();
        EXPECT_EQ(tree_.GetMark(device), c.device) << c.marks[0] << c.marks[1] << c.marks[2] << c.marks[3];
    }
}

TEST_F(LayoutTree, OnlyACameraNotOnAVisibleTileIsDraggedAndItsReleaseNamesTheScreenPoint) {
    tree_.FillAllCameras(_DeviceCache);
    HTREEITEM shown = tree_.FindCameraItem(other_, 2);
    HTREEITEM hidden = tree_.FindCameraItem(other_, 4);
    // Mark 3 stands for a camera on a visible tile and 4 for one whose tile is hidden; only the
    // second may be dragged.
    tree_.SetMark(shown, 3);
    tree_.SetMark(hidden, 4);
    // The two refusals come before the accepted drag, while m_hDragItem is still null, so a null
    // afterwards shows that no drag began.
    tree_.BeginDragOf(shown);
    EXPECT_EQ(tree_.m_hDragItem, nullptr);
    tree_.BeginDragOf(tree_.FindDeviceItem(other_));
    EXPECT_EQ(tree_.m_hDragItem, nullptr);
    tree_.BeginDragOf(hidden);
    EXPECT_EQ(tree_.m_hDragItem, hidden);
    // A drag hands its camera over in m_Slot2, whereas a click uses m_Slot1.
    EXPECT_EQ(tree_.m_Slot2.nCameraNumber, 4);
    EXPECT_EQ(tree_.m_Slot2.nDeviceID, other_);
    // The drag shows the camera's cursor and holds the mouse until the release.
    ASSERT_NE(tree_.DragCursor(), nullptr);
    EXPECT_NE(tree_.DragCursor(), tree_.ArrowCursor());
    EXPECT_EQ(::GetCursor(), tree_.DragCursor());
    EXPECT_EQ(CWnd::GetCapture(), &tree_);
    tree_.ReleaseAt(CPoint(40, 70));
    EXPECT_EQ(::GetCursor(), tree_.ArrowCursor());
    ASSERT_EQ(parent_.sent.size(), 1u);
    EXPECT_EQ(parent_.sent[0].message, static_cast<UINT>(WM_DROPPOINT));
    CRect window;
    tree_.GetWindowRect(&window);
    // The release is given in the tree's own coordinates and reported in screen ones. With the
    // parent at 100,50 and the tree at 10,20 inside it, 40,70 becomes 150,140.
    EXPECT_EQ(parent_.sent[0].point.x, 40 + window.left);
    EXPECT_EQ(parent_.sent[0].point.y, 70 + window.top);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(LayoutTree, AGroupsTreeFollowsItsCameraRightsAndACameraGoneFromTheListSendsNothing) {
    std::vector<tagDeviceAccessInfo> rights(2);
    rights[0] = {};
    rights[0].DeviceID = other_;
    rights[0].FlagCount = 4;
    // Flags are indexed by camera number minus one, so 0 and 2 allow cameras 1 and 3.
    rights[0].Flags[0] = rights[0].Flags[2] = 1;
    rights[1] = {};
    rights[1].DeviceID = 9999;  // a device the list does not know
    rights[1].FlagCount = 4;
    // The unknown device has a camera allowed, so its absence from the tree comes from the device
    // list and not from missing rights.
    rights[1].Flags[0] = 1;
    tree_.FillAllowedCameras(_DeviceCache, rights);
    EXPECT_EQ(tree_.FindDeviceItem(nvr_), nullptr);
    ASSERT_NE(tree_.FindDeviceItem(other_), nullptr);
    EXPECT_NE(tree_.FindCameraItem(other_, 1), nullptr);
    EXPECT_EQ(tree_.FindCameraItem(other_, 2), nullptr);
    EXPECT_NE(tree_.FindCameraItem(other_, 3), nullptr);
    // One device and its two allowed cameras; neither the unknown device nor the one without
    // rights adds an item.
    EXPECT_EQ(tree_.GetCount(), 3u);
    EXPECT_EQ(tree_.FindCameraItemByName("Склад NVR", "Камера 3"), tree_.FindCameraItem(other_, 3));
    // The device leaves the list: the click toggles the mark but asks nothing.
    std::vector<tagDeviceCameraInfo> none;
    // Swapping the list leaves the items in place, but the clicked camera's device can no longer
    // be found in it.
    tree_.m_pDevices = &none;
    HTREEITEM third = tree_.FindCameraItem(other_, 3);
    Click(third);
    EXPECT_EQ(tree_.GetMark(third), 3u);
    EXPECT_TRUE(parent_.sent.empty());
}

// The mouse resting on an item's label shows the item's whole
// caption; below the items no tip shows.
TEST_F(LayoutTree, ItemsShowTheirCaptionsAsToolTips) {
    tree_.FillAllCameras(_DeviceCache);
    zyv::PumpUiEvents();
    // Walks along the item's row until the hit test reports the wanted part, since where a label
    // starts depends on indent and pictures. The point tested is the very point hovered.
    auto hover = [&](HTREEITEM item, UINT part) {
        CRect r;
        ASSERT_TRUE(tree_.GetItemRect(item, &r, FALSE));
        const int y = (r.top + r.bottom) / 2;
        for (int x = r.left; x < r.right; ++x) {
            UINT flags = 0;
            if (tree_.HitTest(CPoint(x + 4, y), &flags) == item && (flags & part)) {
                ASSERT_TRUE(zyv::HoverWindow(tree_.GetSafeHwnd(), x + 4, y));
                return;
            }
        }
        FAIL() << "no such part";
    };
    auto shows = [&](const char* text) {
        // Tips appear and vanish with a delay, so messages are pumped until the text matches or
        // the wait runs out.
        return zyvtest::PumpMessagesUntil([&] { return zyv::ShownToolTipText() == text; }, 1200);
    };
    hover(tree_.FindCameraItem(nvr_, 4), TVHT_ONITEMLABEL);
    EXPECT_TRUE(shows("Склад"));
    hover(tree_.FindCameraItem(other_, 2), TVHT_ONITEMLABEL);
    EXPECT_TRUE(shows("Камера 2"));
    hover(tree_.FindDeviceItem(other_), TVHT_ONITEMLABEL);
    EXPECT_TRUE(shows("Склад NVR"));
    // Ten rows, two devices with four cameras each, end above y 340, which is still inside the 360
    // high control.
    ASSERT_TRUE(zyv::HoverWindow(tree_.GetSafeHwnd(), 100, 340));  // below the last item
    // The previous hover left a tip showing, so this waits for it to go.
    EXPECT_TRUE(shows(""));
}

}  // namespace
