// The per-user option rows of the options sheet.
#include <admin/OptionRows.h>

#include "StoreSupport.h"

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <win/utf8text.h>

#include <cstring>
#include <tuple>

namespace admin {

namespace {

using store::Int16;

// How a column goes between the recordset and the record: as it is, as a
// 16-bit number (the column is a short), as a flag (stored TRUE/FALSE, read
// as 1/0), or as a fixed text field cut at a character boundary.
enum class Col { Plain, Short, Flag, Text };

// Pairs one record member with one recordset member at compile time. Kind picks the conversion for
// both directions, so one list of Fields serves ReadRow and WriteRow alike.
template <auto RowMember, auto RsMember, Col Kind = Col::Plain>
struct Field {
    template <class RS, class Row>
    static void Read(RS& rs, Row& r) {
        if constexpr (Kind == Col::Text)
            zyv::Utf8CopyToField(r.*RowMember, rs.*RsMember);
        else if constexpr (Kind == Col::Short)
            r.*RowMember = Int16(rs.*RsMember);
        else if constexpr (Kind == Col::Flag)
            r.*RowMember = rs.*RsMember ? 1 : 0;
        else
            r.*RowMember = rs.*RsMember;
    }
    // Short has no branch of its own here, because the plain assignment converts the number to the
    // column's type.
    template <class RS, class Row>
    static void Write(RS& rs, const Row& r) {
        if constexpr (Kind == Col::Text)
            rs.*RsMember = ZYV_FIELD((r.*RowMember));
        else if constexpr (Kind == Col::Flag)
            rs.*RsMember = r.*RowMember ? TRUE : FALSE;
        else
            rs.*RsMember = r.*RowMember;
    }
};

// What each table's row is: its recordset, its key column, its key member and
// its other columns (the user first), each read from and written to the
// bound members the same way.
template <class Row>
struct OptionTable;

// Each use describes one table. KeyName is pasted into three places: BackupID gives the sort key
// "[BackupID]", the member r.BackupID and the column rs.m_BackupID. The key is left out of
// Columns, so WriteRow cannot overwrite it.
#define ZYV_OPTION_TABLE(Row, Recordset, KeyName, ...)                                   \
    template <>                                                                          \
    struct OptionTable<Row> {                                                            \
        using RS = Recordset;                                                            \
        static constexpr const char* kKey = "[" #KeyName "]";                            \
        static int& Id(Row& r) { return r.KeyName; }                                     \
        static void ReadKey(RS& rs, Row& r) { r.KeyName = rs.m_##KeyName; }              \
        using Columns = std::tuple<Field<&Row::UserID, &RS::m_UserID>, __VA_ARGS__>;     \
    };

// A further column takes one more Field here, and ReadRow and WriteRow then pick it up. Members
// are matched by name and not by position, so the order of the Fields after the user does not
// matter.
ZYV_OPTION_TABLE(tagBackupOptInfo, CRSBackup, BackupID,
                 Field<&tagBackupOptInfo::FolderName, &CRSBackup::m_FolderName, Col::Text>)
ZYV_OPTION_TABLE(tagSnapshotOptInfo, CRSSnapshot, SnapshotID,
                 Field<&tagSnapshotOptInfo::FolderName, &CRSSnapshot::m_FolderName, Col::Text>,
                 Field<&tagSnapshotOptInfo::FileFormat, &CRSSnapshot::m_FileFormat, Col::Short>)
ZYV_OPTION_TABLE(tagFontOptInfo, CRSFont, FontID,
                 Field<&tagFontOptInfo::TextColorR, &CRSFont::m_TextColorR, Col::Short>,
                 Field<&tagFontOptInfo::TextColorG, &CRSFont::m_TextColorG, Col::Short>,
                 Field<&tagFontOptInfo::TextColorB, &CRSFont::m_TextColorB, Col::Short>,
                 Field<&tagFontOptInfo::BackColorR, &CRSFont::m_BackColorR, Col::Short>,
                 Field<&tagFontOptInfo::BackColorG, &CRSFont::m_BackColorG, Col::Short>,
                 Field<&tagFontOptInfo::BackColorB, &CRSFont::m_BackColorB, Col::Short>,
                 Field<&tagFontOptInfo::Shadow, &CRSFont::m_Shadow, Col::Flag>)
ZYV_OPTION_TABLE(tagWindowOptInfo, CRSWindowOpt, WindowOptID,
                 Field<&tagWindowOptInfo::WindowMode, &CRSWindowOpt::m_WindowMode, Col::Short>,
                 Field<&tagWindowOptInfo::YUVRGB, &CRSWindowOpt::m_YUVRGB, Col::Short>,
                 Field<&tagWindowOptInfo::Render, &CRSWindowOpt::m_Render, Col::Short>,
                 Field<&tagWindowOptInfo::OSD, &CRSWindowOpt::m_OSD, Col::Flag>,
                 Field<&tagWindowOptInfo::Deinterlace, &CRSWindowOpt::m_Deinterlace, Col::Flag>)
ZYV_OPTION_TABLE(tagScreenSaverOptInfo, CRSScreenSaver, ScreenSaverID,
                 Field<&tagScreenSaverOptInfo::Enable, &CRSScreenSaver::m_Enable, Col::Flag>,
                 Field<&tagScreenSaverOptInfo::WaitTime, &CRSScreenSaver::m_WaitTime, Col::Short>)
ZYV_OPTION_TABLE(tagRecordTimeInfo, CRSRecordTime, RecordTimeID,
                 Field<&tagRecordTimeInfo::RecordTime, &CRSRecordTime::m_RecordTime, Col::Short>)
ZYV_OPTION_TABLE(tagInstantPlayerOptInfo, CRSInstantPlayerOpt, InstantPlayerOptID,
                 Field<&tagInstantPlayerOptInfo::PreSeconds, &CRSInstantPlayerOpt::m_PreSeconds>,
                 Field<&tagInstantPlayerOptInfo::PostSeconds, &CRSInstantPlayerOpt::m_PostSeconds>,
                 Field<&tagInstantPlayerOptInfo::PostSeconds2, &CRSInstantPlayerOpt::m_PostSeconds2>,
                 Field<&tagInstantPlayerOptInfo::PostSeconds3, &CRSInstantPlayerOpt::m_PostSeconds3>)
ZYV_OPTION_TABLE(tagEventViewOptInfo, CRSEventView, EventViewID,
                 Field<&tagEventViewOptInfo::Popup, &CRSEventView::m_Popup, Col::Flag>,
                 Field<&tagEventViewOptInfo::Sound, &CRSEventView::m_Sound, Col::Flag>)
#undef ZYV_OPTION_TABLE

// A folder column holds kOptionFolderBytes; a longer path is not stored.
bool Fits(const tagBackupOptInfo& r) { return strnlen(r.FolderName, sizeof r.FolderName) <= kOptionFolderBytes; }
// strnlen stops at the end of the array, so a field without a terminator is still measured within
// its bounds.
bool Fits(const tagSnapshotOptInfo& r) { return strnlen(r.FolderName, sizeof r.FolderName) <= kOptionFolderBytes; }
// Rows without a folder have no length to test. For the two folder records the plain functions
// above win, because overload resolution prefers them to a template on an equal match.
template <class Row>
bool Fits(const Row&) {
    return true;
}

// What a row derives from its columns once they are read: the font's packed
// colours take the low byte of each component.
void AfterRead(tagFontOptInfo& r) {
    // A stored 300 is 0x12C, so 44 goes into the packed colour while TextColorR itself keeps what
    // was read. The packed values are not columns and are worked out again at each read.
    r.TextColor = RGB(r.TextColorR & 0xFF, r.TextColorG & 0xFF, r.TextColorB & 0xFF);
    r.BackColor = RGB(r.BackColorR & 0xFF, r.BackColorG & 0xFF, r.BackColorB & 0xFF);
}
template <class Row>
void AfterRead(Row&) {}

template <class Row>
void ReadRow(typename OptionTable<Row>::RS& rs, Row& r) {
    using T = OptionTable<Row>;
    // The key has its own step because Columns does not contain it.
    T::ReadKey(rs, r);
    // std::apply spreads the tuple into one empty Field per column and the fold calls Read on
    // each, from left to right. The lambda takes them by value so that decltype(col) is the Field
    // type itself; a reference type could not be followed by ::Read.
    std::apply([&](auto... col) { (decltype(col)::Read(rs, r), ...); }, typename T::Columns{});
    AfterRead(r);
}

template <class Row>
void WriteRow(typename OptionTable<Row>::RS& rs, const Row& r) {
    std::apply([&](auto... col) { (decltype(col)::Write(rs, r), ...); }, typename OptionTable<Row>::Columns{});
}

template <class Row>
void OpenUserRow(typename OptionTable<Row>::RS& rs, int userID) {
    // Sorting by key makes the lowest key come first. Load and Save both use just that first row,
    // so they agree on it even when a user has several.
    rs.m_strFilter = store::Filter("[UserID] = %d", userID);
    rs.m_strSort = OptionTable<Row>::kKey;
    rs.Open();
}

template <class Row>
StoreResult Load(CDatabase& db, int userID, Row& row) {
    using T = OptionTable<Row>;
    // The read goes into a copy that replaces row only on Stored. A user without a row, or a read
    // that fails halfway, leaves the caller's values, such as defaults, as they were.
    Row read = row;
    const StoreResult r = store::Guard([&] {
        typename T::RS rs(&db);
        OpenUserRow<Row>(rs, userID);
        const bool found = !rs.IsEOF();
        if (found) ReadRow(rs, read);
        rs.Close();
        return found ? StoreResult::Stored : StoreResult::NotFound;
    });
    if (r == StoreResult::Stored) row = read;
    return r;
}

template <class Row>
StoreResult Save(CDatabase& db, Row& row) {
    using T = OptionTable<Row>;
    // Tested before the transaction starts, so a refused path leaves the database untouched.
    if (!Fits(row)) return StoreResult::Failed;
    int id = 0;
    const StoreResult r = store::Guard([&] {
        clientdb::CTransaction tx(db);
        typename T::RS rs(&db);
        OpenUserRow<Row>(rs, row.UserID);
        if (!rs.IsEOF()) {
            // The stored row is read for its key alone. The caller's ID is not used to find the
            // row, so it may be out of date.
            Row stored{};
            ReadRow(rs, stored);
            id = T::Id(stored);
            rs.Edit();
            WriteRow(rs, row);
            if (!rs.Update()) return StoreResult::Failed;
        } else {
            rs.AddNew();
            WriteRow(rs, row);
            if (!rs.Update()) return StoreResult::Failed;
            id = rs.GetInsertedKey();
            // A new row without a positive key cannot be named later, so the save ends before
            // Commit.
            if (id <= 0) return StoreResult::Failed;
        }
        rs.Close();
        tx.Commit();
        return StoreResult::Stored;
    });
    // The caller's ID changes only after the commit, and a failed save leaves row as it was.
    if (r == StoreResult::Stored) T::Id(row) = id;
    return r;
}

}  // namespace

// The templates above are local to this source file, so each record type needs these two ordinary
// functions for callers to link to. A new option table needs a line here as well as its
// ZYV_OPTION_TABLE.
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
