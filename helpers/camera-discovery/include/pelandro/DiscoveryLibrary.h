// The camera maker's discovery library as Pelandro loads it: a C interface
// of eleven functions in "sncatdcv.dll" beside the executable. Of the device
// profile that the library hands each notification, Pelandro reads the
// address, the model name and the MAC address.
#pragma once

#include <win/module.h>
#include <win/types.h>

#include <string>

namespace SNC::ATD {

// A device as the library reports it; the notified function owns its copy.
struct DeviceProfile {
    BYTE IPAddress[4];  // first octet first
    std::string ModelName;
    BYTE MACAddress[6];
    std::string SerialNumber;
    DWORD Flags = 0;
};

// A function of the library that cannot be resolved.
struct BadProcAddress {
    const char* name;
};

}  // namespace SNC::ATD

namespace pelandro {

constexpr const char* kDiscoveryLibraryFile = "sncatdcv.dll";

typedef void (*SNCD_DEVICE_PROC)(SNC::ATD::DeviceProfile profile);
typedef void (*SNCD_STATUS_PROC)(DWORD status);

typedef int (*SNCD_GETADAPTERLIST)(void* list, int size);
typedef int (*SNCD_ASYNCSTOP)();
typedef int (*SNCD_ASYNCSTART)(const BYTE* adapter, SNCD_DEVICE_PROC onNew, DWORD_PTR newContext,
                               SNCD_DEVICE_PROC onSecond, DWORD_PTR secondContext, SNCD_DEVICE_PROC onThird,
                               DWORD_PTR thirdContext, SNCD_STATUS_PROC onStatus, DWORD_PTR statusContext);
typedef int (*SNCD_GENERIC)();

// The eleven functions, in their order of resolution.
struct DiscoveryFunctions {
    FARPROC sncdGetAdapterList;
    FARPROC sncdAsyncDiscoverStop;
    FARPROC sncdAsyncDiscoverStart;
    FARPROC sncdAsyncDiscoverReStart;
    FARPROC sncdAsyncDiscoverLockList;
    FARPROC sncdAsyncDiscoverUnLockList;
    FARPROC sncdAsyncDiscoverGetList;
    FARPROC sncdSyncDiscover;
    FARPROC sncdSetNetworkInformation;
    FARPROC sncdSetDeviceDateTime;
    FARPROC sncdRebootDevice;
};
constexpr const char* kDiscoveryFunctionNames[11] = {
    "sncdGetAdapterList",        "sncdAsyncDiscoverStop",       "sncdAsyncDiscoverStart",   "sncdAsyncDiscoverReStart",
    "sncdAsyncDiscoverLockList", "sncdAsyncDiscoverUnLockList", "sncdAsyncDiscoverGetList", "sncdSyncDiscover",
    "sncdSetNetworkInformation", "sncdSetDeviceDateTime",       "sncdRebootDevice",
};

}  // namespace pelandro
