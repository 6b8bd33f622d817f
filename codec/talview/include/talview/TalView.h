// TalView: results, the library's lock and the RGB pixel converters.
#pragma once

#include "win/sync.h"
#include "win/types.h"

// The result of every renderer operation that reports one: a code (0 success,
// else one of TALERR_...) and the failing system result or error code.
struct TALRESULT {
    LONG code = 0;
    LONG detail = 0;
    bool Succeeded() const { return code == 0; }
};
static_assert(sizeof(TALRESULT) == 8, "TALRESULT layout");

#define TAL_OK 0
#define TALERR_SOUND ((LONG)0x88110001)          // a sound call failed, or memory ran out (detail 8)
#define TALERR_ALREADY ((LONG)0x88110002)        // already attached or playing
#define TALERR_NOTATTACHED ((LONG)0x88110003)    // no device objects
#define TALERR_NOLIBRARY ((LONG)0x88110004)      // the drawing library could not be loaded
#define TALERR_INVALID ((LONG)0x88110005)        // invalid argument or call
#define TALERR_NOMONITOR ((LONG)0x88110006)      // no information for the monitor
#define TALERR_CREATEDEVICE ((LONG)0x88110100)
#define TALERR_CREATESURFACE ((LONG)0x88110101)
#define TALERR_CREATECLIPPER ((LONG)0x88110102)
#define TALERR_CREATESOUND ((LONG)0x88110103)
#define TALERR_CREATEBUFFER ((LONG)0x88110104)
#define TALERR_NOTIFYMEMORY ((LONG)0x88110105)
#define TALERR_STARTTHREAD ((LONG)0x88110106)
#define TALERR_BINDCLIPPER ((LONG)0x88110200)
#define TALERR_COOPLEVEL ((LONG)0x88110201)
#define TALERR_NONOTIFY ((LONG)0x88110202)
#define TALERR_SETNOTIFY ((LONG)0x88110203)
#define TALERR_BLIT ((LONG)0x88110300)
#define TALERR_LOCK ((LONG)0x88110301)
#define TALERR_UNLOCK ((LONG)0x88110302)
#define TALERR_LOCKSOUND ((LONG)0x88110303)
#define TALERR_UNLOCKSOUND ((LONG)0x88110304)

// The library's lock: a critical section, entered again by nested operations
// on the same thread. Copies get a lock of their own (two objects never share one).
class CTalCritialSection {
public:
    CTalCritialSection() { InitializeCriticalSection(&cs_); }
    CTalCritialSection(const CTalCritialSection&) : CTalCritialSection() {}
    CTalCritialSection& operator=(const CTalCritialSection&) { return *this; }
    ~CTalCritialSection() { DeleteCriticalSection(&cs_); }
    void Lock() { EnterCriticalSection(&cs_); }
    void Unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

// Converts packed RGB pixels between 8 (R3 G3 B2), 16 (R5 G6 B5, little-endian),
// 24 (B, G, R) and 32 bits (B, G, R, 0). Widening puts the source bits at the
// top of each channel and sets the bits below to 1; narrowing keeps the top
// bits. Depths other than these, or equal ones, do nothing.
void ConvRGBtoRGB(void* source, void* destination, DWORD sourceBytes, BYTE sourceBits, BYTE destinationBits);
