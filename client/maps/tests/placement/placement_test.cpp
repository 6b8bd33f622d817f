// Placing components through the map manager's component settings, as an
// administrator would: cameras, a sensor input and a relay output inserted on
// a picture, a linking spot to the child layer's map, a drag, a turn, the
// details, a delete; what a user outside group 1 is offered.
#include "MapsFixture.h"

#include <maps/DialogMapComponents.h>
#include <maps/WndMap.h>
#include <maps/WndMapManager.h>

#include <mappicture/DialogComponentDetail.h>

namespace {

using namespace mapstest;
using zyvtest::ModalScript;

// Drives the component settings with mouse messages and button presses, then checks both the
// stored rows and the canvas. The Placement fixture stores two devices, their cameras and a
// two-layer group with three pictures, and selects that group in the manager. Its tests script the
// modal dialogs first and press the components button last, since the handlers run inside that
// press. Handlers for the same dialog serve its openings in the order they were added, and a
// message box is announced in boxes_ before the press that raises it.
void ClickScreen(CWndMapManager& grid, int screen, int x = 3, int y = 3) {
    grid.Map(screen)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    grid.Map(screen)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Every row below the roots of a tree-list, by its first column.
CTreeListItem* Row(CTreeListCtrl& list, const char* text) {
    // Looks only at direct children of the roots, so the text of a root itself is never matched.
    for (CTreeListItem* root = list.GetRootItem(); root; root = list.GetNextSiblingItem(root))
        for (CTreeListItem* row = list.GetChildItem(root); row; row = list.GetNextSiblingItem(row))
            if (list.GetItemText(row, 0) == text) return row;
    // Null tells the caller that the row is not offered, which one test expects for the camera
    // that was not stored.
    return nullptr;
}
// Collects the texts root by root in list order, so rows under the first root come first; the
// camera checks depend on this.
std::vector<std::string> Column(CTreeListCtrl& list, int column) {
    std::vector<std::string> out;
    for (CTreeListItem* root = list.GetRootItem(); root; root = list.GetNextSiblingItem(root))
        for (CTreeListItem* row = list.GetChildItem(root); row; row = list.GetNextSiblingItem(row))
            out.push_back(list.GetItemText(row, column).GetString());
    return out;
}

class Placement : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        // A failed ASSERT in the base SetUp ends only that function, so the failure is checked
        // before anything is stored.
        if (HasFatalFailure()) return;
        // 100 is the model id that both devices below refer to.
        AddModel(100, "NVR", 4, 2, 1);
        nvr1_ = AddDevice("NVR-1", 100);
        nvr2_ = AddDevice("NVR-2", 100);
        for (int n = 1; n <= 4; ++n) {
            AddCamera(nvr1_, n, ("Вход " + std::to_string(n)).c_str());
            // The second device gets no camera 3, which leaves 4 + 3 = 7 camera rows and a gap in
            // its numbers.
            if (n != 3) AddCamera(nvr2_, n, ("Двор " + std::to_string(n)).c_str());
        }
        // Layout size 2 shows 2 x 2 = 4 screens and size 1 shows one, as the tests check with
        // GetShownCount.
        layers_ = AddGroup("Здание", {2, 1}, &group_);
        ASSERT_EQ(2u, layers_.size());
        plan_ = AddImage(layers_[0].MapGroupLayerID, 0, "Этаж 1", MakePicture("floor.jpg", 160, 120));
        AddImage(layers_[0].MapGroupLayerID, 1, "Этаж 1б", MakePicture("floor2.bmp", 80, 60));
        // This picture is on the second layer, which makes it the target a linking spot on the
        // first layer can point to.
        child_ = AddImage(layers_[1].MapGroupLayerID, 0, "Склад", MakePicture("store.jpg", 120, 90));
        ASSERT_TRUE(manager_.Create(CDialogMapGroupManager::IDD, nullptr));
        manager_.ShowWindow(SW_SHOW);
        CQuickList::CListHitInfo hit{0, 0};
        // The list's click notification is sent directly, with the hit naming the first row.
        // Selecting the group is what makes the components button usable.
        manager_.SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
        ASSERT_EQ(CString("Здание"), manager_.SelectedName);
        ASSERT_TRUE(Enabled(manager_, IDC_MGM_COMPONENTS));
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so the window may not exist. It is
        // destroyed before the base class takes its part down.
        if (manager_.m_hWnd) manager_.DestroyWindow();
        MapsTest::TearDown();
    }
    // Turns a device and camera number into the CameraID the database gave, which is what placed
    // components store. Returns -1 when there is no such row.
    LONG CameraId(int device, int number) {
        CString f;
        f.Format("[DeviceID] = %d AND [CameraNumber] = %d", device, number);
        CRSCamera rs(&Db());
        rs.m_strFilter = f;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(rs.Open());
        const LONG id = rs.IsEOF() ? -1 : rs.m_CameraID;
        rs.Close();
        return id;
    }
    // Chooses the rows with these texts in the component list and presses OK.
    static ModalScript::Step Choose(std::vector<std::string> rows, bool closes = true) {
        // The step runs long after Choose has returned, so it captures the row texts by value;
        // references to the parameters would dangle.
        return [=](CDialog& d) {
            auto& dlg = static_cast<CDialogImportComponents&>(d);
            for (const std::string& r : rows) {
                CTreeListItem* row = Row(dlg.List(), r.c_str());
                ASSERT_NE(nullptr, row) << r;
                // The rows are marked one after another without clearing the earlier ones, so a
                // single OK covers them all.
                dlg.List().SetItemState(row, TLIS_SELECTED);
            }
            Press(dlg, IDOK);
            // With closes set to false the step expects OK to be refused, and the caller then has
            // to close the dialog itself.
            EXPECT_EQ(!closes, Open(dlg));
        };
    }
    CDialogMapGroupManager manager_;
    int nvr1_ = 0, nvr2_ = 0;
    LONG group_ = 0, plan_ = 0, child_ = 0;
    std::vector<tagMapGroupLayerInfo> layers_;
};

// The settings handler carries the whole session and the other handlers answer the dialogs it
// opens. The component list and the spot dialog are each opened twice, so each has two handlers:
// one that places and one that is refused.
TEST_F(Placement, ComponentsAndASpotArePlacedDraggedTurnedAndDeleted) {
    ModalScript script;
    script.On(CDialogMapComponentsSetting::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapComponentsSetting&>(d);
        CWndMapManager& grid = dlg.Grid();
        EXPECT_EQ(4, grid.GetShownCount());
        EXPECT_EQ(CString("Этаж 1"), Text(dlg, IDC_MCS_MAP_NAME));
        EXPECT_TRUE(Enabled(dlg, IDC_MCS_INSERT));
        EXPECT_TRUE(Enabled(dlg, IDC_MCS_HYPERLINK));
        EXPECT_FALSE(Enabled(dlg, IDC_MCS_SELECT));  // no place on the picture yet
        // A screen without picture: every component button off.
        ClickScreen(grid, 2);
        for (UINT id : {IDC_MCS_INSERT, IDC_MCS_HYPERLINK, IDC_MCS_DELETE, IDC_MCS_ROTATE, IDC_MCS_DETAILS, IDC_MCS_SELECT})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        Press(dlg, IDC_MCS_INSERT);  // nothing: no picture there
        ClickScreen(grid, 0);

        Press(dlg, IDC_MCS_INSERT);
        std::vector<tagMapDeviceComponentInfo> rows = DeviceRows();
        ASSERT_EQ(4u, rows.size());
        const LONG place = rows[0].MapComponentsID;
        EXPECT_LT(place, 30000) << "the stored place's id, not the provisional one";
        // One insert makes one place shared by all four chosen rows, and ComponentsNumber counts
        // them from 1 to 4 within it.
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(place, rows[i].MapComponentsID);
            EXPECT_EQ(static_cast<int>(i) + 1, rows[i].ComponentsNumber);
        }
        EXPECT_STREQ("CA-2", rows[1].Abbreviation);
        EXPECT_EQ(CameraId(nvr1_, 2), rows[1].ComponentsID);
        // The list shows the device name in front, as in "NVR-1. Вход 2"; the row stores the
        // component's own name alone.
        EXPECT_STREQ("Вход 2", rows[1].ComponentsName);
        EXPECT_STREQ("SI-2", rows[2].Abbreviation);
        EXPECT_STREQ("Вход датчика 2", rows[2].ComponentsName);
        // ComponentsNumber2 is the input's number on its device: this row is the third component
        // of the place but sensor input 2.
        EXPECT_EQ(2, rows[2].ComponentsNumber2);
        EXPECT_STREQ("RO-1", rows[3].Abbreviation);
        EXPECT_EQ(3, rows[3].ComponentsType);
        EXPECT_EQ(4u, grid.Map(0)->m_devices.size());
        EXPECT_TRUE(grid.Map(1)->m_devices.empty());
        EXPECT_TRUE(Enabled(dlg, IDC_MCS_SELECT));
        EXPECT_EQ(8, dlg.List().GetCount()) << "four roots and four rows";

        // Placed components come back marked; choosing one keeps the dialog open.
        Press(dlg, IDC_MCS_INSERT);
        EXPECT_EQ(4u, DeviceRows().size());

        Press(dlg, IDC_MCS_HYPERLINK);
        // The first press stores the spot. The second finds the picture already linked and is
        // cancelled, so one link row is expected.
        Press(dlg, IDC_MCS_HYPERLINK);
        std::vector<tagMapLinkComponentInfo> links = LinkRows();
        ASSERT_EQ(1u, links.size());
        EXPECT_STREQ("Вход на склад", links[0].Name);
        EXPECT_STREQ("LS-1", links[0].Abbreviation);
        EXPECT_EQ(child_, links[0].SpotChildMapImageID);
        EXPECT_EQ(layers_[1].MapGroupLayerID, links[0].SpotChildMapGroupLayerID);
        EXPECT_EQ(2, links[0].SpotChildMapGroupLayerNumber);
        EXPECT_EQ(-1, links[0].SpotParentMapImageID);

        // A drag (select mode off): every symbol starts at (0, 0), the spot first.
        CWndMap* map = grid.Map(0);
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ASSERT_NE(nullptr, map->m_pSelectedLink);
        // The drop point is half the client area, whatever size the window has, so the position is
        // checked only against a lower bound.
        map->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(map->m_nClientWidth / 2, map->m_nClientHeight / 2));
        map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(map->m_nClientWidth / 2, map->m_nClientHeight / 2));
        // The rows are read while the dialog is still open: letting go of the button stores the
        // position without waiting for OK.
        links = LinkRows();
        ASSERT_EQ(1u, links.size());
        EXPECT_GT(links[0].PositionX, 40);
        EXPECT_GT(links[0].PositionY, 40);
        EXPECT_STREQ("Вход на склад", links[0].Name);
        EXPECT_EQ(1u, map->m_links.size()) << "the canvas shows the spot read again";
        EXPECT_TRUE(grid.Map(1)->m_links.empty());

        // Select mode: the first camera is turned, the relay cannot be.
        Press(dlg, IDC_MCS_SELECT);
        EXPECT_TRUE(Enabled(dlg, IDC_MCS_ROTATE));
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        // The spot has been dragged away from the corner, so the same point now hits the first
        // device symbol.
        ASSERT_NE(nullptr, map->m_pSelectedDevice);
        EXPECT_STREQ("CA-1", map->m_pSelectedDevice->Abbreviation);
        Press(dlg, IDC_MCS_ROTATE);
        // The scripted dialog turns by one step of 45 degrees, so Rotate goes from 0 to 1.
        EXPECT_EQ(1, DeviceRows()[0].Rotate);
        Press(dlg, IDC_MCS_DETAILS);
        // The relay: drag it away first (select mode off), then select and turn.
        Press(dlg, IDC_MCS_SELECT);
        EXPECT_FALSE(Enabled(dlg, IDC_MCS_ROTATE));
        // The symbol caught here is the first camera, still at its starting point. Moving it away
        // uncovers CA-2, which the next click at the same point selects.
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ASSERT_NE(nullptr, map->m_pSelectedDevice);
        map->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 60));
        map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
        Press(dlg, IDC_MCS_SELECT);
        rows = DeviceRows();
        const tagMapDeviceComponentInfo moved = rows[0];
        EXPECT_GT(moved.PositionX, 0) << "the first camera was dragged";
        EXPECT_EQ(1, moved.Rotate) << "a move rewrites the row but keeps the turn";
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_NE(nullptr, map->m_pSelectedDevice);
        // The text is copied out because it is needed after the delete, when the selected symbol
        // can no longer be relied on.
        const std::string second = map->m_pSelectedDevice->Abbreviation;
        EXPECT_EQ("CA-2", second);
        boxes_->Expect("Компонент будет удален. Продолжить?", IDOK);
        Press(dlg, IDC_MCS_DELETE);
        rows = DeviceRows();
        ASSERT_EQ(3u, rows.size());
        for (const auto& r : rows) EXPECT_NE(second, r.Abbreviation);
        // The delete also cleared the selection, so a second press asks for a component instead of
        // asking to confirm.
        boxes_->Expect("Выберите компонент.", IDOK);
        Press(dlg, IDC_MCS_DELETE);
        GrabIfAsked(dlg, "ZYV_MAPCOMPONENTS_PNG");
        Press(dlg, IDOK);
    });
    // Answers the first opening, when nothing is placed: checks which cameras are offered, then
    // chooses two cameras, a sensor input and a relay output.
    script.On(CDialogImportComponents::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportComponents&>(d);
        // Two devices of four cameras, one without its third Camera row.
        const std::vector<std::string> abbreviations = Column(dlg.List(), 1);
        // The first seven rows are the cameras, 4 + 3. Their abbreviations run on across both
        // devices and leave no gap for the camera that is not stored.
        std::vector<std::string> cameras(abbreviations.begin(), abbreviations.begin() + 7);
        EXPECT_EQ((std::vector<std::string>{"CA-1", "CA-2", "CA-3", "CA-4", "CA-5", "CA-6", "CA-7"}), cameras);
        EXPECT_EQ(nullptr, Row(dlg.List(), "NVR-2. Двор 3"));
        EXPECT_NE(nullptr, Row(dlg.List(), "NVR-2. Двор 4"));
        // Choose only builds the step, so it is called at once on the dialog that is open.
        Choose({"NVR-1. Вход 1", "NVR-1. Вход 2", "NVR-1. Вход датчика 2", "NVR-1. Выход реле 1"})(dlg);
    });
    script.On(CDialogImportComponents::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportComponents&>(d);
        CTreeListItem* placed = Row(dlg.List(), "NVR-1. Вход 2");
        ASSERT_NE(nullptr, placed);
        // Column 2 marks a component already placed, and the next three columns tell where: group,
        // layer and picture.
        EXPECT_EQ(CString("<"), dlg.List().GetItemText(placed, 2));
        EXPECT_EQ(CString("Здание"), dlg.List().GetItemText(placed, 3));
        EXPECT_EQ(CString("Слой 1"), dlg.List().GetItemText(placed, 4));
        EXPECT_EQ(CString("Этаж 1"), dlg.List().GetItemText(placed, 5));
        EXPECT_EQ(CString(""), dlg.List().GetItemText(Row(dlg.List(), "NVR-1. Вход 3"), 2));
        boxes_->Expect("Выбран уже вставленный элемент.", IDOK);
        // One placed row among the chosen ones refuses the whole choice. The free camera is not
        // inserted either, and the count stays at 4.
        Choose({"NVR-1. Вход 3", "NVR-1. Вход 2"}, false)(dlg);
        Press(dlg, IDCANCEL);
    });
    script.On(CDialogImportLinkingSpot::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportLinkingSpot&>(d);
        CTreeListItem* row = Row(dlg.List(), "Склад");
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(CString("Spot1"), dlg.List().GetItemText(row, 4));
        EXPECT_EQ(CString("LS-1"), dlg.List().GetItemText(row, 5));
        // Column 2 names the layer the spot would stand on; the listed picture itself belongs to
        // layer 2.
        EXPECT_EQ(CString("Слой 1"), dlg.List().GetItemText(row, 2));
        // Selecting the row fills the name box with the suggested name and loads the preview,
        // which the next checks rely on.
        dlg.List().SelectItem(row);
        EXPECT_EQ(CString("Spot1"), Text(dlg, IDC_MLS_NAME));
        EXPECT_TRUE(dlg.HasPreview());
        GrabIfAsked(dlg, "ZYV_MAPSPOT_PNG");
        boxes_->Expect("Введите имя значка гиперссылки.", IDOK);
        dlg.SetDlgItemText(IDC_MLS_NAME, "");
        // OK without a name leaves the dialog open, so the same opening can go on to a valid name.
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        dlg.SetDlgItemText(IDC_MLS_NAME, "Вход на склад");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    script.On(CDialogImportLinkingSpot::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportLinkingSpot&>(d);
        CTreeListItem* row = Row(dlg.List(), "Склад");
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(CString("<"), dlg.List().GetItemText(row, 1));
        EXPECT_EQ(CString("Этаж 1"), dlg.List().GetItemText(row, 3));
        // The second opening shows the stored name in place of the suggested one, and the picture
        // that holds the spot.
        EXPECT_EQ(CString("Вход на склад"), dlg.List().GetItemText(row, 4));
        EXPECT_EQ(1, dlg.LinkedCount());
        dlg.List().SelectItem(row);
        boxes_->Expect("Уже подключен к другой карте", IDOK);
        Press(dlg, IDOK);
        EXPECT_TRUE(Open(dlg));
        Press(dlg, IDCANCEL);
    });
    script.On(CDialogRotateComponent::IDD, [&](CDialog& dlg) {
        Press(dlg, IDC_ROT_45);
        Press(dlg, IDOK);
    });
    // Opened while CA-1 is selected, so the values are the device and the name of the first
    // camera.
    script.On(CDialogComponentDetail::IDD, [&](CDialog& dlg) {
        EXPECT_EQ(CString("Имя устройства :"), Text(dlg, IDC_DETAIL_LABEL1));
        EXPECT_EQ(CString("NVR-1"), Text(dlg, IDC_DETAIL_VALUE1));
        EXPECT_EQ(CString("Имя компонента :"), Text(dlg, IDC_DETAIL_LABEL2));
        EXPECT_EQ(CString("Вход 1"), Text(dlg, IDC_DETAIL_VALUE2));
        Press(dlg, IDC_DETAIL_OK);
        EXPECT_FALSE(Open(dlg));
    });
    // The modal dialogs open inside this press, so every handler has to be registered before it.
    Press(manager_, IDC_MGM_COMPONENTS);
}

TEST_F(Placement, TheLastLayerHasNoHyperlinkAndARelayIsNotTurned) {
    ModalScript script;
    script.On(CDialogMapComponentsSetting::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapComponentsSetting&>(d);
        EXPECT_EQ(dlg.Tree().GetItemHeight(), 18);
        HTREEITEM root = dlg.Tree().GetRootItem();
        // The root's second child is the group's second and last layer.
        HTREEITEM last = dlg.Tree().GetNextSiblingItem(dlg.Tree().GetChildItem(root));
        ASSERT_NE(nullptr, last);
        dlg.Tree().SelectItem(last);
        EXPECT_EQ(1, dlg.Grid().GetShownCount());
        EXPECT_EQ(CString("Склад"), Text(dlg, IDC_MCS_MAP_NAME));
        EXPECT_TRUE(Enabled(dlg, IDC_MCS_INSERT));
        // A spot leads to a picture on the next layer, and the last layer has none after it.
        EXPECT_FALSE(Enabled(dlg, IDC_MCS_HYPERLINK));
        Press(dlg, IDC_MCS_HYPERLINK);  // no dialog
        Press(dlg, IDC_MCS_INSERT);
        Press(dlg, IDC_MCS_SELECT);
        CWndMap* map = dlg.Grid().Map(0);
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        map->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_NE(nullptr, map->m_pSelectedDevice);
        // 3 is the type stored for the relay output in the test above. The refusal checked below
        // depends on having a relay selected.
        ASSERT_EQ(3, map->m_pSelectedDevice->ComponentsType);
        boxes_->Expect("Выберите камеру, компонент входа датчика.", IDOK);
        Press(dlg, IDC_MCS_ROTATE);
        // No rotate dialog is scripted here: the message box must stop the turn before one opens,
        // and the stored row stays unturned.
        EXPECT_EQ(0, DeviceRows()[0].Rotate);
        Press(dlg, IDOK);
    });
    script.On(CDialogImportComponents::IDD, Choose({"NVR-2. Выход реле 1"}));
    Press(manager_, IDC_MGM_COMPONENTS);
}

TEST(RotateComponent, TurnsAddTheirStepsAndWrapAtEight) {
    CDialogRotateComponent dlg(nullptr);
    // The four buttons add 1, 2, 4 and 6 steps of 45 degrees, modulo 8: button 3 from 3 gives 3 +
    // 6 = 9, which wraps to 1. Button -1 means no choice and keeps the value. A current value of 9
    // lies outside 0 to 7, and button 0 then gives 1, as it would from 0.
    struct {
        int button, current, turned;
    } cases[] = {{-1, 5, 5}, {0, 7, 0}, {1, 7, 1}, {2, 2, 6}, {3, 3, 1}, {3, 1, 7}, {0, 9, 1}};
    for (const auto& k : cases) {
        // Each choice field holds 0 when its button is picked and -1 when not, so button -1 leaves
        // all four unpicked.
        for (int i = 0; i < 4; ++i) dlg.m_choice[i] = i == k.button ? 0 : -1;
        EXPECT_EQ(k.turned, dlg.Turned(k.current)) << k.button << " from " << k.current;
    }
}

TEST_F(Placement, AUserOutsideGroupOneIsOfferedWhatTheGroupMayUseAndSeesWhatIsPlaced) {
    // The administrator places camera 2 of NVR-1 and relay 1.
    {
        ModalScript script;
        script.On(CDialogMapComponentsSetting::IDD, [&](CDialog& d) {
            Press(d, IDC_MCS_INSERT);
            Press(d, IDOK);
        });
        // Cameras 2 and 4 of NVR-1 are the ones placed: the first will be hidden from the other
        // group, the second visible to it.
        script.On(CDialogImportComponents::IDD, Choose({"NVR-1. Вход 2", "NVR-1. Вход 4"}));
        Press(manager_, IDC_MGM_COMPONENTS);
    }
    ASSERT_EQ(2u, DeviceRows().size());
    {
        CRSMapGroup rs(&Db());
        rs.m_strFilter.Format("[MapGroupID] = %d", static_cast<int>(group_));
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        // The map group is given to user group 2 in the table, to match the group the user is put
        // in below.
        rs.m_UserGroupID = 2;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // The same user now in group 2, whose cameras are 1, 3 and 4 of NVR-1.
    _UserInfo.UserGroupID = 2;
    tagDeviceCameraInfo device{};
    device.DeviceID = nvr1_;
    std::strcpy(device.Name, "NVR-1");
    device.NumberOfChannels = 4;
    // Camera numbers start at 1 and the array at 0, so camera 1 goes into CameraID[0].
    for (int n = 1; n <= 4; ++n) device.CameraID[n - 1] = CameraId(nvr1_, n);
    _DeviceCache.push_back(device);
    tagDeviceAccessInfo cameras{};
    cameras.DeviceID = nvr1_;
    cameras.FlagCount = 4;
    // Indexes 0, 2 and 3 are cameras 1, 3 and 4. Flags[1] keeps the zero from the initializer,
    // which shuts out camera 2.
    cameras.Flags[0] = cameras.Flags[2] = cameras.Flags[3] = 1;
    _CameraAccess.push_back(cameras);
    ModalScript script;
    script.On(CDialogMapComponentsSetting::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapComponentsSetting&>(d);
        EXPECT_EQ(1u, dlg.Grid().Map(0)->m_devices.size()) << "camera 4 only: camera 2 is not the group's";
        Press(dlg, IDC_MCS_INSERT);
        Press(dlg, IDOK);
    });
    script.On(CDialogImportComponents::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogImportComponents&>(d);
        // Outside group 1 the rows are named "Камера n" instead of by the stored camera names, and
        // camera 2 is left out.
        EXPECT_EQ((std::vector<std::string>{"NVR-1. Камера 1", "NVR-1. Камера 3", "NVR-1. Камера 4"}),
                  Column(dlg.List(), 0));
        // Camera 4, placed from the database's list, is known by its CameraID.
        EXPECT_EQ(CString("<"), dlg.List().GetItemText(Row(dlg.List(), "NVR-1. Камера 4"), 2));
        EXPECT_EQ(CString(""), dlg.List().GetItemText(Row(dlg.List(), "NVR-1. Камера 3"), 2));
        Choose({"NVR-1. Камера 3"})(dlg);
    });
    CQuickList::CListHitInfo hit{0, 0};
    // The group is selected again after the table and the user's group have changed, before the
    // settings are opened.
    manager_.SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
    Press(manager_, IDC_MGM_COMPONENTS);
    // Put back before the ASSERT below, which would leave the test early and let the changed user
    // group reach later tests.
    _UserInfo.UserGroupID = 1;
    std::vector<tagMapDeviceComponentInfo> rows = DeviceRows();
    // 2 + 1 = 3: camera 2 was hidden from this user, yet its row outlived the session.
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(3, rows[2].ComponentsNumber2);
    // The new row carries the database's CameraID taken from the device entry, although its name
    // comes from the other list.
    EXPECT_EQ(CameraId(nvr1_, 3), rows[2].ComponentsID);
    EXPECT_STREQ("Камера 3", rows[2].ComponentsName);
}

}  // namespace
