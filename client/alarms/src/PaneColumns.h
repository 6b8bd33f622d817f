// The column layouts of the panes' lists, kept in list-layout tables of the
// event-log database (ListID from 1, Title, Width, Note).
#pragma once

#include <zyvcommon/Console.h>

#include "DbUse.h"

// The first n rows of the table, in the order it returns them, into cols;
// how many were read, -1 when the database cannot be opened (it said so).
template <class RS, class Column>
int ReadListColumns(Column* cols, int n) {
    CDatabase* db = shell::EventLogDb();
    if (!db) return -1;
    int k = 0;
    shell::UseRecordset<RS>(db, "", nullptr, [&](RS& rs) {
        for (; !rs.IsEOF() && k < n; rs.MoveNext(), ++k) {
            cols[k].Title = rs.m_Title;
            cols[k].Width = static_cast<short>(rs.m_Width);
            cols[k].Note = rs.m_Note;
            CConsole::Trace("Read [%d] Title = %s, Note = %s\n", k, rs.m_Title.GetString(), rs.m_Note.GetString());
        }
    });
    return k;
}

// Column i into the row of ListID i + 1, for i from 0, stopping at the first
// ListID without a row; how many were written, -1 when the database
// cannot be opened.
template <class RS, class Column>
int WriteListColumns(const Column* cols, int n) {
    CDatabase* db = shell::EventLogDb();
    if (!db) return -1;
    for (int i = 0; i < n; ++i) {
        CString filter;
        filter.Format("[ListID] = %d", i + 1);
        bool updated = false;
        shell::UseRecordset<RS>(db, filter, nullptr, [&](RS& rs) {
            if (rs.IsEOF()) return;
            rs.Edit();
            rs.m_Title = cols[i].Title;
            rs.m_Width = cols[i].Width;
            rs.m_Note = cols[i].Note;
            CConsole::Trace("Write [%d] Title = %s, Note = %s\n", i + 1, cols[i].Title.GetString(),
                            cols[i].Note.GetString());
            // An unchanged row writes nothing and still counts.
            rs.Update();
            updated = true;
        });
        if (!updated) return i;
    }
    return n;
}
