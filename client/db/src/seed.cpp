// Creating a fresh installation's databases and their stock rows.
#include <clientdb/schema.h>

#include <sys/stat.h>

#include <db/ado.h>
#include <db/files.h>
#include <db/jet.h>

namespace clientdb {

namespace {

// The stock rows, as data: table, columns, then one value list per row
// (explicit keys, as the maintenance tools write them).
struct SeedTable {
  const char* table;
  std::vector<const char*> columns;
  std::vector<std::vector<const char*>> rows;
};

const std::vector<SeedTable>& StockRows() {
  static const std::vector<SeedTable> rows = {
      {"UserGroup",
       {"UserGroupID", "Name", "Description", "AccessLevel", "SetupDevice", "SetupUserUserGroup", "SetupSite",
        "SetupViewSet", "SetupViewRights", "SetupOptions", "FunctionImageQuality", "FunctionQuickRecording",
        "FunctionSaveImage", "FunctionPrintImage", "Note", "SetupMap", "SetupGoWebpage", "SetupLogHistory"},
       {{"1", "Administrators", "", "", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "-1", "-1", "-1"}}},
      // The default user (string 548); no password yet: the first login sets it.
      {"User", {"UserID", "UserName", "FullName", "Description", "UserGroupID", "Password", "PhoneNumber", "Email", "Note"},
       {{"1", "Администратор", "", "", "1", "", "", "", ""}}},
  };
  return rows;
}

bool FileExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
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
    bool fresh = !zyv::db::HasSchema(db, def);
    if (!ado.BeginTransaction()) {
      error = ado.GetLastErrorString().GetString();
      return false;
    }
    zyv::db::CreateSchema(db, def);
    if (fresh && seed) {
      for (const SeedTable& s : StockRows()) {
        const zyv::db::TableDef* td = def.Find(s.table);
        std::string head = "INSERT INTO [" + std::string(s.table) + "] (";
        for (size_t i = 0; i < s.columns.size(); ++i) head += (i ? ", [" : "[") + std::string(s.columns[i]) + "]";
        head += ") VALUES (";
        for (const auto& row : s.rows) {
          // Our own constant data: numbers as numbers, texts as quoted literals.
          std::string sql = head;
          for (size_t i = 0; i < row.size(); ++i) {
            bool text = false;
            for (const auto& c : td->columns)
              if (std::string(c.name) == s.columns[i]) text = c.kind == zyv::db::ColumnKind::Text;
            std::string v = row[i];
            if (text) {
              std::string q = "'";
              for (char ch : v) q += (ch == '\'') ? std::string("''") : std::string(1, ch);
              v = q + "'";
            }
            sql += (i ? ", " : "") + v;
          }
          sql += ")";
          if (!ado.Execute(sql.c_str())) {
            error = ado.GetLastErrorString().GetString();
            ado.RollbackTransaction();
            return false;
          }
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
  }
  return true;
}

}  // namespace

bool EnsureDatabases(const std::string& setupConnect, const std::string& eventLogConnect, std::string& error) {
  return Ensure(setupConnect, SetupDatabaseDef(), true, error) && Ensure(eventLogConnect, EventLogDatabaseDef(), false, error);
}

}  // namespace clientdb
