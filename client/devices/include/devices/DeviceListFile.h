// The device-list export file and its readers. An export file is an Access
// file (SQLite here) under the export password with five tables: DeviceModel,
// DeviceFirmware, Device, Camera and DBVersion; another installation's import
// reads it, as it reads a client setup database, an NVR setup database and a
// file of the export tables under the fourth password, each told apart by the
// password that opens it. Device passwords stand in the file in the clear, as
// its readers expect: the file is for its owner's eyes only.
#pragma once

#include <devices/DeviceStore.h>

#include <db/afxdb.h>
#include <db/schema.h>

#include <string>
#include <vector>

namespace devices {

// One camera row of a listed device.
struct tagDeviceListCamera {
    int CameraID;
    int DeviceID;
    int CameraNumber;
    char Name[256];
    char Description[256];
};

// One device of the export or import list with its cameras.
struct tagDeviceListEntry {
    bool selected;
    tagDeviceInfo info;
    int cameraCount;  // valid rows of cameras, 0 to kMaxCameras
    tagDeviceListCamera cameras[kMaxCameras];
    // The file held the password sealed with another installation's key: it
    // cannot be read here, info.Password is empty and the operator enters it again.
    bool passwordUnreadable;
};

struct tagExportModel {
    int ModelID;
    char Name[256];
    int NumberOfChannels, NumberOfSensorInputs, NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs;
    char Notes[256];
};

struct tagExportFirmware {
    int FirmwareID;
    int ModelID;
    char ModelName[256];
    char FirmwareName[256];
    char Notes[256];
};

// The values of the export file's one DBVersion row.
constexpr int kExportDBType = 4, kExportSubDBType = 2, kExportSubDBType2 = 0, kExportSubDBType3 = 3;
inline constexpr const char* kExportVersionName = "Talvora Export DB Ver.2.0.3.4";
inline constexpr const char* kExportDescription = "Ver.2.0.0";
inline constexpr const char* kExportCopyright = "Copyright (C) Weskomar. All rights reserved.";

// The five tables of the export file, in their order of creation.
const zyv::db::DatabaseDef& ExportDatabaseDef();

// The Access connection string of a file under a password.
std::string AccessConnectString(const std::string& path, const std::string& password);

// What an export offers, read from the setup database: every Device row in
// table order (model and firmware texts resolved, empty when missing; the
// password opened from its sealed form, empty and marked passwordUnreadable
// when this installation's key does not open it; up to kMaxCameras Camera
// rows in table order; every entry selected), every Model row and every
// Firmware row.
// false when a table cannot be read.
bool LoadExportSource(CDatabase& setup, std::vector<tagDeviceListEntry>& entries, std::vector<tagExportModel>& models,
                      std::vector<tagExportFirmware>& firmware);

// The path itself when nothing is there, else its last four characters
// replaced by "(N).mdb" for the first N from 2 to 1001 that is free; empty
// when all are taken.
std::string FreeExportPath(const std::string& path);

// Writes a new export file at path under the password: every model, the
// firmware of the written models, the selected devices whose model has a
// firmware row (each referring to its own firmware when that row was written,
// else to its model's first), their cameras under the row just written, and
// the version row, in one transaction. An existing file is never touched. On
// any failure the new file is removed and error tells why.
bool WriteExportFile(const std::string& path, const std::string& password, const std::vector<tagDeviceListEntry>& entries,
                     const std::vector<tagExportModel>& models, const std::vector<tagExportFirmware>& firmware,
                     std::string& error);

// ---- import -----------------------------------------------------------------------------

// Kinds of import file, by the password that opens it.
enum class ImportKind { None = 0, NoPassword = 1, SetupDatabase = 2, NvrDatabase = 3, ExportFile = 4, ExportTables = 5 };

// Why a file gives no list; each names the message the dialog shows.
enum class ImportResult {
    Listed,      // the list holds the devices that qualified (maybe none)
    NotOpened,   // 676: no password opens the file, or it is no database
    BadVersion,  // 675: the version is refused (every file without a password)
    NoModel,     // 674: none of the file's models is known to the loaded plug-ins
};

struct tagImportModel {
    int ModelID;
    char Label[256];
};

// "Ver.A.B.C.D": true with A, B and C; fewer than four dots, or a first piece
// other than "ver" in any case, is refused.
bool ParseVersionText(const std::string& text, int& a, int& b, int& c);

// The connection-type text a device is stored with, from the text a file
// holds in any of the client's languages (and the client's own older forms):
// the add dialog's texts; empty for a type that is not taken over.
std::string NormalizeConnectionType(const std::string& text, int vendorCode);

// Reads the file at path: its kind by the first of "" and the four passwords
// that opens it, its version, its models known to the plug-ins (pluginModels)
// and every device that this installation can take over (its model's first
// Firmware row and channel count from setup). A sealed password is opened
// with this installation's key; one that does not open leaves the password
// empty and marks the entry (passwordUnreadable). The file is only read.
ImportResult ReadImportFile(const std::string& path, const std::string (&passwords)[4],
                            const std::vector<tagImportModel>& pluginModels, CDatabase& setup, ImportKind& kind,
                            std::vector<tagDeviceListEntry>& entries);

// The first SiteID of the user's Site rows, or -1.
int FirstSiteOfUser(CDatabase& setup, int userID);

// Stores the selected entries in one transaction, each device kept or undone
// on its own inside it (a device that fails half way leaves nothing): a Device row
// under a free name ("%s(%d)" from 2 to 1001 when the name is taken; the
// entry's name changes with it), its model's first firmware, the password
// sealed; its Camera rows (numbers 1 to kMaxCameras only); and for siteID >= 0
// one SubSiteDevice row per stored camera up to the entry's camera count. The
// stored devices go to stored as the device manager lists them; the names of
// the entries that could not be stored go to failed, and the stored names of
// the devices whose password could not be read (stored without one) to
// withoutPassword. When the transaction cannot be committed nothing is stored
// and every entry is named in failed.
void StoreImportedEntries(CDatabase& setup, std::vector<tagDeviceListEntry>& entries, int siteID,
                          std::vector<tagDeviceInfo>& stored, std::vector<std::string>& failed,
                          std::vector<std::string>& withoutPassword);

}  // namespace devices
