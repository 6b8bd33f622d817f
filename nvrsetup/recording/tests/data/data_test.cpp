// The recording pages' rows without a window: the codes and choices as
// tables, and the mode and schedule operations against the setup catalog on
// PostgreSQL (one transaction each, rolled back whole on a refused row), the
// catalog's DeleteRecordingMode reached through "EXEC".
#include <recording/NewRecordDlg.h>
#include <recording/RecordingData.h>
#include <recording/RecordingModes.h>

#include "RecordingFixture.h"

#include <cstring>

// The fixture's ConnectProgram refers to theApp, so the test program has to define it.
CQuorlanApp theApp;

namespace {

using namespace rectest;

TEST(RecordingCodes, FrameRatesOfVendor15AreCodedBothWays) {
    // Code 0 marks rates outside the table: 4 and 25 lie between or near listed rates, and 0 is no
    // rate at all.
    const struct {
        LONG rate, code;
    } table[] = {{1, 5}, {2, 6}, {3, 7}, {5, 8}, {6, 9}, {10, 10}, {15, 11}, {30, 12}, {4, 0}, {25, 0}, {0, 0}};
    for (const auto& t : table) {
        EXPECT_EQ(EncodeFrameRate(15, t.rate), t.code) << t.rate;
        // Several rates encode to 0, so there is no way back from it and only real codes are
        // decoded.
        if (t.code) {
            EXPECT_EQ(DecodeFrameRate(15, t.code), t.rate) << t.code;
        }
    }
    // The codes run from 5 to 12, so 4 and 13 lie just outside, and 30 is a rate passed where a
    // code belongs.
    for (LONG stored : {0, 4, 13, 30}) EXPECT_EQ(DecodeFrameRate(15, stored), 0) << stored;
    // Vendors without the table keep the number: 12 stays 12 for vendor 2, while vendor 15 would
    // read it as 30.
    EXPECT_EQ(EncodeFrameRate(6, 30), 30);
    EXPECT_EQ(DecodeFrameRate(2, 12), 12);
}

// Each row gives a vendor, a range and a default. The expected list holds the vendor's rates
// inside the range, and selected is the index of the first one not below the default, or -1 if
// there is none or the default is out of range. For vendor 6 the range 0 to 3 yields 1, 2, 3
// without the 0.
TEST(RecordingCodes, FrameRateListsFollowTheVendorAndSelectAtTheDefault) {
    const struct {
        int vendor;
        LONG start, end, at;
        std::vector<LONG> rates;
        int selected;
    } table[] = {
        {15, 1, 30, 4, {1, 2, 3, 5, 6, 10, 15, 30}, 3},  // 4 is skipped: the next listed, 5
        {2, 1, 30, 30, {1, 5, 10, 15, 20, 25, 30}, 6},
        {6, 0, 3, 2, {1, 2, 3}, 1},
        {8, 1, 3, 9, {1, 2, 3}, -1},                      // default out of range
        {15, 1, 30, 31, {1, 2, 3, 5, 6, 10, 15, 30}, -1},
        {2, 26, 29, 27, {}, -1},                          // nothing follows
        {3, 1, 30, 1, {}, -1},                            // other vendors list none
    };
    for (const auto& t : table) {
        const FrameRateChoices c = ListFrameRates(t.vendor, t.start, t.end, t.at);
        // The whole list is compared, so an extra, missing or misplaced rate fails, and the vendor
        // and default in the message name the row.
        EXPECT_EQ(c.rates, t.rates) << t.vendor << " " << t.at;
        EXPECT_EQ(c.selected, t.selected) << t.vendor << " " << t.at;
    }
}

TEST(RecordingCodes, ChoicesChecksAndEventClasses) {
    // 13 and 28 share the list in tens, 8 has a short one. The default is a value from the list,
    // not an index, and need not be the first: 3 for 8.
    EXPECT_EQ(PreAlarmChoices(13), (std::vector<LONG>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(PreAlarmChoices(28), (std::vector<LONG>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(PreAlarmChoices(8), (std::vector<LONG>{1, 2, 3, 5, 10}));
    EXPECT_EQ(PreAlarmDefault(8), 3);
    EXPECT_EQ(PreAlarmDefault(13), 10);
    // Only multiples of ten within the range are offered, so 5 to 95 begins at 10 and ends at 90.
    const std::vector<LONG> c = CompressionChoices(5, 95);
    EXPECT_EQ(c, (std::vector<LONG>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    // CompressionEntryFor returns an index, used here to fetch the value. 55 is not offered, so
    // the next entry up, 60, is taken; 20 matches entry 1 exactly, and nothing follows 91.
    EXPECT_EQ(c[static_cast<size_t>(CompressionEntryFor(c, 55))], 60);
    EXPECT_EQ(CompressionEntryFor(c, 20), 1);
    EXPECT_EQ(CompressionEntryFor(c, 91), -1);
    // The same index 3 has a different name in each list, and a name from the one is not found in
    // the other.
    EXPECT_EQ(FindQualityIndex(2, "Low"), 3);
    EXPECT_EQ(FindQualityIndex(6, "Nomal"), 3);
    EXPECT_EQ(FindQualityIndex(2, "Nomal"), -1);

    // Both ends of the range 17 to 24 are tried, along with each single ID that stands apart from
    // it.
    for (LONG id : {17, 24, 31, 52, 53, 55, 56, 57}) EXPECT_EQ(ClassOfEvent(id), EventClass::Camera) << id;
    for (LONG id : {25, 26}) EXPECT_EQ(ClassOfEvent(id), EventClass::Sensor) << id;
    for (LONG id : {29, 30}) EXPECT_EQ(ClassOfEvent(id), EventClass::Relay) << id;
    // These lie just beside the listed IDs: 16 below the camera range, 27 above the sensor events,
    // 32 after 31, 54 in the gap between 53 and 55, and 58 after 57.
    for (LONG id : {16, 27, 32, 54, 58}) EXPECT_EQ(ClassOfEvent(id), EventClass::Sourceless) << id;

    // The first four rows each leave several conditions unmet to fix which answer comes first: a
    // missing name outranks a name in use, and that outranks missing events. An answer of 0 means
    // the input is accepted.
    const struct {
        ModeInputCheck in;
        UINT answer;
    } checks[] = {
        {{true, true, true, false, false}, IDS_REC_ENTER_NAME},
        {{false, true, true, false, true}, IDS_REC_NAME_IN_USE},
        {{false, false, true, false, true}, IDS_REC_SELECT_EVENTS},
        {{false, false, false, false, false}, IDS_REC_SELECT_RECORDING},
        {{false, false, true, true, false}, 0},
        {{false, false, false, false, true}, 0},
    };
    for (const auto& c2 : checks) EXPECT_EQ(CheckModeInput(c2.in), c2.answer);

    // With control true the bit rate must lie from 32 to 4000, so 31 and 4001 are refused. Without
    // it "abc" reads as 0 and is accepted, while 40000 is refused. An empty bit rate is refused
    // either way. The I-frame text is accepted up to 32767 and refused from 32768, including a
    // number too long for 32 bits.
    const struct {
        bool control;
        const char *bitRate, *iFrame;
        UINT answer;
    } advanced[] = {
        {true, "31", "100", IDS_REC_BITRATE_RANGE},  {true, "4001", "100", IDS_REC_BITRATE_RANGE},
        {true, "1e3", "100", IDS_REC_BITRATE_RANGE}, {true, "32", "100", 0},
        {true, "4000", "0", 0},                      {true, "", "100", IDS_REC_ENTER_BITRATE},
        {false, "", "100", IDS_REC_ENTER_BITRATE},   {false, "abc", "300", 0},
        {false, "40000", "1", IDS_REC_BITRATE_RANGE}, {true, "512", "32767", 0},
        {true, "512", "32768", IDS_REC_IFRAME_RANGE}, {false, "0", "99999999999", IDS_REC_IFRAME_RANGE},
    };
    for (const auto& a : advanced)
        EXPECT_EQ(CheckAdvancedInput(a.control, a.bitRate, a.iFrame), a.answer) << a.bitRate << " " << a.iFrame;
    // Reading stops at the first character that is no digit: "1e3" gives 1 and not 1000, which is
    // why the table above refuses it as a bit rate.
    EXPECT_EQ(LeadingNumber("1e3"), 1);
    EXPECT_EQ(LeadingNumber("abc"), 0);

    // A common 1 or 3 is kept as the combined state. A mixture gives 2, and so does a row of
    // zeros, although its entries agree.
    const UINT same3[] = {3, 3}, mixed[] = {3, 1}, partly[] = {3, 2}, none[] = {0, 0}, clear[] = {1, 1, 1};
    EXPECT_EQ(CombinedEventState(same3, 2), 3u);
    EXPECT_EQ(CombinedEventState(clear, 3), 1u);
    EXPECT_EQ(CombinedEventState(mixed, 2), 2u);
    EXPECT_EQ(CombinedEventState(partly, 2), 2u);
    EXPECT_EQ(CombinedEventState(none, 2), 2u);
}

TEST(RecordingSchedule, CellsTruncateAndAbsorbTheRemainderAndPointsHitBothEdges) {
    // The exact cell size is 500 / 48 by 220 / 7. It is cut to 10 by 31 before the edges are
    // worked out.
    const RECT grid{0, 0, 500, 220};  // 10.41.. x 31.42..
    const ScheduleGridGeometry g = CalcScheduleCells(grid);
    EXPECT_EQ(g.cells[0][0].left, 0);
    EXPECT_EQ(g.cells[0][0].right, 10);
    EXPECT_EQ(g.cells[0][1].left, 10);
    // 47 * 10 = 470. Multiplying the exact width first would give 489, so this line tells the two
    // ways of rounding apart.
    EXPECT_EQ(g.cells[0][46].right, 470);
    EXPECT_EQ(g.cells[0][47].left, 470);
    EXPECT_EQ(g.cells[0][47].right, 499) << "the last column takes the rest, one pixel in";
    // Six rows of 31 pixels end at 186, and the seventh runs from there to one pixel short of the
    // grid's 220.
    EXPECT_EQ(g.cells[5][0].bottom, 186);
    EXPECT_EQ(g.cells[6][0].top, 186);
    EXPECT_EQ(g.cells[6][0].bottom, 219);
    using Cells = std::vector<std::pair<int, int>>;
    // The pairs are row, then column: y 40 lies in row 1 (31 to 62) and x 15 in column 1 (10 to
    // 20).
    EXPECT_EQ(CellsAtPoint(g, grid, POINT{15, 40}), (Cells{{1, 1}}));
    EXPECT_EQ(CellsAtPoint(g, grid, POINT{10, 40}), (Cells{{1, 0}})) << "a column line paints the left column";
    EXPECT_EQ(CellsAtPoint(g, grid, POINT{15, 31}), (Cells{{0, 1}, {1, 1}})) << "a row line paints both rows";
    // One pixel outside the grid on either side hits no cell, not the nearest one.
    EXPECT_TRUE(CellsAtPoint(g, grid, POINT{501, 40}).empty());
    EXPECT_TRUE(CellsAtPoint(g, grid, POINT{-1, 40}).empty());
}

TEST(RecordingSchedule, TheNvrIsToldOfTheActiveFlagAndTheRunningHalfHour) {
    SYSTEMTIME tuesday{};
    tuesday.wDayOfWeek = 2;
    tuesday.wHour = 13;
    tuesday.wMinute = 45;
    // Slot(3, 28) below is this same half hour: (3 - 1) * 48 + (28 - 1) = 123. The changes that
    // follow either touch that slot or avoid it.
    const int now = ScheduleSlotOf(tuesday);
    EXPECT_EQ(now, 2 * 48 + 27) << "day index 3, time index 28";
    CAMERA_SCHEDULE_INFO stored = CAMERA_SCHEDULE_INFO::New(1);
    stored.ActiveRecordingSchedule = 1;
    CAMERA_SCHEDULE_INFO saved = stored;
    EXPECT_FALSE(ScheduleChangeNeedsNotice(&stored, saved, now)) << "nothing changed";
    // The same time a day later: a real change to the schedule, but not to what runs now.
    saved.Slot(4, 28).RecordingMode = 1;  // Wednesday
    saved.Slot(4, 28).RecordingModeID = 5;
    EXPECT_FALSE(ScheduleChangeNeedsNotice(&stored, saved, now));
    saved.Slot(3, 28).RecordingMode = 1;
    saved.Slot(3, 28).RecordingModeID = 5;
    EXPECT_TRUE(ScheduleChangeNeedsNotice(&stored, saved, now));
    // With the stored slot brought level the two agree again, so the next change of ID is tested
    // alone.
    stored.Slot(3, 28) = saved.Slot(3, 28);
    EXPECT_FALSE(ScheduleChangeNeedsNotice(&stored, saved, now));
    saved.Slot(3, 28).RecordingModeID = 6;
    EXPECT_TRUE(ScheduleChangeNeedsNotice(&stored, saved, now)) << "another mode in the running half hour";
    // The two still differ in the running slot here, yet slot -1 keeps that difference from being
    // looked at.
    EXPECT_FALSE(ScheduleChangeNeedsNotice(&stored, saved, -1)) << "without the time only the flag counts";
    saved.ActiveRecordingSchedule = 0;
    EXPECT_TRUE(ScheduleChangeNeedsNotice(&stored, saved, -1));
    // A new schedule: only an active one with the running half hour recording.
    EXPECT_FALSE(ScheduleChangeNeedsNotice(nullptr, saved, now));
    saved.ActiveRecordingSchedule = 1;
    EXPECT_TRUE(ScheduleChangeNeedsNotice(nullptr, saved, now));
    // The slot keeps its mode ID of 6. It is the RecordingMode flag that decides whether a half
    // hour records, so a leftover ID does not count.
    saved.Slot(3, 28).RecordingMode = 0;
    EXPECT_FALSE(ScheduleChangeNeedsNotice(nullptr, saved, now));
}

// ---- against the catalog ----------------------------------------------------------------

RECORDING_MODE_INFO Mode(const char* name, LONG camera, LONG model) {
    // Zeroed first: the record has no RecordingModeID until StoreNewMode gives it one, and no
    // events.
    RECORDING_MODE_INFO m{};
    m.NVRID = 1;
    m.DeviceModelID = model;
    m.CameraMappingID = camera;
    // The copy leaves out the last byte, which the zeroing above has set, so even a name that
    // fills the field stays terminated.
    std::strncpy(m.Name, name, sizeof m.Name - 1);
    m.ColorR = 200;
    m.ColorG = 10;
    m.ColorB = 30;
    m.NormalRecording = 1;
    // Format 8 and resolution 2 are values the fixture lists for the MJPEG model.
    m.NRVideoFormatValue = 8;
    m.NRResolutionValue = 2;
    // Stored as vendor 15's code, 12, for whichever model is passed in.
    m.NRFrameRateValue = EncodeFrameRate(15, 30);
    m.NRiFrameInterval = 100;
    return m;
}

using RecordingRows = RecordingCatalog;

TEST_F(RecordingRows, AVendor15ModeStoresTheCodeAndAnAlarmModeItsThreeEventTables) {
    CRecordingData data(&db_);
    RECORDING_MODE_INFO m = Mode("Day", 501, kMjpegModel);
    // StoreNewMode writes the new ID into the record passed to it; the lines below rely on that.
    ASSERT_TRUE(data.StoreNewMode(m)) << data.LastError().GetString();
    ASSERT_GT(m.RecordingModeID, 0);
    // Read past the class under test: the column holds the code 12 and not the rate 30, which only
    // comes back through DecodeFrameRate.
    EXPECT_EQ(Q("SELECT NRFrameRateValue FROM RecordingMode"), "12");
    std::vector<RECORDING_MODE_INFO> modes = data.LoadModes(1, 501);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(DecodeFrameRate(15, modes[0].NRFrameRateValue), 30);
    EXPECT_FALSE(modes[0].HasEvents()) << "a listed mode carries its columns only";

    // Alarm recording with a camera event, one of the two sensor inputs and the relay output.
    RECORDING_MODE_INFO alarm = Mode("Alarm", 501, kMjpegModel);
    alarm.NormalRecording = 0;
    alarm.AlarmRecording = 1;
    alarm.PreAlarm = alarm.PostAlarm = 1;
    alarm.PreAlarmDuration = 3;
    alarm.PostAlarmDuration = 20;
    alarm.PostAlarmMode = 2;
    // The third member is the EventItemID and the fifth the EventItemNumber; sensor and relay
    // events add the mapping ID as a sixth. The rows expected below show where each one ends up.
    alarm.Events.push_back({0, 0, 19, "Motion Detection", 1});
    alarm.SensorEvents.push_back({0, 0, 25, "Sensor Input", 2, 602});
    alarm.RelayEvents.push_back({0, 0, 29, "Relay Output", 1, 651});
    ASSERT_TRUE(data.StoreNewMode(alarm)) << data.LastError().GetString();
    // Narrows the queries to this mode, since the "Day" mode stored above is in the table as well.
    const std::string id = std::to_string(alarm.RecordingModeID);
    EXPECT_EQ(Rows("EventItemID, EventItemNumber", "FROM SubRecordingModeEvent WHERE RecordingModeID = " + id), "19|1");
    EXPECT_EQ(Rows("EventItemID, EventItemNumber, SensorInputMappingID",
                   "FROM SubRecordingModeEventSensorInput WHERE RecordingModeID = " + id),
              "25|2|602");
    EXPECT_EQ(Rows("EventItemID, EventItemNumber, RelayOutputMappingID",
                   "FROM SubRecordingModeEventRelayOutput WHERE RecordingModeID = " + id),
              "29|1|651");
    ASSERT_EQ(alarm.SensorEvents.size(), 1u) << "the lists are read back";
    EXPECT_STREQ(alarm.SensorEvents[0].Name, "Sensor Input");
    EXPECT_EQ(Rows("PreAlarm, PreAlarmDuration, PostAlarm, PostAlarmDuration, PostAlarmMode",
                   "FROM RecordingMode WHERE RecordingModeID = " + id),
              "1|3|1|20|2");

    // The event lists come back in ascending EventItemID order.
    RECORDING_MODE_INFO changed = alarm;
    // Given out of order and without names. After the change the list holds what was read back,
    // sorted as 19, 33, 57 and with the catalog's name for event 19.
    changed.Events = {{0, 0, 57, "", 1}, {0, 0, 19, "", 1}, {0, 0, 33, "", 0}};
    bool existed = false;
    ASSERT_TRUE(data.ChangeMode(changed, existed)) << data.LastError().GetString();
    EXPECT_TRUE(existed);
    ASSERT_EQ(changed.Events.size(), 3u);
    EXPECT_EQ(changed.Events[0].EventItemID, 19);
    EXPECT_EQ(changed.Events[1].EventItemID, 33);
    EXPECT_EQ(changed.Events[2].EventItemID, 57);
    EXPECT_STREQ(changed.Events[0].Name, "Motion Detection");
}

TEST_F(RecordingRows, ARefusedRowRollsTheWholeModeBack) {
    CRecordingData data(&db_);
    // Each relay event written here has number 1, so the constraint refuses it while the mode's
    // other rows are acceptable.
    Exec(Setup(), "ALTER TABLE SubRecordingModeEventRelayOutput ADD CONSTRAINT no_relay CHECK (EventItemNumber < 0)");
    RECORDING_MODE_INFO m = Mode("Alarm", 501, kMjpegModel);
    m.AlarmRecording = 1;
    m.Events.push_back({0, 0, 19, "", 1});
    m.RelayEvents.push_back({0, 0, 29, "", 1, 651});
    EXPECT_FALSE(data.StoreNewMode(m));
    // The constraint's name in the message shows that the save failed for the intended reason and
    // not for another.
    EXPECT_NE(data.LastError().Find("no_relay"), -1) << data.LastError().GetString();
    EXPECT_EQ(m.RecordingModeID, 0) << "the caller's record is left as it was";
    // Both counts are added up, so a single 0 means that neither table kept a row.
    EXPECT_EQ(Q("SELECT (SELECT COUNT(*) FROM RecordingMode) + (SELECT COUNT(*) FROM SubRecordingModeEvent)"), "0");

    // An update whose new event rows are refused leaves the stored mode whole.
    CRecordingData ok(&db_);
    RECORDING_MODE_INFO stored = Mode("Alarm", 501, kMjpegModel);
    stored.AlarmRecording = 1;
    stored.Events.push_back({0, 0, 19, "", 1});
    ASSERT_TRUE(ok.StoreNewMode(stored)) << ok.LastError().GetString();
    // Copied after the save, so it carries the stored mode's ID and ChangeMode addresses that row.
    RECORDING_MODE_INFO change = stored;
    std::strcpy(change.Name, "Renamed");
    change.RelayEvents.push_back({0, 0, 29, "", 1, 651});
    bool existed = false;
    CRecordingData refused(&db_);
    EXPECT_FALSE(refused.ChangeMode(change, existed));
    // The mode was found before its rows were refused, so existed is true although the call
    // failed.
    EXPECT_TRUE(existed);
    // The old name and the one event are both still there, so neither the changed columns nor the
    // replaced event rows were kept.
    EXPECT_EQ(Rows("Name, (SELECT COUNT(*) FROM SubRecordingModeEvent)", "FROM RecordingMode"), "Alarm|1");

    // A mode that is gone is not written.
    Exec(Setup(), "DELETE FROM RecordingMode");
    CRecordingData gone(&db_);
    // False together with Failed() false is how a caller tells a mode that has gone from a
    // database error; existed then says so as well.
    EXPECT_FALSE(gone.ChangeMode(change, existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(gone.Failed());
    EXPECT_EQ(Q("SELECT COUNT(*) FROM RecordingMode"), "0");
}

TEST_F(RecordingRows, NamesWithQuotesAndThirtyCyrillicLettersRoundTrip) {
    CRecordingData data(&db_);
    RECORDING_MODE_INFO quote = Mode("O'Neil's night", 501, kMjpegModel);
    // Spliced unquoted into a statement, this text would end the literal and start another
    // command. Reading the same text back below shows that it was stored as plain data.
    std::strcpy(quote.Description, "it's '; DROP TABLE RecordingMode; --");
    ASSERT_TRUE(data.StoreNewMode(quote)) << data.LastError().GetString();
    RECORDING_MODE_INFO cyr = Mode(kYardName, 502, kPlainModel);
    ASSERT_TRUE(data.StoreNewMode(cyr)) << data.LastError().GetString();
    EXPECT_TRUE(data.IsModeNameUsed(1, 501, "O'Neil's night"));
    // A mode's own ID can be excluded, so that saving an edited mode under its present name is no
    // clash.
    EXPECT_FALSE(data.IsModeNameUsed(1, 501, "O'Neil's night", quote.RecordingModeID)) << "its own name";
    // Names have to be unique per camera, not across the NVR.
    EXPECT_FALSE(data.IsModeNameUsed(1, 502, "O'Neil's night")) << "the same name on another camera";
    EXPECT_TRUE(data.IsModeNameUsed(1, 502, kYardName));
    const auto modes = data.LoadModes(1, 502);
    ASSERT_EQ(modes.size(), 1u);
    // Compared in full, so a field or column too short for the thirty letters would show here.
    EXPECT_STREQ(modes[0].Name, kYardName);
    EXPECT_STREQ(data.LoadModes(1, 501)[0].Description, "it's '; DROP TABLE RecordingMode; --");
    LONG number = 0;
    // The ID is returned, and the mapping number comes back through the last argument.
    EXPECT_EQ(data.FindCameraMappingId(1, kGateName, number), 501);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(data.FindCameraMappingId(1, kYardName, number), 502);
    EXPECT_EQ(data.FindSensorInputMappingId(1, "Window sensor", number), 602);
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(data.Failed());

    // A model without its DeviceModelVideo row has no capabilities.
    MODEL_VIDEO_INFO video{};
    EXPECT_FALSE(data.LoadModelVideo(kPlainModel, video));
    ASSERT_TRUE(data.LoadModelVideo(kMjpegModel, video));
    ASSERT_EQ(video.Resolutions.size(), 2u);
    EXPECT_STREQ(video.Resolutions[0].Name, "320x240");
    // Three events for this model and one for the other, as the fixture inserted them.
    EXPECT_EQ(data.LoadModelEvents(kMjpegModel).size(), 3u);
    EXPECT_EQ(data.LoadModelEvents(kPlainModel).size(), 1u);

    // A refused SELECT marks the object failed and gives nothing.
    Exec(Setup(), "ALTER TABLE RecordingMode RENAME TO RecordingModeAway");
    CRecordingData refused(&db_);
    EXPECT_TRUE(refused.LoadModes(1, 501).empty());
    EXPECT_TRUE(refused.Failed());
    EXPECT_FALSE(refused.LastError().IsEmpty());
    // The name is put back so that the catalog is left with its table.
    Exec(Setup(), "ALTER TABLE RecordingModeAway RENAME TO RecordingMode");
}

TEST_F(RecordingRows, DeleteRecordingModeRemovesTheModeItsEventsAndItsSlots) {
    CRecordingData data(&db_);
    RECORDING_MODE_INFO a = Mode("A", 501, kMjpegModel), b = Mode("B", 501, kMjpegModel);
    // Mode A gets a row in each of the three event tables and B gets none, so any event row left
    // after the delete belongs to A.
    a.AlarmRecording = 1;
    a.Events.push_back({0, 0, 19, "", 1});
    a.SensorEvents.push_back({0, 0, 25, "", 1, 601});
    a.RelayEvents.push_back({0, 0, 29, "", 1, 651});
    ASSERT_TRUE(data.StoreNewMode(a));
    ASSERT_TRUE(data.StoreNewMode(b));
    CAMERA_SCHEDULE_INFO row = CAMERA_SCHEDULE_INFO::New(1);
    row.CameraMappingID = 501;
    row.ActiveRecordingSchedule = 1;
    // Day 2 is Monday. Its first 24 half hours go to A and the rest to B, so the delete has to
    // take exactly half of the rows.
    for (int t = 1; t <= 48; ++t) {
        row.Slot(2, t).RecordingMode = 1;
        row.Slot(2, t).RecordingModeID = t <= 24 ? a.RecordingModeID : b.RecordingModeID;
    }
    CAMERA_SCHEDULE_INFO stored{};
    // Starts out as the opposite of the expected answer, so that the check proves SaveSchedule
    // wrote it.
    bool hadStored = true;
    ASSERT_TRUE(data.SaveSchedule(row, stored, hadStored)) << data.LastError().GetString();
    EXPECT_FALSE(hadStored);
    EXPECT_GT(row.RecordingScheduleID, 0);
    // The record has 336 slots, but only the 48 that record are written as rows.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM SubRecordingScheduleMode"), "48");

    ASSERT_TRUE(data.DeleteRecordingMode(a.RecordingModeID)) << data.LastError().GetString();
    EXPECT_EQ(Q("SELECT Name FROM RecordingMode"), "B");
    EXPECT_EQ(Q("SELECT (SELECT COUNT(*) FROM SubRecordingModeEvent) + (SELECT COUNT(*) FROM "
                "SubRecordingModeEventSensorInput) + (SELECT COUNT(*) FROM SubRecordingModeEventRelayOutput)"),
              "0");
    // B's 24 rows remain, the first at time index 25: A's slots are gone and were not handed to B.
    EXPECT_EQ(Rows("COUNT(*), MIN(TimeIndex), MIN(RecordingModeID)", "FROM SubRecordingScheduleMode"),
              "24|25|" + std::to_string(b.RecordingModeID));
    EXPECT_TRUE(data.DeleteRecordingMode(987654)) << "a mode that is gone is gone";
}

TEST_F(RecordingRows, AScheduleSaveIsOneTransactionAndAFailedOneLeavesTheStoredSlots) {
    CRecordingData data(&db_);
    RECORDING_MODE_INFO a = Mode("A", 501, kMjpegModel);
    ASSERT_TRUE(data.StoreNewMode(a));
    CAMERA_SCHEDULE_INFO row = CAMERA_SCHEDULE_INFO::New(1);
    row.CameraMappingID = 501;
    // Fills the whole week, 7 * 48 = 336 slots.
    for (SCHEDULE_SLOT_INFO& s : row.Slots) {
        s.RecordingMode = 1;
        s.RecordingModeID = a.RecordingModeID;
    }
    CAMERA_SCHEDULE_INFO stored{};
    bool hadStored = false;
    ASSERT_TRUE(data.SaveSchedule(row, stored, hadStored)) << data.LastError().GetString();
    const LONG scheduleId = row.RecordingScheduleID;
    // Time indexes stay below 100, so day * 100 + time differs for each slot, and 336 distinct
    // values mean that none was written twice.
    EXPECT_EQ(Rows("COUNT(*), COUNT(DISTINCT DayOfWeekIndex * 100 + TimeIndex)", "FROM SubRecordingScheduleMode"),
              "336|336");
    EXPECT_EQ(Rows("CameraMappingID, ActiveRecordingSchedule", "FROM RecordingSchedule"), "501|0");

    // The second save reads the stored state first, then rewrites the row.
    row.ActiveRecordingSchedule = 1;
    // The last half hour of the week is switched off, which should cost exactly one row.
    row.Slot(7, 48).RecordingMode = 0;
    row.Slot(7, 48).RecordingModeID = 0;
    ASSERT_TRUE(data.SaveSchedule(row, stored, hadStored)) << data.LastError().GetString();
    EXPECT_TRUE(hadStored);
    // stored receives the state before this save: still inactive, with the last slot still on mode
    // A. ScheduleChangeNeedsNotice takes such a record to compare with the saved one.
    EXPECT_EQ(stored.ActiveRecordingSchedule, 0);
    EXPECT_EQ(stored.Slot(7, 48).RecordingModeID, a.RecordingModeID);
    // The same ID again: the schedule was updated in place, not added a second time.
    EXPECT_EQ(row.RecordingScheduleID, scheduleId);
    EXPECT_EQ(Rows("COUNT(*), (SELECT ActiveRecordingSchedule FROM RecordingSchedule)", "FROM SubRecordingScheduleMode"),
              "335|1");

    // A refused slot row: nothing of the save stays, the old slots stay whole.
    Exec(Setup(), "DELETE FROM SubRecordingScheduleMode WHERE TimeIndex >= 40");
    Exec(Setup(), "ALTER TABLE SubRecordingScheduleMode ADD CONSTRAINT no_evening CHECK (TimeIndex < 40)");
    // A picture of the slots in a fixed order, compared after the refused save. Without ORDER BY
    // the rows could come back in another order.
    const std::string kept = Rows("DayOfWeekIndex, TimeIndex, RecordingModeID",
                                  "FROM SubRecordingScheduleMode ORDER BY DayOfWeekIndex, TimeIndex");
    CAMERA_SCHEDULE_INFO attempt = row;
    attempt.ActiveRecordingSchedule = 0;
    CRecordingData refused(&db_);
    EXPECT_FALSE(refused.SaveSchedule(attempt, stored, hadStored));
    EXPECT_NE(refused.LastError().Find("no_evening"), -1) << refused.LastError().GetString();
    EXPECT_EQ(kept, Rows("DayOfWeekIndex, TimeIndex, RecordingModeID",
                         "FROM SubRecordingScheduleMode ORDER BY DayOfWeekIndex, TimeIndex"));
    EXPECT_EQ(Q("SELECT ActiveRecordingSchedule FROM RecordingSchedule"), "1") << "the update is rolled back too";

    // Reading it back: slots outside the week are not shown.
    Exec(Setup(), "ALTER TABLE SubRecordingScheduleMode DROP CONSTRAINT no_evening");
    // Day 8 and time 49 are each one past the last valid index. They would land outside the week's
    // slots if the loader did not leave them out.
    Exec(Setup(), "INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, RecordingMode, "
                  "RecordingModeID) VALUES (" +
                      std::to_string(scheduleId) + ", 8, 1, 1, 1), (" + std::to_string(scheduleId) + ", 1, 49, 1, 1)");
    const std::vector<CAMERA_SCHEDULE_INFO> rows = data.LoadCameraRows(1, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].RecordingScheduleID, scheduleId);
    EXPECT_EQ(rows[0].ActiveRecordingSchedule, 1);
    // Time 39 is the last index that survived the DELETE above, and 40 the first that did not, so
    // the second reads as not recording.
    EXPECT_EQ(rows[0].Slot(1, 39).RecordingModeID, a.RecordingModeID);
    EXPECT_EQ(rows[0].Slot(1, 40).RecordingMode, 0);
    EXPECT_EQ(rows[0].DeviceModelID, kMjpegModel);
    EXPECT_STREQ(rows[1].Name, kYardName);
    EXPECT_EQ(rows[1].Assigned, 1);
    // A camera without a schedule row still gets a record, with schedule ID 0.
    EXPECT_EQ(rows[1].RecordingScheduleID, 0);
    // Channel 3 has no mapping, so its row is made up with a default name and marked as not
    // assigned.
    EXPECT_STREQ(rows[2].Name, "Camera 3");
    EXPECT_EQ(rows[2].Assigned, 0);
    EXPECT_FALSE(data.Failed());

    // Read for the whole NVR at once, each camera gets its own first
    // schedule's slots, as read one camera at a time.
    Exec(Setup(), "INSERT INTO RecordingSchedule (RecordingScheduleID, CameraMappingID, ActiveRecordingSchedule) "
                  "VALUES (9001, 502, 0), (9002, 501, 0)");
    // The IDs 77 and 78 only mark these slots, so that it can be seen which schedule a slot came
    // from.
    Exec(Setup(), "INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, RecordingMode, "
                  "RecordingModeID) VALUES (9001, 2, 5, 1, 77), (9002, 1, 41, 1, 78)");
    const std::vector<CAMERA_SCHEDULE_INFO> again = data.LoadCameraRows(1, 3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].RecordingScheduleID, 9001);
    EXPECT_EQ(again[1].ActiveRecordingSchedule, 0);
    EXPECT_EQ(again[1].Slot(2, 5).RecordingModeID, 77);
    EXPECT_NE(again[0].Slot(2, 5).RecordingModeID, 77);
    // The DELETE emptied this half hour in the first schedule, so a 78 here could only come from
    // the second.
    EXPECT_NE(again[0].Slot(1, 41).RecordingModeID, 78) << "a camera's second schedule is not shown";
    for (const size_t i : {size_t(0), size_t(1)}) {
        // A copy is reloaded through the single-camera path and held against the row from the
        // joint read.
        CAMERA_SCHEDULE_INFO one = again[i];
        data.LoadSchedule(one);
        EXPECT_EQ(one.RecordingScheduleID, again[i].RecordingScheduleID);
        for (size_t k = 0; k < one.Slots.size(); ++k) {
            EXPECT_EQ(one.Slots[k].RecordingModeID, again[i].Slots[k].RecordingModeID) << i << " " << k;
            // Equal row IDs show that both ways picked the same database row, not merely one with
            // the same mode.
            EXPECT_EQ(one.Slots[k].SubRecordingScheduleModeID, again[i].Slots[k].SubRecordingScheduleModeID);
        }
    }
    EXPECT_FALSE(data.Failed());
}

}  // namespace
