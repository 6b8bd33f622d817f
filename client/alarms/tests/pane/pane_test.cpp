// The alarm pane on a real installation: alarms filtered, journaled with the
// key their insert wrote, listed within their bounds, acknowledged and
// commented in the file that holds them; alarms without a row.
#include "pane_fixture.h"

#include <clientdb/recordsets.h>
#include <journal/JournalQuery.h>
#include <panes/TenMinuteSlot.h>
#include <shell/MainFrame.h>

namespace alarmtest {
namespace {

// The tests drive the pane through its window messages, the way the program does: Send delivers a
// record, and clicks, button commands and timer ticks are sent by hand, so each is handled before
// the next line runs. Results are then compared in three places: the pane's two lists, the
// AlarmEvent rows read over a separate connection, and the calls kept by the recording host. Both
// lists put the newest alarm at index 0, while Rows() sorts by key, oldest first. The tests
// without the fixture call plain functions, and those that switch TZ put it back.
TEST_F(PaneTest, AlarmsAreFilteredJournaledWithTheirOwnKeysAndListedNewestFirst) {
    // The quotes in the channel name have to come back from the row unchanged; spliced into SQL
    // text unescaped, they would break the insert.
    const tagAlarmInfo a = Alarm(17, 3, 1765960000, "Cam 'east'");
    Send(a);
    Send(a);  // the same alarm again: a row and a key of its own
    Send(Alarm(32, 0, 1765960010));
    // Device 11 and event 25 do have entries in the filter caches, but entries marked false. The
    // refusal therefore rests on the mark, not on a missing entry.
    tagAlarmInfo other = Alarm(17, 1, 1765960020);
    other.DeviceID = 11;  // a device the filter leaves out
    Send(other);
    tagAlarmInfo input = Alarm(25, 1, 1765960030);  // an event the filter leaves out
    Send(input);

    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].channelName, "Cam 'east'");
    auto& shown = Pane().m_dataAlarmList;
    ASSERT_EQ(shown.size(), 3u);
    // The two orders run against each other: the alarm sent third is shown[0] and rows[2], the one
    // sent first is shown[2] and rows[0].
    EXPECT_EQ(shown[0].info.AlarmEventID, rows[2].id);
    EXPECT_EQ(shown[1].info.AlarmEventID, rows[1].id);
    EXPECT_EQ(shown[2].info.AlarmEventID, rows[0].id);
    EXPECT_NE(shown[1].info.AlarmEventID, shown[2].info.AlarmEventID) << "identical alarms share no id";
    EXPECT_EQ(shown[0].file, kFileName);
    EXPECT_EQ(Pane().m_dataAlarmEvent.size(), 3u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(shown[2].info.Reserved3[i], 0) << "reserved bytes stay zero";

    // The file's first alarm time, once.
    CADODataBase index;
    ASSERT_TRUE(history_.OpenIndex(index));
    CADORecordSet rs(&index);
    rs.Open("SELECT AlarmEventStartTime FROM HistoryManager WHERE FileName = ?", {}, {CString(kFileName)});
    // The alarm at 1765960010 must not overwrite the value the first one left. SetUp clears
    // AlarmEventStartRecorded, so an earlier test cannot suppress this write.
    EXPECT_EQ(rs.GetLong(0), 1765960000);
}

TEST_F(PaneTest, AlarmsWithoutARowAreListedWithUniqueNegativeIds) {
    // The journal names a data file that is not there: the connection stays closed.
    SetHistoryCurrentFile("QHistory[20261217-100000].mdb", 99);
    // Two equal records, so the ids cannot be derived from the contents. Being negative, they
    // cannot collide with row keys, which count up from 1.
    Send(Alarm(17, 1, 1765960000));
    Send(Alarm(17, 1, 1765960000));
    // A reference to the pane's own list, not a copy: the check after the third alarm below reads
    // that alarm through it at index 0.
    auto& shown = Pane().m_dataAlarmList;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_LT(shown[0].info.AlarmEventID, -1);
    EXPECT_LT(shown[1].info.AlarmEventID, -1);
    EXPECT_NE(shown[0].info.AlarmEventID, shown[1].info.AlarmEventID);
    EXPECT_TRUE(shown[0].file.IsEmpty());
    // A failed insert (the table is gone) is not taken for a full disk.
    SetHistoryCurrentFile(kFileName, fileID_);
    {
        CADODataBase db;
        ASSERT_TRUE(history_.OpenDataFile(db, kFileName));
        // The data file still opens, so this alarm fails at the insert, a different path from the
        // closed connection above. It must end the same way, with a negative id and no tray
        // message.
        ASSERT_TRUE(db.Execute("DROP TABLE AlarmEvent"));
    }
    Send(Alarm(17, 1, 1765960000));
    EXPECT_LT(shown[0].info.AlarmEventID, -1);
    EXPECT_TRUE(host_.trays.empty());
}

TEST_F(PaneTest, AlarmsDuringRotationAreListedAndGetTheirRowsOnceItEnds) {
    SetHistoryRotating(1);
    Send(Alarm(17, 1, 1765960000));
    // Copied by value, because the list entry's id is replaced once the row exists.
    int early = Pane().m_dataAlarmList[0].info.AlarmEventID;
    EXPECT_LT(early, -1);
    EXPECT_TRUE(Rows().empty());
    // Opened in the station while it has no row.
    int row = 0;
    Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_ALARM_CONTROL);
    SetHistoryRotating(0);
    // The timer tick writes the waiting row; no further alarm is needed. Sending the message by
    // hand spares the test the real interval.
    Pane().SendMessage(WM_TIMER, CDialogDockWindow2::kAckTimer);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // Both lists hold their own copy of the record, so the new key has to replace the temporary id
    // in each.
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AlarmEventID, rows[0].id);
    EXPECT_EQ(Pane().m_dataAlarmEvent[0].info.AlarmEventID, rows[0].id);
    EXPECT_EQ(Pane().m_dataAlarmList[0].file, kFileName);
    // The station still names it by the id it was handed: the row takes the acknowledgement.
    Pane().AcknowledgeAlarm(&early);
    // The update was sent for an id that no list entry carries any more, so the pane has to
    // remember which alarm it handed out under it.
    ASSERT_EQ(host_.updated.size(), 1u);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmAcknowledged);
    // The column stores an acknowledgement as -1 and a new alarm as 0.
    EXPECT_EQ(Rows()[0].ack, -1);
}

TEST_F(PaneTest, ListsKeepTheirBoundsAndTheSelectionFollowsItsAlarm) {
    Pane();
    SetHistoryRotating(1);  // no rows needed here
    for (int i = 0; i < 10; ++i) Send(Alarm(32, 0, 1765960000 + i));
    int row = 4;
    Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    int selected = Pane().m_dataAlarmList[4].info.AlarmEventID;
    Send(Alarm(32, 0, 1765960100));
    // A new alarm goes in at the front and moves the others down by one, so the selection has to
    // move from 4 to 5 to stay on the same alarm.
    EXPECT_EQ(Pane().m_nSelected, 5);
    EXPECT_EQ(Pane().m_dataAlarmList[5].info.AlarmEventID, selected);
    EXPECT_TRUE(Pane().GetDlgItem(CDialogDockWindow2::IDC_ACK)->IsWindowEnabled());

    row = 29;
    // 10 + 1 + 19 alarms bring the list exactly to its bound of 30, which makes index 29 the
    // oldest.
    for (int i = 0; i < 19; ++i) Send(Alarm(32, 0, 1765960200 + i));
    ASSERT_EQ(Pane().m_dataAlarmList.size(), 30u);
    Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    Send(Alarm(32, 0, 1765960300));  // the selected oldest row goes
    EXPECT_EQ(Pane().m_dataAlarmList.size(), 30u);
    // The selection is dropped with its alarm. Left at 29, it would name the neighbour that moved
    // into that place, and an acknowledgement would reach the wrong alarm.
    EXPECT_EQ(Pane().m_nSelected, -1);
    EXPECT_FALSE(Pane().GetDlgItem(CDialogDockWindow2::IDC_ACK)->IsWindowEnabled());

    // 120 kept: the oldest without a pop-up video record goes first; when
    // every one has a record the oldest goes, so the list stays bounded.
    for (auto& e : Pane().m_dataAlarmEvent) e.info.HasPopupVideo = 1;
    // This list has the larger bound and still holds all 31 alarms. Of the 120 sent next, 89 fit
    // (31 + 89 = 120); the ninetieth pushes one out, and this entry is then the oldest without a
    // record, although older ones with a record lie behind it.
    int oldestPlain = Pane().m_dataAlarmEvent[3].info.AlarmEventID;
    Pane().m_dataAlarmEvent[3].info.HasPopupVideo = 0;
    for (int i = 0; i < 120; ++i) Send(Alarm(32, 0, 1765961000 + i));
    auto& kept = Pane().m_dataAlarmEvent;
    EXPECT_EQ(kept.size(), 120u);
    for (const auto& e : kept) EXPECT_NE(e.info.AlarmEventID, oldestPlain);
}

TEST_F(PaneTest, AcknowledgementsAndCommentsReachTheRowInItsOwnFile) {
    Send(Alarm(17, 1, 1765960000));
    // Kept now, since the next alarm moves this one from index 0 to index 1.
    const int id = Pane().m_dataAlarmList[0].info.AlarmEventID;
    // The journal moves on to a new file: the alarm's row stays in the old one.
    const char* next = "QHistory[20261217-100000].mdb";
    SetHistoryCurrentFile(next, AddDataFile(next));
    Send(Alarm(32, 0, 1765960050));
    ASSERT_EQ(Rows(next).size(), 1u);
    // Both alarms now carry the id 1. Only the file name stored with each list entry tells their
    // rows apart.
    EXPECT_EQ(Rows(next)[0].id, 1) << "a new file counts from 1 again";

    int row = 1;
    Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_ACK);
    // 300 bytes of Cyrillic: cut to 255 bytes at a character boundary.
    std::string longText;
    // The letter takes two bytes in UTF-8, so 150 of them make 300. A cut at 255 would split the
    // 128th letter; 127 whole letters give the 254 bytes expected below.
    for (int i = 0; i < 150; ++i) longText += "ж";
    Pane().SetSelectedAlarmComment(longText.c_str());

    std::vector<Row> old = Rows();
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].id, id);
    EXPECT_EQ(old[0].ack, -1);
    EXPECT_GT(old[0].ackTime, 0);
    EXPECT_EQ(old[0].comment.size(), 254u);
    EXPECT_EQ(old[0].comment, longText.substr(0, 254));
    EXPECT_EQ(Rows(next)[0].ack, 0) << "the new file's row 1 is another alarm";
    EXPECT_EQ(Pane().m_dataAlarmEvent[1].info.AckState, kAlarmAcknowledged);

    // The station shows the old file's alarm 1; acknowledging "1" again
    // changes nothing (the new file's alarm 1 stays new) but still
    // refreshes the station.
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_ALARM_CONTROL);
    int t = Pane().m_dataAlarmEvent[1].info.AckTime;
    // The id 1 fits both list entries, and a search from the front by id alone would stop at the
    // new file's alarm. The one last handed to the station has to win.
    Pane().AcknowledgeAlarm(&id);
    ASSERT_EQ(host_.updated.size(), 1u);
    EXPECT_EQ(host_.updated[0].nKind, 3);
    EXPECT_EQ(Pane().m_dataAlarmEvent[1].info.AckTime, t);
    EXPECT_EQ(Pane().m_dataAlarmEvent[0].info.AckState, kAlarmNew);
    // An id that matches no alarm must not reach the host, so the update count stays at 1.
    int unknown = 777;
    Pane().AcknowledgeAlarm(&unknown);
    EXPECT_EQ(host_.updated.size(), 1u);
    // Runs only when the variable names an output file. The windows are shown and their messages
    // pumped first, so that the picture is taken after they have painted.
    if (const char* png = std::getenv("ZYV_ALARM_PANE_PNG")) {
        parent_.ShowWindow(SW_SHOW);
        Pane().MoveWindow(0, 0, 700, 300);
        Pane().ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        zyv::GrabWindowToPng(parent_.GetSafeHwnd(), png);
    }
}

TEST_F(PaneTest, OpeningAnAlarmSemiAcknowledgesItOnceAndShowsItInTheStation) {
    Send(Alarm(17, 1, 1765960000));
    // A copy, so its AckState still says new when it is sent a second time. The pane has to judge
    // by its own list entry, or SemiAckTime would be written again.
    tagAlarmInfo block = Pane().m_dataAlarmList[0].info;
    Pane().SendMessage(WM_OPENALARM, reinterpret_cast<WPARAM>(&block));
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmSemiAcknowledged);
    int semi = Pane().m_dataAlarmList[0].info.SemiAckTime;
    EXPECT_GT(semi, 0);
    Pane().SendMessage(WM_OPENALARM, reinterpret_cast<WPARAM>(&block));
    EXPECT_EQ(host_.shown.size(), 2u);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.SemiAckTime, semi);
    block.AlarmEventID = 555;
    Pane().SendMessage(WM_OPENALARM, reinterpret_cast<WPARAM>(&block));
    EXPECT_EQ(host_.shown.size(), 2u) << "an unknown alarm opens nothing";
    // Acknowledging keeps the semi-acknowledgement.
    Pane().m_nSelected = 0;
    // The full acknowledgement acts on the selected row and must leave the earlier SemiAckTime as
    // it was.
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_ACK);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.SemiAckTime, semi);
}

TEST_F(PaneTest, EachButtonHasItsTipAndItsPicturesAndTheStaticBehindTheListIsHidden) {
    // The tool count is compared as well, so a tenth tip fails the test just as a missing one
    // does. Texts are compared exactly, including the space after the first.
    ExpectButtonTips(Pane(), Pane().GetToolTip(),
                     {{CDialogDockWindow2::IDC_FILTER, "Фильтр "},
                      {CDialogDockWindow2::IDC_ACK, "Подтвердить"},
                      {CDialogDockWindow2::IDC_COMMENT, "Комментарий"},
                      {CDialogDockWindow2::IDC_INSTANT_VIEWER, "Мгновенный просмотр"},
                      {CDialogDockWindow2::IDC_INSTANT_PLAYER, "Мгновенное воспроизведение"},
                      {CDialogDockWindow2::IDC_DETAILS, "Детали"},
                      {CDialogDockWindow2::IDC_ACTIONS, "Действия"},
                      {CDialogDockWindow2::IDC_HISTORY, "Журнал"},
                      {CDialogDockWindow2::IDC_ALARM_CONTROL, "Управления сигналом тревоги"}});
    ASSERT_NE(Pane().GetDlgItem(1201), nullptr);
    // The style bit is tested, not IsWindowVisible: the parent is never shown here, so that call
    // would return false for visible controls too.
    EXPECT_FALSE(Pane().GetDlgItem(1201)->GetStyle() & WS_VISIBLE);
    ExpectPictureButtons(Pane(), {CDialogDockWindow2::IDC_FILTER, CDialogDockWindow2::IDC_ACK,
                                  CDialogDockWindow2::IDC_COMMENT, CDialogDockWindow2::IDC_INSTANT_VIEWER,
                                  CDialogDockWindow2::IDC_INSTANT_PLAYER, CDialogDockWindow2::IDC_DETAILS,
                                  CDialogDockWindow2::IDC_ACTIONS, CDialogDockWindow2::IDC_HISTORY,
                                  CDialogDockWindow2::IDC_ALARM_CONTROL});
}

TEST_F(PaneTest, TextsThatFillTheirFieldsStayInThem) {
    tagAlarmInfo a = Alarm(17, 1, 1765960000);
    // With no terminator in the source, the copy has to stop by the field's size: 255 characters
    // stay and the last byte becomes the zero.
    std::memset(a.EventChannelName, 'c', sizeof a.EventChannelName);                          // no zero
    // The bound i + 1 keeps the two-byte copy inside the field. Of the 128 letters 127 can stay,
    // 254 bytes, because the terminator takes a byte of the last one.
    for (size_t i = 0; i + 1 < sizeof a.Comment; i += 2) std::memcpy(a.Comment + i, "ж", 2);  // 128 letters, no zero
    Send(a);
    const tagAlarmInfo& kept = Pane().m_dataAlarmList[0].info;
    EXPECT_EQ(std::string(kept.EventChannelName), std::string(255, 'c'));
    EXPECT_EQ(std::strlen(kept.Comment), 254u) << "cut before the letter that does not fit";
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].channelName, std::string(255, 'c'));
    EXPECT_EQ(rows[0].comment, std::string(kept.Comment));
}

TEST(AlarmCells, NewAlarmsAreBoldAndTheMarkFollowsTheAcknowledgement) {
    // EventItemName stays empty, so the text found in columns 1 and 3 can only come from the name
    // passed to FillAlarmCell.
    tagAlarmInfo a{};
    a.EventItemID = 17;
    struct Case {
        int state, column;
        bool bold;
        int image;
        const char* text;
    } cases[] = {{kAlarmNew, 0, true, 0, ""},
                 {kAlarmSemiAcknowledged, 0, false, 0, ""},
                 {kAlarmAcknowledged, 0, false, 1, ""},
                 {kAlarmNew, 1, true, GetEventImage(17), "Движение"},
                 {kAlarmAcknowledged, 3, false, -1, "Движение"}};
    for (const Case& c : cases) {
        a.AckState = c.state;
        CQuickList::CListItemData cell;
        cell.m_noSelection = true;  // left from an earlier cell
        FillAlarmCell(a, c.column, "Движение", cell);
        EXPECT_EQ(cell.m_bold, c.bold) << c.state << "/" << c.column;
        EXPECT_EQ(cell.m_image.m_imageID, c.image) << c.state << "/" << c.column;
        EXPECT_EQ(std::string(cell.m_text.GetString()), c.text);
        EXPECT_FALSE(cell.m_noSelection);
    }
}

TEST(AlarmAutoAck, DueOnlyStrictlyAfterItsDelayInTheLocalRules) {
    struct Case {
        const char* tz;
        int zone, dst;
        int64_t nowAfter;  // seconds after the PC time
        bool due;
    } cases[] = {{"UTC", 0, 0, 30, false},
                 {"UTC", 0, 0, 31, true},
                 // Summer in Berlin: zone 60 with 60 minutes of daylight saving.
                 {"Europe/Berlin", 60, 60, 30, false},
                 {"Europe/Berlin", 60, 60, 31, true},
                 {"Europe/Moscow", 180, 0, 31, true}};
    const char* old = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the pointer from getenv; afterwards the
    // pointer serves only to tell whether TZ was set.
    std::string saved = old ? old : "";
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library read the changed TZ before local time is worked out.
        tzset();
        tagAlarmInfo a{};
        a.AutoAckMode = 1;
        a.AutoAckDelay = 30;
        // The date lies in summer, so the 60 minutes of daylight saving in the Berlin records
        // agree with the zone's rules on that day.
        a.PCTime = 1782000000;  // June 2026
        a.PCTimezone = c.zone;
        a.PCDST = c.dst;
        EXPECT_EQ(IsAutoAckDue(a, a.PCTime + c.nowAfter), c.due) << c.tz << " +" << c.nowAfter;
    }
    // An unset TZ has to become unset again: an empty value means UTC, not the machine's own zone,
    // and would change the tests that follow.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(AlarmStillFolders, TheTenMinuteSlotIsTheLocalMinutes) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        int64_t t;
        int slot;
    } cases[] = {{"UTC", 1709303820, 30},             // 14:37
                 {"UTC", 1709303400, 30},             // 14:30
                 {"UTC", 1709303399, 20},             // 14:29:59
                 {"Asia/Kolkata", 1709303820, 0},     // 20:07 at +5:30
                 {"Europe/Berlin", 1782002400, 40}};  // 2026-06-21 02:40 summer time (00:40 UTC)
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        // Minutes are rounded down to a multiple of ten. Kolkata is the case that separates local
        // from UTC minutes: 14:37 UTC is 20:07 there, slot 0 and not 30.
        EXPECT_EQ(GetTenMinuteSlot(c.t), c.slot) << c.tz << " " << c.t;
    }
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(PaneTest, TheTimerAcknowledgesDueAlarmsAndLeavesOthersAlone) {
    // Has to run before the bias and daylight values are copied into the records, so that they
    // describe the zone this machine is in.
    UpdateTimeZoneBias();
    // 100 seconds old with a delay of 30: overdue by 70 seconds, far from the limit even on a slow
    // machine.
    tagAlarmInfo due = Alarm(32, 0, static_cast<int>(std::time(nullptr)) - 100);
    due.PCTimezone = PcTimeZoneInfo.nBias;
    due.PCDST = PcTimeZoneInfo.nDaylight;
    due.AutoAckMode = 1;
    due.AutoAckDelay = 30;
    tagAlarmInfo later = due;
    // The same record stamped with the present time, so its 30 seconds have not passed when the
    // tick comes.
    later.PCTime = static_cast<int>(std::time(nullptr));
    Send(due);
    Send(later);
    Pane().SendMessage(WM_TIMER, CDialogDockWindow2::kAckTimer);
    // The due alarm was sent first: it is at index 1 in the list but is the first row in the file.
    EXPECT_EQ(Pane().m_dataAlarmList[1].info.AckState, kAlarmAcknowledged);
    EXPECT_EQ(Pane().m_dataAlarmList[1].info.AutoAck, 1);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmNew);
    EXPECT_EQ(Rows()[0].ack, -1);
    EXPECT_EQ(Rows()[1].ack, 0);
}

}  // namespace
}  // namespace alarmtest

namespace alarmtest {
namespace {

// The pane the main frame creates in its docking bar takes the alarm the
// same way: journaled, listed, and shown in the frame's own alarm station.
TEST_F(PaneTest, TheFramesOwnPaneTakesAlarms) {
    // Created with new and never deleted here, because the frame deletes itself when its window is
    // destroyed; an owning pointer would free it twice.
    auto* frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Talvora"));
    CDialogDockWindow2* pane = frame->GetAlarmPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->GetSafeHwnd());
    const tagAlarmInfo a = Alarm(17, 2, 1765960000);
    // Sent directly, since Send() would create the fixture's own pane and deliver the alarm there.
    pane->SendMessage(WM_ALARMRECORD, reinterpret_cast<WPARAM>(&a));
    ASSERT_EQ(pane->m_dataAlarmList.size(), 1u);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(pane->m_dataAlarmList[0].info.AlarmEventID, rows[0].id);
    frame->DestroyWindow();  // deletes the frame
}

}  // namespace
}  // namespace alarmtest
