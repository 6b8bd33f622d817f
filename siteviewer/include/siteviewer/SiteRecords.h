// The map viewer's records in memory: the user's map groups, layers, map
// images, component sets, device components and linking spots, linked to one
// another, and the device cache and access lists the rights are decided by.
// They live in the viewer's own namespace (the client's map manager has a
// tagMapImageInfo of its own) and stay inside the process.
#pragma once

#include <mappicture/MapPicture.h>

#include <cstdint>
#include <vector>

namespace brisvane {

inline constexpr int kMapSlots = 64;
inline constexpr int kAccessItems = 64;

// Component kinds.
enum : int { kCamera = 1, kSensorInput = 2, kRelayOutput = 3, kAudioInput = 4 };

struct tagViewerDeviceNode {
    int DeviceID = 0;
    char Name[256] = {};
    int ModelID = 0;
    char ModelName[256] = {};
    int NumberOfChannels = 0, NumberOfSensorInputs = 0, NumberOfRelayOutputs = 0, NumberOfAudioInputs = 0,
        NumberOfAudioOutputs = 0;
};

struct tagAccessNode {
    int Key = 0;
    int DeviceID = 0;
    int Count = 0;  // the device's number of items of the table's kind
    bool Flags[kAccessItems] = {};
};

struct tagMapGroupLayerInfo;
struct tagMapImageInfo;
struct tagMapComponentsInfo;
struct tagSubMapComponentsDeviceInfo;
struct tagSubMapComponentsLinkInfo;

struct tagMapGroupInfo {
    int UserID = 0, UserGroupID = 0, MapGroupID = 0;
    char Name[256] = {};
    char Description[256] = {};
    int LayerCount = 0;
    std::vector<tagMapGroupLayerInfo*> Layers;
};

struct tagMapGroupLayerInfo {
    int MapGroupLayerID = 0, MapGroupID = 0;
    char Name[256] = {};
    char Description[256] = {};
    int LayerNumber = 0;
    bool LastLayer = false;
    int LayoutSize = 1;  // the layer shows LayoutSize x LayoutSize maps
    tagMapGroupInfo* Group = nullptr;
    tagMapImageInfo* Slots[kMapSlots] = {};
};

struct tagMapImageInfo {
    int MapImageID = 0, MapGroupLayerID = 0, ScreenNumber = 0;
    char Name[256] = {};
    char Description[256] = {};
    char FileName[256] = {};
    int FileSize = 0, Width = 0, Height = 0;
    mappicture::PictureBytes Picture;  // null until the grid loads the layer's pictures
    tagMapGroupLayerInfo* Layer = nullptr;
    tagMapComponentsInfo* Components = nullptr;
    tagMapImageInfo* Parent = nullptr;  // the map whose linking spot leads here
};

struct tagMapComponentsInfo {
    int MapComponentsID = 0, UserID = 0, MapGroupID = 0, MapGroupLayerID = 0, MapGroupLayerNumber = 0,
        MapImageID = 0;
    tagMapImageInfo* Image = nullptr;
    std::vector<tagSubMapComponentsDeviceInfo*> Devices;
    std::vector<tagSubMapComponentsLinkInfo*> Links;
};

struct tagSubMapComponentsDeviceInfo {
    int SubMapComponentsDeviceID = 0, MapComponentsID = 0;
    char Abbreviation[256] = {};
    int PositionX = 0, PositionY = 0, Rotate = 0;
    int DeviceID = 0;
    char DeviceName[256] = {};
    int ComponentsType = 0, ComponentsID = 0;
    int ComponentsNumber = 0;  // the item's number on its device (rights)
    char ComponentsName[256] = {};
    int ComponentsNumber2 = 0;  // the channel or input events and requests name
    // Alarm state.
    uint8_t Alarm = 0;
    int Raised19 = 0, Raised21 = 0, Raised59 = 0;
    tagMapComponentsInfo* Owner = nullptr;
};

struct tagSubMapComponentsLinkInfo {
    int SubMapComponentsLinkID = 0, MapComponentsID = 0;
    char Name[256] = {};
    char Abbreviation[256] = {};
    int PositionX = 0, PositionY = 0;
    int SpotChildMapGroupID = 0, SpotChildMapGroupLayerID = 0, SpotChildMapGroupLayerNumber = 0,
        SpotChildMapImageID = 0;
    int SpotParentMapGroupID = 0, SpotParentMapGroupLayerID = 0, SpotParentMapGroupLayerNumber = 0,
        SpotParentMapImageID = 0;
    int Alarm = 0;  // 1 while a map below it has a component in alarm
    tagMapComponentsInfo* Owner = nullptr;
    tagMapImageInfo* Target = nullptr;
};

}  // namespace brisvane
