// Placed components saved and read back through the three tables.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <maps/MapComponentStore.h>
#include <win/utf8text.h>

#include <string>

#include "odbc/engines.h"

using zyvtest::BothEngines;
using namespace mapstore;

namespace {

// Channels are 1-based and Flags is 0-based, so {1, 2} sets Flags[0] and Flags[1]. The row starts
// zeroed, so a channel not listed stays denied. A channel of 0 would write in front of the array.
tagDeviceAccessInfo Access(int deviceId, int count, std::initializer_list<int> allowed) {
    tagDeviceAccessInfo r{};
    r.DeviceID = deviceId;
    r.FlagCount = count;
    for (int ch : allowed) r.Flags[ch - 1] = 1;
    return r;
}

// Group, layer and layer number are fixed, so two places differ only by id, user and image. That
// lets the tests also use a Place with id 0 as a search key.
tagMapComponentsInfo Place(LONG id, LONG user, LONG image) {
    tagMapComponentsInfo p;
    p.MapComponentsID = id;
    p.UserID = user;
    p.MapGroupID = 3;
    p.MapGroupLayerID = 5;
    p.MapGroupLayerNumber = 1;
    p.MapImageID = image;
    return p;
}

// Only type 1 gets a ComponentsID, 40 plus the channel, so channel 1 must read back as 41.
// Position, Changed and Stored keep the struct's defaults.
tagMapDeviceComponentInfo Device(LONG place, int type, LONG device, int channel, const char* abbr) {
    tagMapDeviceComponentInfo d;
    d.MapComponentsID = place;
    d.ComponentsType = type;
    d.DeviceID = device;
    d.ComponentsNumber2 = channel;
    d.ComponentsID = type == 1 ? 40 + channel : 0;
    zyv::Utf8CopyToField(d.Abbreviation, abbr);
    zyv::Utf8CopyToField(d.DeviceName, "Склад");
    zyv::Utf8CopyToField(d.ComponentsName, "Камера 1");
    return d;
}

// The name is cut to its field here, before any database call. The SpotParent fields are left
// alone so that their defaults can be checked after a load.
tagMapLinkComponentInfo Link(LONG place, const char* name) {
    tagMapLinkComponentInfo l;
    l.MapComponentsID = place;
    zyv::Utf8CopyToField(l.Name, name);
    zyv::Utf8CopyToField(l.Abbreviation, "LS-1");
    l.SpotChildMapGroupID = 3;
    l.SpotChildMapGroupLayerID = 6;
    l.SpotChildMapGroupLayerNumber = 2;
    l.SpotChildMapImageID = 9;
    return l;
}

// The three component vectors are the working state: a test fills or edits them, Save writes them
// out, and Load replaces them with what the tables hold for a viewer.
class ComponentStore : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before db_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    // The save order of the component dialog, then the three loads.
    void Save(const tagMapViewer& v) {
        // Places go first because their rows supply the ids the components need. A failed ASSERT
        // here leaves only Save, and the calling test carries on.
        ASSERT_TRUE(InsertNewMapComponents(&db_, places));
        // Devices and links still point at provisional ids such as 30000. Inserted before this
        // step, their rows would keep those ids and belong to no stored place.
        RemapNewMapComponentsIds(&db_, places, devices, links);
        ASSERT_TRUE(InsertNewDeviceComponents(&db_, devices));
        ASSERT_TRUE(UpdateChangedDeviceComponents(&db_, devices));
        ASSERT_TRUE(InsertNewLinkComponents(&db_, links));
        Load(v);
    }
    // Places are loaded without a viewer, so those of all users come back; devices and links are
    // narrowed to the viewer. Unsaved edits in the vectors are lost.
    void Load(const tagMapViewer& v) {
        ASSERT_TRUE(LoadMapComponents(&db_, places));
        ASSERT_TRUE(LoadDeviceComponents(&db_, v, devices));
        ASSERT_TRUE(LoadLinkComponents(&db_, v, links));
    }
    // These stay empty unless a test fills them, which is enough for a group 1 viewer but hides
    // every device from other groups.
    std::vector<tagDeviceAccessInfo> cameras, inputs, relays, audio;
    tagMapViewer Viewer(LONG user, int group) { return {user, group, {cameras, inputs, relays, audio}}; }
    std::vector<tagMapComponentsInfo> places;
    std::vector<tagMapDeviceComponentInfo> devices;
    std::vector<tagMapLinkComponentInfo> links;
};

TEST_P(ComponentStore, NewPlacesAndTheirComponentsAreStoredUnderTheRowsIds) {
    const tagMapViewer admin = Viewer(1, 1);
    // Two provisional places of user 1 and one of user 2, with components.
    places = {Place(30000, 1, 9), Place(30001, 1, 10), Place(30002, 2, 9)};
    devices = {Device(30000, 1, 7, 1, "CA-1"), Device(30001, 3, 7, 2, "RO-1"), Device(30002, 1, 7, 1, "CA-9")};
    devices[0].PositionX = 50;
    devices[0].Changed = 1;  // dragged before it was saved: still an insert
    links = {Link(30000, std::string(300, 'x').c_str())};
    Save(admin);

    ASSERT_EQ(3u, places.size());
    for (const tagMapComponentsInfo& p : places) {
        // An id below 30000 shows that the provisional one was replaced by the row's own.
        EXPECT_LT(p.MapComponentsID, 30000);
        EXPECT_EQ(1, p.Stored);
    }
    // The key's id of 0 plays no part in the match; the three look-ups differ only in the image,
    // and -1 means no such row.
    const LONG first = FindMapComponentsId(&db_, Place(0, 1, 9));
    const LONG second = FindMapComponentsId(&db_, Place(0, 1, 10));
    EXPECT_EQ(-1, FindMapComponentsId(&db_, Place(0, 1, 11)));
    // Only user 1's components come back, on the rows their places got.
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ(first, devices[0].MapComponentsID);
    EXPECT_STREQ("CA-1", devices[0].Abbreviation);
    EXPECT_STREQ("Склад", devices[0].DeviceName);
    EXPECT_EQ(50, devices[0].PositionX);
    EXPECT_EQ(41, devices[0].ComponentsID);
    EXPECT_EQ(1, devices[0].Stored);
    // The mark set before saving comes back cleared, so the next Save does not update this row
    // again.
    EXPECT_EQ(0, devices[0].Changed);
    EXPECT_EQ(second, devices[1].MapComponentsID);
    EXPECT_EQ(3, devices[1].ComponentsType);
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(first, links[0].MapComponentsID);
    EXPECT_EQ(255u, std::string(links[0].Name).size());  // the name held to its field
    EXPECT_EQ(9, links[0].SpotChildMapImageID);
    EXPECT_EQ(-1, links[0].SpotParentMapImageID);
    EXPECT_TRUE(IsOwnMapComponents(&db_, 1, first));
    EXPECT_FALSE(IsOwnMapComponents(&db_, 2, first));

    // A later new place on an already stored picture joins the stored row.
    places.push_back(Place(30003, 1, 9));
    // The vectors still hold the rows loaded by the first Save, marked Stored. Only this device
    // may be inserted, giving 2 + 1 = 3; inserting the old ones again would give 5.
    devices.push_back(Device(30003, 2, 7, 3, "SI-1"));
    Save(admin);
    ASSERT_EQ(3u, devices.size());
    EXPECT_EQ(first, devices[2].MapComponentsID);
}

TEST_P(ComponentStore, UpdatesRewriteDevicesWhollyAndSpotsOnlyInPlace) {
    const tagMapViewer admin = Viewer(1, 1);
    places = {Place(30000, 1, 9), Place(30001, 1, 10)};
    devices = {Device(30000, 1, 7, 1, "CA-1"), Device(30000, 1, 7, 2, "CA-2")};
    links = {Link(30000, "Вход")};
    Save(admin);
    const LONG other = FindMapComponentsId(&db_, Place(0, 1, 10));

    devices[0].PositionX = 12;
    devices[0].PositionY = 99;
    devices[0].Rotate = 7;
    zyv::Utf8CopyToField(devices[0].ComponentsName, "Ворота");
    devices[0].Changed = 1;
    devices[1].PositionX = 44;  // moved but not marked: left alone
    links[0].PositionX = 30;
    links[0].PositionY = 60;
    links[0].MapComponentsID = other;
    zyv::Utf8CopyToField(links[0].Name, "Другое");
    links[0].SpotChildMapImageID = 77;
    links[0].Changed = 1;
    // The updates are called directly because Save has no step for changed links.
    ASSERT_TRUE(UpdateChangedDeviceComponents(&db_, devices));
    ASSERT_TRUE(UpdateChangedLinkComponents(&db_, links));
    Load(admin);

    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ(12, devices[0].PositionX);
    EXPECT_EQ(99, devices[0].PositionY);
    EXPECT_EQ(7, devices[0].Rotate);
    EXPECT_STREQ("Ворота", devices[0].ComponentsName);
    // The 44 existed only in memory; the reload brings back the stored 0.
    EXPECT_EQ(0, devices[1].PositionX);
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(30, links[0].PositionX);
    EXPECT_EQ(60, links[0].PositionY);
    // A link update stores the position and the owning place. The new name and target image are
    // dropped, so "Вход" and 9 remain.
    EXPECT_EQ(other, links[0].MapComponentsID);
    EXPECT_STREQ("Вход", links[0].Name);
    EXPECT_EQ(9, links[0].SpotChildMapImageID);

    // Deleting: a row once, then no row is there to delete.
    const LONG dev = devices[1].SubMapComponentsDeviceID;
    const LONG spot = links[0].SubMapComponentsLinkID;
    EXPECT_TRUE(DeleteDeviceComponentRows(&db_, dev));
    EXPECT_FALSE(DeleteDeviceComponentRows(&db_, dev));
    EXPECT_TRUE(DeleteLinkComponentRows(&db_, spot));
    EXPECT_FALSE(DeleteLinkComponentRows(&db_, spot));
    Load(admin);
    EXPECT_EQ(1u, devices.size());
    EXPECT_TRUE(links.empty());
}

TEST_P(ComponentStore, OutsideGroupOneOnlyAllowedChannelsLoad) {
    places = {Place(30000, 4, 9)};
    devices = {Device(30000, 1, 7, 1, "CA-1"), Device(30000, 1, 7, 2, "CA-2"), Device(30000, 1, 7, 5, "CA-5"),
               Device(30000, 2, 7, 2, "SI-2"), Device(30000, 5, 7, 1, "X"),    Device(30000, 3, 8, 1, "RO-1")};
    // Of the six devices three pass: CA-1 and CA-2 by these flags and RO-1 by the relay row. CA-5
    // lies above the count of 4, SI-2 asks for input 2 where only 1 is allowed, and type 5 has no
    // list.
    cameras = {Access(7, 4, {1, 2})};
    inputs = {Access(7, 8, {1})};
    relays = {Access(8, 4, {1})};
    cameras[0].Flags[4] = 1;  // a flag beyond the device's four cameras counts for nothing
    Save(Viewer(4, 2));
    std::vector<std::string> seen;
    for (const auto& d : devices) seen.push_back(d.Abbreviation);
    EXPECT_EQ((std::vector<std::string>{"CA-1", "CA-2", "RO-1"}), seen);
    // All six return for the same user in group 1, so the filter acts on loading and the hidden
    // devices were saved too.
    ASSERT_TRUE(LoadDeviceComponents(&db_, Viewer(4, 1), devices));
    EXPECT_EQ(6u, devices.size());
    // Group 1 sees everything, but never another user's places.
    ASSERT_TRUE(LoadDeviceComponents(&db_, Viewer(1, 1), devices));
    EXPECT_TRUE(devices.empty());
}

TEST_P(ComponentStore, NamesOfPicturesAndNoDatabase) {
    db_.ExecuteSQL("INSERT INTO [MapImage] ([MapImageID], [MapGroupLayerID], [ScreenNumber], [Name]) "
                   "VALUES (9, 5, 0, 'Двор')");
    EXPECT_EQ(CString("Двор"), GetMapImageName(&db_, 9));
    EXPECT_TRUE(GetMapImageName(&db_, 10).IsEmpty());

    const tagMapViewer v = Viewer(1, 1);
    // The lists start non-empty to show that a load without a database clears them as well as
    // failing.
    places = {Place(1, 1, 1)};
    devices = {Device(1, 1, 1, 1, "CA-1")};
    EXPECT_FALSE(LoadMapComponents(nullptr, places));
    EXPECT_TRUE(places.empty());
    EXPECT_FALSE(LoadDeviceComponents(nullptr, v, devices));
    EXPECT_TRUE(devices.empty());
    // The list is already empty here, so FALSE comes from the null database even with nothing to
    // insert.
    EXPECT_FALSE(InsertNewMapComponents(nullptr, places));
    EXPECT_EQ(-1, FindMapComponentsId(nullptr, Place(1, 1, 1)));
    EXPECT_FALSE(DeleteLinkComponentRows(nullptr, 1));
    EXPECT_FALSE(UpdateChangedDeviceComponents(nullptr, devices));
}

ZYV_BOTH_ENGINES(ComponentStore);

}  // namespace
