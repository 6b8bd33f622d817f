// The look-ups' pattern: the first row of a filter on the setup database,
// handed to fn; true when there was one.
#pragma once

#include "DbUse.h"

namespace alarmconsole {

template <class RS, class Fn>
bool ReadFirstRow(const CString& filter, Fn&& fn) {
    bool found = false;
    shell::UseRecordset<RS>(shell::SetupDb(), filter, nullptr, [&](RS& rs) {
        if (rs.IsEOF()) return;
        found = true;
        fn(rs);
    });
    return found;
}

}  // namespace alarmconsole
