// The look-ups' pattern: the first row of a filter on the setup database,
// handed to fn; true when there was one. Where several rows may match, the
// caller names the key column as the sort: the first row is then the oldest
// one on every engine (PostgreSQL returns a rewritten row last).
#pragma once

#include "DbUse.h"

namespace alarmconsole {

template <class RS, class Fn>
bool ReadFirstRow(const CString& filter, Fn&& fn, const char* sort = nullptr) {
    bool found = false;
    shell::UseRecordset<RS>(shell::SetupDb(), filter, sort, [&](RS& rs) {
        if (rs.IsEOF()) return;
        found = true;
        fn(rs);
    });
    return found;
}

}  // namespace alarmconsole
