// A setup database as a given revision had it, for the converter and check
// tests, on SQLite (the file in an install folder) or PostgreSQL (a schema
// of its own), with the registry of a fresh root holding the install folder
// and the installer's results key.
#pragma once

#include <clientdb/schema.h>
#include <holmtrev/HolmtrevApp.h>
#include <setupdb/SetupDbApp.h>

#include <db/ado.h>
#include <win/registry.h>

#include <zyvtest/TempRoot.h>

#include <memory>
#include <string>

#include "odbc/engines.h"

namespace holmtrevtest {

inline LONG Packed(int build) { return setupdb::PackRevision(2, 3, build); }

// The registry values the installer leaves: InstallDir and the results key.
inline void InstallRegistry(const std::string& installDir) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, setupdb::kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(installDir.c_str()),
                   static_cast<DWORD>(installDir.size() + 1));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, setupdb::kResultsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A value under the results key, or -1 when it is not there.
inline long long ResultValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, setupdb::kResultsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, value = 0, size = sizeof value;
    LSTATUS s = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return s == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(value) : -1;
}

// Runs a statement, failing the test with the database's message.
inline void Exec(const std::string& connect, const std::string& sql) {
    CADODataBase db;
    ASSERT_TRUE(db.Open(connect.c_str())) << db.GetLastErrorString().GetString();
    ASSERT_TRUE(db.Execute(sql.c_str())) << sql << ": " << db.GetLastErrorString().GetString();
}

// True when every table and column of the latest description can be read.
inline bool HasLatestSchema(const std::string& connect, std::string& missing) {
    CADODataBase db;
    if (!db.Open(connect.c_str())) return false;
    for (const zyv::db::TableDef& t : clientdb::SetupDatabaseDef().tables) {
        std::string cols;
        for (const zyv::db::ColumnDef& c : t.columns) cols += (cols.empty() ? "[" : ", [") + std::string(c.name) + "]";
        try {
            CADORecordSet rs;
            db.OpenRecordSet(("SELECT " + cols + " FROM [" + t.name + "] WHERE 1 = 0").c_str(), rs);
        } catch (const _com_error&) {
            missing = t.name;
            return false;
        }
    }
    return true;
}

// The converter on a database of its own (not the installation's).
class Converter : public holmtrev::CHolmtrevApp {
public:
    explicit Converter(const std::string& connect, int edition = 3) {
        m_nEdition = edition;
        m_nNameScheme = 1;
        PrepareTargets();
        m_strConnect = connect.c_str();
    }
};

// A database at revision 2.3.<build> as the chain made it from the stock
// revision: the tables and columns of that revision, the stock rows, the
// steps up to it, and its Version row.
inline void MakeDatabaseAt(const std::string& connect, int build) {
    std::string error;
    ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(connect, clientdb::SetupRevision(2, 3, build), error)) << error;
    if (build > 7) {
        Converter c(connect);
        ASSERT_TRUE(c.RunSteps(Packed(7), "", build));
        Exec(connect, "UPDATE Version SET Description = 'Ver.2.3." + std::to_string(build) + "' WHERE VersionID = 1");
    }
}

}  // namespace holmtrevtest
