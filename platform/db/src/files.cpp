#include <db/files.h>
#include <db/odbcinst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "odbc.h"

#include <sodium.h>

namespace zyv::db {

namespace {

std::string Message(CDBException* e) {
    std::string m = e->m_strError.GetString();
    e->Delete();
    return m;
}

// An empty file readable by its owner and the owner's group only; an
// existing one is refused and kept.
bool CreateEmpty(const std::string& path, const char* exists, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0) {
        error = errno == EEXIST ? exists + path : "Cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

ConnectTarget Plain(const std::string& path) { return MapConnectString("Engine=SQLite;Database=" + path + ";"); }

// The mark is a header value; the driver runs a setting pragma only when it
// does not defer execution to the first fetch, so it gets a connection of its own.
void WriteMark(const std::string& path, const std::string& password) {
    ConnectTarget t = Plain(path);
    const size_t step = t.odbc.find("StepAPI=1");
    if (step != std::string::npos) t.odbc.replace(step, 9, "StepAPI=0");
    Connection c(t, false);
    c.Exec("PRAGMA application_id = " + std::to_string(FilePasswordMark(password)));
}

}  // namespace

int32_t FilePasswordMark(const std::string& password) {
    if (password.empty()) return 0;
    static const int ready = sodium_init();
    (void)ready;
    static const char kContext[] = "zyv.access.database-password";
    unsigned char out[crypto_generichash_BYTES_MIN];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1);
    uint32_t v = 0;
    std::memcpy(&v, out, sizeof v);
    // Never 0, which is a file without a password.
    return static_cast<int32_t>(v == 0 ? 1u : v);
}

int32_t ReadFilePasswordMark(Connection& c) {
    Statement st(c);
    st.ExecDirect("PRAGMA application_id", {});
    int64_t v = 0;
    if (!st.Fetch() || !st.GetLong(1, v)) return 0;
    return static_cast<int32_t>(v);
}

void CheckFilePassword(Connection& c, const std::string& password) {
    const int32_t stored = ReadFilePasswordMark(c);
    if (stored != 0 && stored != FilePasswordMark(password))
        AfxThrowDBException(SQL_ERROR, "Not a valid password.", "28000");
}

bool SetDatabaseFilePassword(const std::string& path, const std::string& password, std::string& error) {
    try {
        WriteMark(path, password);
        return true;
    } catch (CDBException* e) {
        error = Message(e);
        return false;
    }
}

bool DatabaseFileHasPassword(const std::string& path) {
    try {
        Connection c(Plain(path), true);
        return ReadFilePasswordMark(c) != 0;
    } catch (CDBException* e) {
        e->Delete();
        return false;
    }
}

bool CreateDatabaseFile(const std::string& path, std::string& error, const std::string& password) {
    if (path.empty()) {
        error = "No file name";
        return false;
    }
    // The file is made here, not by the driver, so that it is readable by
    // its owner and group only: the data folder's databases hold the site's
    // devices, users and journal. SQLite gives -wal and -shm the same mode.
    if (!CreateEmpty(path, "The database file already exists: ", error)) return false;
    try {
        ConnectTarget t = MapConnectString("Engine=SQLite;Database=" + path + ";Create=1;");
        Connection c(t, false);
        c.Exec("PRAGMA journal_mode = WAL");
        c.Exec("PRAGMA user_version = 1");  // writes the header: the file is a database now
    } catch (CDBException* e) {
        error = Message(e);
        ::unlink(path.c_str());
        return false;
    }
    try {
        if (!password.empty()) WriteMark(path, password);
        return true;
    } catch (CDBException* e) {
        error = Message(e);
        ::unlink(path.c_str());
        return false;
    }
}

bool CompactDatabaseFile(const std::string& src, const std::string& dst, std::string& error,
                         const std::string& password) {
    // The source is opened as the engine opens it under the password.
    try {
        Connection c(Plain(src), true);
        CheckFilePassword(c, password);
    } catch (CDBException* e) {
        error = Message(e);
        return false;
    }
    // The copy is written into an empty file of the same narrow mode.
    if (!CreateEmpty(dst, "The destination file exists: ", error)) return false;
    try {
        ConnectTarget t = MapConnectString("Engine=SQLite;Database=" + src + ";");
        Connection c(t, false);
        Statement st(c);
        BoundValue v = BoundValue::OfText(dst);
        st.ExecDirect("VACUUM INTO ?", {v});
    } catch (CDBException* e) {
        error = Message(e);
        ::unlink(dst.c_str());
        return false;
    }
    // The copy keeps the source's journal mode only for rollback journals.
    try {
        ConnectTarget t = MapConnectString("Engine=SQLite;Database=" + dst + ";");
        Connection c(t, false);
        c.Exec("PRAGMA journal_mode = WAL");
    } catch (CDBException* e) {
        error = Message(e);
        ::unlink(dst.c_str());
        return false;
    }
    try {
        WriteMark(dst, password);
    } catch (CDBException* e) {
        error = Message(e);
        ::unlink(dst.c_str());
        return false;
    }
    return true;
}

BOOL ConfigDataSource(HWND, WORD fRequest, LPCSTR, LPCSTR lpszAttributes) {
    if (!lpszAttributes || (fRequest != ODBC_ADD_DSN && fRequest != ODBC_ADD_SYS_DSN)) return FALSE;
    for (const char* p = lpszAttributes; *p; p += std::strlen(p) + 1) {
        std::string pair = p;
        size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        std::string key = pair.substr(0, eq);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (key != "CREATE_DB" && key != "CREATE_DBV4" && key != "CREATE_DBV12") continue;
        std::string value = pair.substr(eq + 1);
        std::string path;
        size_t q1 = value.find('"');
        if (q1 != std::string::npos) {
            size_t q2 = value.find('"', q1 + 1);
            if (q2 == std::string::npos) return FALSE;
            path = value.substr(q1 + 1, q2 - q1 - 1);
        } else {
            size_t b = value.find_first_not_of(' ');
            if (b == std::string::npos) return FALSE;
            size_t e = value.find(' ', b);
            path = value.substr(b, e == std::string::npos ? std::string::npos : e - b);
        }
        std::string error;
        return CreateDatabaseFile(path, error) ? TRUE : FALSE;
    }
    return FALSE;
}

}  // namespace zyv::db
