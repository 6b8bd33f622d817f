// Creating a fresh installation's databases and their stock rows.
#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <clientdb/stock.h>

#include <db/ado.h>
#include <db/files.h>
#include <db/jet.h>
#include <win/files.h>
#include <win/roots.h>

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

bool Ensure(const std::string& connect, const zyv::db::DatabaseDef& def, bool seed, std::string& error) {
  zyv::db::ConnectTarget t = zyv::db::MapConnectString(connect);
  if (t.engine == zyv::db::Engine::SQLite && !FileExists(t.file)) {
    if (!zyv::db::CreateDatabaseFile(t.file, error)) return false;
  }
  CADODataBase ado;
  if (!ado.Open(connect.c_str())) {
    error = ado.GetLastErrorString().GetString();
    return false;
  }
  CDatabase& db = ado.GetDatabase();
  try {
    if (!ado.BeginTransaction()) {
      error = ado.GetLastErrorString().GetString();
      return false;
    }
    zyv::db::CreateSchema(db, def);
    // A database without its Version row is new: it gets the stock rows, all
    // in this one transaction, so an interrupted start leaves none of them.
    bool fresh = false;
    if (seed) {
      CADORecordSet rs;
      ado.OpenRecordSet("SELECT [VersionID] FROM [Version]", rs);
      fresh = rs.IsEOF();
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
      zyv::db::SyncCounters(db, def);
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

}  // namespace

bool EnsureDatabases(const std::string& setupConnect, const std::string& eventLogConnect, std::string& error) {
  return Ensure(setupConnect, SetupDatabaseDef(), true, error) && Ensure(eventLogConnect, EventLogDatabaseDef(), false, error);
}

bool EnsureInstallationDatabases(ConnectStrings& strings, std::string& error) {
  std::string install = zyv::InstallRoot() + "/";
  strings = BuildConnectStrings(install, ReadDataFolderFile(install + "BDBFilePath_rsa.dat"), LoadDatabaseSettings());
  return EnsureDatabases(strings.setup, strings.eventLog, error);
}

}  // namespace clientdb
