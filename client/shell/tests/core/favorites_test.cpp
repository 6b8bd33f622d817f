// The favourites list read from the Camera rows marked Favorite, and the
// favourites pane filled from it under the user's camera rights.
#include "core_fixture.h"
#include "frame_fakes.h"

#include <panes/DialogDockWindowFavorite.h>

#include <string>
#include <vector>

namespace {

using coretest::App;
using coretest::RecordingWnd;

// Follows a favourite from the camera row to the pane's tree. MarkFavorite sets the flag in the
// setup database, ReloadUserSettings turns the marked rows into the global list _Favorites, and
// the pane builds its tree from that list when it is created or told to reload. Both steps are
// needed after a change, in that order. The list, the camera rights and the user's group are
// globals, so a test sets them directly, and TearDown clears the list and puts the group back to
// 1.
class Favorites : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        AddModel(0x70007, "Камера", 4);
        gate_ = AddDevice("Вход", 0x70007);
        AddCamera(gate_, 1, "Ворота");
        AddCamera(gate_, 2, "Проходная");
        AddCamera(gate_, 3, "");  // no name: left out
        store_ = AddDevice("Склад", 0x70007);
        AddCamera(store_, 3, "Рампа");
        AddCamera(store_, 4, "Двор");
        ASSERT_TRUE(parent_.CreateHidden("Родитель"));
    }
    void TearDown() override {
        // A test may fail before it creates the pane, so the handle is checked; the pane goes
        // before the parent it was created on.
        if (pane_.GetSafeHwnd()) pane_.DestroyWindow();
        parent_.DestroyWindow();
        _Favorites.clear();
        _UserInfo.UserGroupID = 1;
        CoreTest::TearDown();
    }
    void MarkFavorite(int device, int number) {
        CRSCamera rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d AND [CameraNumber] = %d", device, number);
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        rs.Edit();
        rs.m_Favorite = TRUE;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // "depth:text" of every item, depth first.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        CTreeCtrl& t = pane_.m_tree;
        // A lambda cannot name itself, so it is passed to itself as self. The loop runs over the
        // siblings and the recursion over the children, which lists a device's cameras right after
        // it.
        auto walk = [&](auto&& self, HTREEITEM item, int depth) -> void {
            for (; item; item = t.GetNextSiblingItem(item)) {
                out.push_back(std::to_string(depth) + ":" + std::string(t.GetItemText(item).GetString()));
                self(self, t.GetChildItem(item), depth + 1);
            }
        };
        walk(walk, t.GetRootItem(), 0);
        return out;
    }
    int gate_ = -1, store_ = -1;
    RecordingWnd parent_;
    CDialogDockWindowFavorite pane_;
};

TEST_F(Favorites, TheListComesFromTheMarkedCamerasAndTheTreeGroupsThemByDevice) {
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    EXPECT_TRUE(_Favorites.empty());
    ASSERT_TRUE(pane_.CreatePane(&parent_));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0:Favorite"})) << "no favourites: the root alone";

    MarkFavorite(gate_, 1);
    MarkFavorite(gate_, 3);
    MarkFavorite(store_, 4);
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    // The list counts the marked camera without a name too; it is the tree that leaves it out,
    // showing two cameras for three entries.
    ASSERT_EQ(_Favorites.size(), 3u);
    pane_.ReloadTree();
    EXPECT_TRUE(pane_.m_bLoaded);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0:Favorite", "1:Склад", "2:Двор", "1:Вход", "2:Ворота"}));
    CTreeCtrl& t = pane_.m_tree;
    HTREEITEM root = t.GetRootItem(), device = t.GetChildItem(root), camera = t.GetChildItem(device);
    // The tree control keeps the state image number in bits 12 to 15 of the item state, so the
    // masked value is shifted by 12 to compare it with 1.
    EXPECT_EQ(t.GetItemState(device, TVIS_STATEIMAGEMASK) >> 12, 1u);
    EXPECT_EQ(t.GetItemState(camera, TVIS_STATEIMAGEMASK) >> 12, 1u);
    EXPECT_TRUE(t.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(t.GetItemState(device, TVIS_EXPANDED) & TVIS_EXPANDED);
    int image = -1, selected = -1;
    t.GetItemImage(camera, image, selected);
    EXPECT_EQ(image, 7);
    EXPECT_EQ(t.GetSelectedItem(), root);

    // Unmarked on the next reload.
    CRSCamera rs(&Db());
    rs.m_strFilter.Format("[DeviceID] = %d AND [CameraNumber] = 4", store_);
    ASSERT_TRUE(rs.Open());
    rs.Edit();
    rs.m_Favorite = FALSE;
    ASSERT_TRUE(rs.Update());
    rs.Close();
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    pane_.ReloadTree();
    // The store's device item goes together with its last favourite.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0:Favorite", "1:Вход", "2:Ворота"}));
}

TEST_F(Favorites, AnOperatorSeesOnlyTheFavouritesHeMayView) {
    MarkFavorite(gate_, 1);
    MarkFavorite(gate_, 2);
    MarkFavorite(store_, 3);
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    // The group views camera 2 of the gate only; the store has no row.
    _CameraAccess.clear();
    tagDeviceAccessInfo row{};
    row.DeviceID = gate_;
    row.FlagCount = 4;
    // Flags are indexed by camera number less one, so index 1 is camera 2. Camera 1 of the gate
    // stays 0 and is hidden although it is a favourite.
    row.Flags[1] = 1;
    _CameraAccess.push_back(row);
    _UserInfo.UserGroupID = 7;
    ASSERT_TRUE(pane_.CreatePane(&parent_));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0:Favorite", "1:Вход", "2:Проходная"}))
        << "no device item for a device whose favourites are all hidden";

    EXPECT_EQ(CDialogDockWindowFavorite::GetDeviceName(store_), "Склад");
    // An unknown device gives an empty name here and -1 as its model below, so callers need no
    // separate check that the device exists.
    EXPECT_EQ(CDialogDockWindowFavorite::GetDeviceName(9999), "");
    EXPECT_EQ(CDialogDockWindowFavorite::GetCameraName(store_, 4), "Двор");
    EXPECT_EQ(CDialogDockWindowFavorite::GetCameraName(store_, 5), "") << "beyond the device's cameras";
    EXPECT_EQ(CDialogDockWindowFavorite::GetDeviceModelId(gate_), 0x70007);
    EXPECT_EQ(CDialogDockWindowFavorite::GetDeviceModelId(9999), -1);
}

}  // namespace
