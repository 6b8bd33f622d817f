#include <clientdb/schema.h>

namespace clientdb {

using zyv::db::ColumnKind;

const zyv::db::DatabaseDef& SetupDatabaseDef() {
  static const zyv::db::DatabaseDef def = [] {
    zyv::db::DatabaseDef d{"QBSetup_rsa", {}};
#define ZYV_TABLE(table, cls, counter) d.tables.push_back({#table, {}, counter != 0});
#define ZYV_COL(kind, name) d.tables.back().columns.push_back({#name, ColumnKind::kind});
#define ZYV_END
#include <clientdb/setup_tables.def>
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END
    // Tables that only the maintenance tools read and write.
    d.tables.push_back({"Version", {{"VersionID", ColumnKind::Long}, {"Version", ColumnKind::Text}, {"Note", ColumnKind::Text}}, true});
    return d;
  }();
  return def;
}

const zyv::db::DatabaseDef& EventLogDatabaseDef() {
  static const zyv::db::DatabaseDef def = [] {
    zyv::db::DatabaseDef d{"QBEventLog_rsa", {}};
#define ZYV_TABLE(table, cls, counter) d.tables.push_back({#table, {}, counter != 0});
#define ZYV_COL(kind, name) d.tables.back().columns.push_back({#name, ColumnKind::kind});
#define ZYV_END
#include <clientdb/eventlog_tables.def>
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END
    return d;
  }();
  return def;
}

}  // namespace clientdb
