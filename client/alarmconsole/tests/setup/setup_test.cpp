// The rule manager's cache and the setup dialog driving its pages, on SQLite
// and PostgreSQL: checked pages saved in order and mirrored, a second OK
// updating the same rows, an unchecked action deleted, a failed write
// keeping the dialog open and the cache as it was.
#include "setup_fixture.h"

#include <alarms/ActionEditors.h>
#include <mfc/controls.h>
#include <zyvtest/Pump.h>

namespace setuptest {
namespace {

// Value-initialised, so fields the caller does not pass are zero and two rows differ only in the
// four arguments.
tagSubAlarmActionRow Row(int key, int alarm, int item, const char* name) {
    tagSubAlarmActionRow r{};
    r.SubAlarmActionID = key;
    r.AlarmID = alarm;
    r.ActionItemID = item;
    zyv::Utf8CopyToField(r.ActionName, name);
    return r;
}

// Works on a bare manager with no database behind it, so the keys are made up and only the
// in-memory lists are under test.
TEST(AlarmRuleCache, FindAddUpdateAndRanges) {
    CDialogAlarmManager m;
    EXPECT_FALSE(m.FindSubAlarmAction(5, 1));
    // A null row is ignored and leaves the list empty; the time ranges below follow the same rule.
    m.AddSubAlarmAction(nullptr);
    EXPECT_TRUE(m.m_listSubAlarmAction.empty());
    // The first two rows share alarm 5 and item 1 and differ only in their key, which sets up the
    // duplicate that the lookup must resolve. The third has another item, so it must not be
    // returned for item 1.
    tagSubAlarmActionRow older = Row(1, 5, 1, "old"), newer = Row(2, 5, 1, "new"), other = Row(3, 5, 7, "preset");
    m.AddSubAlarmAction(&older);
    m.AddSubAlarmAction(&newer);
    m.AddSubAlarmAction(&other);
    ASSERT_EQ(m.m_listSubAlarmAction.size(), 3u);
    ASSERT_TRUE(m.FindSubAlarmAction(5, 1));
    EXPECT_STREQ(m.CurrentSubAlarmAction()->ActionName, "new") << "the newest row of (alarm, item) wins";
    // A find also moves the manager's current row, so CurrentSubAlarmAction() has to be read after
    // the find it belongs to and before the next one.
    EXPECT_FALSE(m.FindSubAlarmAction(6, 1));
    EXPECT_EQ(m.CurrentSubAlarmAction(), nullptr) << "a failed find clears the current row";

    // An update is matched by SubAlarmActionID alone. Key 1 is the oldest row and sits at the back
    // of the list; key 9 is in no row, and although its alarm and item match two of them, it must
    // neither overwrite one nor be appended.
    tagSubAlarmActionRow changed = Row(1, 5, 1, "changed"), unknown = Row(9, 5, 1, "unknown");
    m.UpdateSubAlarmAction(&changed);
    m.UpdateSubAlarmAction(&unknown);
    EXPECT_STREQ(m.m_listSubAlarmAction.back().ActionName, "changed") << "updated in place";
    for (const auto& r : m.m_listSubAlarmAction) EXPECT_STRNE(r.ActionName, "unknown");
    EXPECT_EQ(m.m_listSubAlarmAction.size(), 3u);

    // FTP and e-mail actions have lists and lookups of their own: the FTP row added here is found
    // by its pair, while the e-mail lookup for the same alarm still fails.
    tagSubAlarmFtpActionRow ftp{};
    ftp.SubAlarmFtpActionID = 4;
    ftp.AlarmID = 5;
    ftp.ActionItemID = 14;
    m.AddSubAlarmFtpAction(&ftp);
    EXPECT_TRUE(m.FindSubAlarmFtpAction(5, 14));
    EXPECT_FALSE(m.FindSubAlarmEMailAction(5, 13));

    TimeRange a{}, b{};
    a.FromHour = 8;
    b.FromHour = 9;
    m.AddTimeRange(&a);
    m.AddTimeRange(&b);
    m.AddTimeRange(nullptr);
    ASSERT_EQ(m.m_listTimeRanges.size(), 2u);
    EXPECT_EQ(m.m_listTimeRanges.front().FromHour, 9) << "newest first";
}

TEST(EventTreeImages, EachKindHasTwoImagesOfTheList) {
    // The image numbers are even because each kind takes two neighbouring entries of the icon
    // list, the second being the selected one. Item 19 gives 18, so its selected image is entry
    // 19. Items outside the known range, such as 0, 61 and -3, give -1.
    struct Case {
        int item, image;
    } cases[] = {{1, 6},   {2, 6},   {4, 8},   {8, 10},  {42, 10}, {51, 12}, {16, 14}, {18, 16}, {56, 16},
                 {19, 18}, {58, 18}, {57, 20}, {22, 22}, {24, 24}, {26, 26}, {28, 28}, {30, 30}, {31, 32},
                 {33, 34}, {34, 36}, {35, 38}, {36, 40}, {37, 42}, {39, 44}, {41, 46}, {46, 48}, {47, 50},
                 {49, 52}, {59, 70}, {60, 70}, {0, -1},  {61, -1}, {-3, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CDialogAlarmManager::GetEventImage(c.item), c.image) << c.item;
        if (c.image >= 0) {
            // The highest pair starts at 70, so its second image is 71, the last index of a list
            // of 72.
            EXPECT_LT(c.image + 1, 72) << "both images exist";
        }
    }
    EXPECT_EQ(kEventTreeIcons[0], 162u);
    EXPECT_EQ(kEventTreeIcons[19], 256u) << "the selected image of motion";
    EXPECT_EQ(kEventTreeIcons[71], 1106u);
}

// No dialog has been opened at this point, so the layout rows must already be there.
TEST_P(SetupTest, FreshDatabaseHasTheManagersListLayouts) {
    EXPECT_EQ(Count<CRSEMailList>("[ListID] = 1 OR [ListID] = 2"), 2);
    EXPECT_EQ(Count<CRSFtpList>("[ListID] = 1 OR [ListID] = 2"), 2);
    EXPECT_EQ(Count<CRSWorkingHoursList>("[ListID] = 1 OR [ListID] = 2"), 2);
}

// Three dialogs run on the same manager_, and each starts from the record and caches the previous
// OK left. That carry-over is what turns the second save into updates and lets the third delete a
// row.
TEST_P(SetupTest, CheckedPagesAreWrittenMirroredAndUpdatedByASecondOk) {
    RunSetup([&](CDialog& dlg) {
        auto& host = static_cast<CDialogAlarmSetup&>(dlg);
        EXPECT_TRUE(host.m_bPlaybackOffered) << "a recorder's model offers playback";
        auto* source = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_SOURCE_CAMERA));
        CString cam;
        // The fixture's event is on channel 2, and camera number 2 of the recorder is the one
        // expected here.
        source->GetLBText(source->GetCurSel(), cam);
        EXPECT_STREQ(cam.GetString(), "Двор") << "a channel event preselects its own camera";
        // The boxes are pop-up video (1197, item 1), e-mail (1206, item 13) and FTP (1207, item
        // 14).
        for (UINT id : {1197u, 1206u, 1207u}) Click(dlg, id);
        // SendMessage returns only after OK has been handled, so the dialog's state can be checked
        // on the next line.
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(dlg.IsWindowVisible()) << "OK ended the dialog";
    });
    // The fixture leaves AlarmID at zero, so a positive value shows that the new row's key was
    // copied back into the manager's record.
    const int alarm = manager_->m_AlarmInfo.AlarmID;
    ASSERT_GT(alarm, 0);
    EXPECT_EQ(Count<CRSAlarm>(), 1);
    CString f;
    f.Format("[AlarmID] = %d", alarm);
    ASSERT_EQ(Count<CRSSubAlarmAction>(f), 1);
    ASSERT_EQ(Count<CRSSubAlarmFtpAction>(f), 1);
    ASSERT_EQ(Count<CRSSubAlarmEMailAction>(f), 1);

    // Read straight from the table, so that the cache can be compared with what was really
    // written.
    CRSSubAlarmAction popup(&db_);
    popup.m_strFilter = f;
    ASSERT_TRUE(popup.Open());
    EXPECT_EQ(popup.m_ActionItemID, 1);
    // The apostrophes in the device name must come through the write unchanged.
    EXPECT_STREQ(popup.m_DeviceName.GetString(), "NVR 'Север'");
    EXPECT_EQ(popup.m_DeviceID, kDevice);
    EXPECT_EQ(popup.m_ChannelNumber, 2);
    EXPECT_EQ(popup.m_WorkingHoursID, schedule_);
    CString name;
    // The action's name is the rule's key, an underscore and 1: rule 7 would give "7_1".
    name.Format("%d_1", alarm);
    EXPECT_STREQ(popup.m_ActionName.GetString(), name.GetString());
    const int popupKey = popup.m_SubAlarmActionID;
    popup.Close();
    ASSERT_TRUE(manager_->FindSubAlarmAction(alarm, 1));
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->SubAlarmActionID, popupKey) << "the cache holds the written key";
    ASSERT_TRUE(manager_->FindSubAlarmFtpAction(alarm, 14));
    EXPECT_EQ(manager_->CurrentSubAlarmFtpAction()->FtpID, ftp_);
    EXPECT_STREQ(manager_->CurrentSubAlarmFtpAction()->FtpName, "Архив");
    ASSERT_TRUE(manager_->FindSubAlarmEMailAction(alarm, 13));
    // A copy, so the checks below do not depend on the manager's current row.
    const tagSubAlarmEMailActionRow mail = *manager_->CurrentSubAlarmEMailAction();
    EXPECT_EQ(mail.EMailID, email_);
    EXPECT_EQ(mail.MailMessageDefault, 1);
    EXPECT_EQ(mail.MailAttach, 1);
    CString m;
    m.Format("[EMailMessageID] = %d AND [EventItemID] = 19 AND [UserID] = 1", mail.lEMailMessageID);
    EXPECT_EQ(Count<CRSEMailMessage>(m), 1) << "the event's own default message is chosen";

    // Again: the boxes start checked, and OK updates the same rows.
    RunSetup([&](CDialog& dlg) {
        EXPECT_EQ(dlg.IsDlgButtonChecked(1197), (UINT)BST_CHECKED);
        // This box was not checked in the first dialog, so no saved action may turn it on now.
        EXPECT_EQ(dlg.IsDlgButtonChecked(1202), (UINT)BST_UNCHECKED);
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    // If the second OK inserted instead of updating, the key would change or one of these counts
    // would become 2.
    EXPECT_EQ(manager_->m_AlarmInfo.AlarmID, alarm);
    EXPECT_EQ(Count<CRSAlarm>(), 1);
    EXPECT_EQ(Count<CRSSubAlarmAction>(f), 1);
    EXPECT_EQ(Count<CRSSubAlarmFtpAction>(f), 1);
    EXPECT_EQ(Count<CRSSubAlarmEMailAction>(f), 1);
    EXPECT_EQ(manager_->m_listSubAlarmAction.size(), 1u);

    // Clearing a box deletes exactly that action.
    RunSetup([&](CDialog& dlg) {
        // The saved FTP action makes the box start checked, so one click clears it.
        Click(dlg, 1207);
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(Count<CRSSubAlarmFtpAction>(f), 0);
    EXPECT_FALSE(manager_->FindSubAlarmFtpAction(alarm, 14));
    EXPECT_EQ(Count<CRSSubAlarmAction>(f), 1);
}

TEST_P(SetupTest, AFailedWriteKeepsTheDialogOpenAndTheCacheAsItWas) {
    RunSetup([&](CDialog& dlg) {
        Click(dlg, 1197);
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    const int alarm = manager_->m_AlarmInfo.AlarmID;
    ASSERT_TRUE(manager_->FindSubAlarmAction(alarm, 1));
    // Taken before the failure as a copy, because the later find returns a pointer into the live
    // cache.
    const tagSubAlarmActionRow before = *manager_->CurrentSubAlarmAction();
    // Removes the row behind the manager's back. The cache still holds its key, so the next OK
    // tries an update that finds no row.
    Run("DELETE FROM [SubAlarmAction]");
    // Has to be registered before the dialog runs, since the box appears while OK is being
    // handled.
    boxes_->Expect("База данных не содержит предтревоги.", IDOK);
    RunSetup([&](CDialog& dlg) {
        // Checks a second action whose page comes after pop-up video; its absence below shows that
        // saving stops at the first failure.
        Click(dlg, 1202);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible()) << "the failed update keeps the dialog open";
    });
    // Zero pending means the expected message box was really shown.
    EXPECT_EQ(boxes_->Pending(), 0u);
    ASSERT_TRUE(manager_->FindSubAlarmAction(alarm, 1));
    EXPECT_EQ(std::memcmp(manager_->CurrentSubAlarmAction(), &before, sizeof before), 0);
    EXPECT_FALSE(manager_->FindSubAlarmAction(alarm, 2)) << "the later page did not run";
    EXPECT_EQ(Count<CRSSubAlarmAction>(), 0);
}

TEST_P(SetupTest, WithoutASchedulePagesRefuseWithTheScheduleMessage) {
    Run("DELETE FROM [WorkingHours]");
    boxes_->Expect("База данных не содержит списка расписаний.", IDOK);
    RunSetup([&](CDialog& dlg) {
        Click(dlg, 1197);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible());
    });
    EXPECT_EQ(Count<CRSSubAlarmAction>(), 0);
    EXPECT_EQ(Count<CRSAlarm>(), 0) << "the rule row went back with the refused page";
    // The key must return to zero as well, otherwise the next OK would take the rule for an
    // existing one.
    EXPECT_EQ(manager_->m_AlarmInfo.AlarmID, 0);
    // With the box cleared the rule is written, with no schedule.
    RunSetup([&](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK); });
    EXPECT_EQ(Count<CRSAlarm>("[WorkingHoursID] = -1"), 1);
    EXPECT_EQ(manager_->m_AlarmInfo.WorkingHoursID, -1);
}

// OK writes the rule and its actions in one transaction: a page that refuses
// takes back the new rule row and the actions saved before it, and the
// manager's record and caches are as they were; the next OK writes one rule
// row, not a second.
TEST_P(SetupTest, ARefusingPageRollsTheWholeRuleBack) {
    boxes_->Expect("База данных не содержит e-mail.", IDOK);
    RunSetup([&](CDialog& dlg) {
        // The pages save in the order pop-up video, preset, e-mail, so two actions are already
        // written when the e-mail page refuses.
        for (UINT id : {1197u, 1204u, 1206u}) Click(dlg, id);
        // The e-mail target goes while the dialog is open: its page refuses.
        CString f;
        f.Format("DELETE FROM [EMail] WHERE [EMailID] = %d", email_);
        Run(f);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible()) << "the refusal keeps the dialog open";
        // Counted while the dialog is still open: the rollback belongs to the refused OK, not to
        // closing the dialog.
        EXPECT_EQ(Count<CRSAlarm>(), 0);
        EXPECT_EQ(Count<CRSSubAlarmAction>(), 0) << "pop-up video and preset went back";
        EXPECT_EQ(manager_->m_AlarmInfo.AlarmID, 0);
        EXPECT_TRUE(manager_->m_listSubAlarmAction.empty()) << "their mirrors too";
        // Without e-mail the same OK goes through.
        Click(dlg, 1206);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    EXPECT_EQ(boxes_->Pending(), 0u);
    const int alarm = manager_->m_AlarmInfo.AlarmID;
    ASSERT_GT(alarm, 0);
    EXPECT_EQ(Count<CRSAlarm>(), 1);
    CString f;
    f.Format("[AlarmID] = %d", alarm);
    EXPECT_EQ(Count<CRSSubAlarmAction>(f), 2);
    // The total equals the count filtered by the rule's key, so no action row is left under the
    // key of the rule that was rolled back.
    EXPECT_EQ(Count<CRSSubAlarmAction>(), 2);
    EXPECT_EQ(manager_->m_listSubAlarmAction.size(), 2u);
    EXPECT_EQ(Count<CRSSubAlarmEMailAction>(), 0);
    // The connection is back to writing each statement for itself.
    EXPECT_TRUE(App().m_dbSetup.BeginTrans()) << "no transaction left open";
    // Ends the probe transaction at once, so that teardown does not run inside it.
    App().m_dbSetup.Rollback();
}

// A page that finds the user no longer in the group asks the main window to
// close; the setup dialog and the manager end before that close is handled,
// so nothing runs under their modal loops while the frame goes.
class ClosingMainWindow : public CWnd {
public:
    bool closed = false;
    bool underModal = false;
    // The manager's window, then the setup dialog's; an entry stays null until its dialog opens.
    HWND watched[2] = {};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A watched handle that is still a window means a modal loop is running beneath the close.
        // The message is not passed on to CWnd, so the window survives and the test destroys it
        // itself.
        if (message == WM_CLOSE) {
            closed = true;
            for (HWND h : watched)
                if (h && ::IsWindow(h)) {
                    underModal = true;
                    ::EndDialog(h, IDCANCEL);  // the test still ends
                }
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_P(SetupTest, AUserWhoLeftTheGroupEndsTheDialogsBeforeTheClose) {
    ClosingMainWindow main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
    App().m_pMainWnd = &main;
    // Only the cached user is changed, which makes it disagree with the database as if the user
    // had been moved to another group.
    _UserInfo.UserGroupID = 2;  // the User row says group 1
    CString noUser;
    noUser.LoadString(207);
    boxes_->Expect(noUser.GetString(), IDOK);
    zyvtest::ModalScript script;
    script.On(CDialogAlarmManager::IDD, [&](CDialog& m) {
        main.watched[0] = m.GetSafeHwnd();
        // Opens the setup dialog inside the manager's modal loop, so the call returns only once
        // the setup dialog has ended.
        m.SendMessage(WM_COMMAND, CDialogAlarmManager::IDC_SETUP, 0);
    });
    INT_PTR setupResult = 0;
    script.On(CDialogAlarmSetup::IDD, [&](CDialog& dlg) {
        main.watched[1] = dlg.GetSafeHwnd();
        Click(dlg, 1197);
        dlg.SendMessage(WM_COMMAND, IDOK);
        // Set after OK returns, which proves that the step ran to its end.
        setupResult = 1;
    });
    CDialogAlarmManager manager;
    // This manager is a new object, so it needs the fixture's rule record before the setup dialog
    // can work on it.
    manager.m_AlarmInfo = manager_->m_AlarmInfo;
    const INT_PTR result = manager.DoModal();
    EXPECT_EQ(setupResult, 1);
    EXPECT_EQ(result, IDCANCEL) << "the manager ended with the setup dialog";
    EXPECT_FALSE(main.closed) << "the close waits for the main loop";
    // The close is still waiting when DoModal returns, so messages must be pumped until the window
    // receives it.
    zyvtest::PumpMessagesUntil([&] { return main.closed; }, 2400);  // 60 s ceiling
    EXPECT_TRUE(main.closed);
    EXPECT_FALSE(main.underModal) << "no modal dialog was open when the close came";
    EXPECT_EQ(Count<CRSAlarm>(), 0) << "nothing of the refused OK stays";
    EXPECT_EQ(boxes_->Pending(), 0u);
    // The application must drop its pointer before the window is destroyed, because main is a
    // local object.
    App().m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST_P(SetupTest, DefaultMessagesAreMadeOncePerUserAndItem) {
    // Counted before any item is deleted: round 0 makes one message per item, and the later rounds
    // must keep that number although round 1 removes items.
    const int items = Count<CRSEventItem>();
    ASSERT_GT(items, 0);
    // The listed items 19-26 and 58-60 gone: opening again adds nothing.
    for (int round = 0; round < 3; ++round) {
        if (round == 1) Run("DELETE FROM [EventItem] WHERE [EventItemID] BETWEEN 19 AND 26 OR [EventItemID] >= 58");
        // The step does nothing, because opening the dialog is enough to create the messages.
        RunSetup([](CDialog&) {});
        EXPECT_EQ(Count<CRSEMailMessage>("[UserID] = 1"), items) << "round " << round;
        EXPECT_EQ(Count<CRSEMailUserDefineMessage>("[UserID] = 1"), 10) << "round " << round;
    }
    CRSEMailUserDefineMessage rs(&db_);
    rs.m_strFilter = "[UserID] = 1";
    // Sorted by key, so the first row read is the first one created, number 1.
    rs.m_strSort = "[EMailUserDefineMessageID]";
    ASSERT_TRUE(rs.Open());
    EXPECT_STREQ(rs.m_UserDefineName.GetString(), "Определение пользователя 1");
    EXPECT_STREQ(rs.m_Subject.GetString(), "Определение пользователя 1");
}

TEST(DefaultMessageText, SourceLineFollowsTheEventKind) {
    // Every text starts with these two lines; only the source line after them depends on the item,
    // naming a camera, a digital input, an output relay or just the device.
    const std::string head =
        "Вход пользователя : %LoginUserName\r\nВремя : %Year/%Month/%Day %Hour:%Minute:%Second\r\n";
    struct Case {
        int item;
        const char* source;
    } cases[] = {{17, "Источник: %DeviceName.%CameraName"},
                 {31, "Источник: %DeviceName.%CameraName"},
                 {55, "Источник: %DeviceName.%CameraName"},
                 {25, "Источник: %DeviceName.%DigitalInputName"},
                 {26, "Источник: %DeviceName.%DigitalInputName"},
                 {29, "Источник: %DeviceName.%OutputRelayName"},
                 {1, "Источник: %DeviceName"},
                 {54, "Источник: %DeviceName"}};
    // This test does not use the fixture, so it initialises the framework itself.
    ASSERT_TRUE(AfxWinInit());
    for (const Case& c : cases)
        EXPECT_EQ(std::string(MakeDefaultMessageText(c.item).GetString()), head + c.source) << c.item;
}

// Runs the TEST_P cases once per engine; the plain TEST cases take no engine parameter and are not
// repeated.
ZYV_BOTH_ENGINES(SetupTest);

}  // namespace
}  // namespace setuptest
