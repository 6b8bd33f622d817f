// Database files: creating an empty one and compacting one into a copy.
// Both work on the SQLite files that stand for the Access files.
#pragma once

#include <cstdint>
#include <string>

#include <win/types.h>

namespace zyv::db {

// Creates an empty database file (WAL mode), recording the database password
// when one is given. Fails when the file exists.
bool CreateDatabaseFile(const std::string& path, std::string& error, const std::string& password = "");
// Writes a compacted copy of src to dst (which must not exist), recording the
// password (none when empty). src must open under that password: a file that
// records another is refused ("Not a valid password."). src is only read; a
// failure leaves src untouched and removes a partial dst.
bool CompactDatabaseFile(const std::string& src, const std::string& dst, std::string& error,
                         const std::string& password = "");
// Records the password in an existing file (none when empty).
bool SetDatabaseFilePassword(const std::string& path, const std::string& password, std::string& error);
// Whether the file records a database password.
bool DatabaseFileHasPassword(const std::string& path);

// The header mark of a password (0 for none). Internal to the data layer's
// connections and files.
int32_t FilePasswordMark(const std::string& password);

}  // namespace zyv::db
