// Shared by the benchmarks that fill a setup database: the PostgreSQL server
// the environment names, and recorders with their cameras added in rows; and
// by the tests, one recorder on loopback at a simulator's port.
#pragma once

#include <clientdb/credentials.h>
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

// Runs one statement on the server's own database (CREATE and DROP DATABASE,
// outside a transaction); false when it failed or no server is named.
inline bool BenchServerExec(const std::string& sql) {
    const std::string connect = BenchServerConnect();
    if (connect.empty()) return false;
    try {
        CDatabase db;
        db.OpenEx(connect.c_str());
        db.ExecuteSQL(sql.c_str());
        return true;
    } catch (CDBException* e) {
        e->Delete();
        return false;
    }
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

// One recorder of `model` (its Model row added with `channels` cameras
// when missing) at 127.0.0.1 and `port`, user admin with the password sealed
// as the client stores it, with cameras 1 to `channels`; its key.
inline int AddLoopbackRecorder(CDatabase& db, long model, int channels, int port, const std::string& password) {
    CRSModel row(&db);
    row.m_strFilter.Format("[ModelID] = %ld", model);
    if (!row.Open()) return -1;
    if (row.IsEOF()) {
        row.AddNew();
        row.m_ModelID = model;
        row.m_ModelName.Format("NVR-%d", channels);
        row.m_NumberOfChannels = channels;
        if (!row.Update()) return -1;
    }
    row.Close();
    const std::string sealed = clientdb::SealCredential(password);
    const std::vector<LONG> ids = AddRecorders(db, 1, channels, model, 0, sealed.c_str());
    CString sql;
    sql.Format("UPDATE Device SET Connection = '127.0.0.1', Port = %d WHERE DeviceID = %d", port, (int)ids[0]);
    db.ExecuteSQL(sql);
    return static_cast<int>(ids[0]);
}

}  // namespace zyvtest
