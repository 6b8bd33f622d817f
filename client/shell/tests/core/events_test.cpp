// Device events raised by tiles, driven through the frame's dispatch with a
// real setup database: what reaches the normal-event pane, the tiles of the
// device, its event state and the map viewer's record.
#include "core_fixture.h"
#include "frame_fakes.h"

#include <shell/Helpers.h>
#include <videowall/WallHost.h>
#include <win/time.h>

#include <cstdlib>
#include <ctime>

namespace {

using coretest::App;
using coretest::Command;
using coretest::GridFrame;
using coretest::RecordingWnd;

// Drives device events through a real frame object and looks at where they arrive. SetUp writes
// two devices to the setup database, loads the caches from it, lets the frame build its filter
// rows and device table, and puts recording windows in place of the event pane and the map viewer.
// Raise then hands an event to the frame, and a test reads the pane's and the map's records, the
// tile events and the device state. One tile is connected from the start: grid 2, key 7, tile 3,
// showing channel 3 of device_.
class Dispatch : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the rows below would be added to a database that is not ready.
        if (HasFatalFailure()) return;
        AddModel(0x70007, "Камера", 4);
        AddModel(kVendor5Model, "Кодер", 4);
        device_ = AddDevice("Вход", 0x70007);
        // Channel 3 has a name of its own, so a test can tell that a record carries the name of
        // the right channel.
        for (int i = 1; i <= 4; ++i) AddCamera(device_, i, i == 3 ? "Склад" : "Камера");
        vendor5_ = AddDevice("Кодер 5", kVendor5Model);
        AddCamera(vendor5_, 1, "Кодер");
        // The order matters: the filter sync works from the device cache that this call loads, and
        // the dispatch tests need both the filters and the device table.
        ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
        frame_ = std::make_unique<GridFrame>();
        frame_->SyncEventFilters();
        frame_->ReloadEventDevices();
        ASSERT_EQ(frame_->m_vDeviceEntries.size(), 2u);
        ASSERT_TRUE(pane_.CreateHidden("События"));
        ASSERT_TRUE(map_.CreateHidden("Карты"));
        frame_->m_hNormalEventPane = pane_.GetSafeHwnd();
        _hSiteMapWnd = map_.GetSafeHwnd();
        ShowOnTile(device_, 2, 7, 3, 3);
    }
    void TearDown() override {
        // The handle is a global and outlives the fixture, so it is cleared before its window
        // goes. The frame, which holds the pane's handle, also goes before the pane.
        _hSiteMapWnd = HWND{};
        frame_.reset();
        pane_.DestroyWindow();
        map_.DestroyWindow();
        CoreTest::TearDown();
    }
    // A tile of grid `grid` (key, tile) showing the device's channel.
    void ShowOnTile(int deviceID, int grid, int key, int tile, int channel) {
        int e = frame_->FindDeviceEntry(deviceID);
        // A device outside the table gives a negative index, which must not be used on the vector
        // below.
        ASSERT_GE(e, 0);
        frame_->keys[grid][key] = tile;
        tagMonitorCommandInfo c =
            Command(MONITOR_CMD_CONNECT, grid, key, tile, frame_->m_vDeviceEntries[e].DeviceInfo, channel);
        frame_->ProcessConnectRequest(&c);
    }
    // The device must be in the frame's table, as the index is used unchecked. The fixed
    // 1700000000 and 540 come back in the record as the device's time and zone.
    void Raise(int deviceID, int code, int channel) {
        int e = frame_->FindDeviceEntry(deviceID);
        frame_->RaiseEvent(frame_->m_vDeviceEntries[e].DeviceInfo, code, channel, 1700000000, 540, 0);
    }
    const tagDeviceEventState& State(int deviceID) { return *frame_->FindDeviceEventState(deviceID); }

    // 5 * 32768 + 1 = 163841, so shifting the model right by 15 gives 5. The same shift gives 14
    // for 0x70007, which keeps the two devices' vendor codes apart.
    static constexpr int kVendor5Model = (5 << 15) | 1;
    int device_ = 0, vendor5_ = 0;
    std::unique_ptr<GridFrame> frame_;
    RecordingWnd pane_, map_;
};

TEST_F(Dispatch, SensorInputEventReachesPaneTileStateAndMap) {
    Raise(device_, 25, 3);
    ASSERT_EQ(pane_.normalEvents.size(), 1u);
    const tagDeviceEventInfo& r = pane_.normalEvents[0];
    EXPECT_EQ(r.nUserID, 1);
    EXPECT_EQ(r.nEventCode, 25);
    EXPECT_EQ(r.nDeviceID, device_);
    EXPECT_STREQ(r.szDeviceName, "Вход");
    EXPECT_STRNE(r.szEventText, "");
    EXPECT_STREQ(r.szChannelText, "Вход датчика 3");
    EXPECT_EQ(r.nDeviceTime, 1700000000);
    EXPECT_EQ(r.nDeviceZone, 540);
    ASSERT_EQ(frame_->tileEvents.size(), 1u);
    EXPECT_EQ(frame_->tileEvents[0].grid, 2);
    EXPECT_EQ(frame_->tileEvents[0].key, 7);
    // A sensor belongs to the device and not to a channel: input 3 is kept at index 2 in the state
    // of all 64 channels, and code 26 clears it in the same places.
    for (int ch = 0; ch < 64; ++ch) ASSERT_EQ(State(device_).Channel[ch].SensorInput[2], 1) << ch;
    ASSERT_EQ(map_.siteMapEvents.size(), 1u);
    // The map must get the same record as the pane, byte for byte. The reference r points into the
    // pane's list, so it is read before the next Raise adds to that list.
    EXPECT_EQ(std::memcmp(&map_.siteMapEvents[0], &r, sizeof r), 0);

    Raise(device_, 26, 3);
    for (int ch = 0; ch < 64; ++ch) ASSERT_EQ(State(device_).Channel[ch].SensorInput[2], 0) << ch;
}

// The record carries the PC's time and zone as they are when it is raised: a
// changed TZ and then a zone set on the machine apply to the very next event.
TEST_F(Dispatch, TheNextEventCarriesTheZoneInForceWhenItIsRaised) {
    const char* old = std::getenv("TZ");
    // setenv may invalidate the pointer getenv returned, so the text is copied now. Later the
    // pointer serves only to tell an unset TZ from an empty one.
    const std::string saved = old ? old : "";
    struct Case {
        const char* tz;  // nullptr: the machine's zone is set instead
        int bias;
    } cases[] = {{"Asia/Tokyo", 540}, {"America/Sao_Paulo", -180}, {nullptr, 330}};
    for (const Case& c : cases) {
        if (c.tz) {
            setenv("TZ", c.tz, 1);
        } else {
            TIME_ZONE_INFORMATION india{};
            // Windows defines the bias as UTC minus local time in minutes, so India, 330 minutes
            // ahead, is -330 here and 330 in the record. TZ still names America/Sao_Paulo from the
            // row before, and the zone set last must win.
            india.Bias = -330;
            ASSERT_TRUE(SetTimeZoneInformation(&india));
        }
        // The clock is read on both sides of the raise, so the record's time can be checked as a
        // range without a fixed tolerance.
        const std::time_t before = std::time(nullptr);
        Raise(device_, 25, 3);
        const std::time_t after = std::time(nullptr);
        ASSERT_FALSE(pane_.normalEvents.empty());
        const tagDeviceEventInfo& r = pane_.normalEvents.back();
        EXPECT_EQ(r.nPcZone, c.bias) << (c.tz ? c.tz : "machine's zone");
        EXPECT_EQ(r.nPcDst, 0);
        EXPECT_GE(r.nPcTime, static_cast<int>(before));  // none of these zones keeps daylight time
        EXPECT_LE(r.nPcTime, static_cast<int>(after));
    }
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps the zone it last worked out; this makes it read the restored TZ again
    // for the tests that follow.
    tzset();
}

// The event's text is cut to its field at a character boundary: a name of
// 400 bytes of two-byte letters keeps 127 letters, not 127 and a half.
TEST_F(Dispatch, LongEventNamesAreCutAtACharacterBoundary) {
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "Д";
    {
        CRSEventItem rs(&Db());
        rs.m_strFilter = "[EventItemID] = 25";
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        rs.Edit();
        rs.m_Name = longName.c_str();
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // Nothing is reloaded between the update and this raise, so the new name has to come from the
    // table as it is now.
    Raise(device_, 25, 3);
    ASSERT_EQ(pane_.normalEvents.size(), 1u);
    // 127 letters of two bytes are 254 bytes; a 255th byte would be the first half of letter 128.
    EXPECT_EQ(std::string(pane_.normalEvents[0].szEventText), longName.substr(0, 254));
}

TEST_F(Dispatch, ChannelEventsReachOnlyTheTileOfThatChannel) {
    Raise(device_, 19, 2);  // motion on channel 2: no tile shows it
    Raise(device_, 19, 3);
    ASSERT_EQ(frame_->tileEvents.size(), 1u);
    EXPECT_EQ(frame_->tileEvents[0].channel, 3);
    // The state is kept by channel number less one, and it is set whether or not a tile shows the
    // channel: channel 2 has no tile, yet index 1 is set.
    EXPECT_EQ(State(device_).Channel[1].Motion, 1);
    EXPECT_EQ(State(device_).Channel[2].Motion, 1);
    EXPECT_EQ(State(device_).Channel[0].Motion, 0);
    EXPECT_STREQ(pane_.normalEvents[1].szChannelText, "Склад");
    Raise(device_, 19, 65);  // outside 1..64: no state change, no crash
    EXPECT_EQ(pane_.normalEvents.size(), 3u);
}

TEST_F(Dispatch, DeviceResetSkipsThePaneButClearsStateAndReachesTilesAndMap) {
    Raise(device_, 19, 3);
    // Channel -1 names no channel, yet the event reaches the tile that shows channel 3: a reset
    // concerns the whole device.
    Raise(device_, 1000, -1);
    EXPECT_EQ(pane_.normalEvents.size(), 1u);
    EXPECT_EQ(State(device_).Channel[2].Motion, 0);
    ASSERT_EQ(frame_->tileEvents.size(), 2u);
    EXPECT_EQ(frame_->tileEvents[1].code, 1000);
    ASSERT_EQ(map_.siteMapEvents.size(), 2u);
    EXPECT_EQ(map_.siteMapEvents[1].nEventCode, 1000);
}

TEST_F(Dispatch, RelayEventsAndNegativeCodesAreDroppedOnArrival) {
    Raise(device_, 29, 1);
    Raise(device_, 30, 1);
    Raise(device_, -3, 1);
    EXPECT_TRUE(pane_.normalEvents.empty());
    EXPECT_TRUE(frame_->tileEvents.empty());
    EXPECT_TRUE(map_.siteMapEvents.empty());
}

TEST_F(Dispatch, VendorCodeFiveReachesOnlyThePane) {
    // With a tile on the very channel that raises the event, an empty tile list can only come from
    // the vendor code and not from a missing tile.
    ShowOnTile(vendor5_, 2, 8, 4, 1);
    Raise(vendor5_, 19, 1);
    EXPECT_EQ(pane_.normalEvents.size(), 1u);
    EXPECT_TRUE(frame_->tileEvents.empty());
    EXPECT_TRUE(map_.siteMapEvents.empty());
    EXPECT_EQ(State(vendor5_).Channel[0].Motion, 0);
}

TEST_F(Dispatch, DeviceNotSelectedByTheFilterReachesOnlyThePane) {
    // The flag is changed in the cache and not in the table, and nothing is reloaded: the dispatch
    // decides by the cache.
    for (tagFilterRow& r : _FilterDeviceCache)
        if (r.nKeyID == device_) r.bSelect = false;
    Raise(device_, 19, 3);
    EXPECT_EQ(pane_.normalEvents.size(), 1u) << "the pane filters it again itself";
    EXPECT_TRUE(frame_->tileEvents.empty());
    EXPECT_TRUE(map_.siteMapEvents.empty());
    EXPECT_EQ(State(device_).Channel[2].Motion, 0);
}

TEST_F(Dispatch, EventsOfADeletedDeviceShowOneBoxOnly) {
    {
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", device_);
        ASSERT_TRUE(rs.Open());
        rs.Delete();
        rs.Close();
    }
    // The table is rebuilt without it; its tiles still report events.
    tagDeviceInfo gone = frame_->m_vDeviceEntries[frame_->FindDeviceEntry(device_)].DeviceInfo;
    // The device's record was copied by value just above because this call empties the table it
    // came from. The copy plays the part of a tile that still holds the deleted device.
    frame_->CloseAllDeviceConnections();
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    frame_->ReloadEventDevices();
    ASSERT_LT(frame_->FindDeviceEntry(device_), 0);
    zyv::MessageBoxScript boxes;
    boxes.Expect("моделей", IDOK);
    for (int i = 0; i < 5; ++i) {
        frame_->RaiseEvent(gone, 19, 3, 0, 0, 0);
        frame_->RaiseEvent(gone, 1000, -1, 0, 0, 0);
    }
    // Ten events are raised, but the message is shown for the first failure only. The pane gets
    // five records, since the five resets skip it as they do for a known device.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(pane_.normalEvents.size(), 5u);
}

TEST_F(Dispatch, ClosingChannelsTellTheMapViewer) {
    ShowOnTile(device_, 2, 9, 5, 1);
    int e = frame_->FindDeviceEntry(device_);
    ASSERT_EQ(frame_->m_vDeviceEntries[e].nRequestCount, 2);
    frame_->ReportDeviceChannelClosed(e, 3);
    ASSERT_EQ(map_.siteMapEvents.size(), 1u);
    EXPECT_EQ(map_.siteMapEvents[0].nEventCode, 1001);
    EXPECT_EQ(map_.siteMapEvents[0].nChannel, 3);
    // Sets a motion state, so that the clearing by the next call can be seen. Closing with channel
    // -1 is reported as a device reset (1000), while closing channel 3 was reported as 1001.
    Raise(device_, 19, 3);
    frame_->ReportDeviceChannelClosed(e, -1);
    EXPECT_EQ(map_.siteMapEvents.back().nEventCode, 1000);
    EXPECT_EQ(State(device_).Channel[2].Motion, 0);
}

TEST_F(Dispatch, ConnectedTileStartsWithTheDeviceState) {
    Raise(device_, 21, 1);
    Raise(device_, 23, 4);
    ShowOnTile(device_, 2, 10, 6, 1);
    // The states are found by grid and tile, not by the key 10. The tile shows channel 1 but also
    // starts with input 4 (index 3), as inputs belong to the device.
    auto it = frame_->tileStates.find({2, 6});
    ASSERT_NE(it, frame_->tileStates.end());
    EXPECT_EQ(it->second.VideoLoss, 1);
    EXPECT_EQ(it->second.Input[3], 1);
    EXPECT_EQ(it->second.Motion, 0);
    int e = frame_->FindDeviceEntry(device_);
    EXPECT_EQ(frame_->m_vDeviceEntries[e].pRequests->info.nType, MONITOR_CMD_SHOWN);
}

TEST_F(Dispatch, RequestsOfDevicesOutsideTheTableAreDropped) {
    tagDeviceInfo stranger{};
    stranger.DeviceID = 4242;
    tagMonitorCommandInfo c = Command(MONITOR_CMD_CONNECT, 1, 11, 0, stranger, 1);
    frame_->ProcessConnectRequest(&c);
    for (const tagDeviceEntry& d : frame_->m_vDeviceEntries) EXPECT_NE(d.nDeviceID, 4242);
    EXPECT_TRUE(frame_->statuses.empty() || frame_->statuses.back().first != 11);
}

TEST_F(Dispatch, OpenAndCloseListsConnectThenFreeTheirNodes) {
    int e = frame_->FindDeviceEntry(device_);
    const tagDeviceInfo& dev = frame_->m_vDeviceEntries[e].DeviceInfo;
    frame_->keys[1][21] = 0;
    frame_->keys[1][22] = 1;
    // Two nodes, newest first, linked as the views link them.
    tagMonitorCommandNode older{Command(MONITOR_CMD_CONNECT, 1, 21, 0, dev, 1), nullptr, nullptr};
    tagMonitorCommandNode newer{Command(MONITOR_CMD_CONNECT, 1, 22, 1, dev, 2), &older, nullptr};
    // The older node had to exist before the newer one could point to it, so its link back is set
    // last. Both nodes are on the stack: opening must leave them to the caller, unlike closing,
    // which takes nodes made with new and frees them.
    older.pNewer = &newer;
    frame_->OnOpenMonitors(2, reinterpret_cast<LPARAM>(&newer));
    // One request from SetUp and the two of the list; closing the two below brings the count back
    // to 1.
    EXPECT_EQ(frame_->m_vDeviceEntries[e].nRequestCount, 3);
    int shown = 0;
    for (tagMonitorRequestNode* n = frame_->m_vDeviceEntries[e].pRequests; n; n = n->pNext)
        shown += n->info.nType == MONITOR_CMD_SHOWN;
    EXPECT_EQ(shown, 3);

    auto* a = new tagMonitorCommandNode{Command(MONITOR_CMD_SHOWN, 1, 21, 0, dev, 1), nullptr, nullptr};
    auto* b = new tagMonitorCommandNode{Command(MONITOR_CMD_SHOWN, 1, 22, 1, dev, 2), a, nullptr};
    a->pNewer = b;
    frame_->OnCloseMonitors(2, reinterpret_cast<LPARAM>(b));  // the frame frees both
    EXPECT_EQ(frame_->m_vDeviceEntries[e].nRequestCount, 1);
    ASSERT_EQ(frame_->closedTiles.size(), 2u);
    // The pairs are grid and tile. Tile 1 comes first because the list is walked from its newest
    // node, the one passed in the message.
    EXPECT_EQ(frame_->closedTiles[0], std::make_pair(1, 1));
    EXPECT_EQ(frame_->closedTiles[1], std::make_pair(1, 0));
}

TEST_F(Dispatch, TheWallsTilesReachTheFrameThroughItsServices) {
    frame_->PublishWallHost(TRUE);
    CWallHost* host = GetWallHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetUserID(), 1);
    EXPECT_EQ(host->GetSetupDatabase(), &Db()) << "the tiles' preset video reads the application's setup connection";
    EXPECT_STREQ(host->GetSetupConnectString(), _strSetupDBConnect);
    tagMonitorCommandInfo found;
    tagDeviceInfo dev;
    ASSERT_TRUE(host->FindMonitorRequest(0, 7, &found, &dev));
    EXPECT_EQ(found.nType, MONITOR_CMD_SHOWN);
    EXPECT_EQ(dev.DeviceID, device_);
    EXPECT_FALSE(host->FindMonitorRequest(0, 99, &found, &dev));
    tagMonitorConnectionInfo camera = found.Block();
    host->RaiseEvent(camera, 0, 0, 19, 3, 0, 0, 0);
    EXPECT_TRUE(pane_.normalEvents.empty()) << "no events while the frame does not route them";
    _pEventRouter = frame_.get();
    host->RaiseEvent(camera, 0, 0, 19, 3, 0, 0, 0);
    // Cleared before the ASSERT that follows: if that one left the test early, the global would
    // keep pointing to a frame that TearDown destroys.
    _pEventRouter = nullptr;
    ASSERT_EQ(pane_.normalEvents.size(), 1u);
    EXPECT_EQ(frame_->tileEvents.size(), 1u);
    frame_->PublishWallHost(FALSE);
    EXPECT_EQ(GetWallHost(), nullptr);
}

TEST_F(Dispatch, RebuiltTableTakesNewConnectionNumbers) {
    std::vector<int> first;
    for (const tagDeviceEntry& d : frame_->m_vDeviceEntries) first.push_back(d.nConnectionNumber);
    frame_->CloseAllDeviceConnections();
    EXPECT_TRUE(frame_->m_vDeviceEntries.empty());
    frame_->ReloadEventDevices();
    ASSERT_EQ(frame_->m_vDeviceEntries.size(), first.size());
    for (const tagDeviceEntry& d : frame_->m_vDeviceEntries) {
        EXPECT_EQ(d.nState, DEVICE_ENTRY_READY);
        // Numbers go on rising when the table is rebuilt, so a number kept from the old table
        // matches no new entry.
        for (int old : first) EXPECT_GT(d.nConnectionNumber, old);
    }
}

}  // namespace
