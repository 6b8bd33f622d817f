// CZyvTime (seconds and milliseconds, UTC) and CZyvTimeZone (a device's zone).
#pragma once

#include <win/types.h>

#include <cstdint>

class CZyvTimeZone {
public:
    // value: the zone's offset from UTC in minutes east; -1 takes this machine's zone.
    explicit CZyvTimeZone(int value = -1, BOOL dst = FALSE);
    int GetTimeZone() const { return m_nZone; }
    BOOL IsDST() const { return m_bDST; }
    void SetTimeZone(int minutes, BOOL dst) {
        m_nZone = minutes;
        m_bDST = dst;
    }
    // Offset in seconds that turns UTC into the zone's local time.
    int GetBias() const { return m_nZone * 60 + (m_bDST ? 3600 : 0); }

private:
    int m_nZone = 0;
    BOOL m_bDST = FALSE;
};

class CZyvTime {
public:
    CZyvTime() = default;
    CZyvTime(int seconds, unsigned short milliseconds, const CZyvTimeZone& zone = CZyvTimeZone(0))
        : m_nTime(seconds), m_wMilliSec(milliseconds), m_zone(zone) {}

    static CZyvTime CurrentTime(const CZyvTimeZone& zone);

    int GetTime() const { return m_nTime; }                          // UTC seconds
    int GetLocalTime() const { return m_nTime + m_zone.GetBias(); }  // the zone's local seconds
    unsigned short GetMilliSec() const { return m_wMilliSec; }
    const CZyvTimeZone& GetZyvTimeZone() const { return m_zone; }
    void SetTime(int seconds, unsigned short milliseconds) {
        m_nTime = seconds;
        m_wMilliSec = milliseconds;
    }

private:
    int m_nTime = 0;
    unsigned short m_wMilliSec = 0;
    CZyvTimeZone m_zone{0};
};
