// The sites pane's tree as the frame rebuilds it after the user's rights and
// settings were reloaded: sites, their devices and cameras by the device
// cache's names, their screen layouts, the statuses they were left in, and
// only the cameras an operator's group may see.
#include "core_fixture.h"
#include "frame_fakes.h"

#include <panes/DialogDockWindow1.h>

#include <string>
#include <vector>

namespace {

using coretest::App;
using coretest::RecordingWnd;

// Writes site, camera and layout rows to the test database, lets the application reload its
// settings, creates the sites pane on a hidden parent and compares the tree with an expected list
// of lines. Both tests keep that order: rows, reload, pane. The devices and cameras written before
// each test supply the names the tree must show. A recursive walk flattens the tree to text, so
// that nesting, order and captions are checked in one comparison.
class SiteTree : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure is
        // tested here before anything is written to the database.
        if (HasFatalFailure()) return;
        AddModel(0x70007, "Камера", 4);
        gate_ = AddDevice("Вход", 0x70007);
        AddCamera(gate_, 1, "Ворота");
        AddCamera(gate_, 2, "Проходная");
        store_ = AddDevice("Склад", 0x70007);
        AddCamera(store_, 3, "Рампа");
        ASSERT_TRUE(parent_.CreateHidden("Родитель"));
    }
    void TearDown() override {
        // A test that stopped before CreatePane has no pane window, hence the check. The pane goes
        // before the parent it was created on.
        if (pane_.GetSafeHwnd()) pane_.DestroyWindow();
        parent_.DestroyWindow();
        CoreTest::TearDown();
    }
    // Returns the new site's id, or -1 if the row is not found again. The checks are EXPECT
    // because ASSERT needs a function that returns void.
    int AddSite(const char* name, int deviceStatus) {
        CRSSite rs(&Db());
        rs.m_strFilter = "[SiteID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = _UserInfo.UserID;
        rs.m_Name = name;
        rs.m_TreeStatusSiteTitle = 1;
        // The tests rely on 1 giving an expanded devices item and 2 a collapsed one.
        rs.m_TreeStatusDeviceTitle = deviceStatus;
        rs.m_TreeStatusScreenLayoutTitle = 1;
        EXPECT_TRUE(rs.Update());
        rs.Close();
        CRSSite q(&Db());
        // The id is read back by name, so a test must not add two sites of the same name.
        q.m_strFilter = "[Name] = ?";
        q.AddFilterParam(CString(name));
        EXPECT_TRUE(q.Open());
        int id = q.IsEOF() ? -1 : q.m_SiteID;
        q.Close();
        return id;
    }
    void AddSiteCamera(int site, int device, int number) {
        CRSSubSiteDevice rs(&Db());
        rs.m_strFilter = "[SubSiteDeviceID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_SiteID = site;
        rs.m_DeviceID = device;
        rs.m_CameraNumber = number;
        rs.m_CameraID = number;
        // Deliberately not the cache's name: a tree that took its captions from this row would
        // show it and fail the comparison.
        rs.m_DeviceName = "старое имя";
        rs.m_CameraName = "старое имя";
        rs.m_TreeStatusDevice = 1;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    int AddLayout(const char* name) {
        CRSScreenLayout rs(&Db());
        rs.m_strFilter = "[ScreenLayoutID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = _UserInfo.UserID;
        rs.m_Name = name;
        rs.m_ScreenType = 4;
        EXPECT_TRUE(rs.Update());
        rs.Close();
        CRSScreenLayout q(&Db());
        q.m_strFilter = "[Name] = ?";
        q.AddFilterParam(CString(name));
        EXPECT_TRUE(q.Open());
        int id = q.IsEOF() ? -1 : q.m_ScreenLayoutID;
        q.Close();
        return id;
    }
    void AddSiteLayout(int site, int layout) {
        CRSSubSiteScreenLayout rs(&Db());
        rs.m_strFilter = "[SubSiteScreenLayoutID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_SiteID = site;
        rs.m_ScreenLayoutID = layout;
        rs.m_ScreenLayoutName = "старое имя";
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // The tree as lines "depth:text", in order.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        Walk(pane_.m_tree.GetRootItem(), 0, out);
        return out;
    }
    // Each item is written before its children, and a null handle ends both the loop and the
    // recursion. The gate with its two cameras gives "2:Вход", "3:Ворота", "3:Проходная"; an empty
    // tree gives no lines.
    void Walk(HTREEITEM item, int depth, std::vector<std::string>& out) {
        for (; item; item = pane_.m_tree.GetNextSiblingItem(item)) {
            out.push_back(std::to_string(depth) + ":" + pane_.m_tree.GetItemText(item).GetString());
            Walk(pane_.m_tree.GetChildItem(item), depth + 1, out);
        }
    }
    int gate_ = 0, store_ = 0;
    RecordingWnd parent_;
    CDialogDockWindow1 pane_;
};

TEST_F(SiteTree, SitesDevicesCamerasAndLayoutsByTheCachesNames) {
    int site = AddSite("Офис", 1);
    AddSiteCamera(site, gate_, 1);
    AddSiteCamera(site, gate_, 2);
    AddSiteCamera(site, store_, 3);
    AddSiteCamera(site, gate_, 4);  // no such camera in the cache: left out
    int layout = AddLayout("Четыре");
    AddSiteLayout(site, layout);
    AddSiteLayout(site, layout + 100);  // a layout that is gone: its message, no item
    ASSERT_TRUE(App().ReloadUserSettings(TRUE, TRUE, FALSE));
    // Scripted after the reload and before the pane is created, so the message about the missing
    // layout has to come from building the tree.
    zyv::MessageBoxScript boxes;
    boxes.Expect("Custom Salvo нет в базе данных", IDOK);
    ASSERT_TRUE(pane_.CreatePane(&parent_));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0:Офис", "1:Устройства", "2:Вход", "3:Ворота", "3:Проходная",
                                                 "2:Склад", "3:Рампа", "1:Custom Salvo", "2:Четыре"}));
    EXPECT_TRUE(boxes.Done());
    EXPECT_EQ(pane_.m_tree.GetSelectedItem(), pane_.m_tree.GetRootItem());
    HTREEITEM devices = pane_.m_tree.GetChildItem(pane_.m_tree.GetRootItem());
    HTREEITEM gate = pane_.m_tree.GetChildItem(devices);
    // The captions are the items' identity: no item data.
    EXPECT_EQ(pane_.m_tree.GetItemData(gate), 0u);
    EXPECT_EQ(pane_.m_tree.GetItemData(pane_.m_tree.GetChildItem(gate)), 0u);
    EXPECT_TRUE(pane_.m_tree.GetItemState(devices, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(SiteTree, AnOperatorSeesOnlyHisGroupsCamerasAndARebuildFollowsTheCache) {
    int site = AddSite("Офис", 2);
    AddSiteCamera(site, gate_, 1);
    AddSiteCamera(site, gate_, 2);
    AddSiteCamera(site, store_, 3);
    ASSERT_TRUE(App().ReloadUserSettings(TRUE, TRUE, FALSE));
    ASSERT_TRUE(pane_.CreatePane(&parent_));
    // One site, one devices heading, two devices and three cameras make seven; a site without
    // layouts gets no layout heading.
    ASSERT_EQ(Lines().size(), 7u);
    HTREEITEM devices = pane_.m_tree.GetChildItem(pane_.m_tree.GetRootItem());
    EXPECT_FALSE(pane_.m_tree.GetItemState(devices, TVIS_EXPANDED) & TVIS_EXPANDED) << "left collapsed";
    // The group sees camera 2 of the gate only.
    _CameraAccess.clear();
    tagDeviceAccessInfo row{};
    row.DeviceID = gate_;
    row.FlagCount = 4;
    // Flags count from zero, so index 1 is camera 2; the initialiser left the others at 0.
    row.Flags[1] = 1;
    _CameraAccess.push_back(row);
    _UserInfo.UserGroupID = 7;
    // Set by hand so that the 0 expected below can only come from the refresh itself.
    pane_.m_bRebuilding = 1;
    pane_.RefreshSiteTree();
    EXPECT_EQ(pane_.m_bRebuilding, 0);
    // The store has no access row, so the whole device is missing, not just its camera.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0:Офис", "1:Устройства", "2:Вход", "3:Проходная"}));
    // The user record is a global that outlives the test, so the group is put back.
    _UserInfo.UserGroupID = 1;
}

}  // namespace
