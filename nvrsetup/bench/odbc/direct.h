// A connection straight through the ODBC driver manager, for the
// benchmarks' baselines (kept apart: the driver's headers and the
// platform's types do not mix).
#pragma once

#include <string>

struct DirectOdbc;
DirectOdbc* DirectOdbcOpen(const std::string& connect);
// The second column of the first row of a query, as a 64-bit number (-1 on failure).
long long DirectOdbcSecondColumn(DirectOdbc* c, const std::string& sql);
void DirectOdbcClose(DirectOdbc* c);
