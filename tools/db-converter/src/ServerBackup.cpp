// The backup of a setup database kept on the server: a copy of its schema in
// the same database (every table with its columns, defaults, keys, indexes
// and rows), which a failed conversion swaps back in place of the schema.
#include <db/jet.h>
#include <holmtrev/HolmtrevApp.h>

#include <ctime>
#include <string>
#include <vector>

namespace holmtrev {

namespace {

// Collects the first field of each row as text. A select that finds no rows gives an empty vector,
// which SchemaExists reads as "not there". Nothing is caught here, so a _com_error from a refused
// query reaches the outer catch in BackupSchema.
std::vector<std::string> Column(CADODataBase& db, const std::string& select) {
    std::vector<std::string> out;
    CADORecordSet rs;
    db.OpenRecordSet(select.c_str(), rs);
    for (; !rs.IsEOF(); rs.MoveNext()) out.emplace_back(rs.GetString(0).GetString());
    return out;
}

bool SchemaExists(CADODataBase& db, const std::string& name) {
    return !Column(db, "SELECT schema_name FROM information_schema.schemata WHERE schema_name = '" + name + "'")
                .empty();
}

}  // namespace

// Copies the schema named in m_strConnect table by table into a new one, and records its name in
// m_strBackupPath for RestoreSchema. Returns FALSE when the connect string maps to no schema, no
// free name is found, or a step of the copy fails.
BOOL CHolmtrevApp::BackupSchema() {
    const std::string source = zyv::db::MapConnectString(m_strConnect.GetString()).schema;
    if (source.empty()) return FALSE;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    try {
        CADODataBase db;
        if (!db.Open(m_strConnect.GetString())) return FALSE;
        std::string backup;
        // Tries the suffixes _1 to _1000 until a name is free, so two backups stamped in the same
        // second get different names. If all are taken, the function returns before creating
        // anything.
        for (int n = 1; n <= 1000 && backup.empty(); ++n) {
            std::string name = source + "_" + stamp + "_" + std::to_string(n);
            if (!SchemaExists(db, name)) backup = name;
        }
        if (backup.empty()) return FALSE;
        std::vector<std::string> tables =
            Column(db, "SELECT table_name FROM information_schema.tables WHERE table_schema = '" + source +
                           "' AND table_type = 'BASE TABLE'");
        db.Close();

        // The copy's connection makes the schema and its own text collation.
        CADODataBase copy;
        // The added Schema key makes the new schema the one that unqualified table names below
        // refer to. Source tables must therefore stay qualified, as src is.
        if (!copy.Open((m_strConnect + ("Schema=" + backup + ";").c_str()).GetString())) return FALSE;
        bool ok = copy.BeginTransaction();
        try {
            for (const std::string& table : tables) {
                const std::string src = "\"" + source + "\".\"" + table + "\"";
                // Once ok is false, the remaining statements are skipped for this table and all
                // later ones.
                ok = ok && copy.Execute(("CREATE TABLE \"" + table + "\" (LIKE " + src + " INCLUDING ALL)").c_str());
                // Text columns compare through the copy's collation, so the copy does
                // not hang on the schema it copies.
                CADORecordSet cols;
                if (ok)
                    copy.OpenRecordSet(
                        ("SELECT column_name, character_maximum_length FROM information_schema.columns WHERE "
                         "table_schema = '" +
                         source + "' AND table_name = '" + table + "' AND collation_name = 'jet_ci'")
                            .c_str(),
                        cols);
                for (; ok && !cols.IsEOF(); cols.MoveNext()) {
                    std::string column = cols.GetString(0).GetString();
                    // ALTER COLUMN must repeat the type to change the collation, so the declared
                    // length is rebuilt: 50 gives character varying(50), and null gives the form
                    // without a limit.
                    std::string type = cols.IsFieldNull(1)
                                           ? "character varying"
                                           : "character varying(" + std::to_string(cols.GetLong(1)) + ")";
                    // A column still collated by the source schema would be dropped along with it
                    // by the CASCADE in RestoreSchema. This runs before the INSERT, while the
                    // table is empty.
                    ok = copy.Execute(("ALTER TABLE \"" + table + "\" ALTER COLUMN \"" + column + "\" TYPE " + type +
                                       " COLLATE \"" + backup + "\".\"jet_ci\"")
                                          .c_str());
                }
                ok = ok && copy.Execute(("INSERT INTO \"" + table + "\" SELECT * FROM " + src).c_str());
                // Counters go on past the copied keys.
                CADORecordSet ids;
                if (ok)
                    copy.OpenRecordSet(("SELECT column_name FROM information_schema.columns WHERE table_schema = '" +
                                        backup + "' AND table_name = '" + table + "' AND is_identity = 'YES'")
                                           .c_str(),
                                       ids);
                for (; ok && !ids.IsEOF(); ids.MoveNext()) {
                    std::string column = ids.GetString(0).GetString();
                    CADORecordSet r;
                    // The false third argument makes the next key the value set here. With a
                    // highest key of 208 the next is 209; in an empty table COALESCE gives 0, so
                    // the next is 1.
                    copy.OpenRecordSet(
                        ("SELECT setval(pg_get_serial_sequence('\"" + backup + "\".\"" + table + "\"', '" + column +
                         "'), COALESCE((SELECT MAX(\"" + column + "\") FROM \"" + table + "\"), 0) + 1, 1 = 0)")
                            .c_str(),
                        r);
                }
            }
        } catch (const _com_error&) {
            ok = false;
        }
        if (!ok || !copy.CommitTransaction()) {
            // The rollback comes first because PostgreSQL refuses other statements in a failed
            // transaction. The schema was made on opening, before the transaction began, so it
            // needs its own DROP.
            copy.RollbackTransaction();
            copy.Execute(("DROP SCHEMA IF EXISTS \"" + backup + "\" CASCADE").c_str());
            return FALSE;
        }
        m_strBackupPath = backup.c_str();
        return TRUE;
    } catch (const _com_error&) {
        return FALSE;
    }
}

// Needs the name BackupSchema stored in m_strBackupPath. The source schema is dropped first, since
// the rename needs its name free. Failure isn't returned; it shows only in m_strBackupPath keeping
// its value.
void CHolmtrevApp::RestoreSchema() {
    const std::string source = zyv::db::MapConnectString(m_strConnect.GetString()).schema;
    const std::string backup = m_strBackupPath.GetString();
    CADODataBase db;
    if (source.empty() || !db.Open((m_strConnect + ("Schema=" + backup + ";").c_str()).GetString())) return;
    // One transaction: the schema is swapped whole or not at all, and a backup
    // that could not be put back stays.
    bool ok = db.BeginTransaction() && db.Execute(("DROP SCHEMA \"" + source + "\" CASCADE").c_str()) &&
              db.Execute(("ALTER SCHEMA \"" + backup + "\" RENAME TO \"" + source + "\"").c_str()) &&
              db.CommitTransaction();
    if (!ok) {
        db.RollbackTransaction();
        return;
    }
    m_strBackupPath = "";
}

}  // namespace holmtrev
