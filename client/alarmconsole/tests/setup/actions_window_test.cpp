// The alarm pane's "Actions" window on both engines: the action kinds of
// the selected alarm's device as roots, the rule's action rows of the five
// tables under their kinds (table order), the texts of each table's rows,
// and the column widths kept in ActionItemList.
#include "setup_fixture.h"

#include <alarmconsole/AlarmDialogs.h>
#include <alarms/DialogDockWindow2.h>

#include <string>
#include <vector>

namespace setuptest {
namespace {

class ActionsWindowTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        tagAlarmInfo a{};
        a.UserID = 1;
        a.DeviceID = kDevice;
        a.EventItemID = 25;
        a.EventChannelNumber = 3;
        pane_.m_dataAlarmList.push_back({});
        pane_.m_dataAlarmList.back().info = a;
        pane_.m_nSelected = 0;
    }
    int AddRule(int item, int channel) {
        return Insert<CRSAlarm>([&](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_Use = 1;
            rs.m_DeviceID = kDevice;
            rs.m_DeviceName = "NVR 'Север'";
            rs.m_EventItemID = item;
            rs.m_EventChannelNumber = channel;
            rs.m_WorkingHoursID = schedule_;
            rs.m_Priority = 1;
        });
    }
    // The window's rows: "kind" for a root, "kind/col0|col1|col2|col3" for a child.
    std::vector<std::string> Rows(CTreeListCtrl& l) {
        std::vector<std::string> out;
        for (CTreeListItem* r = l.GetRootItem(); r; r = l.GetNextSiblingItem(r)) {
            const std::string kind = l.GetItemText(r).GetString();
            out.push_back(kind);
            for (CTreeListItem* c = l.GetChildItem(r); c; c = l.GetNextSiblingItem(c)) {
                std::string line = kind + "/";
                for (int i = 0; i < 4; ++i) line += std::string(i ? "|" : "") + l.GetItemText(c, i).GetString();
                out.push_back(line);
            }
        }
        return out;
    }
    void RunWindow(std::function<void(CDialogAlarmListActions&)> step) {
        zyvtest::ModalScript script;
        script.On(CDialogAlarmListActions::IDD, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogAlarmListActions&>(d);
            // ZYV_KEEP_ACTIONS_GRAB names a PNG for the window (to look at it).
            if (const char* keep = std::getenv("ZYV_KEEP_ACTIONS_GRAB")) {
                for (int i = 0; i < 20; ++i) zyv::PumpUiEvents();
                zyv::GrabWindowToPng(dlg.GetSafeHwnd(), keep);
            }
            step(dlg);
            dlg.SendMessage(WM_COMMAND, IDCANCEL);
        });
        CDialogAlarmListActions dlg;
        dlg.SetAlarmPane(&pane_);
        dlg.DoModal();
    }
    CDialogDockWindow2 pane_;
};

TEST_P(ActionsWindowTest, TheRulesActionsStandUnderTheirKinds) {
    const int rule = AddRule(25, 3);
    AddRule(25, 4);  // another input's rule: not this alarm's
    auto action = [&](int item, int channel, int preset, const char* name) {
        Insert<CRSSubAlarmAction>([&](CRSSubAlarmAction& rs) {
            rs.m_AlarmID = rule;
            rs.m_DeviceID = kDevice;
            rs.m_DeviceName = "NVR 'Север'";
            rs.m_ActionItemID = item;
            rs.m_ChannelNumber = channel;
            rs.m_PresetID = preset;
            rs.m_ActionName = name;
        });
    };
    action(7, 1, 5, "preset");
    action(1, 2, 0, "popup");
    action(16, 1, 0, "relay");  // relay kinds are never listed: not shown
    action(99, 1, 0, "unknown");  // an item without a kind: not shown
    Insert<CRSSubAlarmFtpAction>([&](CRSSubAlarmFtpAction& rs) {
        rs.m_AlarmID = rule;
        rs.m_DeviceID = kDevice;
        rs.m_DeviceName = "NVR 'Север'";
        rs.m_ActionItemID = 14;
        rs.m_ChannelNumber = 9;  // beyond the device's cameras: no camera name
        rs.m_ActionName = "ftp";
    });
    const int app = Insert<CRSSubAlarmAppAction>([&](CRSSubAlarmAppAction& rs) {
        rs.m_AlarmID = rule;
        rs.m_ActionItemID = 12;
        rs.m_ActionName = "sound";
        rs.m_ActionDescription = "сирена";
        rs.m_WorkingHoursID = schedule_;
    });
    Insert<CRSSubAlarmPhoneAction>([&](CRSSubAlarmPhoneAction& rs) {
        rs.m_AlarmID = rule;
        rs.m_ActionItemID = 13;
        rs.m_ActionName = "phone";
        rs.m_WorkingHoursID = 999;  // a schedule that is gone: empty column
    });
    RunWindow([&](CDialogAlarmListActions& dlg) {
        EXPECT_EQ(dlg.m_Rule.AlarmID, rule);
        CString own;
        own.Format("%d", app);
        std::vector<std::string> kinds;
        for (const auto& k : dlg.m_vActionKinds) kinds.push_back(std::to_string(k.EventItemID));
        EXPECT_EQ(kinds, (std::vector<std::string>{"1", "2", "3", "7", "12", "13", "14"}))
            << "a recorder: playback listed, relays and 4-6, 8-11, 15-17 not";
        const auto rows = Rows(dlg.List());
        auto has = [&](const std::string& line) { return std::find(rows.begin(), rows.end(), line) != rows.end(); };
        EXPECT_TRUE(has("Всплывающее видео/popup|NVR 'Север'|Двор|")) << ::testing::PrintToString(rows);
        EXPECT_TRUE(has("Переход к предустановке/preset|NVR 'Север'|Вход|No. 5"));
        EXPECT_TRUE(has("Звуковой сигнал/sound|" + std::string(own.GetString()) + "|сирена|Всегда"));
        EXPECT_TRUE(has("Отправка на FTP/ftp|NVR 'Север'||"));
        for (const std::string& r : rows) {
            EXPECT_EQ(r.find("relay"), std::string::npos);
            EXPECT_EQ(r.find("unknown"), std::string::npos);
            if (r.find("phone") != std::string::npos) EXPECT_EQ(r.substr(r.size() - 1), "|") << r;
        }
        EXPECT_EQ(dlg.List().GetColumnWidth(3), 80);
        dlg.List().SetColumnWidth(3, 97);
    });
    EXPECT_EQ(Count<CRSActionItemList>("[ListID] = 4 AND [Width] = 97"), 1);
}

TEST_P(ActionsWindowTest, WithoutARuleOnlyTheKindsAreShown) {
    // Another maker's model (kind 0): no instant playback.
    Run("UPDATE [Device] SET [ModelID] = 1 WHERE [DeviceID] = 10");
    RunWindow([&](CDialogAlarmListActions& dlg) {
        EXPECT_EQ(dlg.m_Rule.AlarmID, 0);
        const auto rows = Rows(dlg.List());
        EXPECT_EQ(rows.size(), 6u) << ::testing::PrintToString(rows);
        for (const auto& k : dlg.m_vActionKinds) EXPECT_NE(k.EventItemID, 3);
    });
    // An empty ActionItem table: string 317 and no kinds; nothing is written
    // but the widths.
    Run("DELETE FROM [ActionItem]");
    boxes_->Expect("В Базе данных нет информации о действиях.", IDOK);
    RunWindow([&](CDialogAlarmListActions& dlg) { EXPECT_EQ(dlg.List().GetRootItem(), nullptr); });
    EXPECT_EQ(boxes_->Pending(), 0u);
    // No selected alarm: nothing is read.
    pane_.m_nSelected = -1;
    RunWindow([&](CDialogAlarmListActions& dlg) { EXPECT_EQ(dlg.List().GetRootItem(), nullptr); });
}

ZYV_BOTH_ENGINES(ActionsWindowTest);

}  // namespace
}  // namespace setuptest
