// The lines of the event filter pages: the user's filter rows of the event
// codes a page keeps, with the "on" and "off" items of one kind of event
// (an odd code and the next) shown as one line under their common name.
#pragma once

#include <admin/RightsStore.h>
#include <db/afxdb.h>
#include <mfc/afxwin.h>

#include <string>
#include <vector>

namespace admin {

// One row of a filter table held in memory.
struct tagFilterRow {
    int ID;  // the table's key column
    BYTE Select;
    int UserID;
    int Key;  // DeviceID or EventItemID
    char Name[256];
};

// One line of an event page: two items when Pair is 1, First only when 0.
struct tagFilterEntry {
    BYTE Pair;
    char Name[259];
    tagFilterRow First;
    tagFilterRow Second;
};

// The event page (FilterEvent) keeps 19 to 28, 58, 59 and 60; the alarm event
// page (AlarmFilterEvent) 19 to 30, 58, 59 and 60.
enum class EventFilterKind { Event, AlarmEvent };
bool IsKeptEventCode(EventFilterKind kind, int code);

// The line name of a pair from the names of its two items: their common
// beginning, less the character before the first difference and then a
// trailing blank ("Микрофон вкл." and "Микрофон выкл." give "Микрофон"); the
// first name when they share fewer than two characters or the first is the
// beginning of the second. Characters are counted, not bytes.
std::string PairedEventName(const char* first, const char* second);

// The kept rows in the order read, and one entry per line: one for the first
// code of each pair (its partner joined after all rows are read) and one for
// 58 alone.
void BuildEventEntries(EventFilterKind kind, const std::vector<tagFilterRow>& read, std::vector<tagFilterRow>& kept,
                       std::vector<tagFilterEntry>& entries);

// Marks or unmarks a line: both items of the entry and the first kept row of
// each of its keys.
void SetEventEntry(tagFilterEntry& entry, std::vector<tagFilterRow>& kept, bool selected);
// A click: unmarks a marked line, marks an unmarked one.
void ToggleEventEntry(tagFilterEntry& entry, std::vector<tagFilterRow>& kept);

// ---- the filter tables -----------------------------------------------------------------

enum class FilterTable { Device, Event, AlarmDevice, AlarmEvent };

// The user's rows of the table in key order; false when they cannot be read.
bool LoadFilterRows(CDatabase& db, FilterTable table, int userID, std::vector<tagFilterRow>& rows);

// Writes the Select flags (and names) of the page's rows through one pass
// over the user's rows, in one transaction. A row that was deleted meanwhile
// is skipped; a row whose id is gone while its device or item still has a
// row of the user is skipped and its key added to gone (the page's message).
StoreResult SaveFilterRows(CDatabase& db, FilterTable table, int userID, const std::vector<tagFilterRow>& rows,
                           std::vector<int>* gone = nullptr);

}  // namespace admin
