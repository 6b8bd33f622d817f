// The NVR's rows that the setup program keeps for all its pages, the two
// catalog connections, and the data load with its clean-ups.
//
// Statements run on the setup connection (catalog NVRSetupInfo) through the
// ADO wrapper; numbers go into the text in decimal or are bound, typed texts
// are bound to '?' marks. A query or statement the server
// refuses is shown in an error box (the server's text, never the
// connection's) and reported as failed.
#pragma once

#include <db/ado.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct tagNVRInfo {
    LONG NVRID;
    char Name[256];
    char Description[256];
    LONG NVRModelID;
    char ModelName[256];
    LONG NVRSoftwareID;
    char SoftwareVersion[256];
    LONG NumberOfCameras;
    char SerialNumber[256];
    char ConnectionType[256];
    char Connection[256];
    LONG Port, Port2, Port3, Port4, Port5;
    char UserName[256];
    char Password[256];
    char RegistrationServerConnection[256];
    LONG RegistrationServerPort;
    char RegistrationServerUserName[256];
    char RegistrationServerPassword[256];
    char AdministratorOfNVR[256];
    char ContactPhoneNumber[256];
    char Location[5][256];
    char Notes[4][256];
};

struct tagNVRSoftwareInfo {
    LONG NVRSoftwareID;
    LONG NVRModelID;
    char Version[256];
    char Note[256];
};

struct tagNVRModelInfo {
    LONG NVRModelID;
    char Name[256];
    LONG NumberOfCameras, NumberOfSensorInputs, NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs;
    char Note[256];
};

struct tagLoginUserInfo {
    BYTE SuperUser;
    LONG UserID;
    char Name[256];
    char FullName[256];
    char Description[256];
    LONG UserGroupID;
    char GroupName[256];
    char Password[256];
    char PhoneNumber[256];
    char EMail[256];
    char Note[256];
};

struct tagCustomCaptionInfo {
    LONG CustomCaptionID;
    char CustomCaption[256];
    char Notes[256];
};

// One CameraMapping row, followed by room the camera assignment page uses.
struct CAMERA_MAPPING_INFO {
    LONG CameraMappingID;
    LONG CameraMappingNumber;
    char Name[256];
    char Description[256];
    LONG NVRID;
    LONG DeviceID;
    LONG CameraID;
    BYTE SendMessage;
    BYTE Mapped;  // the assignment page's: a row exists
    BYTE ScheduleActive;
    BYTE Reserved[1];
    char DeviceName[256];
    char CameraName[256];
};

// The program-wide copies.
extern tagNVRInfo _NVRInfo;
extern tagNVRSoftwareInfo _NVRSoftwareInfo;
extern tagNVRModelInfo _NVRModelInfo;
extern tagLoginUserInfo _LoginUserInfo;
extern tagCustomCaptionInfo _CustomCaptionInfo[4];

// ---- the wrapper's two operations, with their error box --------------------------
// The error box of a refused statement (the server's text).
void ShowDbError(const char* text);
// Runs a query; false (after the error box) when the server refuses it.
// Typed texts are bound to the statement's '?' marks.
bool OpenQuery(CADODataBase* db, const CString& sql, CADORecordSet& rs);
bool OpenQuery(CADODataBase* db, const CString& sql, const std::vector<zyv::db::BoundValue>& values, CADORecordSet& rs);
// Runs one statement; false (after the error box) when it fails.
bool RunStatement(CADODataBase* db, const CString& sql);
bool RunStatement(CADODataBase* db, const CString& sql, std::vector<zyv::db::BoundValue> values);
// The first row's text column into a fixed field (cut at a character boundary).
void CopyColumn(const CADORecordSet& rs, const char* column, char* field, size_t size);
LONG LongColumn(const CADORecordSet& rs, const char* column);

// The current CameraMapping row (Mapped set).
CAMERA_MAPPING_INFO ReadCameraMappingRow(const CADORecordSet& rs);

// The NVR row of the id into a record (Port3 to Port5 too when allPorts);
// false when there is no such row.
bool LoadNvrRow(CADODataBase* db, LONG nvrId, tagNVRInfo& row, bool allPorts);

// ---- connections -------------------------------------------------------------------
// "Data Source=%s;Provider=SQLOLEDB.1;...Initial Catalog=NVRSetupInfo;..." and the
// file catalog's form ("SQLOLEDB.1.1", NVRFileInfo).
CString SetupConnectString(const CString& source, const CString& user, const CString& password);
CString FileConnectString(const CString& source, const CString& user, const CString& password);

// The NVR database's login and its password setting (value "NVRPassword"
// beside the client's database settings, "qz8061" when unset or when it
// could not stand in a connection string).
extern const char kNvrDbUser[];
CString NvrDbPassword();

// The two connections and the program's data loaded over them.
class CNvrSetupData {
public:
    CNvrSetupData();
    ~CNvrSetupData();
    CNvrSetupData(const CNvrSetupData&) = delete;
    CNvrSetupData& operator=(const CNvrSetupData&) = delete;

    // Opens both catalogs; true only when both are open (a connection that
    // cannot be opened is deleted and its pointer cleared).
    bool OpenDatabases(const CString& source, const CString& user, const CString& password);
    void CloseDatabases();
    CADODataBase* Setup() const { return m_pSetup; }
    CADODataBase* Files() const { return m_pFiles; }

    // Steps 5 to 12 of the load: the records cleared, the NVR's row, its
    // software and model, the clean-ups, the drive list and the custom
    // captions. localAddress replaces the row's Connection when not empty.
    void LoadRows(const CString& localAddress);
    bool LoadNVR(LONG nvrId);
    bool LoadNVRSoftware(LONG softwareId);
    bool LoadNVRModel(LONG modelId);
    // Deletes every CameraMappingDevice row of the NVR whose device has no
    // CameraMapping row of the NVR; returns how many were deleted.
    int PurgeOrphanMappingDevices(LONG nvrId);
    // Leaves exactly one camera of each of the NVR's devices with the
    // SendMessage mark; returns how many rows were changed.
    int NormalizeMessageFlags(LONG nvrId);
    void LoadCustomCaptions();
    // CameraMapping rows of the NVR in channel order, appended to the list.
    void LoadCameraMappings(LONG nvrId, std::vector<CAMERA_MAPPING_INFO>& list);
    // DeviceModelID of a device; -1 when there is no such row.
    LONG GetDeviceModelId(LONG deviceId);

    // The scratch lists of the clean-ups (empty between uses).
    std::vector<LONG> m_arrWorkIds;
    std::vector<CAMERA_MAPPING_INFO> m_arrWorkMappings;

private:
    CADODataBase* m_pSetup = nullptr;
    CADODataBase* m_pFiles = nullptr;
};

// Kilobytes of recorded files the file catalog lists for a drive ("D:");
// 0 when the drive or its files are unknown (lower-case letters included).
ULONGLONG GetDriveRecordedSize(CADODataBase* files, const CString& drive);
