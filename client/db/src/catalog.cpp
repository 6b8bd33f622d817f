#include <clientdb/catalog.h>

namespace clientdb {

const std::vector<RecordsetEntry>& AllRecordsets() {
  static const std::vector<RecordsetEntry> all = [] {
    std::vector<RecordsetEntry> v;
    bool eventLog = false;
#define ZYV_TABLE(table, cls, counter) \
  v.push_back({#table, #cls, eventLog, [](CDatabase* db) { return std::unique_ptr<CRecordset>(new cls(db)); }});
#define ZYV_COL(kind, name)
#define ZYV_END
#include <clientdb/setup_tables.def>
    eventLog = true;
#include <clientdb/eventlog_tables.def>
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END
    return v;
  }();
  return all;
}

}  // namespace clientdb
