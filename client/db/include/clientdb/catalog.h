// Every recordset class with its table, for code that walks all tables (the
// database check of the maintenance tools, tests).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <clientdb/recordsets.h>

namespace clientdb {

struct RecordsetEntry {
    const char* table;
    const char* className;
    bool eventLog;  // constructed on the event-log connection
    std::function<std::unique_ptr<CRecordset>(CDatabase*)> make;
};
const std::vector<RecordsetEntry>& AllRecordsets();

}  // namespace clientdb
