// Sites are written with their entries whole or not at all, on both engines:
// an add stores the Site row and its entries under the key its insert wrote,
// an edit replaces the entries and keeps the tree states, a refused entry
// leaves the site as it was, and a delete takes the entries with it.
#include <devices/SiteStore.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include "odbc/engines.h"

#include <cstring>
#include <string>

namespace {

using devices::SiteNameTest;
using devices::StoreResult;

// SiteID and the tree states start at 0, so a nonzero value seen later was put there by the store.
tagSiteInfo Site(int userID, const char* name) {
    tagSiteInfo s{};
    s.UserID = userID;
    std::strcpy(s.Name, name);
    std::strcpy(s.Description, "склад и вход");
    return s;
}

// CameraID is derived from the number, 101 for camera 1, so a loaded row can be checked against
// itself. SiteID is left at 0 for the store to fill in.
tagSubSiteDeviceInfo Camera(int deviceID, int number, const char* name) {
    tagSubSiteDeviceInfo c{};
    c.DeviceID = deviceID;
    std::strcpy(c.DeviceName, "Рампа");
    c.CameraID = 100 + number;
    c.CameraNumber = number;
    std::strcpy(c.CameraName, name);
    return c;
}

tagSubSiteScreenLayoutInfo Salvo(int id, const char* name) {
    tagSubSiteScreenLayoutInfo l{};
    l.ScreenLayoutID = id;
    std::strcpy(l.ScreenLayoutName, name);
    return l;
}

class SiteStore : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        // GoogleTest does not unwind out of a base SetUp that skipped or failed, so the derived
        // one has to stop by itself before touching db_.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    // The filter is plain SQL condition text, normally built by Where below.
    template <class RS>
    int Count(const char* filter) {
        RS rs(&db_);
        rs.m_strFilter = filter;
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }
    std::string Where(int siteID) { return "[SiteID] = " + std::to_string(siteID); }
};

TEST_P(SiteStore, AnAddStoresTheSiteAndItsEntriesUnderItsKeyAndAnEditReplacesThem) {
    // This site belongs to the same user and is stored first, so s gets a later key, and rows
    // written under the wrong site would be noticed.
    tagSiteInfo other = Site(7, "Чужой");
    devices::tagSiteEntries none;
    ASSERT_EQ(devices::InsertSite(db_, other, none), StoreResult::Stored);
    tagSiteInfo s = Site(7, "O'Hara склад");
    devices::tagSiteEntries e;
    e.cameras = {Camera(3, 1, "Ворота"), Camera(3, 2, "Двор")};
    e.salvos = {Salvo(9, "Четыре")};
    ASSERT_EQ(devices::InsertSite(db_, s, e), StoreResult::Stored);
    ASSERT_GT(s.SiteID, other.SiteID);
    // The insert also writes the new key into the caller's entries, not only into the rows.
    EXPECT_EQ(e.cameras[1].SiteID, s.SiteID);

    tagSiteInfo loaded;
    devices::tagSiteEntries got;
    ASSERT_EQ(devices::LoadSite(db_, s, loaded, got), StoreResult::Stored);
    EXPECT_STREQ(loaded.Name, "O'Hara склад");
    EXPECT_STREQ(loaded.Description, "склад и вход");
    // Site() left both tree states at 0, so the 1 read back is the value the insert gives a new
    // site.
    EXPECT_EQ(loaded.TreeStatusSiteTitle, 1);
    EXPECT_EQ(loaded.TreeStatusScreenLayoutTitle, 1);
    ASSERT_EQ(got.cameras.size(), 2u);
    ASSERT_EQ(got.salvos.size(), 1u);
    EXPECT_EQ(got.salvos[0].ScreenLayoutID, 9);
    EXPECT_STREQ(got.salvos[0].ScreenLayoutName, "Четыре");
    // The entries are checked without relying on their order: each row must satisfy CameraID = 100
    // + CameraNumber, as Camera() built it.
    for (const tagSubSiteDeviceInfo& c : got.cameras) {
        EXPECT_EQ(c.DeviceID, 3);
        EXPECT_EQ(c.CameraID, 100 + c.CameraNumber);
        EXPECT_EQ(c.TreeStatusDevice, 1);
        EXPECT_STREQ(c.DeviceName, "Рампа");
    }

    // The tree states the site tree wrote survive an edit.
    db_.ExecuteSQL(("UPDATE [Site] SET [TreeStatusDeviceTitle] = 2 WHERE " + Where(s.SiteID)).c_str());
    std::strcpy(s.Name, "Новое имя");
    devices::tagSiteEntries e2;
    // One camera and no salvos: an edit takes the given lists as the complete new content, so an
    // empty list removes what was stored.
    e2.cameras = {Camera(4, 5, "Склад")};
    ASSERT_EQ(devices::UpdateSite(db_, s, e2), StoreResult::Stored);
    // The update brings the stored state back into the caller's struct, which did not hold 2
    // before the call.
    EXPECT_EQ(s.TreeStatusDeviceTitle, 2);
    ASSERT_EQ(devices::LoadSite(db_, s, loaded, got), StoreResult::Stored);
    EXPECT_EQ(loaded.TreeStatusDeviceTitle, 2);
    ASSERT_EQ(got.cameras.size(), 1u);
    EXPECT_EQ(got.cameras[0].CameraNumber, 5);
    EXPECT_TRUE(got.salvos.empty());
    // The neighbouring site never had entries and must not have gained one from the edit.
    EXPECT_EQ(Count<CRSSubSiteDevice>(Where(other.SiteID).c_str()), 0);

    // Names: per user, compared as the engine compares text; the edited
    // site's own name is free for it.
    EXPECT_EQ(devices::TestSiteName(db_, 7, "новое ИМЯ", -1), SiteNameTest::Used);
    // Passing the site's own key leaves it out of the comparison, so saving it under an unchanged
    // name is not a clash.
    EXPECT_EQ(devices::TestSiteName(db_, 7, "Новое имя", s.SiteID), SiteNameTest::Free);
    EXPECT_EQ(devices::TestSiteName(db_, 8, "Новое имя", -1), SiteNameTest::Free);
    // Two sites were added for user 7; the edit must not have created a third.
    EXPECT_EQ(devices::CountUserSites(db_, 7), 2);
}

TEST_P(SiteStore, ARefusedEntryLeavesTheSiteAsItWasAndADeleteTakesItsEntries) {
    tagSiteInfo s = Site(7, "Вход");
    devices::tagSiteEntries e;
    e.cameras = {Camera(3, 1, "Ворота")};
    e.salvos = {Salvo(9, "Четыре")};
    ASSERT_EQ(devices::InsertSite(db_, s, e), StoreResult::Stored);

    // A camera number the Int column cannot hold is refused by the engine's rules.
    devices::tagSiteEntries bad;
    // The first entry is valid and the second is not, so a store that wrote entries one by one
    // without undoing them would leave camera 2 of device 4 behind.
    bad.cameras = {Camera(4, 2, "Двор"), Camera(4, 70000, "Нет")};
    // The new name goes into a copy, so s keeps the old one for the load that follows.
    tagSiteInfo renamed = s;
    std::strcpy(renamed.Name, "Другое");
    EXPECT_EQ(devices::UpdateSite(db_, renamed, bad), StoreResult::Failed);
    tagSiteInfo loaded;
    devices::tagSiteEntries got;
    ASSERT_EQ(devices::LoadSite(db_, s, loaded, got), StoreResult::Stored) << "name kept";
    // The original camera and salvo must be back even if the update had removed them before
    // meeting the bad entry.
    ASSERT_EQ(got.cameras.size(), 1u);
    EXPECT_STREQ(got.cameras[0].CameraName, "Ворота");
    EXPECT_EQ(got.salvos.size(), 1u);

    tagSiteInfo added = Site(7, "Не будет");
    EXPECT_EQ(devices::InsertSite(db_, added, bad), StoreResult::Failed);
    // As with devices, a failed add leaves the caller's key at 0.
    EXPECT_EQ(added.SiteID, 0);
    EXPECT_EQ(Count<CRSSite>("[UserID] = 7"), 1);
    // Device 4 occurs only in the refused list, so zero rows here covers both the failed update
    // and the failed insert.
    EXPECT_EQ(Count<CRSSubSiteDevice>("[DeviceID] = 4"), 0);

    tagSiteInfo gone = s;
    // This key matches no site. Delete and update must both report that, and the good entries
    // passed to the update must not be stored under it.
    gone.SiteID = s.SiteID + 50;
    EXPECT_EQ(devices::DeleteSite(db_, gone), StoreResult::NotFound);
    EXPECT_EQ(devices::UpdateSite(db_, gone, e), StoreResult::NotFound);
    ASSERT_EQ(devices::DeleteSite(db_, s), StoreResult::Stored);
    EXPECT_EQ(Count<CRSSite>(Where(s.SiteID).c_str()), 0);
    EXPECT_EQ(Count<CRSSubSiteDevice>(Where(s.SiteID).c_str()), 0);
    EXPECT_EQ(Count<CRSSubSiteScreenLayout>(Where(s.SiteID).c_str()), 0);
    // A site that was deleted is reported as NotFound by a plain lookup too.
    EXPECT_EQ(devices::FindSite(db_, s), StoreResult::NotFound);
}

ZYV_BOTH_ENGINES(SiteStore);

}  // namespace
