// The byte layouts of the records that cross windows and programs.
#include <shell/FrameRecords.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Receivers copy this record as raw bytes, and the recording window accepts it only at its exact
// size, so a moved field breaks the exchange. The offsets leave 256 bytes for each text: 36 + 256
// = 292, 296 + 256 = 552 and 556 + 256 = 812.
TEST(Records, EventRecordOffsets) {
    EXPECT_EQ(sizeof(tagDeviceEventInfo), 812u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nUserID), 4u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nPcTime), 8u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nPcZone), 12u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nPcDst), 16u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nDeviceTime), 20u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nDeviceZone), 24u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nDeviceDst), 28u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nEventCode), 32u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, szEventText), 36u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nDeviceID), 292u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, szDeviceName), 296u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, nChannel), 552u);
    EXPECT_EQ(offsetof(tagDeviceEventInfo, szChannelText), 556u);
}

TEST(Records, ChannelStateDeviceBlockAndCommandRecord) {
    // The record is seven blocks of 64 bytes, 7 * 64 = 448, so each checked offset is a multiple
    // of 64.
    EXPECT_EQ(sizeof(tagChannelEventState), 448u);
    EXPECT_EQ(offsetof(tagChannelEventState, Input), 64u);
    EXPECT_EQ(offsetof(tagChannelEventState, SensorInput), 128u);
    EXPECT_EQ(offsetof(tagChannelEventState, VideoLoss), 256u);
    EXPECT_EQ(offsetof(tagChannelEventState, RelayOutput), 320u);
    EXPECT_EQ(offsetof(tagChannelEventState, Flag59), 384u);
    EXPECT_EQ(sizeof(tagDeviceInfo), 5680u);
    EXPECT_EQ(offsetof(tagDeviceInfo, FirmwareID), 776u);
    EXPECT_EQ(offsetof(tagDeviceInfo, NumberOfChannels), 1036u);
    EXPECT_EQ(offsetof(tagDeviceInfo, SerialNumber), 1040u);
    EXPECT_EQ(offsetof(tagDeviceInfo, AdministratorOfDevice), 2580u);
    EXPECT_EQ(offsetof(tagDeviceInfo, Location), 3092u);
    EXPECT_EQ(offsetof(tagDeviceInfo, Notes), 4372u);
    // From here to the end of the block are 5680 - 5412 = 268 bytes; a field that takes some of
    // them must leave the total unchanged.
    EXPECT_EQ(offsetof(tagDeviceInfo, reserved), 5412u);
    // The sum keeps the two parts apart: 12 bytes ahead of the connection block, then the 7284
    // bytes of the block.
    EXPECT_EQ(sizeof(tagMonitorCommandInfo), 12u + 7284u);
    EXPECT_EQ(sizeof(tagAudioOptRow), 20u);
}

}  // namespace
