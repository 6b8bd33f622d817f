// CMemoryChecker: base of every object that receives callbacks on other
// threads. IsValidMemory tells whether a pointer still designates a live
// object before a callback uses it.
//
// Live objects are kept in one locked, process-wide set of addresses: an
// object enters it at the end of its base construction and leaves it at the
// start of its base destruction. No memory is read to answer, so a pointer to
// released memory is answered safely.
#pragma once

#include <win/types.h>

class CMemoryChecker {
public:
    CMemoryChecker();
    CMemoryChecker(const CMemoryChecker&);
    CMemoryChecker& operator=(const CMemoryChecker&) { return *this; }
    virtual ~CMemoryChecker();

    // FALSE for null (no trace) and for every pointer that is not a live
    // object; fault, when given, is 0 for a live object and for null and 1 for
    // any other pointer (nothing is read behind it). With trace, a failed check
    // writes one trace line.
    static BOOL IsValidMemory(const CMemoryChecker* object, int* fault = nullptr, BOOL trace = TRUE);

    // A process-unique number of this object, for ids that would otherwise be
    // built from its address; never 0 and never reused.
    DWORD GetCheckerId() const { return m_nId; }

private:
    void Register();

    const CMemoryChecker* m_pSelf = nullptr;
    DWORD m_nId = 0;
};
