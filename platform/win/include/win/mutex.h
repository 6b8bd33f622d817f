// Named mutexes, shared by the processes of one isolation root.
//
// CreateMutex (win/sync.h) with a name makes or opens a mutex that every
// process of the same user and isolation root sees. It exists while any
// handle to it is open in any process and disappears with the last one, also
// when that process crashed. Ownership is recursive per thread; a thread or
// process that ends while owning it leaves it abandoned: the next wait that
// takes it returns WAIT_ABANDONED. "Global\" and "Local\" prefixes name the
// same mutex as the bare name.
#pragma once

#include "win/sync.h"

// NULL with ERROR_FILE_NOT_FOUND when no process has the mutex open.
HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
#define OpenMutex OpenMutexA
#ifndef MUTEX_MODIFY_STATE
#define MUTEX_MODIFY_STATE 0x0001
#endif
