// The NVR's storage rows (table Disk of the setup catalog) and their
// synchronisation with the PC's drives.
#pragma once

#include <quorlan/Drives.h>

#include <db/ado.h>

#include <vector>

// The row of the volume; false when there is none. A row written with the
// serial's old text is found too.
bool LoadDiskRow(CADODataBase* db, LONG nvrId, const char* serial, tagDiskInfo* row);
// Its DiskID, or -1.
LONG FindDiskId(CADODataBase* db, LONG nvrId, const char* serial);
bool InsertDiskRow(CADODataBase* db, const tagDiskInfo& drive);
bool UpdateDiskRow(CADODataBase* db, LONG diskId, const tagDiskInfo& drive);
bool DeleteDiskRow(CADODataBase* db, LONG diskId);
// The NVR's rows in use, in the order returned.
void LoadUsedDisks(CADODataBase* db, LONG nvrId, std::vector<tagDiskInfo>& list);

struct SyncOptions {
    bool addEditForm = false;           // the storage add/edit dialog's form
    bool* recordedSizesRead = nullptr;  // the frame's flag (add/edit form)
    CADODataBase* files = nullptr;      // the file catalog (recorded sizes)
    int localCount = 0, networkCount = 0;
};
// Every drive of the list gets its Disk row of the NVR (new volumes unused,
// the row's text brought to the padded form); the copies land in out. The
// add/edit form also sets the used sizes from the recorded files (first run
// only), counts the drives by type and deletes the rows in use whose volume
// is gone.
void SyncDiskRows(CADODataBase* db, LONG nvrId, const std::vector<tagDiskInfo>& drives, std::vector<tagDiskInfo>& out,
                  SyncOptions* options);
