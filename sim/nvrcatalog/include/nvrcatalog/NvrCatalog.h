// The NVR server's catalogs NVRSetupInfo and NVRFileInfo as the simulated
// NVR's set-up makes them on a PostgreSQL server: one table description each
// (the NVR's own rows, devices, cameras and their channel mappings, users,
// options, storage, recording modes and schedules, the device-model tables;
// the recorded files), each table's own key a counter, a few seed rows, and
// the removal procedures of the setup catalog (a mapping, a device, a
// recording mode, each with every row that belongs to it).
#pragma once

#include <string>

#include <db/schema.h>

namespace nvrcatalog {

extern const char kNvrSetupInfo[];  // "NVRSetupInfo"
extern const char kNvrFileInfo[];   // "NVRFileInfo"
extern const char kCatalogUser[];   // "sa", the role the NVR's programs log in with

const zyv::db::DatabaseDef& NvrSetupInfoDef();
const zyv::db::DatabaseDef& NvrFileInfoDef();

// Creates the missing tables of the setup catalog on an open connection
// string (the catalog's database); false with the server's text on failure.
bool CreateNvrSetupInfo(const std::string& connect, std::string& error);

// What the seed rows hold.
struct Seed {
    int channels = 16;  // NVRModel.NumberOfCameras
    std::string nvrName = "NVR Simulator";
    std::string adminPassword;  // [User] "Administrator" (the NVR reads it as it stands)
};

// On a PostgreSQL server (an administrator's connection string of the
// "Engine=PostgreSQL;Server=...;Port=...;Database=...;UID=...;PWD=...;"
// form): the login role "sa" with the password, the databases nvrsetupinfo
// and nvrfileinfo owned by it (dropped first when they exist), their tables,
// seed rows and procedures. False with the server's text on failure.
bool CreateNvrCatalogs(const std::string& adminConnect, const std::string& saPassword, const Seed& seed,
                       std::string& error);

// The port of an administrator's connection string (0 when it names none).
int ServerPort(const std::string& adminConnect);

// The connection string of a catalog for the role "sa" (host and port of
// the server).
std::string CatalogConnect(const std::string& host, int port, const std::string& catalog,
                           const std::string& saPassword);

}  // namespace nvrcatalog
