#include "zyvrender/ZyvVideoRender.h"

#include <mfc/afxwin.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstring>

#include "ui/ui.h"

namespace {

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The surface that shows the converted picture, filling the render window.
class Surface : public QWidget {
public:
    explicit Surface(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (image.isNull()) p.fillRect(rect(), Qt::black);
        else p.drawImage(0, 0, image);
    }
};

}  // namespace

struct CZyvVideoRender::Impl {
    Surface* surface = nullptr;
    QImage image;          // the last drawn content, window-sized
    CZyvColorSpace cs;
    SIZE video{0, 0};
};

CZyvVideoRender::CZyvVideoRender() : m_pImpl(new Impl) {}

CZyvVideoRender::~CZyvVideoRender() {
    Destroy();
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
    if (QWidget* host = zyv::ui::WidgetOf(m_hWnd)) {
        m_pImpl->surface = new Surface(host);
        m_pImpl->surface->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        m_pImpl->surface->show();
    }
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
}

void CZyvVideoRender::Move(const RECT& rect) {
    if (!m_pWnd) return;
    m_pWnd->MoveWindow(&rect, TRUE);
    if (m_pImpl->surface) m_pImpl->surface->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
}

BOOL CZyvVideoRender::SetPicture(const CZyvPicturePtr& picture) {
    std::lock_guard<std::mutex> g(m_lock);
    const BOOL dropped = m_pending != nullptr;
    if (dropped) m_nDropped.fetch_add(1);
    m_pending = picture;
    m_last = picture;
    return dropped;
}

BOOL CZyvVideoRender::Draw() {
    CZyvPicturePtr pic;
    {
        std::lock_guard<std::mutex> g(m_lock);
        pic.swap(m_pending);
    }
    if (!pic) return FALSE;
    Impl& d = *m_pImpl;
    int w = pic->GetWidth(), h = pic->GetHeight();
    if (d.surface && d.surface->width() > 0 && d.surface->height() > 0) {
        w = d.surface->width();
        h = d.surface->height();
    }
    if (d.image.width() != w || d.image.height() != h) d.image = QImage(w, h, QImage::Format_ARGB32);
    if (!d.cs.ToBGRA(*pic, d.image.bits(), static_cast<int>(d.image.bytesPerLine()), w, h)) return FALSE;
    if (m_bInvert) d.image = d.image.mirrored(false, true);
    d.video = SIZE{pic->GetWidth(), pic->GetHeight()};
    if (m_bOSD) {
        bool any = false;
        for (const OSDLine& l : m_osd) any = any || !l.text.empty();
        if (any) {
            QPainter p(&d.image);
            for (const OSDLine& l : m_osd) {
                if (l.text.empty()) continue;
                p.setPen(QColor(GetRValue(l.color), GetGValue(l.color), GetBValue(l.color)));
                p.drawText(l.x, l.y + p.fontMetrics().ascent(), QString::fromUtf8(l.text.c_str()));
            }
        }
    }
    if (d.surface) {
        d.surface->image = d.image;
        d.surface->update();
    }
    m_nDrawn.fetch_add(1);
    if (m_pHandler) m_pHandler->OnVideoDrawn(this, pic->m_nPostedUs, NowUs());
    return TRUE;
}

void CZyvVideoRender::SetOSDText(int index, const char* text, COLORREF color, int x, int y) {
    if (index < 0 || index >= 8) return;
    m_osd[index].text = text ? text : "";
    m_osd[index].color = color;
    m_osd[index].x = x;
    m_osd[index].y = y;
}

SIZE CZyvVideoRender::GetVideoSize() const { return m_pImpl->video; }

CZyvPicturePtr CZyvVideoRender::GetLastPicture() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_last;
}

BOOL CZyvVideoRender::CopyDrawn(std::vector<uint32_t>& pixels, int& width, int& height) const {
    const QImage& img = m_pImpl->image;
    if (img.isNull()) return FALSE;
    width = img.width();
    height = img.height();
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width], img.constScanLine(y), static_cast<size_t>(width) * 4);
    return TRUE;
}
