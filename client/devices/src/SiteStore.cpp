// Sites with their camera and custom salvo entries in the setup database.
#include <devices/SiteStore.h>

#include "StoreGuard.h"

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <win/utf8text.h>

#include <cstring>
#include <string>

namespace devices {

namespace {

using clientdb::CTransaction;

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
// The argument must be the char array itself: with a pointer, sizeof would give the pointer's size
// and cut the text.
#define ZYV_FIELD(f) CString(Text(f, sizeof f).c_str())

// Fills in StoreResult::Failed for store::Guard, so the operations below pass just a lambda. Each
// return in such a lambda must have type StoreResult, or its return type can't be deduced.
template <class Fn>
StoreResult Guard(Fn&& fn) {
    return store::Guard(StoreResult::Failed, std::forward<Fn>(fn));
}

// Id, owner and name must all match, so a caller holding an outdated name finds no row. The name
// is bound as a parameter because it is free text.
void OpenSiteRows(CRSSite& rs, const tagSiteInfo& s) {
    rs.m_strFilter.Format("[SiteID] = %d AND [UserID] = %d AND [Name] = ?", s.SiteID, s.UserID);
    rs.AddFilterParam(ZYV_FIELD(s.Name));
    rs.Open();
}

void ReadSite(CRSSite& rs, tagSiteInfo& s) {
    // Clears what the row doesn't supply, notably the two entry counts, which LoadSite fills in
    // afterwards.
    s = tagSiteInfo{};
    s.SiteID = rs.m_SiteID;
    s.UserID = rs.m_UserID;
    zyv::Utf8CopyToField(s.Name, rs.m_Name.GetString());
    zyv::Utf8CopyToField(s.Description, rs.m_Description.GetString());
    s.TreeStatusSiteTitle = static_cast<short>(rs.m_TreeStatusSiteTitle);
    s.TreeStatusDeviceTitle = static_cast<short>(rs.m_TreeStatusDeviceTitle);
    s.TreeStatusScreenLayoutTitle = static_cast<short>(rs.m_TreeStatusScreenLayoutTitle);
}

// Adds the entry rows of the site inside the caller's transaction; throws
// when one is refused. The entries take the site's id.
void AddEntries(CDatabase& db, int siteID, tagSiteEntries& e) {
    // The caller's entries are changed before any row is written, which is why InsertSite sets the
    // ids back when it fails.
    for (tagSubSiteDeviceInfo& c : e.cameras) c.SiteID = siteID;
    for (tagSubSiteScreenLayoutInfo& l : e.salvos) l.SiteID = siteID;
    if (!e.cameras.empty()) {
        CRSSubSiteDevice rs(&db);
        // Opens the recordset for adding only: no stored entry is expected under key 0, so no
        // existing rows are fetched.
        rs.m_strFilter = "[SubSiteDeviceID] = 0";
        rs.Open();
        const size_t added = rs.AddRows(e.cameras.size(), [&](size_t i) {
            const tagSubSiteDeviceInfo& c = e.cameras[i];
            rs.m_SiteID = siteID;
            rs.m_DeviceID = c.DeviceID;
            rs.m_DeviceName = ZYV_FIELD(c.DeviceName);
            rs.m_CameraID = c.CameraID;
            rs.m_CameraNumber = c.CameraNumber;
            rs.m_CameraName = ZYV_FIELD(c.CameraName);
            // New rows start with tree status 1, whatever the entry passed in says.
            rs.m_TreeStatusDevice = 1;
        });
        rs.Close();
        // Throwing skips the caller's Commit, so a site isn't committed with only part of its
        // cameras.
        if (added != e.cameras.size()) AfxThrowDBException(SQL_ERROR, "a camera entry was refused");
    }
    if (!e.salvos.empty()) {
        CRSSubSiteScreenLayout rs(&db);
        rs.m_strFilter = "[SubSiteScreenLayoutID] = 0";
        rs.Open();
        const size_t added = rs.AddRows(e.salvos.size(), [&](size_t i) {
            const tagSubSiteScreenLayoutInfo& l = e.salvos[i];
            rs.m_SiteID = siteID;
            rs.m_ScreenLayoutID = l.ScreenLayoutID;
            rs.m_ScreenLayoutName = ZYV_FIELD(l.ScreenLayoutName);
        });
        rs.Close();
        if (added != e.salvos.size()) AfxThrowDBException(SQL_ERROR, "a salvo entry was refused");
    }
}

// Opens no transaction of its own. UpdateSite and DeleteSite call it inside theirs, so that the
// site row and its entries change together.
void DeleteEntries(CDatabase& db, int siteID) {
    CString sql;
    sql.Format("DELETE FROM [SubSiteDevice] WHERE [SiteID] = %d", siteID);
    db.ExecuteSQL(sql);
    sql.Format("DELETE FROM [SubSiteScreenLayout] WHERE [SiteID] = %d", siteID);
    db.ExecuteSQL(sql);
}

}  // namespace

// Appends to sites without clearing it. On false the vector may already hold the rows read before
// the failure.
bool LoadUserSites(CDatabase& db, int userID, std::vector<tagSiteInfo>& sites) {
    return Guard([&] {
               CRSSite rs(&db);
               rs.m_strFilter.Format("[UserID] = %d", userID);
               rs.m_strSort = "[SiteID]";
               rs.Open();
               for (; !rs.IsEOF(); rs.MoveNext()) {
                   tagSiteInfo s;
                   ReadSite(rs, s);
                   sites.push_back(s);
               }
               rs.Close();
               return StoreResult::Stored;
           }) == StoreResult::Stored;
}

int CountUserSites(CDatabase& db, int userID) {
    std::vector<tagSiteInfo> sites;
    // -1 reports a failed read, so that it can't be mistaken for a user with 0 sites.
    return LoadUserSites(db, userID, sites) ? static_cast<int>(sites.size()) : -1;
}

StoreResult FindSite(CDatabase& db, const tagSiteInfo& site) {
    return Guard([&] {
        CRSSite rs(&db);
        OpenSiteRows(rs, site);
        const bool found = !rs.IsEOF();
        rs.Close();
        return found ? StoreResult::Stored : StoreResult::NotFound;
    });
}

// Reads the site row first and then its entries by id. Everything is collected in locals and
// handed over at the end, so on NotFound or a failure loaded and entries keep their old contents.
StoreResult LoadSite(CDatabase& db, const tagSiteInfo& site, tagSiteInfo& loaded, tagSiteEntries& entries) {
    return Guard([&] {
        tagSiteEntries read;
        tagSiteInfo row;
        {
            CRSSite rs(&db);
            OpenSiteRows(rs, site);
            if (rs.IsEOF()) return StoreResult::NotFound;
            ReadSite(rs, row);
            rs.Close();
        }
        CString filter;
        // Uses the id from the stored row; the same filter serves both entry tables.
        filter.Format("[SiteID] = %d", row.SiteID);
        {
            CRSSubSiteDevice rs(&db);
            rs.m_strFilter = filter;
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagSubSiteDeviceInfo c{};
                c.SubSiteDeviceID = rs.m_SubSiteDeviceID;
                c.SiteID = rs.m_SiteID;
                c.DeviceID = rs.m_DeviceID;
                zyv::Utf8CopyToField(c.DeviceName, rs.m_DeviceName.GetString());
                c.CameraID = rs.m_CameraID;
                c.CameraNumber = static_cast<short>(rs.m_CameraNumber);
                zyv::Utf8CopyToField(c.CameraName, rs.m_CameraName.GetString());
                c.TreeStatusDevice = static_cast<short>(rs.m_TreeStatusDevice);
                read.cameras.push_back(c);
            }
            rs.Close();
        }
        {
            CRSSubSiteScreenLayout rs(&db);
            rs.m_strFilter = filter;
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagSubSiteScreenLayoutInfo l{};
                l.SubSiteScreenLayoutID = rs.m_SubSiteScreenLayoutID;
                l.SiteID = rs.m_SiteID;
                l.ScreenLayoutID = rs.m_ScreenLayoutID;
                zyv::Utf8CopyToField(l.ScreenLayoutName, rs.m_ScreenLayoutName.GetString());
                read.salvos.push_back(l);
            }
            rs.Close();
        }
        // The counts are taken from the entries actually read, not from a column of the site row.
        row.nDeviceCount = static_cast<int>(read.cameras.size());
        row.nScreenLayoutCount = static_cast<int>(read.salvos.size());
        loaded = row;
        entries = std::move(read);
        return StoreResult::Stored;
    });
}

// Tells whether the user already has a site of this name, ignoring exceptSiteID so that a site
// being edited may keep its own. If site 7 is the user's only "Office", testing "Office" gives
// Free with exceptSiteID 7 and Used with 0.
SiteNameTest TestSiteName(CDatabase& db, int userID, const char* name, int exceptSiteID) {
    SiteNameTest result = SiteNameTest::Failed;
    Guard([&] {
        CRSSite rs(&db);
        rs.m_strFilter.Format("[UserID] = %d AND [Name] = ?", userID);
        rs.AddFilterParam(CString(name));
        rs.Open();
        SiteNameTest found = SiteNameTest::Free;
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_SiteID != exceptSiteID) found = SiteNameTest::Used;
        rs.Close();
        // Assigned only after the whole read, so an exception on the way leaves result at Failed
        // rather than at a premature Free.
        result = found;
        return StoreResult::Stored;
    });
    return result;
}

// Stores the site row and its entries in one transaction. The site argument is filled in only
// after success, so a failed call leaves it as it was.
StoreResult InsertSite(CDatabase& db, tagSiteInfo& site, tagSiteEntries& entries) {
    int newID = 0;
    const StoreResult r = Guard([&] {
        CTransaction tx(db);
        CRSSite rs(&db);
        rs.m_strFilter = "[SiteID] = 0";
        rs.Open();
        rs.AddNew();
        rs.m_UserID = site.UserID;
        rs.m_Name = ZYV_FIELD(site.Name);
        rs.m_Description = ZYV_FIELD(site.Description);
        rs.m_TreeStatusSiteTitle = 1;
        rs.m_TreeStatusDeviceTitle = 1;
        rs.m_TreeStatusScreenLayoutTitle = 1;
        // Without a positive key the entries could not be tied to the site, so this leaves before
        // Commit.
        if (!rs.Update() || rs.GetInsertedKey() <= 0) return StoreResult::Failed;
        const int id = rs.GetInsertedKey();
        rs.Close();
        // Must follow Update, because the entry rows need the key generated for the site.
        AddEntries(db, id, entries);
        tx.Commit();
        // Set after Commit, so the id reaches the caller only for a site that is really stored.
        newID = id;
        return StoreResult::Stored;
    });
    if (r == StoreResult::Stored) {
        site.SiteID = newID;
        site.TreeStatusSiteTitle = site.TreeStatusDeviceTitle = site.TreeStatusScreenLayoutTitle = 1;
        site.nDeviceCount = static_cast<int>(entries.cameras.size());
        site.nScreenLayoutCount = static_cast<int>(entries.salvos.size());
    } else {
        // Takes back the ids that AddEntries may have written, so the entries don't point to a
        // site that was not stored.
        for (tagSubSiteDeviceInfo& c : entries.cameras) c.SiteID = 0;
        for (tagSubSiteScreenLayoutInfo& l : entries.salvos) l.SiteID = 0;
    }
    return r;
}

// Rewrites owner, name and description, and replaces all entries rather than comparing old with
// new. The stored tree states are kept and copied back to the caller, so changes made to them in
// site are not saved here.
StoreResult UpdateSite(CDatabase& db, tagSiteInfo& site, tagSiteEntries& entries) {
    tagSiteInfo stored{};
    const StoreResult r = Guard([&] {
        CTransaction tx(db);
        CRSSite rs(&db);
        // Searches by id alone, since the name and owner in site may be the very values being
        // changed.
        rs.m_strFilter.Format("[SiteID] = %d", site.SiteID);
        rs.Open();
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            rs.m_UserID = site.UserID;
            rs.m_Name = ZYV_FIELD(site.Name);
            rs.m_Description = ZYV_FIELD(site.Description);
            rs.Update();  // false only when nothing changed; refusals throw
            stored.TreeStatusSiteTitle = static_cast<short>(rs.m_TreeStatusSiteTitle);
            stored.TreeStatusDeviceTitle = static_cast<short>(rs.m_TreeStatusDeviceTitle);
            stored.TreeStatusScreenLayoutTitle = static_cast<short>(rs.m_TreeStatusScreenLayoutTitle);
        }
        rs.Close();
        // The old entries must go before the new ones are added, because the deletion covers every
        // entry row with this site id.
        DeleteEntries(db, site.SiteID);
        AddEntries(db, site.SiteID, entries);
        tx.Commit();
        return StoreResult::Stored;
    });
    if (r == StoreResult::Stored) {
        site.TreeStatusSiteTitle = stored.TreeStatusSiteTitle;
        site.TreeStatusDeviceTitle = stored.TreeStatusDeviceTitle;
        site.TreeStatusScreenLayoutTitle = stored.TreeStatusScreenLayoutTitle;
        site.nDeviceCount = static_cast<int>(entries.cameras.size());
        site.nScreenLayoutCount = static_cast<int>(entries.salvos.size());
    }
    return r;
}

// Deletes only on a full match of id, owner and name. Otherwise it returns NotFound before
// touching the entries, even if a site with this id exists under another name.
StoreResult DeleteSite(CDatabase& db, const tagSiteInfo& site) {
    return Guard([&] {
        CTransaction tx(db);
        CRSSite rs(&db);
        OpenSiteRows(rs, site);
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
        rs.Close();
        // The filter matched on this id, so the entries removed belong to the site just deleted.
        DeleteEntries(db, site.SiteID);
        tx.Commit();
        return StoreResult::Stored;
    });
}

// Returns -1 both when the layout doesn't exist and when the query fails.
int ScreenLayoutType(CDatabase& db, int screenLayoutID) {
    int type = -1;
    Guard([&] {
        CRSScreenLayout rs(&db);
        rs.m_strFilter.Format("[ScreenLayoutID] = %d", screenLayoutID);
        rs.Open();
        if (!rs.IsEOF()) type = static_cast<short>(rs.m_ScreenType);
        rs.Close();
        return StoreResult::Stored;
    });
    return type;
}

// Looks only among the user's own layouts, so the same name under another user isn't found. As
// with ScreenLayoutType, -1 stands for no match as well as for a failed query.
int FindUserScreenLayout(CDatabase& db, int userID, const char* name) {
    int id = -1;
    Guard([&] {
        CRSScreenLayout rs(&db);
        rs.m_strFilter.Format("[UserID] = %d AND [Name] = ?", userID);
        rs.AddFilterParam(CString(name));
        rs.Open();
        if (!rs.IsEOF()) id = rs.m_ScreenLayoutID;
        rs.Close();
        return StoreResult::Stored;
    });
    return id;
}

#undef ZYV_FIELD

}  // namespace devices
