// Creating a fresh installation's databases and their stock rows.
#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <clientdb/stock.h>

#include <db/ado.h>
#include <db/files.h>
#include <db/jet.h>
#include <win/files.h>
#include <win/roots.h>

#include <memory>
#include <string>
#include <vector>

namespace clientdb {

namespace {

bool FileExists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes the stock rows of one table: one prepared insert, the numeric
// columns bound first, then the texts.
bool WriteRows(CADODataBase& ado, const zyv::db::TableDef& td, const StockTable& s, std::string& error) {
    std::vector<size_t> ints, texts;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        const zyv::db::ColumnDef* col = nullptr;
        for (const auto& c : td.columns)
            if (s.columns[i] == c.name) col = &c;
        if (!col) {
            error = "No column " + s.columns[i] + " in table " + s.table;
            return false;
        }
        (col->kind == zyv::db::ColumnKind::Text ? texts : ints).push_back(i);
    }
    std::string sql = "INSERT INTO [" + s.table + "] (", marks;
    bool first = true;
    for (const auto* group : {&ints, &texts})
        for (size_t i : *group) {
            sql += (first ? "[" : ", [") + s.columns[i] + "]";
            marks += first ? "?" : ", ?";
            first = false;
        }
    sql += ") VALUES (" + marks + ")";
    std::vector<LONG> iv(ints.size());
    std::vector<CString> tv(texts.size());
    for (const auto& row : s.rows) {
        for (size_t k = 0; k < ints.size(); ++k) iv[k] = static_cast<LONG>(std::stol(row[ints[k]]));
        for (size_t k = 0; k < texts.size(); ++k) tv[k] = row[texts[k]].c_str();
        if (!ado.Execute(sql.c_str(), iv, tv)) {
            error = s.table + ": " + ado.GetLastErrorString().GetString();
            return false;
        }
    }
    return true;
}

// requireFresh: fail instead of keeping a database that has its Version row.
bool Ensure(const std::string& connect, const zyv::db::DatabaseDef& def, bool seed, std::string& error,
            unsigned revision = zyv::db::kLatestRevision, bool requireFresh = false) {
    zyv::db::ConnectTarget t = zyv::db::MapConnectString(connect);
    if (t.engine == zyv::db::Engine::SQLite && !FileExists(t.file)) {
        // A new file records the password of its setting.
        if (!zyv::db::CreateDatabaseFile(t.file, error, t.password)) return false;
    } else if (t.engine == zyv::db::Engine::SQLite && t.access && !t.password.empty() &&
               !zyv::db::DatabaseFileHasPassword(t.file)) {
        // A file made before passwords were recorded takes its setting now.
        if (!zyv::db::SetDatabaseFilePassword(t.file, t.password, error)) return false;
    }
    CADODataBase ado;
    if (!ado.Open(connect.c_str())) {
        error = ado.GetLastErrorString().GetString();
        return false;
    }
    CDatabase& db = ado.GetDatabase();
    // Released after the transaction's end, also when it rolls back.
    std::unique_ptr<zyv::db::SchemaChangeLock> lock;
    try {
        lock = std::make_unique<zyv::db::SchemaChangeLock>(db);
        if (!ado.BeginTransaction()) {
            error = ado.GetLastErrorString().GetString();
            return false;
        }
        zyv::db::CreateSchema(db, def, revision);
        // A database without its Version row is new: it gets the stock rows, all
        // in this one transaction, so an interrupted start leaves none of them.
        bool fresh = false;
        if (seed) {
            CADORecordSet rs;
            ado.OpenRecordSet("SELECT [VersionID] FROM [Version]", rs);
            fresh = rs.IsEOF();
        }
        if (requireFresh && !fresh) {
            error = "The database already has its Version row";
            ado.RollbackTransaction();
            return false;
        }
        if (fresh) {
            for (const StockTable& s : StockTables()) {
                const zyv::db::TableDef* td = def.Find(s.table);
                if (!td) {
                    error = "No table " + s.table;
                    ado.RollbackTransaction();
                    return false;
                }
                if (!WriteRows(ado, *td, s, error)) {
                    ado.RollbackTransaction();
                    return false;
                }
            }
            zyv::db::SyncCounters(db, def, revision);
        }
        if (!ado.CommitTransaction()) {
            error = ado.GetLastErrorString().GetString();
            return false;
        }
    } catch (CDBException* e) {
        error = e->m_strError.GetString();
        e->Delete();
        ado.RollbackTransaction();
        return false;
    } catch (const _com_error& e) {
        error = e.Description();
        ado.RollbackTransaction();
        return false;
    }
    return true;
}

// The journal's index lies in the data folder as an SQLite file whatever
// engine the setup database uses; a missing one is made empty.
bool EnsureJournalIndex(const std::string& dataFolder, std::string& error) {
    std::string path = dataFolder + kJournalIndexName;
    if (FileExists(path)) return true;
    if (!Ensure("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path, JournalIndexDef(), false, error)) {
        // A file without its tables would pass for an index at the next start.
        DeleteFileA(path.c_str());
        DeleteFileA((path + "-wal").c_str());
        DeleteFileA((path + "-shm").c_str());
        error = "The journal index " + path + ": " + error;
        return false;
    }
    return true;
}

struct ListColumn {
    const char* title;
    int width;
};

// A pane's list columns (ListID 1 on), given to an event-log database whose
// layout table is still empty.
bool EnsureListColumns(const std::string& connect, const std::string& table, const std::vector<ListColumn>& columns,
                       std::string& error) {
    CADODataBase ado;
    if (!ado.Open(connect.c_str())) {
        error = ado.GetLastErrorString().GetString();
        return false;
    }
    // Under the schema lock and in one transaction: stations starting at once
    // on a shared server give the rows once, and a failure leaves none.
    std::unique_ptr<zyv::db::SchemaChangeLock> lock;
    try {
        lock = std::make_unique<zyv::db::SchemaChangeLock>(ado.GetDatabase());
        if (!ado.BeginTransaction()) {
            error = ado.GetLastErrorString().GetString();
            return false;
        }
        CADORecordSet rs;
        ado.OpenRecordSet(("SELECT [ListID] FROM [" + table + "]").c_str(), rs);
        if (!rs.IsEOF()) return ado.CommitTransaction() != FALSE;
        rs.Close();
    } catch (CDBException* e) {
        error = e->m_strError.GetString();
        e->Delete();
        ado.RollbackTransaction();
        return false;
    } catch (const _com_error& e) {
        error = e.Description();
        ado.RollbackTransaction();
        return false;
    }
    const std::string insert = "INSERT INTO [" + table + "] ([ListID], [Title], [Width], [Note]) VALUES (?, ?, ?, ?)";
    for (size_t i = 0; i < columns.size(); ++i)
        if (!ado.Execute(
                insert.c_str(),
                {zyv::db::BoundValue::OfInt(static_cast<int>(i) + 1), zyv::db::BoundValue::OfText(columns[i].title),
                 zyv::db::BoundValue::OfInt(columns[i].width), zyv::db::BoundValue::OfText("")})) {
            error = table + ": " + std::string(ado.GetLastErrorString().GetString());
            ado.RollbackTransaction();
            return false;
        }
    if (!ado.CommitTransaction()) {
        error = ado.GetLastErrorString().GetString();
        return false;
    }
    return true;
}

}  // namespace

bool EnsureDatabases(const std::string& setupConnect, const std::string& eventLogConnect, std::string& error) {
    return Ensure(setupConnect, SetupDatabaseDef(), true, error) &&
           Ensure(eventLogConnect, EventLogDatabaseDef(), false, error) &&
           // The alarm pane's ack mark, event, time, source and comment; the
           // normal-event pane's event, time and source.
           EnsureListColumns(eventLogConnect, "AlarmEventList",
                             {{"", 24}, {"Событие", 150}, {"Время", 130}, {"Источник", 150}, {"Комментарий", 200}},
                             error) &&
           EnsureListColumns(eventLogConnect, "NormalEventList", {{"Событие", 150}, {"Время", 130}, {"Источник", 150}},
                             error);
}

bool CreateSetupDatabaseAt(const std::string& connect, unsigned revision, std::string& error) {
    return Ensure(connect, SetupDatabaseDef(), true, error, revision, true);
}

bool EnsureInstallationDatabases(ConnectStrings& strings, std::string& error) {
    std::string install = zyv::InstallRoot() + "/";
    strings = BuildConnectStrings(install, ReadDataFolderFile(install + "BDBFilePath_rsa.dat"), LoadDatabaseSettings());
    return EnsureDatabases(strings.setup, strings.eventLog, error) && EnsureJournalIndex(strings.dataFolder, error);
}

}  // namespace clientdb
