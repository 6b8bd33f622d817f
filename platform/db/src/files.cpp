#include <db/files.h>
#include <db/odbcinst.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "odbc.h"

namespace zyv::db {

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::string Message(CDBException* e) {
  std::string m = e->m_strError.GetString();
  e->Delete();
  return m;
}

}  // namespace

bool CreateDatabaseFile(const std::string& path, std::string& error) {
  if (path.empty()) { error = "No file name"; return false; }
  if (Exists(path)) { error = "The database file already exists: " + path; return false; }
  try {
    ConnectTarget t = MapConnectString("Engine=SQLite;Database=" + path + ";Create=1;");
    Connection c(t, false);
    c.Exec("PRAGMA journal_mode = WAL");
    c.Exec("PRAGMA user_version = 1");   // writes the header: the file is a database now
    return true;
  } catch (CDBException* e) {
    error = Message(e);
    ::unlink(path.c_str());
    return false;
  }
}

bool CompactDatabaseFile(const std::string& src, const std::string& dst, std::string& error) {
  if (Exists(dst)) { error = "The destination file exists: " + dst; return false; }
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
