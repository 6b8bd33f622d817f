// The RUVORO adapter's own arithmetic: the MPEG-4 stream header it writes in
// front of a frame, the play requests of the speed indexes, the request
// times, and which day-map bytes mark a minute recorded.
#include <playeradapters/RuvoroControl.h>
#include <playeradapters/RuvoroProtocol.h>

#include "Support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using ruvorotest::Hex;

TEST(RuvoroControlArithmetic, Mpeg4HeaderOfTheFrameSize) {
    BYTE out[30];
    ruvoro::WriteMpeg4Header(out, 704, 480);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 30),
              Hex("00 00 01 00 00 00 01 20 02 48 0d c0 00 40 00 40 00 40 00 80 00 97 53 0a 2c 08 78 38 8c 1f"));
    ruvoro::WriteMpeg4Header(out, 352, 240);
    EXPECT_EQ(std::vector<std::uint8_t>(out + 23, out + 30), Hex("0a 16 08 3c 28 8c 1f"));
    ruvoro::WriteMpeg4Header(out, 720, 576);
    EXPECT_EQ(std::vector<std::uint8_t>(out + 23, out + 30), Hex("0a 2d 08 90 38 8c 1f"));
}

TEST(RuvoroControlArithmetic, SpeedIndexesAndTheirRequests) {
    struct Row {
        int index;
        WORD forward;
        DWORD forwardSpeed, backwardSpeed, changeSpeed;
    };
    const Row rows[] = {{1, 0x0501, 0, 1, 0}, {2, 0x0503, 2, 2, 2}, {3, 0x0503, 4, 4, 4},
                        {4, 0x0503, 8, 8, 8}, {5, 0x0503, 16, 16, 16}};
    for (const Row& r : rows) {
        WORD request = 0;
        DWORD speed = 99;
        ruvoro::PlayRequestOfSpeed(r.index, &request, &speed);
        EXPECT_EQ(request, r.forward) << r.index;
        EXPECT_EQ(speed, r.forwardSpeed) << r.index;
        ruvoro::BackwardRequestOfSpeed(r.index, &request, &speed);
        EXPECT_EQ(request, 0x0504) << r.index;
        EXPECT_EQ(speed, r.backwardSpeed) << r.index;
        ruvoro::SpeedChangeRequest(r.index, 1, &request, &speed);
        EXPECT_EQ(request, r.forward) << r.index;
        EXPECT_EQ(speed, r.changeSpeed) << r.index;
        ruvoro::SpeedChangeRequest(r.index, 2, &request, &speed);
        EXPECT_EQ(request, 0x0504) << r.index;
        EXPECT_EQ(speed, r.changeSpeed) << r.index;
    }
}

// Request times are the PC's local calendar fields written as if UTC; frame
// seconds come back as the same time value.
TEST(RuvoroControlArithmetic, RequestAndFrameTimes) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const time_t t = 1800000000;  // 2027-01-15 08:00:00 UTC, 17:00 in Tokyo
    EXPECT_EQ(ruvoro::ToFileTime(t), (static_cast<uint64_t>(t) + 9 * 3600 + 11644473600ull) * 10000000ull);
    EXPECT_EQ(ruvoro::ToFileTime(-1), 0u);
    EXPECT_EQ(ruvoro::FrameSecondsToTime(static_cast<uint64_t>(t)), t);
    EXPECT_EQ(ruvoro::FrameSecondsToTime(0), 0);
    unsetenv("TZ");
    tzset();
}

TEST(RuvoroControlArithmetic, DayMapBytesThatMarkAMinute) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ruvoro::IsRecordedMinute(static_cast<BYTE>(b)), b == 1 || b == 2 || b == 4 || b == 8) << b;
    EXPECT_EQ(ruvoro::CodecOfModel(34), 13);
    EXPECT_EQ(ruvoro::CodecOfModel(35), 28);
    EXPECT_EQ(ruvoro::CodecOfModel(48), 28);
    EXPECT_EQ(ruvoro::CodecOfModel(49), 13);
}

}  // namespace
