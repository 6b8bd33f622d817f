// The group filter of the placed device components.
#include "maps/MapComponentRights.h"

#include <shell/UserCache.h>

tagMapComponentAccessLists CurrentMapComponentAccessLists() {
    return tagMapComponentAccessLists{_CameraAccess, _SensorInputAccess, _RelayOutputAccess, _AudioInAccess};
}

bool IsMapComponentVisible(int userGroupId, int componentsType, int deviceId, int channel,
                           const tagMapComponentAccessLists& lists) {
    // User group 1 sees every component, even one of an unknown type or without an access row.
    if (userGroupId == 1) return true;
    const std::vector<tagDeviceAccessInfo>* list = nullptr;
    switch (componentsType) {
    case 1: list = &lists.cameras; break;
    case 2: list = &lists.sensorInputs; break;
    case 3: list = &lists.relayOutputs; break;
    case 4: list = &lists.audioInputs; break;
    default: return false;
    }
    // The first row for the device decides. Channels count from 1, so channel 3 reads Flags[2]; a
    // channel outside the row's count or the array is hidden, as is a device without a row.
    for (const tagDeviceAccessInfo& row : *list) {
        if (row.DeviceID != deviceId) continue;
        if (channel < 1 || channel > row.FlagCount || channel > kAccessFlags) return false;
        return row.Flags[channel - 1] != 0;
    }
    return false;
}
