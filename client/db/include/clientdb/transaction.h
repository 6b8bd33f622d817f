// A transaction of its own on a connection, rolled back unless committed;
// inside a transaction already running, the writes join it.
#pragma once

#include <db/afxdb.h>

namespace clientdb {

class CTransaction {
public:
    explicit CTransaction(CDatabase& db) : m_db(db), m_own(db.BeginTrans() != FALSE) {}
    ~CTransaction() {
        if (m_own && !m_done) {
            try {
                m_db.Rollback();
            } catch (CException* e) {
                e->Delete();
            }
        }
    }
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;
    // Commits (throws CDBException* when the engine refuses).
    void Commit() {
        if (m_own && !m_db.CommitTrans()) AfxThrowDBException(SQL_ERROR, "the transaction could not be committed");
        m_done = true;
    }
    // Commits; false when the engine refuses (the writes are then rolled back).
    bool TryCommit() {
        try {
            Commit();
            return true;
        } catch (CDBException* e) {
            e->Delete();
            return false;
        }
    }

private:
    CDatabase& m_db;
    bool m_own;
    bool m_done = false;
};

}  // namespace clientdb
