// A small first-in, first-out queue of fixed-size records (7068 bytes, the
// alarm pane's per-alarm action records) with a capacity of 50, safe to use
// from several threads. It stores copies and never looks into them.
#pragma once

#include <win/types.h>
#include <zyvcommon/Lock.h>

#include <deque>
#include <memory>

class CLockedQueue {
public:
    enum { kRecordSize = 7068, kCapacity = 50 };

    CLockedQueue();
    ~CLockedQueue();
    CLockedQueue(const CLockedQueue&) = delete;
    CLockedQueue& operator=(const CLockedQueue&) = delete;

    // A copy of the record at the tail; false when 50 records wait.
    bool Push(const void* record);
    // The head record copied out (the lock is not held during the copy):
    // 1, or 0 for an empty queue or a null destination (left untouched).
    int Pop(void* destination);
    int GetCount();

private:
    std::deque<std::unique_ptr<BYTE[]>> m_items;
    CLock m_lock;
    int m_nCapacity = kCapacity;
};
