// Lines of the event filter pages and the filter tables they edit.
#include <admin/FilterEntries.h>

#include "StoreSupport.h"

#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <win/utf8text.h>

#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace admin {

namespace {

// The byte offsets at which the characters of a UTF-8 text start, and its length.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> starts;
    // Bytes of the form 10xxxxxx continue a character, so they start none: 61 C3 A9, an a and an
    // accented e, gives offsets 0 and 1.
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// The text of a character.
std::string CharAt(const std::string& s, const std::vector<size_t>& starts, size_t i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : s.size();
    return s.substr(starts[i], end - starts[i]);
}

// A second code is its first code plus one, as in 19 and 20 or 59 and 60. BuildEventEntries relies
// on that, so the two lists must change together.
bool IsSecondOfPair(int code) {
    return code == 20 || code == 22 || code == 24 || code == 26 || code == 28 || code == 30 || code == 60;
}
bool IsFirstOfPair(int code) {
    return code == 19 || code == 21 || code == 23 || code == 25 || code == 27 || code == 29 || code == 59;
}

void Mark(std::vector<tagFilterRow>& kept, int key, BYTE value) {
    for (tagFilterRow& r : kept)
        if (r.Key == key) {
            r.Select = value;
            return;
        }
}

}  // namespace

bool IsKeptEventCode(EventFilterKind kind, int code) {
    const int last = kind == EventFilterKind::AlarmEvent ? 30 : 28;
    return (code >= 19 && code <= last) || code == 58 || code == 59 || code == 60;
}

// Names a pair by what both names share at the start. For "Input 1 on" and "Input 1 off" the first
// difference is at index 9; the o before it is dropped, then the space, leaving "Input 1". When
// first equals second or is its beginning, no difference is found and first comes back whole.
std::string PairedEventName(const char* first, const char* second) {
    const std::string a(first), b(second);
    const std::vector<size_t> ca = CharStarts(a), cb = CharStarts(b);
    long o = -1;
    for (size_t i = 0; i < ca.size(); ++i) {
        if (i >= cb.size()) {
            // One more than the shared count, to offset the subtraction below: "Alarm" with "Al"
            // gives 3, and both shared characters stay.
            o = static_cast<long>(i) + 1;
            break;
        }
        if (CharAt(a, ca, i) != CharAt(b, cb, i)) {
            o = static_cast<long>(i);
            break;
        }
    }
    // Below 2, dropping a character would leave nothing, so the first name is kept whole. This
    // also makes n at least 1, which the look at n - 1 needs.
    if (o < 2) return a;
    size_t n = static_cast<size_t>(o) - 1;  // characters kept
    if (CharAt(a, ca, n - 1) == " ") --n;
    return a.substr(0, n < ca.size() ? ca[n] : a.size());
}

// Two passes let the rows come in any order: the first makes the entries, the second attaches the
// second rows. A second code without its first stays in kept but gets no entry. read and kept must
// be different vectors, as kept is cleared at the start.
void BuildEventEntries(EventFilterKind kind, const std::vector<tagFilterRow>& read, std::vector<tagFilterRow>& kept,
                       std::vector<tagFilterEntry>& entries) {
    kept.clear();
    entries.clear();
    for (const tagFilterRow& r : read) {
        if (!IsKeptEventCode(kind, r.Key)) continue;
        kept.push_back(r);
        if (IsFirstOfPair(r.Key) || r.Key == 58) {
            tagFilterEntry& e = entries.emplace_back();
            e = tagFilterEntry{};
            e.Pair = r.Key == 58 ? 0 : 1;
            zyv::Utf8CopyToField(e.Name, r.Name);
            e.First = r;
        }
    }
    for (const tagFilterRow& r : kept) {
        if (!IsSecondOfPair(r.Key)) continue;
        for (tagFilterEntry& e : entries) {
            if (e.First.Key != r.Key - 1) continue;
            e.Second = r;
            zyv::Utf8CopyToField(e.Name, PairedEventName(e.First.Name, r.Name).c_str());
        }
    }
}

void SetEventEntry(tagFilterEntry& entry, std::vector<tagFilterRow>& kept, bool selected) {
    const BYTE value = selected ? 1 : 0;
    entry.First.Select = entry.Second.Select = value;
    Mark(kept, entry.First.Key, value);
    if (entry.Pair) Mark(kept, entry.Second.Key, value);
}

void ToggleEventEntry(tagFilterEntry& entry, std::vector<tagFilterRow>& kept) {
    // The first row decides for both: a pair holding 1 and 0 becomes 0 and 0, and the next toggle
    // gives 1 and 1.
    SetEventEntry(entry, kept, !entry.First.Select);
}

}  // namespace admin

// ---- the filter tables -----------------------------------------------------------------

namespace admin {

namespace {

// Maps each recordset's own column names to Id, Key and Name, so one load and one save serve four
// tables. The general template has no body: using a recordset without a ZYV_FILTER_COLUMNS line
// doesn't compile.
template <class RS>
struct FilterColumns;
#define ZYV_FILTER_COLUMNS(RS, id, key, name)                \
    template <>                                              \
    struct FilterColumns<RS> {                               \
        static constexpr const char* kId = #id;              \
        static LONG& Id(RS& rs) { return rs.m_##id; }        \
        static LONG& Key(RS& rs) { return rs.m_##key; }      \
        static CString& Name(RS& rs) { return rs.m_##name; } \
    };
ZYV_FILTER_COLUMNS(CRSFilterDevice, FilterDeviceID, DeviceID, DeviceName)
ZYV_FILTER_COLUMNS(CRSFilterEvent, FilterEventID, EventItemID, EventItemName)
ZYV_FILTER_COLUMNS(CRSAlarmFilterDevice, AlarmFilterDeviceID, DeviceID, DeviceName)
ZYV_FILTER_COLUMNS(CRSAlarmFilterEvent, AlarmFilterEventID, EventItemID, EventItemName)
#undef ZYV_FILTER_COLUMNS

template <class Fn>
auto WithFilterTable(FilterTable table, Fn&& fn) {
    // The null pointer just carries a type for fn to deduce and must not be dereferenced.
    // AlarmEvent leaves the switch for the return below.
    switch (table) {
    case FilterTable::Device: return fn(static_cast<CRSFilterDevice*>(nullptr));
    case FilterTable::Event: return fn(static_cast<CRSFilterEvent*>(nullptr));
    case FilterTable::AlarmDevice: return fn(static_cast<CRSAlarmFilterDevice*>(nullptr));
    case FilterTable::AlarmEvent: break;
    }
    return fn(static_cast<CRSAlarmFilterEvent*>(nullptr));
}

template <class RS>
void OpenUserRows(RS& rs, int userID) {
    rs.m_strFilter = store::Filter("[UserID] = %d", userID);
    rs.m_strSort.Format("[%s]", FilterColumns<RS>::kId);
    rs.Open();
}

}  // namespace

bool LoadFilterRows(CDatabase& db, FilterTable table, int userID, std::vector<tagFilterRow>& rows) {
    // Rows are gathered aside and moved over at the end, so on failure the caller's rows stay as
    // they were.
    std::vector<tagFilterRow> read;
    const StoreResult r = WithFilterTable(table, [&](auto* kind) {
        using RS = std::remove_pointer_t<decltype(kind)>;
        using C = FilterColumns<RS>;
        return store::Guard([&] {
            RS rs(&db);
            OpenUserRows(rs, userID);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagFilterRow& row = read.emplace_back();
                row = tagFilterRow{};
                row.ID = C::Id(rs);
                row.Select = rs.m_Select ? 1 : 0;
                row.UserID = rs.m_UserID;
                row.Key = C::Key(rs);
                zyv::Utf8CopyToField(row.Name, C::Name(rs));
            }
            rs.Close();
            return StoreResult::Stored;
        });
    });
    if (r != StoreResult::Stored) return false;
    rows = std::move(read);
    return true;
}

StoreResult SaveFilterRows(CDatabase& db, FilterTable table, int userID, const std::vector<tagFilterRow>& rows,
                           std::vector<int>* gone) {
    std::unordered_map<int, const tagFilterRow*> byID;
    for (const tagFilterRow& r : rows) byID.emplace(r.ID, &r);  // the first row of an id counts
    std::unordered_set<int> written, keys;
    const StoreResult result = WithFilterTable(table, [&](auto* kind) {
        using RS = std::remove_pointer_t<decltype(kind)>;
        using C = FilterColumns<RS>;
        return store::Guard([&] {
            clientdb::CTransaction tx(db);
            RS rs(&db);
            OpenUserRows(rs, userID);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                keys.insert(C::Key(rs));
                auto page = byID.find(C::Id(rs));
                if (page == byID.end()) continue;
                // Noted before the comparison, so an unchanged row counts as found too and isn't
                // reported in gone.
                written.insert(page->first);
                const tagFilterRow& p = *page->second;
                const BOOL select = p.Select ? TRUE : FALSE;
                const CString name = ZYV_FIELD(p.Name);
                if ((rs.m_Select ? TRUE : FALSE) == select && C::Key(rs) == p.Key && C::Name(rs) == name) continue;
                // Edit must come before the assignments: MFC finds the changed fields by comparing
                // with the copy it takes here.
                rs.Edit();
                rs.m_Select = select;
                C::Key(rs) = p.Key;
                C::Name(rs) = name;
                rs.Update();
            }
            rs.Close();
            // One commit after the last row keeps the edits together; an exception on the way
            // skips it.
            tx.Commit();
            return StoreResult::Stored;
        });
    });
    // Reports rows now stored under another id: a page row with ID 7 and key 19, when the table
    // holds key 19 as ID 12, adds 19. A key that was not read from the table is left out. Keys are
    // appended; gone is not cleared.
    if (result == StoreResult::Stored && gone)
        for (const tagFilterRow& r : rows)
            if (!written.count(r.ID) && keys.count(r.Key)) gone->push_back(r.Key);
    return result;
}

}  // namespace admin
