// ZyvRender: the video render window placed inside a registered window.
//
// A decoder thread hands each decoded picture over with SetPicture (any
// thread); Draw, on the user-interface thread, gives it to the window, and the
// picture stays in YUV until the window paints: one conversion then converts
// and scales it into the window's back buffer.
// Drop rule: the render holds at most one picture that has not been shown,
// and the window at most one it has not painted; a newer picture replaces
// either and the replaced one counts as dropped, so a window that cannot keep
// up shows the newest picture and nothing queues.
#pragma once

#include <mfc/gdi.h>
#include <win/types.h>
#include <zyvcodec/ZyvCodec.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CWnd;
class QPainter;
class ZyvVideoSurface;
class ZyvGLSurface;

class CZyvVideoRender;

// The drawing context over a render window's video (GetDC): what is drawn
// into it in any colour but black shows over the picture; black is clear.
class CZyvVRDC : public CDC {
public:
    // The whole window in the context's coordinates.
    RECT GetFullRect() const { return RECT{0, 0, m_width, m_height}; }

private:
    friend class CZyvVideoRender;
    int m_width = 0, m_height = 0;
    uint32_t* m_pBits = nullptr;  // top-down BGRX rows of m_width
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

// The window's owner: asked to draw the on-screen display and the picture
// again, and told about every picture painted (the user-interface thread).
class CZyvVideoRenderHandler {
public:
    virtual ~CZyvVideoRenderHandler() = default;
    // The display over the video is to be drawn afresh (reason 0), through
    // GetDC and ReleaseDC: once a picture shows after the window was made,
    // filled or resized, and when the display is switched on over a picture.
    // Other reasons are the owner's own calls.
    virtual void OnInitOSD(int reason) {}
    // The window was shown with nothing to paint (no picture, no fill): the
    // owner draws its last picture again (Draw).
    virtual void OnRedraw() {}
    // postedUs: steady-clock time the encoded frame was posted; drawnUs: its paint.
    virtual void OnVideoDrawn(CZyvVideoRender* render, int64_t postedUs, int64_t drawnUs) {}
};

class CZyvVideoRender {
public:
    CZyvVideoRender();
    ~CZyvVideoRender();
    CZyvVideoRender(const CZyvVideoRender&) = delete;
    CZyvVideoRender& operator=(const CZyvVideoRender&) = delete;

    // User-interface thread: a child window at rect (client coordinates of parent).
    BOOL Create(HWND parent, const RECT& rect);
    void Destroy();
    HWND GetSafeHwnd() const { return m_hWnd; }
    CWnd* GetWnd() const { return m_pWnd; }
    void Move(const RECT& rect);

    // Any thread. TRUE when an undrawn picture was replaced (dropped).
    BOOL SetPicture(const CZyvPicturePtr& picture);
    // User-interface thread: shows the pending picture (the window paints it
    // at once when it next paints); FALSE when none was pending.
    BOOL Draw();
    // Any thread: lets go of the picture the window replaced since the last
    // call, on the caller's thread. A decoding thread that calls it before
    // each decode has its pictures freed where they were made (their blocks
    // go back to that thread's heap, the frame's buffers to its decoder
    // before it asks for one); from the first call on, Draw keeps the
    // picture it replaces for the next call instead of freeing it.
    void ReleaseReplaced();

    void InvertVideo(BOOL invert) { m_bInvert = invert; }
    BOOL IsInvert() const { return m_bInvert; }
    void EnableOSD(BOOL enable);
    BOOL GetEnableOSD() const { return m_bOSD; }
    // On-screen text line index (0..7) at x, y of the window; empty text removes it.
    void SetOSDText(int index, const char* text, COLORREF color, int x, int y);

    void SetHandler(CZyvVideoRenderHandler* handler) { m_pHandler = handler; }

    // User-interface thread: hands the picture over and shows it (a zoom or
    // a picture drawn again at once).
    BOOL Draw(const CZyvPicturePtr& picture);
    // The part of the picture (its pixels) that fills the window; an empty
    // rectangle shows the whole picture. The window paints again.
    void SetZoom(const RECT& source);
    RECT GetZoom() const { return m_zoom; }

    // User-interface thread: the context over the video, the size of the
    // window (flags and rect are not used); ReleaseDC shows what was drawn.
    CZyvVRDC* GetDC(int flags, const RECT* rect);
    void ReleaseDC(CZyvVRDC* dc);

    // The last drawn picture's source size, and the last picture handed over.
    SIZE GetVideoSize() const;
    CZyvPicturePtr GetLastPicture() const;
    DWORD GetDrawnCount() const { return m_nDrawn.load(); }
    DWORD GetDroppedCount() const { return m_nDropped.load(); }
    // Frames lost to this window: of the frames its stream received
    // (numbered by the manager, CZyvPicture::m_nFrame) from the first that it
    // painted to the last, those it never painted, whether the manager
    // dropped them, could not decode them or the window replaced them before
    // its paint. Frames still on their way are not counted yet, so the count
    // only grows. A stream that starts its numbers again (a new connection)
    // is counted on from its first painted frame.
    DWORD GetLostCount() const { return m_nLost.load(); }

    // Any thread: the size this window paints its pictures at when whoever
    // hands them over should scale them down first, on its own thread
    // (CZyvPicture::MakeShrunk; the paint then only converts); {0, 0} when
    // the window draws through OpenGL, shows a zoom, is hidden, or has no
    // surface.
    SIZE GetShrinkSize() const;

    // User-interface thread: the whole window in one colour instead of the
    // picture, until the next picture; FALSE without a window.
    BOOL FillColor(COLORREF color);
    COLORREF GetFillColor() const { return m_crFill; }
    // TRUE while a picture (not a fill) is shown or waiting to be.
    BOOL HasPicture() const;

    // The window content as it paints now: BGRA, width x height, top row first.
    BOOL CopyDrawn(std::vector<uint32_t>& pixels, int& width, int& height) const;

    // How pictures reach the window. kPixelFormatYUV: the picture goes to the
    // window in YUV and the graphics hardware converts and scales it, where
    // the platform has OpenGL (elsewhere, and for every other format, the
    // conversion runs in software). User-interface thread.
    static constexpr int kPixelFormatRGB = 1;
    static constexpr int kPixelFormatYUV = 6;
    void SetPixelFormat(int format);
    int GetPixelFormat() const { return m_nPixelFormat; }
    // TRUE while the window draws through OpenGL.
    BOOL IsOpenGL() const;

    struct Impl;

private:
    friend class ZyvVideoSurface;
    friend class ZyvGLSurface;
    void MakeSurface();
    void PaintOSD(QPainter* painter);
    // Whether PaintOSD draws anything.
    bool HasOSDText() const;
    // Lays the context's drawing over width x height BGRA rows at dst.
    void PaintOverlay(BYTE* dst, int stride, int width, int height) const;
    void FreeOverlay();
    void OnPainted(const CZyvPicturePtr& picture);
    // User-interface thread: the shrink size after the surface or the zoom changed.
    void UpdateShrinkSize();
    // The surface was shown: with nothing to paint, the handler is asked.
    void OnSurfaceShown();
    void InitOSD();

    Impl* m_pImpl = nullptr;
    CWnd* m_pWnd = nullptr;
    HWND m_hWnd;
    CZyvVideoRenderHandler* m_pHandler = nullptr;
    BOOL m_bInvert = FALSE;
    BOOL m_bOSD = TRUE;
    bool m_bOSDStale = true;  // the handler draws the display at the next picture
    bool m_bHidden = false;   // the surface was hidden at the last Draw
    COLORREF m_crFill = 0;
    int m_nPixelFormat = kPixelFormatRGB;
    mutable std::mutex m_lock;
    CZyvPicturePtr m_pending;
    CZyvPicturePtr m_last;
    CZyvPicturePtr m_replaced;                 // under m_lock: for ReleaseReplaced
    std::atomic<bool> m_bKeepReplaced{false};  // ReleaseReplaced was called
    std::atomic<DWORD> m_nDrawn{0};
    std::atomic<DWORD> m_nDropped{0};
    std::atomic<DWORD> m_nLost{0};
    DWORD m_nLastFrame = 0;  // the number of the last frame painted
    std::atomic<uint32_t> m_nShrink{0};  // width << 16 | height, 0 for none
    struct OSDLine {
        std::string text;
        COLORREF color = 0xFFFFFF;
        int x = 0, y = 0;
    };
    OSDLine m_osd[8];
    RECT m_zoom{0, 0, 0, 0};
    CZyvVRDC* m_pDC = nullptr;
    std::vector<uint8_t> m_overlayRows;  // rows of the context with something drawn
};
