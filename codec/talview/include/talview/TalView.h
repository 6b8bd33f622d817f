// TalView: results, the library's lock, the audio renderer and the RGB pixel
// converters.
#pragma once

#include "win/dsound.h"
#include "win/mmsystem.h"
#include "win/sync.h"
#include "win/types.h"

#include <cstddef>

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

// What feeds a CTalAudioRender: asked on the renderer's play thread (and by
// Play on the caller's thread) for the next `bytes` bytes of PCM, which it
// writes into `buffer`. The result is not looked at. It must not call the
// renderer's Stop or Detach.
class CTalAudioSource {
public:
    virtual int GetAudioData(void* buffer, DWORD bytes) = 0;

protected:
    ~CTalAudioSource() = default;
};

// Plays PCM that the caller produces on demand: a looping sound buffer cut
// into equal chunks, and a play thread that asks the source for the next
// chunk each time playback passes a chunk boundary, so the written part
// stays one chunk ahead of the played one.
//
// Calling order: Attach, Play, any number of Stop and Play, Detach.
class CTalAudioRender {
public:
    // Filled by the caller. Native layout: the source pointer takes 8 bytes.
    struct DESCRIPTION {
        WAVEFORMATEX format;      // PCM format of the buffer (18 bytes, then 2 of padding)
        DWORD bufferSize;         // bytes, a whole multiple of chunkSize, at least two chunks
        DWORD chunkSize;          // bytes
        CTalAudioSource* source;  // asked for the PCM
    };

    // How long Stop waits for the play thread to end.
    static constexpr DWORD kStopWaitMs = 1000;

    CTalAudioRender();
    // A copy is a detached renderer of its own: two renderers never share a
    // sound buffer or a play thread. Assignment detaches the target.
    CTalAudioRender(const CTalAudioRender&);
    CTalAudioRender& operator=(const CTalAudioRender&);
    virtual ~CTalAudioRender();

    TALRESULT Attach(HWND window, DESCRIPTION* description);
    void Detach();
    TALRESULT Play();
    // Stops the buffer and ends the play thread. The lock is left while
    // waiting (at most kStopWaitMs) for the thread, which may need it to
    // finish a chunk; a thread that does not end in time is reported
    // (TALERR_SOUND, ERROR_TIMEOUT) and waited for again by the next Stop.
    TALRESULT Stop();

protected:
    // Writes at the next chunk's offset.
    TALRESULT Write(void* data, DWORD length);

    HWND m_hWnd;
    CTalCritialSection m_lock;
    IDirectSound8* m_pDS;
    IDirectSoundBuffer8* m_pBuffer;
    IDirectSoundNotify* m_pNotify;
    HANDLE m_hEvents[2];  // 0: a chunk is needed, 1: stop (both auto-reset)
    DWORD m_nChunks;
    DSBPOSITIONNOTIFY* m_pPositions;
    HANDLE m_hThread;  // the play thread until it has ended and been waited for
    DWORD m_dwThreadId;
    DESCRIPTION m_desc;
    DWORD m_nNextChunk;

private:
    static unsigned int __stdcall PlayThread(void* renderer);
    TALRESULT WriteAt(const void* data, DWORD length, bool restoreWhenLost);
    // Forgets a play thread that has ended.
    void ReapThread();
};
static_assert(offsetof(CTalAudioRender::DESCRIPTION, bufferSize) == 20, "DESCRIPTION layout");
static_assert(offsetof(CTalAudioRender::DESCRIPTION, chunkSize) == 24, "DESCRIPTION layout");
static_assert(offsetof(CTalAudioRender::DESCRIPTION, source) == 32, "DESCRIPTION layout");
static_assert(sizeof(CTalAudioRender::DESCRIPTION) == 40, "DESCRIPTION layout");

// Converts packed RGB pixels between 8 (R3 G3 B2), 16 (R5 G6 B5, little-endian),
// 24 (B, G, R) and 32 bits (B, G, R, 0). Widening puts the source bits at the
// top of each channel and sets the bits below to 1; narrowing keeps the top
// bits. Depths other than these, or equal ones, do nothing.
void ConvRGBtoRGB(void* source, void* destination, DWORD sourceBytes, BYTE sourceBits, BYTE destinationBits);
