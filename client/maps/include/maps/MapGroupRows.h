// Map groups and their layers: the entries of the map model and their rows
// in MapGroup and MapGroupLayer.
#pragma once

#include <db/afxdb.h>
#include <mfc/cstring.h>

#include <vector>

struct tagMapGroupInfo {
    LONG UserID = 0;
    LONG UserGroupID = 0;
    LONG MapGroupID = 0;
    char Name[256] = {};
    char Description[256] = {};
    int LayerCount = 0;  // 1 to 16
    int Stored = 0;
    int Changed = 0;
};

struct tagMapGroupLayerInfo {
    LONG MapGroupLayerID = 0;
    LONG MapGroupID = 0;
    char Name[256] = {};
    char Description[256] = {};
    int LayerNumber = 0;  // 1 to the group's LayerCount
    unsigned char LastLayer = 0;
    int LayoutSize = 0;  // n of the n x n screens, 1 to 8
    int Stored = 0;
    int Changed = 0;
};

namespace mapstore {

// The groups of one user within the user group, by MapGroupID; the list is
// emptied first (and left empty when the table cannot be read).
bool LoadMapGroups(CDatabase* db, LONG userGroupId, LONG userId, std::vector<tagMapGroupInfo>& groups);
// The layers matching the filter (all of them when it is empty), by
// MapGroupLayerID.
bool LoadMapGroupLayers(CDatabase* db, const CString& filter, std::vector<tagMapGroupLayerInfo>& layers);
bool LoadGroupLayers(CDatabase* db, LONG mapGroupId, std::vector<tagMapGroupLayerInfo>& layers);

// Stores a new group with its layers: the group row under the given owner,
// then each layer under the MapGroupID this insert was given. The id, or 0
// when nothing was stored.
LONG InsertMapGroupWithLayers(CDatabase* db, LONG userGroupId, LONG userId, const tagMapGroupInfo& group,
                              const std::vector<tagMapGroupLayerInfo>& layers);

// Renames a group: its row's Name, Description and LayerCount, and the Name
// and Description of each of its layer rows from the entries (matched by
// MapGroupLayerID). False when the group row is missing.
bool RewriteMapGroup(CDatabase* db, const tagMapGroupInfo& group, const std::vector<tagMapGroupLayerInfo>& layers);

// Deletes the group row, its layers, their pictures and every component
// placed in the group. False when there is no group row.
bool DeleteMapGroupRows(CDatabase* db, LONG mapGroupId);

}  // namespace mapstore
