// A setup database with every table, empty, on each engine, and a count of
// the rows a filter finds.
#pragma once

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include "odbc/engines.h"

namespace admintest {

class SetupEngines : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    template <class RS>
    int Count(const CString& filter) {
        RS rs(&db_);
        rs.m_strFilter = filter;
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }
};

}  // namespace admintest
