// Reading and writing a user's screen layouts ("Custom Salvo") in the setup
// database: the layout row, its screens (one row per tile that shows a
// camera) and its links to sites. A layout is written with its screens in
// one transaction: a refused row leaves the old layout and its screens as
// they were, and a new layout leaves no row behind. Deleting a layout takes
// its screens and site links with it. Typed names reach filters as bound
// parameters only. Nothing here shows a message: callers show the one the
// result names (313 for NotFound, 180 for NoScreens).
#pragma once

#include <admin/RightsStore.h>
#include <shell/UserCache.h>

#include <db/afxdb.h>

#include <vector>

namespace admin {

struct tagScreenLayoutInfo {
    int ScreenLayoutID;  // -1 in a record not yet stored
    int UserID;
    char Name[256];
    char Description[256];
    int ScreenType;  // the division: 4, 6, 8, 9, 16, 25, 36, 49 or 64 tiles
};

// One tile of a layout, as the frame's cache holds it: ScreenNumber counts
// from 0 in the wall's tile order, CameraNumber from 1 on its device.
using tagSubScreenLayoutInfo = ::tagScreenLayoutItem;

enum class LayoutSave {
    Stored,     // the layout and its screens are committed
    NotFound,   // the layout row being edited is gone
    NoScreens,  // no screen lies inside the division; nothing was written
    Failed,     // the database refused or could not be reached; nothing changed
};

// Whether another layout of the user (one whose id is not exceptID; -1 when
// adding) has the name. Failed when the rows cannot be read: callers refuse.
NameTest TestLayoutName(CDatabase& db, int userID, const char* name, int exceptID);

// Adds the layout (owner, name, description, division), the screens that lie
// inside its division and a link to the site; on Stored, layout.ScreenLayoutID
// is the key its insert wrote.
LayoutSave InsertScreenLayout(CDatabase& db, tagScreenLayoutInfo& layout,
                              const std::vector<tagSubScreenLayoutInfo>& screens, int siteID);

// Rewrites the layout's row (id and owner) and replaces its screens by those
// inside the division. Its site links are left as they are.
LayoutSave UpdateScreenLayout(CDatabase& db, const tagScreenLayoutInfo& layout,
                              const std::vector<tagSubScreenLayoutInfo>& screens);

// Deletes the layout of the id, owner and name with its screens and site
// links. NotFound when there is no such row.
StoreResult DeleteScreenLayout(CDatabase& db, int layoutID, int userID, const char* name);

// The layout row of the id, owner and name (Stored when it exists).
StoreResult FindScreenLayout(CDatabase& db, int layoutID, int userID, const char* name);
StoreResult LoadScreenLayout(CDatabase& db, int layoutID, int userID, const char* name, tagScreenLayoutInfo& layout);

// The user's layouts in key order, appended.
bool LoadScreenLayouts(CDatabase& db, int userID, std::vector<tagScreenLayoutInfo>& layouts);

// The layout's screens with the names of the device list: a screen whose
// device is gone, or whose camera number the device no longer has, is left
// out. The list holds the kept rows in the reverse of the order read. Stored
// when the layout has at least one row (also when all were left out),
// NotFound when it has none.
StoreResult LoadScreenRows(CDatabase& db, int layoutID, const std::vector<tagDeviceCameraInfo>& devices,
                           std::vector<tagSubScreenLayoutInfo>& screens);

// The two columns of the manager's layout list (ScreenLayoutList) or of the
// property dialog's screen list (ScreensList).
enum class LayoutColumnList { Layouts, Screens };
struct tagLayoutListColumn {
    char Title[256];
    int Width;
    char Note[256];
};
// NotFound when the table has no row (message 342 or 343).
StoreResult LoadListColumns(CDatabase& db, LayoutColumnList list, tagLayoutListColumn (&columns)[2]);
// Writes rows 1 and 2; NotFound when one of them is missing (nothing written).
StoreResult SaveListColumns(CDatabase& db, LayoutColumnList list, const tagLayoutListColumn (&columns)[2]);

}  // namespace admin
