// Holds a mutex for the lifetime of a local object: the constructor waits
// for it without a time-out, the destructor releases it. The handle stays
// the caller's (it is never closed here). A thread that holds the mutex may
// take it again (ownership is recursive).
#pragma once

#include <win/types.h>

class CMutexLock {
public:
    explicit CMutexLock(HANDLE hMutex);
    virtual ~CMutexLock();
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    HANDLE m_hMutex;
};
