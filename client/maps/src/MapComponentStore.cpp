// Reading and writing the placed components.
#include "maps/MapComponentStore.h"

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <win/utf8text.h>

#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace mapstore {

namespace {

// Gives, for example, "[UserID] = 12". The column name goes in as it is, so it should come from a
// constant in the code.
CString Filter(const char* column, LONG id) {
    return (std::string("[") + column + "] = " + std::to_string(id)).c_str();
}

// The ids of the user's places, read in one pass.
bool OwnPlaces(CDatabase* db, LONG userId, std::unordered_set<LONG>& own) {
    // A false result means the read failed, which is different from a user without places, who
    // gets true and an empty set.
    return clientdb::UseRecordset<CRSMapComponents>(db, Filter("UserID", userId), nullptr, [&](CRSMapComponents& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) own.insert(rs.m_MapComponentsID);
    });
}

// Shared by insert and update. The row's own SubMapComponentsDeviceID is left out on purpose of
// both uses: a new row has none to give yet, and an update must not change the key it was found
// by.
void ToRow(const tagMapDeviceComponentInfo& e, CRSSubMapComponentsDevice& rs) {
    rs.m_MapComponentsID = e.MapComponentsID;
    rs.m_Abbreviation = e.Abbreviation;
    rs.m_PositionX = e.PositionX;
    rs.m_PositionY = e.PositionY;
    rs.m_Rotate = e.Rotate;
    rs.m_DeviceID = e.DeviceID;
    rs.m_DeviceName = e.DeviceName;
    rs.m_ComponentsType = e.ComponentsType;
    rs.m_ComponentsID = e.ComponentsID;
    rs.m_ComponentsNumber = e.ComponentsNumber;
    rs.m_ComponentsName = e.ComponentsName;
    rs.m_ComponentsNumber2 = e.ComponentsNumber2;
}

// Picks the entries that exist in the database and were edited since; new ones belong to the
// insert functions. The map points into the vector, so the vector must not change while the map is
// in use. If an id occurs twice, the first entry wins.
template <class Entry>
std::unordered_map<LONG, const Entry*> ChangedById(const std::vector<Entry>& entries, LONG Entry::*id) {
    std::unordered_map<LONG, const Entry*> byId;
    for (const Entry& e : entries)
        if (e.Stored == 1 && e.Changed == 1) byId.emplace(e.*id, &e);
    return byId;
}

// True only if the recordset could be used and at least one row was deleted, so an id that is not
// there gives false, just like a failed access.
template <class RS>
bool DeleteRows(CDatabase* db, const CString& filter) {
    bool found = false;
    const bool used = clientdb::UseRecordset<RS>(db, filter, nullptr, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Delete();
            found = true;
        }
    });
    return used && found;
}

}  // namespace

bool LoadMapComponents(CDatabase* db, std::vector<tagMapComponentsInfo>& places) {
    places.clear();
    const bool read = clientdb::UseRecordset<CRSMapComponents>(db, "", "[MapComponentsID]", [&](CRSMapComponents& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagMapComponentsInfo e;
            e.MapComponentsID = rs.m_MapComponentsID;
            e.UserID = rs.m_UserID;
            e.MapGroupID = rs.m_MapGroupID;
            e.MapGroupLayerID = rs.m_MapGroupLayerID;
            e.MapGroupLayerNumber = rs.m_MapGroupLayerNumber;
            e.MapImageID = rs.m_MapImageID;
            // Marks the entry as a database row, so the insert and remap functions pass over it.
            e.Stored = 1;
            places.push_back(e);
        }
    });
    // Rows read before a failure are thrown away; the caller gets the full list or an empty one.
    if (!read) places.clear();
    return read;
}

// First collects the ids of the user's places, then goes through the whole device table and keeps
// the rows on those places that the viewer may see. If the first read fails, the second is not
// tried.
bool LoadDeviceComponents(CDatabase* db, const tagMapViewer& viewer, std::vector<tagMapDeviceComponentInfo>& devices) {
    devices.clear();
    std::unordered_set<LONG> own;
    const bool read =
        OwnPlaces(db, viewer.UserID, own) &&
        clientdb::UseRecordset<CRSSubMapComponentsDevice>(db, "", "[SubMapComponentsDeviceID]", [&](CRSSubMapComponentsDevice& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // Both tests must hold: the place belongs to the user, and the access lists let
                // the component through. ComponentsNumber2 is the channel here, so it counts from
                // 1.
                if (own.count(rs.m_MapComponentsID) &&
                    IsMapComponentVisible(viewer.UserGroupID, rs.m_ComponentsType, rs.m_DeviceID,
                                          rs.m_ComponentsNumber2, viewer.access)) {
                    tagMapDeviceComponentInfo e;
                    e.SubMapComponentsDeviceID = rs.m_SubMapComponentsDeviceID;
                    e.MapComponentsID = rs.m_MapComponentsID;
                    zyv::Utf8CopyToField(e.Abbreviation, rs.m_Abbreviation.GetString());
                    e.PositionX = rs.m_PositionX;
                    e.PositionY = rs.m_PositionY;
                    e.Rotate = rs.m_Rotate;
                    e.DeviceID = rs.m_DeviceID;
                    zyv::Utf8CopyToField(e.DeviceName, rs.m_DeviceName.GetString());
                    e.ComponentsType = rs.m_ComponentsType;
                    e.ComponentsID = rs.m_ComponentsID;
                    e.ComponentsNumber = rs.m_ComponentsNumber;
                    zyv::Utf8CopyToField(e.ComponentsName, rs.m_ComponentsName.GetString());
                    e.ComponentsNumber2 = rs.m_ComponentsNumber2;
                    e.Stored = 1;
                    devices.push_back(e);
                }
                // Runs for skipped rows too, so a long table gives other threads a chance whatever
                // the filter lets through.
                std::this_thread::yield();
            }
        });
    if (!read) devices.clear();
    return read;
}

// Works like LoadDeviceComponents, but links are filtered by ownership of the place alone; the
// viewer's group and access lists play no part.
bool LoadLinkComponents(CDatabase* db, const tagMapViewer& viewer, std::vector<tagMapLinkComponentInfo>& links) {
    links.clear();
    std::unordered_set<LONG> own;
    const bool read =
        OwnPlaces(db, viewer.UserID, own) &&
        clientdb::UseRecordset<CRSSubMapComponentsLink>(db, "", "[SubMapComponentsLinkID]", [&](CRSSubMapComponentsLink& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (!own.count(rs.m_MapComponentsID)) continue;
                tagMapLinkComponentInfo e;
                e.SubMapComponentsLinkID = rs.m_SubMapComponentsLinkID;
                e.MapComponentsID = rs.m_MapComponentsID;
                zyv::Utf8CopyToField(e.Name, rs.m_Name.GetString());
                zyv::Utf8CopyToField(e.Abbreviation, rs.m_Abbreviation.GetString());
                e.PositionX = rs.m_PositionX;
                e.PositionY = rs.m_PositionY;
                e.SpotChildMapGroupID = rs.m_SpotChildMapGroupID;
                e.SpotChildMapGroupLayerID = rs.m_SpotChildMapGroupLayerID;
                e.SpotChildMapGroupLayerNumber = rs.m_SpotChildMapGroupLayerNumber;
                e.SpotChildMapImageID = rs.m_SpotChildMapImageID;
                e.SpotParentMapGroupID = rs.m_SpotParentMapGroupID;
                e.SpotParentMapGroupLayerID = rs.m_SpotParentMapGroupLayerID;
                e.SpotParentMapGroupLayerNumber = rs.m_SpotParentMapGroupLayerNumber;
                e.SpotParentMapImageID = rs.m_SpotParentMapImageID;
                e.Stored = 1;
                links.push_back(e);
            }
        });
    if (!read) links.clear();
    return read;
}

// A place that does not exist or a failed read also gives false, so a caller cannot tell these
// from a place of another user.
bool IsOwnMapComponents(CDatabase* db, LONG userId, LONG mapComponentsId) {
    bool own = false;
    clientdb::UseRecordset<CRSMapComponents>(db, Filter("MapComponentsID", mapComponentsId), nullptr,
                                             [&](CRSMapComponents& rs) {
                                                 for (; !rs.IsEOF() && !own; rs.MoveNext())
                                                     own = rs.m_UserID == userId;
                                             });
    return own;
}

// Looks a place up by its contents, not its id: all five columns must match. If several rows do,
// the lowest id is returned; with no match or a failed read it is -1.
LONG FindMapComponentsId(CDatabase* db, const tagMapComponentsInfo& p) {
    const std::string filter = "[UserID] = " + std::to_string(p.UserID) + " AND [MapGroupID] = " +
                               std::to_string(p.MapGroupID) + " AND [MapGroupLayerID] = " +
                               std::to_string(p.MapGroupLayerID) + " AND [MapGroupLayerNumber] = " +
                               std::to_string(p.MapGroupLayerNumber) + " AND [MapImageID] = " +
                               std::to_string(p.MapImageID);
    LONG id = -1;
    clientdb::UseRecordset<CRSMapComponents>(db, filter.c_str(), "[MapComponentsID]", [&](CRSMapComponents& rs) {
        if (!rs.IsEOF()) id = rs.m_MapComponentsID;
    });
    return id;
}

// The provisional id of an entry is not written, and the list is not changed.
// RemapNewMapComponentsIds has to run afterwards to learn the ids the rows really have.
bool InsertNewMapComponents(CDatabase* db, const std::vector<tagMapComponentsInfo>& places) {
    return clientdb::UseRecordset<CRSMapComponents>(db, "", nullptr, [&](CRSMapComponents& rs) {
        for (const tagMapComponentsInfo& e : places) {
            if (e.Stored) continue;
            rs.AddNew();
            rs.m_UserID = e.UserID;
            rs.m_MapGroupID = e.MapGroupID;
            rs.m_MapGroupLayerID = e.MapGroupLayerID;
            rs.m_MapGroupLayerNumber = e.MapGroupLayerNumber;
            rs.m_MapImageID = e.MapImageID;
            rs.Update();
        }
    });
}

// Belongs between inserting the places and inserting their devices and links, which would
// otherwise be written with provisional ids. If a new place carries 8 and its row is found under
// 21, its new devices and links change from 8 to 21.
void RemapNewMapComponentsIds(CDatabase* db, std::vector<tagMapComponentsInfo>& places,
                              std::vector<tagMapDeviceComponentInfo>& devices,
                              std::vector<tagMapLinkComponentInfo>& links) {
    for (tagMapComponentsInfo& p : places) {
        if (p.Stored) continue;
        const LONG found = FindMapComponentsId(db, p);
        // A place without a row keeps its provisional id, and so do its components.
        if (found == -1) continue;
        for (tagMapDeviceComponentInfo& d : devices)
            if (!d.Stored && d.MapComponentsID == p.MapComponentsID) d.MapComponentsID = found;
        for (tagMapLinkComponentInfo& l : links)
            if (!l.Stored && l.MapComponentsID == p.MapComponentsID) l.MapComponentsID = found;
        // This comes last because both loops above compare with the old id. Stored is not touched,
        // so the place still counts as new.
        p.MapComponentsID = found;
    }
}

// Writes MapComponentsID as it stands in each entry, so the ids must have been remapped before.
bool InsertNewDeviceComponents(CDatabase* db, const std::vector<tagMapDeviceComponentInfo>& devices) {
    return clientdb::UseRecordset<CRSSubMapComponentsDevice>(db, "", nullptr, [&](CRSSubMapComponentsDevice& rs) {
        for (const tagMapDeviceComponentInfo& e : devices) {
            if (e.Stored) continue;
            // AddNew begins an empty row, so the fields are filled after it and before Update
            // writes them.
            rs.AddNew();
            ToRow(e, rs);
            rs.Update();
        }
    });
}

// Goes through the table once and looks each row up among the changed entries, instead of one
// query per entry. An entry whose row has since been deleted is passed over and does not make the
// result false.
bool UpdateChangedDeviceComponents(CDatabase* db, const std::vector<tagMapDeviceComponentInfo>& devices) {
    const auto changed = ChangedById(devices, &tagMapDeviceComponentInfo::SubMapComponentsDeviceID);
    // With nothing to change the table is not read, but a missing database still counts as a
    // failure.
    if (changed.empty()) return db != nullptr;
    return clientdb::UseRecordset<CRSSubMapComponentsDevice>(db, "", nullptr, [&](CRSSubMapComponentsDevice& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const auto it = changed.find(rs.m_SubMapComponentsDeviceID);
            if (it == changed.end()) continue;
            // Edit has to come before the fields are set, since Update writes what changed after
            // it.
            rs.Edit();
            ToRow(*it->second, rs);
            rs.Update();
            std::this_thread::yield();
        }
    });
}

// As with the devices, new links need their final MapComponentsID first. The spot fields are
// copied without being remapped or checked.
bool InsertNewLinkComponents(CDatabase* db, const std::vector<tagMapLinkComponentInfo>& links) {
    return clientdb::UseRecordset<CRSSubMapComponentsLink>(db, "", nullptr, [&](CRSSubMapComponentsLink& rs) {
        for (const tagMapLinkComponentInfo& e : links) {
            if (e.Stored) continue;
            rs.AddNew();
            rs.m_MapComponentsID = e.MapComponentsID;
            rs.m_Name = e.Name;
            rs.m_Abbreviation = e.Abbreviation;
            rs.m_PositionX = e.PositionX;
            rs.m_PositionY = e.PositionY;
            rs.m_SpotChildMapGroupID = e.SpotChildMapGroupID;
            rs.m_SpotChildMapGroupLayerID = e.SpotChildMapGroupLayerID;
            rs.m_SpotChildMapGroupLayerNumber = e.SpotChildMapGroupLayerNumber;
            rs.m_SpotChildMapImageID = e.SpotChildMapImageID;
            rs.m_SpotParentMapGroupID = e.SpotParentMapGroupID;
            rs.m_SpotParentMapGroupLayerID = e.SpotParentMapGroupLayerID;
            rs.m_SpotParentMapGroupLayerNumber = e.SpotParentMapGroupLayerNumber;
            rs.m_SpotParentMapImageID = e.SpotParentMapImageID;
            rs.Update();
        }
    });
}

// Only the place and the position are written back. A changed name, abbreviation or spot target in
// the entry does not reach the row.
bool UpdateChangedLinkComponents(CDatabase* db, const std::vector<tagMapLinkComponentInfo>& links) {
    const auto changed = ChangedById(links, &tagMapLinkComponentInfo::SubMapComponentsLinkID);
    if (changed.empty()) return db != nullptr;
    return clientdb::UseRecordset<CRSSubMapComponentsLink>(db, "", nullptr, [&](CRSSubMapComponentsLink& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const auto it = changed.find(rs.m_SubMapComponentsLinkID);
            if (it == changed.end()) continue;
            rs.Edit();
            rs.m_MapComponentsID = it->second->MapComponentsID;
            rs.m_PositionX = it->second->PositionX;
            rs.m_PositionY = it->second->PositionY;
            rs.Update();
            std::this_thread::yield();
        }
    });
}

// The id is that of the component's own row, not of its place; false also means that no such row
// was found.
bool DeleteDeviceComponentRows(CDatabase* db, LONG id) {
    return DeleteRows<CRSSubMapComponentsDevice>(db, Filter("SubMapComponentsDeviceID", id));
}

bool DeleteLinkComponentRows(CDatabase* db, LONG id) {
    return DeleteRows<CRSSubMapComponentsLink>(db, Filter("SubMapComponentsLinkID", id));
}

// The name is empty if there is no such picture or the read failed.
CString GetMapImageName(CDatabase* db, LONG mapImageId) {
    CString name;
    clientdb::UseRecordset<CRSMapImage>(db, Filter("MapImageID", mapImageId), nullptr, [&](CRSMapImage& rs) {
        if (!rs.IsEOF()) name = rs.m_Name;
    });
    return name;
}

}  // namespace mapstore
