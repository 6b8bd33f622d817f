// The alarm rule manager's window on both engines: the event items of the
// device's model as its plug-in states them, the two trees (the chosen
// device for user group 1, every permitted device for the other groups),
// the rule of the signal clicked in the panel, marks on the signals whose
// rule is in use, the action list's saved layout and "Setup" writing a rule
// the window then shows.
#include "setup_fixture.h"

#include <alarmconsole/AlarmRuleEvaluation.h>

#include <alarms/WorkingHoursEditors.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvdpm/ZyvModelSpec.h>
#include <zyvtest/BuildFolder.h>
#include <win/roots.h>

#include <filesystem>
#include <optional>

namespace setuptest {
namespace {

class ManagerTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        _DeviceCache[0].NumberOfSensorInputs = 4;
        // The plug-in manager with the test plug-in, which is also made to
        // know the recorder's model with the event items a test gives it.
        const std::string folder = zyv::InstallRoot() + "/plugins";
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(zyvtest::BuiltFile("sim-plugins/ZyvTestDP.so"), folder + "/ZyvTestDP.so");
        CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
        dpm->SetReconnectOption(0);
        ASSERT_EQ(dpm->LoadAllDP(), 1);
        SetModelEvents(1 | 2 | 128);
    }
    void TearDown() override {
        CSingleTone<CZyvDPM>::Destroy();
        _CameraAccess.clear();
        SetupTest::TearDown();
    }
    static void SetModelEvents(DWORD bits, int model = kModel) {
        auto* spec = new CZyvModelSpec();
        spec->GetBasicSpec().m_nModelID = model;
        spec->GetEventSpec().m_dwSupport = bits;
        CSingleTone<CZyvDPM>::GetInstance()->GetAt(0)->GetDPModelSpec().Set(model, spec);
    }
    int AddRule(int item, int channel, int use, int priority, int device = kDevice) {
        return Insert<CRSAlarm>([&](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_Mode = 1;
            rs.m_Use = use;
            rs.m_DeviceID = device;
            rs.m_DeviceName = device == kDevice ? "NVR 'Север'" : "Склад";
            rs.m_ModelID = kModel;
            rs.m_EventItemID = item;
            rs.m_EventChannelNumber = channel;
            rs.m_WorkingHoursID = schedule_;
            rs.m_Priority = priority;
        });
    }
    // Runs the manager; step drives it while it is open.
    void RunManager(std::function<void(CDialogAlarmManager&)> step, zyvtest::ModalScript* outer = nullptr) {
        std::optional<zyvtest::ModalScript> own;
        if (!outer) own.emplace();
        zyvtest::ModalScript& script = outer ? *outer : *own;
        script.On(CDialogAlarmManager::IDD,
                  [step = std::move(step)](CDialog& dlg) { step(static_cast<CDialogAlarmManager&>(dlg)); });
        CDialogAlarmManager manager;
        manager.DoModal();
    }
    // A click on the label of an item, as the mouse gives it.
    static void ClickItem(CDialogAlarmManager& m, HTREEITEM h) {
        ASSERT_NE(h, nullptr);
        CTreeCtrlEvent& tree = m.Tree();
        tree.EnsureVisible(h);
        zyv::PumpUiEvents();
        CRect r;
        ASSERT_TRUE(tree.GetItemRect(h, &r, TRUE));
        tree.PressAt(r.CenterPoint());
        tree.ClickPressed();
        zyv::PumpUiEvents();
    }
    static void Pick(CDialogAlarmManager& m, int item, int channel, int device = kDevice) {
        ClickItem(m, m.FindSignalItem(device, item, channel));
    }
    static CString Text(CDialog& d, UINT id) {
        CString s;
        d.GetDlgItemText(id, s);
        return s;
    }
    static bool Shown(CDialog& d, UINT id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowVisible(); }
    static void Grab(CDialogAlarmManager& m, const char* env) {
        // The variable names a PNG for the window (to look at it).
        if (const char* keep = std::getenv(env)) {
            for (int i = 0; i < 20; ++i) zyv::PumpUiEvents();
            zyv::GrabWindowToPng(m.GetSafeHwnd(), keep);
        }
    }
    // The texts of the roots and, under each, of its children.
    static std::vector<std::string> Layout(CTreeCtrl& t, HTREEITEM first) {
        std::vector<std::string> out;
        for (HTREEITEM r = first; r; r = t.GetNextSiblingItem(r)) {
            std::string line = t.GetItemText(r).GetString();
            for (HTREEITEM c = t.GetChildItem(r); c; c = t.GetNextSiblingItem(c))
                line += "|" + std::string(t.GetItemText(c).GetString());
            out.push_back(line);
        }
        return out;
    }
};

TEST_P(ManagerTest, TheModelsPluginGivesTheEventItemsAndTheirChildren) {
    SetModelEvents(1 | 128);
    Run("INSERT INTO [Event] ([ModelID], [EventItemID]) VALUES (4096, 27)");
    RunManager([&](CDialogAlarmManager& m) {
        EXPECT_FALSE(Shown(m, CDialogAlarmManager::IDC_SETUP)) << "no panel before a click";
        const std::vector<std::string> want = {"Обнаружено движение|Вход|Двор", "Ввод текста начат|Ввод текста 1"};
        EXPECT_EQ(Layout(m.Tree(), m.Tree().GetRootItem()), want);
        // The single child of the text input resolves to its channel 1.
        Pick(m, 27, 1);
        EXPECT_TRUE(Shown(m, CDialogAlarmManager::IDC_SETUP));
        EXPECT_EQ(m.m_AlarmInfo.EventItemID, 27);
        EXPECT_EQ(m.m_AlarmInfo.EventChannelNumber, 1);
        EXPECT_EQ(m.m_AlarmInfo.DeviceID, kDevice);
        EXPECT_EQ(m.m_AlarmInfo.ModelID, kModel);
        EXPECT_GT(m.m_AlarmInfo.EventID, 0);
        // A click on a group item hides the panel again.
        ClickItem(m, m.Tree().GetRootItem());
        EXPECT_FALSE(Shown(m, CDialogAlarmManager::IDC_SETUP));
    });
    // A model no loaded plug-in knows has no event items.
    CSingleTone<CZyvDPM>::GetInstance()->GetAt(0)->GetDPModelSpec().Set(kModel, nullptr);
    RunManager([&](CDialogAlarmManager& m) { EXPECT_EQ(m.Tree().GetCount(), 0u); });
}

TEST_P(ManagerTest, AClickedSignalShowsItsRuleAndRulesInUseAreMarked) {
    const int rule = AddRule(25, 3, 1, 2);
    Insert<CRSSubAlarmAction>([&](CRSSubAlarmAction& rs) {
        rs.m_AlarmID = rule;
        rs.m_DeviceID = kDevice;
        rs.m_DeviceName = "NVR 'Север'";
        rs.m_ActionItemID = 7;
        rs.m_ChannelNumber = 1;
        rs.m_PresetID = 3;
    });
    Insert<CRSSubAlarmAction>([&](CRSSubAlarmAction& rs) {
        rs.m_AlarmID = rule;
        rs.m_DeviceID = kDevice;
        rs.m_DeviceName = "NVR 'Север'";
        rs.m_ActionItemID = 1;
        rs.m_ChannelNumber = 2;
    });
    AddRule(25, 2, 0, 1);  // not in use: not marked
    AddRule(19, 2, 1, 1);  // motion on camera 2: the child named like camera 2
    RunManager([&](CDialogAlarmManager& m) {
        EXPECT_TRUE(m.IsSignalMarked(m.FindSignalItem(kDevice, 25, 3)));
        EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(kDevice, 25, 2)));
        EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(kDevice, 25, 4)));
        HTREEITEM motion = m.FindSignalItem(kDevice, 19, 2);
        ASSERT_NE(motion, nullptr);
        EXPECT_STREQ(m.Tree().GetItemText(motion), "Двор");
        int image = 0, selected = 0;
        ASSERT_TRUE(m.Tree().GetItemImage(motion, image, selected));
        EXPECT_EQ(image, 19) << "the marked image of motion";
        EXPECT_STREQ(m.Tree().GetItemText(m.FindSignalItem(kDevice, 25, 3)), "Вход датчика 3");
        Pick(m, 25, 3);
        EXPECT_TRUE(Shown(m, CDialogAlarmManager::IDC_SETUP));
        Grab(m, "ZYV_KEEP_MANAGER_GRAB");
        EXPECT_FALSE(Shown(m, CDialogAlarmManager::IDC_SCHEDULE));
        EXPECT_EQ(m.IsDlgButtonChecked(CDialogAlarmManager::IDC_USE), BST_CHECKED);
        EXPECT_STREQ(Text(m, CDialogAlarmManager::IDC_SCHEDULE_TEXT), "Всегда");
        EXPECT_STREQ(Text(m, CDialogAlarmManager::IDC_PRIORITY_TEXT), "High (Orange)");
        // The actions in ActionItemID order, whatever order they were read in.
        const auto& rows = m.ActionRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].ActionItemID, 1);
        EXPECT_STREQ(rows[0].Camera, "Двор");
        EXPECT_EQ(rows[1].ActionItemID, 7);
        EXPECT_STREQ(m.GetListCellText(1, 2), "Вход");
        EXPECT_STREQ(m.GetListCellText(1, 3), "No. 3");
        EXPECT_FALSE(rows[1].Action.IsEmpty());
        auto* list = static_cast<CListCtrl*>(m.GetDlgItem(CDialogAlarmManager::IDC_ACTIONS));
        EXPECT_EQ(list->GetItemCount(), 2) << "the owner-data list's row count";
        // The list asks for its cells: text, the action's image, the image lists.
        CQuickList::CListItemData cell;
        auto ask = [&](int row, int column) {
            cell = CQuickList::CListItemData();
            m.ActionList().GetCellData(row, column, &cell);
        };
        ask(1, 0);
        EXPECT_EQ(cell.m_image.m_imageID, 28) << "go to preset";
        ask(0, 0);
        EXPECT_EQ(cell.m_image.m_imageID, 24) << "pop-up video";
        EXPECT_NE(cell.m_image.m_imageList, nullptr);
        // The check box shows the rule; a click does not change it.
        m.SendMessage(WM_COMMAND, CDialogAlarmManager::IDC_USE, 0);
        EXPECT_EQ(m.IsDlgButtonChecked(CDialogAlarmManager::IDC_USE), BST_CHECKED);
        // Input 4 has no rule: an empty one.
        Pick(m, 25, 4);
        EXPECT_EQ(m.IsDlgButtonChecked(CDialogAlarmManager::IDC_USE), BST_UNCHECKED);
        EXPECT_STREQ(Text(m, CDialogAlarmManager::IDC_PRIORITY_TEXT), "Severe (Red)");
        EXPECT_TRUE(m.ActionRows().empty());
        EXPECT_EQ(m.m_AlarmInfo.AlarmID, 0);
    });
}

// Users outside group 1: a tree of every permitted device, its event items
// and the cameras the group may see; a click resolves to the device of the
// clicked root, and the rules in use are marked there as well.
TEST_P(ManagerTest, TheGroupsTreeResolvesToTheClickedDevice) {
    constexpr int kStore = 11;
    Run("INSERT INTO [Device] ([DeviceID], [Name], [ModelID]) VALUES (11, 'Склад', 4096)");
    Run("INSERT INTO [Camera] ([CameraID], [DeviceID], [CameraNumber], [Name]) VALUES (110, 11, 1, 'Рампа')");
    Run("INSERT INTO [Camera] ([CameraID], [DeviceID], [CameraNumber], [Name]) VALUES (111, 11, 2, 'Ворота')");
    tagDeviceCameraInfo store = _DeviceCache[0];
    store.DeviceID = kStore;
    zyv::Utf8CopyToField(store.Name, "Склад");
    zyv::Utf8CopyToField(store.CameraName[0], "Рампа");
    zyv::Utf8CopyToField(store.CameraName[1], "Ворота");
    store.CameraID[0] = 110;
    store.CameraID[1] = 111;
    _DeviceCache.push_back(store);
    _UserInfo.UserGroupID = 2;
    // Access rows whose own ids are not camera ids: camera 2 of the recorder
    // and camera 1 of the store may be seen.
    tagDeviceAccessInfo a{};
    a.AccessID = 7;
    a.DeviceID = kDevice;
    a.FlagCount = 2;
    a.Flags[1] = 1;
    tagDeviceAccessInfo b = a;
    b.AccessID = 8;
    b.DeviceID = kStore;
    b.Flags[0] = 1;
    b.Flags[1] = 0;
    _CameraAccess = {a, b};
    AddRule(19, 1, 1, 1, kStore);
    SetModelEvents(1);
    RunManager([&](CDialogAlarmManager& m) {
        CTreeCtrlEvent& t = m.Tree();
        HTREEITEM first = t.GetRootItem();
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(t.GetItemText(first), "NVR 'Север'");
        EXPECT_EQ(Layout(t, t.GetChildItem(first)), std::vector<std::string>{"Обнаружено движение|Двор"});
        HTREEITEM second = t.GetNextSiblingItem(first);
        ASSERT_NE(second, nullptr);
        EXPECT_STREQ(t.GetItemText(second), "Склад");
        EXPECT_EQ(Layout(t, t.GetChildItem(second)), std::vector<std::string>{"Обнаружено движение|Рампа"});
        EXPECT_TRUE(m.IsSignalMarked(m.FindSignalItem(kStore, 19, 1))) << "marks in the three-level tree";
        EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(kDevice, 19, 2)));
        // The store's signal, whatever device list 1323 shows.
        Pick(m, 19, 1, kStore);
        EXPECT_EQ(m.m_AlarmInfo.DeviceID, kStore);
        EXPECT_STREQ(m.m_AlarmInfo.DeviceName, "Склад");
        EXPECT_EQ(m.m_AlarmInfo.EventChannelNumber, 1);
        EXPECT_GT(m.m_AlarmInfo.AlarmID, 0) << "its rule was read";
        EXPECT_EQ(m.IsDlgButtonChecked(CDialogAlarmManager::IDC_USE), BST_CHECKED);
        EXPECT_STREQ(m.m_strCameraText, "Рампа");
        Grab(m, "ZYV_KEEP_GROUP_TREE_GRAB");
    });
}

TEST_P(ManagerTest, SetupWritesTheRuleWhichTheWindowShowsAndMarks) {
    // The rules are kept between events; the one saved here applies at once.
    Insert<CRSSubWorkingHours>([&](CRSSubWorkingHours& rs) {
        rs.m_WorkingHoursID = schedule_;
        rs.m_FormDayOfWeek = rs.m_ToDayOfWeek = 2;
        rs.m_FromHour = 10;
        rs.m_ToHour = 11;
        rs.m_FromMinute = rs.m_ToMinute = 0;
    });
    auto raises = [] {
        tagDeviceEventInfo e{};
        e.nPcTime = 1797242400;  // Monday 2026-12-14 10:00:00
        e.nEventCode = 25;
        e.nDeviceID = kDevice;
        e.nChannel = 3;
        tagAlarmInfo a;
        return MakeAlarmFromEvent(_UserInfo.UserID, e, a);
    };
    EXPECT_FALSE(raises());
    zyvtest::ModalScript script;
    script.On(CDialogAlarmSetup::IDD, [](CDialog& setup) {
        setup.CheckDlgButton(CDialogAlarmSetup::IDC_USE, BST_CHECKED);
        setup.SendMessage(WM_COMMAND, IDOK, 0);
    });
    RunManager(
        [&](CDialogAlarmManager& m) {
            Pick(m, 25, 3);
            EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(kDevice, 25, 3)));
            m.SendMessage(WM_COMMAND, CDialogAlarmManager::IDC_SETUP, 0);
            EXPECT_EQ(m.IsDlgButtonChecked(CDialogAlarmManager::IDC_USE), BST_CHECKED);
            EXPECT_GT(m.m_AlarmInfo.AlarmID, 0);
            EXPECT_TRUE(m.IsSignalMarked(m.FindSignalItem(kDevice, 25, 3)));
            EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(kDevice, 25, 4)));
        },
        &script);
    EXPECT_EQ(Count<CRSAlarm>("[DeviceID] = 10 AND [EventItemID] = 25 AND [EventChannelNumber] = 3 AND [Use] <> 0"), 1);
    EXPECT_EQ(Count<CRSAlarm>(), 1);
    EXPECT_TRUE(raises()) << "the rule saved at this station applies to the next event";
}

// The action list's columns come from ActionItemList (never more than five
// rows read) and their widths go back into it when the window closes.
TEST_P(ManagerTest, TheActionListsWidthsAreKept) {
    Run("INSERT INTO [ActionItemList] ([ListID], [Title], [Width], [Note]) VALUES (5, 'x', 1, '')");
    Run("INSERT INTO [ActionItemList] ([ListID], [Title], [Width], [Note]) VALUES (6, 'y', 2, '')");
    RunManager([&](CDialogAlarmManager& m) {
        EXPECT_STREQ(m.m_Layout[4].Title, "x");
        auto* list = static_cast<CListCtrl*>(m.GetDlgItem(CDialogAlarmManager::IDC_ACTIONS));
        EXPECT_EQ(list->GetColumnWidth(0), 150);
        list->SetColumnWidth(0, 211);
    });
    EXPECT_EQ(Count<CRSActionItemList>("[ListID] = 1 AND [Width] = 211"), 1);
    RunManager([&](CDialogAlarmManager& m) {
        auto* list = static_cast<CListCtrl*>(m.GetDlgItem(CDialogAlarmManager::IDC_ACTIONS));
        EXPECT_EQ(list->GetColumnWidth(0), 211);
    });
    // An empty table: string 318 on opening and on closing; columns without titles.
    Run("DELETE FROM [ActionItemList]");
    boxes_->Expect("База данных не содержит списка событий.", IDOK);
    boxes_->Expect("База данных не содержит списка событий.", IDOK);
    RunManager([&](CDialogAlarmManager& m) {
        auto* list = static_cast<CListCtrl*>(m.GetDlgItem(CDialogAlarmManager::IDC_ACTIONS));
        EXPECT_EQ(list->GetColumnWidth(0), 0);
    });
    EXPECT_EQ(boxes_->Pending(), 0u);
}

// "Property" shows the rule's schedule read-only; a schedule gone from the
// table gives string 353 and no view.
TEST_P(ManagerTest, PropertyShowsTheRulesSchedule) {
    AddRule(25, 3, 1, 1);
    zyvtest::ModalScript script;
    int views = 0;
    script.On(CDialogWorkingHoursProperty::IDD, [&](CDialog& dlg) {
        ++views;
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    RunManager(
        [&](CDialogAlarmManager& m) {
            Pick(m, 25, 3);
            EXPECT_TRUE(m.GetDlgItem(CDialogAlarmManager::IDC_SCHEDULE_PROPERTY)->IsWindowEnabled());
            m.OnScheduleProperty();
            EXPECT_EQ(views, 1);
            Run("DELETE FROM [WorkingHours]");
            boxes_->Expect("База данных не содержит списка расписаний.", IDOK);
            m.OnScheduleProperty();
            EXPECT_EQ(views, 1);
        },
        &script);
    EXPECT_EQ(boxes_->Pending(), 0u);
}

ZYV_BOTH_ENGINES(ManagerTest);

}  // namespace
}  // namespace setuptest
