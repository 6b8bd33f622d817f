#include <clientdb/catalog.h>

namespace clientdb {

namespace {

template <class T>
std::unique_ptr<CRecordset> Make(CDatabase* db) {
    return std::unique_ptr<CRecordset>(new T(db));
}

struct Line {
    const char* table;
    const char* className;
    bool eventLog;
    std::unique_ptr<CRecordset> (*make)(CDatabase*);
};

// The table lists as data; each entry's maker is a plain function pointer,
// so the list costs one small function per class.
#define ZYV_COL(kind, name)
#define ZYV_END
#define ZYV_TABLE(table, cls, counter) {#table, #cls, false, &Make<cls>},
constexpr Line kSetup[] = {
#include <clientdb/setup_tables.def>
};
#undef ZYV_TABLE
#define ZYV_TABLE(table, cls, counter) {#table, #cls, true, &Make<cls>},
constexpr Line kEventLog[] = {
#include <clientdb/eventlog_tables.def>
};
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END

}  // namespace

const std::vector<RecordsetEntry>& AllRecordsets() {
    static const std::vector<RecordsetEntry> all = [] {
        std::vector<RecordsetEntry> v;
        for (const Line& l : kSetup) v.push_back({l.table, l.className, l.eventLog, l.make});
        for (const Line& l : kEventLog) v.push_back({l.table, l.className, l.eventLog, l.make});
        return v;
    }();
    return all;
}

}  // namespace clientdb
