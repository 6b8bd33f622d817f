// The NVR database side of the recording pages: the recording modes of a
// camera with their event tables, the rows the mode editor reads about the
// camera, its device and model, and the weekly schedules.
//
// Every value goes into a statement as a bound parameter. A write sequence
// (a mode with its event rows, a schedule with its slots) runs in one
// transaction: a refused statement rolls the whole sequence back. A refused
// SELECT marks the object failed (Failed(), LastError() with the server's
// text) until ResetError(); a read that failed returns its "none" value, and
// callers act on nothing they read after a failure.
#pragma once

#include <recording/Records.h>

#include <quorlan/SetupData.h>

#include <db/ado.h>
#include <mfc/cstring.h>

#include <vector>

class CRecordingData {
public:
    explicit CRecordingData(CADODataBase* db) : m_pDb(db) {}

    bool Failed() const { return m_bFailed; }
    const CString& LastError() const { return m_strError; }
    void ResetError() {
        m_bFailed = false;
        m_strError.Empty();
    }

    // ---- recording modes ----
    // Whether another mode of the camera (an id other than exceptId; -1 for
    // none) has the name.
    bool IsModeNameUsed(LONG nvrId, LONG cameraMappingId, const char* name, LONG exceptId = -1);
    bool RecordingModeExists(LONG recordingModeId);
    // The camera's modes in RecordingModeID order, every column, lists empty.
    std::vector<RECORDING_MODE_INFO> LoadModes(LONG nvrId, LONG cameraMappingId);
    // The three event lists of the mode (by its id), in ascending EventItemID order.
    void LoadModeEvents(RECORDING_MODE_INFO& mode);
    // A new mode and its event rows; on success mode.RecordingModeID is the
    // key the insert wrote and the lists are read back.
    bool StoreNewMode(RECORDING_MODE_INFO& mode);
    // The mode's row rewritten and its event rows replaced; false with
    // existed false when the row is gone (nothing written).
    bool ChangeMode(RECORDING_MODE_INFO& mode, bool& existed);
    // "EXEC DeleteRecordingMode <id>": the mode, its event rows and the
    // schedule slots that name it.
    bool DeleteRecordingMode(LONG recordingModeId);

    // ---- what the editor reads about a camera ----
    LONG GetMappingDeviceId(LONG cameraMappingId);  // DeviceID, -1 when none
    bool LoadCameraMapping(LONG cameraMappingId, CAMERA_MAPPING_INFO& out);
    LONG GetCameraMappingDeviceId(LONG nvrId, LONG deviceId);
    LONG GetDeviceModelId(LONG deviceId);
    LONG GetDeviceVideoFormat(LONG deviceId);  // 0 when none
    // The model's first DeviceModelVideo row with its formats and
    // resolutions (keyed by the model's DeviceModelID); false when none.
    bool LoadModelVideo(LONG deviceModelId, MODEL_VIDEO_INFO& out);
    // The model's event kinds that have an EventItem row, by EventItemID.
    std::vector<EVENT_ITEM_INFO> LoadModelEvents(LONG deviceModelId);
    CString GetEventItemName(LONG eventItemId);
    LONG FindEventItemId(const char* name);
    // CameraMappingID and number of the NVR's camera of that name.
    LONG FindCameraMappingId(LONG nvrId, const char* name, LONG& number);
    LONG FindSensorInputMappingId(LONG nvrId, const char* name, LONG& number);
    LONG FindRelayOutputMappingId(LONG nvrId, const char* name, LONG& number);
    std::vector<IO_MAPPING_INFO> LoadSensorInputs(LONG cameraMappingDeviceId);
    std::vector<IO_MAPPING_INFO> LoadRelayOutputs(LONG cameraMappingDeviceId);
    // The NVR's camera mappings in CameraMappingNumber order.
    std::vector<CAMERA_MAPPING_INFO> LoadCameraMappings(LONG nvrId);

    // ---- the mode details of the schedule page ----
    CString VideoFormatName(LONG deviceModelId, LONG value);
    CString ResolutionName(LONG deviceModelId, LONG value);

    // ---- schedules ----
    // One row per camera number 1..count: the mapping's camera with its
    // schedule, or "Camera %d".
    std::vector<CAMERA_SCHEDULE_INFO> LoadCameraRows(LONG nvrId, LONG count);
    // The camera's RecordingSchedule row and its slots into row (cleared first).
    void LoadSchedule(CAMERA_SCHEDULE_INFO& row);
    // Writes row's active flag and slots as the camera's schedule: the
    // schedule row (inserted when missing; row.RecordingScheduleID set), the
    // old slots deleted and one row per slot with a mode. stored receives
    // what the database held before (hadStored false for a new schedule).
    bool SaveSchedule(CAMERA_SCHEDULE_INFO& row, CAMERA_SCHEDULE_INFO& stored, bool& hadStored);

private:
    bool Query(const char* sql, const std::vector<zyv::db::BoundValue>& values, CADORecordSet& rs);
    bool Run(const char* sql, std::vector<zyv::db::BoundValue> values);
    bool Fail(const CString& text);
    LONG FirstLong(const char* sql, const std::vector<zyv::db::BoundValue>& values, const char* column);
    bool Begin();
    bool Commit();
    bool Rollback();
    bool InsertEvents(const RECORDING_MODE_INFO& mode);
    bool InsertSlots(const CAMERA_SCHEDULE_INFO& row);
    std::vector<IO_MAPPING_INFO> LoadMappings(bool sensor, LONG cameraMappingDeviceId);
    LONG FindIoMapping(bool sensor, LONG nvrId, const char* name, LONG& number);

    CADODataBase* m_pDb;
    bool m_bFailed = false;
    CString m_strError;
};
