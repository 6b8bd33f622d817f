// Which placed device components the logged-in user's group may see: group 1
// sees them all; any other group a camera, sensor input, relay output or
// audio input only when its access list has the device with the channel's
// flag set.
#pragma once

#include <admin/RightsRecords.h>

#include <vector>

struct tagMapComponentAccessLists {
    const std::vector<tagDeviceAccessInfo>& cameras;
    const std::vector<tagDeviceAccessInfo>& sensorInputs;
    const std::vector<tagDeviceAccessInfo>& relayOutputs;
    const std::vector<tagDeviceAccessInfo>& audioInputs;
};

// The cached lists of the logged-in user's group.
tagMapComponentAccessLists CurrentMapComponentAccessLists();

// componentsType: 1 camera, 2 sensor input, 3 relay output, 4 audio input;
// channel: the 1-based ComponentsNumber2 on deviceId. Other types, channels
// below 1 or beyond the device's count are never visible outside group 1.
bool IsMapComponentVisible(int userGroupId, int componentsType, int deviceId, int channel,
                           const tagMapComponentAccessLists& lists);
