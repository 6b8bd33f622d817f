// The Jet dialect on SQLite and PostgreSQL.
#include <db/jet.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "casefold.h"

namespace zyv::db {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 become where char is signed. It works byte by byte and keeps the length.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    // Both searches fail together on empty or all-blank text, so testing b alone is enough;
    // without that test substr would throw on npos.
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// key=value;... with values optionally in braces. Keys upper-cased.
std::map<std::string, std::string> ParsePairs(const std::string& s) {
    // Values keep their case and only keys are folded, so a lookup must use the upper-case key. A
    // key given twice keeps its last value, since each pair is assigned over the one before.
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        // An empty pair (";;") separates nothing.
        while (i < s.size() && (s[i] == ';' || s[i] == ' ')) ++i;
        size_t eq = s.find('=', i);
        // Text left over without an '=' ends the parse quietly; the pairs read so far are still
        // returned.
        if (eq == std::string::npos) break;
        std::string key = Upper(Trim(s.substr(i, eq - i)));
        size_t j = eq + 1;
        std::string value;
        while (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && s[j] == '{') {
            // Braces let a value hold semicolons: DBQ={a;b.mdb};PWD=x gives "a;b.mdb" and then
            // "x". The value stops at the first '}', and what stands between it and the next ';'
            // is dropped.
            size_t close = s.find('}', j);
            // With no closing brace the rest of the string is the value, and the search for ';'
            // from there then ends the loop.
            if (close == std::string::npos) close = s.size();
            value = s.substr(j + 1, close - j - 1);
            j = s.find(';', close);
            j = (j == std::string::npos) ? s.size() : j + 1;
        } else {
            size_t semi = s.find(';', j);
            if (semi == std::string::npos) semi = s.size();
            value = s.substr(j, semi - j);  // taken as given: a file path keeps its blanks
            // For the last pair this is one past the end of the string, which the loop condition
            // treats as finished.
            j = semi + 1;
        }
        if (!key.empty()) out[key] = value;
        i = j;
    }
    return out;
}

// When none of the paths is readable the first one is returned, so the failure shows up later,
// with a concrete path, when the driver is loaded. The list must not be empty, because its first
// element is read without a test.
std::string FirstExisting(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (::access(p, R_OK) == 0) return p;
    return *paths.begin();
}

std::string Braced(const std::string& v) { return v; }  // the drivers take values as they stand

// Accepts 1 to 63 characters, 63 being PostgreSQL's usual limit for a name. Connection puts the
// schema between double quotes in its SQL without doubling quotes inside it, so this check is what
// keeps a '"' out of that statement. A leading digit is fine because the name is used quoted.
bool ValidSchema(const std::string& s) {
    if (s.empty() || s.size() > 63) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::islower((unsigned char)c) || std::isdigit((unsigned char)c) || c == '_';
    });
}

}  // namespace

std::string SqliteDriverPath() {
    // A variable that is set but empty counts as unset. The path found here is used in the
    // connection string and also to keep the driver loaded for the life of the process.
    if (const char* e = std::getenv("ZYV_ODBC_SQLITE_DRIVER"); e && *e) return e;
    return FirstExisting({"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so",
                          "/usr/local/lib/libsqlite3odbc.so"});
}

std::string PostgresDriverPath() {
    if (const char* e = std::getenv("ZYV_ODBC_PG_DRIVER"); e && *e) return e;
    return FirstExisting({"/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbca.so",
                          "/usr/lib/odbc/psqlodbca.so", "/usr/local/lib/psqlodbca.so"});
}

std::string JetCollationModulePath() {
    if (const char* e = std::getenv("ZYV_DB_COLLATION_MODULE"); e && *e) return e;
    // Beside this library.
    static const int anchor = 0;
    Dl_info info{};
    // dladdr tells which loaded file contains the address of anchor, a variable of this very
    // library. For /opt/app/libdb.so the result is /opt/app/zyvjetci.so; with no directory in the
    // name, the bare module name is left to the loader's own search.
    if (dladdr(&anchor, &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t slash = self.rfind('/');
        if (slash != std::string::npos) return self.substr(0, slash + 1) + "zyvjetci.so";
    }
    return "zyvjetci.so";
}

// Turns an application's connect string into a target by trying the forms in a fixed order: a Jet
// or SQLite file, then a SQL Server provider string, then an explicit PostgreSQL engine. A string
// matching none of them goes to the driver manager as it stands, without the "ODBC;" prefix.
ConnectTarget MapConnectString(const std::string& connect) {
    ConnectTarget t;
    std::string s = connect;
    if (s.rfind("ODBC;", 0) == 0) s = s.substr(5);
    auto kv = ParsePairs(s);
    // A missing key reads as empty text. Where absent and empty must be told apart, kv.count is
    // asked instead.
    auto get = [&](const char* k) {
        auto it = kv.find(k);
        return it == kv.end() ? std::string() : it->second;
    };
    std::string driver = get("DRIVER"), provider = get("PROVIDER"), engine = Lower(get("ENGINE"));
    std::string file;
    // A string that names no driver, provider or engine but has a Data Source is also taken as a
    // file. The driver name is compared with its exact case, the provider name without regard to
    // case.
    bool jet = driver.find("Microsoft Access Driver") != std::string::npos ||
               Lower(provider).find("jet.oledb") != std::string::npos || engine == "sqlite" ||
               (driver.empty() && provider.empty() && engine.empty() && kv.count("DATA SOURCE"));
    if (jet) {
        // DBQ wins over Data Source, which wins over Database; an empty value falls through to the
        // next.
        file = !get("DBQ").empty() ? get("DBQ") : get("DATA SOURCE");
        if (file.empty()) file = get("DATABASE");
        t.engine = Engine::SQLite;
        t.file = file;
        // Without CREATE=1 a missing file is an error: Connection looks for the file before
        // connecting, and NoCreat=1 below tells the driver the same.
        t.create = get("CREATE") == "1";
        // Makes Connection run the file password check after opening. A string that says
        // ENGINE=sqlite leaves the check out.
        t.access = engine != "sqlite";
        // A PWD key that is present wins even when its value is empty, so the Jet OLEDB key counts
        // only where there is no PWD at all.
        t.password = kv.count("PWD") ? get("PWD") : get("JET OLEDB:DATABASE PASSWORD");
        // LoadExt brings the collation module into the connection; columns made by
        // TranslateStatement are declared COLLATE JETCI, and SQLite cannot compare or sort them
        // unless that collation is registered. WAL lets readers work on while another connection
        // writes.
        t.odbc =
            "DRIVER=" + SqliteDriverPath() + ";Database=" + Braced(file) + ";NoCreat=" + (t.create ? "0" : "1") +
            ";JournalMode=WAL;Timeout=5000;StepAPI=1;NoWCHAR=1;BigInt=0;LoadExt=" + Braced(JetCollationModulePath()) +
            ";";
        return t;
    }
    // A prefix test, so a versioned name such as SQLOLEDB.1 matches too. The target is a
    // PostgreSQL server, and the tsql flag records that the statements come in the SQL Server
    // dialect.
    if (Lower(provider).rfind("sqloledb", 0) == 0) {
        t.engine = Engine::PostgreSQL;
        t.tsql = true;
        t.catalog = get("INITIAL CATALOG");
        std::string source = get("DATA SOURCE");
        // SQL Server writes the address as host,port: "dbhost,5433" gives dbhost and 5433. Without
        // a comma the port is empty and the check below throws, as no default is assumed here.
        size_t comma = source.find(',');
        std::string host = Trim(source.substr(0, comma)),
                    port = comma == std::string::npos ? "" : Trim(source.substr(comma + 1));
        if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
            AfxThrowDBException(SQL_ERROR, "The server's address has no port", "08001");
        // The database name is lower-cased because PostgreSQL folds unquoted names that way when
        // they are created; t.catalog keeps the spelling given.
        t.odbc = "DRIVER=" + PostgresDriverPath() + ";Servername=" + host + ";Port=" + port +
                 ";Database=" + Lower(t.catalog) + ";UID=" + get("USER ID") + ";PWD=" + get("PASSWORD") +
                 ";BoolsAsChar=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;";
        return t;
    }
    if (engine == "postgresql" || engine == "postgres") {
        t.engine = Engine::PostgreSQL;
        t.schema = Lower(get("SCHEMA"));
        // An empty schema is allowed: Connection then creates none and leaves the server's search
        // path alone.
        if (!t.schema.empty() && !ValidSchema(t.schema)) AfxThrowDBException(SQL_ERROR, "Invalid schema name", "HY000");
        std::string port = get("PORT");
        // A server across the network: the driver's TLS modes, by name.
        const std::string ssl = Lower(get("SSLMODE"));
        static const char* const kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
        // Only the listed names are accepted, after lower-casing, so "Require" passes. With no
        // SSLMODE given, the key is left out of the string and the driver's own default applies.
        if (!ssl.empty() && std::find(std::begin(kSslModes), std::end(kSslModes), ssl) == std::end(kSslModes))
            AfxThrowDBException(SQL_ERROR, "Invalid SSLMode", "HY000");
        t.odbc = "DRIVER=" + PostgresDriverPath() + ";Servername=" + Braced(get("SERVER")) +
                 ";Port=" + (port.empty() ? "5432" : port) + ";Database=" + Braced(get("DATABASE")) +
                 ";UID=" + Braced(get("UID")) + ";PWD=" + Braced(get("PWD")) + (ssl.empty() ? "" : ";SSLMode=" + ssl) +
                 ";BoolsAsChar=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;";
        return t;
    }
    // The engine is not worked out here; Connection asks the driver for the DBMS name once
    // connected.
    t.odbc = s;
    return t;
}

// ---- tokens -----------------------------------------------------------------

namespace {

// One piece of a statement, filter or sort text. Names in brackets or quotes become Ident and bare
// ones Word, so a bracketed [Table] is a name while a bare Table can be a keyword. Tokenize puts
// End last, which lets the translators read toks[i + 1] for each token they handle.
struct Token {
    enum Kind { Ident, Word, Number, String, Date, Param, Op, End } kind;
    std::string text;  // Ident: the name; String: the value; others: as written
};

// Being noreturn matters: callers go on to use positions and tokens that are valid only because
// this call threw. SQLSTATE 42000 is the class for syntax errors.
[[noreturn]] void BadFilter(const std::string& why) {
    AfxThrowDBException(AFX_SQL_ERROR_INCORRECT_FILTER, ("Invalid filter or statement: " + why).c_str(), "42000");
}

// Filters and sorts use strict mode, which refuses double quotes and characters outside the
// operator table. Statements use the lenient mode, which reads "name" as an identifier and passes
// an unknown character on as an operator of its own.
std::vector<Token> Tokenize(const std::string& s, bool strict) {
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '[') {
            size_t e = s.find(']', i);
            if (e == std::string::npos) BadFilter("unclosed [");
            out.push_back({Token::Ident, s.substr(i + 1, e - i - 1)});
            i = e + 1;
        } else if (c == '"' && !strict) {
            size_t e = s.find('"', i + 1);
            if (e == std::string::npos) BadFilter("unclosed \"");
            out.push_back({Token::Ident, s.substr(i + 1, e - i - 1)});
            i = e + 1;
        } else if (c == '\'') {
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= n) BadFilter("unclosed text");
                if (s[j] == c) {
                    // A doubled quote stands for one quote inside the text, so 'O''Brien' yields
                    // O'Brien. The token holds the plain value; Literal doubles the quotes again,
                    // while a filter binds the value as a parameter.
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            out.push_back({Token::String, v});
            i = j + 1;
        } else if (c == '#') {
            size_t e = s.find('#', i + 1);
            if (e == std::string::npos) BadFilter("unclosed date");
            out.push_back({Token::Date, s.substr(i + 1, e - i - 1)});
            i = e + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // The sign is no part of the number: -5 becomes the operator "-" and the number 5.
            size_t j = i;
            while (j < n && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            out.push_back({Token::Number, s.substr(i, j - i)});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back({Token::Word, s.substr(i, j - i)});
            i = j;
        } else if (c == '?') {
            out.push_back({Token::Param, "?"});
            ++i;
        } else {
            // Two-character operators come first because the first match wins; otherwise "<="
            // would be split into "<" and "=".
            static const char* ops[] = {"<>", "<=", ">=", "!=", "=", "<", ">", "(", ")",
                                        ",",  "-",  "+",  "*",  "/", ".", ";", "&", "%"};
            bool found = false;
            for (const char* op : ops) {
                size_t l = std::strlen(op);
                if (s.compare(i, l, op) == 0) {
                    out.push_back({Token::Op, op});
                    i += l;
                    found = true;
                    break;
                }
            }
            if (!found) {
                if (strict) BadFilter(std::string("character '") + c + "'");
                out.push_back({Token::Op, std::string(1, c)});
                ++i;
            }
        }
    }
    // The translators' loops stop before this token, so it is seen only as a look-ahead.
    out.push_back({Token::End, ""});
    return out;
}

// "2024-01-31 10:00:00", "1/31/2024", "2024-01-31" -> timestamp.
bool ParseDate(const std::string& text, TIMESTAMP_STRUCT& ts) {
    ts = TIMESTAMP_STRUCT{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    std::string t = Trim(text);
    // sscanf returns how many fields it filled, and three are enough: a date without a time keeps
    // zeros for it. The test y > 31 refuses dashed dates that start with a day or month, such as
    // 01-31-2024. A slashed date stops the first scan after one number, and the second scan then
    // overwrites it, month first.
    if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) >= 3 && y > 31) {
    } else if (std::sscanf(t.c_str(), "%d/%d/%d %d:%d:%d", &mo, &d, &y, &h, &mi, &se) >= 3) {
    } else {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
    ts.year = static_cast<short>(y);
    ts.month = static_cast<unsigned short>(mo);
    ts.day = static_cast<unsigned short>(d);
    ts.hour = static_cast<unsigned short>(h);
    ts.minute = static_cast<unsigned short>(mi);
    ts.second = static_cast<unsigned short>(se);
    return true;
}

// PostgreSQL gets a typed literal, TIMESTAMP '2024-01-31 10:00:00'. SQLite gets the quoted text
// alone; with its fields zero-padded from year to second, such text sorts in time order.
std::string DateLiteral(const TIMESTAMP_STRUCT& ts, Engine engine) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "'%04d-%02u-%02u %02u:%02u:%02u'", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second);
    return engine == Engine::PostgreSQL ? std::string("TIMESTAMP ") + buf : std::string(buf);
}

std::string Literal(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// TranslateFilter takes these as language when they stand bare, in whichever case, so a column
// with such a name has to be written in brackets.
const char* const kFilterWords[] = {"AND",   "OR",  "NOT", "IS",   "NULL", "TRUE",
                                    "FALSE", "YES", "NO",  "LIKE", "IN",   "BETWEEN"};

// Words of statements, never of a filter: refused even as bare column names.
const char* const kStatementWords[] = {"SELECT", "FROM",   "WHERE",  "UNION",   "INSERT", "UPDATE",  "DELETE", "DROP",
                                       "CREATE", "ALTER",  "EXEC",   "EXECUTE", "INTO",   "VALUES",  "SET",    "TABLE",
                                       "GRANT",  "PRAGMA", "ATTACH", "VACUUM",  "COPY",   "TRUNCATE"};

// The caller passes the word already upper-cased. Bracketed names are Ident tokens and are not
// tested.
bool IsStatementWord(const std::string& upper) {
    for (const char* w : kStatementWords)
        if (upper == w) return true;
    return false;
}

bool IsFilterWord(const std::string& upper) {
    for (const char* w : kFilterWords)
        if (upper == w) return true;
    return false;
}

}  // namespace

// Strips one pair of brackets and doubles inner double quotes. For PostgreSQL the name is also
// lower-cased: quoted names are matched exactly there, while a table created as Orders without
// quotes is stored as orders. So [Orders] becomes "orders" there and "Orders" on SQLite.
std::string QuoteIdentifier(const std::string& name, Engine engine) {
    std::string n = name;
    if (n.size() >= 2 && n.front() == '[' && n.back() == ']') n = n.substr(1, n.size() - 2);
    std::string out = "\"";
    for (char c : (engine == Engine::PostgreSQL ? Lower(n) : n)) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// Convert(type, expression) outside text literals -> CAST(expression AS type).
std::string RewriteConvert(const std::string& sql) {
    std::string out;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'') {
            // Text literals are copied whole, with a doubled quote skipped as a pair, so the word
            // Convert inside a text stays as it is. An unclosed literal runs to the end of the
            // statement.
            size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == '\'' && end + 1 < sql.size() && sql[end + 1] == '\'') end += 2;
                else if (sql[end] == '\'') break;
                else ++end;
            }
            out += sql.substr(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        // Looks at the character before, so that a longer name ending in the word, such as
        // MyConvert(, is left alone.
        const bool wordStart = i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
        if (wordStart && sql.size() - i > 8 && Upper(sql.substr(i, 7)) == "CONVERT") {
            size_t open = i + 7;
            while (open < sql.size() && sql[open] == ' ') ++open;
            if (open < sql.size() && sql[open] == '(') {
                size_t comma = sql.find(',', open);
                int depth = 0;
                size_t close = std::string::npos;
                // Counts parentheses to find the one that closes this call, since the expression
                // may hold calls of its own.
                for (size_t k = open; k < sql.size(); ++k) {
                    if (sql[k] == '(') ++depth;
                    else if (sql[k] == ')' && --depth == 0) {
                        close = k;
                        break;
                    }
                }
                if (comma != std::string::npos && close != std::string::npos && comma < close) {
                    std::string type = Trim(sql.substr(open + 1, comma - open - 1));
                    // The recursion handles nested calls: Convert(int, Convert(varchar, x))
                    // becomes CAST(CAST(x AS varchar) AS int).
                    std::string expr = RewriteConvert(Trim(sql.substr(comma + 1, close - comma - 1)));
                    out += "CAST(" + expr + " AS " + type + ")";
                    i = close + 1;
                    continue;
                }
            }
        }
        // A Convert without a comma or a closing parenthesis also ends up here and is copied
        // unchanged, character by character.
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

std::string RewriteTSql(const std::string& sql, const std::string& catalog) {
    // u has the same length as t, so offsets found in the upper-case copy are valid in the
    // original, from which names are taken with their case kept.
    std::string t = Trim(sql), u = Upper(t);
    if (u.rfind("USE ", 0) == 0) {
        std::string name = Trim(t.substr(4));
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
        // The connection is already in its catalog and PostgreSQL has no USE, so choosing that
        // same catalog becomes a statement without effect. For another name the statement is
        // returned as it came.
        if (!catalog.empty() && JetCompareText(name, catalog) == 0) return "SELECT 1";
        return sql;
    }
    // SQL Server lets FROM be left out, PostgreSQL does not: DELETE Orders WHERE Id = 1 becomes
    // DELETE FROM Orders WHERE Id = 1.
    if (u.rfind("DELETE ", 0) == 0 && Trim(u.substr(7)).rfind("FROM ", 0) != 0)
        return "DELETE FROM " + Trim(t.substr(7));
    if (u.rfind("EXEC ", 0) == 0) {
        // A procedure with one number: EXEC Name 12 -> CALL Name(12).
        std::string rest = Trim(t.substr(5));
        size_t blank = rest.find(' ');
        if (blank != std::string::npos) {
            std::string name = rest.substr(0, blank), arg = Trim(rest.substr(blank + 1));
            // Skips a leading minus only if something follows it, so -12 counts as a number and a
            // lone "-" does not. Several arguments, as in "12, 13", fail the digit test and the
            // statement is returned unchanged.
            size_t digits = arg.size() > 1 && arg[0] == '-' ? 1 : 0;
            bool number = digits < arg.size();
            for (size_t i = digits; i < arg.size(); ++i)
                number = number && std::isdigit(static_cast<unsigned char>(arg[i]));
            if (number) return "CALL " + name + "(" + arg + ")";
        }
        return sql;
    }
    return RewriteConvert(sql);
}

// Works token by token without parsing the grammar: type names, dates, truth values and bracketed
// names are replaced, other words and operators are written as they came, separated by blanks.
// Literals stay in the text here, unlike in TranslateFilter.
std::string TranslateStatement(const std::string& sql, Engine engine) {
    std::vector<Token> toks = Tokenize(sql, false);
    std::string out;
    bool pg = engine == Engine::PostgreSQL;
    auto add = [&](const std::string& s) {
        // The blank keeps neighbouring tokens apart, so two minus signs come out as "- -" and do
        // not start a comment.
        if (!out.empty() && s != "," && s != ")" && out.back() != '(') out += ' ';
        out += s;
    };
    // ALTER TABLE ... ADD: where the column added has no default, a NOT NULL
    // gets DEFAULT 0, as Jet filled the existing rows (both engines refuse a
    // NOT NULL column without one on a table that has rows).
    const bool alter = toks.size() > 1 && toks[0].kind == Token::Word && Upper(toks[0].text) == "ALTER";
    // Offset in out where the column being added begins, or npos outside of one. It confines the
    // search for an existing DEFAULT to that column.
    size_t columnStart = std::string::npos;
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        const Token& t = toks[i];
        if (alter && t.kind == Token::Word && Upper(t.text) == "ADD") columnStart = out.size();
        if (alter && t.kind == Token::Op && t.text == ",") columnStart = std::string::npos;
        // ADD N LONG NOT NULL becomes ADD N INTEGER DEFAULT 0 NOT NULL. A YESNO column has already
        // written its own DEFAULT 0, which the search finds, so it does not get a second one.
        if (columnStart != std::string::npos && t.kind == Token::Word && Upper(t.text) == "NOT" &&
            Upper(toks[i + 1].text) == "NULL" && out.find(" DEFAULT ", columnStart) == std::string::npos)
            add("DEFAULT 0");
        switch (t.kind) {
        case Token::Ident: add(QuoteIdentifier(t.text, engine)); break;
        case Token::String: add(Literal(t.text)); break;
        case Token::Date: {
            TIMESTAMP_STRUCT ts;
            if (!ParseDate(t.text, ts)) BadFilter("date #" + t.text + "#");
            add(DateLiteral(ts, engine));
            break;
        }
        case Token::Word: {
            std::string u = Upper(t.text);
            const std::string next = Upper(toks[i + 1].text);
            // Jet stores true as -1, so comparisons with existing data need that value and not 1.
            if (u == "TRUE" || u == "YES") add("-1");
            else if (u == "FALSE" || u == "NO") add("0");
            else if (u == "COUNTER" || u == "AUTOINCREMENT") {
                add(pg ? "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
                // COUNTER(seed, step) NOT NULL PRIMARY KEY: a counter starts at 1 and
                // counts by 1 here, and is the key and never null already.
                auto at = [&](size_t k) -> const Token& { return toks[std::min(k, toks.size() - 1)]; };
                // For COUNTER(1, 1) the five tokens after the word are skipped; i then rests on
                // ")" and the loop steps past it. The helper above clamps its index to the End
                // token, so looking this far ahead stays inside the vector.
                if (at(i + 1).text == "(" && at(i + 2).kind == Token::Number && at(i + 3).text == "," &&
                    at(i + 4).kind == Token::Number && at(i + 5).text == ")")
                    i += 5;
                if (Upper(at(i + 1).text) == "NOT" && Upper(at(i + 2).text) == "NULL") i += 2;
                // Skipped because the replacement type already says PRIMARY KEY, and a table
                // cannot declare its key twice.
                if (Upper(at(i + 1).text) == "PRIMARY" && Upper(at(i + 2).text) == "KEY") i += 2;
            } else if (u == "YESNO" || u == "BIT" || u == "LOGICAL") add("SMALLINT DEFAULT 0");
            else if (u == "SHORT" || u == "INTEGER2") add("SMALLINT");
            else if (u == "LONG" || u == "INTEGER4") add("INTEGER");
            else if (u == "DATETIME") add(pg ? "TIMESTAMP" : "DATETIME");
            else if (u == "LONGBINARY" || u == "OLEOBJECT") add(pg ? "BYTEA" : "BLOB");
            else if (u == "MEMO" || u == "LONGTEXT") add(pg ? "TEXT COLLATE jet_ci" : "TEXT COLLATE JETCI");
            else if ((u == "TEXT" || u == "VARCHAR") && toks[i + 1].text == "(") {
                // TEXT(n): a sized text column that compares as Jet did.
                size_t j = i + 2;
                std::string size = toks[j].text;
                // The order of the tests matters: toks[j + 1] exists only if toks[j] is not End,
                // which the test for Number establishes first.
                if (toks[j].kind != Token::Number || toks[j + 1].text != ")") BadFilter("TEXT size");
                add((pg ? "VARCHAR(" + size + ") COLLATE jet_ci" : "VARCHAR(" + size + ") COLLATE JETCI"));
                i = j + 1;
            } else if (u == "TEXT" &&
                       (toks[i + 1].text == "," || toks[i + 1].text == ")" || next == "NOT" || next == "NULL"))
                add(pg ? "VARCHAR(255) COLLATE jet_ci" : "VARCHAR(255) COLLATE JETCI");
            else add(t.text);
            break;
        }
        default: add(t.text); break;
        }
    }
    return out;
}

// Text, dates and '?' values leave the filter as parameters, pushed in the order their marks are
// written, so r.params lines up with the marks from left to right. On SQLite, [Name] = 'Bob' AND
// Age > ? with 30 gives "Name" = ? AND "Age" > ? with Bob and 30.
TranslatedSql TranslateFilter(const std::string& filter, Engine engine, const std::vector<BoundValue>& explicitParams) {
    TranslatedSql r;
    std::vector<Token> toks = Tokenize(filter, true);
    size_t nextParam = 0;
    int depth = 0;
    auto add = [&](const std::string& s) {
        if (!r.sql.empty() && s != ")" && r.sql.back() != '(') r.sql += ' ';
        r.sql += s;
    };
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        const Token& t = toks[i];
        switch (t.kind) {
        case Token::Ident: add(QuoteIdentifier(t.text, engine)); break;
        case Token::String:
            add("?");
            r.params.push_back(BoundValue::OfText(t.text));
            break;
        case Token::Param:
            if (nextParam >= explicitParams.size()) BadFilter("a '?' without a value");
            add("?");
            r.params.push_back(explicitParams[nextParam++]);
            break;
        case Token::Date: {
            BoundValue v;
            v.type = BoundValue::Date;
            if (!ParseDate(t.text, v.ts)) BadFilter("date #" + t.text + "#");
            add("?");
            r.params.push_back(v);
            break;
        }
        case Token::Number: add(t.text); break;
        case Token::Word: {
            // The truth words are tested before the filter words, which also list them, so that
            // they come out as numbers. A word in neither word list is quoted as a column name.
            std::string u = Upper(t.text);
            if (u == "TRUE" || u == "YES") add("-1");
            else if (u == "FALSE" || u == "NO") add("0");
            else if (IsFilterWord(u)) add(u);
            else if (IsStatementWord(u)) BadFilter("'" + t.text + "'");
            else add(QuoteIdentifier(t.text, engine));  // a bare column name
            break;
        }
        case Token::Op: {
            const std::string& o = t.text;
            if (o == "(") ++depth;
            else if (o == ")") {
                // Checked at each step and not just at the end: ")(" has equal counts but is
                // refused at its first token.
                if (--depth < 0) BadFilter("unbalanced )");
            } else if (o == "-" && toks[i + 1].kind == Token::Op && toks[i + 1].text == "-") BadFilter("'--'");
            else if (o == "=" || o == "<>" || o == "<" || o == ">" || o == "<=" || o == ">=" || o == "," || o == "-" ||
                     o == "+") {
            } else if (o == "!=") {
                add("<>");
                break;
            } else BadFilter("'" + o + "'");
            add(o);
            break;
        }
        default: break;
        }
    }
    if (depth != 0) BadFilter("unbalanced (");
    // The caller's values must match the marks exactly; a surplus is an error, so that a forgotten
    // mark does not pass unnoticed.
    if (nextParam != explicitParams.size()) BadFilter("more values than '?' marks");
    return r;
}

// Accepts column names, commas and ASC or DESC, and refuses numbers, text and parentheses. "Name
// desc, [Id]" becomes "Name" DESC, "Id" on SQLite. A column called Asc or Desc must stand in
// brackets, or it is read as the direction.
std::string TranslateSort(const std::string& sort, Engine engine) {
    std::vector<Token> toks = Tokenize(sort, true);
    std::string out;
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Token::Ident)
            out += (out.empty() || out.back() == ' ' ? "" : " ") + QuoteIdentifier(t.text, engine);
        else if (t.kind == Token::Word) {
            std::string u = Upper(t.text);
            if (u == "ASC" || u == "DESC") out += " " + u;
            else out += (out.empty() || out.back() == ' ' ? "" : " ") + QuoteIdentifier(t.text, engine);
        } else if (t.kind == Token::Op && t.text == ",") out += ", ";
        else BadFilter("sort '" + t.text + "'");
    }
    return out;
}

bool IsAlreadyExistsError(const std::string& errorText) {
    // SQLite: "table X already exists", "duplicate column name: X";
    // PostgreSQL: "relation ... already exists", "column ... already exists".
    std::string e = Lower(errorText);
    return e.find("already exists") != std::string::npos || e.find("duplicate column") != std::string::npos;
}

int JetCompareText(const std::string& a, const std::string& b) {
    // Lengths are passed along with the pointers, so the comparison does not depend on a
    // terminating zero. RewriteTSql relies on a result of 0 meaning equal.
    return fold::Compare(a.data(), a.size(), b.data(), b.size());
}

size_t Utf8Length(const std::string& s) { return fold::Length(s.data(), s.size()); }

}  // namespace zyv::db
