/*
 * Reads a SELECT through libpq and turns its text values into numbers and strings. Open connects
 * and sets the search path, ReadAll can then run any number of times on that connection, and Close
 * ends it. Failures to connect, to set the path or to select are thrown as std::runtime_error,
 * after the session or result at hand has been released.
 */
#include "libpq.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>

namespace benchpq {

struct Session {
    PGconn* conn = nullptr;
};

Session* Open(const std::string& conninfo, const std::string& schema) {
    auto* s = new Session;
    s->conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(s->conn) != CONNECTION_OK) {
        // Copied before Close, because PQfinish frees the connection's error text. A failed
        // connection still has to be finished.
        const std::string why = PQerrorMessage(s->conn);
        Close(s);
        throw std::runtime_error("libpq cannot connect: " + why);
    }
    PGresult* r = PQexec(s->conn, ("SET search_path TO \"" + schema + "\"").c_str());
    // The status is taken first, since PQclear frees the result.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
        Close(s);
        throw std::runtime_error("libpq cannot set the search path");
    }
    return s;
}

void Close(Session* s) {
    if (s->conn) PQfinish(s->conn);
    delete s;
}

int64_t ReadAll(Session* s, const std::string& sql, int64_t& sink) {
    // PQexec returns when the whole result is in memory, so the loop below does no network reads.
    PGresult* r = PQexec(s->conn, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        PQclear(r);
        throw std::runtime_error("libpq SELECT failed");
    }
    const int rows = PQntuples(r);
    std::string n, d;
    for (int i = 0; i < rows; ++i) {
        // Values arrive as text. A NULL comes as an empty string, which strtoll turns into 0.
        const long long id = std::strtoll(PQgetvalue(r, i, 0), nullptr, 10);
        const long long device = std::strtoll(PQgetvalue(r, i, 1), nullptr, 10);
        const long long number = std::strtoll(PQgetvalue(r, i, 2), nullptr, 10);
        n.assign(PQgetvalue(r, i, 3), static_cast<size_t>(PQgetlength(r, i, 3)));
        d.assign(PQgetvalue(r, i, 4), static_cast<size_t>(PQgetlength(r, i, 4)));
        const char* f = PQgetvalue(r, i, 5);  // a boolean column comes as t or f
        // "t" gives 1, "f" gives 0, and a numeric column's "1" is parsed to 1.
        const long long favorite = *f == 't' ? 1 : *f == 'f' ? 0 : std::strtoll(f, nullptr, 10);
        sink += id + device + number + favorite + static_cast<int64_t>(n.size() + d.size());
    }
    PQclear(r);
    return rows;
}

}  // namespace benchpq
