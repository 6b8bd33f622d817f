/*
 * Decides which devices and cameras the tree panel offers in a mode, and turns a choice of cameras
 * into a selection block and a channel mask. ListPanelDevices filters the cached devices through
 * IsListableInMode and, for users outside group 1, through their access records as well.
 * BuildSelection then takes one device and its camera numbers, loads the device's connection data
 * and adds the cached camera entries.
 */
#include <playershell/TreePanelRules.h>

#include <playershell/PlayerHelpers.h>

#include <zyvcommon/ModelId.h>
#include <win/utf8text.h>

#include <algorithm>
#include <cstring>

namespace talplayer {

bool IsSingleCameraMode(int mode) { return mode == 2 || mode == 4 || mode == 5; }

bool IsListableInMode(int mode, int modelId) {
    const int kind = ZyvModelKind(modelId);
    const int group = ZyvModelVendorCode(modelId);
    // Group 4 is refused before the mode is looked at, so no mode lists it.
    if (group == 4) return false;
    const bool recorder = kind == 1 || kind == 2;
    switch (mode) {
    case 1: return recorder;
    case 2:
    // These modes also take models that are no recorders; a kind outside 0 to 4 is still left out.
    case 4: return kind >= 0 && kind <= 4;
    case 3: return recorder && group != 1 && group != 21;
    case 5: return recorder && group != 3 && group != 5 && group != 10;
    case 6: return recorder && group != 5 && group != 10;
    default: return false;
    }
}

int DeviceImageForModel(int modelId) {
    switch (ZyvModelKind(modelId)) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 3;
    default: return 0;
    }
}

namespace {

// The tree-list control draws its labels as they are ("&" is no mnemonic
// there): names are shown unchanged.
CString Shown(const CString& name) { return name; }

}  // namespace

std::vector<PanelDevice> ListPanelDevices(int mode, const PlayerCaches& caches) {
    std::vector<PanelDevice> out;
    // User group 1 needs no access records and gets cameras even when their names are empty. The
    // path below drops unnamed devices and cameras.
    if (caches.m_user.UserGroupID == 1) {
        for (const PlayerDevice& d : caches.m_devices) {
            if (!IsListableInMode(mode, d.ModelID)) continue;
            PanelDevice p{d.DeviceID, d.ModelID, DeviceImageForModel(d.ModelID), Shown(d.Name), {}};
            // Camera numbers start at 1 and the Cameras array at 0, hence the n - 1; the cap of 64
            // bounds the index.
            const int count = std::min(d.Channels, 64);
            for (int n = 1; n <= count; ++n) p.cameras.push_back({n, Shown(d.Cameras[n - 1].Name)});
            out.push_back(std::move(p));
        }
        return out;
    }
    for (const PlayerAccess& a : caches.m_access[ACCESS_CAMERA]) {
        const PlayerDevice* d = caches.FindDevice(a.DeviceID);
        if (!d || !IsListableInMode(mode, d->ModelID)) continue;
        bool drive = false;
        // The first drive record of the device decides. Without one, drive stays false and the
        // device is not listed.
        for (const PlayerDriveAccess& h : caches.m_drives)
            if (h.DeviceID == a.DeviceID) {
                drive = h.HardDrive;
                break;
            }
        if (!drive || d->Name.IsEmpty()) continue;
        PanelDevice p{d->DeviceID, d->ModelID, DeviceImageForModel(d->ModelID), Shown(d->Name), {}};
        const int count = std::min(a.Count, 64);
        for (int n = 1; n <= count; ++n)
            if (a.Flags[n - 1] && !d->Cameras[n - 1].Name.IsEmpty())
                p.cameras.push_back({n, Shown(d->Cameras[n - 1].Name)});
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> CameraRangeLines(int cameraCount) {
    std::vector<std::string> lines;
    // 40 cameras give "1 - 16", "17 - 32" and "33 - 40"; a count of 0 gives no lines.
    for (int first = 1; first <= cameraCount; first += 16) {
        const int last = std::min(first + 15, cameraCount);
        lines.push_back(std::to_string(first) + " - " + std::to_string(last));
    }
    return lines;
}

bool BuildSelection(PlayerCaches& caches, int deviceId, const std::vector<int>& cameraNumbers,
                    tagDeviceSelectInfo* block, DWORD mask[4], CString cameraNames[129]) {
    // The outputs are cleared before anything can fail. When false is returned the block is all
    // zero, but the mask already holds the chosen numbers.
    std::memset(block, 0, sizeof *block);
    std::memset(mask, 0, 4 * sizeof(DWORD));
    std::vector<int> numbers;
    for (int n : cameraNumbers)
        if (n >= 1 && n <= 128 && std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers) AddChannelToMask(n, mask, mask + 2);
    tagDeviceInfo info;
    if (deviceId <= 0 || !caches.LoadDeviceInfo(deviceId, &info)) return false;
    block->ModelID = info.ModelID;
    block->DeviceID = info.DeviceID;
    zyv::Utf8CopyToField(block->Name, info.Name);
    zyv::Utf8CopyToField(block->Connection, info.Connection);
    block->Port = info.Port;
    zyv::Utf8CopyToField(block->UserName, info.UserName);
    zyv::Utf8CopyToField(block->Password, info.Password);
    std::memset(info.Password, 0, sizeof info.Password);
    const PlayerDevice* device = caches.FindDevice(deviceId);
    // The numbers are sorted, so the lowest 16 usable ones get an entry. Numbers above 64 or
    // without a CameraID stay in the mask but are skipped here: {70, 3, 3, 1} puts 1, 3 and 70
    // into the mask and at most 1 and 3 into the block.
    for (int n : numbers) {
        if (block->CameraCount >= 16) break;
        if (!device || n > 64 || device->Cameras[n - 1].CameraID == 0) continue;
        tagSelectCamera& e = block->Cameras[block->CameraCount];
        e.CameraID = device->Cameras[n - 1].CameraID;
        e.CameraNumber = n;
        zyv::Utf8CopyToField(e.Name, device->Cameras[n - 1].Name);
        e.EntryIndex = static_cast<int32_t>(block->CameraCount);
        // Indexed by the camera number itself, so slot 0 stays unused; slots of cameras without an
        // entry are not touched.
        if (cameraNames) cameraNames[n] = device->Cameras[n - 1].Name;
        ++block->CameraCount;
    }
    return true;
}

}  // namespace talplayer
