// The journal writer: an index made where none is, the first data file made
// current, logon rows, and the rotation to a new data file once the current
// one holds 10240 rows.
#include <zyvtest/TempRoot.h>

#include <journal/ADOHistory.h>

#include <win/roots.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class History : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        folder_ = zyv::InstallRoot() + "/journal/";
        fs::create_directories(folder_);
        history_.SetFolder(folder_.c_str());
        _strHistoryFileName.Empty();
        _nHistoryFileID = 0;
        _nHistoryFailCount = 0;
    }
    long Count(CADODataBase& db, const char* sql) {
        CADORecordSet rs(&db);
        rs.Open(sql);
        return rs.GetLong(0);
    }
    std::string folder_;
    CADOHistory history_;
};

TEST_F(History, FirstFileLogonRowsAndRotationAtTheLimit) {
    CADODataBase index, data;
    EXPECT_FALSE(history_.OpenIndex(index)) << "no index is made unless asked";
    EXPECT_FALSE(fs::exists(folder_ + "QHistoryManager.mdb"));
    ASSERT_TRUE(history_.OpenIndex(index, TRUE));
    EXPECT_FALSE(history_.SelectLastDataFile(index)) << "an empty index";

    _strHistoryFileName = "QHistory[20260101-000000].mdb";
    ASSERT_TRUE(history_.CreateDataFile());
    EXPECT_FALSE(history_.CreateDataFile()) << "an existing file is not made again";
    ASSERT_TRUE(history_.OpenDataFile(data, _strHistoryFileName));
    tagHistoryManagerRow row{};
    history_.CollectFileTimes(data, row);
    ASSERT_TRUE(history_.InsertFileRow(index, row));
    ASSERT_TRUE(history_.SelectLastDataFile(index));
    EXPECT_EQ(std::string(_strHistoryFileName.GetString()), "QHistory[20260101-000000].mdb");
    int firstId = _nHistoryFileID;

    ASSERT_TRUE(history_.InsertLogon(data, 7, 2, 1));
    {
        CADORecordSet rs(&data);
        rs.Open("SELECT FileID, UserID, UserGroupID, LogonActionID FROM Logon");
        ASSERT_EQ(rs.GetRecordCount(), 1);
        EXPECT_EQ(rs.GetLong(0), firstId);
        EXPECT_EQ(rs.GetLong(1), 7);
        EXPECT_EQ(rs.GetLong(2), 2);
        EXPECT_EQ(rs.GetLong(3), 1);
    }
    history_.CollectFileTimes(data, row);
    EXPECT_GT(row.LogonStartTime, 0);
    EXPECT_TRUE(history_.UpdateLogonStart(index, _strHistoryFileName, row));

    // 10239 rows in all: below the limit.
    data.BeginTransaction();
    for (int i = 1; i < 10239; ++i) ASSERT_TRUE(history_.InsertLogon(data, 7, 2, 2));
    data.CommitTransaction();
    EXPECT_EQ(Count(data, "SELECT COUNT(*) FROM Logon"), 10239);
    data.Close();
    index.Close();
    EXPECT_FALSE(history_.CheckAndRotate(folder_.c_str()));
    EXPECT_EQ(std::string(_strHistoryFileName.GetString()), "QHistory[20260101-000000].mdb");

    // One more: a new data file becomes current.
    ASSERT_TRUE(history_.OpenDataFile(data, _strHistoryFileName));
    ASSERT_TRUE(history_.InsertLogon(data, 7, 2, 2));
    data.Close();
    EXPECT_TRUE(history_.CheckAndRotate(folder_.c_str()));
    EXPECT_NE(std::string(_strHistoryFileName.GetString()), "QHistory[20260101-000000].mdb");
    EXPECT_NE(_nHistoryFileID, firstId);
    EXPECT_EQ(_nHistoryFailCount, 0);
    EXPECT_TRUE(fs::exists(folder_ + _strHistoryFileName.GetString()));
    ASSERT_TRUE(history_.OpenIndex(index));
    EXPECT_EQ(Count(index, "SELECT COUNT(*) FROM HistoryManager"), 2);
    index.Close();
}

TEST_F(History, MissingFolderOrFileWritesNothing) {
    history_.SetFolder((zyv::InstallRoot() + "/absent/").c_str());
    CADODataBase index, data;
    EXPECT_FALSE(history_.OpenIndex(index, TRUE));
    _strHistoryFileName = "QHistory[20260101-000000].mdb";
    EXPECT_FALSE(history_.CreateDataFile());
    EXPECT_FALSE(history_.OpenDataFile(data, _strHistoryFileName));
    EXPECT_FALSE(history_.InsertLogon(data, 1, 1, 1));
    EXPECT_FALSE(fs::exists(zyv::InstallRoot() + "/absent"));
}

}  // namespace
