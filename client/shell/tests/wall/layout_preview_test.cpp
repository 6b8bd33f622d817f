// The screen layout editor on the real frame against the simulated NVR:
// the operator opens "Custom Salvo менеджер", adds a layout by clicking four
// cameras (the preview tiles play through the frame's device table),
// dragging a fifth onto tile 2 and swapping tiles 0 and 3, goes from 4 to
// 9 screens, sees a camera whose stream failed marked 5, and saves. The
// sites pane then lists the layout under its site, and a click on it puts
// the cameras on the wall, playing. Edit reopens them on the preview; OK
// and Cancel leave no preview connection in the frame.
#include "site_fixture.h"

#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutManager.h>
#include <admin/ScreenLayoutStore.h>

#include <mfc/cursor.h>
#include <mfc/winuser.h>
#include <zyvtest/ModalScript.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

class LayoutPreviewTest : public walltest::SiteTreeWallTest {
protected:
    // The frame's requests for the preview's tiles (grid 6), over every device.
    int PreviewRequests() {
        int n = 0;
        for (const tagDeviceEntry& d : frame_->m_vDeviceEntries)
            for (tagMonitorRequestNode* node : RequestsOf(d))
                if (node->info.nSelector == GRID_LAYOUT_PREVIEW) ++n;
        return n;
    }
    static CWndMonitor* PreviewTile(CDialogAddScreenLayout& dlg, int t) { return dlg.Grid()->m_pMonitors[t]; }
    // The preview tile plays: live, with a picture drawn.
    static bool PreviewPlaying(CDialogAddScreenLayout& dlg, int t) {
        CWndMonitor* tile = PreviewTile(dlg, t);
        if (!tile || tile->m_nStatus != 17 || !tile->m_bLive || !tile->GetVideoRender()) return false;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        return tile->GetVideoRender()->CopyDrawn(px, w, h) && w > 0;
    }
    // The camera number on each of the first tiles of the preview (0 for none).
    static std::vector<int> PreviewCameras(CDialogAddScreenLayout& dlg, int count) {
        std::vector<int> r;
        for (int t = 0; t < count; ++t) {
            const tagMonitorConnectionInfo& info = PreviewTile(dlg, t)->m_info;
            r.push_back(info.lMonitorKey == -1 ? 0 : info.nCameraNumber);
        }
        return r;
    }
    static UINT PreviewMark(CDialogAddScreenLayout& dlg, int camera, int device) {
        return dlg.Tree().GetMark(dlg.Tree().FindCameraItem(device, camera));
    }
    bool ClickPreviewCamera(CDialogAddScreenLayout& dlg, int camera) {
        HTREEITEM item = dlg.Tree().FindCameraItem(device_, camera);
        if (!item) return false;
        dlg.Tree().EnsureVisible(item);
        zyv::PumpUiEvents();
        return ClickStateImage(dlg.Tree(), item);
    }
};

TEST_F(LayoutPreviewTest, ALayoutComposedOnTheLivePreviewIsSavedAndPlaysOnTheWall) {
    zyvtest::ModalScript script;
    bool edited = false;
    script.On(IDD_SCREENLAYOUT_MANAGER, [&](CDialog& manager) {
        ASSERT_EQ(frame_->m_pScreenLayoutManager, &manager);
        manager.SendMessage(WM_COMMAND, IDC_SLM_ADD, 0);
        manager.SendMessage(WM_COMMAND, IDOK, 0);
    });
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        ASSERT_EQ(frame_->GetLayoutEditor(), &dlg);
        // Four cameras clicked: tiles 0 to 3, each playing through the frame.
        for (int n = 1; n <= 4; ++n) ASSERT_TRUE(ClickPreviewCamera(dlg, n)) << n;
        EXPECT_EQ(PreviewCameras(dlg, 4), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(PreviewRequests(), 4);
        ASSERT_TRUE(PumpUntil([&] {
            for (int t = 0; t < 4; ++t)
                if (!PreviewPlaying(dlg, t)) return false;
            return true;
        })) << "statuses " << PreviewTile(dlg, 0)->m_nStatus << " " << PreviewTile(dlg, 1)->m_nStatus << " "
            << PreviewTile(dlg, 2)->m_nStatus << " " << PreviewTile(dlg, 3)->m_nStatus;
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(PreviewMark(dlg, n, device_), 3u) << n;
        EXPECT_EQ(Tile(0)->m_info.lMonitorKey, -1) << "the wall itself shows nothing";

        // A fifth dragged onto tile 2 replaces camera 3 there.
        HTREEITEM fifth = dlg.Tree().FindCameraItem(device_, 5);
        dlg.Tree().EnsureVisible(fifth);
        zyv::PumpUiEvents();
        ASSERT_TRUE(DragTo(dlg.Tree(), fifth, PreviewTile(dlg, 2)));
        EXPECT_EQ(PreviewCameras(dlg, 4), (std::vector<int>{1, 2, 5, 4}));
        EXPECT_EQ(PreviewMark(dlg, 3, device_), 1u);
        EXPECT_EQ(::GetCursor(), dlg.Tree().ArrowCursor()) << "the release gives the arrow back";
        ASSERT_TRUE(PumpUntil([&] { return PreviewPlaying(dlg, 2); })) << PreviewTile(dlg, 2)->m_nStatus;
        EXPECT_EQ(PreviewRequests(), 4);

        // Tile 0 dragged onto tile 3: the two cameras change places, the
        // frame's requests follow.
        {
            CRect from, to;
            PreviewTile(dlg, 0)->GetWindowRect(&from);
            PreviewTile(dlg, 3)->GetWindowRect(&to);
            const CPoint a = from.CenterPoint(), b = to.CenterPoint();
            ASSERT_TRUE(zyv::DragInWindow(PreviewTile(dlg, 0)->GetSafeHwnd(), a.x - from.left, a.y - from.top,
                                          b.x - from.left, b.y - from.top));
        }
        EXPECT_EQ(PreviewCameras(dlg, 4), (std::vector<int>{4, 2, 5, 1}));
        for (const tagDeviceEntry& e : frame_->m_vDeviceEntries)
            for (tagMonitorRequestNode* node : RequestsOf(e))
                if (node->info.nSelector == GRID_LAYOUT_PREVIEW)
                    EXPECT_EQ(PreviewTile(dlg, node->info.Block().nMonitorNumber)->m_info.lMonitorKey, node->info.Key())
                        << "camera " << node->info.Block().nCameraNumber;

        // Nine screens; the stream of camera 2 fails: its mark turns 5.
        dlg.SendMessage(WM_COMMAND, IDC_SLE_DIVISION_FIRST + 3, 0);
        EXPECT_EQ(dlg.Division(), 9);
        PreviewTile(dlg, 1)->OnDisconnect(static_cast<ZYV_RESULT>(0x80000001u));
        ASSERT_TRUE(PumpUntil([&] { return PreviewMark(dlg, 2, device_) == 5; })) << PreviewMark(dlg, 2, device_);
        EXPECT_EQ(PreviewMark(dlg, 4, device_), 3u);

        if (const char* keep = std::getenv("ZYV_LAYOUT_PREVIEW_PNG")) {
            zyv::PumpUiEvents();
            EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
        }
        dlg.SetDlgItemText(IDC_SLE_NAME, "Периметр");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(PreviewRequests(), 0) << "OK closes every preview connection";
    });
    _UserGroupInfo.SetupViewSet = 1;  // the administrators' group may set layouts up
    ASSERT_TRUE(frame_->HasCommandRight(ID_SCREENLAYOUT_MANAGER));
    frame_->SendMessage(WM_COMMAND, ID_SCREENLAYOUT_MANAGER, 0);
    EXPECT_EQ(frame_->m_pScreenLayoutManager, nullptr);
    EXPECT_EQ(PreviewRequests(), 0);
    EXPECT_EQ(frame_->m_vDeviceEntries.size(), 1u) << "the device table holds the recorder once";

    // The rows: the layout of nine screens with the four tiles' cameras.
    std::vector<admin::tagScreenLayoutInfo> layouts;
    ASSERT_TRUE(admin::LoadScreenLayouts(Db(), _UserInfo.UserID, layouts));
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_STREQ(layouts[0].Name, "Периметр");
    EXPECT_EQ(layouts[0].ScreenType, 9);
    std::vector<admin::tagSubScreenLayoutInfo> screens;
    ASSERT_EQ(admin::LoadScreenRows(Db(), layouts[0].ScreenLayoutID, _DeviceCache, screens),
              admin::StoreResult::Stored);
    std::vector<std::pair<int, int>> stored;
    for (const auto& s : screens) stored.push_back({s.ScreenNumber, s.CameraNumber});
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{0, 4}, {1, 2}, {2, 5}, {3, 1}}));

    // The sites pane lists it under the site; a click puts it on the wall.
    HTREEITEM item = Tree().FindScreenLayoutItem("Объект", "Периметр");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(ClickStateImage(item));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && Playing(1) && Playing(2) && Playing(3); }))
        << Tile(0)->m_nStatus << " " << Tile(1)->m_nStatus << " " << Tile(2)->m_nStatus << " " << Tile(3)->m_nStatus;
    EXPECT_EQ(Tile(0)->m_info.nCameraNumber, 4);
    EXPECT_EQ(Tile(3)->m_info.nCameraNumber, 1);
    ExpectPicture(0);

    // Edit (once the operator agrees to stop the wall) reopens the four
    // cameras in one list on the preview; Cancel closes them.
    boxes_->Expect("Во время настройки наблюдение живого видео и звука не возможно. Продолжить?", IDOK);
    script.On(IDD_SCREENLAYOUT_MANAGER, [&](CDialog& d) {
        auto& manager = static_cast<CDialogScreenLayoutManager&>(d);
        manager.Selected = 0;
        manager.SendMessage(WM_COMMAND, IDC_SLM_EDIT, 0);
        manager.SendMessage(WM_COMMAND, IDOK, 0);
    });
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        edited = true;
        EXPECT_EQ(PreviewCameras(dlg, 4), (std::vector<int>{4, 2, 5, 1}));
        EXPECT_EQ(PreviewRequests(), 4);
        ASSERT_TRUE(PumpUntil([&] { return PreviewPlaying(dlg, 0) && PreviewPlaying(dlg, 3); }));
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(PreviewRequests(), 0) << "Cancel closes every preview connection";
    });
    frame_->SendMessage(WM_COMMAND, ID_SCREENLAYOUT_MANAGER, 0);
    EXPECT_TRUE(edited);
    EXPECT_EQ(PreviewRequests(), 0);
    EXPECT_EQ(frame_->m_vDeviceEntries.size(), 1u);
}

}  // namespace
