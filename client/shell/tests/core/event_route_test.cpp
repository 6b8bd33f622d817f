// The frame's route of a device event, by a table of what it knows of the
// event; the numbers the frame gives its events and timers.
#include <shell/EventRoute.h>
#include <shell/FrameRecords.h>

#include <gtest/gtest.h>

namespace {

// Checks the route of a device event and the numbers of the frame's events, timers and grids, both
// by tables. A row of the route table holds the facts (code, selected by the filters, has a name,
// vendor code, raised here) and the route expected for them; RouteDeviceEvent is handed the facts
// and no window or database. The second test pins the named constants to the bare numbers that the
// dispatch tests pass, such as 19 for motion and 1000 for a device reset.
TEST(DeviceEventRoute, DestinationsByCodeFiltersVendorAndOrigin) {
    struct Case {
        const char* what;
        tagDeviceEventFacts facts;
        tagDeviceEventRoute route;
    } cases[] = {
        {"motion raised here", {19, true, true, 0, true}, {-1, true, true, true, true}},
        {"motion sent again", {19, true, true, 0, false}, {-1, false, false, false, true}},
        {"motion not selected by the filters", {19, false, true, 0, true}, {-1, true, false, false, false}},
        {"motion of vendor code 5", {19, true, true, 5, true}, {-1, true, false, false, false}},
        {"an event item without a name", {19, true, false, 0, true}, {-1, false, false, false, false}},
        {"video lost", {21, true, true, 0, true}, {0, true, true, true, true}},
        {"video back", {22, true, true, 0, true}, {1, true, true, true, true}},
        {"video back, no name", {22, true, false, 0, true}, {1, false, false, false, false}},
        {"video lost, not selected", {21, false, true, 0, true}, {-1, true, false, false, false}},
        {"relay on", {29, true, true, 0, true}, {-1, false, false, false, false}},
        {"relay off", {30, true, true, 0, true}, {-1, false, false, false, false}},
        {"negative code", {-3, true, true, 0, true}, {-1, false, false, false, false}},
        {"text input, not an alarm", {27, true, true, 0, true}, {-1, true, false, false, false}},
        {"video event start", {59, true, true, 0, true}, {-1, true, true, true, true}},
        {"device reset, not selected, no name", {1000, false, false, 0, true}, {-1, false, true, true, true}},
        {"device reset sent again", {1000, false, false, 0, false}, {-1, false, false, false, true}},
        {"device reset of vendor code 5", {1000, true, true, 5, true}, {-1, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not stop the loop, so the trace is what ties a wrong field to its
        // row.
        SCOPED_TRACE(c.what);
        const tagDeviceEventRoute r = RouteDeviceEvent(c.facts);
        // The mark does not depend on the filters: video lost gives 0 and video back 1 even where
        // the filters or a missing name keep the event from the device state, the tiles and the
        // map.
        EXPECT_EQ(r.nTreeMark, c.route.nTreeMark);
        EXPECT_EQ(r.bPane, c.route.bPane);
        EXPECT_EQ(r.bDeviceState, c.route.bDeviceState);
        EXPECT_EQ(r.bTiles, c.route.bTiles);
        // An event sent again goes to the map alone: motion with the last fact false keeps this
        // flag and loses the other three.
        EXPECT_EQ(r.bSiteMap, c.route.bSiteMap);
    }
}

TEST(FrameNumbers, EachNameHasItsNumber) {
    const struct {
        int name, number;
    } names[] = {
        {EVENT_CODE_MOTION_ON, 19},
        {EVENT_CODE_MOTION_OFF, 20},
        {EVENT_CODE_VIDEO_LOST, 21},
        {EVENT_CODE_VIDEO_BACK, 22},
        {EVENT_CODE_INPUT_ON, 23},
        {EVENT_CODE_INPUT_OFF, 24},
        {EVENT_CODE_SENSOR_ON, 25},
        {EVENT_CODE_SENSOR_OFF, 26},
        {EVENT_CODE_TEXT_START, 27},
        {EVENT_CODE_TEXT_END, 28},
        {EVENT_CODE_RELAY_ON, 29},
        {EVENT_CODE_RELAY_OFF, 30},
        {EVENT_CODE_VIDEO_EVENT_START, 59},
        {EVENT_CODE_VIDEO_EVENT_END, 60},
        {EVENT_CODE_DEVICE_RESET, 1000},
        {EVENT_CODE_CHANNEL_CLOSED, 1001},
        {FRAME_TIMER_CONNECT_WAIT, 1500},
        {FRAME_TIMER_BUSY, 1502},
        {GRID_MAIN, 1},
        {GRID_SECOND, 2},
        {GRID_LAYOUT_PREVIEW, 6},
        {GRID_PANORAMA, 14},
    };
    // The field called name holds the constant's value in the code, so a failure prints the two
    // numbers but not which constant it was.
    for (const auto& n : names) EXPECT_EQ(n.name, n.number);
}

}  // namespace
