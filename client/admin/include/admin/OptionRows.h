// The rows of the per-user option tables that the options sheet edits: one
// row per user in Backup, Snapshot, Font, WindowOpt, ScreenSaver,
// RecordTime, InstantPlayerOpt and EventView. A load reads the user's first
// row (in key order); a save rewrites that row or appends one, in one
// transaction, and reports the key the row has. Nothing here shows a
// message: the callers show the one their result names.
#pragma once

#include <admin/RightsStore.h>
#include <shell/FrameRecords.h>

#include <db/afxdb.h>

namespace admin {

// The Backup row: the player's backup folder.
struct tagBackupOptInfo {
    int BackupID, UserID;
    char FolderName[256];
};
// The RecordTime row: minutes after which an instant recording stops.
struct tagRecordTimeInfo {
    int RecordTimeID, UserID, RecordTime;
};
// The EventView row: the event pane's pop-up and sound.
struct tagEventViewOptInfo {
    int EventViewID, UserID;
    BYTE Popup, Sound;
};

// The folder columns hold 255 bytes; a longer path is not stored.
constexpr size_t kOptionFolderBytes = 255;

// Reads the user's row into the record (its id and every column; the packed
// colours of the font row from their components). NotFound when the user has
// no row; Failed when the table cannot be read (the record is then as it was).
StoreResult LoadOptionRow(CDatabase& db, int userID, tagBackupOptInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagSnapshotOptInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagFontOptInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagWindowOptInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagScreenSaverOptInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagRecordTimeInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagInstantPlayerOptInfo& row);
StoreResult LoadOptionRow(CDatabase& db, int userID, tagEventViewOptInfo& row);

// Writes the record as the row of its UserID: the user's first row is
// rewritten (every column but the key), or a row is appended when the user
// has none. On Stored the record's id is the row's key. Failed when the
// database refuses (nothing is written) or a folder is longer than
// kOptionFolderBytes.
StoreResult SaveOptionRow(CDatabase& db, tagBackupOptInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagSnapshotOptInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagFontOptInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagWindowOptInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagScreenSaverOptInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagRecordTimeInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagInstantPlayerOptInfo& row);
StoreResult SaveOptionRow(CDatabase& db, tagEventViewOptInfo& row);

}  // namespace admin
