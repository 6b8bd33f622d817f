// Process-unique numbers. Each id comes from a process-wide counter (never
// from an address) and is kept in a 4-byte block of the object's list while
// the object lives; a copy gets new ids, one for each id of its source.
#pragma once

#include "zyvcommon/Dequeue.h"

class CUniqueID {
public:
    CUniqueID();
    CUniqueID(const CUniqueID& other);
    CUniqueID& operator=(const CUniqueID& other);
    virtual ~CUniqueID();
    int Generate();
    int GetCount() const { return m_list.GetCount(); }

protected:
    CDequeue<int> m_list;
};
