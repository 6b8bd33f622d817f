// Users, user groups and their rights in the setup database.
#include <admin/RightsStore.h>

#include "StoreSupport.h"

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <db/password.h>
#include <mfc/afxwin.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace admin {

// Reads and changes users, user groups and the rows that hold a group's rights on each device.
// ReadDeviceList comes first, because ReadUserGroup needs the devices to work out flag counts, and
// ReadUsers takes group names from the groups already read. Seven access tables begin with the
// same three columns, so templates handle them by column position. Changes run in a transaction
// that is committed last, and new keys reach the caller's record only after that. AccessList
// returns a pointer into the group, or null for a kind without a list here.
std::vector<tagDeviceAccessInfo>* AccessList(tagUserGroupInfo& g, int kind) {
    switch (kind) {
    case kKindCamera: return &g.CameraAccess;
    case kKindSensorInput: return &g.SensorInputAccess;
    case kKindRelayOutput: return &g.RelayOutputAccess;
    case kKindAudioIn: return &g.AudioInAccess;
    case kKindAudioOut: return &g.AudioOutAccess;
    case kKindPTZ: return &g.PTZAccess;
    default: return nullptr;
    }
}

// The cast only lets the switch above be shared. That overload takes an address and changes
// nothing, and the result is const again.
const std::vector<tagDeviceAccessInfo>* AccessList(const tagUserGroupInfo& g, int kind) {
    return AccessList(const_cast<tagUserGroupInfo&>(g), kind);
}

// Tells how many flags of an access node count for this kind on this device. PTZ uses the number
// of channels, as cameras do. The result stays between 0 and kAccessFlags, so it can bound a walk
// over Flags: a count of -1 gives 0, and kAccessFlags + 1 gives kAccessFlags. An unknown kind
// gives 0.
int KindCount(const tagDeviceCameraInfo& d, int kind) {
    int n = 0;
    switch (kind) {
    case kKindCamera:
    case kKindPTZ: n = d.NumberOfChannels; break;
    case kKindSensorInput: n = d.NumberOfSensorInputs; break;
    case kKindRelayOutput: n = d.NumberOfRelayOutputs; break;
    case kKindAudioIn: n = d.NumberOfAudioInputs; break;
    case kKindAudioOut: n = d.NumberOfAudioOutputs; break;
    default: break;
    }
    return n < 0 ? 0 : (n > kAccessFlags ? kAccessFlags : n);
}

// Assigns a fresh record instead of using memset, because the group holds vectors and zeroing
// their bytes would break them.
void ClearUserGroup(tagUserGroupInfo& g) { g = tagUserGroupInfo{}; }

// Prepares a group that is not stored yet; -1 cannot be a stored key, since inserts accept only
// positive ones. SetupDevice and SetupUserUserGroup are not in the chain below and stay 0, so
// these two rights have to be given on purpose.
void ResetUserGroup(tagUserGroupInfo& g) {
    ClearUserGroup(g);
    g.UserGroupID = -1;
    g.SetupSite = g.SetupViewSet = g.SetupViewRights = g.SetupOptions = g.SetupMap = g.SetupGoWebpage =
        g.SetupLogHistory = g.FunctionImageQuality = g.FunctionQuickRecording = g.FunctionSaveImage =
            g.FunctionPrintImage = 1;
}

void WipeSecret(std::string& text) {
    // Plain writes to a string that is about to be emptied could be optimised away, and volatile
    // prevents that. The zeros must be written before clear(), which sets the size the loop
    // depends on to 0.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

namespace {

using clientdb::CTransaction;

using store::Field;
using store::Filter;
using store::Guard;
using store::Int16;

// Turns any nonzero BOOL into 1. A plain cast would keep just the low byte, so 256 would become 0.
BYTE Byte(BOOL v) { return v ? 1 : 0; }

// ---- the access tables --------------------------------------------------------------

template <class RS>
struct AccessTable;
// Gives the templates the table and key names that belong to a recordset type. Names cannot be
// bound as query parameters, so they are formatted into the SQL text from these constants.
#define ZYV_ACCESS(RS, name, key)                   \
    template <>                                     \
    struct AccessTable<RS> {                        \
        static constexpr const char* kTable = name; \
        static constexpr const char* kKey = key;    \
    };
ZYV_ACCESS(CRSCameraAccess, "CameraAccess", "CameraID")
ZYV_ACCESS(CRSSensorInputAccess, "SensorInputAccess", "SensorInputID")
ZYV_ACCESS(CRSRelayOutputAccess, "RelayOutputAccess", "RelayOutputID")
ZYV_ACCESS(CRSAudioInAccess, "AudioInAccess", "AudioInID")
ZYV_ACCESS(CRSAudioOutAccess, "AudioOutAccess", "AudioOutID")
ZYV_ACCESS(CRSPTZAccess, "PTZAccess", "PTZID")
ZYV_ACCESS(CRSHardDriveAccess, "HardDriveAccess", "HardDriveID")
#undef ZYV_ACCESS

template <class RS>
CString KeyFilter(int key) {
    CString f;
    f.Format("[%s] = %d", AccessTable<RS>::kKey, key);
    return f;
}

using DeviceIndex = std::unordered_map<int, const tagDeviceCameraInfo*>;

// The index points into devices, so that vector must outlive it and must not grow while the index
// is in use.
DeviceIndex IndexDevices(const std::vector<tagDeviceCameraInfo>& devices) {
    DeviceIndex index;
    index.reserve(devices.size());
    // The first entry of an id is the one a walk from the front finds.
    for (const tagDeviceCameraInfo& d : devices) index.emplace(d.DeviceID, &d);
    return index;
}

// Reads a bound column by its position, which lets one template serve recordsets whose members
// have different names. The column must be a LONG. In the access tables 0 is the row's key, 1 the
// group and 2 the device.
LONG Bound(CRecordset& rs, size_t i) { return *static_cast<const LONG*>(rs.GetBoundFields()[i].ptr); }

void ReadFlags(CRecordset& rs, BYTE* flags) {
    const auto& fields = rs.GetBoundFields();
    // The flags follow the key, group and device, so flag 0 is at position 3 and flag 5 at
    // position 8. All kAccessFlags columns are read, even those beyond the node's FlagCount.
    for (int i = 0; i < kAccessFlags; ++i) flags[i] = *static_cast<const BOOL*>(fields[3 + i].ptr) ? 1 : 0;
}

// Sets UserGroupID, DeviceID and the flags of the bound row.
void WriteNode(CRecordset& rs, int groupID, const tagDeviceAccessInfo& n) {
    const auto& fields = rs.GetBoundFields();
    *static_cast<LONG*>(fields[1].ptr) = groupID;
    *static_cast<LONG*>(fields[2].ptr) = n.DeviceID;
    for (int i = 0; i < kAccessFlags; ++i) *static_cast<BOOL*>(fields[3 + i].ptr) = n.Flags[i] ? TRUE : FALSE;
}
// Hard drive rows have a single flag at position 3. This overload lets AddNodes and WriteAccess
// take both node types. Position 0 is left alone, because the database gives a new row its key.
void WriteNode(CRecordset& rs, int groupID, const tagHardDriveAccessInfo& n) {
    const auto& fields = rs.GetBoundFields();
    *static_cast<LONG*>(fields[1].ptr) = groupID;
    *static_cast<LONG*>(fields[2].ptr) = n.DeviceID;
    *static_cast<BOOL*>(fields[3].ptr) = n.HardDrive ? TRUE : FALSE;
}

// Appends one node per stored row of the group, in key order. The list is not cleared here;
// ReadUserGroup empties the whole record beforehand.
template <class RS>
void ReadAccess(CDatabase& db, int groupID, const DeviceIndex& devices, int kind,
                std::vector<tagDeviceAccessInfo>& list) {
    RS rs(&db);
    rs.m_strFilter = Filter("[UserGroupID] = %d", groupID);
    rs.m_strSort.Format("[%s]", AccessTable<RS>::kKey);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        tagDeviceAccessInfo& n = list.emplace_back();
        n.AccessID = Bound(rs, 0);
        n.DeviceID = Bound(rs, 2);
        auto d = devices.find(n.DeviceID);
        // A row whose device is not in the list stays, with a FlagCount of 0. Dropping it would
        // make the next WriteAccess delete the stored row, because that removes rows no node
        // names.
        n.FlagCount = d == devices.end() ? 0 : KindCount(*d->second, kind);
        ReadFlags(rs, n.Flags);
    }
    rs.Close();
}

void ReadHardDrives(CDatabase& db, int groupID, const DeviceIndex& devices, std::vector<tagHardDriveAccessInfo>& list) {
    CRSHardDriveAccess rs(&db);
    rs.m_strFilter = Filter("[UserGroupID] = %d", groupID);
    rs.m_strSort = "[HardDriveID]";
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        tagHardDriveAccessInfo& n = list.emplace_back();
        n.AccessID = rs.m_HardDriveID;
        n.DeviceID = rs.m_DeviceID;
        // As in ReadAccess, a row of an unknown device is marked and not dropped, so that saving
        // the group does not delete it.
        n.DeviceKnown = devices.count(n.DeviceID) ? 1 : 0;
        n.HardDrive = Byte(rs.m_HardDrive);
    }
    rs.Close();
}

// Adds one row per node, in the order of the list; throws when one is refused.
template <class RS, class Node>
void AddNodes(CDatabase& db, int groupID, const std::vector<const Node*>& nodes) {
    // With nothing to add, the table is not opened at all.
    if (nodes.empty()) return;
    RS rs(&db);
    // Keys of stored rows are positive, so this filter opens the recordset empty, ready for adding
    // without loading the table.
    rs.m_strFilter = KeyFilter<RS>(0);
    rs.Open();
    const size_t added = rs.AddRows(nodes.size(), [&](size_t i) { WriteNode(rs, groupID, *nodes[i]); });
    rs.Close();
    // There is no result for callers to test, so the exception is what keeps InsertUserGroup and
    // UpdateUserGroup from reaching their Commit with part of the rights missing.
    if (added != nodes.size()) AfxThrowDBException(SQL_ERROR, "an access row was refused");
}

// Serves a new group, so each node becomes a new row whatever AccessID it carries. The new keys
// are not copied back into the nodes.
template <class RS, class Node>
void InsertAccess(CDatabase& db, int groupID, const std::vector<Node>& list) {
    std::vector<const Node*> nodes;
    nodes.reserve(list.size());
    for (const Node& n : list) nodes.push_back(&n);
    AddNodes<RS>(db, groupID, nodes);
}

// The edited group's rows of one table brought in line with its list.
template <class RS, class Node>
void WriteAccess(CDatabase& db, int groupID, std::vector<Node>& list) {
    const char* table = AccessTable<RS>::kTable;
    const char* key = AccessTable<RS>::kKey;
    // Suppose the group has rows 4, 5 and 6 for devices 1, 2 and 3, and the list holds device 1
    // with AccessID 4 and device 9 with AccessID 0. Then kept is {4}, rows 5 and 6 are deleted,
    // row 4 is rewritten and device 9 gets a new row.
    std::unordered_set<int> kept;
    for (const Node& n : list)
        if (n.AccessID > 0) kept.insert(n.AccessID);
    // The group's rows: those no node names go; of the others the first row
    // of each device is the one its node is written into.
    std::unordered_map<int, int> rowOfDevice;
    std::vector<int> gone;
    // When no node names a row, one DELETE clears the group's rows in the other branch.
    // rowOfDevice then stays empty and each node is added as new.
    if (!kept.empty()) {
        RS rs(&db);
        // Limiting the read to this group means that a key belonging to another group's row is not
        // found here, so that row is neither changed nor deleted.
        rs.m_strFilter = Filter("[UserGroupID] = %d", groupID);
        rs.m_strSort.Format("[%s]", key);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int id = Bound(rs, 0);
            if (kept.count(id)) rowOfDevice.emplace(Bound(rs, 2), id);
            else gone.push_back(id);
        }
        rs.Close();
        // The keys are collected first and deleted after Close, so no row disappears from under
        // the recordset being walked.
        for (int id : gone) {
            CString sql;
            sql.Format("DELETE FROM [%s] WHERE [%s] = %d", table, key, id);
            db.ExecuteSQL(sql);
        }
    } else {
        CString sql;
        sql.Format("DELETE FROM [%s] WHERE [UserGroupID] = %d", table, groupID);
        db.ExecuteSQL(sql);
    }
    std::vector<const Node*> added;
    for (Node& n : list) {
        // Nodes are matched to the remaining rows by device and not by AccessID. A node added by
        // an earlier save still has no key, so its old row was deleted above and it is added again
        // here.
        auto row = rowOfDevice.find(n.DeviceID);
        if (row == rowOfDevice.end()) {
            added.push_back(&n);
            continue;
        }
        // Takes the key of the row actually written, which may differ from the one the node came
        // with. UpdateUserGroup passes a working copy, so the change reaches its caller only on
        // success.
        n.AccessID = row->second;
        RS rs(&db);
        rs.m_strFilter = KeyFilter<RS>(n.AccessID);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            WriteNode(rs, groupID, n);
            rs.Update();
        }
        rs.Close();
    }
    // The pointers in added refer to elements of list, which must therefore not be resized between
    // the loop and this call.
    AddNodes<RS>(db, groupID, added);
}

template <class RS>
void DeleteAccessOfGroup(CDatabase& db, int groupID) {
    CString sql;
    sql.Format("DELETE FROM [%s] WHERE [UserGroupID] = %d", AccessTable<RS>::kTable, groupID);
    db.ExecuteSQL(sql);
}

void SetGroupColumns(CRSUserGroup& rs, const tagUserGroupInfo& g, bool withNote) {
    rs.m_Name = ZYV_FIELD(g.Name);
    rs.m_Description = ZYV_FIELD(g.Description);
    rs.m_AccessLevel = ZYV_FIELD(g.AccessLevel);
    rs.m_SetupDevice = g.SetupDevice ? TRUE : FALSE;
    rs.m_SetupUserUserGroup = g.SetupUserUserGroup ? TRUE : FALSE;
    rs.m_SetupSite = g.SetupSite ? TRUE : FALSE;
    rs.m_SetupViewSet = g.SetupViewSet ? TRUE : FALSE;
    rs.m_SetupViewRights = g.SetupViewRights ? TRUE : FALSE;
    rs.m_SetupOptions = g.SetupOptions ? TRUE : FALSE;
    rs.m_SetupMap = g.SetupMap ? TRUE : FALSE;
    rs.m_SetupGoWebpage = g.SetupGoWebpage ? TRUE : FALSE;
    rs.m_SetupLogHistory = g.SetupLogHistory ? TRUE : FALSE;
    rs.m_FunctionImageQuality = g.FunctionImageQuality ? TRUE : FALSE;
    rs.m_FunctionQuickRecording = g.FunctionQuickRecording ? TRUE : FALSE;
    rs.m_FunctionSaveImage = g.FunctionSaveImage ? TRUE : FALSE;
    rs.m_FunctionPrintImage = g.FunctionPrintImage ? TRUE : FALSE;
    // InsertUserGroup passes false, so a new group starts with an empty note whatever the record
    // holds.
    rs.m_Note = withNote ? ZYV_FIELD(g.Note) : CString();
}

// The first column of the rows with the text in the column, other than exceptID.
template <class RS>
NameTest TestName(CDatabase& db, const char* column, const char* name, int exceptID) {
    // Starts as Failed so that a query which cannot be opened is not taken for a free name.
    NameTest result = NameTest::Failed;
    Guard([&] {
        RS rs(&db);
        rs.m_strFilter.Format("[%s] = ?", column);
        // The name is bound as a parameter, so quotes in it need no escaping. The column name is
        // formatted in and comes from literals in TestGroupName and TestUserName.
        rs.AddFilterParam(CString(name));
        rs.Open();
        result = NameTest::Free;
        // The first match may be the record being edited, which may keep its own name, so the walk
        // goes on until it meets another row. For a new record, exceptID must be an ID that no row
        // has.
        for (; !rs.IsEOF(); rs.MoveNext())
            if (Bound(rs, 0) != exceptID) {
                result = NameTest::Used;
                break;
            }
        rs.Close();
        return StoreResult::Stored;
    });
    return result;
}

// Opens the rows of the id and the name.
template <class RS>
void OpenByIdAndName(RS& rs, const char* idColumn, int id, const char* nameColumn, const char* name) {
    // Both conditions must hold. A user or group renamed since the caller read it is therefore not
    // found, instead of being picked by its ID alone.
    rs.m_strFilter.Format("[%s] = %d AND [%s] = ?", idColumn, id, nameColumn);
    rs.AddFilterParam(CString(name));
    rs.Open();
}

// Tests for existence and writes nothing; Stored here just means that the row was found.
template <class RS>
StoreResult FindRow(CDatabase& db, const char* idColumn, int id, const char* nameColumn, const char* name) {
    return Guard([&] {
        RS rs(&db);
        OpenByIdAndName(rs, idColumn, id, nameColumn, name);
        const bool found = !rs.IsEOF();
        rs.Close();
        return found ? StoreResult::Stored : StoreResult::NotFound;
    });
}

// Deletes the rows of the id and the name inside the caller's transaction;
// NotFound when there are none.
template <class RS>
StoreResult DeleteRows(CDatabase& db, const char* idColumn, int id, const char* nameColumn, const char* name) {
    // There is no Guard or transaction at this level. Database exceptions pass to the caller,
    // which must provide both and commit only on Stored.
    RS rs(&db);
    OpenByIdAndName(rs, idColumn, id, nameColumn, name);
    if (rs.IsEOF()) return StoreResult::NotFound;
    // After Delete the recordset still stands on the removed record, so MoveNext has to follow
    // before the next row is used.
    for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    rs.Close();
    return StoreResult::Stored;
}

// Leaves the password out on purpose. ReadUsers fills u.Password with a mask and not the hash, so
// writing that field back would destroy the stored password. SetPasswordColumn is the way to
// change it.
void SetUserColumns(CRSUser& rs, const tagUserInfo& u) {
    rs.m_UserName = ZYV_FIELD(u.UserName);
    rs.m_FullName = ZYV_FIELD(u.FullName);
    rs.m_Description = ZYV_FIELD(u.Description);
    rs.m_UserGroupID = u.UserGroupID;
    rs.m_PhoneNumber = ZYV_FIELD(u.PhoneNumber);
    rs.m_Email = ZYV_FIELD(u.Email);
}

// Hashes a typed password into the row's column; the hash's text is wiped
// from the temporary afterwards.
void SetPasswordColumn(CRSUser& rs, const std::string& password) {
    std::string hash = zyv::db::HashPassword(password);
    // The column takes its own copy of the text, so this must happen before the wipe.
    rs.m_Password = hash.c_str();
    WipeSecret(hash);
}

}  // namespace

// ---- reading --------------------------------------------------------------------------

bool ReadDeviceList(CDatabase& db, std::vector<tagDeviceCameraInfo>& devices, std::vector<UINT>* gaps) {
    // The device rows, then all cameras and all models in one read each.
    struct DeviceRow {
        int DeviceID;
        CString Name;
        int ModelID;
    };
    struct CameraRow {
        int CameraNumber, CameraID;
        CString Name, Description;
    };
    struct ModelRow {
        CString ModelName;
        // The order is channels, sensor inputs, relay outputs, audio inputs, audio outputs. The
        // fill from CRSModel and the copy into the device both rely on it.
        int Counts[5];
    };
    std::vector<DeviceRow> rows;
    std::unordered_map<int, std::vector<CameraRow>> cameras;
    std::unordered_map<int, ModelRow> models;
    // Everything is gathered in local containers first, so a failed read returns false with
    // devices and gaps unchanged.
    const StoreResult read = Guard([&] {
        CRSDevice rs(&db);
        rs.m_strSort = "[DeviceID]";
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) rows.push_back({rs.m_DeviceID, rs.m_Name, rs.m_ModelID});
        rs.Close();
        // Without devices the cameras and models are not needed, and the call succeeds without
        // adding anything.
        if (rows.empty()) return StoreResult::Stored;
        CRSCamera cam(&db);
        // The order decides between cameras of one device with the same number: the later one,
        // with the higher CameraID, overwrites the earlier in the loop below.
        cam.m_strSort = "[CameraID]";
        cam.Open();
        for (; !cam.IsEOF(); cam.MoveNext())
            cameras[cam.m_DeviceID].push_back(
                {Int16(cam.m_CameraNumber), static_cast<int>(cam.m_CameraID), cam.m_Name, cam.m_Description});
        cam.Close();
        CRSModel model(&db);
        model.Open();
        for (; !model.IsEOF(); model.MoveNext())
            models.emplace(model.m_ModelID,
                           ModelRow{model.m_ModelName,
                                    {Int16(model.m_NumberOfChannels), Int16(model.m_NumberOfSensorInputs),
                                     Int16(model.m_NumberOfRelayOutputs), Int16(model.m_NumberOfAudioInputs),
                                     Int16(model.m_NumberOfAudioOutputs)}});
        model.Close();
        return StoreResult::Stored;
    });
    if (read != StoreResult::Stored) return false;
    // New entries are appended after what devices already holds, so a caller that wants a fresh
    // list passes an empty one.
    devices.reserve(devices.size() + rows.size());
    for (const DeviceRow& row : rows) {
        tagDeviceCameraInfo& d = devices.emplace_back();  // zeroed
        d.DeviceID = row.DeviceID;
        zyv::Utf8CopyToField(d.Name, row.Name);
        d.ModelID = row.ModelID;
        auto cams = cameras.find(d.DeviceID);
        if (cams == cameras.end() || cams->second.empty()) {
            // A device without cameras still stays in the list. The gap is noted only when the
            // caller passed a vector for it.
            if (gaps) gaps->push_back(301);
        } else {
            // Camera numbers outside 1 to 64 have no element and are skipped.
            for (const CameraRow& c : cams->second) {
                if (c.CameraNumber < 1 || c.CameraNumber > 64) continue;
                // Camera 1 goes to element 0 and camera 64 to element 63.
                d.CameraID[c.CameraNumber - 1] = c.CameraID;
                zyv::Utf8CopyToField(d.CameraName[c.CameraNumber - 1], c.Name);
                zyv::Utf8CopyToField(d.CameraDescription[c.CameraNumber - 1], c.Description);
            }
        }
        auto model = models.find(d.ModelID);
        if (model == models.end()) {
            // The device stays listed with all its counts at 0, so KindCount gives 0 for it and
            // its access nodes get a FlagCount of 0.
            if (gaps) gaps->push_back(305);
            continue;
        }
        zyv::Utf8CopyToField(d.ModelName, model->second.ModelName);
        d.NumberOfChannels = model->second.Counts[0];
        d.NumberOfSensorInputs = model->second.Counts[1];
        d.NumberOfRelayOutputs = model->second.Counts[2];
        d.NumberOfAudioInputs = model->second.Counts[3];
        d.NumberOfAudioOutputs = model->second.Counts[4];
    }
    return true;
}

StoreResult ReadUserGroup(CDatabase& db, int groupID, const char* name, const std::vector<tagDeviceCameraInfo>& devices,
                          tagUserGroupInfo& g) {
    return Guard([&] {
        CRSUserGroup rs(&db);
        // With a name, both ID and name must match; a null name looks the group up by ID alone.
        if (name) {
            rs.m_strFilter.Format("[UserGroupID] = %d AND [Name] = ?", groupID);
            rs.AddFilterParam(CString(name));
        } else {
            rs.m_strFilter = Filter("[UserGroupID] = %d", groupID);
        }
        rs.Open();
        if (rs.IsEOF()) return StoreResult::NotFound;
        // Done only once the row is found, so NotFound leaves g as it was. The lists have to be
        // empty here because the access reads append to them. A failure after this point leaves g
        // partly filled.
        ClearUserGroup(g);
        g.UserGroupID = rs.m_UserGroupID;
        zyv::Utf8CopyToField(g.Name, rs.m_Name);
        zyv::Utf8CopyToField(g.Description, rs.m_Description);
        zyv::Utf8CopyToField(g.AccessLevel, rs.m_AccessLevel);
        g.SetupDevice = Byte(rs.m_SetupDevice);
        g.SetupUserUserGroup = Byte(rs.m_SetupUserUserGroup);
        g.SetupSite = Byte(rs.m_SetupSite);
        g.SetupViewSet = Byte(rs.m_SetupViewSet);
        g.SetupViewRights = Byte(rs.m_SetupViewRights);
        g.SetupOptions = Byte(rs.m_SetupOptions);
        g.SetupMap = Byte(rs.m_SetupMap);
        g.SetupGoWebpage = Byte(rs.m_SetupGoWebpage);
        g.SetupLogHistory = Byte(rs.m_SetupLogHistory);
        g.FunctionImageQuality = Byte(rs.m_FunctionImageQuality);
        g.FunctionQuickRecording = Byte(rs.m_FunctionQuickRecording);
        g.FunctionSaveImage = Byte(rs.m_FunctionSaveImage);
        g.FunctionPrintImage = Byte(rs.m_FunctionPrintImage);
        zyv::Utf8CopyToField(g.Note, rs.m_Note);
        rs.Close();
        // Built once and shared by the seven reads below, which saves searching the device list
        // for each row.
        const DeviceIndex index = IndexDevices(devices);
        ReadAccess<CRSCameraAccess>(db, groupID, index, kKindCamera, g.CameraAccess);
        ReadAccess<CRSSensorInputAccess>(db, groupID, index, kKindSensorInput, g.SensorInputAccess);
        ReadAccess<CRSRelayOutputAccess>(db, groupID, index, kKindRelayOutput, g.RelayOutputAccess);
        ReadAccess<CRSAudioInAccess>(db, groupID, index, kKindAudioIn, g.AudioInAccess);
        ReadAccess<CRSAudioOutAccess>(db, groupID, index, kKindAudioOut, g.AudioOutAccess);
        ReadAccess<CRSPTZAccess>(db, groupID, index, kKindPTZ, g.PTZAccess);
        ReadHardDrives(db, groupID, index, g.HardDriveAccess);
        return StoreResult::Stored;
    });
}

// Fills just the ID and the name of each group. Call ReadUserGroup before editing one: storing
// such a short entry with UpdateUserGroup would blank its other columns and delete its access
// rows.
bool ReadUserGroups(CDatabase& db, std::vector<tagUserGroupInfo>& groups) {
    return Guard([&] {
               CRSUserGroup rs(&db);
               rs.m_strSort = "[UserGroupID]";
               rs.Open();
               for (; !rs.IsEOF(); rs.MoveNext()) {
                   tagUserGroupInfo& g = groups.emplace_back();
                   g.UserGroupID = rs.m_UserGroupID;
                   zyv::Utf8CopyToField(g.Name, rs.m_Name);
               }
               rs.Close();
               return StoreResult::Stored;
           }) == StoreResult::Stored;
}

bool ReadUsers(CDatabase& db, const std::vector<tagUserGroupInfo>& groups, std::vector<tagUserInfo>& users) {
    std::unordered_map<int, const char*> names;
    // Only the address of each name is kept, so groups must stay unchanged until the users are
    // read.
    for (const tagUserGroupInfo& g : groups) names.emplace(g.UserGroupID, g.Name);
    return Guard([&] {
               CRSUser rs(&db);
               rs.m_strSort = "[UserID]";
               rs.Open();
               for (; !rs.IsEOF(); rs.MoveNext()) {
                   tagUserInfo& u = users.emplace_back();
                   // Zeroing by bytes works as long as the record holds plain data only; a string
                   // or vector member would break it.
                   std::memset(&u, 0, sizeof u);
                   u.UserID = rs.m_UserID;
                   zyv::Utf8CopyToField(u.UserName, rs.m_UserName);
                   zyv::Utf8CopyToField(u.FullName, rs.m_FullName);
                   zyv::Utf8CopyToField(u.Description, rs.m_Description);
                   u.UserGroupID = rs.m_UserGroupID;
                   auto g = names.find(u.UserGroupID);
                   // A user whose group is not in groups is still listed, with an empty group
                   // name.
                   if (g != names.end()) zyv::Utf8CopyToField(u.UserGroupName, g->second);
                   // The stored hash stays in the row: the entry only says there is one.
                   if (!rs.m_Password.IsEmpty()) std::strcpy(u.Password, kPasswordMask);
                   zyv::Utf8CopyToField(u.PhoneNumber, rs.m_PhoneNumber);
                   zyv::Utf8CopyToField(u.Email, rs.m_Email);
               }
               rs.Close();
               return StoreResult::Stored;
           }) == StoreResult::Stored;
}

bool ReadMembers(CDatabase& db, int groupID, std::vector<tagUserGroupMemberInfo>& members) {
    return Guard([&] {
               CRSUser rs(&db);
               rs.m_strFilter = Filter("[UserGroupID] = %d", groupID);
               rs.m_strSort = "[UserID]";
               rs.Open();
               for (; !rs.IsEOF(); rs.MoveNext()) {
                   tagUserGroupMemberInfo& m = members.emplace_back();
                   std::memset(&m, 0, sizeof m);
                   m.UserID = rs.m_UserID;
                   zyv::Utf8CopyToField(m.UserName, rs.m_UserName);
                   zyv::Utf8CopyToField(m.Description, rs.m_Description);
               }
               rs.Close();
               return StoreResult::Stored;
           }) == StoreResult::Stored;
}

int FindGroupID(CDatabase& db, const char* name) {
    // The result is the group's ID, -1 when no group has the name, or -2 when the query fails, so
    // callers can tell a missing group from a failed read.
    int id = -2;
    Guard([&] {
        CRSUserGroup rs(&db);
        rs.m_strFilter = "[Name] = ?";
        rs.AddFilterParam(CString(name));
        // If several groups share the name, the one with the lowest ID is returned.
        rs.m_strSort = "[UserGroupID]";
        rs.Open();
        id = rs.IsEOF() ? -1 : static_cast<int>(rs.m_UserGroupID);
        rs.Close();
        return StoreResult::Stored;
    });
    return id;
}

NameTest TestGroupName(CDatabase& db, const char* name, int exceptID) {
    return TestName<CRSUserGroup>(db, "Name", name, exceptID);
}
NameTest TestUserName(CDatabase& db, const char* name, int exceptID) {
    return TestName<CRSUser>(db, "UserName", name, exceptID);
}

StoreResult FindUserRow(CDatabase& db, int userID, const char* name) {
    return FindRow<CRSUser>(db, "UserID", userID, "UserName", name);
}
StoreResult FindGroupRow(CDatabase& db, int groupID, const char* name) {
    return FindRow<CRSUserGroup>(db, "UserGroupID", groupID, "Name", name);
}

// ---- groups ---------------------------------------------------------------------------

StoreResult InsertUserGroup(CDatabase& db, tagUserGroupInfo& g) {
    return Guard([&] {
        CTransaction tx(db);
        CRSUserGroup rs(&db);
        // Matches no stored row, so the recordset opens empty for AddNew.
        rs.m_strFilter = "[UserGroupID] = 0";
        rs.Open();
        rs.AddNew();
        SetGroupColumns(rs, g, false);
        if (!rs.Update()) return StoreResult::Failed;
        const int id = rs.GetInsertedKey();
        rs.Close();
        if (id <= 0) return StoreResult::Failed;
        // The group row has to be stored first, because its new key goes into each access row. A
        // refused access row throws and ends the work before Commit.
        InsertAccess<CRSCameraAccess>(db, id, g.CameraAccess);
        InsertAccess<CRSSensorInputAccess>(db, id, g.SensorInputAccess);
        InsertAccess<CRSRelayOutputAccess>(db, id, g.RelayOutputAccess);
        InsertAccess<CRSAudioInAccess>(db, id, g.AudioInAccess);
        InsertAccess<CRSAudioOutAccess>(db, id, g.AudioOutAccess);
        InsertAccess<CRSPTZAccess>(db, id, g.PTZAccess);
        InsertAccess<CRSHardDriveAccess>(db, id, g.HardDriveAccess);
        tx.Commit();
        // Set after the commit, so a failed insert does not leave the record with the key of a row
        // that was not kept.
        g.UserGroupID = id;
        // The row was stored without a note, and the record is brought in line with it.
        g.Note[0] = 0;
        return StoreResult::Stored;
    });
}

StoreResult UpdateUserGroup(CDatabase& db, tagUserGroupInfo& g) {
    // The keys the nodes take are kept only when the whole group is stored.
    tagUserGroupInfo work = g;
    const StoreResult r = Guard([&] {
        CTransaction tx(db);
        CRSUserGroup rs(&db);
        rs.m_strFilter = Filter("[UserGroupID] = %d", work.UserGroupID);
        rs.Open();
        // Leaves before the access tables are touched, so no rights are written for a group that
        // does not exist.
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            SetGroupColumns(rs, work, true);
            rs.Update();  // false only when nothing changed; refusals throw
        }
        rs.Close();
        const int id = work.UserGroupID;
        // These calls delete, rewrite and add rows and put the keys of rewritten rows into work.
        // All of them share the transaction with the group row, so group and rights change
        // together.
        WriteAccess<CRSCameraAccess>(db, id, work.CameraAccess);
        WriteAccess<CRSSensorInputAccess>(db, id, work.SensorInputAccess);
        WriteAccess<CRSRelayOutputAccess>(db, id, work.RelayOutputAccess);
        WriteAccess<CRSAudioInAccess>(db, id, work.AudioInAccess);
        WriteAccess<CRSAudioOutAccess>(db, id, work.AudioOutAccess);
        WriteAccess<CRSPTZAccess>(db, id, work.PTZAccess);
        WriteAccess<CRSHardDriveAccess>(db, id, work.HardDriveAccess);
        tx.Commit();
        return StoreResult::Stored;
    });
    if (r == StoreResult::Stored) g = std::move(work);
    return r;
}

StoreResult DeleteUserGroup(CDatabase& db, int groupID, const char* name) {
    // The access rows below are deleted by ID alone, so ID and name are checked together first. A
    // wrong name ends here, before any rights are removed.
    const StoreResult found = FindGroupRow(db, groupID, name);
    if (found != StoreResult::Stored) return found;
    return Guard([&] {
        CTransaction tx(db);
        // The access rows go before the group row, so at no step do they refer to a group that is
        // already gone.
        DeleteAccessOfGroup<CRSCameraAccess>(db, groupID);
        DeleteAccessOfGroup<CRSSensorInputAccess>(db, groupID);
        DeleteAccessOfGroup<CRSRelayOutputAccess>(db, groupID);
        DeleteAccessOfGroup<CRSAudioInAccess>(db, groupID);
        DeleteAccessOfGroup<CRSAudioOutAccess>(db, groupID);
        DeleteAccessOfGroup<CRSPTZAccess>(db, groupID);
        DeleteAccessOfGroup<CRSHardDriveAccess>(db, groupID);
        const StoreResult r = DeleteRows<CRSUserGroup>(db, "UserGroupID", groupID, "Name", name);
        // If the group row vanished after the first check, DeleteRows gives NotFound, and the
        // access deletions above are not committed.
        if (r == StoreResult::Stored) tx.Commit();
        return r;
    });
}

// ---- users ----------------------------------------------------------------------------

StoreResult InsertUser(CDatabase& db, tagUserInfo& u, const std::string& password, const char* scheduleName) {
    return Guard([&] {
        CTransaction tx(db);
        CRSUser rs(&db);
        rs.m_strFilter = "[UserID] = 0";
        rs.Open();
        rs.AddNew();
        SetUserColumns(rs, u);
        SetPasswordColumn(rs, password);
        rs.m_Note = "";
        if (!rs.Update()) return StoreResult::Failed;
        // The three inserts depend on each other: the user's key goes into the schedule row, and
        // the schedule's key into the seven day rows. Each key must be positive before the next
        // step uses it.
        const int userID = rs.GetInsertedKey();
        rs.Close();
        if (userID <= 0) return StoreResult::Failed;
        CRSWorkingHours wh(&db);
        wh.m_strFilter = "[WorkingHoursID] = 0";
        wh.Open();
        wh.AddNew();
        wh.m_UserID = userID;
        wh.m_Name = scheduleName;
        wh.m_Description = "";
        if (!wh.Update()) return StoreResult::Failed;
        const int scheduleID = wh.GetInsertedKey();
        wh.Close();
        if (scheduleID <= 0) return StoreResult::Failed;
        CRSSubWorkingHours days(&db);
        days.m_strFilter = "[SubWorkingHoursID] = 0";
        days.Open();
        // Days 1 (Sunday) to 7 (Saturday), each the whole day: 0:00 to 24:00,
        // as the schedule editor stores a whole day.
        const size_t added = days.AddRows(7, [&](size_t i) {
            days.m_WorkingHoursID = scheduleID;
            days.m_FormDayOfWeek = static_cast<int>(i) + 1;
            days.m_FromHour = 0;
            days.m_FromMinute = 0;
            // Each entry starts and ends on the same day: i = 0 runs from day 1, 0:00 to day 1,
            // 24:00, and i = 6 does the same for day 7.
            days.m_ToDayOfWeek = static_cast<int>(i) + 1;
            days.m_ToHour = 24;
            days.m_ToMinute = 0;
        });
        days.Close();
        // With fewer than seven days the whole insert is given up, so no user is stored with an
        // incomplete schedule.
        if (added != 7) return StoreResult::Failed;
        tx.Commit();
        u.UserID = userID;
        return StoreResult::Stored;
    });
}

StoreResult UpdateUser(CDatabase& db, const tagUserInfo& u, const std::string* newPassword) {
    return Guard([&] {
        CTransaction tx(db);
        CRSUser rs(&db);
        rs.m_strFilter = Filter("[UserID] = %d", u.UserID);
        rs.Open();
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            SetUserColumns(rs, u);
            // A null pointer means that the password is not being changed, and the stored hash
            // stays.
            if (newPassword) SetPasswordColumn(rs, *newPassword);
            rs.Update();  // false only when nothing changed; refusals throw
        }
        rs.Close();
        tx.Commit();
        return StoreResult::Stored;
    });
}

StoreResult DeleteUser(CDatabase& db, int userID, const char* name) {
    return Guard([&] {
        CTransaction tx(db);
        // The row must match both ID and name. NotFound is handed on without a commit.
        const StoreResult r = DeleteRows<CRSUser>(db, "UserID", userID, "UserName", name);
        if (r == StoreResult::Stored) tx.Commit();
        return r;
    });
}

PasswordCheck CheckPassword(CDatabase& db, int userID, const std::string& typed) {
    // Stays Failed when the database cannot be read, so that a failed query is not reported as a
    // wrong password. The answer travels through this variable, and Guard's own result is not
    // used.
    PasswordCheck result = PasswordCheck::Failed;
    Guard([&] {
        CRSUser rs(&db);
        rs.m_strFilter = Filter("[UserID] = %d", userID);
        rs.Open();
        if (rs.IsEOF()) {
            result = PasswordCheck::NotFound;
        } else {
            std::string stored = rs.m_Password.GetString();
            result = zyv::db::VerifyPassword(stored, typed) ? PasswordCheck::Match : PasswordCheck::Mismatch;
            // Clears the local copy of the hash as soon as it has been compared.
            WipeSecret(stored);
        }
        rs.Close();
        return StoreResult::Stored;
    });
    return result;
}

// Replaces the hash and no other column. The old password is not asked for here, so a caller that
// requires it runs CheckPassword first.
StoreResult SetPassword(CDatabase& db, int userID, const std::string& password) {
    return Guard([&] {
        CTransaction tx(db);
        CRSUser rs(&db);
        rs.m_strFilter = Filter("[UserID] = %d", userID);
        rs.Open();
        if (rs.IsEOF()) return StoreResult::NotFound;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            SetPasswordColumn(rs, password);
            rs.Update();
        }
        rs.Close();
        tx.Commit();
        return StoreResult::Stored;
    });
}

}  // namespace admin
