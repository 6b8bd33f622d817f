// A journal data file made by the journal writer and listed in the index of
// the writer's folder; its FileID.
#pragma once

#include <clientdb/connect.h>
#include <journal/ADOHistory.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <win/utf8text.h>

#include <gtest/gtest.h>

inline int AddJournalDataFile(CADOHistory& history, const char* name, const CString& folder) {
    EXPECT_TRUE(history.CreateDataFile(name));
    CADODataBase index;
    EXPECT_TRUE(history.OpenIndex(index));
    tagHistoryFileRow row{};
    zyv::Utf8CopyToField(row.FileName, name);
    zyv::Utf8CopyToField(row.FileLocation, folder);
    EXPECT_TRUE(history.InsertFileRow(index, row));
    CADORecordSet rs(&index);
    rs.Open("SELECT * FROM HistoryManager WHERE FileName = ?", {}, {CString(name)});
    return rs.GetLong(kHmFileID);
}

// The installation's journal in the data folder (made when missing), with a
// data file of the name as the current one; the journal writer's folder set.
inline void UseInstallationJournal(CADOHistory& history, const char* name) {
    clientdb::ConnectStrings c;
    std::string err;
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    _strDataFolder = c.dataFolder.c_str();
    history.SetFolder(_strDataFolder);
    const int fileID = AddJournalDataFile(history, name, _strDataFolder);
    ASSERT_GT(fileID, 0);
    SetHistoryCurrentFile(name, fileID);
    SetHistoryRotating(0);
}
