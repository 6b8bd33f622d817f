#include <clientdb/schema.h>

#include <span>
#include <string>
#include <vector>

#include <clientdb/credentials.h>

namespace clientdb {

using zyv::db::ColumnKind;

namespace {

// One line of a table list, kept as data: a table, a column of the table
// above it, or the revision that added the table or column above it. (Made
// as one call per column instead, the description cost the compiler's
// optimiser most of this library's build time.)
struct Line {
    enum Kind : unsigned char { Table, Column, Since };
    Kind kind;
    const char* name;
    ColumnKind column;
    int size;  // a text column's length limit
    bool counter;
    unsigned revision;
};

// A sealed credential is a text column wide enough for its sealed form.
#define ZYV_KIND_Long ColumnKind::Long, 255
#define ZYV_KIND_Int ColumnKind::Int, 255
#define ZYV_KIND_Bool ColumnKind::Bool, 255
#define ZYV_KIND_Text ColumnKind::Text, 255
#define ZYV_KIND_LongBinary ColumnKind::LongBinary, 255
#define ZYV_KIND_Date ColumnKind::Date, 255
#define ZYV_KIND_Sealed ColumnKind::Text, kSealedTextLength
#define ZYV_TABLE(table, cls, counter) {Line::Table, #table, ColumnKind::Long, 255, (counter) != 0, 0},
#define ZYV_COL(kind, name) {Line::Column, #name, ZYV_KIND_##kind, false, 0},
#define ZYV_SINCE(major, minor, build) \
    {Line::Since, nullptr, ColumnKind::Long, 255, false, SetupRevision(major, minor, build)},
#define ZYV_END
constexpr Line kSetupLines[] = {
#include <clientdb/setup_tables.def>
};
constexpr Line kEventLogLines[] = {
#include <clientdb/eventlog_tables.def>
};
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_SINCE
#undef ZYV_END

// A revision mark right after the table's line marks the table, otherwise
// the column above it.
void MarkSince(zyv::db::TableDef& t, unsigned revision) {
    if (t.columns.empty()) t.since = revision;
    else t.columns.back().since = revision;
}

void AddLines(zyv::db::DatabaseDef& d, std::span<const Line> lines) {
    for (const Line& l : lines) {
        switch (l.kind) {
        case Line::Table: d.tables.push_back({l.name, {}, l.counter}); break;
        case Line::Column: d.tables.back().columns.push_back({l.name, l.column, l.size}); break;
        case Line::Since: MarkSince(d.tables.back(), l.revision); break;
        }
    }
}

}  // namespace

const zyv::db::DatabaseDef& SetupDatabaseDef() {
    static const zyv::db::DatabaseDef def = [] {
        zyv::db::DatabaseDef d{"QBSetup_rsa", {}};
        AddLines(d, kSetupLines);
        // Every device added or renamed is first looked for by its name (the
        // import of a thousand devices does it for each), so the names have
        // an index; a database made before it gets it at its next start.
        for (zyv::db::TableDef& t : d.tables)
            if (std::string(t.name) == "Device")
                for (zyv::db::ColumnDef& c : t.columns)
                    if (std::string(c.name) == "Name") c.indexed = true;
        // Tables that only the maintenance tools read and write.
        d.tables.push_back(
            {"Version",
             {{"VersionID", ColumnKind::Long}, {"VersionName", ColumnKind::Text}, {"Description", ColumnKind::Text}},
             true});
        // Per-model video capabilities, written with the models by the
        // maintenance tools (flags, then the option ranges and defaults).
        zyv::db::TableDef video{"ModelVideo", {}, true};
        const ColumnKind L = ColumnKind::Long, B = ColumnKind::Bool;
        video.columns = {{"ModelVideoID", L},   {"ModelID", L},
                         {"Resolution", B},     {"ResolutionDefaultValue", L},
                         {"Quality", B},        {"QualityStart", L},
                         {"QualityEnd", L},     {"QualityDefault", L},
                         {"FrameRate", B},      {"FrameRateStart", L},
                         {"FrameRateEnd", L},   {"FrameRateDefault", L},
                         {"BitRate", B},        {"BitRateStart", L},
                         {"BitRateEnd", L},     {"BitRateDefault", L},
                         {"VideoFormat", B},    {"VideoFormatDefault", L},
                         {"Compression", B},    {"CompressionStart", L},
                         {"CompressionEnd", L}, {"CompressionDefault", L}};
        d.tables.push_back(video);
        return d;
    }();
    return def;
}

const zyv::db::DatabaseDef& EventLogDatabaseDef() {
    static const zyv::db::DatabaseDef def = [] {
        zyv::db::DatabaseDef d{"QBEventLog_rsa", {}};
        AddLines(d, kEventLogLines);
        return d;
    }();
    return def;
}

const char kJournalIndexName[] = "QHistoryManager.mdb";

const zyv::db::DatabaseDef& JournalIndexDef() {
    static const zyv::db::DatabaseDef def = [] {
        const ColumnKind L = ColumnKind::Long, I = ColumnKind::Int, B = ColumnKind::Bool, T = ColumnKind::Text;
        zyv::db::DatabaseDef d{"QHistoryManager", {}};
        zyv::db::TableDef files{
            "HistoryManager", {{"FileID", L}, {"FileName", T}, {"FileLocation", T}, {"FileStatus", B}}, true};
        // The eighteen time columns: start and end triples of each table.
        static const std::vector<std::string> times = [] {
            std::vector<std::string> v;
            for (const char* kind : {"Logon", "NormalEvent", "AlarmEvent"})
                for (const char* edge : {"Start", "End"})
                    for (const char* part : {"Time", "Timezone", "DST"}) v.push_back(std::string(kind) + edge + part);
            return v;
        }();
        for (const std::string& name : times)
            files.columns.push_back({name.c_str(), name.compare(name.size() - 3, 3, "DST") == 0 ? I : L});
        d.tables.push_back(files);
        for (const char* table : {"SubHistoryManagerNormal", "SubHistoryManagerAlarm"})
            d.tables.push_back({table,
                                {{"SubHistoryManagerID", L},
                                 {"FileID", L},
                                 {"FileStatus", B},
                                 {"DeviceID", L},
                                 {"DeviceStartTime", L},
                                 {"DeviceStartTimezone", L},
                                 {"DeviceStartDST", I},
                                 {"DeviceEndTime", L},
                                 {"DeviceEndTimezone", L},
                                 {"DeviceEndDST", I}},
                                true});
        return d;
    }();
    return def;
}

const zyv::db::DatabaseDef& JournalDataFileDef() {
    static const zyv::db::DatabaseDef def = [] {
        const ColumnKind L = ColumnKind::Long, I = ColumnKind::Int, B = ColumnKind::Bool, T = ColumnKind::Text;
        const std::vector<zyv::db::ColumnDef> common = {{"FileID", L},     {"UserID", L},   {"UserGroupID", L},
                                                        {"SoftwareID", L}, {"PCInfoID", L}, {"PCTime", L},
                                                        {"PCTimezone", L}, {"PCDST", I}};
        const std::vector<zyv::db::ColumnDef> event = {
            {"DeviceTime", L}, {"DeviceTimezone", L},     {"DeviceDST", I},       {"EventItemID", L},
            {"DeviceID", L},   {"EventChannelNumber", I}, {"EventChannelName", T}};
        zyv::db::DatabaseDef d{"QHistory", {}};
        zyv::db::TableDef logon{"Logon", {{"LogonID", L}}, true};
        logon.columns.insert(logon.columns.end(), common.begin(), common.end());
        logon.columns.push_back({"LogonActionID", L});
        zyv::db::TableDef normal{"NormalEvent", {{"NormalEventID", L}}, true};
        normal.columns.insert(normal.columns.end(), common.begin(), common.end());
        normal.columns.insert(normal.columns.end(), event.begin(), event.end());
        zyv::db::TableDef alarm{"AlarmEvent", {{"AlarmEventID", L}}, true};
        alarm.columns.insert(alarm.columns.end(), common.begin(), common.end());
        alarm.columns.insert(alarm.columns.end(), event.begin(), event.end());
        alarm.columns.insert(alarm.columns.end(), {{"Acknowledgement", B},
                                                   {"AckUserID", L},
                                                   {"AckTime", L},
                                                   {"AckTimezone", L},
                                                   {"AckDST", I},
                                                   {"SemiAcknowledgement", B},
                                                   {"SemiAckUserID", L},
                                                   {"SemiAckTime", L},
                                                   {"SemiAckTimezone", L},
                                                   {"SemiAckDST", I},
                                                   {"Comment", T},
                                                   {"StillImage", B},
                                                   {"StillImageName", T},
                                                   {"StillImageLocation", T},
                                                   {"StillImageDeviceID", L},
                                                   {"StillImageChannelNumber", I},
                                                   {"StillImageDateTime", T}});
        // The data files' tables have no index: rows are added all the time and
        // read by the span of their times, in the order of their counters.
        for (zyv::db::TableDef* t : {&logon, &normal, &alarm}) {
            t->indexIds = false;
            d.tables.push_back(*t);
        }
        return d;
    }();
    return def;
}

}  // namespace clientdb
