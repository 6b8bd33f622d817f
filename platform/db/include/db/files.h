// Database files: creating an empty one and compacting one into a copy.
// Both work on the SQLite files that stand for the Access files.
#pragma once

#include <string>

#include <win/types.h>

namespace zyv::db {

// Creates an empty database file (WAL mode). Fails when the file exists.
bool CreateDatabaseFile(const std::string& path, std::string& error);
// Writes a compacted copy of src to dst (which must not exist). src is only
// read; a failure leaves src untouched and removes a partial dst.
bool CompactDatabaseFile(const std::string& src, const std::string& dst, std::string& error);

}  // namespace zyv::db
