// The baseline of the PostgreSQL read: libpq itself, kept apart from the
// Windows types of the rest of the benchmark.
#pragma once

#include <cstdint>
#include <string>

namespace benchpq {

struct Session;
// conninfo: libpq's "host=... port=..." form; schema: set as the search path.
Session* Open(const std::string& conninfo, const std::string& schema);  // throws std::runtime_error
void Close(Session* s);
// Runs the SELECT of six columns (three numbers, two texts, one number),
// turning each row's values into numbers and texts as a reader would, and
// returns the rows read; `sink` takes every value.
int64_t ReadAll(Session* s, const std::string& sql, int64_t& sink);

}  // namespace benchpq
