// The site manager through the real main frame: the administrator adds a
// site of two cameras and a salvo, edits it down to one camera, looks at it,
// and deletes sites down to the last one, which stays; the frame's site cache
// follows once the manager closes. The tree offered to another group holds
// only the cameras it may see.
#include "../../../shell/tests/core/core_fixture.h"

#include <devices/DialogSite.h>
#include <devices/DialogSiteManager.h>
#include <devices/SiteStore.h>
#include <devices/TreeCtrlSiteViewableEntities.h>

#include <mfc/msgbox.h>
#include <mfc/tooltipctrl.h>
#include <mfc/winuser.h>
#include <shell/resource.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/Pump.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <utility>
#include <iterator>

namespace {

using zyvtest::ModalScript;

// Grabs a shown dialog into the file the variable names, when it names one.
void GrabIfAsked(CWnd& dlg, const char* variable) {
    // An unset variable yields null, so an ordinary run neither shows the dialog nor writes a
    // picture. When set, its value is the path of the PNG.
    const char* keep = std::getenv(variable);
    if (!keep) return;
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
}

// Fixture for tests that need a running main frame. The base class supplies the database and the
// scripted message boxes, and SetUp adds one recorder with four named cameras, one screen layout,
// a default site for user 1, and the frame that opens the manager. The tests never call a dialog
// directly: they send commands, and registered steps act inside the modal dialogs.
class SiteManager : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here before the database is used.
        if (HasFatalFailure()) return;
        AddModel(kRecorder, "NVR-4", 4);
        nvr_ = AddDevice("Склад", kRecorder);
        for (int n = 1; n <= 4; ++n) AddCamera(nvr_, n, ("Камера " + std::to_string(n)).c_str());
        // The recordset is opened only to append a layout for user 1, the user whose settings are
        // reloaded below. Its key can be read only after Update has stored the row.
        CRSScreenLayout rs(&Db());
        rs.m_strFilter = "[ScreenLayoutID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = 1;
        rs.m_Name = "Четыре";
        rs.m_ScreenType = 4;
        ASSERT_TRUE(rs.Update());
        layout_ = rs.GetInsertedKey();
        rs.Close();
        // A WM_QUIT left in the thread's queue would end the first modal loop at once, before its
        // step could act. The filter range takes out quit messages and nothing else.
        MSG quit;
        while (PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        // The rows above must exist before this point: the device cache and group rights are
        // dropped and the settings reloaded, so that the frame created next starts from this
        // test's data and not from an earlier test's.
        ASSERT_TRUE(coretest::App().AddDefaultSite(1));
        coretest::App().FreeDeviceCache();
        coretest::App().FreeGroupRights();
        ASSERT_TRUE(coretest::App().ReloadUserSettings(TRUE, TRUE, FALSE));
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        coretest::App().m_pMainWnd = frame_;
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // TearDown runs even after SetUp has failed, so the frame may never have been created. The
        // frame is not deleted here because an MFC frame window deletes itself when its window is
        // destroyed. Pumping afterwards handles events still queued before the base class takes
        // its own parts down.
        if (frame_) {
            frame_->DestroyWindow();
            frame_ = nullptr;
            coretest::App().m_pMainWnd = nullptr;
            zyv::PumpUiEvents();
        }
        CoreTest::TearDown();
    }
    // The result points into the frame's cache itself, so it must not be kept across another run
    // of the manager, which may refill the cache. Look the site up again instead. Null means no
    // site has that name.
    const tagSiteNode* CachedSite(const char* name) {
        for (const tagSiteNode& s : _Sites)
            if (std::strcmp(s.Name, name) == 0) return &s;
        return nullptr;
    }
    // Selects a row by sending the dialog the click notification its list would send, with no
    // mouse involved. The hit record lives on the stack, which is enough because SendMessage
    // returns only after the dialog has handled it.
    static void Select(CDialog& manager, int row) {
        CQuickList::CListHitInfo hit{row, 0};
        manager.SendMessage(WM_QUICKLIST_CLICK, IDC_SM_LIST, reinterpret_cast<LPARAM>(&hit));
    }
    static bool Enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // The value is 2048 + 1 = 2049. The model and the device are both added with it, which ties
    // the recorder to its model.
    static constexpr int kRecorder = (1 << 11) | 1;
    int nvr_ = -1;
    int layout_ = -1;
    CMainFrame* frame_ = nullptr;
};

TEST_F(SiteManager, AddEditShowAndDeleteFollowedByTheSiteCache) {
    // The number of sites before the test is also the row index of the site added later: with one
    // site at the start, the new one is row 1.
    const size_t before = _Sites.size();
    ASSERT_GE(before, 1u) << "a user starts with one site";
    {
        ModalScript steps;
        // Steps are registered before the command is sent, because the command runs the whole
        // modal dialog before it returns. For the same reason the step may capture the test's
        // locals by reference.
        steps.On(IDD_SITE_MANAGER, [&](CDialog& d) {
            auto& manager = static_cast<CDialogSiteManager&>(d);
            EXPECT_EQ(manager.Sites().size(), before);
            EXPECT_TRUE(Enabled(manager, IDC_SM_ADD));
            EXPECT_FALSE(Enabled(manager, IDC_SM_EDIT));
            // This opens the site dialog inside the manager's own step. The first site step fills
            // it in and closes it before the call returns, so the new list can be checked on the
            // next line.
            manager.SendMessage(WM_COMMAND, IDC_SM_ADD, 0);
            ASSERT_EQ(manager.Sites().size(), before + 1);
            EXPECT_STREQ(manager.Sites().back().Name, "O'Hara");
            Select(manager, static_cast<int>(before));
            // Edit was disabled while nothing was selected; the selection is what makes the row
            // commands available.
            EXPECT_TRUE(Enabled(manager, IDC_SM_DELETE));
            manager.SendMessage(WM_COMMAND, IDC_SM_EDIT, 0);
            manager.SendMessage(WM_COMMAND, IDC_SM_PROPERTIES, 0);
            GrabIfAsked(manager, "ZYV_GRAB_SITE_MANAGER");
            manager.SendMessage(WM_COMMAND, IDOK, 0);
        });
        // One handler serves both openings of the site dialog and tells them apart by the name
        // field: empty means a new site, filled means the stored one is being edited. It is
        // registered twice below, once for each opening.
        auto siteStep = [&](CDialog& d) {
            auto& dlg = static_cast<CDialogAddSite&>(d);
            CTreeCtrlSiteViewableEntities& tree = dlg.Tree();
            if (dlg.GetDlgItem(IDC_SITE_NAME)->GetWindowTextLength() == 0) {
                // Adding: an empty name is refused, then two cameras and the salvo.
                boxes_->Expect("Введите имя сайта.", IDOK);
                // The refusal box opens inside this call, so its answer has to be queued
                // beforehand.
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
                ASSERT_TRUE(dlg.m_hWnd && ::IsWindow(dlg.m_hWnd)) << "the dialog stays open";
                // The apostrophe is deliberate: it would end an SQL string literal if the name
                // were pasted into a statement unescaped. The name is compared again in the list,
                // the properties and the cache.
                dlg.SetDlgItemText(IDC_SITE_NAME, "O'Hara");
                dlg.SetDlgItemText(IDC_SITE_DESC, "ворота");
                tree.ToggleCheck(tree.FindCameraItem("Склад", "Камера 2"));
                tree.ToggleCheck(tree.FindCameraItem("Склад", "Камера 4"));
                tree.ToggleCheck(tree.FindScreenLayoutItem("Четыре"));
                // Two of the recorder's four cameras are checked, so their parent shows neither a
                // full nor an empty mark.
                EXPECT_EQ(tree.GetCheckState(tree.GetParentItem(tree.FindCameraItem("Склад", "Камера 2"))),
                          CTreeCtrlSiteViewableEntities::kMixed);
                // Rows of 18 pixels; the mouse resting on an item shows its caption.
                EXPECT_EQ(tree.GetItemHeight(), 18);
                HTREEITEM four = tree.FindCameraItem("Склад", "Камера 4");
                // The item is scrolled into view and the events pumped before its rectangle is
                // read, since an item out of view has no rectangle and scrolling moves it. TRUE
                // asks for the text part only, so four pixels from the left still lies on the
                // caption.
                tree.EnsureVisible(four);
                zyv::PumpUiEvents();
                CRect r;
                ASSERT_TRUE(tree.GetItemRect(four, &r, TRUE));
                ASSERT_TRUE(zyv::HoverWindow(tree.GetSafeHwnd(), r.left + 4, r.CenterPoint().y));
                // The tip appears only after a hover delay, so messages are pumped until it shows
                // or the limit runs out.
                EXPECT_TRUE(zyvtest::PumpMessagesUntil([] { return zyv::ShownToolTipText() == "Камера 4"; }, 1200));
                GrabIfAsked(dlg, "ZYV_GRAB_SITE");
            } else {
                // Editing: the stored entries are marked; camera 4 and the salvo are taken out.
                HTREEITEM two = tree.FindCameraItem("Склад", "Камера 2");
                HTREEITEM four = tree.FindCameraItem("Склад", "Камера 4");
                EXPECT_EQ(tree.GetCheckState(two), CTreeCtrlSiteViewableEntities::kChecked);
                EXPECT_EQ(tree.GetCheckState(four), CTreeCtrlSiteViewableEntities::kChecked);
                EXPECT_EQ(tree.GetCheckState(tree.FindCameraItem("Склад", "Камера 1")),
                          CTreeCtrlSiteViewableEntities::kUnchecked);
                EXPECT_EQ(tree.GetCheckState(tree.FindScreenLayoutItem("Четыре")),
                          CTreeCtrlSiteViewableEntities::kChecked);
                // Both entries are checked at this point, so one toggle clears each. Only camera 2
                // stays in the site, which is what the cache is compared with after the manager
                // closes.
                tree.ToggleCheck(four);
                tree.ToggleCheck(tree.FindScreenLayoutItem("Четыре"));
                dlg.SetDlgItemText(IDC_SITE_DESC, "только ворота");
            }
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        };
        steps.On(IDD_SITE, siteStep);
        steps.On(IDD_SITE, siteStep);
        steps.On(IDD_SITE_PROPERTY, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogSiteProperty&>(d);
            CString name;
            dlg.GetDlgItemText(IDC_SITE_NAME_LABEL, name);
            EXPECT_EQ(std::string(name), "O'Hara");
            EXPECT_FALSE(dlg.GetDlgItem(IDC_SITE_TREE)->IsWindowVisible());
            // The tree is created with the dialog but stays hidden until its page is chosen, so
            // visibility is checked on both sides of the switch.
            dlg.ShowPage(2);
            EXPECT_TRUE(dlg.GetDlgItem(IDC_SITE_TREE)->IsWindowVisible());
            CTreeCtrlSiteViewableEntities& tree = dlg.Tree();
            EXPECT_EQ(tree.GetCheckState(tree.FindCameraItem("Склад", "Камера 2")),
                      CTreeCtrlSiteViewableEntities::kChecked);
            EXPECT_EQ(tree.GetCheckState(tree.FindCameraItem("Склад", "Камера 4")),
                      CTreeCtrlSiteViewableEntities::kUnchecked);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        frame_->SendMessage(WM_COMMAND, ID_SITE_MANAGER, 0);
    }
    const tagSiteNode* site = CachedSite("O'Hara");
    ASSERT_NE(site, nullptr) << "the frame's cache follows the manager";
    EXPECT_STREQ(site->Description, "только ворота");
    ASSERT_EQ(site->Devices.size(), 1u);
    EXPECT_EQ(site->Devices[0].DeviceID, nvr_);
    EXPECT_EQ(site->Devices[0].CameraNumber, 2);
    EXPECT_TRUE(site->Layouts.empty());

    // Delete: a confirmation, then the last remaining site cannot go.
    {
        ModalScript steps;
        steps.On(IDD_SITE_MANAGER, [&](CDialog& d) {
            auto& manager = static_cast<CDialogSiteManager&>(d);
            const int n = static_cast<int>(manager.Sites().size());
            // Rows are deleted from the end, so the indices of the remaining rows do not shift and
            // the list size after each deletion equals i. With two sites the loop runs once, for
            // row 1, and leaves row 0 for the refusal below.
            for (int i = n - 1; i >= 1; --i) {
                Select(manager, i);
                boxes_->Expect("Вы уверены, что хотите удалить сайт под именем", IDOK);
                manager.SendMessage(WM_COMMAND, IDC_SM_DELETE, 0);
                EXPECT_EQ(static_cast<int>(manager.Sites().size()), i);
                EXPECT_EQ(manager.SelectedSite(), -1) << "the last row went";
                EXPECT_FALSE(Enabled(manager, IDC_SM_DELETE));
            }
            Select(manager, 0);
            boxes_->Expect("Нельзя удалить сайт.", IDOK);
            manager.SendMessage(WM_COMMAND, IDC_SM_DELETE, 0);
            EXPECT_EQ(manager.Sites().size(), 1u);
            manager.SendMessage(WM_COMMAND, IDOK, 0);
        });
        frame_->SendMessage(WM_COMMAND, ID_SITE_MANAGER, 0);
    }
    EXPECT_EQ(_Sites.size(), 1u);
    EXPECT_EQ(CachedSite("O'Hara"), nullptr);
    // Comparing all entry rows with those of the surviving site finds orphans without knowing the
    // deleted keys: a single camera row left from a deleted site would make the first count larger
    // by one.
    EXPECT_EQ(CountRows<CRSSubSiteDevice>(""),
              CountRows<CRSSubSiteDevice>(("[SiteID] = " + std::to_string(_Sites[0].SiteID)).c_str()))
        << "no entry rows of a deleted site are left";
}

// A site another station deleted after the list was read is reported by
// edit, properties and delete; activating a row edits it; the column widths
// set by the operator are found again at the next opening.
TEST_F(SiteManager, AGoneSiteIsReportedARowActivatesItsEditAndTheWidthsAreKept) {
    // The sites go straight into the store, past the manager, so the settings are reloaded
    // afterwards. With the default site that makes three, and the first one added here is row 1.
    for (const char* name : {"Второй", "Третий"}) {
        tagSiteInfo site{};
        site.UserID = 1;
        std::strcpy(site.Name, name);
        devices::tagSiteEntries none;
        ASSERT_EQ(devices::InsertSite(Db(), site, none), devices::StoreResult::Stored);
    }
    ASSERT_TRUE(coretest::App().ReloadUserSettings(TRUE, TRUE, FALSE));
    {
        ModalScript steps;
        steps.On(IDD_SITE_MANAGER, [&](CDialog& d) {
            auto& manager = static_cast<CDialogSiteManager&>(d);
            ASSERT_EQ(manager.Sites().size(), 3u);
            CQuickList::CListHitInfo hit{1, 0};
            // The double click opens the site dialog, which the step below cancels, so the site
            // stays unchanged. One such step is enough: the later commands on the deleted site end
            // in a message box instead.
            manager.SendMessage(WM_QUICKLIST_DBLCLK, IDC_SM_LIST, reinterpret_cast<LPARAM>(&hit));
            EXPECT_EQ(manager.SelectedSite(), 1);
            // Another station deletes the selected site.
            Db().ExecuteSQL(("DELETE FROM [Site] WHERE [SiteID] = " + std::to_string(manager.Sites()[1].SiteID)).c_str());
            for (UINT command : {IDC_SM_EDIT, IDC_SM_PROPERTIES, IDC_SM_DELETE}) {
                boxes_->Expect("База данных не содержит сайтов.", IDOK);
                manager.SendMessage(WM_COMMAND, command, 0);
            }
            EXPECT_EQ(manager.Sites().size(), 3u) << "the list is left as it was";
            // The width is set before the manager closes and has to come back in the second
            // opening below.
            static_cast<CListCtrl*>(manager.GetDlgItem(IDC_SM_LIST))->SetColumnWidth(0, 222);
            manager.SendMessage(WM_COMMAND, IDOK, 0);
        });
        steps.On(IDD_SITE, [&](CDialog& d) {
            CString name;
            d.GetDlgItemText(IDC_SITE_NAME, name);
            EXPECT_EQ(std::string(name), "Второй") << "the activated row's site is edited";
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        frame_->SendMessage(WM_COMMAND, ID_SITE_MANAGER, 0);
    }
    {
        ModalScript steps;
        steps.On(IDD_SITE_MANAGER, [&](CDialog& d) {
            EXPECT_EQ(static_cast<CListCtrl*>(d.GetDlgItem(IDC_SM_LIST))->GetColumnWidth(0), 222);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        frame_->SendMessage(WM_COMMAND, ID_SITE_MANAGER, 0);
    }
    // Checks that each expected box really appeared. The first recorded failure is printed, if
    // there is one, as the list may be empty.
    EXPECT_TRUE(boxes_->Done()) << (boxes_->Failures().empty() ? "" : boxes_->Failures()[0]);
}

// The check tree with its clicks reachable by the test.
class ClickableTree : public CTreeCtrlSiteViewableEntities {
public:
    // Calls the tree's handlers directly, in the order a real click causes them. The click handler
    // receives null arguments, so the position comes only from the button press before it. The
    // item must be visible, otherwise it has no rectangle to aim at.
    void ClickOn(HTREEITEM item) {
        CRect r;
        ASSERT_TRUE(GetItemRect(item, &r, TRUE));
        OnLButtonDown(0, r.CenterPoint());
        OnClick(nullptr, nullptr);
    }
};

// The marks of the check tree: a device follows its cameras and the folder
// its devices; a mixed device checks whole; a device without cameras toggles
// like a camera; two devices of one name are both searched for a camera; in
// the browsing mode clicks change no mark while code still does.
TEST_F(SiteManager, TheCheckTreeMarksFollowTheirChildren) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "site", WS_POPUP, CRect(100, 50, 500, 450), nullptr, 0));
    ClickableTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, CRect(10, 10, 380, 380), &parent,
                            1300));
    parent.ShowWindow(SW_SHOW);
    // Adds an item as the last child, gives it an explicit unchecked mark and opens its parent.
    // The parent is expanded after the insertion because an item without children cannot be
    // expanded.
    auto add = [&](const char* text, HTREEITEM under) {
        HTREEITEM item = tree.InsertItem(text, 0, 0, under, TVI_LAST);
        tree.SetCheckState(item, CTreeCtrlSiteViewableEntities::kUnchecked);
        tree.Expand(under, TVE_EXPAND);
        return item;
    };
    HTREEITEM root = add("Устройства", TVI_ROOT);
    HTREEITEM first = add("Склад", root), k1 = add("К1", first), k2 = add("К2", first);
    HTREEITEM second = add("Склад", root), k3 = add("К3", second);
    HTREEITEM empty = add("Пустой", root);
    tree.Expand(first, TVE_EXPAND);
    tree.Expand(second, TVE_EXPAND);
    using T = CTreeCtrlSiteViewableEntities;
    // The steps build on each other: every row starts from the marks the previous one left.
    // Checking k1 makes its device mixed; toggling that mixed device checks k2 as well; clearing
    // k2 makes it mixed again. The folder stays mixed until the last step, when both recorders and
    // the childless device are checked.
    struct Step {
        HTREEITEM toggled;
        std::vector<std::pair<HTREEITEM, UINT>> marks;
    } steps[] = {
        {k1, {{k1, T::kChecked}, {first, T::kMixed}, {root, T::kMixed}}},
        {first, {{k1, T::kChecked}, {k2, T::kChecked}, {first, T::kChecked}, {root, T::kMixed}}},
        {k2, {{k2, T::kUnchecked}, {first, T::kMixed}, {root, T::kMixed}}},
        {k2, {{first, T::kChecked}}},
        {empty, {{empty, T::kChecked}}},
        {empty, {{empty, T::kUnchecked}}},
        {second, {{k3, T::kChecked}, {second, T::kChecked}}},
        {empty, {{root, T::kChecked}}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        tree.ToggleCheck(steps[i].toggled);
        for (const auto& [item, mark] : steps[i].marks)
            EXPECT_EQ(tree.GetCheckState(item), mark) << "step " << i << ", " << tree.GetItemText(item).GetString();
    }
    EXPECT_EQ(tree.FindCameraItem("Склад", "К3"), k3) << "the second device of the name is searched too";
    EXPECT_EQ(tree.FindCameraItem("Склад", "К9"), nullptr);

    // The table above leaves everything checked, so k1 starts checked here. The click must leave
    // it so, the direct toggle clears it, and the click in the editable mode checks it again.
    tree.SetMode(T::kModeReadOnly);
    tree.ClickOn(k1);
    EXPECT_EQ(tree.GetCheckState(k1), T::kChecked) << "browsing: a click changes no mark";
    tree.ToggleCheck(k1);
    EXPECT_EQ(tree.GetCheckState(k1), T::kUnchecked) << "code still toggles";
    tree.SetMode(T::kModeEditable);
    tree.ClickOn(k1);
    EXPECT_EQ(tree.GetCheckState(k1), T::kChecked);
    // The windows are destroyed while their C++ objects on the stack still exist, the child before
    // its parent.
    tree.DestroyWindow();
    parent.DestroyWindow();
}

// Needs neither the frame nor the database: the tree is built purely from the vectors passed in.
// The first argument is the group, with 2 as a limited group and 1 as the one that needs no access
// records.
TEST(SiteTree, AnotherGroupIsOfferedOnlyTheCamerasItMaySee) {
    std::vector<tagDeviceCameraInfo> cache(2);
    std::memset(cache.data(), 0, sizeof(tagDeviceCameraInfo) * cache.size());
    cache[0].DeviceID = 5;
    std::strcpy(cache[0].Name, "Вход");
    cache[0].ModelID = 2 << 11;
    cache[0].NumberOfChannels = 3;
    for (int i = 0; i < 3; ++i) std::snprintf(cache[0].CameraName[i], 256, "К%d", i + 1);
    cache[1].DeviceID = 6;
    std::strcpy(cache[1].Name, "Склад");
    cache[1].ModelID = 1 << 11;
    cache[1].NumberOfChannels = 1;
    std::vector<tagDeviceAccessInfo> access(3);
    std::memset(access.data(), 0, sizeof(tagDeviceAccessInfo) * access.size());
    access[0].DeviceID = 5;
    access[0].FlagCount = 3;
    // Flags are indexed from zero while the captions count from one: flags 0 and 2 allow К1 and
    // К3, and К2 stays hidden. That is why К3 is the second child below, not the third.
    access[0].Flags[0] = access[0].Flags[2] = 1;
    access[1].DeviceID = 6;  // its one camera has no name
    access[1].FlagCount = 1;
    access[1].Flags[0] = 1;
    access[2].DeviceID = 99;  // not in the device list
    access[2].FlagCount = 1;
    access[2].Flags[0] = 1;
    // Of the three access records, two name devices in the cache and give two children. Device 99
    // is dropped, while device 6 stays in the list although its only camera is left out.
    const auto roots = devices::BuildSiteTree(2, cache, access, {});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].text, "Устройства");
    ASSERT_EQ(roots[0].children.size(), 2u);
    EXPECT_EQ(roots[0].children[0].image, 5);
    ASSERT_EQ(roots[0].children[0].children.size(), 2u);
    EXPECT_EQ(roots[0].children[0].children[1].text, "К3");
    EXPECT_EQ(roots[0].children[1].image, 2);
    EXPECT_TRUE(roots[0].children[1].children.empty()) << "listed without children";
    // With no access records group 2 gets no root at all, not an empty folder.
    EXPECT_TRUE(devices::BuildSiteTree(2, cache, {}, {}).empty());
    // Group 1 gets all three cameras of the first device from the same cache, though its access
    // list is empty.
    const auto all = devices::BuildSiteTree(1, cache, {}, {});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].children[0].children.size(), 3u);
}

}  // namespace
