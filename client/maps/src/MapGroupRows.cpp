// Reading and writing map groups and layers.
#include "maps/MapGroupRows.h"

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <mappicture/MapImageRows.h>
#include <win/utf8text.h>

#include <string>
#include <thread>

namespace mapstore {

namespace {

// Gives "[column] = id", so Filter("MapGroupID", 7) yields "[MapGroupID] = 7". The CString takes
// its copy before the temporary std::string goes, so the pointer from c_str() does not outlive its
// text.
CString Filter(const char* column, LONG id) {
    return (std::string("[") + column + "] = " + std::to_string(id)).c_str();
}

// RS picks the table, the filter picks the rows. A filter that matches nothing leaves the loop at
// once and deletes nothing.
template <class RS>
bool DeleteAll(CDatabase* db, const CString& filter) {
    return clientdb::UseRecordset<RS>(db, filter, nullptr, [](RS& rs) {
        // Delete does not move the cursor, so MoveNext has to step off the deleted record before
        // the next round.
        for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    });
}

}  // namespace

// Reads the groups one user has in one user group, in key order. The caller's vector is replaced,
// never appended to, and is empty when the read fails.
bool LoadMapGroups(CDatabase* db, LONG userGroupId, LONG userId, std::vector<tagMapGroupInfo>& groups) {
    groups.clear();
    const std::string filter =
        "[UserGroupID] = " + std::to_string(userGroupId) + " AND [UserID] = " + std::to_string(userId);
    const bool read = clientdb::UseRecordset<CRSMapGroup>(db, filter.c_str(), "[MapGroupID]", [&](CRSMapGroup& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagMapGroupInfo g;
            g.UserID = rs.m_UserID;
            g.UserGroupID = rs.m_UserGroupID;
            g.MapGroupID = rs.m_MapGroupID;
            zyv::Utf8CopyToField(g.Name, rs.m_Name.GetString());
            zyv::Utf8CopyToField(g.Description, rs.m_Description.GetString());
            g.LayerCount = rs.m_LayerCount;
            // Marks the entry as one that has a row in the database; entries made in memory start
            // with 0.
            g.Stored = 1;
            groups.push_back(g);
            std::this_thread::yield();
        }
    });
    // A read can fail after some rows were pushed; a partial list must not pass for the whole one.
    if (!read) groups.clear();
    return read;
}

// The filter comes from the caller, so this serves a single group as well as other selections.
// Like LoadMapGroups it empties the vector first and again on failure.
bool LoadMapGroupLayers(CDatabase* db, const CString& filter, std::vector<tagMapGroupLayerInfo>& layers) {
    layers.clear();
    const bool read = clientdb::UseRecordset<CRSMapGroupLayer>(db, filter, "[MapGroupLayerID]", [&](CRSMapGroupLayer& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagMapGroupLayerInfo l;
            l.MapGroupLayerID = rs.m_MapGroupLayerID;
            l.MapGroupID = rs.m_MapGroupID;
            zyv::Utf8CopyToField(l.Name, rs.m_Name.GetString());
            zyv::Utf8CopyToField(l.Description, rs.m_Description.GetString());
            l.LayerNumber = rs.m_LayerNumber;
            l.LastLayer = rs.m_LastLayer ? 1 : 0;
            l.LayoutSize = rs.m_LayoutSize;
            l.Stored = 1;
            layers.push_back(l);
            std::this_thread::yield();
        }
    });
    if (!read) layers.clear();
    return read;
}

bool LoadGroupLayers(CDatabase* db, LONG mapGroupId, std::vector<tagMapGroupLayerInfo>& layers) {
    return LoadMapGroupLayers(db, Filter("MapGroupID", mapGroupId), layers);
}

// Adds the group row first, because the layers need its key, and returns that key, or 0 when the
// group could not be added.
LONG InsertMapGroupWithLayers(CDatabase* db, LONG userGroupId, LONG userId, const tagMapGroupInfo& group,
                              const std::vector<tagMapGroupLayerInfo>& layers) {
    LONG id = 0;
    // Key 0 stands for "no row" here, so this filter opens the recordset just for adding, without
    // reading the existing groups.
    if (!clientdb::UseRecordset<CRSMapGroup>(db, Filter("MapGroupID", 0), nullptr, [&](CRSMapGroup& rs) {
            rs.AddNew();
            rs.m_UserID = userId;
            rs.m_UserGroupID = userGroupId;
            rs.m_Name = group.Name;
            rs.m_Description = group.Description;
            rs.m_LayerCount = group.LayerCount;
            rs.Update();
            // The key exists only once Update has written the row.
            id = rs.GetInsertedKey();
        }) ||
        id == 0)
        return 0;
    clientdb::UseRecordset<CRSMapGroupLayer>(db, Filter("MapGroupLayerID", 0), nullptr, [&](CRSMapGroupLayer& rs) {
        for (const tagMapGroupLayerInfo& l : layers) {
            rs.AddNew();
            // The layers get the key of the new group; the MapGroupID they carry in memory is
            // ignored.
            rs.m_MapGroupID = id;
            rs.m_Name = l.Name;
            rs.m_Description = l.Description;
            rs.m_LayerNumber = l.LayerNumber;
            rs.m_LastLayer = l.LastLayer != 0;
            rs.m_LayoutSize = l.LayoutSize;
            rs.Update();
        }
    });
    return id;
}

// Updates rows that exist already: name, description and layer count of the group, but just the
// two texts of each layer. Layer number, last-layer flag and layout size keep their stored values.
// A missing group returns false before a layer is touched.
bool RewriteMapGroup(CDatabase* db, const tagMapGroupInfo& group, const std::vector<tagMapGroupLayerInfo>& layers) {
    bool found = false;
    if (!clientdb::UseRecordset<CRSMapGroup>(db, Filter("MapGroupID", group.MapGroupID), nullptr, [&](CRSMapGroup& rs) {
            if (rs.IsEOF()) return;
            found = true;
            rs.Edit();
            rs.m_Name = group.Name;
            rs.m_Description = group.Description;
            rs.m_LayerCount = group.LayerCount;
            rs.Update();
        }) ||
        !found)
        return false;
    bool ok = true;
    for (const tagMapGroupLayerInfo& l : layers) {
        // The call stands left of "&& ok", so the remaining layers are still written after one has
        // failed, while the failure stays in the result.
        ok = clientdb::UseRecordset<CRSMapGroupLayer>(db, Filter("MapGroupLayerID", l.MapGroupLayerID), nullptr,
                                                      [&](CRSMapGroupLayer& rs) {
                                                          // A layer without a row is passed over here; it is
                                                          // not added.
                                                          if (rs.IsEOF()) return;
                                                          rs.Edit();
                                                          rs.m_Name = l.Name;
                                                          rs.m_Description = l.Description;
                                                          rs.Update();
                                                      }) &&
             ok;
    }
    return ok;
}

// Works from the leaves up: images, placed components, layers and last the group row. A failed
// step that returns early leaves the group row in place, so the existence check still finds it
// when the delete is called again.
bool DeleteMapGroupRows(CDatabase* db, LONG mapGroupId) {
    bool exists = false;
    if (!clientdb::UseRecordset<CRSMapGroup>(db, Filter("MapGroupID", mapGroupId), nullptr,
                                             [&](CRSMapGroup& rs) { exists = !rs.IsEOF(); }) ||
        !exists)
        return false;
    std::vector<tagMapGroupLayerInfo> layers;
    if (!LoadGroupLayers(db, mapGroupId, layers)) return false;
    for (const tagMapGroupLayerInfo& l : layers) {
        std::vector<tagMapImageInfo> images;
        if (!mappicture::LoadImageRows(db, Filter("MapGroupLayerID", l.MapGroupLayerID), images)) return false;
        for (const tagMapImageInfo& image : images) mappicture::DeleteImageRows(db, image.MapImageID);
        // Rows with a screen out of range are not loaded; they go all the same.
        if (!DeleteAll<CRSMapImage>(db, Filter("MapGroupLayerID", l.MapGroupLayerID))) return false;
    }
    // Places left in the group (their picture gone already) and their components.
    std::vector<LONG> places;
    // The keys are collected first, so that no row is deleted while this recordset is still being
    // walked.
    clientdb::UseRecordset<CRSMapComponents>(db, Filter("MapGroupID", mapGroupId), nullptr, [&](CRSMapComponents& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) places.push_back(rs.m_MapComponentsID);
    });
    for (LONG place : places) {
        const CString f = Filter("MapComponentsID", place);
        // Devices and links refer to their place by MapComponentsID and so go before it; the first
        // failure stops the chain.
        if (!DeleteAll<CRSSubMapComponentsDevice>(db, f) || !DeleteAll<CRSSubMapComponentsLink>(db, f) ||
            !DeleteAll<CRSMapComponents>(db, f))
            return false;
    }
    // The group row goes only if its layers are gone.
    return DeleteAll<CRSMapGroupLayer>(db, Filter("MapGroupID", mapGroupId)) &&
           DeleteAll<CRSMapGroup>(db, Filter("MapGroupID", mapGroupId));
}

}  // namespace mapstore
