// The view window: one video and one audio renderer on this window.
#include "talview/TalView.h"

IMPLEMENT_DYNAMIC(CTalView, CWnd)

BEGIN_MESSAGE_MAP(CTalView, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CTalView::CTalView() = default;

CTalView::~CTalView() {
    // The audio renderer goes first, then the video renderer.
    m_audio.Detach();
    m_video.Detach();
}

BOOL CTalView::EnableVideo(BOOL on, CSize* size, UINT format) {
    // The double negation compares truth values, as a BOOL may hold any nonzero number. Enabling
    // video that is already on succeeds without looking at size or format; changing them this way
    // needs a disable first.
    if (!!on == !!m_bVideo) return TRUE;
    if (on) {
        if (!size) return FALSE;
        if (!m_video.Attach(GetSafeHwnd(), *size, format).Succeeded()) return FALSE;
    } else if (!m_video.Detach().Succeeded()) return FALSE;
    m_bVideo = on;
    return TRUE;
}

// The answer is TRUE on each path; whether attaching worked shows only in m_bAudio.
BOOL CTalView::EnableAudio(BOOL on, CTalAudioRender::DESCRIPTION* description) {
    if (on) {
        if (description && m_audio.Attach(GetSafeHwnd(), description).Succeeded()) m_bAudio = TRUE;
    } else {
        m_audio.Detach();
        m_bAudio = FALSE;
    }
    return TRUE;
}

BOOL CTalView::Draw(BITMAPINFOHEADER* header, void* pixels, UINT format) {
    if (!header) return FALSE;
    CSize size(header->biWidth, header->biHeight);
    const CSize now = m_video.GetSourceSize();
    // The renderer computes its row lengths from the stored size, so the size must be changed
    // before the picture is drawn. A negative biHeight, used for top-down bitmaps, is refused by
    // SetSouceSize.
    if (size.cx != now.cx || size.cy != now.cy) {
        if (!m_video.SetSouceSize(size).Succeeded()) return FALSE;
    }
    if (!m_video.Draw(pixels, format).Succeeded()) return FALSE;
    m_bHasPicture = TRUE;
    return TRUE;
}

// Paints the back surface through GDI; ReleaseDC then shows it. In format 3 GetDC gives no DC, so
// this returns FALSE.
BOOL CTalView::FillColor(COLORREF color) {
    HDC dc = nullptr;
    if (!m_video.GetDC(&dc).Succeeded() || !dc) return FALSE;
    const CSize size = m_video.GetSourceSize();
    // FromHandle only wraps the DC and does not own it, so it still has to go back through
    // ReleaseDC.
    CDC* cdc = CDC::FromHandle(dc);
    CBrush brush(color);
    CRect all(0, 0, size.cx, size.cy);
    cdc->FillRect(&all, &brush);
    if (!m_video.ReleaseDC(dc).Succeeded()) return FALSE;
    m_bHasPicture = FALSE;
    m_crFill = color;
    return TRUE;
}

BOOL CTalView::Snapshot(BITMAPINFOHEADER* header, BYTE* buffer) { return m_video.Snapshot(header, buffer); }

void CTalView::Zoom(CRect rect, BOOL refresh) { m_video.Zoom(rect, refresh); }

BOOL CTalView::Invert(BOOL invert) {
    // SetInvert takes a reference to int, so the value needs a variable of its own.
    int v = invert;
    return m_video.SetInvert(v).Succeeded();
}

BOOL CTalView::Invert() { return m_video.GetInvert(); }

BOOL CTalView::ColorBit(DWORD& bitCount) { return m_video.GetBitCount(bitCount).Succeeded(); }

BOOL CTalView::Refresh() { return m_video.Refresh().Succeeded(); }

BOOL CTalView::UpdateOSD() { return m_video.DrawOSDText().Succeeded(); }

void CTalView::ResetVideoMode() { m_video.ResetVideoMode(); }

CSize CTalView::GetSourceSize() { return m_video.GetSourceSize(); }

void CTalView::SetOSDText(DWORD id, CTalVideoRender::OSD_TEXT& text) { m_video.SetOSDText(id, text); }

int CTalView::GetOSDText(DWORD id, CTalVideoRender::OSD_TEXT* text) { return m_video.GetOSDText(id, text); }

void CTalView::RemoveOSDText(DWORD id) { m_video.RemoveOSDText(id); }

void CTalView::RemoveAllOSDText() { m_video.RemoveAllOSDText(); }

BOOL CTalView::Play() { return m_audio.Play().Succeeded(); }

BOOL CTalView::Stop() { return m_audio.Stop().Succeeded(); }

// Constructing the CPaintDC validates the window's update region; without it WM_PAINT would keep
// coming.
void CTalView::OnPaint() {
    // Pictures reach the screen through Draw, Refresh and UpdateOSD.
    CPaintDC dc(this);
}
