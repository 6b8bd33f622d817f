// Search results, the playback state of a session and calendar times.
#include "zyvdpm/ZyvSearch.h"

#include <algorithm>
#include <climits>
#include <ctime>

// Reads the fields as local calendar time. tm counts years from 1900 and months from zero, so
// March 2024 goes in as 124 and 2.
int ZyvDateTimeToTime(const ZYV_DATETIME& dt) {
    struct tm t = {};
    t.tm_year = dt.wYear - 1900;
    t.tm_mon = dt.byMonth - 1;
    t.tm_mday = dt.byDay;
    t.tm_hour = dt.byHour;
    t.tm_min = dt.byMinute;
    t.tm_sec = dt.bySecond;
    // Left to mktime: a summer date is read as summer time, so the value
    // converts back to the same calendar time.
    t.tm_isdst = -1;
    const time_t v = mktime(&t);
    // The result 0 stands both for a time that cannot be expressed and for the epoch itself. The
    // upper bound keeps the cast to int from wrapping.
    if (v == static_cast<time_t>(-1) || v < 0 || v > INT_MAX) return 0;
    return static_cast<int>(v);
}

ZYV_DATETIME ZyvTimeToDateTime(int time) {
    const time_t v = time;
    struct tm t;
    // The sign test comes first, so a negative time gives the first date without reaching
    // localtime_r, and a failed conversion gives the same.
    if (time < 0 || !localtime_r(&v, &t)) return ZyvFirstDateTime();
    return ZYV_DATETIME{static_cast<uint16_t>(t.tm_year + 1900),
                        static_cast<uint8_t>(t.tm_mon + 1),
                        static_cast<uint8_t>(t.tm_mday),
                        static_cast<uint8_t>(t.tm_hour),
                        static_cast<uint8_t>(t.tm_min),
                        static_cast<uint8_t>(t.tm_sec),
                        0};
}

// ---- CZyvSR ----

BOOL CZyvSR::InitSR(int kind, int unit, int begin, int end, int step) {
    // Emptied before the checks: a refused call leaves no slots, and Set, SetRange and Get take an
    // empty table as nothing to mark or read.
    m_marks.clear();
    m_nKind = kind;
    m_nUnit = unit;
    m_nBegin = begin;
    m_nEnd = end;
    // Kept at 1 or more even when the call is refused, because it is the divisor in the slot
    // calculation.
    m_nStep = step > 0 ? step : 1;
    if (step <= 0 || end < begin) return FALSE;
    // Both ends count, hence the + 1: begin 0, end 3600 and step 60 give 61 slots. The 64-bit
    // difference avoids overflow when begin is far below zero.
    const int64_t slots = (int64_t(end) - begin) / step + 1;
    if (slots > kMaxSlots) return FALSE;
    m_marks.assign(static_cast<size_t>(slots), 0);
    return TRUE;
}

BOOL CZyvSR::Set(int time, BYTE value) {
    if (m_marks.empty() || time < m_nBegin || time > m_nEnd) return FALSE;
    m_marks[static_cast<size_t>((int64_t(time) - m_nBegin) / m_nStep)] = value;
    return TRUE;
}

void CZyvSR::SetRange(int from, int to, BYTE value) {
    if (m_marks.empty()) return;
    const int64_t a = std::max<int64_t>(from, m_nBegin);
    // The argument is exclusive while m_nEnd is inclusive, hence the + 1. With begin 0 and step
    // 60, the range 120 to 240 marks slots 2 and 3.
    const int64_t b = std::min<int64_t>(to, int64_t(m_nEnd) + 1);  // exclusive
    for (int64_t t = a; t < b; t += m_nStep) m_marks[static_cast<size_t>((t - m_nBegin) / m_nStep)] = value;
}

BYTE CZyvSR::Get(int time) const {
    // A time outside the table reads as 0, the same as an unmarked slot.
    if (m_marks.empty() || time < m_nBegin || time > m_nEnd) return 0;
    return m_marks[static_cast<size_t>((int64_t(time) - m_nBegin) / m_nStep)];
}

int CZyvSR::GetMarkedCount() const {
    return static_cast<int>(std::count_if(m_marks.begin(), m_marks.end(), [](BYTE b) { return b != 0; }));
}

// ---- CZyvSRMap ----

CZyvSR* CZyvSRMap::Lookup(int kind) {
    auto it = m_map.find(kind);
    return it == m_map.end() ? nullptr : &it->second;
}

const CZyvSR* CZyvSRMap::Lookup(int kind) const {
    auto it = m_map.find(kind);
    return it == m_map.end() ? nullptr : &it->second;
}

// An existing entry comes back with its marks untouched; a missing one is created empty.
CZyvSR* CZyvSRMap::Add(int kind) { return &m_map[kind]; }

std::vector<int> CZyvSRMap::GetKinds() const {
    std::vector<int> v;
    for (const auto& e : m_map) v.push_back(e.first);
    return v;
}

// ---- CZyvSessionStatus ----

CZyvSessionStatus::CZyvSessionStatus() : m_section{ZyvFirstDateTime(), ZyvFirstDateTime()} {
    m_search.section = m_section;
}

ZYV_DATETIME_SECTION CZyvSessionStatus::GetTimeSection() const {
    // Each accessor copies its value under the lock, so a reader does not see a half-written one.
    // A get followed by a set is still two separate steps.
    std::lock_guard<std::mutex> g(m_lock);
    return m_section;
}
void CZyvSessionStatus::SetTimeSection(const ZYV_DATETIME_SECTION& section) {
    std::lock_guard<std::mutex> g(m_lock);
    m_section = section;
}
ZYV_DATETIME CZyvSessionStatus::GetCurrentPlayTime() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_current;
}
void CZyvSessionStatus::SetCurrentPlayTime(const ZYV_DATETIME& time) {
    std::lock_guard<std::mutex> g(m_lock);
    m_current = time;
}
ZYV_PLAY_CONTROL CZyvSessionStatus::GetPlayCtrl() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_control;
}
void CZyvSessionStatus::SetPlayCtrl(ZYV_PLAY_CONTROL control) {
    std::lock_guard<std::mutex> g(m_lock);
    m_control = control;
}
ZYV_SEARCH_CONDITION CZyvSessionStatus::GetSearchCondition() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_search;
}
void CZyvSessionStatus::SetSearchCondition(const ZYV_SEARCH_CONDITION& condition) {
    std::lock_guard<std::mutex> g(m_lock);
    m_search = condition;
}
