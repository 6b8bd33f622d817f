/*
 * Holds a mutex for as long as the object lives.
 */
#include <clientdb/mutexlock.h>

#include <win/sync.h>

CMutexLock::CMutexLock(HANDLE hMutex) : m_hMutex(hMutex) { WaitForSingleObject(m_hMutex, INFINITE); }

CMutexLock::~CMutexLock() { ReleaseMutex(m_hMutex); }
