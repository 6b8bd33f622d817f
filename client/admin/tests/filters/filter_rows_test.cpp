// The filter pages' rows load in key order and save through one pass on both
// engines: only the user's rows change, a deleted row is skipped, a row whose
// id is gone while its device still has a row is reported.
#include <admin/FilterEntries.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include "setup_engines.h"

namespace {

using admin::FilterTable;
using admin::StoreResult;
using admin::tagFilterRow;

class FilterRows : public admintest::SetupEngines {
protected:
    void SetUp() override {
        SetupEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (int user : {5, 6})
            for (int device : {7, 8, 9}) {
                CString sql;
                sql.Format(
                    "INSERT INTO [FilterDevice] ([UserID], [Select], [DeviceID], [DeviceName]) "
                    "VALUES (%d, 1, %d, 'NVR %d')",
                    user, device, device);
                db_.ExecuteSQL(sql);
            }
    }
    int Selected(int user) {
        CRSFilterDevice rs(&db_);
        rs.m_strFilter.Format("[UserID] = %d", user);
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) n += rs.m_Select ? 1 : 0;
        return n;
    }
};

TEST_P(FilterRows, TheUsersRowsRoundTripAndGoneRowsAreSkippedOrReported) {
    std::vector<tagFilterRow> rows;
    ASSERT_TRUE(admin::LoadFilterRows(db_, FilterTable::Device, 5, rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Key, 7);
    EXPECT_STREQ(rows[2].Name, "NVR 9");
    for (tagFilterRow& r : rows) r.Select = 0;
    // Device 8's row is deleted meanwhile; device 9's is made anew under another id.
    CString sql;
    sql.Format("DELETE FROM [FilterDevice] WHERE [FilterDeviceID] = %d", rows[1].ID);
    db_.ExecuteSQL(sql);
    sql.Format("DELETE FROM [FilterDevice] WHERE [FilterDeviceID] = %d", rows[2].ID);
    db_.ExecuteSQL(sql);
    db_.ExecuteSQL("INSERT INTO [FilterDevice] ([UserID], [Select], [DeviceID], [DeviceName]) VALUES (5, 1, 9, 'x')");
    std::vector<int> gone;
    ASSERT_EQ(admin::SaveFilterRows(db_, FilterTable::Device, 5, rows, &gone), StoreResult::Stored);
    EXPECT_EQ(gone, std::vector<int>{9});
    EXPECT_EQ(Selected(5), 1);  // the new row of device 9 keeps its flag
    EXPECT_EQ(Selected(6), 3);  // another user's rows are not touched

    std::vector<tagFilterRow> back;
    ASSERT_TRUE(admin::LoadFilterRows(db_, FilterTable::Device, 5, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Select, 0);
    db_.Close();
    EXPECT_FALSE(admin::LoadFilterRows(db_, FilterTable::Device, 5, back));
    EXPECT_EQ(back.size(), 2u);  // a failed load keeps what was there
    EXPECT_EQ(admin::SaveFilterRows(db_, FilterTable::Device, 5, rows), StoreResult::Failed);
}

TEST_P(FilterRows, EachTableIsReadByItsOwnColumns) {
    db_.ExecuteSQL(
        "INSERT INTO [AlarmFilterEvent] ([UserID], [Select], [EventItemID], [EventItemName]) "
        "VALUES (5, 0, 29, 'Тревога вкл.')");
    std::vector<tagFilterRow> rows;
    ASSERT_TRUE(admin::LoadFilterRows(db_, FilterTable::AlarmEvent, 5, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Key, 29);
    EXPECT_EQ(rows[0].Select, 0);
    rows[0].Select = 1;
    ASSERT_EQ(admin::SaveFilterRows(db_, FilterTable::AlarmEvent, 5, rows), StoreResult::Stored);
    ASSERT_TRUE(admin::LoadFilterRows(db_, FilterTable::AlarmEvent, 5, rows));
    EXPECT_EQ(rows[0].Select, 1);
    EXPECT_TRUE(admin::LoadFilterRows(db_, FilterTable::Event, 5, rows));
    EXPECT_TRUE(rows.empty());
}

ZYV_BOTH_ENGINES(FilterRows);

}  // namespace
