// Automation values: one-dimensional safe arrays of bytes (the only kind
// made here) and the variant that carries one or a 16- or 32-bit integer.
#pragma once

#include <win/types.h>

#define VT_EMPTY 0
#define VT_I2 2
#define VT_I4 3
#define VT_VARIANT 12
#define VT_UI1 17
#define VT_ARRAY 0x2000
#define VT_BYREF 0x4000

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
struct VARIANT {
    unsigned short vt;
    union {
        LONG lVal;
        SHORT iVal;
        SAFEARRAY* parray;
    };
};

// VT_UI1 with one dimension only; null otherwise or when out of memory.
SAFEARRAY* SafeArrayCreate(unsigned short vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
// E_INVALIDARG for null, DISP_E_ARRAYISLOCKED while its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
void VariantInit(VARIANT* v);
