// The alarm states of the components on the maps, from the client's event
// records, and the marks on the linking spots that lead down to them.
#include <siteviewer/SiteMaps.h>

#include <videowall/MonitorRecords.h>
#include <zyvcommon/Console.h>

#include <set>

namespace brisvane {

namespace {

// The component type a raise code sets in alarm (0: not a raise code).
int RaisedType(int code) {
    switch (code) {
    case 19:
    case 21:
    case 59: return kCamera;
    case 23: return kAudioInput;
    case 25: return kSensorInput;
    case 29: return kRelayOutput;
    default: return 0;
    }
}

// The component type an end code clears (0: not an end code; -1: every type).
int EndedType(int code) {
    switch (code) {
    case 20:
    case 22:
    case 60:
    case 1001: return kCamera;
    case 24: return kAudioInput;
    case 26: return kSensorInput;
    case 30: return kRelayOutput;
    case 1000: return -1;
    default: return 0;
    }
}

bool SetHasAlarmComponent(const tagMapComponentsInfo* set) {
    if (!set) return false;
    for (const tagSubMapComponentsDeviceInfo* c : set->Devices)
        if (c->Alarm) return true;
    return false;
}

}  // namespace

bool CSiteMaps::MapHasAlarm(const tagMapImageInfo* image) {
    if (!image || !image->Components) return false;
    if (SetHasAlarmComponent(image->Components)) return true;
    for (const tagSubMapComponentsLinkInfo* l : image->Components->Links)
        if (l->Alarm) return true;
    return false;
}

void CSiteMaps::MarkLinkSpots(const tagSubMapComponentsDeviceInfo* component, int value) {
    if (!component || !component->Owner || !component->Owner->Image) return;
    tagMapImageInfo* map = component->Owner->Image;
    // A map that still has an alarm keeps the spots above it marked.
    if (value == 0 && MapHasAlarm(map)) return;
    // A walk longer than there are maps has come round a circle of spots.
    size_t steps = 0;
    while (tagMapImageInfo* parent = map->Parent) {
        if (++steps > images_.size()) {
            CConsole::Trace("Linking spots form a circle at map %d: walk ended\n", parent->MapImageID);
            break;
        }
        bool changed = false;
        if (parent->Components) {
            for (tagSubMapComponentsLinkInfo* l : parent->Components->Links) {
                if (l->Target != map) continue;
                changed = l->Alarm != value;
                l->Alarm = value;
                break;
            }
        }
        // A spot that already had the mark leaves the maps above as they are
        // (marks always reach the top, clearing stops at a map in alarm).
        if (!changed || (value == 0 && MapHasAlarm(parent))) break;
        map = parent;
    }
}

const std::vector<tagSubMapComponentsDeviceInfo*>& CSiteMaps::DeviceComponents(int deviceId) {
    if (!byDeviceReady_) {
        byDevice_.clear();
        for (auto& c : devices_) byDevice_[c->DeviceID].push_back(c.get());
        byDeviceReady_ = true;
    }
    static const std::vector<tagSubMapComponentsDeviceInfo*> none;
    const auto it = byDevice_.find(deviceId);
    return it == byDevice_.end() ? none : it->second;
}

bool CSiteMaps::ApplyEvent(const tagDeviceEventInfo& e, const tagSubMapComponentsDeviceInfo** raised) {
    const int device = e.nDeviceID, channel = e.nChannel, code = e.nEventCode;
    if (raised) *raised = nullptr;
    if (const int type = RaisedType(code)) {
        int rung = 0;
        for (tagSubMapComponentsDeviceInfo* c : DeviceComponents(device)) {
            if (c->ComponentsNumber2 != channel || c->ComponentsType != type) continue;
            c->Alarm = 1;
            if (code == 19) c->Raised19 = 1;
            if (code == 21) c->Raised21 = 1;
            if (code == 59) c->Raised59 = 1;
            MarkLinkSpots(c, 1);
            if (raised && !rung) *raised = c;
            ++rung;
        }
        if (!rung) CConsole::Trace("Map event %d for device %d channel %d: no component\n", code, device, channel);
        else CConsole::Trace("Map event %d for device %d channel %d: %d in alarm\n", code, device, channel, rung);
        return rung > 0;
    }
    const int type = EndedType(code);
    if (!type) {
        CConsole::Trace("Map event %d ignored\n", code);
        return false;
    }
    const std::vector<tagSubMapComponentsDeviceInfo*>& mine = DeviceComponents(device);
    bool cleared = false;
    for (tagSubMapComponentsDeviceInfo* c : mine) {
        if (type == -1) {
            c->Raised19 = c->Raised21 = c->Raised59 = 0;
            c->Alarm = 0;
            cleared = true;
            continue;
        }
        if (c->ComponentsNumber2 != channel || c->ComponentsType != type) continue;
        switch (code) {
        case 20:
        case 22:
        case 60:
            if (code == 20) c->Raised19 = 0;
            if (code == 22) c->Raised21 = 0;
            if (code == 60) c->Raised59 = 0;
            if (!c->Raised19 && !c->Raised21 && !c->Raised59) {
                c->Alarm = 0;
                cleared = true;
            }
            break;
        case 1001:
            c->Raised19 = c->Raised21 = c->Raised59 = 0;
            c->Alarm = 0;
            cleared = true;
            break;
        default:
            c->Alarm = 0;
            cleared = true;
            break;
        }
    }
    if (!cleared) return false;
    // Every map of the device's components left without a component in
    // alarm clears the spots above it; the components of one map share that
    // walk, so each map takes it once.
    std::set<const tagMapComponentsInfo*> done;
    for (tagSubMapComponentsDeviceInfo* c : mine) {
        if (c->Alarm || !c->Owner || !done.insert(c->Owner).second) continue;
        if (!SetHasAlarmComponent(c->Owner)) MarkLinkSpots(c, 0);
    }
    return true;
}

}  // namespace brisvane
