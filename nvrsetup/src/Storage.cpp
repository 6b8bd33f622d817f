/*
 * Keeps the Disk table in step with the drives attached to the machine. A row belongs to one NVRID
 * and is recognised by its volume serial number, so a drive keeps its settings when its letter
 * changes. SyncDiskRows is the main path: it looks up each attached drive with LoadDiskRow,
 * updates or inserts its row and returns the merged list. The remaining functions are the
 * single-row reads and writes it is built on, which the storage pages also call directly.
 */
#include <quorlan/Storage.h>

#include <quorlan/SetupData.h>

#include <win/utf8text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ReadDisk(const CADORecordSet& rs, tagDiskInfo* d) {
    d->DiskID = LongColumn(rs, "DiskID");
    d->NVRID = LongColumn(rs, "NVRID");
    d->DiskUse = LongColumn(rs, "DiskUse") != 0 ? 1 : 0;
    CopyColumn(rs, "DiskName", d->DiskName, sizeof d->DiskName);
    CopyColumn(rs, "VolumeName", d->VolumeName, sizeof d->VolumeName);
    d->DiskType = LongColumn(rs, "DiskType");
    d->FreeSpace = LongColumn(rs, "FreeSpace");
    d->AllocatedSpace = LongColumn(rs, "AllocatedSpace");
    CopyColumn(rs, "VolumeSerialNumber", d->VolumeSerialNumber, sizeof d->VolumeSerialNumber);
}

// The serial number behind a padded "XXXX-XXXX" text.
bool SerialOf(const char* text, DWORD* serial) {
    // The text must be nine characters with the dash at index 4: "00AB-12CD" becomes "00AB12CD"
    // and then 0x00AB12CD.
    if (std::strlen(text) != 9 || text[4] != '-') return false;
    char hex[9];
    std::memcpy(hex, text, 4);
    std::memcpy(hex + 4, text + 5, 4);
    hex[8] = 0;
    char* end = nullptr;
    *serial = static_cast<DWORD>(std::strtoul(hex, &end, 16));
    // strtoul stops at the first character that is not a hex digit, so "12G4-0000" leaves end at
    // the third character and is refused.
    return end == hex + 8;
}

zyv::db::BoundValue DiskLong(LONG v) { return zyv::db::BoundValue::OfInt(v); }
zyv::db::BoundValue DiskText(const char* v) { return zyv::db::BoundValue::OfText(v); }

bool QueryDisk(CADODataBase* db, LONG nvrId, const char* serial, tagDiskInfo* row) {
    CADORecordSet rs;
    if (!OpenQuery(db, "SELECT * FROM Disk WHERE NVRID = ? AND VolumeSerialNumber = ?",
                   {DiskLong(nvrId), DiskText(serial)}, rs) ||
        rs.IsEOF())
        return false;
    // A null row makes this a plain test of whether the disk is recorded.
    if (row) ReadDisk(rs, row);
    return true;
}

}  // namespace

bool LoadDiskRow(CADODataBase* db, LONG nvrId, const char* serial, tagDiskInfo* row) {
    if (QueryDisk(db, nvrId, serial, row)) return true;
    DWORD value = 0;
    if (!SerialOf(serial, &value)) return false;
    // The row may be stored under the legacy spelling of the same number. The second query is
    // skipped when both spellings are equal.
    const std::string legacy = LegacyVolumeSerialText(value);
    return legacy != serial && QueryDisk(db, nvrId, legacy.c_str(), row);
}

LONG FindDiskId(CADODataBase* db, LONG nvrId, const char* serial) {
    tagDiskInfo row{};
    return LoadDiskRow(db, nvrId, serial, &row) ? row.DiskID : -1;
}

bool InsertDiskRow(CADODataBase* db, const tagDiskInfo& d) {
    return RunStatement(
        db,
        "INSERT INTO Disk (NVRID, DiskUse, DiskType, DiskName, VolumeName, AllocatedSpace, FreeSpace, "
        "VolumeSerialNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {DiskLong(d.NVRID), DiskLong(d.DiskUse ? 1 : 0), DiskLong(d.DiskType), DiskText(d.DiskName),
         DiskText(d.VolumeName), DiskLong(d.AllocatedSpace), DiskLong(d.FreeSpace), DiskText(d.VolumeSerialNumber)});
}

// The placeholders are positional, so the values must follow the column order of this statement,
// which differs from the one in InsertDiskRow; DiskID comes last.
bool UpdateDiskRow(CADODataBase* db, LONG diskId, const tagDiskInfo& d) {
    return RunStatement(db,
                        "UPDATE Disk SET NVRID = ?, DiskUse = ?, DiskName = ?, VolumeName = ?, DiskType = ?, "
                        "AllocatedSpace = ?, FreeSpace = ?, VolumeSerialNumber = ? WHERE DiskID = ?",
                        {DiskLong(d.NVRID), DiskLong(d.DiskUse ? 1 : 0), DiskText(d.DiskName), DiskText(d.VolumeName),
                         DiskLong(d.DiskType), DiskLong(d.AllocatedSpace), DiskLong(d.FreeSpace),
                         DiskText(d.VolumeSerialNumber), DiskLong(diskId)});
}

bool DeleteDiskRow(CADODataBase* db, LONG diskId) {
    CString sql;
    sql.Format("DELETE FROM Disk WHERE DiskID = %d", diskId);
    return RunStatement(db, sql);
}

void LoadUsedDisks(CADODataBase* db, LONG nvrId, std::vector<tagDiskInfo>& list) {
    list.clear();
    CString sql;
    sql.Format("SELECT * FROM Disk WHERE NVRID = %d AND DiskUse = %d", nvrId, 1);
    CADORecordSet rs;
    if (!OpenQuery(db, sql, rs)) return;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        tagDiskInfo d{};
        ReadDisk(rs, &d);
        list.push_back(d);
    }
}

void SyncDiskRows(CADODataBase* db, LONG nvrId, const std::vector<tagDiskInfo>& drives, std::vector<tagDiskInfo>& out,
                  SyncOptions* options) {
    out.clear();
    // A null options pointer means the defaults, and counts then go to this local and are lost.
    SyncOptions none;
    SyncOptions& o = options ? *options : none;
    for (tagDiskInfo d : drives) {
        d.NVRID = nvrId;
        if (o.addEditForm) {
            const bool read = o.recordedSizesRead && *o.recordedSizesRead;
            d.UsedSize = read ? 0 : static_cast<LONG>(GetDriveRecordedSize(o.files, d.DiskName) / 1024);
            if (d.DiskType == DISK_TYPE_FIXED) ++o.localCount;
            else if (d.DiskType == DISK_TYPE_NETWORK) ++o.networkCount;
        }
        tagDiskInfo row{};
        if (LoadDiskRow(db, nvrId, d.VolumeSerialNumber, &row)) {
            // The stored row decides identity, use and allocation, while the attached drive
            // supplies names, type and serial text. The update therefore also replaces a legacy
            // serial spelling.
            d.DiskID = row.DiskID;
            d.DiskUse = row.DiskUse;
            d.FreeSpace = row.FreeSpace;
            d.AllocatedSpace = row.AllocatedSpace;
            UpdateDiskRow(db, d.DiskID, d);
        } else {
            d.DiskUse = 0;
            d.AllocatedSpace = 0;
            d.FreeSpace = 0;
            // The insert does not return the new key, so it is read back by serial number.
            if (InsertDiskRow(db, d)) d.DiskID = FindDiskId(db, nvrId, d.VolumeSerialNumber);
        }
        out.push_back(d);
    }
    if (!o.addEditForm) return;
    std::vector<tagDiskInfo> used;
    // Read after the loop, when the updates have written the current serial texts, because the
    // comparison below is exact.
    LoadUsedDisks(db, nvrId, used);
    for (const tagDiskInfo& u : used) {
        // A network drive that is not attached now may be back later: its
        // row, and the recordings it names, stay.
        if (u.DiskType == DISK_TYPE_NETWORK) continue;
        bool attached = false;
        for (const tagDiskInfo& d : out)
            attached = attached || std::strcmp(d.VolumeSerialNumber, u.VolumeSerialNumber) == 0;
        if (!attached) DeleteDiskRow(db, u.DiskID);
    }
    // Set only after the loop, so that every drive of this run gets its recorded size; later runs
    // with the same flag use 0.
    if (o.recordedSizesRead) *o.recordedSizesRead = true;
}
