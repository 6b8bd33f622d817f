// Loading the maps of the logged-in user with the rights of the user's group,
// linking the records and reading the layers' pictures.
#include <siteviewer/SiteMaps.h>

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>

#include <algorithm>

namespace brisvane {

using clientdb::UseRecordset;
using zyv::Utf8CopyToField;

namespace {

// Ids enter the condition through %d, so 7 and 2 in "[UserID] = %d AND [UserGroupID] = %d" give
// "[UserID] = 7 AND [UserGroupID] = 2". The format must hold exactly as many %d as the overload
// has numbers.
CString Filter(const char* format, int a) {
    CString f;
    f.Format(format, a);
    return f;
}
CString Filter(const char* format, int a, int b) {
    CString f;
    f.Format(format, a, b);
    return f;
}

// Reads one access table of the group into a list (newest first).
template <class RS, class Flag>
bool LoadAccessTable(CDatabase* db, int userGroupId, std::vector<tagAccessNode>& list, Flag firstFlag,
                     LONG RS::*key, const std::function<int(int)>& countOf) {
    return UseRecordset<RS>(db, Filter("[UserGroupID] = %d", userGroupId), nullptr, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagAccessNode node;
            node.Key = rs.*key;
            node.DeviceID = rs.m_DeviceID;
            // The count comes from the device cache, so LoadDeviceCache has to run first. A device
            // that is not in the cache gets 0, and IsVisible then refuses all its components.
            node.Count = countOf(node.DeviceID);
            // The flags are read as an array starting at the first flag member, which relies on
            // the recordset declaring kAccessItems BOOL members one after the other.
            const BOOL* flags = &(rs.*firstFlag);
            for (int i = 0; i < kAccessItems; ++i) node.Flags[i] = flags[i] != 0;
            // Putting each row in front makes the row read last the first one found. IsVisible
            // stops at the first row of a device, so with two rows for one device the later one
            // decides.
            list.insert(list.begin(), node);
        }
    });
}

}  // namespace

// Nothing is read here: the lists stay empty until LoadAll or Reload is called.
CSiteMaps::CSiteMaps(DatabaseSource database, int userId, int userGroupId)
    : database_(std::move(database)), userId_(userId), userGroupId_(userGroupId) {}

CSiteMaps::~CSiteMaps() {
    FreeAll();
    FreeDeviceCache();
}

// Reads all records afresh but leaves them unconnected; Reload adds the pointers between them. The
// rights come before the device components because LoadDeviceComponents asks IsVisible about each
// one. The three ownership maps are emptied first, so that a change of owner in the database is
// noticed. The results of the steps are not looked at, so an empty table does not stop the ones
// after it.
void CSiteMaps::LoadAll() {
    FreeAll();
    ownGroup_.clear();
    ownLayer_.clear();
    ownSet_.clear();
    LoadUserRights();
    LoadMapGroups(userGroupId_, userId_);
    LoadMapLayers();
    LoadMapImages();
    LoadMapComponents();
    LoadDeviceComponents();
    LoadLinkSpots();
}

void CSiteMaps::Reload() {
    LoadAll();
    // The order matters: LinkSpotTargets finds a map's parent through the spot's Owner and that
    // owner's Image, which LinkRecords sets.
    LinkRecords();
    LinkSpotTargets();
}

// Destroys the records, so raw pointers to maps, layers, spots or components taken earlier must
// not be used afterwards. The tree and the device index hold such pointers and are emptied with
// them. The device cache stays, as LoadDeviceCache replaces it by itself.
void CSiteMaps::FreeAll() {
    tree_.clear();
    links_.clear();
    byDevice_.clear();
    byDeviceReady_ = false;
    devices_.clear();
    sets_.clear();
    images_.clear();
    layers_.clear();
    groups_.clear();
}

void CSiteMaps::FreeDeviceCache() { deviceCache_.clear(); }

// The device cache is filled before the access tables, since each access row takes its channel or
// input count from it.
bool CSiteMaps::LoadUserRights() {
    if (!CheckUser()) return false;
    LoadDeviceCache();
    for (auto& list : access_) list.clear();
    // With the id back at 0, a group that cannot be loaded does not leave the unlimited view of
    // group 1 in force from an earlier load.
    loadedGroupId_ = 0;
    return LoadGroupAccess(userGroupId_);
}

// Asks for one row that has both ids, so a user who exists but belongs to another group is not
// accepted.
bool CSiteMaps::CheckUser() {
    bool found = false;
    UseRecordset<CRSUser>(Db(), Filter("[UserID] = %d AND [UserGroupID] = %d", userId_, userGroupId_), nullptr,
                          [&](CRSUser& rs) { found = !rs.IsEOF(); });
    return found;
}

// Works in two passes: the device rows are collected first, and the model of each is looked up
// after that query has ended. A device without a model row stays in the cache with the name and
// counts a new node starts with. The result tells only whether the device table could be read, not
// whether the models were found.
bool CSiteMaps::LoadDeviceCache() {
    FreeDeviceCache();
    CDatabase* db = Db();
    std::vector<tagViewerDeviceNode> nodes;
    const bool ok = UseRecordset<CRSDevice>(db, "", nullptr, [&](CRSDevice& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagViewerDeviceNode n;
            n.DeviceID = rs.m_DeviceID;
            Utf8CopyToField(n.Name, rs.m_Name.GetString());
            n.ModelID = rs.m_ModelID;
            nodes.push_back(n);
        }
    });
    for (tagViewerDeviceNode& n : nodes) {
        UseRecordset<CRSModel>(db, Filter("[ModelID] = %d", n.ModelID), nullptr, [&](CRSModel& m) {
            if (m.IsEOF()) return;
            Utf8CopyToField(n.ModelName, m.m_ModelName.GetString());
            n.NumberOfChannels = m.m_NumberOfChannels;
            n.NumberOfSensorInputs = m.m_NumberOfSensorInputs;
            n.NumberOfRelayOutputs = m.m_NumberOfRelayOutputs;
            n.NumberOfAudioInputs = m.m_NumberOfAudioInputs;
            n.NumberOfAudioOutputs = m.m_NumberOfAudioOutputs;
        });
        deviceCache_.insert(deviceCache_.begin(), n);
    }
    return ok;
}

// The pointer leads into the cache and is good only until the next LoadDeviceCache or
// FreeDeviceCache.
const tagViewerDeviceNode* CSiteMaps::FindDevice(int deviceId) const {
    for (const tagViewerDeviceNode& n : deviceCache_)
        if (n.DeviceID == deviceId) return &n;
    return nullptr;
}

// The id is taken over only from a row that exists, so IsVisible can rely on loadedGroupId_ naming
// a group in the database.
bool CSiteMaps::LoadUserGroup(int userGroupId) {
    bool found = false;
    const bool ok =
        UseRecordset<CRSUserGroup>(Db(), Filter("[UserGroupID] = %d", userGroupId), nullptr, [&](CRSUserGroup& rs) {
            if (rs.IsEOF()) return;
            loadedGroupId_ = rs.m_UserGroupID;
            found = true;
        });
    return ok && found;
}

// Fills the four access lists in the order cameras, sensor inputs, relay outputs, audio inputs.
// IsVisible picks the list with ComponentsType - 1, so this order must follow the component type
// numbers. The chain of && stops at the first table that fails, and the lists after it stay as
// they were before the call.
bool CSiteMaps::LoadGroupAccess(int userGroupId) {
    if (!LoadUserGroup(userGroupId)) return false;
    CDatabase* db = Db();
    // Makes one counting function for each table; which selects the model count that limits the
    // item numbers, with audio inputs as the default case.
    auto count = [this](int which) {
        return [this, which](int deviceId) {
            const tagViewerDeviceNode* n = FindDevice(deviceId);
            if (!n) return 0;
            switch (which) {
            case 0: return n->NumberOfChannels;
            case 1: return n->NumberOfSensorInputs;
            case 2: return n->NumberOfRelayOutputs;
            default: return n->NumberOfAudioInputs;
            }
        };
    };
    return LoadAccessTable(db, userGroupId, access_[0], &CRSCameraAccess::m_Camera1, &CRSCameraAccess::m_CameraID,
                           count(0)) &&
           LoadAccessTable(db, userGroupId, access_[1], &CRSSensorInputAccess::m_SensorInput1,
                           &CRSSensorInputAccess::m_SensorInputID, count(1)) &&
           LoadAccessTable(db, userGroupId, access_[2], &CRSRelayOutputAccess::m_RelayOutput1,
                           &CRSRelayOutputAccess::m_RelayOutputID, count(2)) &&
           LoadAccessTable(db, userGroupId, access_[3], &CRSAudioInAccess::m_AudioIn1, &CRSAudioInAccess::m_AudioInID,
                           count(3));
}

bool CSiteMaps::IsVisible(const tagSubMapComponentsDeviceInfo& c) const {
    // Group 1 sees every component, whatever the access lists hold and whatever type the component
    // has.
    if (loadedGroupId_ == 1) return true;
    if (c.ComponentsType < kCamera || c.ComponentsType > kAudioInput) return false;
    // The first row of the device decides, and a device without a row is hidden. Item numbers
    // start at 1: with a Count of 4, number 3 reads Flags[2], while 0 and 5 are refused. The test
    // against kAccessItems keeps the index inside Flags even when a model has more items than the
    // table has flags.
    for (const tagAccessNode& node : access_[c.ComponentsType - 1]) {
        if (node.DeviceID != c.DeviceID) continue;
        const int n = c.ComponentsNumber;
        return n >= 1 && n <= node.Count && n <= kAccessItems && node.Flags[n - 1];
    }
    return false;
}

// Sorting by MapGroupID fixes the order of the groups in the tree, which LinkRecords copies from
// this list. The result is true only if this call added at least one group.
bool CSiteMaps::LoadMapGroups(int userGroupId, int userId) {
    size_t before = groups_.size();
    const bool ok = UseRecordset<CRSMapGroup>(
        Db(), Filter("[UserGroupID] = %d AND [UserID] = %d", userGroupId, userId), "[MapGroupID]",
        [&](CRSMapGroup& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                auto g = std::make_unique<tagMapGroupInfo>();
                g->MapGroupID = rs.m_MapGroupID;
                Utf8CopyToField(g->Name, rs.m_Name.GetString());
                Utf8CopyToField(g->Description, rs.m_Description.GetString());
                g->LayerCount = rs.m_LayerCount;
                g->UserGroupID = rs.m_UserGroupID;
                g->UserID = rs.m_UserID;
                groups_.push_back(std::move(g));
            }
        });
    return ok && groups_.size() > before;
}

// Answers from the map when the group was asked about before, because layers and pictures ask for
// the same group many times. A group without a row counts as not owned, and that answer is kept
// until LoadAll too. Only the UserID is compared, so a group can be owned here and still be absent
// from groups_, which also requires the user group to match.
bool CSiteMaps::IsOwnMapGroup(int mapGroupId) {
    if (auto it = ownGroup_.find(mapGroupId); it != ownGroup_.end()) return it->second;
    bool own = false;
    UseRecordset<CRSMapGroup>(Db(), Filter("[MapGroupID] = %d", mapGroupId), nullptr, [&](CRSMapGroup& rs) {
        for (; !rs.IsEOF() && !own; rs.MoveNext()) own = rs.m_UserID == userId_;
    });
    return ownGroup_[mapGroupId] = own;
}

// A layer row has no owner of its own, so the question goes on to its map group. The group id is
// taken out of the query first, and a layer that was not found is refused without asking about
// group 0.
bool CSiteMaps::IsOwnMapLayer(int mapGroupLayerId) {
    if (auto it = ownLayer_.find(mapGroupLayerId); it != ownLayer_.end()) return it->second;
    int groupId = 0;
    bool found = false;
    UseRecordset<CRSMapGroupLayer>(Db(), Filter("[MapGroupLayerID] = %d", mapGroupLayerId), nullptr,
                                   [&](CRSMapGroupLayer& rs) {
                                       if (rs.IsEOF()) return;
                                       found = true;
                                       groupId = rs.m_MapGroupID;
                                   });
    return ownLayer_[mapGroupLayerId] = found && IsOwnMapGroup(groupId);
}

// A component set carries its UserID itself, so one look at its own row is enough and the group is
// not consulted.
bool CSiteMaps::IsOwnMapComponents(int mapComponentsId) {
    if (auto it = ownSet_.find(mapComponentsId); it != ownSet_.end()) return it->second;
    bool own = false;
    UseRecordset<CRSMapComponents>(Db(), Filter("[MapComponentsID] = %d", mapComponentsId), nullptr,
                                   [&](CRSMapComponents& rs) {
                                       for (; !rs.IsEOF() && !own; rs.MoveNext()) own = rs.m_UserID == userId_;
                                   });
    return ownSet_[mapComponentsId] = own;
}

// Reads the whole table and keeps the layers whose map group belongs to the user.
bool CSiteMaps::LoadMapLayers() {
    std::vector<std::unique_ptr<tagMapGroupLayerInfo>> read;
    const bool ok = UseRecordset<CRSMapGroupLayer>(Db(), "", nullptr, [&](CRSMapGroupLayer& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto l = std::make_unique<tagMapGroupLayerInfo>();
            l->MapGroupLayerID = rs.m_MapGroupLayerID;
            l->MapGroupID = rs.m_MapGroupID;
            Utf8CopyToField(l->Name, rs.m_Name.GetString());
            Utf8CopyToField(l->Description, rs.m_Description.GetString());
            l->LayerNumber = rs.m_LayerNumber;
            l->LastLayer = rs.m_LastLayer != 0;
            l->LayoutSize = rs.m_LayoutSize;
            read.push_back(std::move(l));
        }
    });
    // The ownership checks run once the table's own recordset is closed.
    for (auto& l : read)
        if (IsOwnMapGroup(l->MapGroupID)) layers_.push_back(std::move(l));
    // Moving the records out leaves empty pointers in read, so its size is still the number of
    // rows. True therefore means the table had rows, not that any of them belongs to this user.
    return ok && !read.empty();
}

// Takes the description of each map but not its picture; LoadLayerImages reads the pictures for
// one layer at a time.
bool CSiteMaps::LoadMapImages() {
    std::vector<std::unique_ptr<tagMapImageInfo>> read;
    const bool ok = UseRecordset<CRSMapImage>(Db(), "", nullptr, [&](CRSMapImage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto i = std::make_unique<tagMapImageInfo>();
            i->MapImageID = rs.m_MapImageID;
            i->MapGroupLayerID = rs.m_MapGroupLayerID;
            i->ScreenNumber = rs.m_ScreenNumber;
            Utf8CopyToField(i->Name, rs.m_Name.GetString());
            Utf8CopyToField(i->Description, rs.m_Description.GetString());
            Utf8CopyToField(i->FileName, rs.m_FileName.GetString());
            i->FileSize = rs.m_FileSize;
            i->Width = rs.m_Width;
            i->Height = rs.m_Height;
            read.push_back(std::move(i));
        }
    });
    for (auto& i : read)
        if (IsOwnMapLayer(i->MapGroupLayerID)) images_.push_back(std::move(i));
    return ok && !read.empty();
}

bool CSiteMaps::LoadMapComponents() {
    bool any = false;
    const bool ok = UseRecordset<CRSMapComponents>(Db(), "", nullptr, [&](CRSMapComponents& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Set before the owner test, so rows of other users also count towards the result.
            any = true;
            if (rs.m_UserID != userId_) continue;
            auto s = std::make_unique<tagMapComponentsInfo>();
            s->MapComponentsID = rs.m_MapComponentsID;
            s->UserID = rs.m_UserID;
            s->MapGroupID = rs.m_MapGroupID;
            s->MapGroupLayerID = rs.m_MapGroupLayerID;
            s->MapGroupLayerNumber = rs.m_MapGroupLayerNumber;
            s->MapImageID = rs.m_MapImageID;
            sets_.push_back(std::move(s));
        }
    });
    return ok && any;
}

// Keeps a component only if its set belongs to the user and the group's access rights show it.
// Components dropped here cannot go into alarm on a map, since ApplyEvent looks only at devices_.
bool CSiteMaps::LoadDeviceComponents() {
    std::vector<std::unique_ptr<tagSubMapComponentsDeviceInfo>> read;
    const bool ok =
        UseRecordset<CRSSubMapComponentsDevice>(Db(), "", nullptr, [&](CRSSubMapComponentsDevice& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                auto c = std::make_unique<tagSubMapComponentsDeviceInfo>();
                c->SubMapComponentsDeviceID = rs.m_SubMapComponentsDeviceID;
                c->MapComponentsID = rs.m_MapComponentsID;
                Utf8CopyToField(c->Abbreviation, rs.m_Abbreviation.GetString());
                c->PositionX = rs.m_PositionX;
                c->PositionY = rs.m_PositionY;
                c->Rotate = rs.m_Rotate;
                c->DeviceID = rs.m_DeviceID;
                Utf8CopyToField(c->DeviceName, rs.m_DeviceName.GetString());
                c->ComponentsType = rs.m_ComponentsType;
                c->ComponentsID = rs.m_ComponentsID;
                c->ComponentsNumber = rs.m_ComponentsNumber;
                Utf8CopyToField(c->ComponentsName, rs.m_ComponentsName.GetString());
                c->ComponentsNumber2 = rs.m_ComponentsNumber2;
                read.push_back(std::move(c));
            }
        });
    // The index holds pointers into devices_, so it is dropped before the list changes;
    // DeviceComponents builds it again at its next call.
    byDevice_.clear();
    byDeviceReady_ = false;
    for (auto& c : read)
        if (IsOwnMapComponents(c->MapComponentsID) && IsVisible(*c)) devices_.push_back(std::move(c));
    return ok && !read.empty();
}

// Spots are filtered by the owner of their set only, as access rights apply to devices. Target is
// still unset after this and is filled in by LinkSpotTargets.
bool CSiteMaps::LoadLinkSpots() {
    std::vector<std::unique_ptr<tagSubMapComponentsLinkInfo>> read;
    const bool ok = UseRecordset<CRSSubMapComponentsLink>(Db(), "", nullptr, [&](CRSSubMapComponentsLink& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto l = std::make_unique<tagSubMapComponentsLinkInfo>();
            l->SubMapComponentsLinkID = rs.m_SubMapComponentsLinkID;
            l->MapComponentsID = rs.m_MapComponentsID;
            Utf8CopyToField(l->Name, rs.m_Name.GetString());
            Utf8CopyToField(l->Abbreviation, rs.m_Abbreviation.GetString());
            l->PositionX = rs.m_PositionX;
            l->PositionY = rs.m_PositionY;
            l->SpotChildMapGroupID = rs.m_SpotChildMapGroupID;
            l->SpotChildMapGroupLayerID = rs.m_SpotChildMapGroupLayerID;
            l->SpotChildMapGroupLayerNumber = rs.m_SpotChildMapGroupLayerNumber;
            l->SpotChildMapImageID = rs.m_SpotChildMapImageID;
            l->SpotParentMapGroupID = rs.m_SpotParentMapGroupID;
            l->SpotParentMapGroupLayerID = rs.m_SpotParentMapGroupLayerID;
            l->SpotParentMapGroupLayerNumber = rs.m_SpotParentMapGroupLayerNumber;
            l->SpotParentMapImageID = rs.m_SpotParentMapImageID;
            read.push_back(std::move(l));
        }
    });
    for (auto& l : read)
        if (IsOwnMapComponents(l->MapComponentsID)) links_.push_back(std::move(l));
    return ok && !read.empty();
}

// Turns the id columns into pointers in both directions, from the groups down to the components.
// Layers, Devices and Links are only appended to, so this must run once on freshly loaded records;
// a second run would list each child twice. A record whose parent was not loaded keeps its parent
// pointer unset, which is why users of Group, Layer, Owner and Image test them first.
void CSiteMaps::LinkRecords() {
    tree_.clear();
    for (auto& g : groups_) tree_.push_back(g.get());
    for (auto& l : layers_) {
        for (auto& g : groups_) {
            if (g->MapGroupID != l->MapGroupID) continue;
            g->Layers.push_back(l.get());
            l->Group = g.get();
            break;
        }
    }
    for (auto& i : images_) {
        for (auto& l : layers_) {
            if (l->MapGroupLayerID != i->MapGroupLayerID) continue;
            // A map whose screen number lies outside the slots still gets its Layer but cannot
            // appear in the grid. If two maps of a layer name the same screen, the later one takes
            // the slot.
            if (i->ScreenNumber >= 0 && i->ScreenNumber < kMapSlots) l->Slots[i->ScreenNumber] = i.get();
            i->Layer = l.get();
            break;
        }
    }
    for (auto& s : sets_) {
        for (auto& i : images_) {
            if (i->MapImageID != s->MapImageID) continue;
            // If two sets name the same map, the later one becomes its Components, while both sets
            // point back to the map.
            i->Components = s.get();
            s->Image = i.get();
            break;
        }
    }
    for (auto& c : devices_) {
        for (auto& s : sets_) {
            if (s->MapComponentsID != c->MapComponentsID) continue;
            s->Devices.push_back(c.get());
            c->Owner = s.get();
            break;
        }
    }
    for (auto& k : links_) {
        for (auto& s : sets_) {
            if (s->MapComponentsID != k->MapComponentsID) continue;
            s->Links.push_back(k.get());
            k->Owner = s.get();
            break;
        }
    }
}

// Joins the maps to each other: a spot on map 4 with child map 9 gets map 9 as its Target, and map
// 9 gets map 4 as its Parent. MarkLinkSpots climbs along these Parent pointers. When several spots
// lead to one map, the last of them decides the Parent. A spot whose child map is not loaded keeps
// no Target.
void CSiteMaps::LinkSpotTargets() {
    for (auto& k : links_) {
        tagMapImageInfo* target = FindMapImage(k->SpotChildMapImageID);
        if (!target) continue;
        k->Target = target;
        if (k->Owner && k->Owner->Image) target->Parent = k->Owner->Image;
    }
}

// Gives nullptr for a map that is not loaded, which includes the maps of other users. The pointer
// is good until FreeAll.
tagMapImageInfo* CSiteMaps::FindMapImage(int mapImageId) const {
    for (auto& i : images_)
        if (i->MapImageID == mapImageId) return i.get();
    return nullptr;
}

void CSiteMaps::FreeImageBytes() {
    for (auto& i : images_) i->Picture.reset();
}

// Only one layer has its pictures in memory: those of all maps are dropped first, even when layer
// is null. Whoever still uses a picture has to let go of it before this call, as ShowLayer does
// with its cells. The result is that of the query and does not tell whether a picture was found.
bool CSiteMaps::LoadLayerImages(tagMapGroupLayerInfo* layer) {
    FreeImageBytes();
    if (!layer) return false;
    return UseRecordset<CRSMapImage>(Db(), Filter("[MapGroupLayerID] = %d", layer->MapGroupLayerID), nullptr,
                                     [&](CRSMapImage& rs) {
                                         for (; !rs.IsEOF(); rs.MoveNext()) {
                                             const int screen = rs.m_ScreenNumber;
                                             tagMapImageInfo* image =
                                                 screen >= 0 && screen < kMapSlots ? layer->Slots[screen] : nullptr;
                                             if (!image) {
                                                 CConsole::Trace("MapImage %d: no map at screen %d, skipped\n",
                                                                 (int)rs.m_MapImageID, screen);
                                                 continue;
                                             }
                                             // The slot may hold another map that names the same
                                             // screen; without this test that map would be given
                                             // the wrong picture.
                                             if (image->MapImageID != rs.m_MapImageID) continue;
                                             image->Picture = mappicture::ReadPicture(rs.m_Image, rs.m_FileSize);
                                         }
                                     });
}

}  // namespace brisvane
