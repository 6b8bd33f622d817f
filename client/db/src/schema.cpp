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
    d.tables.push_back({"Version", {{"VersionID", ColumnKind::Long}, {"VersionName", ColumnKind::Text}, {"Description", ColumnKind::Text}}, true});
    // Per-model video capabilities, written with the models by the
    // maintenance tools (flags, then the option ranges and defaults).
    zyv::db::TableDef video{"ModelVideo", {}, true};
    const ColumnKind L = ColumnKind::Long, B = ColumnKind::Bool;
    video.columns = {{"ModelVideoID", L},     {"ModelID", L},          {"Resolution", B},    {"ResolutionDefaultValue", L},
                     {"Quality", B},          {"QualityStart", L},     {"QualityEnd", L},    {"QualityDefault", L},
                     {"FrameRate", B},        {"FrameRateStart", L},   {"FrameRateEnd", L},  {"FrameRateDefault", L},
                     {"BitRate", B},          {"BitRateStart", L},     {"BitRateEnd", L},    {"BitRateDefault", L},
                     {"VideoFormat", B},      {"VideoFormatDefault", L}, {"Compression", B}, {"CompressionStart", L},
                     {"CompressionEnd", L},   {"CompressionDefault", L}};
    d.tables.push_back(video);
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
