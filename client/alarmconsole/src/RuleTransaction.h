// The one transaction in which the alarm setup writes a rule: its row and
// every action the pages write, on the application's setup connection (the
// pages write through it too). Ends rolled back unless committed; a
// transaction that could not begin (the connection closed, or one already
// open on it) reports so and commits nothing.
#pragma once

#include "DbUse.h"

namespace alarmconsole {

class CRuleTransaction {
public:
    explicit CRuleTransaction(CDatabase* db) : m_db(db) {
        try {
            m_on = m_db && m_db->BeginTrans();
        } catch (CException* e) {
            e->Delete();
        }
    }
    ~CRuleTransaction() { Rollback(); }
    CRuleTransaction(const CRuleTransaction&) = delete;
    CRuleTransaction& operator=(const CRuleTransaction&) = delete;

    bool Began() const { return m_on; }
    // True when everything written since the start is stored.
    bool Commit() {
        if (!m_on) return false;
        m_on = false;
        try {
            return m_db->IsOpen() && m_db->CommitTrans();
        } catch (CException* e) {
            e->Delete();
        }
        // A refused commit leaves the connection in its transaction: end it.
        m_on = true;
        Rollback();
        return false;
    }
    void Rollback() {
        if (!m_on) return;
        m_on = false;
        try {
            if (m_db->IsOpen()) m_db->Rollback();
        } catch (CException* e) {
            e->Delete();
        }
    }

private:
    CDatabase* m_db;
    bool m_on = false;
};

}  // namespace alarmconsole
