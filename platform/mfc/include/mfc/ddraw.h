// Video surfaces in the manner of DirectDraw 7, drawn into the windows of
// this library.
//
// One display device per screen of the desktop, enumerated in the screens'
// order with a device id of its own (DirectDrawEnumerateExA gives each one's
// monitor; DirectDrawEnumerateA only the first). The display format is 32-bit
// RGB (masks 0xFF0000, 0xFF00, 0xFF).
//
// What is given:
// - DirectDrawCreateEx on a device id (null: the first screen) for
//   IID_IDirectDraw7; SetCooperativeLevel (normal level only; a window is
//   needed); CreateSurface for the primary surface (DDSCAPS_PRIMARYSURFACE,
//   its size the screen's) and off-screen plain surfaces in the display
//   format, 16-bit RGB 5-5-5 or 5-6-5, or the four-character code YUY2;
//   CreateClipper; RestoreAllSurfaces.
// - Surfaces: Lock/Unlock (the whole surface; the pitch is the row length
//   rounded up to 4 bytes), Blt with DDBLT_WAIT between surfaces (scaled
//   when the rectangles differ in size, converted between formats) and
//   DDBLT_COLORFILL, GetDC/ReleaseDC on RGB surfaces (a device context over
//   a 32-bit copy of the surface, written back on release), GetPixelFormat,
//   GetSurfaceDesc, SetClipper, IsLost (never lost here) and Restore.
// - The primary surface stands for its screen: a blit onto it with a clipper
//   bound to a window lands in that window's client area (rectangles in the
//   screen's coordinates, clipped to the window), which shows it at once.
//   Without a clipper a blit onto the primary shows nowhere and succeeds.
//
// Threads: every call may be made from any thread; a clipper bound from a
// worker thread asks the user-interface thread to set up the window's
// drawing and waits for it.
#pragma once

#include "mfc/monitor.h"
#include "mfc/winuser.h"
#include "win/unknwn.h"

#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDOBJECT ((HRESULT)0x88760082L)
#define DDERR_INVALIDPIXELFORMAT ((HRESULT)0x88760091L)
#define DDERR_INVALIDRECT ((HRESULT)0x88760096L)
#define DDERR_NOCLIPPERATTACHED ((HRESULT)0x887600CDL)
#define DDERR_NOCOOPERATIVELEVELSET ((HRESULT)0x887600D4L)
#define DDERR_NOTLOCKED ((HRESULT)0x88760248L)
#define DDERR_PRIMARYSURFACEALREADYEXISTS ((HRESULT)0x88760234L)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AEL)
#define DDERR_SURFACELOST ((HRESULT)0x887601C2L)
#define DDERR_CANTCREATEDC ((HRESULT)0x8876024CL)
#define DDERR_DCALREADYCREATED ((HRESULT)0x88760250L)
#define DDERR_NODC ((HRESULT)0x88760253L)
#define DDERR_NOHWND ((HRESULT)0x88760241L)
#define DDERR_NODIRECTDRAWHW ((HRESULT)0x88760255L)

// Cooperative levels.
#define DDSCL_NORMAL 0x00000008L
#define DDSCL_FULLSCREEN 0x00000001L
#define DDSCL_EXCLUSIVE 0x00000010L

// Surface description flags.
#define DDSD_CAPS 0x00000001L
#define DDSD_HEIGHT 0x00000002L
#define DDSD_WIDTH 0x00000004L
#define DDSD_PITCH 0x00000008L
#define DDSD_PIXELFORMAT 0x00001000L
#define DDSD_LPSURFACE 0x00000800L

// Surface capabilities.
#define DDSCAPS_OFFSCREENPLAIN 0x00000040L
#define DDSCAPS_PRIMARYSURFACE 0x00000200L
#define DDSCAPS_SYSTEMMEMORY 0x00000800L
#define DDSCAPS_VIDEOMEMORY 0x00004000L

// Pixel format flags.
#define DDPF_FOURCC 0x00000004L
#define DDPF_RGB 0x00000040L

// Lock, blit and enumeration flags.
#define DDLOCK_WAIT 0x00000001L
#define DDLOCK_READONLY 0x00000010L
#define DDLOCK_WRITEONLY 0x00000020L
#define DDLOCK_SURFACEMEMORYPTR 0x00000000L
#define DDBLT_COLORFILL 0x00000400L
#define DDBLT_WAIT 0x01000000L
#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001L

#ifndef MAKEFOURCC
#define MAKEFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    void* lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
};
typedef DDSURFACEDESC2* LPDDSURFACEDESC2;

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwFillColor;  // in the destination surface's format
};
typedef DDBLTFX* LPDDBLTFX;

struct IDirectDrawClipper : IUnknown {
    // Binds the clipper to a window (flags must be 0).
    virtual HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHWnd(HWND* window) = 0;
};
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

struct IDirectDrawSurface7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) = 0;
    virtual HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                                          LPDDBLTFX fx) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLost() = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
};
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;

struct IDirectDraw7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                                    IUnknown* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() = 0;
};
typedef IDirectDraw7* LPDIRECTDRAW7;

inline constexpr IID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

typedef BOOL(CALLBACK* LPDDENUMCALLBACKA)(GUID* guid, LPSTR description, LPSTR name, void* context);
typedef BOOL(CALLBACK* LPDDENUMCALLBACKEXA)(GUID* guid, LPSTR description, LPSTR name, void* context, HMONITOR monitor);

extern "C" {
HRESULT WINAPI DirectDrawCreateEx(GUID* guid, void** object, REFIID iid, IUnknown* outer);
HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
HRESULT WINAPI DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
}
