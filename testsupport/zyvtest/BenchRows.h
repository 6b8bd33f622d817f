// Shared by the benchmarks that fill a setup database: the PostgreSQL server
// the environment names, and recorders with their cameras added in rows.
#pragma once

#include <clientdb/recordsets.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zyvtest {

inline std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The server that ZYV_PG_HOST and ZYV_PG_PORT name, as a connection to
// `database` (ZYV_PG_DATABASE's when empty) followed by `extra`; empty when
// the environment names no server.
inline std::string BenchServerConnect(const std::string& database = {}, const std::string& extra = {}) {
    if (EnvText("ZYV_PG_HOST").empty() || EnvText("ZYV_PG_PORT").empty()) return {};
    return "Engine=PostgreSQL;Server=" + EnvText("ZYV_PG_HOST") + ";Port=" + EnvText("ZYV_PG_PORT") +
           ";Database=" + (database.empty() ? EnvText("ZYV_PG_DATABASE") : database) +
           ";UID=" + EnvText("ZYV_PG_USER") + ";PWD=" + EnvText("ZYV_PG_PASSWORD") + ";" + extra;
}

// Adds `devices` recorders of `model` named "Регистратор 0000" on, each with
// `cameras` cameras "Камера 1" on, and gives the devices' keys. The caller
// holds the transaction.
inline std::vector<LONG> AddRecorders(CDatabase& db, int devices, int cameras, long model, LONG firmware = 0,
                                      const char* password = nullptr) {
    std::vector<LONG> ids;
    CRSDevice dev(&db);
    dev.Open();
    for (int d = 0; d < devices; ++d) {
        dev.AddNew();
        dev.m_Name.Format("Регистратор %04d", d);
        dev.m_ModelID = model;
        if (firmware) dev.m_FirmwareID = firmware;
        dev.m_Connection = "10.0.0.1";
        dev.m_Port = 9000;
        if (password) {
            dev.m_UserName = "admin";
            dev.m_Password = password;
        }
        dev.Update();
        ids.push_back(dev.GetInsertedKey());
    }
    CRSCamera cam(&db);
    cam.Open();
    cam.AddRows(static_cast<size_t>(devices) * static_cast<size_t>(cameras), [&](size_t i) {
        cam.m_DeviceID = ids[i / static_cast<size_t>(cameras)];
        cam.m_CameraNumber = static_cast<int>(i % static_cast<size_t>(cameras)) + 1;
        cam.m_Name.Format("Камера %d", cam.m_CameraNumber);
    });
    return ids;
}

}  // namespace zyvtest
