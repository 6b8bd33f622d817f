// The wall fixture with one site: the site "Объект" lists six of the
// recorder's sixteen cameras, the sites pane shows it, and the operator's
// clicks and drags on the tree's items are played through the tree's window.
#pragma once

#include "wall_fixture.h"

#include <panes/DialogDockWindow1.h>
#include <panes/DialogDockWindowFavorite.h>
#include <panes/TreeCtrlSite.h>

#include <string>
#include <tuple>

namespace walltest {

// Writes a site and its camera rows to the database, loads them into the global _Sites and
// rebuilds the sites pane's tree from that, so tests start with a tree that matches the tables.
// Items are then looked up by caption at each call rather than held, which keeps the helpers
// usable after a rebuild. Rows added later, as by AddLayout, reach the tree only once the test
// reloads _Sites and calls RefreshSiteTree. Clicks and drags first find a matching point with the
// tree's hit test and then go to the tree's window.
class SiteTreeWallTest : public WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would run on a half-built frame.
        if (HasFatalFailure()) return;
        {
            CRSSite rs(&Db());
            rs.m_strFilter = "[SiteID] = 0";
            ASSERT_TRUE(rs.Open());
            rs.AddNew();
            rs.m_UserID = _UserInfo.UserID;
            rs.m_Name = "Объект";
            rs.m_TreeStatusSiteTitle = 1;
            rs.m_TreeStatusDeviceTitle = 1;
            rs.m_TreeStatusScreenLayoutTitle = 1;
            ASSERT_TRUE(rs.Update());
            rs.Close();
            // The new site's id is read back by its name through a second recordset; the camera
            // rows below need it as their m_SiteID.
            CRSSite q(&Db());
            q.m_strFilter = "[Name] = ?";
            q.AddFilterParam(CString("Объект"));
            ASSERT_TRUE(q.Open());
            ASSERT_FALSE(q.IsEOF());
            site_ = q.m_SiteID;
            q.Close();
        }
        for (int n = 1; n <= 6; ++n) {
            CRSSubSiteDevice rs(&Db());
            rs.m_strFilter = "[SubSiteDeviceID] = 0";
            ASSERT_TRUE(rs.Open());
            rs.AddNew();
            rs.m_SiteID = site_;
            rs.m_DeviceID = device_;
            rs.m_CameraNumber = n;
            rs.m_CameraID = n;
            rs.m_DeviceName = "NVR";
            rs.m_CameraName = ("Камера " + std::to_string(n)).c_str();
            rs.m_TreeStatusDevice = 1;
            ASSERT_TRUE(rs.Update());
            rs.Close();
        }
        // Cleared before loading so that the count of 1 speaks for this load alone.
        _Sites.clear();
        ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
        ASSERT_EQ(_Sites.size(), 1u);
        pane_ = frame_->GetSitesPane();
        ASSERT_NE(pane_, nullptr);
        ASSERT_TRUE(pane_->m_tree.GetSafeHwnd());
        pane_->RefreshSiteTree();
        frame_->SyncEventFilters();
        // Each caption must resolve here, because Mark() hands Item()'s result on without a null
        // check.
        for (int n = 1; n <= 6; ++n) ASSERT_NE(Item(n), nullptr) << n;
        ASSERT_NE(Device(), nullptr);
    }
    // GoogleTest runs this even when SetUp failed, so it relies on nothing SetUp created, not even
    // pane_.
    void TearDown() override {
        _Sites.clear();
        WallFrameTest::TearDown();
    }
    CTreeCtrlSite& Tree() { return pane_->m_tree; }
    // Goes by the original caption, so after a rename, or for a camera the site does not list, it
    // gives nullptr.
    HTREEITEM Item(int camera) {
        return Tree().FindCameraItem("Объект", "NVR", ("Камера " + std::to_string(camera)).c_str());
    }
    HTREEITEM Device() { return Tree().FindDeviceItem("Объект", "NVR"); }
    int Mark(int camera) { return Tree().GetStateImage(Item(camera)); }
    // Also expects the normal and the selected image to agree, since otherwise the icon would
    // change with selection.
    int DeviceImage() {
        int image = -1, selected = -1;
        Tree().GetItemImage(Device(), image, selected);
        EXPECT_EQ(image, selected);
        return image;
    }
    // Camera n playing on tile t, its item marked.
    void Show(int tile, int camera) {
        // A failed assertion leaves only Show(); the calling test carries on unless it checks for
        // a fatal failure.
        ASSERT_TRUE(frame_->OpenCameraOnTile(tile, device_, camera));
        ASSERT_TRUE(PumpUntil([&] { return Playing(tile) && Mark(camera) == 3; }))
            << "status " << Tile(tile)->m_nStatus << " mark " << Mark(camera);
    }

    // A screen layout of type 4 that the site lists, with the device's
    // cameras 1 .. cameras on tiles 0, 1, ...; its id, -1 when a row failed.
    int AddLayout(const char* name, int deviceID, int cameras) {
        // The name should be new to the table: the id is looked up by name and the first match is
        // taken. On a failure the rows already written are not removed here.
        int layout = -1;
        CRSScreenLayout rs(&Db());
        rs.m_strFilter = "[ScreenLayoutID] = 0";
        if (!rs.Open()) return -1;
        rs.AddNew();
        rs.m_UserID = _UserInfo.UserID;
        rs.m_Name = name;
        rs.m_ScreenType = 4;
        if (!rs.Update()) return -1;
        rs.Close();
        CRSScreenLayout q(&Db());
        q.m_strFilter = "[Name] = ?";
        q.AddFilterParam(CString(name));
        if (!q.Open() || q.IsEOF()) return -1;
        layout = q.m_ScreenLayoutID;
        q.Close();
        CRSSubSiteScreenLayout s(&Db());
        s.m_strFilter = "[SubSiteScreenLayoutID] = 0";
        if (!s.Open()) return -1;
        s.AddNew();
        s.m_SiteID = site_;
        s.m_ScreenLayoutID = layout;
        s.m_ScreenLayoutName = name;
        if (!s.Update()) return -1;
        s.Close();
        for (int n = 1; n <= cameras; ++n) {
            CRSSubScreenLayout e(&Db());
            e.m_strFilter = "[SubScreenLayoutID] = 0";
            if (!e.Open()) return -1;
            e.AddNew();
            e.m_ScreenLayoutID = layout;
            // Tiles count from 0 and cameras from 1, so camera 1 goes on tile 0 and camera 4 on
            // tile 3.
            e.m_ScreenNumber = n - 1;
            e.m_DeviceID = deviceID;
            e.m_DeviceName = "NVR";
            e.m_CameraID = n;
            e.m_CameraNumber = n;
            e.m_CameraName = ("Камера " + std::to_string(n)).c_str();
            if (!e.Update()) return -1;
            e.Close();
        }
        return layout;
    }
    // The operator's click on the item's state image (the point found by
    // the tree's own hit test).
    bool ClickStateImage(HTREEITEM item) { return ClickOn(item, TVHT_ONITEMSTATEICON); }
    bool ClickStateImage(CTreeCtrl& tree, HTREEITEM item) { return ClickOn(tree, item, TVHT_ONITEMSTATEICON); }
    // The operator's drag of the item's text to the point of the tile (its
    // centre, or its top left corner: the edge counts as inside).
    bool DragTo(HTREEITEM item, CWnd* tile, bool corner = false) { return DragTo(Tree(), item, tile, corner); }
    bool DragTo(CTreeCtrl& tree, HTREEITEM item, CWnd* tile, bool corner = false) {
        CRect r, target;
        if (!item || !tile || !tree.GetItemRect(item, &r, FALSE)) return false;
        tile->GetWindowRect(&target);
        CPoint to = corner ? target.TopLeft() : target.CenterPoint();
        // The drag is given in the tree's client coordinates, so a tile outside the tree may well
        // give negative or oversized values.
        tree.ScreenToClient(&to);
        const int y = (r.top + r.bottom) / 2;
        for (int x = r.left; x < r.right; ++x) {
            UINT flags = 0;
            // The point tested is the very point pressed, x + 4; with r.left at 0 the first try is
            // at 4.
            if (tree.HitTest(CPoint(x + 4, y), &flags) == item && (flags & TVHT_ONITEMLABEL))
                return zyv::DragInWindow(tree.GetSafeHwnd(), x + 4, y, to.x, to.y);
        }
        return false;
    }
    bool ClickOn(HTREEITEM item, UINT part) { return ClickOn(Tree(), item, part); }
    bool ClickOn(CTreeCtrl& tree, HTREEITEM item, UINT part) {
        CRect r;
        if (!item || !tree.GetItemRect(item, &r, FALSE)) return false;
        const int y = (r.top + r.bottom) / 2;
        for (int x = r.left; x < r.right; ++x) {
            UINT flags = 0;
            // One shared bit is enough, so part may combine several TVHT_ flags; if no point of
            // the row matches, nothing is clicked and the result is false.
            if (tree.HitTest(CPoint(x + 4, y), &flags) == item && (flags & part))
                return zyv::ClickWindow(tree.GetSafeHwnd(), x + 4, y);
        }
        return false;
    }

    // Stays -1 until SetUp has read the id back from the database.
    int site_ = -1;
    // Obtained from the frame and not deleted here.
    CDialogDockWindow1* pane_ = nullptr;
};

}  // namespace walltest
