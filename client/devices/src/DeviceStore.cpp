#include <devices/DeviceStore.h>

#include "StoreGuard.h"

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace devices {

namespace {

using clientdb::CTransaction;

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
#define ZYV_FIELD(f) CString(Text(f, sizeof f).c_str())

void SetColumns(CRSDevice& rs, const tagDeviceInfo& d, bool writeConnection) {
    rs.m_Name = ZYV_FIELD(d.Name);
    rs.m_Description = ZYV_FIELD(d.Description);
    rs.m_ModelID = d.ModelID;
    rs.m_FirmwareID = d.FirmwareID;
    rs.m_SerialNumber = ZYV_FIELD(d.SerialNumber);
    rs.m_ConnectionType = ZYV_FIELD(d.ConnectionType);
    if (writeConnection) rs.m_Connection = ZYV_FIELD(d.Connection);
    rs.m_Port = d.Port;
    rs.m_UserName = ZYV_FIELD(d.UserName);
    rs.m_Password = clientdb::SealCredential(Text(d.Password, sizeof d.Password)).c_str();
    rs.m_AdministratorOfDevice = ZYV_FIELD(d.AdministratorOfDevice);
    rs.m_ContactPhoneNumber = ZYV_FIELD(d.ContactPhoneNumber);
    rs.m_Location1 = ZYV_FIELD(d.Location[0]);
    rs.m_Location2 = ZYV_FIELD(d.Location[1]);
    rs.m_Location3 = ZYV_FIELD(d.Location[2]);
    rs.m_Location4 = ZYV_FIELD(d.Location[3]);
    rs.m_Location5 = ZYV_FIELD(d.Location[4]);
    rs.m_Notes1 = ZYV_FIELD(d.Notes[0]);
    rs.m_Notes2 = ZYV_FIELD(d.Notes[1]);
    rs.m_Notes3 = ZYV_FIELD(d.Notes[2]);
    rs.m_Notes4 = ZYV_FIELD(d.Notes[3]);
    rs.m_Port2 = d.Port2;
    rs.m_Port3 = d.Port3;
    rs.m_Port4 = d.Port4;
    rs.m_Port5 = d.Port5;
}
#undef ZYV_FIELD

// Runs a write; database errors (and a key that cannot be stored) give
// Failed, after the transaction was rolled back.
template <class Fn>
StoreResult Write(Fn&& fn) {
    return store::Guard(StoreResult::Failed, std::forward<Fn>(fn));
}

}  // namespace

bool ConnectionIsWritten(const char* type) {
    static const char* const kTyped[] = {
        "Статический IP-адрес", "Динамический IP-адрес",       "PSTN / ISDN",
        "Доменное имя ",        "Динамический IP-адрес - МАС", "Динамический IP-адрес - DDNS"};
    for (const char* t : kTyped)
        if (std::strcmp(type, t) == 0) return true;
    return false;
}

StoreResult InsertDevice(CDatabase& db, tagDeviceInfo& info, int cameraCount, int siteID, const char* cameraWord,
                         bool writeConnection) {
    if (cameraCount < 0) cameraCount = 0;
    if (cameraCount > kMaxCameras) cameraCount = kMaxCameras;
    std::vector<tagCameraNameInfo> cameras(static_cast<size_t>(cameraCount));
    for (int n = 1; n <= cameraCount; ++n) {
        tagCameraNameInfo& c = cameras[static_cast<size_t>(n - 1)];
        c = tagCameraNameInfo{};
        c.CameraNumber = n;
        std::snprintf(c.Name, sizeof c.Name, "%s %d", cameraWord, n);
    }
    return InsertDeviceWithCameras(db, info, cameras, siteID, cameraCount, writeConnection);
}

StoreResult InsertDeviceWithCameras(CDatabase& db, tagDeviceInfo& info, const std::vector<tagCameraNameInfo>& cameras,
                                    int siteID, int siteCameras, bool writeConnection) {
    std::vector<const tagCameraNameInfo*> kept;
    for (const tagCameraNameInfo& c : cameras)
        if (c.CameraNumber >= 1 && c.CameraNumber <= kMaxCameras) kept.push_back(&c);
    return Write([&] {
        CTransaction txn(db);
        CRSDevice dev(&db);
        dev.m_strFilter = "[DeviceID] = 0";
        dev.Open();
        dev.AddNew();
        SetColumns(dev, info, writeConnection);
        if (!dev.Update() || dev.GetInsertedKey() <= 0) return StoreResult::Failed;
        const LONG id = dev.GetInsertedKey();
        dev.Close();
        CRSCamera cam(&db);
        cam.m_strFilter = "[CameraID] = 0";
        cam.Open();
        const size_t added = cam.AddRows(kept.size(), [&](size_t i) {
            cam.m_DeviceID = id;
            cam.m_CameraNumber = kept[i]->CameraNumber;
            cam.m_Name = Text(kept[i]->Name, sizeof kept[i]->Name).c_str();
            cam.m_Description = Text(kept[i]->Description, sizeof kept[i]->Description).c_str();
        });
        cam.Close();
        if (added != kept.size()) return StoreResult::Failed;
        if (siteID >= 0 && !kept.empty()) {
            // The new device's own camera rows, written above in this transaction, in key order.
            struct Row {
                LONG cameraID;
                int number;
                CString name;
            };
            std::vector<Row> rows;
            CRSCamera back(&db);
            back.m_strFilter.Format("[DeviceID] = %d", id);
            back.m_strSort = "[CameraID]";
            back.Open();
            for (; !back.IsEOF(); back.MoveNext())
                if (static_cast<short>(back.m_CameraNumber) <= siteCameras)
                    rows.push_back({back.m_CameraID, static_cast<short>(back.m_CameraNumber), back.m_Name});
            back.Close();
            CRSSubSiteDevice site(&db);
            site.m_strFilter = "[SubSiteDeviceID] = 0";
            site.Open();
            const size_t sited = site.AddRows(rows.size(), [&](size_t i) {
                site.m_SiteID = siteID;
                site.m_DeviceID = id;
                site.m_DeviceName = Text(info.Name, sizeof info.Name).c_str();
                site.m_CameraID = rows[i].cameraID;
                site.m_CameraNumber = rows[i].number;
                site.m_CameraName = rows[i].name;
                site.m_TreeStatusDevice = 1;
            });
            site.Close();
            if (sited != rows.size()) return StoreResult::Failed;
        }
        txn.Commit();
        info.DeviceID = id;
        return StoreResult::Stored;
    });
}

StoreResult UpdateDevice(CDatabase& db, const tagDeviceInfo& info, bool writeConnection) {
    return Write([&] {
        CTransaction txn(db);
        CRSDevice dev(&db);
        dev.m_strFilter.Format("[DeviceID] = %d", info.DeviceID);
        dev.Open();
        if (dev.IsEOF() || !dev.CanUpdate()) return StoreResult::NotFound;
        for (; !dev.IsEOF(); dev.MoveNext()) {
            dev.Edit();
            SetColumns(dev, info, writeConnection);
            dev.Update();
        }
        txn.Commit();
        return StoreResult::Stored;
    });
}

StoreResult DeleteDevice(CDatabase& db, int deviceID, const char* name) {
    return Write([&] {
        CTransaction txn(db);
        CRSDevice dev(&db);
        dev.m_strFilter.Format("[DeviceID] = %d AND [Name] = ?", deviceID);
        dev.AddFilterParam(CString(name));
        dev.Open();
        if (dev.IsEOF()) return StoreResult::NotFound;
        for (; !dev.IsEOF(); dev.MoveNext()) dev.Delete();
        dev.Close();
        CString byDevice;
        byDevice.Format("DELETE FROM [Camera] WHERE [DeviceID] = %d", deviceID);
        db.ExecuteSQL(byDevice);
        byDevice.Format("DELETE FROM [SubSiteDevice] WHERE [DeviceID] = %d", deviceID);
        db.ExecuteSQL(byDevice);
        txn.Commit();
        return StoreResult::Stored;
    });
}

std::vector<tagCameraNameInfo> ReadDeviceCameras(CDatabase& db, int deviceID, int channels, bool& anyRow) {
    std::vector<tagCameraNameInfo> slots(kMaxCameras);
    std::memset(slots.data(), 0, slots.size() * sizeof slots[0]);
    anyRow = false;
    try {
        CRSCamera rs(&db);
        rs.m_strFilter.Format("[DeviceID] = %d", deviceID);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            anyRow = true;
            if (rs.m_CameraNumber < 1 || rs.m_CameraNumber > kMaxCameras) continue;
            tagCameraNameInfo& slot = slots[static_cast<size_t>(rs.m_CameraNumber - 1)];
            slot.CameraID = rs.m_CameraID;
            zyv::Utf8CopyToField(slot.Name, rs.m_Name.GetString());
            zyv::Utf8CopyToField(slot.Description, rs.m_Description.GetString());
        }
    } catch (CException* e) {
        e->Delete();
    }
    if (channels < 0) channels = 0;
    if (channels > kMaxCameras) channels = kMaxCameras;
    slots.resize(static_cast<size_t>(channels));
    for (int n = 1; n <= channels; ++n) {
        slots[static_cast<size_t>(n - 1)].DeviceID = deviceID;
        slots[static_cast<size_t>(n - 1)].CameraNumber = n;
    }
    return slots;
}

bool IsCameraNameUsed(CDatabase& db, int deviceID, int cameraID, const char* name) {
    try {
        CRSCamera rs(&db);
        rs.m_strFilter.Format("[DeviceID] = %d", deviceID);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_CameraID != cameraID && std::strcmp(rs.m_Name.GetString(), name) == 0) return true;
        return false;
    } catch (CException* e) {
        e->Delete();
    }
    return true;
}

StoreResult RenameCamera(CDatabase& db, const tagCameraNameInfo& c) {
    if (c.CameraNumber < 1 || c.CameraNumber > kMaxCameras) return StoreResult::Failed;
    const CString name = Text(c.Name, sizeof c.Name).c_str();
    return Write([&] {
        CTransaction txn(db);
        CRSCamera cam(&db);
        cam.m_strFilter.Format("[CameraID] = %d", c.CameraID);
        cam.Open();
        if (cam.IsEOF() || !cam.CanUpdate()) return StoreResult::NotFound;
        for (; !cam.IsEOF(); cam.MoveNext()) {
            cam.Edit();
            cam.m_DeviceID = c.DeviceID;
            cam.m_CameraNumber = c.CameraNumber;
            cam.m_Name = name;
            cam.m_Description = Text(c.Description, sizeof c.Description).c_str();
            cam.Update();
        }
        CRSSubSiteDevice site(&db);
        site.m_strFilter.Format("[CameraID] = %d", c.CameraID);
        site.Open();
        for (; !site.IsEOF(); site.MoveNext()) {
            site.Edit();
            site.m_DeviceID = c.DeviceID;
            site.m_CameraNumber = c.CameraNumber;
            site.m_CameraName = name;
            site.Update();
        }
        CRSSubScreenLayout layout(&db);
        layout.m_strFilter.Format("[CameraID] = %d", c.CameraID);
        layout.Open();
        for (; !layout.IsEOF(); layout.MoveNext()) {
            layout.Edit();
            layout.m_CameraName = name;
            layout.Update();
        }
        txn.Commit();
        return StoreResult::Stored;
    });
}

StoreResult SaveCustomCaptions(CDatabase& db, const std::string (&captions)[4]) {
    return Write([&] {
        CTransaction txn(db);
        for (int id = 1; id <= 4; ++id) {
            CRSCustomCaption rs(&db);
            rs.m_strFilter.Format("[CustomCaptionID] = %d", id);
            rs.Open();
            if (rs.IsEOF() || !rs.CanUpdate()) return StoreResult::NotFound;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                rs.Edit();
                rs.m_CustomCaption = captions[id - 1].c_str();
                rs.m_Note = "";
                rs.Update();
            }
        }
        txn.Commit();
        return StoreResult::Stored;
    });
}

bool IsDeviceNameUsed(CDatabase& db, const char* name, int exceptDeviceID) {
    try {
        CRSDevice dev(&db);
        dev.m_strFilter = "[Name] = ?";
        dev.AddFilterParam(CString(name));
        dev.Open();
        for (; !dev.IsEOF(); dev.MoveNext())
            if (dev.m_DeviceID != exceptDeviceID) return true;
        return false;
    } catch (CException* e) {
        e->Delete();
    }
    return true;
}

}  // namespace devices
