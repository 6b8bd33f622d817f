// The journal writer: the files' columns at their positions, the empty index
// from the first start only, rotation at the row limit with its faults (a
// missing current file, a name collision, failed creations up to the stop, a
// refused index row), per-device rows of a device added later, zones, a
// data folder with a quote, and the current-file values read as one pair.
#include "JournalFixture.h"

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <shell/Helpers.h>

#include <win/roots.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

class FixedClock : public CHistoryClock {
public:
    std::time_t now = 1765000000;  // 2025-12-06
    int waits = 0;
    std::time_t Now() override { return now; }
    void Wait(unsigned) override { ++waits; }
};

class History : public journaltest::JournalFiles {
protected:
    void SetUp() override {
        JournalFiles::SetUp();
        ClearHistoryFileName();
        SetHistoryFileID(0);
        SetHistoryFailCount(0);
        SetHistoryRotating(0);
        history_.SetClock(&clock_);
        history_.SetDeviceSource([this] { return devices_; });
    }
    void TearDown() override {
        SetHistoryRotating(0);
        SetHistoryFailCount(0);
        ClearHistoryFileName();
        JournalFiles::TearDown();
    }
    // The login's start: the first data file, current.
    CString FirstFile() {
        CADODataBase index, data;
        EXPECT_TRUE(history_.PrepareJournal(index, data));
        return GetHistoryFileName();
    }
    // Puts the tables' last counters at the given values.
    void SetCounters(const CString& name, int alarm, int normal, int logon) {
        CADODataBase data;
        ASSERT_TRUE(history_.OpenDataFile(data, name));
        ASSERT_TRUE(data.Execute("DELETE FROM AlarmEvent") && data.Execute("DELETE FROM NormalEvent") &&
                    data.Execute("DELETE FROM Logon"));
        if (alarm > 0) ASSERT_TRUE(data.Execute("INSERT INTO AlarmEvent (AlarmEventID) values(?)", {alarm}, {}));
        if (normal > 0) ASSERT_TRUE(data.Execute("INSERT INTO NormalEvent (NormalEventID) values(?)", {normal}, {}));
        if (logon > 0) ASSERT_TRUE(data.Execute("INSERT INTO Logon (LogonID) values(?)", {logon}, {}));
    }
    // FileStatus of a file's index row, as read back (0 or -1); 1 when there is none.
    int Status(const CString& name) {
        CADODataBase index;
        EXPECT_TRUE(history_.OpenIndex(index));
        CADORecordSet rs(&index);
        rs.Open("SELECT * FROM HistoryManager WHERE FileName = ?", {}, {name});
        return rs.GetRecordCount() ? rs.GetShort(kHmFileStatus) : 1;
    }
    long Count(const char* sql) {
        CADODataBase index;
        EXPECT_TRUE(history_.OpenIndex(index));
        CADORecordSet rs(&index);
        rs.Open(sql);
        return rs.GetLong(0);
    }
    FixedClock clock_;
    std::vector<int> devices_{11, 12};
};

TEST_F(History, ColumnsStandAtTheirPositions) {
    const CString name = FirstFile();
    ASSERT_FALSE(name.IsEmpty());
    const char* const times[] = {"LogonStartTime",       "LogonStartTimezone",       "LogonStartDST",
                                 "LogonEndTime",         "LogonEndTimezone",         "LogonEndDST",
                                 "NormalEventStartTime", "NormalEventStartTimezone", "NormalEventStartDST",
                                 "NormalEventEndTime",   "NormalEventEndTimezone",   "NormalEventEndDST",
                                 "AlarmEventStartTime",  "AlarmEventStartTimezone",  "AlarmEventStartDST",
                                 "AlarmEventEndTime",    "AlarmEventEndTimezone",    "AlarmEventEndDST"};
    std::vector<std::string> manager = {"FileID", "FileName", "FileLocation", "FileStatus"};
    manager.insert(manager.end(), std::begin(times), std::end(times));
    const std::vector<std::string> perDevice = {
        "SubHistoryManagerID", "FileID",         "FileStatus",    "DeviceID",          "DeviceStartTime",
        "DeviceStartTimezone", "DeviceStartDST", "DeviceEndTime", "DeviceEndTimezone", "DeviceEndDST"};
    const std::vector<std::string> head = {"FileID",   "UserID", "UserGroupID", "SoftwareID",
                                           "PCInfoID", "PCTime", "PCTimezone",  "PCDST"};
    const std::vector<std::string> event = {"DeviceTime", "DeviceTimezone",     "DeviceDST",       "EventItemID",
                                            "DeviceID",   "EventChannelNumber", "EventChannelName"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    struct Case {
        bool index;
        const char* table;
        std::vector<std::string> columns;
    } cases[] = {
        {true, "HistoryManager", manager},
        {true, "SubHistoryManagerNormal", perDevice},
        {true, "SubHistoryManagerAlarm", perDevice},
        {false, "Logon", join({{"LogonID"}, head, {"LogonActionID"}})},
        {false, "NormalEvent", join({{"NormalEventID"}, head, event})},
        {false, "AlarmEvent",
         join({{"AlarmEventID"},
               head,
               event,
               {"Acknowledgement", "AckUserID", "AckTime", "AckTimezone", "AckDST", "SemiAcknowledgement",
                "SemiAckUserID", "SemiAckTime", "SemiAckTimezone", "SemiAckDST", "Comment", "StillImage",
                "StillImageName", "StillImageLocation", "StillImageDeviceID", "StillImageChannelNumber",
                "StillImageDateTime"}})},
    };
    CADODataBase index, data;
    ASSERT_TRUE(history_.OpenIndex(index));
    ASSERT_TRUE(history_.OpenDataFile(data, name));
    for (const Case& c : cases) {
        CADORecordSet rs(c.index ? &index : &data);
        rs.Open(CString("SELECT * FROM ") + c.table);
        ASSERT_EQ(rs.GetFieldCount(), static_cast<int>(c.columns.size())) << c.table;
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_STREQ(rs.GetFieldName(static_cast<int>(i)), c.columns[i].c_str()) << c.table << " " << i;
    }
    // The new file's row: current, zero times, and one row per device in each per-device table.
    CADORecordSet rs(&index);
    rs.Open("SELECT * FROM HistoryManager");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetShort(kHmFileStatus), 0);
    EXPECT_EQ(rs.GetLong(kHmLogonStartTime), 0);
    EXPECT_EQ(std::string(rs.GetString(kHmFileLocation)), folder_);
    EXPECT_EQ(rs.GetLong(kHmFileID), GetHistoryFileID());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SubHistoryManagerNormal"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SubHistoryManagerAlarm"), 2);
}

TEST_F(History, OnlyTheFirstStartMakesTheIndex) {
    const std::string other = zyv::InstallRoot() + "/elsewhere/";
    fs::create_directories(other);
    CADOHistory history;
    history.SetFolder(other.c_str());
    CADODataBase index, data;
    EXPECT_FALSE(history.OpenIndex(index));
    EXPECT_FALSE(history.PrepareJournal(index, data)) << "no index, no journal";
    EXPECT_FALSE(history.CheckAndRotate(other.c_str()));
    EXPECT_TRUE(fs::is_empty(other)) << "opening and probing create nothing";
    // A second start keeps the index it finds.
    FirstFile();
    clientdb::ConnectStrings strings;
    std::string error;
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(strings, error)) << error;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HistoryManager"), 1);
}

TEST_F(History, RotatesAtTheRowLimitCountingEmptyTablesAsMinusOne) {
    struct Case {
        int alarm, normal, logon;
        bool rotated;
    } cases[] = {
        {5000, 5000, 240, true}, {5000, 5000, 239, false}, {10240, 0, 0, false}, {10242, 0, 0, true}, {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const CString name = GetHistoryFileName().IsEmpty() ? FirstFile() : GetHistoryFileName();
        SetCounters(name, c.alarm, c.normal, c.logon);
        clock_.now += 60;
        EXPECT_EQ(history_.CheckAndRotate(folder_.c_str()), c.rotated ? TRUE : FALSE)
            << c.alarm << "+" << c.normal << "+" << c.logon;
        EXPECT_EQ(IsHistoryRotating(), 0);
        if (c.rotated) {
            EXPECT_EQ(GetHistoryFileName(), MakeHistoryFileName(clock_.now));
            EXPECT_EQ(Status(name), -1) << "the full file is closed";
            EXPECT_EQ(Status(GetHistoryFileName()), 0);
        } else {
            EXPECT_EQ(GetHistoryFileName(), name);
            EXPECT_EQ(Status(name), 0);
        }
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HistoryManager"), 3);
}

TEST_F(History, MissingCurrentFileIsMadeAgainEmpty) {
    const CString name = FirstFile();
    const long id = GetHistoryFileID();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(folder_ + name.GetString() + suffix);
    EXPECT_FALSE(history_.CheckAndRotate(folder_.c_str()));
    EXPECT_TRUE(fs::exists(folder_ + name.GetString()));
    EXPECT_EQ(GetHistoryFileName(), name);
    EXPECT_EQ(GetHistoryFileID(), id);
    CADODataBase data;
    ASSERT_TRUE(history_.OpenDataFile(data, name));
    EXPECT_EQ(history_.GetLastID(data, "Logon"), -1);
}

TEST_F(History, ANameCollisionClosesNothing) {
    const CString name = FirstFile();
    SetCounters(name, 5000, 5000, 240);
    // The clock has not moved: the next name is the current file's.
    EXPECT_FALSE(history_.CheckAndRotate(folder_.c_str()));
    EXPECT_EQ(GetHistoryFileName(), name);
    EXPECT_EQ(Status(name), 0) << "the current file is never left closed";
    clock_.now += 1;
    EXPECT_TRUE(history_.CheckAndRotate(folder_.c_str())) << "the next check tries again";
}

TEST_F(History, FailedCreationsUpToTheStopTellTheOperatorOnce) {
    const CString name = FirstFile();
    SetCounters(name, 5000, 5000, 240);
    std::vector<CString> notices;
    history_.SetStopNotice([&](const CString& text) { notices.push_back(text); });
    for (int check = 1; check <= 6; ++check) {
        clock_.now += 10;
        // A folder in the new file's place: the file cannot be made.
        fs::create_directories(folder_ + MakeHistoryFileName(clock_.now).GetString());
        EXPECT_FALSE(history_.CheckAndRotate(folder_.c_str()));
        EXPECT_EQ(GetHistoryFailCount(), check);
        EXPECT_EQ(GetHistoryFileName(), name);
        EXPECT_EQ(Status(name), 0);
        EXPECT_EQ(IsHistoryRotating(), check >= kHistoryMaxFailures ? 1 : 0) << check;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(std::string(notices[0].GetString()).find(MakeHistoryFileName(clock_.now - 10).GetString()),
              std::string::npos);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HistoryManager"), 1);
}

TEST_F(History, ARefusedIndexRowMakesNoFileCurrent) {
    const CString name = FirstFile();
    const int id = GetHistoryFileID();
    SetCounters(name, 5000, 5000, 240);
    {
        CADODataBase index;
        ASSERT_TRUE(history_.OpenIndex(index));
        ASSERT_TRUE(
            index.Execute("CREATE TRIGGER refuse BEFORE INSERT ON HistoryManager BEGIN SELECT "
                          "RAISE(ABORT, 'refused'); END"));
    }
    clock_.now += 5;
    const CString next = MakeHistoryFileName(clock_.now);
    EXPECT_FALSE(history_.CheckAndRotate(folder_.c_str()));
    EXPECT_EQ(GetHistoryFileName(), name);
    EXPECT_EQ(GetHistoryFileID(), id);
    EXPECT_EQ(Status(name), 0) << "the full file is open again";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SubHistoryManagerNormal WHERE FileStatus <> 0"), 0);
    EXPECT_FALSE(fs::exists(folder_ + next.GetString()));
    EXPECT_EQ(GetHistoryFailCount(), 1);
    EXPECT_EQ(IsHistoryRotating(), 0);
}

TEST_F(History, ADeviceAddedWhileAFileIsCurrentGetsItsRowsAtTheNextCheck) {
    const CString name = FirstFile();
    {
        CADODataBase data;
        ASSERT_TRUE(history_.OpenDataFile(data, name));
        ASSERT_TRUE(
            data.Execute("INSERT INTO NormalEvent (FileID, DeviceTime, DeviceTimezone, DeviceDST, DeviceID) "
                         "values(?, ?, ?, ?, ?)",
                         {GetHistoryFileID(), 1700000000, 540, 0, 13}, {}));
    }
    devices_.push_back(13);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SubHistoryManagerNormal WHERE DeviceID = 13"), 0);
    EXPECT_FALSE(history_.CheckAndRotate(folder_.c_str()));
    CADODataBase index;
    ASSERT_TRUE(history_.OpenIndex(index));
    CADORecordSet rs(&index);
    rs.Open("SELECT * FROM SubHistoryManagerNormal WHERE DeviceID = 13");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetLong(kShFileID), GetHistoryFileID());
    EXPECT_EQ(rs.GetLong(kShDeviceStartTime), 1700000000);
    EXPECT_EQ(rs.GetShort(kShFileStatus), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SubHistoryManagerAlarm WHERE DeviceID = 13"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SubHistoryManagerNormal"), 3) << "the others keep their one row";
}

TEST_F(History, LogonRowsCarryMinutesEastOfUtc) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const CString name = FirstFile();
    struct Case {
        const char* tz;
        std::time_t when;
        int zone, dst;
    } cases[] = {
        {"Europe/Moscow", 1765000000, 180, 0}, {"America/New_York", 1765000000, -300, 0}, {"UTC", 1765000000, 0, 0}};
    CADODataBase data;
    ASSERT_TRUE(history_.OpenDataFile(data, name));
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        clock_.now = c.when;
        ASSERT_TRUE(history_.InsertLogon(data, 7, 2, kLogonAccepted));
        CADORecordSet rs(&data);
        rs.Open("SELECT * FROM Logon ORDER BY LogonID DESC");
        EXPECT_EQ(rs.GetLong(kJrPCTime), c.when);
        EXPECT_EQ(rs.GetLong(kJrPCTimezone), c.zone) << c.tz;
        EXPECT_EQ(rs.GetLong(kJrPCDST), c.dst) << c.tz;
        EXPECT_EQ(rs.GetLong(kJrFileID), GetHistoryFileID());
        EXPECT_EQ(rs.GetLong(kJrLogonActionID), kLogonAccepted);
    }
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // Refused on a closed connection, and by the database.
    data.Close();
    EXPECT_FALSE(history_.InsertLogon(data, 7, 2, kLogoff));
    ASSERT_TRUE(history_.OpenDataFile(data, name));
    ASSERT_TRUE(data.Execute("DROP TABLE Logon"));
    EXPECT_FALSE(history_.InsertLogon(data, 7, 2, kLogoff));
}

TEST_F(History, AFolderWithAQuoteRoundTrips) {
    const std::string quoted = zyv::InstallRoot() + "/O'Brien's data/";
    fs::create_directories(quoted);
    fs::copy_file(folder_ + clientdb::kJournalIndexName, quoted + clientdb::kJournalIndexName);
    history_.SetFolder(quoted.c_str());
    CADODataBase index, data;
    ASSERT_TRUE(history_.PrepareJournal(index, data));
    CADORecordSet rs(&index);
    rs.Open("SELECT * FROM HistoryManager");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(std::string(rs.GetString(kHmFileLocation)), quoted);
    EXPECT_TRUE(history_.FileRowExists(index, GetHistoryFileName()));
    EXPECT_FALSE(history_.FileRowExists(index, "x' OR '1'='1"));
}

TEST(HistoryValues, NameAndFileIdAreReadAsOnePair) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            SetHistoryCurrentFile(i % 2 ? "QHistory[20260101-000001].mdb" : "QHistory[20260101-000002].mdb",
                                  i % 2 ? 1 : 2);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        CString name;
        int id = 0;
        GetHistoryCurrentFile(name, id);
        if (!name.IsEmpty() && name.Right(6) != (id == 1 ? "1].mdb" : "2].mdb")) ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    ClearHistoryFileName();
}

}  // namespace
