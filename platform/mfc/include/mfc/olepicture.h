// Pictures decoded from a stream (OleLoadPicture, IPicture): JPEG, BMP and the
// other formats the toolkit's image reader takes. A picture's extent is in
// hundredths of a millimetre at the screen's pixels per inch; Render draws a
// part of it, given in those units with y counted upwards from the bottom
// edge, stretched over a rectangle of a device context.
#pragma once

#include <mfc/gdi.h>
#include <win/storage.h>

typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef UINT OLE_HANDLE;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1

#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A01E1L)

struct IPicture : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                             OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                             LPCRECT bounds) = 0;
};
typedef IPicture* LPPICTURE;

inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// Reads size bytes from the stream (all of it when size is 0) and decodes
// them. E_NOINTERFACE for an interface other than IPicture or IUnknown;
// CTL_E_INVALIDPICTURE (and *picture null) when the bytes are no picture.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runmode, REFIID iid, void** picture);
