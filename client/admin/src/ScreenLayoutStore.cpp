// Screen layouts with their screens and site links in the setup database.
#include <admin/ScreenLayoutStore.h>

#include "StoreSupport.h"

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <win/utf8text.h>

#include <type_traits>
#include <unordered_map>

namespace admin {

namespace {

using clientdb::CTransaction;
using store::Filter;
using store::Guard;
using store::Int16;

// Moves screen layouts between the caller's structs and the setup database: a layout row, its
// screen rows and its site link, tied together by the layout id, plus the column settings of two
// list tables. Database work runs as a lambda inside Guard, which turns a database exception into
// Failed. Functions that write open a transaction first and commit as the last step, so an early
// return or a throw leaves before the commit. The loaders that return several rows collect them in
// locals and hand them over only once Guard reports success.
void OpenLayoutRows(CRSScreenLayout& rs, int layoutID, int userID, const char* name) {
    rs.m_strFilter.Format("[ScreenLayoutID] = %d AND [UserID] = %d AND [Name] = ?", layoutID, userID);
    // The name is bound to the ? instead of being formatted in, so a quote in a name such as
    // O'Hara cannot end the SQL text. It has to be added before Open runs the query.
    rs.AddFilterParam(CString(name));
    rs.Open();
}

// Must run between AddNew or Edit and Update. The key is left alone: an insert reads it back
// afterwards, an update has already selected by it.
void SetLayoutColumns(CRSScreenLayout& rs, const tagScreenLayoutInfo& l) {
    rs.m_UserID = l.UserID;
    // ZYV_FIELD takes sizeof its argument, so it needs the array itself, not a pointer. Reading
    // stops at the array's end even without a terminator.
    rs.m_Name = ZYV_FIELD(l.Name);
    rs.m_Description = ZYV_FIELD(l.Description);
    rs.m_ScreenType = l.ScreenType;
}

void ReadLayout(CRSScreenLayout& rs, tagScreenLayoutInfo& l) {
    // Clears the whole struct first, so nothing from an earlier use survives beside the new
    // values.
    l = tagScreenLayoutInfo{};
    l.ScreenLayoutID = rs.m_ScreenLayoutID;
    l.UserID = rs.m_UserID;
    zyv::Utf8CopyToField(l.Name, rs.m_Name);
    zyv::Utf8CopyToField(l.Description, rs.m_Description);
    // Int16 keeps the low 16 bits as a signed number: 4 stays 4, while 65540 also becomes 4.
    l.ScreenType = Int16(rs.m_ScreenType);
}

// The screens that lie inside the division, in the caller's order.
std::vector<const tagSubScreenLayoutInfo*> Inside(const tagScreenLayoutInfo& l,
                                                  const std::vector<tagSubScreenLayoutInfo>& screens) {
    // The pointers lead into the caller's vector, which must stay alive and unchanged while they
    // are used.
    std::vector<const tagSubScreenLayoutInfo*> kept;
    // ScreenType serves as the number of screens: with 4, numbers 0 to 3 stay while -1 and 4 are
    // dropped. With 0 or less nothing stays. Duplicate numbers are not merged.
    for (const tagSubScreenLayoutInfo& s : screens)
        if (s.ScreenNumber >= 0 && s.ScreenNumber < l.ScreenType) kept.push_back(&s);
    return kept;
}

// Adds the screen rows inside the caller's transaction; throws when one is refused.
void AddScreens(CDatabase& db, int layoutID, const std::vector<const tagSubScreenLayoutInfo*>& screens) {
    CRSSubScreenLayout rs(&db);
    // Rows are only added here, so the filter asks for id 0 instead of reading the stored screens.
    rs.m_strFilter = "[SubScreenLayoutID] = 0";
    rs.Open();
    const size_t added = rs.AddRows(screens.size(), [&](size_t i) {
        const tagSubScreenLayoutInfo& s = *screens[i];
        // Taken from the parameter, not from the screen's own ScreenLayoutID, because a new
        // layout's key does not exist until its row is in.
        rs.m_ScreenLayoutID = layoutID;
        rs.m_ScreenNumber = s.ScreenNumber;
        rs.m_DeviceID = s.DeviceID;
        rs.m_DeviceName = ZYV_FIELD(s.DeviceName);
        rs.m_CameraID = s.CameraID;
        rs.m_CameraNumber = s.CameraNumber;
        rs.m_CameraName = ZYV_FIELD(s.CameraName);
    });
    rs.Close();
    // Throwing carries the failure past the caller's Commit and into its Guard. With 4 screens and
    // only 3 added, the save ends as Failed.
    if (added != screens.size()) AfxThrowDBException(SQL_ERROR, "a screen row was refused");
}

// The table name is pasted into the statement, so pass only fixed names, as the callers here do.
void DeleteWhereLayout(CDatabase& db, const char* table, int layoutID) {
    CString sql;
    sql.Format("DELETE FROM [%s] WHERE [ScreenLayoutID] = %d", table, layoutID);
    db.ExecuteSQL(sql);
}

// NoScreens has no counterpart here, since the savers return it before any database work starts.
LayoutSave Saved(StoreResult r) {
    switch (r) {
    case StoreResult::Stored: return LayoutSave::Stored;
    case StoreResult::NotFound: return LayoutSave::NotFound;
    case StoreResult::Failed: break;
    }
    return LayoutSave::Failed;
}

// The list tables share their columns; the recordset of each is taken by its kind.
template <class Fn>
StoreResult WithColumnList(LayoutColumnList list, Fn&& fn) {
    // The null pointers carry only a type for fn to deduce; fn must not dereference them. Both
    // calls have to return a StoreResult.
    return list == LayoutColumnList::Layouts ? fn(static_cast<CRSScreenLayoutList*>(nullptr))
                                             : fn(static_cast<CRSScreensList*>(nullptr));
}

}  // namespace

NameTest TestLayoutName(CDatabase& db, int userID, const char* name, int exceptID) {
    // Stays Failed unless the whole query, Close included, runs through without an exception.
    NameTest result = NameTest::Failed;
    Guard([&] {
        CRSScreenLayout rs(&db);
        rs.m_strFilter.Format("[UserID] = %d AND [Name] = ?", userID);
        rs.AddFilterParam(CString(name));
        rs.Open();
        NameTest found = NameTest::Free;
        // One row with the excepted id does not settle it, so the search goes on: with rows 5 and
        // 9 and exceptID 5, row 5 is passed over and row 9 gives Used.
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_ScreenLayoutID != exceptID) {
                found = NameTest::Used;
                break;
            }
        rs.Close();
        result = found;
        // Only satisfies Guard's return type; the real answer travels in result.
        return StoreResult::Stored;
    });
    return result;
}

LayoutSave InsertScreenLayout(CDatabase& db, tagScreenLayoutInfo& layout,
                              const std::vector<tagSubScreenLayoutInfo>& screens, int siteID) {
    const auto inside = Inside(layout, screens);
    // Refused before a transaction is opened, so the database is not touched.
    if (inside.empty()) return LayoutSave::NoScreens;
    int newID = -1;
    const StoreResult r = Guard([&] {
        CTransaction tx(db);
        CRSScreenLayout rs(&db);
        rs.m_strFilter = "[ScreenLayoutID] = 0";
        rs.Open();
        rs.AddNew();
        SetLayoutColumns(rs, layout);
        if (!rs.Update()) return StoreResult::Failed;
        // The screen rows and the site link both need this key, which is why the layout row is
        // written first.
        const int id = rs.GetInsertedKey();
        rs.Close();
        if (id <= 0) return StoreResult::Failed;
        AddScreens(db, id, inside);
        CRSSubSiteScreenLayout link(&db);
        link.m_strFilter = "[SubSiteScreenLayoutID] = 0";
        link.Open();
        link.AddNew();
        link.m_SiteID = siteID;
        link.m_ScreenLayoutID = id;
        link.m_ScreenLayoutName = ZYV_FIELD(layout.Name);
        if (!link.Update()) return StoreResult::Failed;
        link.Close();
        tx.Commit();
        newID = id;
        return StoreResult::Stored;
    });
    // The caller's struct gets its id only after the commit, so a failed insert leaves it as it
    // was.
    if (r == StoreResult::Stored) layout.ScreenLayoutID = newID;
    return Saved(r);
}

LayoutSave UpdateScreenLayout(CDatabase& db, const tagScreenLayoutInfo& layout,
                              const std::vector<tagSubScreenLayoutInfo>& screens) {
    const auto inside = Inside(layout, screens);
    if (inside.empty()) return LayoutSave::NoScreens;
    return Saved(Guard([&] {
        CTransaction tx(db);
        CRSScreenLayout rs(&db);
        // Both id and user must match; another user's layout comes back as NotFound.
        rs.m_strFilter.Format("[ScreenLayoutID] = %d AND [UserID] = %d", layout.ScreenLayoutID, layout.UserID);
        rs.Open();
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            SetLayoutColumns(rs, layout);
            rs.Update();  // false only when nothing changed; refusals throw
        }
        rs.Close();
        // The old screens must go before the new ones are added, because this delete matches on
        // layout id alone and would take the new rows too. Replacing them all also covers a layout
        // that shrinks from 9 screens to 4.
        DeleteWhereLayout(db, "SubScreenLayout", layout.ScreenLayoutID);
        AddScreens(db, layout.ScreenLayoutID, inside);
        tx.Commit();
        return StoreResult::Stored;
    }));
}

StoreResult DeleteScreenLayout(CDatabase& db, int layoutID, int userID, const char* name) {
    return Guard([&] {
        CTransaction tx(db);
        CRSScreenLayout rs(&db);
        OpenLayoutRows(rs, layoutID, userID, name);
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
        rs.Close();
        // These deletes go by layout id only. They are reached only after a row matching id, user
        // and name was found.
        DeleteWhereLayout(db, "SubScreenLayout", layoutID);
        DeleteWhereLayout(db, "SubSiteScreenLayout", layoutID);
        tx.Commit();
        return StoreResult::Stored;
    });
}

StoreResult LoadScreenLayout(CDatabase& db, int layoutID, int userID, const char* name, tagScreenLayoutInfo& layout) {
    return Guard([&] {
        CRSScreenLayout rs(&db);
        OpenLayoutRows(rs, layoutID, userID, name);
        // Without a match the caller's layout is left untouched; with several, the first row is
        // used.
        if (rs.IsEOF()) return StoreResult::NotFound;
        ReadLayout(rs, layout);
        rs.Close();
        return StoreResult::Stored;
    });
}

StoreResult FindScreenLayout(CDatabase& db, int layoutID, int userID, const char* name) {
    tagScreenLayoutInfo unused;
    return LoadScreenLayout(db, layoutID, userID, name, unused);
}

bool LoadScreenLayouts(CDatabase& db, int userID, std::vector<tagScreenLayoutInfo>& layouts) {
    // Filled apart from layouts, so an error halfway through adds nothing to the caller's list.
    std::vector<tagScreenLayoutInfo> read;
    const StoreResult r = Guard([&] {
        CRSScreenLayout rs(&db);
        rs.m_strFilter = Filter("[UserID] = %d", userID);
        rs.m_strSort = "[ScreenLayoutID]";
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) ReadLayout(rs, read.emplace_back());
        rs.Close();
        return StoreResult::Stored;
    });
    if (r != StoreResult::Stored) return false;
    // Appends, keeping what the caller already had. A user without layouts still gives true.
    layouts.insert(layouts.end(), read.begin(), read.end());
    return true;
}

StoreResult LoadScreenRows(CDatabase& db, int layoutID, const std::vector<tagDeviceCameraInfo>& devices,
                           std::vector<tagSubScreenLayoutInfo>& screens) {
    std::unordered_map<int, const tagDeviceCameraInfo*> byID;
    for (const tagDeviceCameraInfo& d : devices) byID.emplace(d.DeviceID, &d);  // the first of an id counts
    std::vector<tagSubScreenLayoutInfo> kept;
    // Tells "no rows stored" from "rows stored but all dropped": the first gives NotFound, the
    // second Stored with nothing appended.
    bool any = false;
    const StoreResult r = Guard([&] {
        CRSSubScreenLayout rs(&db);
        rs.m_strFilter = Filter("[ScreenLayoutID] = %d", layoutID);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            any = true;
            auto d = byID.find(rs.m_DeviceID);
            // Screens whose device is absent from the given list, or has no name there, are left
            // out.
            if (d == byID.end() || !d->second->Name[0]) continue;
            const tagDeviceCameraInfo& dev = *d->second;
            const int number = Int16(rs.m_CameraNumber);
            const int channels = dev.NumberOfChannels < 64 ? dev.NumberOfChannels : 64;
            // The range test must come first, as it guards the index. With 16 channels, camera 16
            // reads entry 15 and camera 17 is dropped; with 100 channels the limit is 64.
            if (number < 1 || number > channels || !dev.CameraName[number - 1][0]) continue;
            tagSubScreenLayoutInfo s{};
            s.SubScreenLayoutID = rs.m_SubScreenLayoutID;
            s.ScreenLayoutID = rs.m_ScreenLayoutID;
            s.ScreenNumber = Int16(rs.m_ScreenNumber);
            s.DeviceID = rs.m_DeviceID;
            // Device and camera names come from the device list, not from the stored row, so a
            // rename shows up here.
            zyv::Utf8CopyToField(s.DeviceName, dev.Name);
            s.CameraID = rs.m_CameraID;
            s.CameraNumber = number;
            zyv::Utf8CopyToField(s.CameraName, dev.CameraName[number - 1]);
            kept.push_back(s);
        }
        rs.Close();
        return StoreResult::Stored;
    });
    if (r != StoreResult::Stored) return r;
    // Appended in reverse of the reading order: rows read as A, B, C arrive as C, B, A.
    screens.insert(screens.end(), kept.rbegin(), kept.rend());
    return any ? StoreResult::Stored : StoreResult::NotFound;
}

StoreResult LoadListColumns(CDatabase& db, LayoutColumnList list, tagLayoutListColumn (&columns)[2]) {
    return WithColumnList(list, [&](auto* kind) {
        using RS = std::remove_pointer_t<decltype(kind)>;
        tagLayoutListColumn read[2] = {};
        int n = 0;
        const StoreResult r = Guard([&] {
            RS rs(&db);
            // By key: an engine may hand back an updated row last.
            rs.m_strSort = "[ListID]";
            rs.Open();
            // Stops after two rows, the size of the array, however many the table holds.
            for (; !rs.IsEOF() && n < 2; rs.MoveNext(), ++n) {
                zyv::Utf8CopyToField(read[n].Title, rs.m_Title);
                read[n].Width = Int16(rs.m_Width);
                zyv::Utf8CopyToField(read[n].Note, rs.m_Note);
            }
            rs.Close();
            return n ? StoreResult::Stored : StoreResult::NotFound;
        });
        // Only the rows read are copied: with a single row, columns[1] keeps the caller's values.
        if (r == StoreResult::Stored)
            for (int i = 0; i < n; ++i) columns[i] = read[i];
        return r;
    });
}

StoreResult SaveListColumns(CDatabase& db, LayoutColumnList list, const tagLayoutListColumn (&columns)[2]) {
    return WithColumnList(list, [&](auto* kind) {
        using RS = std::remove_pointer_t<decltype(kind)>;
        return Guard([&] {
            CTransaction tx(db);
            // ListID 1 takes columns[0] and ListID 2 takes columns[1].
            for (int id = 1; id <= 2; ++id) {
                RS rs(&db);
                rs.m_strFilter = Filter("[ListID] = %d", id);
                rs.Open();
                // Rows are edited, never created. If either id is missing the function leaves
                // before Commit, even when the first column was already updated.
                if (rs.IsEOF()) return StoreResult::NotFound;
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    rs.Edit();
                    rs.m_Title = ZYV_FIELD(columns[id - 1].Title);
                    rs.m_Width = columns[id - 1].Width;
                    rs.m_Note = ZYV_FIELD(columns[id - 1].Note);
                    rs.Update();
                }
                rs.Close();
            }
            tx.Commit();
            return StoreResult::Stored;
        });
    });
}

}  // namespace admin
