// The alarm rule manager's window on both engines: the chosen device's
// event signals in the tree, the rule of the signal clicked in the panel,
// marks on the signals whose rule is in use, and "Setup" writing a rule the
// window then shows.
#include "setup_fixture.h"

#include <optional>

namespace setuptest {
namespace {

class ManagerTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        _DeviceCache[0].NumberOfSensorInputs = 4;
    }
    int AddRule(int item, int channel, int use, int priority) {
        return Insert<CRSAlarm>([&](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_Mode = 1;
            rs.m_Use = use;
            rs.m_DeviceID = kDevice;
            rs.m_DeviceName = "NVR 'Север'";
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
    static void Pick(CDialogAlarmManager& m, int item, int channel) {
        HTREEITEM h = m.FindSignalItem(item, channel);
        ASSERT_NE(h, nullptr) << item << "/" << channel;
        auto* tree = static_cast<CTreeCtrl*>(m.GetDlgItem(CDialogAlarmManager::IDC_TREE));
        tree->SelectItem(h);
        zyv::PumpUiEvents();
    }
    static CString Text(CDialog& d, UINT id) {
        CString s;
        d.GetDlgItemText(id, s);
        return s;
    }
    static bool Shown(CDialog& d, UINT id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowVisible(); }
};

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
    RunManager([&](CDialogAlarmManager& m) {
        EXPECT_FALSE(Shown(m, CDialogAlarmManager::IDC_SETUP)) << "no panel before a click";
        EXPECT_TRUE(m.IsSignalMarked(m.FindSignalItem(25, 3)));
        EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(25, 2)));
        EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(25, 4)));
        Pick(m, 25, 3);
        EXPECT_TRUE(Shown(m, CDialogAlarmManager::IDC_SETUP));
        // ZYV_KEEP_MANAGER_GRAB names a PNG for the window with the rule shown (to look at it).
        if (const char* keep = std::getenv("ZYV_KEEP_MANAGER_GRAB")) {
            for (int i = 0; i < 20; ++i) zyv::PumpUiEvents();
            zyv::GrabWindowToPng(m.GetSafeHwnd(), keep);
        }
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
        EXPECT_STREQ(rows[1].Camera, "Вход");
        EXPECT_STREQ(rows[1].Preset, "No. 3");
        EXPECT_FALSE(rows[1].Action.IsEmpty());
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

TEST_P(ManagerTest, SetupWritesTheRuleWhichTheWindowShowsAndMarks) {
    zyvtest::ModalScript script;
    script.On(CDialogAlarmSetup::IDD, [](CDialog& setup) {
        setup.CheckDlgButton(CDialogAlarmSetup::IDC_USE, BST_CHECKED);
        setup.SendMessage(WM_COMMAND, IDOK, 0);
    });
    RunManager(
        [&](CDialogAlarmManager& m) {
            Pick(m, 25, 3);
            EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(25, 3)));
            m.SendMessage(WM_COMMAND, CDialogAlarmManager::IDC_SETUP, 0);
            EXPECT_EQ(m.IsDlgButtonChecked(CDialogAlarmManager::IDC_USE), BST_CHECKED);
            EXPECT_GT(m.m_AlarmInfo.AlarmID, 0);
            EXPECT_TRUE(m.IsSignalMarked(m.FindSignalItem(25, 3)));
            EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(25, 4)));
        },
        &script);
    EXPECT_EQ(Count<CRSAlarm>("[DeviceID] = 10 AND [EventItemID] = 25 AND [EventChannelNumber] = 3 AND [Use] <> 0"), 1);
    EXPECT_EQ(Count<CRSAlarm>(), 1);
}

ZYV_BOTH_ENGINES(ManagerTest);

}  // namespace
}  // namespace setuptest
