#include "zyvrender/ZyvVideoRender.h"

#include <mfc/afxwin.h>

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <memory>

#include "ui/ui.h"
#include "Surface_p.h"

namespace {

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The surface that shows the picture, filling the render window, in
// software: the picture stays in YUV until the surface paints; then one
// conversion writes it straight into the window's back buffer when that is
// a plain 32-bit image (with no painter at all when no text goes over the
// picture), or into an image of its own that is painted otherwise.
class ZyvVideoSurface : public QWidget, public ZyvSurface {
public:
    ZyvVideoSurface(QWidget* parent, CZyvVideoRender* owner) : QWidget(parent), m_owner(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QWidget* Widget() override { return this; }
    QImage Grab() override { return grab().toImage(); }
    bool IsOpenGL() const override { return false; }
    QImage own;  // conversion target when the back buffer cannot take it
    CZyvColorSpace cs;

protected:
    void paintEvent(QPaintEvent*) override;
    // Converts the picture (and the overlay) into img at origin; false when
    // the conversion could not run.
    bool ConvertInto(QImage& img, const QPoint& origin);
    // Tells the owner once about the picture shown.
    void Painted();
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        m_owner->OnSurfaceShown();
    }

private:
    CZyvVideoRender* m_owner;
};

struct CZyvVideoRender::Impl {
    ZyvSurface* surface = nullptr;
    QImage image;  // the last drawn content when there is no surface
    CZyvColorSpace cs;
    SIZE video{0, 0};
    CZyvPicturePtr picture;  // drawn into image
    bool filled = false;
    QRect geometry;  // the surface's place in the render window
};

namespace {

// The 32-bit image behind dev when the surface's w x h pixels lie wholly
// inside it at origin, unscaled: the conversion can write them there.
QImage* PlainImage(QPaintDevice* dev, const QPoint& origin, int w, int h) {
    if (!dev || dev->devType() != QInternal::Image) return nullptr;
    auto* img = static_cast<QImage*>(dev);
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (img->devicePixelRatio() != 1.0) return nullptr;
    if (origin.x() < 0 || origin.y() < 0 || origin.x() + w > img->width() || origin.y() + h > img->height())
        return nullptr;
    return img;
}

}  // namespace

bool ZyvVideoSurface::ConvertInto(QImage& img, const QPoint& origin) {
    const int w = width(), h = height();
    uchar* dst = img.bits() + static_cast<ptrdiff_t>(origin.y()) * img.bytesPerLine() + origin.x() * 4;
    const RECT zoom = m_owner->GetZoom();
    if (!cs.ToBGRA(*pic, dst, static_cast<int>(img.bytesPerLine()), w, h, m_owner->IsInvert(), &zoom)) return false;
    m_owner->PaintOverlay(dst, static_cast<int>(img.bytesPerLine()), w, h);
    return true;
}

void ZyvVideoSurface::Painted() {
    if (painted) return;
    painted = true;
    m_owner->OnPainted(pic);
}

void ZyvVideoSurface::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    // A picture with no text over it goes straight into the back buffer the
    // widget is being painted into, without a painter of its own (setting
    // one up took about 4 % of the screen thread's time in a wall of 16).
    if (pic && !m_owner->HasOSDText() && !sharedPainter()) {
        QPoint offset;
        QPaintDevice* dev = redirected(&offset);
        if (QImage* img = PlainImage(dev, -offset, w, h); img && ConvertInto(*img, -offset)) {
            Painted();
            return;
        }
    }
    QPainter p(this);
    if (!pic) {
        p.fillRect(rect(), filled ? QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)) : QColor(Qt::black));
        if (filled) m_owner->PaintOSD(&p);
        return;
    }
    bool done = false;
    const QTransform& t = p.deviceTransform();
    if (p.paintEngine() && t.type() <= QTransform::TxTranslate) {
        const QPoint o = t.map(QPoint(0, 0));
        if (QImage* img = PlainImage(p.paintEngine()->paintDevice(), o, w, h)) done = ConvertInto(*img, o);
    }
    if (!done) {
        if (own.width() != w || own.height() != h) own = QImage(w, h, QImage::Format_RGB32);
        if (ConvertInto(own, QPoint(0, 0))) p.drawImage(0, 0, own);
        else p.fillRect(rect(), Qt::black);
    }
    m_owner->PaintOSD(&p);
    Painted();
}

CZyvVideoRender::CZyvVideoRender() : m_pImpl(new Impl) {}

CZyvVideoRender::~CZyvVideoRender() {
    Destroy();
    FreeOverlay();
    delete m_pImpl;
}

BOOL CZyvVideoRender::Create(HWND parent, const RECT& rect) {
    Destroy();
    CWnd* parentWnd = CWnd::FromHandle(parent);
    if (!parentWnd) return FALSE;
    auto* w = new CWnd();
    if (!w->Create("ZyvWnd", "", WS_CHILD | WS_VISIBLE, rect, parentWnd, 0)) {
        delete w;
        return FALSE;
    }
    m_pWnd = w;
    m_hWnd = w->GetSafeHwnd();
    m_pImpl->geometry = QRect(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    m_bOSDStale = true;
    MakeSurface();
    UpdateShrinkSize();
    return TRUE;
}

void CZyvVideoRender::Destroy() {
    if (m_pWnd) {
        // The surface is a child of the window's widget and goes with it.
        m_pImpl->surface = nullptr;
        if (::IsWindow(m_hWnd)) m_pWnd->DestroyWindow();
        delete m_pWnd;
        m_pWnd = nullptr;
    }
    m_hWnd = HWND();
    UpdateShrinkSize();
}

void CZyvVideoRender::Move(const RECT& rect) {
    if (!m_pWnd) return;
    m_pWnd->MoveWindow(&rect, TRUE);
    const QRect geometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    const bool resized = geometry.size() != m_pImpl->geometry.size();
    m_pImpl->geometry = geometry;
    if (m_pImpl->surface) m_pImpl->surface->Widget()->setGeometry(m_pImpl->geometry);
    UpdateShrinkSize();
    // The display's context is of the window's size: drawn afresh.
    if (resized) {
        if (HasPicture()) InitOSD();
        else m_bOSDStale = true;
    }
}

BOOL CZyvVideoRender::SetPicture(const CZyvPicturePtr& picture) {
    // The pictures replaced are let go after the lock that Draw takes.
    CZyvPicturePtr pending = picture, last = picture;
    std::lock_guard<std::mutex> g(m_lock);
    const BOOL dropped = m_pending != nullptr;
    if (dropped) m_nDropped.fetch_add(1);
    m_pending.swap(pending);
    m_last.swap(last);
    return dropped;
}

void CZyvVideoRender::ReleaseReplaced() {
    CZyvPicturePtr replaced;  // freed after the lock
    m_bKeepReplaced.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(m_lock);
    m_replaced.swap(replaced);
}

BOOL CZyvVideoRender::Draw() {
    CZyvPicturePtr pic;
    {
        std::lock_guard<std::mutex> g(m_lock);
        pic.swap(m_pending);
    }
    if (!pic) return FALSE;
    Impl& d = *m_pImpl;
    d.video = SIZE{pic->GetWidth(), pic->GetHeight()};
    if (ZyvSurface* s = d.surface) {
        // A picture replaced before it was painted is dropped like any other.
        if (!s->painted) m_nDropped.fetch_add(1);
        // A hidden window paints nothing: its pictures are not scaled for it.
        const bool hidden = !s->Widget()->isVisible();
        if (hidden != m_bHidden) {
            m_bHidden = hidden;
            UpdateShrinkSize();
        }
        CZyvPicturePtr replaced = std::move(s->pic);
        s->pic = pic;
        s->painted = false;
        s->filled = false;
        s->Widget()->update();
        if (m_bOSDStale) InitOSD();
        if (replaced && m_bKeepReplaced.load(std::memory_order_relaxed)) {
            // Kept for the producer; one it did not take yet goes here.
            std::lock_guard<std::mutex> g(m_lock);
            m_replaced.swap(replaced);
        }
        return TRUE;
    }
    // No window to paint in: convert into the render's own image.
    const int w = pic->GetWidth(), h = pic->GetHeight();
    if (d.image.width() != w || d.image.height() != h) d.image = QImage(w, h, QImage::Format_RGB32);
    if (!d.cs.ToBGRA(*pic, d.image.bits(), static_cast<int>(d.image.bytesPerLine()), w, h, m_bInvert, &m_zoom))
        return FALSE;
    d.filled = false;
    d.picture = pic;
    if (m_bOSDStale) InitOSD();
    PaintOverlay(d.image.bits(), static_cast<int>(d.image.bytesPerLine()), w, h);
    QPainter p(&d.image);
    PaintOSD(&p);
    p.end();
    OnPainted(pic);
    return TRUE;
}

void CZyvVideoRender::InitOSD() {
    m_bOSDStale = false;
    if (m_pHandler && m_bOSD) m_pHandler->OnInitOSD(0);
}

void CZyvVideoRender::EnableOSD(BOOL enable) {
    const bool on = enable && !m_bOSD;
    m_bOSD = enable;
    if (!on) return;
    if (HasPicture()) InitOSD();
    else m_bOSDStale = true;
}

BOOL CZyvVideoRender::HasPicture() const {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_pending) return TRUE;
    }
    if (m_pImpl->surface) return m_pImpl->surface->pic != nullptr;
    return m_pImpl->picture != nullptr;
}

BOOL CZyvVideoRender::FillColor(COLORREF color) {
    if (!m_pWnd) return FALSE;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_pending.reset();
    }
    m_crFill = color;
    m_bOSDStale = true;
    Impl& d = *m_pImpl;
    d.filled = true;
    d.picture.reset();
    if (ZyvSurface* s = d.surface) {
        s->pic.reset();
        s->painted = true;
        s->filled = true;
        s->fill = color;
        s->Widget()->update();
    } else if (!d.image.isNull()) {
        d.image.fill(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    }
    return TRUE;
}

void CZyvVideoRender::OnSurfaceShown() {
    // Asked once the show is over, when the window still has nothing.
    QWidget* w = m_pImpl->surface ? m_pImpl->surface->Widget() : nullptr;
    if (!w || !m_pHandler) return;
    QTimer::singleShot(0, w, [this] {
        ZyvSurface* s = m_pImpl->surface;
        if (!s || !m_pHandler || s->filled || HasPicture() || !s->Widget()->isVisible()) return;
        m_pHandler->OnRedraw();
    });
}

bool CZyvVideoRender::HasOSDText() const {
    if (!m_bOSD) return false;
    for (const OSDLine& l : m_osd)
        if (!l.text.empty()) return true;
    return false;
}

void CZyvVideoRender::PaintOSD(QPainter* p) {
    if (!m_bOSD) return;
    for (const OSDLine& l : m_osd) {
        if (l.text.empty()) continue;
        p->setPen(QColor(GetRValue(l.color), GetGValue(l.color), GetBValue(l.color)));
        p->drawText(l.x, l.y + p->fontMetrics().ascent(), QString::fromUtf8(l.text.c_str()));
    }
}

void CZyvVideoRender::OnPainted(const CZyvPicturePtr& pic) {
    m_nDrawn.fetch_add(1);
    const DWORD frame = pic->m_nFrame;
    if (frame > m_nLastFrame + 1 && m_nLastFrame) m_nLost.fetch_add(frame - m_nLastFrame - 1);
    // The same frame again adds nothing; a lower number starts a new stream.
    if (frame && frame != m_nLastFrame) m_nLastFrame = frame;
    if (m_pHandler) m_pHandler->OnVideoDrawn(this, pic->m_nPostedUs, NowUs());
}

void CZyvVideoRender::SetOSDText(int index, const char* text, COLORREF color, int x, int y) {
    if (index < 0 || index >= 8) return;
    m_osd[index].text = text ? text : "";
    m_osd[index].color = color;
    m_osd[index].x = x;
    m_osd[index].y = y;
    if (m_pImpl->surface) m_pImpl->surface->Widget()->update();
}

SIZE CZyvVideoRender::GetVideoSize() const { return m_pImpl->video; }

CZyvPicturePtr CZyvVideoRender::GetLastPicture() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_last;
}

BOOL CZyvVideoRender::CopyDrawn(std::vector<uint32_t>& pixels, int& width, int& height) const {
    QImage img;
    if (m_pImpl->surface) {
        if (!m_pImpl->surface->pic && !m_pImpl->surface->filled) return FALSE;
        img = m_pImpl->surface->Grab().convertToFormat(QImage::Format_RGB32);
    } else {
        img = m_pImpl->image;
    }
    if (img.isNull()) return FALSE;
    width = img.width();
    height = img.height();
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width], img.constScanLine(y), static_cast<size_t>(width) * 4);
    return TRUE;
}

BOOL CZyvVideoRender::Draw(const CZyvPicturePtr& picture) {
    if (!picture) return FALSE;
    SetPicture(picture);
    return Draw();
}

void CZyvVideoRender::SetZoom(const RECT& source) {
    m_zoom = (source.right > source.left && source.bottom > source.top) ? source : RECT{0, 0, 0, 0};
    UpdateShrinkSize();
    if (m_pImpl->surface) m_pImpl->surface->Widget()->update();
}

void CZyvVideoRender::UpdateShrinkSize() {
    const ZyvSurface* s = m_pImpl->surface;
    const int w = m_pImpl->geometry.width(), h = m_pImpl->geometry.height();
    const bool zoom = m_zoom.right > m_zoom.left;
    const bool want = s && !s->IsOpenGL() && !zoom && !m_bHidden && w > 0 && h > 0 && w < 0x10000 && h < 0x10000;
    m_nShrink = want ? static_cast<uint32_t>(w) << 16 | static_cast<uint32_t>(h) : 0;
}

SIZE CZyvVideoRender::GetShrinkSize() const {
    const uint32_t v = m_nShrink.load();
    return SIZE{static_cast<LONG>(v >> 16), static_cast<LONG>(v & 0xFFFF)};
}

CZyvVRDC* CZyvVideoRender::GetDC(int, const RECT*) {
    int w = 0, h = 0;
    if (m_pImpl->surface) {
        w = m_pImpl->surface->Widget()->width();
        h = m_pImpl->surface->Widget()->height();
    } else {
        w = m_pImpl->image.width();
        h = m_pImpl->image.height();
    }
    if (w <= 0 || h <= 0) return nullptr;
    if (m_pDC && (m_pDC->m_width != w || m_pDC->m_height != h)) FreeOverlay();
    if (!m_pDC) {
        auto dc = std::make_unique<CZyvVRDC>();
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dc->m_hBitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dc->m_hBitmap || !bits || !dc->CreateCompatibleDC(nullptr)) {
            if (dc->m_hBitmap) ::DeleteObject(ToGdiObj(dc->m_hBitmap));
            return nullptr;
        }
        dc->m_hOld = dc->SelectObject(ToGdiObj(dc->m_hBitmap));
        dc->m_pBits = static_cast<uint32_t*>(bits);
        dc->m_width = w;
        dc->m_height = h;
        m_pDC = dc.release();
        m_overlayRows.assign(static_cast<size_t>(h), 0);
    }
    return m_pDC;
}

void CZyvVideoRender::ReleaseDC(CZyvVRDC* dc) {
    if (!dc || dc != m_pDC) return;
    // Only rows holding something are laid over the video when it paints.
    for (int y = 0; y < dc->m_height; ++y) {
        const uint32_t* row = dc->m_pBits + static_cast<size_t>(y) * dc->m_width;
        uint8_t any = 0;
        for (int x = 0; x < dc->m_width && !any; ++x) any = (row[x] & 0xFFFFFF) != 0;
        m_overlayRows[static_cast<size_t>(y)] = any;
    }
    if (m_pImpl->surface) m_pImpl->surface->Widget()->update();
}

void CZyvVideoRender::PaintOverlay(BYTE* dst, int stride, int width, int height) const {
    if (!m_pDC || !m_bOSD) return;
    const int w = std::min(width, m_pDC->m_width), h = std::min(height, m_pDC->m_height);
    for (int y = 0; y < h; ++y) {
        if (!m_overlayRows[static_cast<size_t>(y)]) continue;
        const uint32_t* src = m_pDC->m_pBits + static_cast<size_t>(y) * m_pDC->m_width;
        auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            if (src[x] & 0xFFFFFF) out[x] = src[x] | 0xFF000000u;
    }
}

void CZyvVideoRender::FreeOverlay() {
    if (!m_pDC) return;
    m_pDC->SelectObject(m_pDC->m_hOld);
    m_pDC->DeleteDC();
    ::DeleteObject(ToGdiObj(m_pDC->m_hBitmap));
    delete m_pDC;
    m_pDC = nullptr;
    m_overlayRows.clear();
}

void CZyvVideoRender::MakeSurface() {
    QWidget* host = m_hWnd ? zyv::ui::WidgetOf(m_hWnd) : nullptr;
    if (!host) return;
    ZyvSurface* old = m_pImpl->surface;
    const bool gl = m_nPixelFormat == kPixelFormatYUV && ZyvOpenGLAvailable();
    if (old && old->IsOpenGL() == gl) return;
    ZyvSurface* made = gl ? ZyvMakeGLSurface(host, this) : nullptr;
    if (!made) made = new ZyvVideoSurface(host, this);
    if (old) {
        made->pic = old->pic;
        made->painted = old->painted;
        made->filled = old->filled;
        made->fill = old->fill;
        delete old->Widget();
    }
    m_pImpl->surface = made;
    made->Widget()->setGeometry(m_pImpl->geometry);
    made->Widget()->show();
    UpdateShrinkSize();
}

void CZyvVideoRender::SetPixelFormat(int format) {
    m_nPixelFormat = format;
    MakeSurface();
}

BOOL CZyvVideoRender::IsOpenGL() const { return m_pImpl->surface && m_pImpl->surface->IsOpenGL(); }
