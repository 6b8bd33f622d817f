// The launchers' decisions.
#include <devices/SetupLaunch.h>

#include <shell/Helpers.h>
#include <win/process.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace devices {

namespace {
// Fixed-size fields may be filled to the last byte without a terminator, so the length is bounded
// by the field size.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

bool SetupButtonEnabled(int modelID, const char* userName) {
    switch (GetModelVendorCode(modelID)) {
    // The user name must match exactly, including case; a null name leaves the button disabled.
    case kSetupVendorRuvoro: return userName && std::strcmp(userName, "admin") == 0;
    case kSetupVendorTulverin: return true;
    case kSetupVendorNvr:
        // In the layout of ComposeModelId these are model numbers 41-43 of type 2 and OEM 1: first
        // without a variant, then 1024 higher with variant 0, then another 128 higher with variant
        // 1.
        return (modelID >= 16781353 && modelID <= 16781355) || (modelID >= 16782377 && modelID <= 16782379) ||
               (modelID >= 16782505 && modelID <= 16782507);
    default: return false;
    }
}

// The password travels in its own member and not in args. The folder and program name are joined
// as they are, so one of them must bring the path separator.
QuorlanStart PlanQuorlanStart(const tagDeviceInfo& d, const std::string& installFolder) {
    QuorlanStart s;
    s.path = installFolder + kQuorlanProgram;
    s.args = {Text(d.Connection, sizeof d.Connection), std::to_string(d.Port), Text(d.UserName, sizeof d.UserName)};
    s.password = Text(d.Password, sizeof d.Password);
    return s;
}

// Works on a copy, so the caller's device keeps its password.
tagDeviceInfo RuvoroRecord(const tagDeviceInfo& device) {
    tagDeviceInfo r = device;
    std::memset(r.Password, 0, sizeof r.Password);
    std::memset(r.reserved, 0, sizeof r.reserved);
    return r;
}

// Covers the same vendor codes as the plain and withPort sets in DeviceWebUrl; change them
// together, or an enabled button yields an empty URL.
bool WebButtonEnabled(int modelID) {
    const int v = GetModelVendorCode(modelID);
    return v == 1 || v == 2 || (v >= 6 && v <= 24) || (v >= 26 && v <= 29);
}

bool IsHostOrIPv4(const std::string& text) {
    if (text.empty() || text.size() > 253) return false;
    size_t start = 0;
    bool allDigits = true;
    int labels = 0;
    // The <= lets a trailing dot produce one more, empty label, so "cam." is rejected.
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        const std::string label = text.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            // std::isalnum and std::isdigit are undefined for negative char values, hence the
            // cast.
            const unsigned char u = static_cast<unsigned char>(c);
            if (!std::isalnum(u) && c != '-') return false;
            if (!std::isdigit(u)) allDigits = false;
        }
        ++labels;
        if (dot == text.size()) break;
        start = dot + 1;
    }
    if (!allDigits) return true;
    // All digits: only a dotted IPv4 address.
    if (labels != 4) return false;
    start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        const std::string part = text.substr(start, dot - start);
        // The length test comes first so that std::stoi sees at most three digits and can't
        // overflow.
        if (part.size() > 3 || std::stoi(part) > 255) return false;
        start = dot + 1;
    }
    return true;
}

// An empty string means that there is no page to open: vendor code not covered, malformed address,
// or a port outside 1-65535 where the port is part of the URL.
std::string DeviceWebUrl(const tagDeviceInfo& d) {
    const int v = GetModelVendorCode(d.ModelID);
    const bool plain = v == 1 || v == 2 || v == 10;
    const bool withPort = (v >= 6 && v <= 9) || (v >= 11 && v <= 24) || (v >= 26 && v <= 29);
    if (!plain && !withPort) return "";
    const std::string address = Text(d.Connection, sizeof d.Connection);
    if (!IsHostOrIPv4(address)) return "";
    if (!withPort) return "http://" + address;
    if (d.Port < 1 || d.Port > 65535) return "";
    return "http://" + address + ":" + std::to_string(d.Port);
}

std::vector<std::string> BrowserCommand(const std::string& classCommand, const std::string& url) {
    std::vector<std::string> parts = zyv::SplitCommandLine(classCommand);
    if (parts.empty() || parts[0].empty()) return {};
    bool placed = false;
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i] == "%1") {
            parts[i] = url;
            placed = true;
        }
    // A command without the placeholder gets the URL as its last argument.
    if (!placed) parts.push_back(url);
    return parts;
}

std::vector<int> HomepageDeviceIds(int userGroupID, const std::vector<tagDeviceCameraInfo>& cache,
                                   const std::vector<const std::vector<tagDeviceAccessInfo>*>& accessLists,
                                   const std::vector<tagHardDriveAccessInfo>& hardDrives) {
    std::vector<int> ids;
    auto named = [&](int id) {
        // The first cache entry with the id decides; a device that is missing from the cache or
        // has an empty name is not offered.
        for (const tagDeviceCameraInfo& d : cache)
            if (d.DeviceID == id) return d.Name[0] != 0;
        return false;
    };
    auto add = [&](int id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end() && named(id)) ids.push_back(id);
    };
    if (userGroupID == kAdministratorsGroupID) {
        // Administrators get the whole cache in its order, without the name and duplicate checks
        // of add.
        for (const tagDeviceCameraInfo& d : cache) ids.push_back(d.DeviceID);
        return ids;
    }
    for (const auto* list : accessLists) {
        for (const tagDeviceAccessInfo& a : *list) {
            bool any = false;
            // The count comes from the record, so it is capped at kAccessFlags before it indexes
            // Flags. One nonzero flag is enough.
            for (int i = 0; i < std::min(a.FlagCount, kAccessFlags) && !any; ++i) any = a.Flags[i] != 0;
            if (any) add(a.DeviceID);
        }
    }
    for (const tagHardDriveAccessInfo& h : hardDrives)
        if (h.HardDrive) add(h.DeviceID);
    return ids;
}

}  // namespace devices
