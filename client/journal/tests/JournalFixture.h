// Journal files for the tests: an index made by the first start, data files
// listed in it with their spans, device-event and logon rows, and the rows a
// search should find read a second way, through the SQLite C API.
#pragma once

#include <zyvtest/TempRoot.h>

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <journal/JournalQuery.h>

#include <win/roots.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace journaltest {

constexpr int kDay = 1765000000;  // the search window's start

struct Event {
    int user, group, pcTime, deviceTime, item, device, channel;
    const char* channelName;
};

class JournalFiles : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        folder_ = zyv::InstallRoot() + "/";
        clientdb::ConnectStrings strings;
        std::string error;
        ASSERT_TRUE(clientdb::EnsureInstallationDatabases(strings, error)) << error;
        history_.SetFolder(folder_.c_str());
        names_.users = {{1, "admin", 1}, {2, "oper", 2}};
        names_.groups = {{1, "Администраторы"}, {2, "Операторы"}};
        names_.devices = {{10, "NVR-1"}, {11, "Камера, вход"}};
        names_.eventItems = {{17, "Движение"}, {32, "Сеть"}};
        names_.BuildLogonActions();
    }
    // A data file listed in the index with the given status and event span; its FileID.
    int AddFile(const char* name, int status, int first, int last) {
        EXPECT_TRUE(history_.CreateDataFile(name));
        CADODataBase index;
        EXPECT_TRUE(history_.OpenIndex(index));
        tagHistoryFileRow row{};
        zyv::Utf8CopyToField(row.FileName, name);
        zyv::Utf8CopyToField(row.FileLocation, folder_.c_str());
        row.FileStatus = status;
        row.NormalEventStart = {first, 180, 0};
        row.NormalEventEnd = {last, 180, 0};
        row.LogonStart = row.NormalEventStart;
        row.LogonEnd = row.NormalEventEnd;
        EXPECT_TRUE(history_.InsertFileRow(index, row));
        CADORecordSet rs(&index);
        rs.Open("SELECT * FROM HistoryManager WHERE FileName = ?", {}, {CString(name)});
        return rs.GetLong(kHmFileID);
    }
    void AddEvents(const char* name, int fileID, const std::vector<Event>& events) {
        CADODataBase data;
        ASSERT_TRUE(history_.OpenDataFile(data, name));
        data.BeginTransaction();
        for (const Event& e : events) {
            ASSERT_TRUE(
                data.Execute("INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, "
                             "DeviceTime, DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, "
                             "EventChannelName) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             std::vector<LONG>{fileID, e.user, e.group, e.pcTime, 180, 0, e.deviceTime, 540, 0, e.item,
                                               e.device, e.channel},
                             {CString(e.channelName)}));
            ASSERT_TRUE(
                data.Execute("INSERT INTO Logon (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, "
                             "LogonActionID) values(?, ?, ?, ?, ?, ?, ?)",
                             std::vector<LONG>{fileID, e.user, e.group, e.pcTime, 180, 0, 1 + e.pcTime % 3}, {}));
        }
        data.CommitTransaction();
    }
    // n events a second apart from t; every seventh of an unknown user, every
    // fifth of the second device.
    static std::vector<Event> Run(int t, int n) {
        std::vector<Event> v;
        for (int i = 0; i < n; ++i)
            v.push_back({i % 7 == 3 ? 99 : 1 + i % 2, 1 + i % 2, t + i, t + i - 30, i % 4 ? 17 : 32, i % 5 ? 10 : 11,
                         1 + i % 4, i % 6 ? "Cam" : "Cam, \"east\""});
        return v;
    }
    // Three files: 45 rows, a middle file of 20 rows in the window and 15
    // before it, a current file of 40 rows; 20 rows of a file outside the window.
    void ThreeFiles() {
        f0_ = AddFile("QHistory[20251205-000000].mdb", 1, kDay - 5000, kDay - 4000);
        AddEvents("QHistory[20251205-000000].mdb", f0_, Run(kDay - 5000, 20));
        f1_ = AddFile("QHistory[20251206-000000].mdb", 1, kDay, kDay + 44);
        AddEvents("QHistory[20251206-000000].mdb", f1_, Run(kDay, 45));
        f2_ = AddFile("QHistory[20251206-010000].mdb", 1, kDay - 100, kDay + 1019);
        AddEvents("QHistory[20251206-010000].mdb", f2_, Run(kDay - 100, 15));
        AddEvents("QHistory[20251206-010000].mdb", f2_, Run(kDay + 1000, 20));
        f3_ = AddFile("QHistory[20251206-020000].mdb", 0, kDay + 2000, 0);
        AddEvents("QHistory[20251206-020000].mdb", f3_, Run(kDay + 2000, 40));
    }

    // The SQLite C API's rows of the search: (FileID, id) in file and id order.
    std::vector<std::pair<int, int>> CApiRows(const char* table, const char* timeColumn, const std::string& extra,
                                              int start, int end) {
        std::vector<std::pair<int, int>> rows;
        for (const char* name : {"QHistory[20251205-000000].mdb", "QHistory[20251206-000000].mdb",
                                 "QHistory[20251206-010000].mdb", "QHistory[20251206-020000].mdb"}) {
            // A file the test has damaged or removed holds no rows for this reader either.
            sqlite3* db = nullptr;
            if (sqlite3_open_v2((folder_ + name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                sqlite3_close(db);
                continue;
            }
            std::string sql = std::string("SELECT FileID, ") + table + "ID FROM " + table + " WHERE " + timeColumn +
                              " >= ?1 AND " + timeColumn + " <= ?2 AND UserID IN (1, 2) AND UserGroupID IN (1, 2)" +
                              extra + " ORDER BY " + table + "ID";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
                sqlite3_close(db);
                continue;
            }
            sqlite3_bind_int(st, 1, start);
            sqlite3_bind_int(st, 2, end);
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)});
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        return rows;
    }
    int CApiCount(const char* name, const char* table) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((folder_ + name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &st, nullptr);
        sqlite3_step(st);
        int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }

    std::string folder_;
    CADOHistory history_;
    JournalNames names_;
    int f0_ = 0, f1_ = 0, f2_ = 0, f3_ = 0;
};

}  // namespace journaltest
