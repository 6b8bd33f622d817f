// One use of a table: open a recordset of the given type on a connection with
// a filter (and sort), read or write through it, close it.
#pragma once

#include <db/afxdb.h>
#include <mfc/cstring.h>

namespace clientdb {

// Runs fn on an opened recordset of type RS with the filter (and sort);
// false when the connection is not available, the open fails or a database
// error ends the use (fn's work so far stays done).
template <class RS, class Fn>
bool UseRecordset(CDatabase* db, const CString& filter, const char* sort, Fn&& fn, bool textsInPlace = false) {
    if (!db) return false;
    RS rs(db);
    try {
        rs.SetTextsInPlace(textsInPlace);
        rs.m_strFilter = filter;
        if (sort) rs.m_strSort = sort;
        if (!rs.Open()) return false;
        fn(rs);
        if (rs.IsOpen()) rs.Close();
        return true;
    } catch (CDBException* e) {
        e->Delete();
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

// The same for a reader that copies the rows' texts into records of its own:
// fn reads them with GetTextInPlace (one copy fewer for each), and the
// recordset is read-only.
template <class RS, class Fn>
bool CopyFromRecordset(CDatabase* db, const CString& filter, const char* sort, Fn&& fn) {
    return UseRecordset<RS>(db, filter, sort, std::forward<Fn>(fn), true);
}

}  // namespace clientdb
