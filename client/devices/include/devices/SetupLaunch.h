// What the remote-setup and web-page launchers decide, apart from their
// windows: which devices a button serves, the program and values a setup
// tool gets, the record an outside tool is sent, the address of a device's
// page and the browser command of the fallback.
#pragma once

#include <devices/DeviceStore.h>

#include <admin/RightsRecords.h>

#include <string>
#include <vector>

namespace devices {

// Vendor codes with a setup program of their own.
enum : int {
    kSetupVendorNvr = 0,        // Quorlan, the suite's NVR setup
    kSetupVendorTulverin = 1,   // "NetDvrSetupMng.exe", another firm's
    kSetupVendorRuvoro = 10,    // "RuvoroDeviceSetup.exe", another firm's
};

// Programs and windows of the setup tools.
inline constexpr const char* kQuorlanProgram = "Kessimor/Quorlan.exe";
inline constexpr const char* kQuorlanExe = "Quorlan.exe";
inline constexpr const char* kQuorlanTitle = "Zyvora Kelvane Setup";
inline constexpr const char* kNetDvrProgram = "Kessimor/NetDvrSetupMng.exe";
inline constexpr const char* kNetDvrExe = "NetDvrSetupMng.exe";
inline constexpr const char* kRuvoroProgram = "Kessimor/RuvoroDeviceSetup.exe";
inline constexpr const char* kRuvoroExe = "RuvoroDeviceSetup.exe";
inline constexpr const char* kRuvoroTitle = "RuvoroDeviceSetup";
inline constexpr const char* kKessimorExe = "Kessimor.exe";
// WM_COPYDATA code of the record an outside setup tool is sent (a tagDeviceInfo).
constexpr unsigned long kDeviceSetupCode = 32907;

// Whether "Настройка" serves the device: vendor 10 with the user "admin"
// exactly, vendor 1, vendor 0 for the nine recorder models; nothing else.
bool SetupButtonEnabled(int modelID, const char* userName);

// Quorlan's start: its program under the install folder and three values
// (address, port, user); the password goes through the inherited pipe.
struct QuorlanStart {
    std::string path;
    std::vector<std::string> args;
    std::string password;
};
QuorlanStart PlanQuorlanStart(const tagDeviceInfo& device, const std::string& installFolder);

// The record the Ruvoro tool is sent: the device without its password.
tagDeviceInfo RuvoroRecord(const tagDeviceInfo& device);

// Whether "Веб-страница" serves the model's vendor code (1, 2, 6 to 24, 26 to 29).
bool WebButtonEnabled(int modelID);

// The page of a device: "http://" and its address, with ":port" for the
// vendor codes 6 to 9, 11 to 24 and 26 to 29. Only a host name or a dotted
// IPv4 address makes an address (and a port 1 to 65535 a port); empty for
// anything else, and for a vendor code without a page.
std::string DeviceWebUrl(const tagDeviceInfo& device);
// Whether the text is a host name (letters, digits and hyphens in dotted
// labels) or a dotted IPv4 address.
bool IsHostOrIPv4(const std::string& text);

// The browser's command of the "http" class with the URL as one argument: the
// class command's program and arguments, "%1" replaced by the URL (appended
// when the command has none). Empty for an empty or unreadable command.
std::vector<std::string> BrowserCommand(const std::string& classCommand, const std::string& url);

// The devices the web-page list offers: every cached device for user group
// 1; otherwise each device once, in the order of the access lists, that has
// at least one flag set and a name in the device cache.
std::vector<int> HomepageDeviceIds(int userGroupID, const std::vector<tagDeviceCameraInfo>& cache,
                                   const std::vector<const std::vector<tagDeviceAccessInfo>*>& accessLists,
                                   const std::vector<tagHardDriveAccessInfo>& hardDrives);

}  // namespace devices
