// The layout manager and property dialogs on a fresh installation of each
// engine: the list of the logged-in user's layouts and its buttons, deleting
// with a name that holds a format and a quote, the property pages named
// from the device list, and the checks that keep the editor closed.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutManager.h>
#include <admin/DialogScreenLayoutProperty.h>

#include <mfc/msgbox.h>
#include <zyvtest/ModalScript.h>

#include "odbc/engines.h"

#include <cstdio>
#include <memory>

namespace {

// Exercises the layout manager, property and editor dialogs against scratch databases, with the
// whole suite repeated for each engine parameter. Tests write rows through db_, while the dialogs
// work from the globals SetUp fills: the connection strings, m_dbSetup and _UserInfo. Expected
// message boxes are queued in boxes_ and modal dialogs in a ModalScript, both before the call that
// opens them. The results are then read from the manager's Layouts, its list cells and the tables.
// TearDown turns an unplanned box into a failure and closes the connection before the databases
// go.
class LayoutDialogs : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        // An ASSERT or skip in the base SetUp returns only from that function, so its outcome is
        // checked before its members are used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(AfxWinInit());
        coretest::App();
        // EnsureDatabases prepares the setup and event log databases together, so a second scratch
        // database is needed beside scratch_.
        eventLog_ = std::make_unique<zyvtest::ScratchDatabase>(GetParam());
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(scratch_->Connect(), eventLog_->Connect(), err)) << err;
        _strSetupDBConnect = scratch_->Connect().c_str();
        _strEventLogDBConnect = eventLog_->Connect().c_str();
        _UserInfo = tagLoginUserInfo{};
        // The manager lists layouts by this user id, which is why the tests store their own
        // layouts under user 1.
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        ASSERT_TRUE(coretest::App().m_dbSetup.OpenEx(_strSetupDBConnect));
        boxes_ = std::make_unique<zyv::MessageBoxScript>();
    }
    void TearDown() override {
        // boxes_ is created last in SetUp, so it is null when SetUp stopped early.
        if (boxes_) {
            for (const std::string& f : boxes_->Failures()) ADD_FAILURE() << "unexpected box: " << f;
            boxes_.reset();
        }
        // The connection has to be closed before the base TearDown disposes of the database it is
        // open on.
        if (coretest::App().m_dbSetup.IsOpen()) coretest::App().m_dbSetup.Close();
        coretest::App().FreeDeviceCache();
        coretest::App().FreeGroupRights();
        eventLog_.reset();
        RootedEngines::TearDown();
    }
    void Sql(const std::string& s) { db_.ExecuteSQL(s.c_str()); }
    // A recorder with four named cameras; returns its id.
    int AddRecorder(const char* name) {
        // Model and firmware are copied from one existing row, the one with the lowest FirmwareID,
        // so the two belong together. The name is pasted into the statement and must not hold an
        // apostrophe.
        Sql("INSERT INTO [Device] ([Name], [ModelID], [FirmwareID], [Connection], [Port]) SELECT '" +
            std::string(name) +
            "', [ModelID], [FirmwareID], '127.0.0.1', 9000 FROM [Firmware] WHERE [FirmwareID] = "
            "(SELECT MIN([FirmwareID]) FROM [Firmware])");
        // The new id is read back by name, so each test needs a distinct recorder name. If no row
        // was inserted, the id stays -1.
        CRSDevice rs(&db_);
        rs.m_strFilter = "[Name] = ?";
        rs.AddFilterParam(CString(name));
        rs.Open();
        const int id = rs.IsEOF() ? -1 : static_cast<int>(rs.m_DeviceID);
        rs.Close();
        for (int n = 1; n <= 4; ++n)
            Sql("INSERT INTO [Camera] ([DeviceID], [CameraNumber], [Name]) VALUES (" + std::to_string(id) + ", " +
                std::to_string(n) + ", 'Камера " + std::to_string(n) + "')");
        return id;
    }
    // Stores a layout with two screens and returns it with the id given by the insert, which
    // callers use to find its rows. The pass i = 0 puts camera 2 on screen 0, and i = 1 puts
    // camera 3 on screen 4; dialogs show these as screens 1 and 5.
    admin::tagScreenLayoutInfo Store(int user, const char* name, int device) {
        admin::tagScreenLayoutInfo l{};
        l.ScreenLayoutID = -1;
        l.UserID = user;
        std::snprintf(l.Name, sizeof l.Name, "%s", name);
        std::snprintf(l.Description, sizeof l.Description, "вход %s", name);
        l.ScreenType = 9;
        std::vector<admin::tagSubScreenLayoutInfo> screens(2);
        for (int i = 0; i < 2; ++i) {
            screens[i] = {};
            screens[i].ScreenNumber = i * 4;
            screens[i].DeviceID = device;
            screens[i].CameraNumber = i + 2;
            // The stored names are deliberately stale. If this text turned up in a dialog, the
            // names would have come from the row and not from the device list.
            std::snprintf(screens[i].DeviceName, sizeof screens[i].DeviceName, "старое");
            std::snprintf(screens[i].CameraName, sizeof screens[i].CameraName, "старое");
        }
        EXPECT_EQ(admin::InsertScreenLayout(db_, l, screens, 1), admin::LayoutSave::Stored);
        return l;
    }
    CString Cell(CQuickList& list, int row, int column) {
        CQuickList::CListItemData cell;
        list.GetCellData(row, column, &cell);
        return cell.m_text;
    }
    void Click(CDialogScreenLayoutManager& m, int row, UINT message = WM_QUICKLIST_CLICK) {
        // The hit record lives on the stack, which is enough because SendMessage returns only
        // after the manager has handled it.
        CQuickList::CListHitInfo hit{row, 0};
        m.SendMessage(message, IDC_SLM_LIST, reinterpret_cast<LPARAM>(&hit));
    }
    bool Enabled(CWnd& dlg, UINT id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    std::unique_ptr<zyvtest::ScratchDatabase> eventLog_;
    std::unique_ptr<zyv::MessageBoxScript> boxes_;
};

TEST_P(LayoutDialogs, TheManagerListsTheUsersLayoutsAndDeletesOneWithItsRows) {
    const int nvr = AddRecorder("Демо NVR");
    Store(1, "Вход", nvr);
    Store(7, "Чужая", nvr);  // another user's layout is not listed
    // This name fails visibly if it is used as a format string, through %s, or pasted into SQL,
    // through the apostrophe.
    const admin::tagScreenLayoutInfo odd = Store(1, "100%s O'Neil", nvr);
    CDialogScreenLayoutManager manager;
    ASSERT_TRUE(manager.Create(CDialogScreenLayoutManager::IDD, nullptr));
    ASSERT_EQ(manager.Layouts.size(), 2u);
    EXPECT_EQ(Cell(manager.List(), 0, 0), CString("Вход"));
    EXPECT_EQ(Cell(manager.List(), 1, 0), CString("100%s O'Neil"));
    EXPECT_EQ(Cell(manager.List(), 1, 1), CString("вход 100%s O'Neil"));
    // With no row selected, the buttons that act on a layout are disabled; the click below enables
    // them.
    for (UINT id : {IDC_SLM_EDIT, IDC_SLM_DELETE, IDC_SLM_PROPERTIES}) EXPECT_FALSE(Enabled(manager, id));
    Click(manager, 1);
    for (UINT id : {IDC_SLM_EDIT, IDC_SLM_DELETE, IDC_SLM_PROPERTIES}) EXPECT_TRUE(Enabled(manager, id));
    // Cancel keeps the rows; OK takes the layout, its screens and its link.
    boxes_->Expect("удалить схему экрана под именем 100%s O'Neil?", IDCANCEL);
    // The box is answered inside this call, so its text and reply must be queued first.
    manager.OnDelete();
    EXPECT_EQ(manager.Layouts.size(), 2u);
    boxes_->Expect("удалить схему экрана под именем 100%s O'Neil?", IDOK);
    manager.OnDelete();
    ASSERT_EQ(manager.Layouts.size(), 1u);
    // The selection is reset with the deleted row; an index kept from before would point past the
    // one layout left.
    EXPECT_EQ(manager.Selected, -1);
    EXPECT_FALSE(Enabled(manager, IDC_SLM_DELETE));
    CString of;
    // One filter serves both recordsets below, since screens and site links carry the layout's id
    // in a column of the same name.
    of.Format("[ScreenLayoutID] = %d", odd.ScreenLayoutID);
    EXPECT_EQ(admin::FindScreenLayout(db_, odd.ScreenLayoutID, 1, odd.Name), admin::StoreResult::NotFound);
    {
        CRSSubScreenLayout rs(&db_);
        rs.m_strFilter = of;
        rs.Open();
        EXPECT_TRUE(rs.IsEOF()) << "screens of the deleted layout";
    }
    {
        CRSSubSiteScreenLayout rs(&db_);
        rs.m_strFilter = of;
        rs.Open();
        EXPECT_TRUE(rs.IsEOF()) << "site links of the deleted layout";
    }
    // A layout deleted elsewhere is refused with its message and stays listed.
    ASSERT_EQ(admin::DeleteScreenLayout(db_, manager.Layouts[0].ScreenLayoutID, 1, "Вход"), admin::StoreResult::Stored);
    // The row has just been deleted through db_, behind the manager's back, so its list still
    // offers a layout the database no longer has.
    Click(manager, 0);
    boxes_->Expect("Custom Salvo нет в базе данных", IDOK);
    manager.OnDelete();
    EXPECT_EQ(manager.Layouts.size(), 1u);
    // The column widths go back to their rows when the manager closes.
    manager.List().SetColumnWidth(0, 123);
    manager.DestroyWindow();
    admin::tagLayoutListColumn columns[2];
    // Read only after DestroyWindow, because closing is what writes the widths.
    ASSERT_EQ(admin::LoadListColumns(db_, admin::LayoutColumnList::Layouts, columns), admin::StoreResult::Stored);
    EXPECT_EQ(columns[0].Width, 123);
}

TEST_P(LayoutDialogs, ThePropertiesShowTheStoredScreensByTheDeviceListsNames) {
    const int nvr = AddRecorder("Демо NVR");
    Store(1, "Вход", nvr);
    CDialogScreenLayoutManager manager;
    ASSERT_TRUE(manager.Create(CDialogScreenLayoutManager::IDD, nullptr));
    Click(manager, 0);
    zyvtest::ModalScript script;
    script.On(IDD_SCREENLAYOUT_PROPERTY, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogScreenLayoutProperty&>(d);
        CString text;
        dlg.GetDlgItemText(IDC_SLP_NAME, text);
        EXPECT_EQ(text, CString("Вход"));
        dlg.GetDlgItemText(IDC_SLP_SCREENS, text);
        EXPECT_EQ(text, CString("9"));
        // Pages count from 1 and tabs from 0, so selecting tab 1 below leads to page 2.
        EXPECT_EQ(dlg.CurrentPage(), 1);
        EXPECT_FALSE(dlg.GetDlgItem(IDC_SLP_LIST)->IsWindowVisible());
        // The second tab shows the list, in the reverse of the order read.
        auto* tab = static_cast<CTabCtrl*>(dlg.GetDlgItem(IDC_SLP_TAB));
        tab->SetCurSel(1);
        // SetCurSel does not send TCN_SELCHANGE, so the notification is built and sent by hand to
        // make the dialog switch pages.
        NMHDR change{tab->m_hWnd, IDC_SLP_TAB, TCN_SELCHANGE};
        dlg.SendMessage(WM_NOTIFY, IDC_SLP_TAB, reinterpret_cast<LPARAM>(&change));
        EXPECT_EQ(dlg.CurrentPage(), 2);
        EXPECT_FALSE(dlg.GetDlgItem(IDC_SLP_NAME)->IsWindowVisible());
        ASSERT_EQ(dlg.Screens().size(), 2u);
        // Store saved screen 0 first and screen 4 second. Reversed, row 0 is screen 4, shown as 5
        // with camera 3, and row 1 is screen 0, shown as 1 with camera 2.
        EXPECT_EQ(Cell(dlg.List(), 0, 0), CString("Экран 5"));
        EXPECT_EQ(Cell(dlg.List(), 0, 1), CString("Демо NVR.Камера 3"));
        EXPECT_EQ(Cell(dlg.List(), 1, 0), CString("Экран 1"));
        EXPECT_EQ(Cell(dlg.List(), 1, 1), CString("Демо NVR.Камера 2"));
        // Closes the modal dialog so that OnProperties can return to the test.
        dlg.EndDialog(IDOK);
    });
    manager.OnProperties();
    manager.DestroyWindow();
}

TEST_P(LayoutDialogs, ALayoutOfAnotherOwnerOrAUserWithoutCamerasIsNotOpened) {
    const int nvr = AddRecorder("Демо NVR");
    Store(1, "Вход", nvr);
    CDialogScreenLayoutManager manager;
    ASSERT_TRUE(manager.Create(CDialogScreenLayoutManager::IDD, nullptr));
    Click(manager, 0);
    // The row's owner differs from the logged-in user.
    manager.Layouts[0].UserID = 7;
    // Only the manager's copy in memory was given another owner. The refusal therefore comes from
    // comparing that copy with the logged-in user.
    boxes_->Expect("ID пользователя неверный.", IDOK);
    manager.OnProperties();
    boxes_->Expect("ID пользователя неверный.", IDOK);
    // A double click has to meet the same owner check as the button.
    Click(manager, 0, WM_QUICKLIST_DBLCLK);
    // The owner is put back so that the next refusal can only come from the missing device.
    manager.Layouts[0].UserID = 1;
    // Without a device nothing can be placed.
    Sql("DELETE FROM [Camera]");
    Sql("DELETE FROM [Device]");
    boxes_->Expect("Зарегистрированное устройство не существует.", IDOK);
    manager.OnProperties();
    boxes_->Expect("Зарегистрированное устройство не существует.", IDOK);
    manager.OnAdd();
    // Confirms that all four queued boxes were really shown; one that failed to appear would
    // otherwise go unnoticed.
    EXPECT_TRUE(boxes_->Done());
    manager.DestroyWindow();
}

TEST_P(LayoutDialogs, TheEditorAddsALayoutUnderTheChosenSiteAndRenamesIt) {
    const int nvr = AddRecorder("Демо NVR");
    Sql("INSERT INTO [Site] ([UserID], [Name], [Description]) VALUES (1, 'Офис', '')");
    // This frame gets no window, so it will not delete itself as a created one does; the test
    // deletes it at the end.
    CMainFrame* frame = new CMainFrame;  // the device blocks of the placed cameras
    _pMainFrame = frame;
    CDialogScreenLayoutManager manager;
    ASSERT_TRUE(manager.Create(CDialogScreenLayoutManager::IDD, nullptr));
    auto click = [](CDialogAddScreenLayout& dlg, int device, int number) {
        CTreeCtrlScreenLayoutDVR& tree = dlg.Tree();
        HTREEITEM item = tree.FindCameraItem(device, number);
        ASSERT_NE(item, nullptr);
        CRect r;
        // GetItemRect fails for an item that is not on display, so this also checks that the
        // camera's branch is expanded.
        ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
        tree.PressAt(r.CenterPoint());
        tree.ClickPressed();
    };
    zyvtest::ModalScript script;
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        click(dlg, nvr, 3);
        click(dlg, nvr, 1);
        dlg.SetDlgItemText(IDC_SLE_NAME, "Вход");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Both steps wait for the same dialog id: the first serves OnAdd and the second OnEdit.
    script.On(IDD_SCREENLAYOUT_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddScreenLayout&>(d);
        // The editor must load the two cameras stored by the first step before the layout is
        // renamed.
        EXPECT_EQ(dlg.Connections().size(), 2u);
        dlg.SetDlgItemText(IDC_SLE_NAME, "Вход 2");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    manager.OnAdd();
    ASSERT_EQ(manager.Layouts.size(), 1u);
    manager.Selected = 0;
    manager.OnEdit();
    ASSERT_EQ(manager.Layouts.size(), 1u);
    EXPECT_STREQ(manager.Layouts[0].Name, "Вход 2");
    const int id = manager.Layouts[0].ScreenLayoutID;
    EXPECT_EQ(admin::FindScreenLayout(db_, id, 1, "Вход 2"), admin::StoreResult::Stored);
    std::vector<admin::tagSubScreenLayoutInfo> screens;
    ASSERT_EQ(admin::LoadScreenRows(db_, id, _DeviceCache, screens), admin::StoreResult::Stored);
    ASSERT_EQ(screens.size(), 2u);
    // The sum is 1 only for tiles 0 and 1, in whichever order the rows come back.
    EXPECT_EQ(screens[0].ScreenNumber + screens[1].ScreenNumber, 1);  // tiles 0 and 1
    CRSSubSiteScreenLayout links(&db_);
    links.m_strFilter.Format("[ScreenLayoutID] = %d", id);
    links.Open();
    ASSERT_FALSE(links.IsEOF());
    EXPECT_EQ(CString(links.m_ScreenLayoutName), CString("Вход"));  // the link keeps its name
    links.Close();
    // The manager is closed while _pMainFrame still points at a live frame; then the frame is
    // deleted and the global cleared, so no later test finds a stale pointer.
    manager.DestroyWindow();
    delete frame;
    _pMainFrame = nullptr;
}

// TEST_P bodies run only once the suite is instantiated, so without this line none of the tests
// above would be executed.
ZYV_BOTH_ENGINES(LayoutDialogs);

}  // namespace
