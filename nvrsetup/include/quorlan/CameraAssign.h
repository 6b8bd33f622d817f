// The NVR database side of the camera assignment page: which rows describe
// a channel's assignment, how the page reads them, and the sequences that
// assign a camera to a channel (with its sensor and relay mappings, the
// default recording modes and the all-week continuous schedule) and free it.
//
// Each sequence runs in one transaction: a failed step rolls the whole
// sequence back and leaves its server text in LastError(). The notices the
// NVR must get are collected and sent only after the commit, in order.
#pragma once

#include <quorlan/DeviceRows.h>
#include <quorlan/SetupData.h>

#include <db/ado.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <vector>

// The setup-changed notices of the assignment sequences.
enum : UINT {
    kNoticeMappingAdded = 32918,
    kNoticeMappingRenamed = 32919,
    kNoticeMappingRemoved = 32920,
    kNoticeSensorAdded = 32921,
    kNoticeSensorRemoved = 32923,
    kNoticeRelayAdded = 32924,
    kNoticeRelayRemoved = 32926,
    kNoticeDeviceChanged = 32928,
    kNoticeDeviceRemoved = 32929,
    kNoticeScheduleChanged = 32930,
};

// One notice for the NVR: the change, the vendor code of the device
// concerned and the id of the changed row.
struct SetupChangeNotice {
    UINT changeId;
    DWORD vendorCode;
    DWORD rowId;
    bool operator==(const SetupChangeNotice&) const = default;
};

// What the device dialogs hand the page for a new assignment of a channel.
struct CameraAssignRequest {
    LONG nvrId = 0;
    LONG channel = 0;    // 1 to the channel count
    LONG deviceId = 0;   // the registered device
    CString mappingName;  // the device name, the mapping's name
    CString cameraEntry;  // the camera's Name
    CString sensorEntry;  // "None", empty or "Sensor Input %d"
    CString relayEntry;   // "None", empty or "Relay Output %d"
};

// What the edit dialog hands the page for an assigned channel.
struct CameraEditRequest {
    CString mappingName;  // the channel's (new) name
    bool cameraChanged = false;
    CString cameraEntry;  // the new camera's Name
    bool sensorChanged = false;
    CString sensorEntry;
    bool relayChanged = false;
    CString relayEntry;
};

// The number of a "Sensor Input %d" or "Relay Output %d" entry; 0 for
// "None", an empty text or a text without the prefix and a number above 0.
LONG MappingEntryNumber(const CString& entry, const char* prefix);

// The device's web address for the vendor codes that have a web page:
// "http://<host>:<port>" for 6, 8, 9 and 11 to 15, "http://<host>:" for 1
// and 10. Empty for any other code, and for a connection text that is not a
// plain host name or IPv4 address (or a port outside 1 to 65535), so that
// nothing else reaches the opener.
CString DeviceWebAddress(DWORD vendorCode, const CString& connection, LONG port);

class CCameraAssignment {
public:
    explicit CCameraAssignment(CADODataBase* db) : m_pDb(db) {}

    // ---- lookups ----
    // The channel's CameraMapping row into item (cleared, SendMessage 1
    // first); whether a row exists.
    bool LoadCameraMapping(LONG nvrId, LONG channel, CAMERA_MAPPING_INFO& item);
    // One item per channel 1 to channelCount: the mapping with its device
    // and camera names and schedule state, or the free channel "Camera %d".
    void LoadCameraItems(LONG nvrId, LONG channelCount, std::vector<CAMERA_MAPPING_INFO>& items);
    // The free channel's item.
    static CAMERA_MAPPING_INFO FreeChannel(LONG nvrId, LONG channel);
    LONG GetDeviceModelId(LONG deviceId);  // -1 when none
    bool HasOtherMappings(LONG deviceId);  // at least two CameraMapping rows
    // The vendor code of the device's model (0 for an unknown device).
    DWORD VendorCodeOfDevice(LONG deviceId);
    // The device's Connection and Port; false when there is no such row.
    bool LoadDeviceAddress(LONG deviceId, CString& connection, LONG& port);

    // ---- sequences ----
    // Maps the request's channel to the camera; on success row holds the new
    // channel item and notices the reports to send.
    bool AssignCamera(const CameraAssignRequest& request, CAMERA_MAPPING_INFO& row,
                      std::vector<SetupChangeNotice>& notices);
    // Registers a new device (its row and cameras) and maps the request's
    // channel to the request's camera of it, all in one transaction;
    // request.deviceId becomes the new device's key.
    bool AssignNewDevice(const DEVICE_ROW_INFO& device, LONG cameraCount, CameraAssignRequest& request,
                         CAMERA_MAPPING_INFO& row, std::vector<SetupChangeNotice>& notices);
    // Changes an assigned channel: a new camera (a new mapping with its
    // recording defaults) or only the name, then the sensor and relay
    // mappings whose choice changed. On success out holds the channel item.
    // With device, its Device row is updated first in the same transaction,
    // and notifyDevice tells the NVR of it (32928) before the channel's notices.
    bool EditAssignment(const CAMERA_MAPPING_INFO& row, const CameraEditRequest& edit, CAMERA_MAPPING_INFO& out,
                        std::vector<SetupChangeNotice>& notices, const DEVICE_ROW_INFO* device = nullptr,
                        bool notifyDevice = false);
    // Frees the channel of row: only its mapping (with its sensor and relay
    // mappings) while the device has other channels, else the whole device.
    // wholeDevice tells which was done.
    bool RemoveAssignment(const CAMERA_MAPPING_INFO& row, bool& wholeDevice, std::vector<SetupChangeNotice>& notices);

    const CString& LastError() const { return m_strError; }

private:
    bool Run(const char* sql, std::vector<zyv::db::BoundValue> values);
    bool RunInserted(const char* sql, std::vector<zyv::db::BoundValue> values, LONG& key);
    bool Query(const char* sql, const std::vector<zyv::db::BoundValue>& values, CADORecordSet& rs);
    // The first row's integer column; fallback when there is no row. False
    // when the query failed.
    bool LookupLong(const char* sql, const std::vector<zyv::db::BoundValue>& values, const char* column,
                    LONG fallback, LONG& out);
    bool Fail(const CString& text);
    bool Begin();
    bool Commit();
    bool Rollback();

    // The assignment's steps inside a running transaction (the sensor and
    // relay mappings only when withInputs).
    bool MapCamera(const CameraAssignRequest& r, bool withInputs, CAMERA_MAPPING_INFO& item,
                   std::vector<SetupChangeNotice>& pending);
    // Replaces the channel's sensor (or relay) mapping by the entry's.
    bool ReplaceInput(const CAMERA_MAPPING_INFO& item, const CString& entry, bool sensor, DWORD vendor,
                      std::vector<SetupChangeNotice>& pending);
    bool AddMapping(LONG nvrId, LONG channel, LONG deviceId, LONG mappingId, const CString& mappingName,
                    const CString& entry, bool sensor, std::vector<SetupChangeNotice>& notices);
    bool CreateDefaultRecordingModes(LONG nvrId, LONG mappingId, LONG deviceId, LONG channel, LONG& continuousModeId);
    bool CreateDefaultSchedule(LONG mappingId, LONG continuousModeId);

    CADODataBase* m_pDb;
    CString m_strError;
};

// Sends the notices through the frame's session, in order.
void SendSetupNotices(const std::vector<SetupChangeNotice>& notices);
