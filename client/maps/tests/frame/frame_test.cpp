// Through the real main frame: "Диспетчер карты" opened with its command, a
// group of one layer added, and the manager closed with OK.
#include "../../../shell/tests/core/core_fixture.h"

#include <maps/DialogMapGroup.h>
#include <maps/DialogMapGroupManager.h>
#include <maps/MapsResource.h>

#include <shell/resource.h>
#include <zyvtest/ModalScript.h>

namespace {

using zyvtest::ModalScript;

void Press(CWnd& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, id, 0); }

class MapsThroughTheFrame : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        MSG quit;
        while (PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        coretest::App().FreeDeviceCache();
        coretest::App().FreeGroupRights();
        ASSERT_TRUE(coretest::App().ReloadUserSettings(FALSE, FALSE, FALSE));
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        coretest::App().m_pMainWnd = frame_;
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (frame_) {
            frame_->DestroyWindow();  // the frame deletes itself
            frame_ = nullptr;
            coretest::App().m_pMainWnd = nullptr;
            zyv::PumpUiEvents();
        }
        CoreTest::TearDown();
    }
    CMainFrame* frame_ = nullptr;
};

TEST_F(MapsThroughTheFrame, TheCommandOpensTheManagerThatStoresANewGroup) {
    ModalScript script;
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
        CQuickList::CListHitInfo hit{0, 0};
        dlg.SendMessage(WM_QUICKLIST_DBLCLK, 0, reinterpret_cast<LPARAM>(&hit));
        Press(dlg, IDOK);
    });
    script.On(CDialogLayerSettings::IDD, [&](CDialog& dlg) {
        dlg.SetDlgItemText(IDC_MG_NAME, "Первый");
        dlg.SendDlgItemMessage(IDC_ML_LAYOUT, CB_SETCURSEL, 1, 0);
        Press(dlg, IDOK);
    });
    frame_->SendMessage(WM_COMMAND, ID_MAP_MANAGER, 0);
    std::vector<tagMapGroupInfo> groups;
    ASSERT_TRUE(mapstore::LoadMapGroups(&Db(), 1, 1, groups));
    ASSERT_EQ(1u, groups.size());
    std::vector<tagMapGroupLayerInfo> layers;
    ASSERT_TRUE(mapstore::LoadGroupLayers(&Db(), groups[0].MapGroupID, layers));
    ASSERT_EQ(1u, layers.size());
    EXPECT_STREQ("Первый", layers[0].Name);
    EXPECT_EQ(2, layers[0].LayoutSize);
    EXPECT_EQ(1, layers[0].LastLayer);
}

}  // namespace
