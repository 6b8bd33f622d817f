// The per-user option rows of the options sheet.
#include <admin/OptionRows.h>

#include "StoreSupport.h"

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <win/utf8text.h>

#include <cstring>

namespace admin {

namespace {

using store::Int16;

// What each table's row is: its recordset, its key, how the record is read
// from and written to the bound members.
template <class Row>
struct OptionTable;

template <>
struct OptionTable<tagBackupOptInfo> {
    using RS = CRSBackup;
    static constexpr const char* kKey = "[BackupID]";
    static int& Id(tagBackupOptInfo& r) { return r.BackupID; }
    static void Read(RS& rs, tagBackupOptInfo& r) {
        r.BackupID = rs.m_BackupID;
        r.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(r.FolderName, rs.m_FolderName);
    }
    static bool Fits(const tagBackupOptInfo& r) { return strnlen(r.FolderName, sizeof r.FolderName) <= kOptionFolderBytes; }
    static void Write(RS& rs, const tagBackupOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_FolderName = ZYV_FIELD(r.FolderName);
    }
};

template <>
struct OptionTable<tagSnapshotOptInfo> {
    using RS = CRSSnapshot;
    static constexpr const char* kKey = "[SnapshotID]";
    static int& Id(tagSnapshotOptInfo& r) { return r.SnapshotID; }
    static void Read(RS& rs, tagSnapshotOptInfo& r) {
        r.SnapshotID = rs.m_SnapshotID;
        r.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(r.FolderName, rs.m_FolderName);
        r.FileFormat = Int16(rs.m_FileFormat);
    }
    static bool Fits(const tagSnapshotOptInfo& r) {
        return strnlen(r.FolderName, sizeof r.FolderName) <= kOptionFolderBytes;
    }
    static void Write(RS& rs, const tagSnapshotOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_FolderName = ZYV_FIELD(r.FolderName);
        rs.m_FileFormat = r.FileFormat;
    }
};

template <>
struct OptionTable<tagFontOptInfo> {
    using RS = CRSFont;
    static constexpr const char* kKey = "[FontID]";
    static int& Id(tagFontOptInfo& r) { return r.FontID; }
    static void Read(RS& rs, tagFontOptInfo& r) {
        r.FontID = rs.m_FontID;
        r.UserID = rs.m_UserID;
        r.TextColorR = Int16(rs.m_TextColorR);
        r.TextColorG = Int16(rs.m_TextColorG);
        r.TextColorB = Int16(rs.m_TextColorB);
        r.BackColorR = Int16(rs.m_BackColorR);
        r.BackColorG = Int16(rs.m_BackColorG);
        r.BackColorB = Int16(rs.m_BackColorB);
        // The packed colours take the low byte of each component.
        r.TextColor = RGB(r.TextColorR & 0xFF, r.TextColorG & 0xFF, r.TextColorB & 0xFF);
        r.BackColor = RGB(r.BackColorR & 0xFF, r.BackColorG & 0xFF, r.BackColorB & 0xFF);
        r.Shadow = rs.m_Shadow ? 1 : 0;
    }
    static bool Fits(const tagFontOptInfo&) { return true; }
    static void Write(RS& rs, const tagFontOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_TextColorR = r.TextColorR;
        rs.m_TextColorG = r.TextColorG;
        rs.m_TextColorB = r.TextColorB;
        rs.m_BackColorR = r.BackColorR;
        rs.m_BackColorG = r.BackColorG;
        rs.m_BackColorB = r.BackColorB;
        rs.m_Shadow = r.Shadow ? TRUE : FALSE;
    }
};

template <>
struct OptionTable<tagWindowOptInfo> {
    using RS = CRSWindowOpt;
    static constexpr const char* kKey = "[WindowOptID]";
    static int& Id(tagWindowOptInfo& r) { return r.WindowOptID; }
    static void Read(RS& rs, tagWindowOptInfo& r) {
        r.WindowOptID = rs.m_WindowOptID;
        r.UserID = rs.m_UserID;
        r.WindowMode = Int16(rs.m_WindowMode);
        r.YUVRGB = Int16(rs.m_YUVRGB);
        r.Render = Int16(rs.m_Render);
        r.OSD = rs.m_OSD ? 1 : 0;
        r.Deinterlace = rs.m_Deinterlace ? 1 : 0;
    }
    static bool Fits(const tagWindowOptInfo&) { return true; }
    static void Write(RS& rs, const tagWindowOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_WindowMode = r.WindowMode;
        rs.m_YUVRGB = r.YUVRGB;
        rs.m_Render = r.Render;
        rs.m_OSD = r.OSD ? TRUE : FALSE;
        rs.m_Deinterlace = r.Deinterlace ? TRUE : FALSE;
    }
};

template <>
struct OptionTable<tagScreenSaverOptInfo> {
    using RS = CRSScreenSaver;
    static constexpr const char* kKey = "[ScreenSaverID]";
    static int& Id(tagScreenSaverOptInfo& r) { return r.ScreenSaverID; }
    static void Read(RS& rs, tagScreenSaverOptInfo& r) {
        r.ScreenSaverID = rs.m_ScreenSaverID;
        r.UserID = rs.m_UserID;
        r.Enable = rs.m_Enable ? 1 : 0;
        r.WaitTime = Int16(rs.m_WaitTime);
    }
    static bool Fits(const tagScreenSaverOptInfo&) { return true; }
    static void Write(RS& rs, const tagScreenSaverOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_Enable = r.Enable ? TRUE : FALSE;
        rs.m_WaitTime = r.WaitTime;
    }
};

template <>
struct OptionTable<tagRecordTimeInfo> {
    using RS = CRSRecordTime;
    static constexpr const char* kKey = "[RecordTimeID]";
    static int& Id(tagRecordTimeInfo& r) { return r.RecordTimeID; }
    static void Read(RS& rs, tagRecordTimeInfo& r) {
        r.RecordTimeID = rs.m_RecordTimeID;
        r.UserID = rs.m_UserID;
        r.RecordTime = Int16(rs.m_RecordTime);
    }
    static bool Fits(const tagRecordTimeInfo&) { return true; }
    static void Write(RS& rs, const tagRecordTimeInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_RecordTime = r.RecordTime;
    }
};

template <>
struct OptionTable<tagInstantPlayerOptInfo> {
    using RS = CRSInstantPlayerOpt;
    static constexpr const char* kKey = "[InstantPlayerOptID]";
    static int& Id(tagInstantPlayerOptInfo& r) { return r.InstantPlayerOptID; }
    static void Read(RS& rs, tagInstantPlayerOptInfo& r) {
        r.InstantPlayerOptID = rs.m_InstantPlayerOptID;
        r.UserID = rs.m_UserID;
        r.PreSeconds = rs.m_PreSeconds;
        r.PostSeconds = rs.m_PostSeconds;
        r.PostSeconds2 = rs.m_PostSeconds2;
        r.PostSeconds3 = rs.m_PostSeconds3;
    }
    static bool Fits(const tagInstantPlayerOptInfo&) { return true; }
    static void Write(RS& rs, const tagInstantPlayerOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_PreSeconds = r.PreSeconds;
        rs.m_PostSeconds = r.PostSeconds;
        rs.m_PostSeconds2 = r.PostSeconds2;
        rs.m_PostSeconds3 = r.PostSeconds3;
    }
};

template <>
struct OptionTable<tagEventViewOptInfo> {
    using RS = CRSEventView;
    static constexpr const char* kKey = "[EventViewID]";
    static int& Id(tagEventViewOptInfo& r) { return r.EventViewID; }
    static void Read(RS& rs, tagEventViewOptInfo& r) {
        r.EventViewID = rs.m_EventViewID;
        r.UserID = rs.m_UserID;
        r.Popup = rs.m_Popup ? 1 : 0;
        r.Sound = rs.m_Sound != 0 ? 1 : 0;
    }
    static bool Fits(const tagEventViewOptInfo&) { return true; }
    static void Write(RS& rs, const tagEventViewOptInfo& r) {
        rs.m_UserID = r.UserID;
        rs.m_Popup = r.Popup ? TRUE : FALSE;
        rs.m_Sound = r.Sound ? 1 : 0;
    }
};

template <class Row>
void OpenUserRow(typename OptionTable<Row>::RS& rs, int userID) {
    rs.m_strFilter = store::Filter("[UserID] = %d", userID);
    rs.m_strSort = OptionTable<Row>::kKey;
    rs.Open();
}

template <class Row>
StoreResult Load(CDatabase& db, int userID, Row& row) {
    using T = OptionTable<Row>;
    Row read = row;
    const StoreResult r = store::Guard([&] {
        typename T::RS rs(&db);
        OpenUserRow<Row>(rs, userID);
        const bool found = !rs.IsEOF();
        if (found) T::Read(rs, read);
        rs.Close();
        return found ? StoreResult::Stored : StoreResult::NotFound;
    });
    if (r == StoreResult::Stored) row = read;
    return r;
}

template <class Row>
StoreResult Save(CDatabase& db, Row& row) {
    using T = OptionTable<Row>;
    if (!T::Fits(row)) return StoreResult::Failed;
    int id = 0;
    const StoreResult r = store::Guard([&] {
        clientdb::CTransaction tx(db);
        typename T::RS rs(&db);
        OpenUserRow<Row>(rs, row.UserID);
        if (!rs.IsEOF()) {
            Row stored{};
            T::Read(rs, stored);
            id = T::Id(stored);
            rs.Edit();
            T::Write(rs, row);
            if (!rs.Update()) return StoreResult::Failed;
        } else {
            rs.AddNew();
            T::Write(rs, row);
            if (!rs.Update()) return StoreResult::Failed;
            id = rs.GetInsertedKey();
            if (id <= 0) return StoreResult::Failed;
        }
        rs.Close();
        tx.Commit();
        return StoreResult::Stored;
    });
    if (r == StoreResult::Stored) T::Id(row) = id;
    return r;
}

}  // namespace

#define ZYV_OPTION_ROW(Row)                                                                              \
    StoreResult LoadOptionRow(CDatabase& db, int userID, Row& row) { return Load(db, userID, row); } \
    StoreResult SaveOptionRow(CDatabase& db, Row& row) { return Save(db, row); }
ZYV_OPTION_ROW(tagBackupOptInfo)
ZYV_OPTION_ROW(tagSnapshotOptInfo)
ZYV_OPTION_ROW(tagFontOptInfo)
ZYV_OPTION_ROW(tagWindowOptInfo)
ZYV_OPTION_ROW(tagScreenSaverOptInfo)
ZYV_OPTION_ROW(tagRecordTimeInfo)
ZYV_OPTION_ROW(tagInstantPlayerOptInfo)
ZYV_OPTION_ROW(tagEventViewOptInfo)
#undef ZYV_OPTION_ROW

}  // namespace admin
