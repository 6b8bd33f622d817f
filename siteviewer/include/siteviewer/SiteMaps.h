// What the map viewer shows, read from the setup database: the logged-in
// user's map groups, layers, images, component sets, device components and
// linking spots, the device components filtered by the rights of the user's
// group, linked into one tree; the layers' pictures; and the alarm states
// that the client's event records set and clear.
#pragma once

#include <siteviewer/SiteRecords.h>

#include <db/afxdb.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

struct tagDeviceEventInfo;

namespace brisvane {

class CSiteMaps {
public:
    // Hands out the open setup database, opening it when it is closed; null
    // (after telling the user) when it cannot be opened.
    using DatabaseSource = std::function<CDatabase*()>;

    CSiteMaps(DatabaseSource database, int userId, int userGroupId);
    ~CSiteMaps();
    CSiteMaps(const CSiteMaps&) = delete;
    CSiteMaps& operator=(const CSiteMaps&) = delete;

    // Empties the lists and runs every loader in order, whatever each returns.
    void LoadAll();
    void LinkRecords();
    void LinkSpotTargets();
    // LoadAll, LinkRecords and LinkSpotTargets after FreeAll.
    void Reload();
    void FreeAll();
    void FreeDeviceCache();

    bool LoadUserRights();
    bool CheckUser();
    bool LoadDeviceCache();
    bool LoadGroupAccess(int userGroupId);
    bool LoadUserGroup(int userGroupId);
    bool LoadMapGroups(int userGroupId, int userId);
    bool LoadMapLayers();
    bool LoadMapImages();
    bool LoadMapComponents();
    bool LoadDeviceComponents();
    bool LoadLinkSpots();

    bool IsOwnMapGroup(int mapGroupId);
    bool IsOwnMapLayer(int mapGroupLayerId);
    bool IsOwnMapComponents(int mapComponentsId);
    // Whether the user's group may see the component (group 1 sees all).
    bool IsVisible(const tagSubMapComponentsDeviceInfo& c) const;

    tagMapImageInfo* FindMapImage(int mapImageId) const;

    // Frees the picture bytes of every image, then reads the pictures of the
    // layer's MapImage rows into its images. A row no image of the layer
    // stands for is skipped, as is a picture that does not read back (no
    // compound file, no "Contents", too short): that map has no picture.
    // False when the table cannot be read.
    bool LoadLayerImages(tagMapGroupLayerInfo* layer);
    void FreeImageBytes();

    // Applies an event record (the client's codes): true when some alarm
    // state changed, so the map windows are to refresh their rings. A raise
    // that puts components in alarm names the first of them in *raised.
    bool ApplyEvent(const tagDeviceEventInfo& event, const tagSubMapComponentsDeviceInfo** raised = nullptr);
    // Marks (1) or clears (0) the linking spots leading down to the
    // component's map. The walk stops at a spot that already has the mark,
    // and after as many steps as there are maps (a circle of spots); clearing
    // also stops below a map that still has a component or a spot in alarm.
    void MarkLinkSpots(const tagSubMapComponentsDeviceInfo* component, int value);

    // Whether a map has a component in alarm, or a spot marked by one below.
    static bool MapHasAlarm(const tagMapImageInfo* image);

    int UserID() const { return userId_; }
    int UserGroupID() const { return userGroupId_; }
    const std::vector<tagMapGroupInfo*>& TreeGroups() const { return tree_; }
    const std::vector<std::unique_ptr<tagMapGroupLayerInfo>>& Layers() const { return layers_; }
    const std::vector<std::unique_ptr<tagMapImageInfo>>& Images() const { return images_; }
    const std::vector<std::unique_ptr<tagSubMapComponentsDeviceInfo>>& Devices() const { return devices_; }
    const std::vector<std::unique_ptr<tagSubMapComponentsLinkInfo>>& Links() const { return links_; }
    const std::vector<std::unique_ptr<tagMapComponentsInfo>>& ComponentSets() const { return sets_; }
    int LoadedUserGroupID() const { return loadedGroupId_; }

private:
    CDatabase* Db() const { return database_ ? database_() : nullptr; }
    const tagViewerDeviceNode* FindDevice(int deviceId) const;
    // The components of a device, in list order (the index is built at the
    // first event after the components are read).
    const std::vector<tagSubMapComponentsDeviceInfo*>& DeviceComponents(int deviceId);

    DatabaseSource database_;
    int userId_;
    int userGroupId_;

    // Newest first, as the rights search them.
    std::vector<tagViewerDeviceNode> deviceCache_;
    std::vector<tagAccessNode> access_[4];  // camera, sensor input, relay output, audio input
    int loadedGroupId_ = 0;

    // The ownership answers of the load that runs: each id is asked once per
    // load (rows of one set, layer or group ask the same question).
    std::map<int, bool> ownGroup_, ownLayer_, ownSet_;

    std::vector<tagMapGroupInfo*> tree_;
    std::vector<std::unique_ptr<tagMapGroupInfo>> groups_;
    std::vector<std::unique_ptr<tagMapGroupLayerInfo>> layers_;
    std::vector<std::unique_ptr<tagMapImageInfo>> images_;
    std::vector<std::unique_ptr<tagMapComponentsInfo>> sets_;
    std::vector<std::unique_ptr<tagSubMapComponentsDeviceInfo>> devices_;
    std::unordered_map<int, std::vector<tagSubMapComponentsDeviceInfo*>> byDevice_;
    bool byDeviceReady_ = false;
    std::vector<std::unique_ptr<tagSubMapComponentsLinkInfo>> links_;
};

}  // namespace brisvane
