// The normal-event pane: device events filtered by the user's event filter,
// journaled as NormalEvent rows of the current data file (their keys kept in
// the records), listed newest first, the first event of each file written
// into its index row; a rotation forced through the journal writer lists
// without journaling; the buttons follow the rights; the column layout
// goes back to NormalEventList whole.
#include "pane_fixture.h"

#include <alarms/DialogDockWindow3.h>
#include <alarms/EventRequests.h>

#include <cstddef>

namespace alarmtest {
namespace {

constexpr int kEventTime = 1765961400;  // 2025-12-17 08:50 UTC

// Tests share one pane, built on first use by Events(), and a data file from the base fixture.
// Events go in by synchronous message, so a test can look at the list, the journal rows and the
// index row as soon as Send() returns, with no pumping.
class NormalEventsTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        if (HasFatalFailure()) return;
        // This flag is global and outlives a test. It reads 1 once a file's start has been
        // written, so a value left by the test before would keep this test's file from getting its
        // start.
        NormalEventStartRecorded = 0;
        // The second field is the selected flag. Device 11 and item 25 have rows that are not
        // selected, while device 12 and item 40 have no row at all; the filter test needs both
        // kinds.
        _FilterDeviceCache = {{1, true, 1, kDevice, "NVR"}, {2, false, 1, 11, "Other"}};
        _FilterEventCache = {{1, true, 1, 17, "Движение"}, {2, true, 1, 32, "Сеть"}, {3, false, 1, 25, "Вход"}};
    }
    void TearDown() override {
        // The pane goes first, while the caches and the base fixture's databases are still there:
        // on its way out it writes its column layout back.
        DestroyEvents();
        _FilterDeviceCache.clear();
        _FilterEventCache.clear();
        PaneTest::TearDown();
    }
    CDialogDockWindow3& Events() {
        // Creation waits for the first call, so a test can put rows into the tables or the data
        // file before the pane exists. After DestroyEvents() the next call builds a new pane.
        if (!events_) {
            if (!bar_.GetSafeHwnd())
                EXPECT_TRUE(bar_.CreateEx(0, nullptr, "bar3", WS_POPUP, CRect(0, 0, 700, 300), nullptr, 0));
            events_ = std::make_unique<CDialogDockWindow3>();
            // EXPECT rather than ASSERT, because a fatal assertion returns from the function
            // without a value, and this one has to return a reference.
            EXPECT_TRUE(events_->CreatePane(&bar_));
        }
        return *events_;
    }
    void DestroyEvents() {
        // The window is destroyed while its C++ object is still whole, so its handlers can run,
        // and before the parent bar. Each handle is checked, so a test may call this itself and
        // TearDown() can call it again.
        if (events_ && events_->GetSafeHwnd()) events_->DestroyWindow();
        events_.reset();
        if (bar_.GetSafeHwnd()) bar_.DestroyWindow();
    }
    static tagDeviceEventInfo Event(int item, int channel, int pcTime, const char* channelText = "Cam 1",
                                    int device = kDevice) {
        tagDeviceEventInfo e;
        // Zeroing the whole record leaves nZero at 0, which is how a listed event without a
        // journal row is told from one that carries its row's key.
        std::memset(&e, 0, sizeof e);
        e.nUserID = 1;
        e.nPcTime = pcTime;
        e.nPcZone = 180;
        // The device clock runs 5 s behind the PC clock, so a test can tell which of the two times
        // was stored or shown.
        e.nDeviceTime = pcTime - 5;
        e.nDeviceZone = 180;
        e.nEventCode = item;
        std::strcpy(e.szEventText, item == 17 ? "Движение" : "Сеть");
        e.nDeviceID = device;
        std::strcpy(e.szDeviceName, "NVR");
        e.nChannel = channel;
        zyv::Utf8CopyToField(e.szChannelText, channelText);
        return e;
    }
    // SendMessage returns after the handler has run, so the address of a temporary is good for the
    // whole call. A posted message would leave it dangling.
    void Send(const tagDeviceEventInfo& e) { Events().SendMessage(WM_NORMALEVENT, reinterpret_cast<WPARAM>(&e)); }

    struct EventRow {
        int id, fileID, userID, group, pcTime, deviceTime, item, device, channel;
        std::string channelName;
    };
    std::vector<EventRow> EventRows(const char* file = kFileName) {
        CADODataBase db;
        EXPECT_TRUE(history_.OpenDataFile(db, file));
        CADORecordSet rs(&db);
        // Ordered by key, the rows come oldest first, the reverse of the pane's list: with two
        // events, rows[1] belongs to list[0]. The selected columns must keep the order of
        // EventRow's fields, since they are read by position.
        rs.Open(
            "SELECT NormalEventID, FileID, UserID, UserGroupID, PCTime, DeviceTime, EventItemID, DeviceID, "
            "EventChannelNumber, EventChannelName FROM NormalEvent ORDER BY NormalEventID");
        std::vector<EventRow> rows;
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({(int)rs.GetLong(0), (int)rs.GetLong(1), (int)rs.GetLong(2), (int)rs.GetLong(3),
                            (int)rs.GetLong(4), (int)rs.GetLong(5), (int)rs.GetLong(6), (int)rs.GetLong(7),
                            (int)rs.GetLong(8), rs.GetString(9).GetString()});
        return rows;
    }
    // NormalEventStartTime of a file's index row.
    long StartTime(const char* file) {
        CADODataBase index;
        EXPECT_TRUE(history_.OpenIndex(index));
        CADORecordSet rs(&index);
        rs.Open("SELECT NormalEventStartTime FROM HistoryManager WHERE FileName = ?", {}, {CString(file)});
        // -1 means that the index has no row for the file, which keeps that case apart from a
        // stored time.
        return rs.IsEOF() ? -1 : rs.GetLong(0);
    }
    std::string Cell(int row, int column) {
        return Events().FormatEventField(Events().m_dataEventList.at(size_t(row)), column).GetString();
    }
    bool Enabled(UINT id) { return Events().GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // The row number travels by address, not by value. The parameter lives until SendMessage
    // returns, which is long enough.
    void Click(int row) { Events().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row)); }

    CWnd bar_;
    std::unique_ptr<CDialogDockWindow3> events_;
};

TEST_F(NormalEventsTest, AcceptedEventsAreJournaledWithTheirKeysAndListedNewestFirst) {
    // The apostrophes would end a quoted SQL literal early, so this name arrives whole only if it
    // is bound or escaped on its way into the row.
    Send(Event(17, 1, kEventTime, "O'Brien's gate"));
    Send(Event(32, 2, kEventTime + 10));
    auto rows = EventRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fileID, fileID_);
    EXPECT_EQ(rows[0].userID, 1);
    EXPECT_EQ(rows[0].group, 1);
    EXPECT_EQ(rows[0].pcTime, kEventTime);
    EXPECT_EQ(rows[0].deviceTime, kEventTime - 5);
    EXPECT_EQ(rows[0].item, 17);
    EXPECT_EQ(rows[0].device, kDevice);
    EXPECT_EQ(rows[0].channel, 1);
    EXPECT_EQ(rows[0].channelName, "O'Brien's gate") << "quotes stored intact";
    const auto& list = Events().m_dataEventList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].nEventCode, 32) << "newest first";
    EXPECT_EQ(list[0].nZero, rows[1].id) << "the record carries its row's key";
    EXPECT_EQ(list[1].nZero, rows[0].id);
    // Cells: the event item's name, the device's wall-clock time, the source
    // with its channel for channel events only.
    EXPECT_EQ(Cell(1, 0), "Движение");
    // kEventTime - 5 is 08:49:55 UTC, and the zone of 180 minutes makes it 11:49:55. The PC time
    // would have shown 11:50:00.
    EXPECT_EQ(Cell(1, 1), "2025/12/17 11:49:55");
    EXPECT_EQ(Cell(1, 2), "NVR.O'Brien's gate");
    EXPECT_EQ(Cell(0, 2), "NVR") << "event item 32 names no channel";
    // Saves a picture of the filled pane when the variable names a file; otherwise the window
    // stays unshown and the checks are the same.
    if (const char* keep = std::getenv("ZYV_EVENTS_PNG")) {
        bar_.ShowWindow(SW_SHOW);
        Events().MoveWindow(0, 0, 700, 300);
        Events().ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(Events().GetSafeHwnd(), keep));
    }
    // The first event of the file wrote its start; a later one leaves it.
    EXPECT_EQ(StartTime(kFileName), kEventTime);
    EXPECT_EQ(NormalEventStartRecorded.load(), 1);
    {
        CADODataBase index;
        ASSERT_TRUE(history_.OpenIndex(index));
        // 7 is a marker no event time here can equal. If the next event wrote the start again, the
        // marker would give way to a real time.
        ASSERT_TRUE(index.Execute("UPDATE HistoryManager SET NormalEventStartTime = ?", {7}, {}));
    }
    Send(Event(17, 1, kEventTime + 20));
    EXPECT_EQ(StartTime(kFileName), 7) << "written once per file";
}

TEST_F(NormalEventsTest, EventsTheFilterDoesNotSelectAreNeitherListedNorJournaled) {
    // Each case fails on one side only, device or event item, with the other side selected. A
    // filter that checked just one of them would let some of these through.
    const struct {
        int item, device;
        const char* why;
    } cases[] = {
        {17, 11, "device row unselected"},
        {17, 12, "device without a row"},
        {25, kDevice, "event row unselected"},
        {40, kDevice, "event item without a row"},
    };
    for (const auto& c : cases) Send(Event(c.item, 1, kEventTime, "Cam", c.device));
    EXPECT_TRUE(Events().m_dataEventList.empty());
    EXPECT_TRUE(EventRows().empty());
    // A rejected event must not use up the file's single start write, or the first accepted one
    // would go unrecorded.
    EXPECT_EQ(NormalEventStartRecorded.load(), 0);
}

// Stands in for the rotation writer's clock. Its Wait() runs a hook instead of sleeping, which
// puts an event into the middle of a rotation on the same thread, with no race and no delay.
class SendingClock : public CHistoryClock {
public:
    std::function<void()> onWait;
    std::time_t now = kEventTime + 366 * 86400;  // a day after the fixture's file
    std::time_t Now() override { return now; }
    void Wait(unsigned) override {
        if (onWait) onWait();
    }
};

TEST_F(NormalEventsTest, DuringARotationEventsAreListedOnlyAndTheNewFileGetsItsStartOnce) {
    Send(Event(17, 1, kEventTime));
    ASSERT_EQ(EventRows().size(), 1u);
    // The file is full: the writer rotates, and an event arrives while it does.
    CADODataBase data;
    ASSERT_TRUE(history_.OpenDataFile(data, kFileName));
    // One row with a high key makes the file count as full without inserting that many rows: the
    // limit + 2, less 1 for each of the two empty tables, comes to the limit itself.
    ASSERT_TRUE(data.Execute("INSERT INTO NormalEvent (NormalEventID) values(?)", {kHistoryFileRowLimit + 2}, {}));
    // (the empty alarm and logon tables count -1 each)
    data.Close();
    SendingClock clock;
    // The hook runs at every wait of the writer. The list size of 2 checked below therefore also
    // relies on a single wait; a second one would send and list another event.
    clock.onWait = [&] {
        EXPECT_EQ(IsHistoryRotating(), 1);
        Send(Event(17, 2, kEventTime + 1));
    };
    CADOHistory writer;
    writer.SetClock(&clock);
    ASSERT_TRUE(writer.CheckAndRotate(_strDataFolder));
    const CString next = GetHistoryFileName();
    ASSERT_NE(next, CString(kFileName));
    // The flag is still 1 from the first event of the old file. Without this call the new file
    // would get no start.
    ClearJournalStartFlags();  // as the journal thread does after a new file
    ASSERT_EQ(Events().m_dataEventList.size(), 2u);
    EXPECT_EQ(Events().m_dataEventList[0].nZero, 0) << "listed without a row";
    EXPECT_EQ(EventRows().size(), 2u) << "only the test's own filler joined the old file";
    // The next events go into the new file; its start is written once.
    Send(Event(17, 3, kEventTime + 2));
    Send(Event(17, 4, kEventTime + 3));
    auto rows = EventRows(next);
    ASSERT_EQ(rows.size(), 2u);
    // The channel numbers 1 to 4 mark the events in sending order. Finding 3 in the first row
    // shows that event 2, sent during the rotation, was not journaled late into the new file
    // either.
    EXPECT_EQ(rows[0].channel, 3);
    EXPECT_EQ(rows[0].fileID, GetHistoryFileID());
    EXPECT_EQ(Events().m_dataEventList[0].nZero, rows[1].id);
    EXPECT_EQ(StartTime(next), kEventTime + 2);
    EXPECT_EQ(StartTime(kFileName), kEventTime) << "the old file's start stays";
}

// A station that starts while the current file already holds rows: the
// file's start is its oldest row, not the event that wrote it.
TEST_F(NormalEventsTest, TheStartOfAFileThatAlreadyHoldsRowsIsItsOldestRow) {
    {
        // These rows go in before the pane exists and while the start flag is 0, the state a
        // station finds when it starts on a file already in use.
        CADODataBase data;
        ASSERT_TRUE(history_.OpenDataFile(data, kFileName));
        for (int t : {kEventTime - 300, kEventTime - 200})
            ASSERT_TRUE(data.Execute("INSERT INTO NormalEvent (FileID, UserID, PCTime, EventItemID, DeviceID) "
                                     "VALUES (1, 1, ?, 17, ?)",
                                     std::vector<LONG>{t, kDevice}, {}));
    }
    Send(Event(17, 1, kEventTime));
    EXPECT_EQ(StartTime(kFileName), kEventTime - 300);
    EXPECT_EQ(EventRows().size(), 3u);
}

TEST_F(NormalEventsTest, TheListKeepsThirtyAndTheSelectionFollowsItsEventUntilItFallsOff) {
    Send(Event(17, 1, kEventTime));
    Click(0);
    EXPECT_TRUE(Enabled(CDialogDockWindow3::IDC_ALARM_CONTROL));
    // Each new event enters at the top and pushes the selected one down a place, so 29 of them
    // take it from row 0 to row 29, the last of the thirty.
    for (int i = 1; i < 30; ++i) Send(Event(17, 1, kEventTime + i));
    EXPECT_EQ(Events().m_nSelected, 29) << "the same event, now the oldest";
    EXPECT_EQ(Events().m_dataEventList[29].nPcTime, kEventTime);
    Send(Event(17, 1, kEventTime + 30));
    EXPECT_EQ(Events().m_dataEventList.size(), 30u);
    EXPECT_EQ(Events().m_dataEventList.front().nPcTime, kEventTime + 30);
    EXPECT_EQ(Events().m_nSelected, -1) << "its event fell off";
    EXPECT_FALSE(Enabled(CDialogDockWindow3::IDC_ALARM_CONTROL));
    // The limit of thirty holds for the list alone: 1 + 29 + 1 events were sent, and the one
    // dropped from view keeps its row.
    EXPECT_EQ(EventRows().size(), 31u) << "every accepted event is journaled";
}

TEST_F(NormalEventsTest, RecordsWithoutTheirTerminatorsAndUnknownItemsStayInTheirFields) {
    tagDeviceEventInfo e = Event(17, 1, kEventTime);
    // Fills the field to its last byte, leaving no terminator. A plain string copy would read on
    // into the fields behind it, so the pane has to end the text itself, giving up the last
    // letter.
    std::memset(e.szDeviceName, 'D', sizeof e.szDeviceName);
    std::memset(e.szChannelText, 'C', sizeof e.szChannelText);
    Send(e);
    ASSERT_EQ(Events().m_dataEventList.size(), 1u);
    const tagDeviceEventInfo& kept = Events().m_dataEventList[0];
    EXPECT_EQ(strnlen(kept.szDeviceName, sizeof kept.szDeviceName), 255u);
    EXPECT_EQ(Cell(0, 2), std::string(255, 'D') + "." + std::string(255, 'C'));
    EXPECT_EQ(EventRows()[0].channelName, std::string(255, 'C'));
    // An item the EventItem table lacks shows an empty type; no time shows none.
    _FilterEventCache.push_back({4, true, 1, 18, "?"});
    tagDeviceEventInfo unknown = Event(18, 1, kEventTime);
    // -10800 s plus the zone's 180 minutes gives a local time of exactly 0, which is shown as no
    // time.
    unknown.nDeviceTime = -180 * 60;
    Send(unknown);
    EXPECT_EQ(Cell(0, 0), "");
    EXPECT_EQ(Cell(0, 1), "");
}

TEST_F(NormalEventsTest, TheAlarmControlButtonHandsTheEventWithItsKeyAsAKindTwoRequest) {
    // The event is read below from raw offset 7288, so the layout is pinned at compile time. A
    // field added ahead of it stops the build instead of giving the test shifted bytes.
    static_assert(sizeof(tagAlarmControlRequest) == 9276 && offsetof(tagAlarmControlRequest, EventRecord) == 7288);
    Send(Event(17, 1, kEventTime));
    Click(0);
    Events().SendMessage(WM_COMMAND, CDialogDockWindow3::IDC_ALARM_CONTROL);
    ASSERT_EQ(host_.shown.size(), 1u);
    const tagAlarmControlRequest& r = host_.shown[0];
    EXPECT_EQ(r.nKind, 2);
    tagDeviceEventInfo carried;
    std::memcpy(&carried, reinterpret_cast<const BYTE*>(&r) + 7288, sizeof carried);
    EXPECT_EQ(carried.nZero, EventRows()[0].id);
    EXPECT_EQ(carried.nEventCode, 17);
    EXPECT_STREQ(carried.szChannelText, "Cam 1");
    EXPECT_FALSE(Events().GetDlgItem(CDialogDockWindow3::IDC_ALARM_CONTROL)->IsWindowVisible()) << "hidden";
}

TEST_F(NormalEventsTest, EachButtonHasItsTipAndItsPictures) {
    ExpectButtonTips(Events(), Events().GetToolTip(),
                     {{CDialogDockWindow3::IDC_FILTER, "Фильтр "},
                      {CDialogDockWindow3::IDC_INSTANT_VIEWER, "Мгновенный просмотр"},
                      {CDialogDockWindow3::IDC_INSTANT_PLAYER, "Мгновенное воспроизведение"},
                      {CDialogDockWindow3::IDC_HISTORY, "Журнал"},
                      {CDialogDockWindow3::IDC_ALARM_CONTROL, "Управления сигналом тревоги"}});
    // Both calls name the same five buttons; a button added to the pane belongs in both lists.
    ExpectPictureButtons(Events(), {CDialogDockWindow3::IDC_FILTER, CDialogDockWindow3::IDC_INSTANT_VIEWER,
                                    CDialogDockWindow3::IDC_INSTANT_PLAYER, CDialogDockWindow3::IDC_HISTORY,
                                    CDialogDockWindow3::IDC_ALARM_CONTROL});
}

TEST_F(NormalEventsTest, ColumnTitlesAndWidthsGoBackWholeAndStopAtTheFirstMissingRow) {
    ASSERT_STREQ(Events().m_Columns[0].Title, "Событие");
    ASSERT_STREQ(Events().m_Columns[2].Title, "Источник");
    // A long Cyrillic title is cut at a character boundary inside its field.
    std::string longTitle;
    // 200 letters of two UTF-8 bytes each make 400 bytes: room enough in the buffer of 512, but
    // too long for the stored title.
    for (int i = 0; i < 200; ++i) longTitle += "Ж";
    char buffer[512];
    std::strcpy(buffer, longTitle.c_str());
    LVCOLUMN col{};
    // With LVCF_TEXT alone in the mask only the title changes; the width in the zeroed structure
    // is ignored.
    col.mask = LVCF_TEXT;
    col.pszText = buffer;
    CListCtrl* list = static_cast<CListCtrl*>(Events().GetDlgItem(CDialogDockWindow3::IDC_EVENT_LIST));
    ASSERT_TRUE(list->SetColumn(1, &col));
    list->SetColumnWidth(2, 77);
    // Destroying the pane is what writes the columns back, so the table is read after this.
    DestroyEvents();
    std::vector<std::pair<std::string, int>> saved;
    if (!App().m_dbEventLog.IsOpen()) ASSERT_TRUE(App().m_dbEventLog.OpenEx(_strEventLogDBConnect));
    CELRSNormalEventList rs(&App().m_dbEventLog);
    ASSERT_TRUE(rs.Open());
    for (; !rs.IsEOF(); rs.MoveNext()) saved.push_back({rs.m_Title.GetString(), (int)rs.m_Width});
    rs.Close();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].first, "Событие");
    // A cut after 255 bytes would split the 128th letter. 254 is the nearest length that ends
    // between letters.
    EXPECT_EQ(saved[1].first, longTitle.substr(0, 254)) << "127 whole letters";
    EXPECT_EQ(saved[2].second, 77);
}

TEST_F(NormalEventsTest, TheButtonsFollowTheRightsAndThePlayerConvertsVendorTenTimes) {
    // The model number packs the vendor from bit 15 up and the kind from bit 11: 327680 + 2048 =
    // 329728.
    constexpr int kVendor10Kind1 = (10 << 15) | (1 << 11);
    Add<CRSDevice>([](CRSDevice& rs) {
        rs.m_DeviceID = kDevice;
        rs.m_Name = "NVR";
        rs.m_ModelID = kVendor10Kind1;
        rs.m_Connection = "127.0.0.1";
        rs.m_UserName = "admin";
    });
    Add<CRSCamera>([](CRSCamera& rs) {
        rs.m_DeviceID = kDevice;
        rs.m_CameraNumber = 1;
        rs.m_Name = "Ворота";
    });
    Send(Event(32, 1, kEventTime));  // not a video event
    Send(Event(17, 1, kEventTime));
    // The list is newest first, so row 1 is the item 32 sent first and row 0 is the item 17.
    Click(1);
    EXPECT_FALSE(Enabled(CDialogDockWindow3::IDC_INSTANT_VIEWER));
    EXPECT_FALSE(Enabled(CDialogDockWindow3::IDC_INSTANT_PLAYER));
    Click(0);
    EXPECT_TRUE(Enabled(CDialogDockWindow3::IDC_INSTANT_VIEWER));
    EXPECT_TRUE(Enabled(CDialogDockWindow3::IDC_INSTANT_PLAYER));
    Events().SendMessage(WM_COMMAND, CDialogDockWindow3::IDC_INSTANT_VIEWER);
    ASSERT_EQ(host_.viewers, 1);
    EXPECT_EQ(host_.viewerRequest.CameraNumber, 1);
    // The name comes from the camera's table row, not from the event, whose channel text is "Cam
    // 1".
    EXPECT_STREQ(host_.viewerContext.CameraName, "Ворота");
    Events().SendMessage(WM_COMMAND, CDialogDockWindow3::IDC_INSTANT_PLAYER);
    ASSERT_EQ(host_.players.size(), 1u);
    std::time_t t = kEventTime - 5;
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The UTC fields are read again as local time, so the expected value depends on the zone of
    // the machine running the test: at UTC+3 it is 10800 s below t. -1 lets mktime work out
    // daylight saving for that date.
    tm.tm_isdst = -1;
    EXPECT_EQ(host_.players[0].EventTime, static_cast<int32_t>(std::mktime(&tm)));
    EXPECT_STREQ(host_.players[0].CameraName2, "Ворота");
    // Another group: the camera's right, then the drive's for the player.
    _UserInfo.UserGroupID = 2;
    // The rights are changed behind the pane's back, so this message has to follow each change to
    // make it work out the buttons again. The selection stays on row 0 throughout.
    Events().SendMessage(WM_UPDATEEVENTBUTTONS);
    EXPECT_FALSE(Enabled(CDialogDockWindow3::IDC_INSTANT_VIEWER));
    tagDeviceAccessInfo row{};
    row.DeviceID = kDevice;
    row.FlagCount = 4;
    // Flags count from 0 and channels from 1, so this one covers channel 1 of the selected event.
    row.Flags[0] = 1;
    _CameraAccess = {row};
    Events().SendMessage(WM_UPDATEEVENTBUTTONS);
    EXPECT_TRUE(Enabled(CDialogDockWindow3::IDC_INSTANT_VIEWER));
    // The viewer needs the camera's right alone; the player needs the drive's as well, which the
    // next row grants.
    EXPECT_FALSE(Enabled(CDialogDockWindow3::IDC_INSTANT_PLAYER));
    tagHardDriveAccessInfo drive{};
    drive.DeviceID = kDevice;
    drive.HardDrive = 1;
    _HardDriveAccess = {drive};
    Events().SendMessage(WM_UPDATEEVENTBUTTONS);
    EXPECT_TRUE(Enabled(CDialogDockWindow3::IDC_INSTANT_PLAYER));
}

}  // namespace
}  // namespace alarmtest
