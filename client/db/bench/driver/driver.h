// Bare ODBC calls on a driver, kept apart from the Windows types of the rest
// of the benchmark (the ODBC headers define their own).
#pragma once

#include <cstdint>
#include <string>

namespace benchdriver {

struct Session;
Session* Open(const std::string& odbcConnect);  // throws std::runtime_error
void Close(Session* s);
// Runs the SELECT of six columns (three numbers, two texts, one number) with
// a bound block cursor and returns the rows read; `sink` takes every value.
int64_t ReadAll(Session* s, const std::string& sql, int64_t& sink);
// Clears the table, then inserts `rows` rows (UserID, PCTime, Name) in one
// transaction through one prepared statement with bound parameters; only the
// inserting is timed by the caller between the two calls.
void Clear(Session* s, const char* table);
// Runs a statement, its outcome unchecked.
void Exec(Session* s, const std::string& sql);
void Insert(Session* s, const char* table, int rows);

}  // namespace benchdriver
