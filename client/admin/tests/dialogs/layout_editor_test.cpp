// The layout editor on a fresh installation, driven as an operator would:
// cameras placed by clicks and a drag, tiles swapped, the division changed,
// the layout saved with its screens and site link; the command records the
// frame receives for the preview (grid 6), and the list that closes every
// preview connection on OK and Cancel.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutManager.h>

#include <mfc/msgbox.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/Pump.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Keeps what the editor sends the frame: single records and whole lists.
class Host : public CWallHost {
public:
    struct Sent {
        UINT message;
        std::vector<tagMonitorCommandInfo> records;  // a list's newest first
    };
    std::vector<Sent> sent;
    std::vector<std::pair<int, int>> moved;  // key, new tile
    LRESULT SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        Sent s{message, {}};
        if (message == WM_OPENMONITORS || message == WM_CLOSEMONITORS) {
            auto* node = reinterpret_cast<tagMonitorCommandNode*>(lParam);
            size_t n = 0;
            while (node) {
                s.records.push_back(node->info);
                tagMonitorCommandNode* older = node->pOlder;
                if (message == WM_CLOSEMONITORS) delete node;  // the frame's from the call on
                node = older;
                ++n;
            }
            EXPECT_EQ(n, static_cast<size_t>(wParam));
        } else {
            s.records.push_back(*reinterpret_cast<const tagMonitorCommandInfo*>(wParam));
        }
        sent.push_back(s);
        return 0;
    }
    void UpdateQueuedRequest(const tagMonitorCommandInfo* record, int newTile) override {
        moved.push_back({record->Key(), newTile});
    }
    std::vector<Sent> Of(UINT message) const {
        std::vector<Sent> r;
        for (const Sent& s : sent)
            if (s.message == message) r.push_back(s);
        return r;
    }
};

class LayoutEditor : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        AddModel(kRecorder, "NVR-8", 8);
        nvr_ = AddDevice("Демо NVR", kRecorder);
        for (int n = 1; n <= 8; ++n) AddCamera(nvr_, n, ("Камера " + std::to_string(n)).c_str());
        Db().ExecuteSQL("INSERT INTO [Site] ([UserID], [Name], [Description]) VALUES (1, 'Офис', '')");
        ASSERT_TRUE(coretest::App().ReloadUserSettings(FALSE, FALSE, FALSE));
        frame_ = new CMainFrame;
        _pMainFrame = frame_;
        SetWallHost(&host_);
        ASSERT_TRUE(manager_.Create(CDialogScreenLayoutManager::IDD, nullptr));
    }
    void TearDown() override {
        if (manager_.m_hWnd) manager_.DestroyWindow();
        SetWallHost(nullptr);
        delete frame_;
        _pMainFrame = nullptr;
        CoreTest::TearDown();
    }
    static void ClickCamera(CDialogAddScreenLayout& dlg, int device, int number) {
        CTreeCtrlScreenLayoutDVR& tree = dlg.Tree();
        HTREEITEM item = tree.FindCameraItem(device, number);
        ASSERT_NE(item, nullptr);
        tree.EnsureVisible(item);
        CRect r;
        ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
        tree.PressAt(r.CenterPoint());
        tree.ClickPressed();
    }
    // The camera number shown on each tile of the preview (0 for none).
    static std::vector<int> Tiles(CDialogAddScreenLayout& dlg, int count) {
        std::vector<int> r;
        for (int t = 0; t < count; ++t) {
            const tagMonitorConnectionInfo& info = dlg.Grid()->m_pMonitors[t]->m_info;
            r.push_back(info.lMonitorKey == -1 ? 0 : info.nCameraNumber);
        }
        return r;
    }
    int CountLinks(int layout) {
        CRSSubSiteScreenLayout rs(&Db());
        rs.m_strFilter.Format("[ScreenLayoutID] = %d", layout);
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        rs.Close();
        return n;
    }
    static constexpr int kRecorder = (1 << 11) | 1;
    int nvr_ = -1;
    CMainFrame* frame_ = nullptr;
    Host host_;
    CDialogScreenLayoutManager manager_;
};

TEST_F(LayoutEditor, CamerasPlacedByClickAndDragAreSavedOnTheirTilesAndEveryPreviewConnectionCloses) {
    zyvtest::ModalScript script;
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        EXPECT_EQ(manager_.m_pEditor, &dlg);
        CString title;
        dlg.GetWindowText(title);
        EXPECT_EQ(title, CString("Добавить Custom Salvo"));
        for (int n = 1; n <= 4; ++n) ClickCamera(dlg, nvr_, n);
        EXPECT_EQ(Tiles(dlg, 4), (std::vector<int>{1, 2, 3, 4}));
        const auto opens = host_.Of(WM_CONNECTMONITOR);
        ASSERT_EQ(opens.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const tagMonitorCommandInfo& c = opens[i].records[0];
            EXPECT_EQ(c.nType, 5);
            EXPECT_EQ(c.nSelector, 6);
            EXPECT_EQ(c.Block().nMonitorNumber, i);
            EXPECT_EQ(c.Block().nDeviceID, nvr_);
            EXPECT_STREQ(c.Block().DeviceInfo.Name, "Демо NVR");
        }
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 1)), 3u);
        // The frame reaches the preview's tiles as grid 6 through the manager.
        const int key1 = dlg.Grid()->m_pMonitors[1]->m_info.lMonitorKey;
        EXPECT_EQ(frame_->GridMonitor(GRID_LAYOUT_PREVIEW, 1), dlg.Grid()->m_pMonitors[1]);
        EXPECT_EQ(frame_->GridFindTile(GRID_LAYOUT_PREVIEW, key1), 1);
        EXPECT_TRUE(frame_->GridShowConnectionStatus(GRID_LAYOUT_PREVIEW, key1, TILE_STATUS_CONNECTED));
        EXPECT_EQ(dlg.Grid()->m_pMonitors[1]->m_nStatus, TILE_STATUS_CONNECTED);
        EXPECT_FALSE(frame_->GridShowConnectionStatus(GRID_LAYOUT_PREVIEW, 998, TILE_STATUS_CONNECTED));
        EXPECT_EQ(frame_->GridMonitor(GRID_MAIN, 1), nullptr);
        // The frame's marks for grid 6 reach the editor's tree: a lost
        // camera turns 5, a shown one 3 again; a camera off the tiles keeps 1.
        frame_->UpdateTreeCameraMarks(0, GRID_LAYOUT_PREVIEW, nvr_, 2);
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 2)), 5u);
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 1)), 3u);
        frame_->UpdateTreeCameraMarks(1, GRID_LAYOUT_PREVIEW, nvr_, 2);
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 2)), 3u);
        frame_->UpdateTreeCameraMarks(0, GRID_LAYOUT_PREVIEW, nvr_, -1);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, n)), 5u) << n;
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 7)), 1u);
        frame_->UpdateTreeCameraMarks(1, GRID_LAYOUT_PREVIEW, nvr_, -1);
        // A fifth click wraps to tile 0, whose camera goes back to the tree.
        ClickCamera(dlg, nvr_, 5);
        EXPECT_EQ(Tiles(dlg, 4), (std::vector<int>{5, 2, 3, 4}));
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 1)), 1u);
        ASSERT_EQ(host_.Of(WM_DISCONNECTMONITOR).size(), 1u);
        EXPECT_EQ(host_.Of(WM_DISCONNECTMONITOR)[0].records[0].nType, 32);
        // Camera 6 dragged onto tile 2 replaces camera 3 there.
        dlg.Tree().BeginDragOf(dlg.Tree().FindCameraItem(nvr_, 6));
        dlg.SendMessage(WM_MONITORDROP, 2, 0);
        EXPECT_EQ(Tiles(dlg, 4), (std::vector<int>{5, 2, 6, 4}));
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 3)), 1u);
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 6)), 3u);
        // The grid swaps tiles 0 and 3; the frame learns both moves.
        const int keyOn0 = dlg.Grid()->m_pMonitors[0]->m_info.lMonitorKey;
        const int keyOn3 = dlg.Grid()->m_pMonitors[3]->m_info.lMonitorKey;
        std::swap(dlg.Grid()->m_pMonitors[0], dlg.Grid()->m_pMonitors[3]);
        dlg.Grid()->m_pMonitors[0]->m_info.nMonitorNumber = 0;
        dlg.Grid()->m_pMonitors[3]->m_info.nMonitorNumber = 3;
        dlg.SendMessage(WM_MONITORSSWAPPED, 0, 3);
        EXPECT_EQ(host_.moved, (std::vector<std::pair<int, int>>{{keyOn0, 3}, {keyOn3, 0}}));
        // Nine screens, a name, and OK.
        dlg.SendMessage(WM_COMMAND, 1066, 0);
        EXPECT_EQ(dlg.Division(), 9);
        dlg.SetDlgItemText(IDC_SLE_NAME, "Вход O'Neil");
        if (const char* keep = std::getenv("ZYV_LAYOUT_EDITOR_PNG")) {
            dlg.ShowWindow(SW_SHOW);
            zyv::PumpUiEvents();
            EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
        }
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    manager_.OnAdd();
    EXPECT_EQ(frame_->GridMonitor(GRID_LAYOUT_PREVIEW, 1), nullptr) << "the editor is gone";
    ASSERT_EQ(manager_.Layouts.size(), 1u);
    const admin::tagScreenLayoutInfo l = manager_.Layouts[0];
    EXPECT_STREQ(l.Name, "Вход O'Neil");
    EXPECT_EQ(l.ScreenType, 9);
    EXPECT_EQ(manager_.m_pEditor, nullptr);
    // The stored screens are the tiles: camera 4 on 0, 2 on 1, 6 on 2, 5 on 3.
    std::vector<admin::tagSubScreenLayoutInfo> screens;
    ASSERT_EQ(admin::LoadScreenRows(Db(), l.ScreenLayoutID, _DeviceCache, screens), admin::StoreResult::Stored);
    std::vector<std::pair<int, int>> stored;
    for (const auto& s : screens) stored.push_back({s.ScreenNumber, s.CameraNumber});
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{0, 4}, {1, 2}, {2, 6}, {3, 5}}));
    EXPECT_EQ(CountLinks(l.ScreenLayoutID), 1);
    // OK closed the four remaining preview connections in one list.
    const auto closes = host_.Of(WM_CLOSEMONITORS);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].records.size(), 4u);
    for (const auto& c : closes[0].records) EXPECT_EQ(c.nType, 32);

    // Edit reopens the four cameras in one list and Cancel closes them again.
    host_.sent.clear();
    manager_.Selected = 0;
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        EXPECT_EQ(Tiles(dlg, 4), (std::vector<int>{4, 2, 6, 5}));
        EXPECT_EQ(dlg.Division(), 9);
        EXPECT_FALSE(dlg.GetDlgItem(IDC_SLE_SITE)->IsWindowVisible());
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    manager_.OnEdit();
    const auto reopened = host_.Of(WM_OPENMONITORS);
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].records.size(), 4u);
    EXPECT_TRUE(host_.Of(WM_CONNECTMONITOR).empty());
    ASSERT_EQ(host_.Of(WM_CLOSEMONITORS).size(), 1u);
    EXPECT_EQ(host_.Of(WM_CLOSEMONITORS)[0].records.size(), 4u);
}

TEST_F(LayoutEditor, ALayoutWithoutACameraInsideItsDivisionIsRefusedAndTheDialogStays) {
    zyvtest::ModalScript script;
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        dlg.SetDlgItemText(IDC_SLE_NAME, "Пусто");
        boxes_->Expect("Выберите камеру.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        // A camera on tile 5 of nine screens, then four screens: it is hidden.
        dlg.SendMessage(WM_COMMAND, 1066, 0);
        dlg.Grid()->m_nSelected = 5;
        ClickCamera(dlg, nvr_, 1);
        dlg.SendMessage(WM_COMMAND, 1063, 0);
        EXPECT_EQ(dlg.Tree().GetMark(dlg.Tree().FindCameraItem(nvr_, 1)), 4u);
        boxes_->Expect("Выберите камеру.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        // Still open: the preview connection stands.
        EXPECT_EQ(dlg.Connections().size(), 1u);
        dlg.SetDlgItemText(IDC_SLE_NAME, "");
        boxes_->Expect("Введите имя схемы экрана.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    manager_.OnAdd();
    EXPECT_TRUE(manager_.Layouts.empty());
    CRSScreenLayout rs(&Db());
    rs.Open();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    ASSERT_EQ(host_.Of(WM_CLOSEMONITORS).size(), 1u);
    EXPECT_EQ(host_.Of(WM_CLOSEMONITORS)[0].records.size(), 1u);
}

// While the editor is open the frame's calls of grid 6 reach it: a
// recorder's new camera name renames the camera's item (when a site of the
// user lists it), the device item shows whether its recorder is connected,
// the speaker mark follows the confirmed audio on a visible tile, and a
// tile's error status marks its camera 5. The tree's pictures, rows and
// tips are the site trees'.
TEST_F(LayoutEditor, TheFramesCallsForThePreviewReachTheEditorsTreeAndTiles) {
    for (int n = 1; n <= 2; ++n) {
        CRSSubSiteDevice rs(&Db());
        rs.m_strFilter = "[SubSiteDeviceID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_SiteID = 1;
        rs.m_DeviceID = nvr_;
        rs.m_CameraNumber = n;
        rs.m_CameraID = n;
        rs.m_DeviceName = "Демо NVR";
        rs.m_CameraName = ("Камера " + std::to_string(n)).c_str();
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    ASSERT_EQ(_Sites.size(), 1u);
    zyvtest::ModalScript script;
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        CTreeCtrlScreenLayoutDVR& tree = dlg.Tree();
        EXPECT_EQ(tree.GetItemHeight(), 18);
        ASSERT_NE(tree.GetImageList(TVSIL_NORMAL), nullptr);
        EXPECT_GE(tree.GetImageList(TVSIL_NORMAL)->GetImageCount(), 9);
        EXPECT_EQ(tree.GetImageList(TVSIL_STATE)->GetImageCount(), 6);
        HTREEITEM device = tree.FindDeviceItem(nvr_);
        auto image = [&] {
            int normal = -1, selected = -1;
            tree.GetItemImage(device, normal, selected);
            EXPECT_EQ(normal, selected);
            return normal;
        };
        EXPECT_EQ(image(), 2) << "a recorder: model kind 1";
        // The device's connected and offline pictures, through the frame.
        frame_->SetDeviceConnectedIcon(0, nvr_, -1);
        EXPECT_EQ(image(), 6);
        frame_->SetDeviceConnectedIcon(1, nvr_, -1);
        EXPECT_EQ(image(), 5);
        frame_->SetDeviceConnectedIcon(0, nvr_ + 1, -1);
        EXPECT_EQ(image(), 5) << "another device";

        // A new name for camera 2 (in the site) and camera 7 (in none).
        HTREEITEM two = tree.FindCameraItem(nvr_, 2), seven = tree.FindCameraItem(nvr_, 7);
        frame_->RenameCamera(nvr_, 2, "Камера 2", "Ворота");
        frame_->RenameCamera(nvr_, 7, "Камера 7", "Склад");
        EXPECT_EQ(tree.GetItemText(two), CString("Ворота"));
        EXPECT_EQ(tree.GetItemText(seven), CString("Камера 7")) << "no site lists it";
        EXPECT_STREQ(FindCachedDevice(nvr_)->CameraName[1], "Ворота");
        EXPECT_STREQ(FindCachedDevice(nvr_)->CameraName[6], "Склад");
        for (const tagSiteDevice& cam : _Sites[0].Devices)
            EXPECT_STREQ(cam.CameraName, cam.CameraNumber == 2 ? "Ворота" : "Камера 1");
        EXPECT_EQ(CountRows<CRSCamera>("[Name] = 'Ворота'"), 1);
        EXPECT_EQ(CountRows<CRSSubSiteDevice>("[CameraName] = 'Ворота'"), 1);
        EXPECT_EQ(tree.FindCameraItem(nvr_, 2), two) << "the item still carries its camera";

        // The speaker mark of a visible tile only.
        ClickCamera(dlg, nvr_, 1);
        dlg.Grid()->m_nSelected = 5;
        dlg.SendMessage(WM_COMMAND, 1066, 0);  // nine screens
        ClickCamera(dlg, nvr_, 3);
        const int onZero = dlg.Grid()->m_pMonitors[0]->m_info.lMonitorKey;
        const int onFive = dlg.Grid()->m_pMonitors[5]->m_info.lMonitorKey;
        dlg.SendMessage(WM_COMMAND, 1063, 0);  // four: tile 5 hidden
        dlg.SetAudioMark(onZero, TRUE);
        dlg.SetAudioMark(onFive, TRUE);
        EXPECT_TRUE(dlg.Grid()->m_pMonitors[0]->m_bSpeakerOn);
        EXPECT_FALSE(dlg.Grid()->m_pMonitors[5]->m_bSpeakerOn);
        dlg.SetAudioMark(onZero, FALSE);
        EXPECT_FALSE(dlg.Grid()->m_pMonitors[0]->m_bSpeakerOn);

        // A tile's error status reaches the frame, which marks the camera 5.
        struct Marks : CWallHost {
            CMainFrame* frame = nullptr;
            void UpdateTreeCameraMarks(int set, int grid, int device, int camera) override {
                frame->UpdateTreeCameraMarks(set, grid, device, camera);
            }
        } marks;
        marks.frame = frame_;
        SetWallHost(&marks);
        dlg.Grid()->m_pMonitors[0]->SetStatus(TILE_STATUS_CONNECTION_LOST);
        EXPECT_TRUE(zyvtest::PumpMessagesUntil(
            [&] { return tree.GetMark(tree.FindCameraItem(nvr_, 1)) == 5u; }, 1200));
        SetWallHost(&host_);
        EXPECT_EQ(tree.GetMark(tree.FindCameraItem(nvr_, 1)), 5u);
        EXPECT_EQ(tree.GetMark(tree.FindCameraItem(nvr_, 3)), 4u);
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    manager_.OnAdd();
    _Sites.clear();
}

}  // namespace
