// The instant player's record as the player reads it, and the period it
// plays around the event.
#include <playershell/InstantPlayback.h>

#include "InstantPlayRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using talplayer::InstantPlayRequest;

TEST(InstantPlayRecord, FieldsAtTheirOffsetsAndRecordsThatAreRefused) {
    // The builder takes user, device, camera, while the checks below read each field by name. The
    // distinct values 3, 17 and 5 make a swapped pair of offsets show up as a failure.
    std::vector<BYTE> r = InstantPlayRecord(3, 17, 5, 1774007400, 120, 30);
    InstantPlayRequest got;
    ASSERT_TRUE(talplayer::ReadInstantPlayRecord(r.data(), r.size(), &got));
    EXPECT_EQ(got.UserID, 3);
    EXPECT_EQ(got.DeviceID, 17);
    EXPECT_EQ(got.Camera, 5);
    EXPECT_EQ(got.EventTime, 1774007400);
    EXPECT_EQ(got.PreSeconds, 120);
    EXPECT_EQ(got.PostSeconds, 30);
    struct {
        int device, camera;
        int32_t event;
        size_t size;
    } refused[] = {{0, 1, 1774007400, 8148}, {17, 0, 1774007400, 8148}, {17, 65, 1774007400, 8148},
                   {17, 1, 0, 8148},         {17, 1, 1774007400, 8080}, {17, 1, 1774007400, 8149}};
    // Each row spoils one thing in an otherwise good record: device 0, camera 0, camera 65, event
    // time 0, then a size too short or one byte too long.
    for (const auto& c : refused) {
        std::vector<BYTE> bad = InstantPlayRecord(3, c.device, c.camera, c.event, 60, 60);
        // Growing to 8149 appends one zero byte and leaves the fields intact, so only the exact
        // size test can refuse that record.
        bad.resize(c.size);
        EXPECT_FALSE(talplayer::ReadInstantPlayRecord(bad.data(), bad.size(), &got))
            << c.device << " " << c.camera << " " << c.event << " " << c.size;
    }
}

TEST(InstantPlayPeriod, AroundTheEventAtMostAnHour) {
    struct {
        int pre, post;
        time_t from, to;  // relative to the event
    } cases[] = {
        {180, 60, -180, 60},       {0, 0, 0, 1},        {-5, 30, 0, 30}, {3600, 3600, -1800, 1800},
        {3000, 1200, -2571, 1029}, {7200, 0, -3600, 1},
    };
    // When both parts exceed 3600 seconds they shrink in proportion: 3000 and 1200 make 4200, so
    // 3000 x 3600 / 4200 gives 2571 and the other 1029 go after the event. A negative part counts
    // as zero. The end is at least one second after the event even when the hour is used up, as
    // 7200 and 0 show.
    for (const auto& c : cases) {
        InstantPlayRequest r;
        r.EventTime = 1774007400;
        r.PreSeconds = c.pre;
        r.PostSeconds = c.post;
        time_t from = 0, to = 0;
        talplayer::InstantPlayPeriod(r, &from, &to);
        EXPECT_EQ(from - r.EventTime, c.from) << c.pre << " " << c.post;
        EXPECT_EQ(to - r.EventTime, c.to) << c.pre << " " << c.post;
    }
}

}  // namespace
