// A critical section held for the life of one object: entered by the
// constructor, left by the destructor, on every way out of the scope.
#pragma once

#include "win/sync.h"

class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(LPCRITICAL_SECTION cs) : m_cs(cs) { EnterCriticalSection(cs); }
    ~CCriticalSectionLock() { LeaveCriticalSection(m_cs); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    LPCRITICAL_SECTION m_cs;
};
