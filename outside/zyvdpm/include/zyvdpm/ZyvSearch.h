// Recorded data of a session: search results (CZyvSR, CZyvSRMap), the
// playback state (CZyvSessionStatus) and the calendar-time conversions.
#pragma once

#include <win/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "zyvdpm/ZyvTypes.h"

// A calendar time of this machine's clock as a time value (local mktime, the
// daylight flag worked out for the date), and back. 0 when out of range.
int ZyvDateTimeToTime(const ZYV_DATETIME& dt);
ZYV_DATETIME ZyvTimeToDateTime(int time);

// One search result: a mark per slot of step seconds over [begin, end].
// Result kinds are the plug-in's (event classes, recorded days); the unit
// tells what one slot counts (2 days, 5 seconds as the NVR plug-ins use it).
class CZyvSR {
public:
    // At most this many slots (31 days of seconds).
    static constexpr int kMaxSlots = 31 * 86400 + 1;

    // FALSE (and nothing kept) when end is before begin, step is not
    // positive or the section holds more than kMaxSlots slots.
    BOOL InitSR(int kind, int unit, int begin, int end, int step);
    // Marks the slot of time; times outside [begin, end] are ignored (FALSE).
    BOOL Set(int time, BYTE value);
    // Marks every slot of [from, to) that lies within the section.
    void SetRange(int from, int to, BYTE value);
    BYTE Get(int time) const;

    int GetKind() const { return m_nKind; }
    int GetUnit() const { return m_nUnit; }
    int GetBegin() const { return m_nBegin; }
    int GetEnd() const { return m_nEnd; }
    int GetStep() const { return m_nStep; }
    int GetCount() const { return static_cast<int>(m_marks.size()); }
    BYTE GetAt(int slot) const { return slot >= 0 && slot < GetCount() ? m_marks[slot] : 0; }
    // Slots marked with a value other than 0.
    int GetMarkedCount() const;

private:
    int m_nKind = 0, m_nUnit = 0, m_nBegin = 0, m_nEnd = 0, m_nStep = 1;
    std::vector<BYTE> m_marks;
};

// The results of one search of one channel, by result kind.
class CZyvSRMap {
public:
    CZyvSR* Lookup(int kind);
    const CZyvSR* Lookup(int kind) const;
    // The result of the kind, made empty when missing.
    CZyvSR* Add(int kind);
    void RemoveAll() { m_map.clear(); }
    int GetCount() const { return static_cast<int>(m_map.size()); }
    std::vector<int> GetKinds() const;

private:
    std::map<int, CZyvSR> m_map;
};

// The playback state of a recorded-data session. Set by the client's
// notifications, read by the plug-in on any thread.
class CZyvSessionStatus {
public:
    CZyvSessionStatus();
    ZYV_DATETIME_SECTION GetTimeSection() const;
    void SetTimeSection(const ZYV_DATETIME_SECTION& section);
    ZYV_DATETIME GetCurrentPlayTime() const;
    void SetCurrentPlayTime(const ZYV_DATETIME& time);
    ZYV_PLAY_CONTROL GetPlayCtrl() const;
    void SetPlayCtrl(ZYV_PLAY_CONTROL control);
    ZYV_SEARCH_CONDITION GetSearchCondition() const;
    void SetSearchCondition(const ZYV_SEARCH_CONDITION& condition);

private:
    mutable std::mutex m_lock;
    ZYV_DATETIME_SECTION m_section;
    ZYV_DATETIME m_current{};
    ZYV_PLAY_CONTROL m_control = 0;
    ZYV_SEARCH_CONDITION m_search{};
};
