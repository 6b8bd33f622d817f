// The group filter of placed components on fixture access rows.
#include <gtest/gtest.h>
#include <maps/MapComponentRights.h>

#include <cstring>
#include <vector>

namespace {

tagDeviceAccessInfo Row(int deviceId, int count, std::initializer_list<int> allowed) {
    tagDeviceAccessInfo r{};
    r.AccessID = deviceId * 10;
    r.DeviceID = deviceId;
    r.FlagCount = count;
    for (int ch : allowed) r.Flags[ch - 1] = 1;
    return r;
}

TEST(MapComponentRights, OutsideGroupOneOnlyAllowedChannelsOfTheirKindShow) {
    const std::vector<tagDeviceAccessInfo> cameras{Row(7, 4, {1, 4}), Row(9, 64, {64})};
    const std::vector<tagDeviceAccessInfo> inputs{Row(7, 8, {2})};
    const std::vector<tagDeviceAccessInfo> relays{Row(8, 4, {1})};
    const std::vector<tagDeviceAccessInfo> audio{};
    const tagMapComponentAccessLists lists{cameras, inputs, relays, audio};
    struct {
        int group, type, device, channel;
        bool visible;
    } cases[] = {
        {2, 1, 7, 1, true},  {2, 1, 7, 4, true},   {2, 1, 7, 2, false},  // flag clear
        {2, 1, 7, 5, false},                                             // above the device's count
        {2, 1, 7, 0, false}, {2, 1, 7, -3, false},                       // no such channel
        {2, 1, 9, 64, true}, {2, 1, 9, 65, false},                       // the last of 64 flags
        {2, 1, 8, 1, false},                                             // device not in the camera list
        {2, 2, 7, 2, true},  {2, 2, 7, 1, false},                        // the input list, not the cameras'
        {2, 3, 8, 1, true},  {2, 4, 7, 1, false},  {2, 5, 7, 1, false},
        {2, 0, 7, 1, false}, {1, 1, 8, 1, true},   {1, 5, 7, 99, true},  // group 1 sees everything
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.visible, IsMapComponentVisible(k.group, k.type, k.device, k.channel, lists))
            << "group " << k.group << " type " << k.type << " device " << k.device << " channel " << k.channel;
}

}  // namespace
