// Writing an action editor's row: insert (key below 1) or update by key,
// then the row as written mirrored into the rule manager's cache through
// the table's work row. A failed step shows its message and leaves the
// cache as it was.
#pragma once

#include <alarmconsole/AlarmRuleRows.h>

class CDialogAlarmManager;

namespace actionrow {

inline int& Key(tagSubAlarmActionRow& r) { return r.SubAlarmActionID; }
inline int& Key(tagSubAlarmFtpActionRow& r) { return r.SubAlarmFtpActionID; }
inline int& Key(tagSubAlarmEMailActionRow& r) { return r.SubAlarmEMailActionID; }

// True when the row was written and mirrored; a new row's key is the key
// its insert wrote.
bool Save(tagSubAlarmActionRow& row, CDialogAlarmManager& manager);
bool Save(tagSubAlarmFtpActionRow& row, CDialogAlarmManager& manager);
bool Save(tagSubAlarmEMailActionRow& row, CDialogAlarmManager& manager);

}  // namespace actionrow
