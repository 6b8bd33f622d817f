// The components placed on map pictures and how they are read from and
// written to the MapComponents, SubMapComponentsDevice and
// SubMapComponentsLink tables.
#pragma once

#include <db/afxdb.h>
#include <mfc/cstring.h>

#include <vector>

#include "maps/MapComponentRights.h"

// One user's place on one map picture of one layer.
struct tagMapComponentsInfo {
    LONG MapComponentsID = 0;  // provisional (from NewProvisionalMapComponentsId) until stored
    LONG UserID = 0;
    LONG MapGroupID = 0;
    LONG MapGroupLayerID = 0;
    int MapGroupLayerNumber = 0;
    LONG MapImageID = 0;
    int Stored = 0;
    int Changed = 0;
};

// A camera (type 1), sensor input (2), relay output (3) or audio input (4)
// of a device placed on a picture. Positions are percent of the canvas.
struct tagMapDeviceComponentInfo {
    LONG SubMapComponentsDeviceID = 0;  // known once stored
    LONG MapComponentsID = 0;
    char Abbreviation[256] = {};
    int PositionX = 0;
    int PositionY = 0;
    int Rotate = 0;  // 0 to 7, 45 degrees clockwise from pointing right
    LONG DeviceID = 0;
    char DeviceName[256] = {};
    int ComponentsType = 0;
    LONG ComponentsID = 0;  // a camera's CameraID, else 0
    int ComponentsNumber = 0;
    char ComponentsName[256] = {};
    int ComponentsNumber2 = 0;  // the 1-based channel on the device
    int Alarm = 0;
    int Stored = 0;
    int Changed = 0;
};

// A linking spot that opens a picture of the next layer.
struct tagMapLinkComponentInfo {
    LONG SubMapComponentsLinkID = 0;  // known once stored
    LONG MapComponentsID = 0;
    char Name[256] = {};  // at most 255 bytes, as the column holds
    char Abbreviation[256] = {};
    int PositionX = 0;
    int PositionY = 0;
    LONG SpotChildMapGroupID = 0;
    LONG SpotChildMapGroupLayerID = 0;
    int SpotChildMapGroupLayerNumber = 0;
    LONG SpotChildMapImageID = 0;
    LONG SpotParentMapGroupID = -1;
    LONG SpotParentMapGroupLayerID = -1;
    int SpotParentMapGroupLayerNumber = -1;
    LONG SpotParentMapImageID = -1;
    int Alarm = 0;
    int Stored = 0;
    int Changed = 0;
};

namespace mapstore {

// Whose view the loads apply: the user's own places only, and outside group
// 1 only the channels the group's access lists allow.
struct tagMapViewer {
    LONG UserID;
    int UserGroupID;
    tagMapComponentAccessLists access;
};

// Each load empties its list first and appends the rows read, stored 1,
// changed 0, alarm marks clear; each reads its table once (the viewer's own
// places are read once before). False when a table cannot be read; the list
// is left empty then.
bool LoadMapComponents(CDatabase* db, std::vector<tagMapComponentsInfo>& places);
bool LoadDeviceComponents(CDatabase* db, const tagMapViewer& viewer, std::vector<tagMapDeviceComponentInfo>& devices);
bool LoadLinkComponents(CDatabase* db, const tagMapViewer& viewer, std::vector<tagMapLinkComponentInfo>& links);

bool IsOwnMapComponents(CDatabase* db, LONG userId, LONG mapComponentsId);
// The id of the first stored place with these keys; -1 when none.
LONG FindMapComponentsId(CDatabase* db, const tagMapComponentsInfo& place);

// Adds a row for every entry with stored flag 0; the entries are unchanged.
bool InsertNewMapComponents(CDatabase* db, const std::vector<tagMapComponentsInfo>& places);
// Gives every new place the id of its stored row, and the new components on
// it the same id.
void RemapNewMapComponentsIds(CDatabase* db, std::vector<tagMapComponentsInfo>& places,
                              std::vector<tagMapDeviceComponentInfo>& devices,
                              std::vector<tagMapLinkComponentInfo>& links);
bool InsertNewDeviceComponents(CDatabase* db, const std::vector<tagMapDeviceComponentInfo>& devices);
// Rewrites every column after the id of the rows of stored, changed entries.
bool UpdateChangedDeviceComponents(CDatabase* db, const std::vector<tagMapDeviceComponentInfo>& devices);
bool InsertNewLinkComponents(CDatabase* db, const std::vector<tagMapLinkComponentInfo>& links);
// Rewrites only the owner and the position of stored, changed spots.
bool UpdateChangedLinkComponents(CDatabase* db, const std::vector<tagMapLinkComponentInfo>& links);

// False when no row has the id (nothing deleted then).
bool DeleteDeviceComponentRows(CDatabase* db, LONG subMapComponentsDeviceId);
bool DeleteLinkComponentRows(CDatabase* db, LONG subMapComponentsLinkId);

// The Name of the picture; empty when there is none.
CString GetMapImageName(CDatabase* db, LONG mapImageId);

}  // namespace mapstore
