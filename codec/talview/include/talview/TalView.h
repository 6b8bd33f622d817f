// TalView: results, the library's lock, the video and audio renderers, the
// view window that carries both, and the RGB pixel converters.
#pragma once

#include "mfc/afxwin.h"
#include "mfc/atltypes.h"
#include "mfc/ddraw.h"
#include "win/dsound.h"
#include "win/mmsystem.h"
#include "win/sync.h"
#include "win/types.h"

#include <cstddef>
#include <list>
#include <utility>

// The result of every renderer operation that reports one: a code (0 success,
// else one of TALERR_...) and the failing system result or error code.
struct TALRESULT {
    LONG code = 0;
    LONG detail = 0;
    bool Succeeded() const { return code == 0; }
};
static_assert(sizeof(TALRESULT) == 8, "TALRESULT layout");

#define TAL_OK 0
#define TALERR_SOUND ((LONG)0x88110001)        // a sound call failed, or memory ran out (detail 8)
#define TALERR_ALREADY ((LONG)0x88110002)      // already attached or playing
#define TALERR_NOTATTACHED ((LONG)0x88110003)  // no device objects
#define TALERR_NOLIBRARY ((LONG)0x88110004)    // the drawing library could not be loaded
#define TALERR_INVALID ((LONG)0x88110005)      // invalid argument or call
#define TALERR_NOMONITOR ((LONG)0x88110006)    // no information for the monitor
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

// Shows caller-supplied pictures in one window: a primary surface clipped to
// the window, and two off-screen surfaces of the picture size. Draw copies a
// picture into the back copy, the back copy goes onto the front copy, and the
// front copy (whole, or the zoomed part) onto the window. When the window has
// moved to another screen, Refresh rebuilds everything there and carries the
// picture across.
//
// Video formats: 1 the display's own RGB format, 2 RGB 5-5-5, 3 YUY2.
// Every operation takes the renderer's lock (nested calls re-enter it).
class CTalVideoRender {
public:
    struct MONINFO {
        HMONITOR hMonitor{};
        RECT rcMonitor{};
        RECT rcWork{};
        DWORD dwFlags = 0;
        GUID guid{};
        CString strDriverName;
        CString strDriverDescription;
    };
    // Stored under an id and given back; the renderer reads none of it.
    struct OSD_TEXT {
        DWORD dwParam[8]{};
        CString strText;
    };
    static_assert(sizeof(((OSD_TEXT*)nullptr)->dwParam) == 32, "OSD_TEXT fields");

    CTalVideoRender();
    // A copy is a detached renderer of its own: two renderers never share
    // surfaces or a lock. Assignment detaches the target and copies nothing else.
    CTalVideoRender(const CTalVideoRender&);
    CTalVideoRender& operator=(const CTalVideoRender&);
    virtual ~CTalVideoRender();

    TALRESULT Attach(HWND window, CSize& sourceSize, UINT format);
    TALRESULT Detach();
    TALRESULT Draw(void* picture, UINT format);
    TALRESULT DrawOSDText();
    TALRESULT Refresh();
    void Zoom(CRect source, BOOL refresh);
    TALRESULT SetInvert(int& invert);
    int GetInvert();
    TALRESULT GetBitCount(DWORD& bitCount);
    CSize GetSourceSize();
    TALRESULT SetSouceSize(CSize& size);
    void SetVideoFormat(UINT format);
    TALRESULT GetSourceImage(void* buffer);
    int Snapshot(BITMAPINFOHEADER* header, BYTE* buffer);
    TALRESULT GetDC(HDC* dc);
    TALRESULT ReleaseDC(HDC dc);
    void ResetVideoMode();
    void SetOSDText(DWORD id, OSD_TEXT& text);
    int GetOSDText(DWORD id, OSD_TEXT* text);
    void RemoveOSDText(DWORD id);
    void RemoveAllOSDText();

protected:
    TALRESULT CreateDDObjects(HMONITOR monitor);
    TALRESULT CreateBackSurfaces(CSize& size);
    TALRESULT GetMonInfo(HMONITOR monitor, MONINFO* info);
    void ReleaseAll();

    HWND m_hWnd{};
    BOOL m_bInvert = FALSE;
    CSize m_sizeSource;
    DWORD m_dwBitCount = 0;
    CTalCritialSection m_lock;
    IDirectDraw7* m_pDD = nullptr;
    IDirectDrawSurface7* m_pPrimary = nullptr;
    IDirectDrawSurface7* m_pFront = nullptr;
    IDirectDrawSurface7* m_pBack = nullptr;
    IDirectDrawClipper* m_pClipper = nullptr;
    MONINFO m_monitor;
    std::list<std::pair<DWORD, OSD_TEXT>> m_osd;
    CRect m_rcZoom;
    UINT m_nVideoFormat = 1;

private:
    static BOOL CALLBACK DDEnumCallback(GUID* guid, LPSTR description, LPSTR name, void* context);
    static BOOL CALLBACK DDEnumCallbackEx(GUID* guid, LPSTR description, LPSTR name, void* context, HMONITOR monitor);
    // Restores every surface when one of them reports it was lost.
    void RestoreLost();
};

// The window that callers show video and play sound through: one video and
// one audio renderer on this window's handle, their answers as BOOL.
class CTalView : public CWnd {
    DECLARE_DYNAMIC(CTalView)
public:
    CTalView();
    ~CTalView() override;

    BOOL EnableVideo(BOOL on, CSize* size, UINT format);
    BOOL EnableVideo() const { return m_bVideo; }
    BOOL EnableAudio(BOOL on, CTalAudioRender::DESCRIPTION* description);
    BOOL EnableAudio() const { return m_bAudio; }
    BOOL EnableSoundCapture(BOOL) { return TRUE; }
    BOOL EnableSoundCapture() const { return m_bCapture; }
    BOOL Draw(BITMAPINFOHEADER* header, void* pixels, UINT format);
    BOOL FillColor(COLORREF color);
    BOOL Snapshot(BITMAPINFOHEADER* header, BYTE* buffer);
    void Zoom(CRect rect, BOOL refresh);
    BOOL Invert(BOOL invert);
    BOOL Invert();
    BOOL ColorBit(DWORD& bitCount);
    BOOL Refresh();
    BOOL UpdateOSD();
    void ResetVideoMode();
    CSize GetSourceSize();
    void SetOSDText(DWORD id, CTalVideoRender::OSD_TEXT& text);
    int GetOSDText(DWORD id, CTalVideoRender::OSD_TEXT* text);
    void RemoveOSDText(DWORD id);
    void RemoveAllOSDText();
    BOOL Play();
    BOOL Stop();

    BOOL HasPicture() const { return m_bHasPicture; }
    COLORREF GetFillColor() const { return m_crFill; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    BOOL m_bHasPicture = FALSE;
    COLORREF m_crFill = 0x7D7D7D;
    CTalVideoRender m_video;
    CTalAudioRender m_audio;
    BOOL m_bVideo = FALSE;
    BOOL m_bAudio = FALSE;
    BOOL m_bCapture = FALSE;
};
