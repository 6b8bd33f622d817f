// Reading and writing the logged-in user's sites in the setup database: the
// Site row with its camera entries (SubSiteDevice) and custom salvo entries
// (SubSiteScreenLayout). A site is written with its entries in one
// transaction, so a refused row leaves the site as it was (an add leaves no
// row at all); deleting a site takes its entry rows with it. Names reach
// filters as bound parameters only. Nothing here shows a message: callers
// show the one the result names.
#pragma once

#include <devices/DeviceStore.h>
#include <devices/SiteRecords.h>

#include <db/afxdb.h>

#include <vector>

namespace devices {

// The entries a site dialog loads and saves (the record's own entry pointers
// stay null: the dialogs keep the entries here).
struct tagSiteEntries {
    std::vector<tagSubSiteDeviceInfo> cameras;
    std::vector<tagSubSiteScreenLayoutInfo> salvos;
};

enum class SiteNameTest { Free, Used, Failed };

// The user's Site rows in SiteID order, appended (entry counts 0); false
// when they cannot be read.
bool LoadUserSites(CDatabase& db, int userID, std::vector<tagSiteInfo>& sites);

// The number of the user's Site rows; -1 when they cannot be read.
int CountUserSites(CDatabase& db, int userID);

// The Site row of the record's SiteID, UserID and Name: Stored when it exists.
StoreResult FindSite(CDatabase& db, const tagSiteInfo& site);

// The Site row of the record's SiteID, UserID and Name into loaded (all seven
// columns), and the site's entry rows into entries (the first eight columns
// of a camera entry, the first four of a salvo entry; the rest 0).
StoreResult LoadSite(CDatabase& db, const tagSiteInfo& site, tagSiteInfo& loaded, tagSiteEntries& entries);

// Whether another site of the user (SiteID other than exceptSiteID; -1 when
// adding) has the name, compared as the engine compares text.
SiteNameTest TestSiteName(CDatabase& db, int userID, const char* name, int exceptSiteID);

// Adds the Site row (TreeStatus columns 1) and the entry rows (camera
// entries with TreeStatusDevice 1) in one transaction. On Stored,
// site.SiteID is the key the insert wrote and the entries carry it.
StoreResult InsertSite(CDatabase& db, tagSiteInfo& site, tagSiteEntries& entries);

// Rewrites the Site row of site.SiteID (UserID, Name, Description; its
// TreeStatus columns kept) and replaces its entry rows, in one transaction.
// NotFound when the row is gone; nothing is changed on any failure.
StoreResult UpdateSite(CDatabase& db, tagSiteInfo& site, tagSiteEntries& entries);

// Deletes the Site row of the record's SiteID, UserID and Name with its
// entry rows. NotFound when there is no such row.
StoreResult DeleteSite(CDatabase& db, const tagSiteInfo& site);

// The ScreenType of the ScreenLayout row of the id; -1 when there is none
// (or the table cannot be read).
int ScreenLayoutType(CDatabase& db, int screenLayoutID);

// The ScreenLayoutID of the user's ScreenLayout row of the name; -1 when
// there is none.
int FindUserScreenLayout(CDatabase& db, int userID, const char* name);

}  // namespace devices
