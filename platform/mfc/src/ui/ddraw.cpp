// Video surfaces: memory surfaces in the display, 16-bit RGB and YUY2
// formats, and a primary surface per screen whose blits land in the window
// its clipper is bound to.
#include "mfc/ddraw.h"

#include "mfc/gdi.h"
#include "win/error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ui.h"

namespace {

// The pixel layouts a surface can have. Conversions go through 32-bit RGB, so a new kind needs a
// case in both row functions, in FillFormat and in KindOf.
enum class Kind { Rgb32, Rgb555, Rgb565, Yuy2 };

constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');

int BytesPerPixel(Kind k) { return k == Kind::Rgb32 ? 4 : 2; }

// The counterpart of KindOf: a description written here is recognised there as the same kind.
void FillFormat(Kind k, DDPIXELFORMAT* f) {
    std::memset(f, 0, sizeof *f);
    f->dwSize = sizeof *f;
    switch (k) {
    case Kind::Rgb32:
        f->dwFlags = DDPF_RGB;
        f->dwRGBBitCount = 32;
        f->dwRBitMask = 0xFF0000;
        f->dwGBitMask = 0xFF00;
        f->dwBBitMask = 0xFF;
        break;
    case Kind::Rgb555:
        f->dwFlags = DDPF_RGB;
        f->dwRGBBitCount = 16;
        f->dwRBitMask = 0x7C00;
        f->dwGBitMask = 0x3E0;
        f->dwBBitMask = 0x1F;
        break;
    case Kind::Rgb565:
        f->dwFlags = DDPF_RGB;
        f->dwRGBBitCount = 16;
        f->dwRBitMask = 0xF800;
        f->dwGBitMask = 0x7E0;
        f->dwBBitMask = 0x1F;
        break;
    case Kind::Yuy2:
        f->dwFlags = DDPF_FOURCC;
        f->dwFourCC = kYuy2;
        f->dwRGBBitCount = 16;
        break;
    }
}

// Leaves *k alone when it returns false. A FOURCC description is judged by its code alone; bit
// count and masks are not looked at.
bool KindOf(const DDPIXELFORMAT& f, Kind* k) {
    if (f.dwFlags & DDPF_FOURCC) {
        if (f.dwFourCC != kYuy2) return false;
        *k = Kind::Yuy2;
        return true;
    }
    if (!(f.dwFlags & DDPF_RGB)) return false;
    // Masks must match exactly, so a 32-bit format with red and blue swapped is refused, not
    // converted wrongly.
    if (f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF) {
        *k = Kind::Rgb32;
        return true;
    }
    if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x3E0 && f.dwBBitMask == 0x1F) {
        *k = Kind::Rgb555;
        return true;
    }
    if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x7E0 && f.dwBBitMask == 0x1F) {
        *k = Kind::Rgb565;
        return true;
    }
    return false;
}

// The YUV sums can leave the byte range: luma 255 with neutral chroma gives (298 * 239 + 128) >> 8
// = 278, which becomes 255.
inline BYTE Clamp(int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One row of `width` pixels of kind k into 0xAARRGGBB words.
void RowToRgb32(Kind k, const BYTE* src, uint32_t* dst, int width) {
    // For YUY2, src must point to the start of a pixel pair. Starting at an odd pixel would take
    // chroma bytes for luma.
    switch (k) {
    case Kind::Rgb32:
        std::memcpy(dst, src, static_cast<size_t>(width) * 4);
        // The fourth byte of a surface pixel carries no meaning, so it is forced to opaque.
        for (int x = 0; x < width; ++x) dst[x] |= 0xFF000000u;
        break;
    case Kind::Rgb555:
    case Kind::Rgb565:
        for (int x = 0; x < width; ++x) {
            // The low byte comes first in memory, whatever the byte order of the machine.
            const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
            unsigned r, g, b;
            if (k == Kind::Rgb555) {
                r = (v >> 10) & 0x1F;
                g = (v >> 5) & 0x1F;
                b = v & 0x1F;
                // Repeats the top bits in the freed low ones so that full intensity stays full: 31
                // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                r = (r << 3) | (r >> 2);
                g = (g << 3) | (g >> 2);
            } else {
                r = (v >> 11) & 0x1F;
                g = (v >> 5) & 0x3F;
                b = v & 0x1F;
                r = (r << 3) | (r >> 2);
                // Green has six bits here, so it shifts by two: 63 becomes 252 | 3 = 255.
                g = (g << 2) | (g >> 4);
            }
            b = (b << 3) | (b >> 2);
            dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
        break;
    case Kind::Yuy2:
        // Y0 U Y1 V for each pair of pixels; BT.601 limited range.
        for (int x = 0; x < width; ++x) {
            // Both pixels of a pair read the same U and V. Pixel 5 uses the four bytes from offset
            // 8 and, being odd, takes its luma from offset 10.
            const BYTE* p = src + (x / 2) * 4;
            const int y = (x & 1 ? p[2] : p[0]) - 16, u = p[1] - 128, v = p[3] - 128;
            // Scaled by 256, with 128 added below for rounding. Luma 235 gives 298 * 219 = 65262,
            // and (65262 + 128) >> 8 = 255; luma 16 gives 0.
            const int c = 298 * y;
            dst[x] = 0xFF000000u | (Clamp((c + 409 * v + 128) >> 8) << 16) |
                     (Clamp((c - 100 * u - 208 * v + 128) >> 8) << 8) | Clamp((c + 516 * u + 128) >> 8);
        }
        break;
    }
}

// The reverse of RowToRgb32. For the 16-bit RGB kinds a round trip returns the same value, as
// dropping the low bits undoes the repetition; for YUY2 rounding and shared chroma lose detail.
void RowFromRgb32(Kind k, const uint32_t* src, BYTE* dst, int width) {
    switch (k) {
    case Kind::Rgb32:
        for (int x = 0; x < width; ++x) {
            // The unused byte is stored as zero.
            const uint32_t v = src[x] & 0xFFFFFF;
            std::memcpy(dst + 4 * x, &v, 4);
        }
        break;
    case Kind::Rgb555:
    case Kind::Rgb565:
        for (int x = 0; x < width; ++x) {
            const unsigned r = (src[x] >> 16) & 0xFF, g = (src[x] >> 8) & 0xFF, b = src[x] & 0xFF;
            const unsigned v = k == Kind::Rgb555 ? ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                                                 : ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            dst[2 * x] = static_cast<BYTE>(v);
            dst[2 * x + 1] = static_cast<BYTE>(v >> 8);
        }
        break;
    case Kind::Yuy2:
        // Writes whole pairs, so an odd width writes one pixel more than it has: at width 5 the
        // last pair fills bytes 8 to 11. The row must have room for that, which the surface's
        // pitch gives.
        for (int x = 0; x < width; x += 2) {
            int ys[2], us = 0, vs = 0;
            for (int i = 0; i < 2; ++i) {
                // The last pixel of an odd row serves as its own partner.
                const uint32_t c = src[std::min(x + i, width - 1)];
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235, the top of the limited
                // luma range.
                ys[i] = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
                us += ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
                vs += ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
            }
            BYTE* p = dst + (x / 2) * 4;
            p[0] = Clamp(ys[0]);
            // The pair's shared chroma is the average of its two pixels.
            p[1] = Clamp(us / 2);
            p[2] = Clamp(ys[1]);
            p[3] = Clamp(vs / 2);
        }
        break;
    }
}

// The screens: one display device each.
struct Screen {
    HMONITOR monitor;
    RECT area;
};

BOOL CALLBACK CollectScreen(HMONITOR m, HDC, LPRECT, LPARAM data) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // A monitor whose data cannot be read is left out, and returning TRUE keeps the enumeration
    // going.
    if (GetMonitorInfo(m, &mi)) reinterpret_cast<std::vector<Screen>*>(data)->push_back({m, mi.rcMonitor});
    return TRUE;
}

// Asked afresh on each call. The order matters, since a device id is an index into this list.
std::vector<Screen> Screens() {
    std::vector<Screen> v;
    EnumDisplayMonitors(nullptr, nullptr, &CollectScreen, reinterpret_cast<LPARAM>(&v));
    return v;
}

// Device ids: the screen's index in the first data word, the rest fixed.
GUID DeviceGuid(size_t index) {
    return GUID{
        static_cast<DWORD>(0x7A790000u + index), 0xD1D7, 0x4C5E, {0x9A, 0x1B, 0x5A, 0x79, 0x76, 0x64, 0x64, 0x72}};
}

// A null id means the first screen. Other ids are compared with those of the screens present now,
// so an id from an earlier enumeration can name another screen, or none, once the list has
// changed.
bool ScreenOfGuid(const GUID* guid, Screen* out) {
    const auto screens = Screens();
    if (screens.empty()) return false;
    if (!guid) {
        *out = screens.front();
        return true;
    }
    for (size_t i = 0; i < screens.size(); ++i)
        if (*guid == DeviceGuid(i)) {
            *out = screens[i];
            return true;
        }
    return false;
}

// What a window shows of the blits onto a primary surface: a picture of its
// client area, painted by a widget that covers it.
struct Presentation {
    // Guards the image, which Present draws from the calling thread and the widget paints on the
    // UI thread.
    std::mutex lock;
    QImage image;              // client-sized, RGB32
    QPointer<QWidget> widget;  // the drawing widget; gone with the window
    // Clippers bound to this window. Guarded by g_presentLock, not by the lock above.
    int clippers = 0;
};

class PresentationWidget : public QWidget {
public:
    // Shares ownership of the presentation, so a paint can still use the picture after the map has
    // dropped it. The parent owns the widget as its child.
    PresentationWidget(QWidget* parent, std::shared_ptr<Presentation> p) : QWidget(parent), m_p(std::move(p)) {
        // paintEvent covers the whole area, so Qt need not clear it first; that would flicker
        // between frames.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Mouse input goes on to the window below, which would otherwise lose it to this cover.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Keeps covering the client area as the window is resized. The event is just observed:
        // false lets the parent handle it too.
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        std::lock_guard<std::mutex> g(m_p->lock);
        if (m_p->image.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        painter.drawImage(0, 0, m_p->image);
        // After the window has grown, the picture keeps its old size until the next blit. The
        // strips right and below are painted black meanwhile.
        if (m_p->image.width() < width())
            painter.fillRect(m_p->image.width(), 0, width() - m_p->image.width(), height(), Qt::black);
        if (m_p->image.height() < height())
            painter.fillRect(0, m_p->image.height(), width(), height() - m_p->image.height(), Qt::black);
    }

private:
    std::shared_ptr<Presentation> m_p;
};

// Guards the map and the clipper counts. Bind and Unbind let go of it before RunOnUi: waiting for
// the UI thread with it held would deadlock if that thread wanted the lock.
std::mutex g_presentLock;
std::map<DWORD, std::shared_ptr<Presentation>> g_presentations;

// Returns after f has run, so f may capture the caller's locals by reference. On the UI thread it
// must be called directly, since a blocking call queued to one's own thread would wait for ever.
void RunOnUi(const std::function<void()>& f) {
    if (zyv::ui::OnUiThread() || !qApp) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

// Each call counts one clipper and needs a matching Unbind for the same window.
std::shared_ptr<Presentation> Bind(HWND w) {
    std::shared_ptr<Presentation> p;
    {
        std::lock_guard<std::mutex> g(g_presentLock);
        auto& slot = g_presentations[HwndToValue(w)];
        if (!slot) slot = std::make_shared<Presentation>();
        p = slot;
        ++p->clippers;
    }
    RunOnUi([&] {
        // A second clipper on the window shares the widget already there. If an earlier widget
        // went with its window, the QPointer is null and a new one is made.
        if (p->widget) return;
        if (QWidget* host = zyv::ui::WidgetOf(w)) {
            auto* pw = new PresentationWidget(host, p);
            pw->show();
            pw->raise();
            p->widget = pw;
        }
    });
    return p;
}

void Unbind(HWND w) {
    std::shared_ptr<Presentation> gone;
    {
        std::lock_guard<std::mutex> g(g_presentLock);
        auto it = g_presentations.find(HwndToValue(w));
        if (it == g_presentations.end()) return;
        // Other clippers still show in this window, so picture and widget stay.
        if (--it->second->clippers > 0) return;
        // Keeps the presentation alive past the erase, until the widget has been deleted on the UI
        // thread.
        gone = it->second;
        g_presentations.erase(it);
    }
    RunOnUi([&] {
        // Null if the host window has already deleted its child.
        if (gone->widget) delete gone->widget.data();
    });
}

// Does not wait: the update is queued to the UI thread, so blits can come from any thread. The
// weak pointer keeps a queued repaint from prolonging the life of a presentation that has been
// unbound.
void Repaint(const std::shared_ptr<Presentation>& p) {
    if (!qApp) return;
    std::weak_ptr<Presentation> weak = p;
    QMetaObject::invokeMethod(
        qApp,
        [weak] {
            if (auto s = weak.lock())
                if (s->widget) s->widget->update();
        },
        Qt::QueuedConnection);
}

class Clipper;
class Device;

class Surface final : public IDirectDrawSurface7 {
public:
    Surface(Device* dd, bool primary, const Screen& screen, Kind kind, int w, int h);
    ~Surface();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** o) override {
        if (o) *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) override;
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT) override;
    HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                                  LPDDBLTFX fx) override;
    HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) override;
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override {
        if (!format) return DDERR_INVALIDPARAMS;
        FillFormat(m_kind, format);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override {
        if (!desc) return DDERR_INVALIDPARAMS;
        Describe(desc);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT STDMETHODCALLTYPE IsLost() override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE Restore() override { return DD_OK; }

private:
    void Describe(DDSURFACEDESC2* d) const {
        std::memset(d, 0, sizeof *d);
        d->dwSize = sizeof *d;
        d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        d->dwWidth = static_cast<DWORD>(m_w);
        d->dwHeight = static_cast<DWORD>(m_h);
        d->lPitch = m_pitch;
        d->ddsCaps.dwCaps = m_primary ? DDSCAPS_PRIMARYSURFACE : DDSCAPS_OFFSCREENPLAIN;
        FillFormat(m_kind, &d->ddpfPixelFormat);
    }
    // Null stands for the whole surface. Other rectangles are refused, not clipped, when empty,
    // reversed or partly outside: on a surface 640 wide, right may be 640 but not 641. *out is
    // filled even then.
    bool Whole(LPRECT r, RECT* out) const {
        if (!r) {
            *out = RECT{0, 0, m_w, m_h};
            return true;
        }
        *out = *r;
        return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
               out->right <= m_w && out->bottom <= m_h;
    }
    // The rectangle's pixels as an RGB32 picture.
    QImage Picture(const RECT& r) const {
        // The caller holds m_lock and has checked r with Whole. The picture is a copy, so it stays
        // valid after the lock is released.
        QImage img(r.right - r.left, r.bottom - r.top, QImage::Format_RGB32);
        for (int y = r.top; y < r.bottom; ++y) {
            const BYTE* row = m_bits.data() + static_cast<size_t>(y) * m_pitch;
            // r.left may fall in the middle of a pair, so the row is converted from its start and
            // the wanted part copied out.
            if (m_kind == Kind::Yuy2) {
                std::vector<uint32_t> full(static_cast<size_t>(m_w));
                RowToRgb32(m_kind, row, full.data(), m_w);
                std::memcpy(img.scanLine(y - r.top), full.data() + r.left, static_cast<size_t>(img.width()) * 4);
            } else
                RowToRgb32(m_kind, row + static_cast<size_t>(r.left) * BytesPerPixel(m_kind),
                           reinterpret_cast<uint32_t*>(img.scanLine(y - r.top)), img.width());
        }
        return img;
    }
    void Store(const QImage& img, const RECT& r) {
        // The caller holds m_lock, and img must be as large as r, since rows and widths are taken
        // from it unchecked.
        const QImage src = img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
        for (int y = r.top; y < r.bottom; ++y) {
            BYTE* row = m_bits.data() + static_cast<size_t>(y) * m_pitch;
            const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(y - r.top));
            // A pixel at the edge of r may share chroma with one outside it. The row is therefore
            // unpacked, overlaid and packed again as a whole.
            if (m_kind == Kind::Yuy2) {
                std::vector<uint32_t> full(static_cast<size_t>(m_w));
                RowToRgb32(m_kind, row, full.data(), m_w);
                std::memcpy(full.data() + r.left, s, static_cast<size_t>(src.width()) * 4);
                RowFromRgb32(m_kind, full.data(), row, m_w);
            } else RowFromRgb32(m_kind, s, row + static_cast<size_t>(r.left) * BytesPerPixel(m_kind), src.width());
        }
    }
    HRESULT Present(const RECT& dest, const QImage& picture, const uint32_t* fill);

    std::atomic<ULONG> m_refs{1};
    // A counted reference, so the device outlives its surfaces even if the program releases it
    // first.
    Device* m_dd;
    bool m_primary;
    Screen m_screen;
    Kind m_kind;
    int m_w, m_h;
    LONG m_pitch;
    std::vector<BYTE> m_bits;  // off-screen surfaces only
    std::mutex m_lock;
    // Set from Lock to Unlock. The mutex is not held over that time, so other calls meet this flag
    // and report a busy surface instead of waiting.
    bool m_locked = false;
    // A counted reference, or null.
    Clipper* m_clipper = nullptr;
    // Set while a context from GetDC is out, together with the bitmap and the bits it draws on;
    // null otherwise.
    CDC* m_dc = nullptr;
    HBITMAP m_dib = nullptr;
    void* m_dibBits = nullptr;
};

class Clipper final : public IDirectDrawClipper {
public:
    ~Clipper() {
        if (m_window) Unbind(m_window);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** o) override {
        if (o) *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) override {
        if (flags) return DDERR_INVALIDPARAMS;
        if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
        // The new window is bound before the old one is let go. Setting the same window again
        // takes its count from 1 to 2 and back to 1, so the picture and widget survive; the other
        // order would destroy and rebuild them.
        std::shared_ptr<Presentation> p = window ? Bind(window) : nullptr;
        std::lock_guard<std::mutex> g(m_lock);
        if (m_window) Unbind(m_window);
        m_window = window;
        m_p = std::move(p);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHWnd(HWND* window) override {
        if (!window) return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> g(m_lock);
        *window = m_window;
        return DD_OK;
    }
    // Hands out window and presentation under one lock, so the two belong together. The shared
    // pointer stays usable even if the clipper is rebound or destroyed.
    std::shared_ptr<Presentation> Target(HWND* w) {
        std::lock_guard<std::mutex> g(m_lock);
        *w = m_window;
        return m_p;
    }

private:
    std::atomic<ULONG> m_refs{1};
    std::mutex m_lock;
    HWND m_window{};
    std::shared_ptr<Presentation> m_p;
};

class Device final : public IDirectDraw7 {
public:
    explicit Device(const Screen& s) : m_screen(s) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** o) override {
        if (!o) return E_POINTER;
        if (iid == IID_IDirectDraw7 || iid == IID_IUnknown) {
            AddRef();
            *o = static_cast<IDirectDraw7*>(this);
            return S_OK;
        }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
        // Windowed use is the one mode accepted, and with no other flag beside it. Full-screen and
        // exclusive requests are told apart as unsupported rather than invalid.
        if (flags != DDSCL_NORMAL)
            return flags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) ? DDERR_UNSUPPORTED : DDERR_INVALIDPARAMS;
        if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
        // CreateSurface refuses to work until this has been set.
        m_level = true;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out,
                                            IUnknown* outer) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!desc || outer) return DDERR_INVALIDPARAMS;
        if (!m_level) return DDERR_NOCOOPERATIVELEVELSET;
        const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            // The primary takes its size and format from the screen, so a request that names them
            // is an error.
            if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
            *out =
                new (std::nothrow) Surface(this, true, m_screen, Kind::Rgb32, m_screen.area.right - m_screen.area.left,
                                           m_screen.area.bottom - m_screen.area.top);
            return *out ? DD_OK : DDERR_OUTOFMEMORY;
        }
        if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        const int w = static_cast<int>(desc->dwWidth), h = static_cast<int>(desc->dwHeight);
        // The upper limit keeps the largest surface at 16384 * 16384 * 4 bytes, 1 GiB. A width too
        // large for an int turns negative and fails the first test.
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return DDERR_INVALIDPARAMS;
        // Used when the description names no pixel format.
        Kind k = Kind::Rgb32;
        if ((desc->dwFlags & DDSD_PIXELFORMAT) && !KindOf(desc->ddpfPixelFormat, &k)) return DDERR_INVALIDPIXELFORMAT;
        try {
            *out = new Surface(this, false, m_screen, k, w, h);
        } catch (const std::bad_alloc&) {
            return DDERR_OUTOFMEMORY;
        }
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (flags || outer) return DDERR_INVALIDPARAMS;
        *out = new (std::nothrow) Clipper();
        return *out ? DD_OK : DDERR_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override { return DD_OK; }

private:
    std::atomic<ULONG> m_refs{1};
    Screen m_screen;
    bool m_level = false;
};

Surface::Surface(Device* dd, bool primary, const Screen& screen, Kind kind, int w, int h)
    : m_dd(dd), m_primary(primary), m_screen(screen), m_kind(kind), m_w(w), m_h(h) {
    m_dd->AddRef();
    // Rounds the row up to a multiple of four bytes: three 16-bit pixels take 6 bytes and get 8.
    // For YUY2 this also holds the whole last pair of an odd row: width 5 needs 12 bytes, not 10.
    m_pitch = static_cast<LONG>((static_cast<size_t>(w) * BytesPerPixel(kind) + 3) & ~size_t(3));
    // A primary has no pixels of its own. Lock, GetDC and reading from it in Blt are refused for
    // that reason.
    if (!primary) m_bits.assign(static_cast<size_t>(m_pitch) * static_cast<size_t>(h), 0);
}

Surface::~Surface() {
    // A context never given back is ended here, before its bitmap is deleted. Its drawing is
    // dropped along with the surface.
    if (m_dc) {
        m_dc->DeleteDC();
        delete m_dc;
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_dib));
    }
    if (m_clipper) m_clipper->Release();
    m_dd->Release();
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) {
    if (!desc) return DDERR_INVALIDPARAMS;
    // Only the whole surface can be locked.
    if (rect) return DDERR_UNSUPPORTED;
    // The primary's memory is the screen's: not reachable here.
    if (m_primary) return DDERR_UNSUPPORTED;
    std::lock_guard<std::mutex> g(m_lock);
    // A context works on a copy of the pixels that ReleaseDC writes back over the surface, so
    // direct writes in the meantime would be lost.
    if (m_locked || m_dc) return DDERR_SURFACEBUSY;
    m_locked = true;
    Describe(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = m_bits.data();
    return DD_OK;
}

HRESULT Surface::Unlock(LPRECT) {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_locked) return DDERR_NOTLOCKED;
    m_locked = false;
    return DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
    auto* c = static_cast<Clipper*>(clipper);
    std::lock_guard<std::mutex> g(m_lock);
    // Taken before the old one is released; setting the same clipper again could otherwise destroy
    // it in between.
    if (c) c->AddRef();
    if (m_clipper) m_clipper->Release();
    m_clipper = c;
    return DD_OK;
}

// Shows a picture, or a plain colour if fill is set, in the clipper's window. Screen positions
// become client ones: on a screen starting at x 1920, dest.left 100 lies at 2020, and with the
// client area starting at 1970 it lands at 50.
HRESULT Surface::Present(const RECT& dest, const QImage& picture, const uint32_t* fill) {
    Clipper* clipper;
    {
        std::lock_guard<std::mutex> g(m_lock);
        clipper = m_clipper;
        // This reference keeps the clipper alive after the lock is released, should another thread
        // replace it meanwhile.
        if (clipper) clipper->AddRef();
    }
    if (!clipper) return DD_OK;  // nowhere to show it
    HWND w{};
    std::shared_ptr<Presentation> p = clipper->Target(&w);
    clipper->Release();
    if (!p || !w) return DD_OK;
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(w, &client) || !ClientToScreen(w, &origin)) return DDERR_INVALIDOBJECT;
    // Primary coordinates are the screen's; the window's client area is where they land.
    const QRect target(dest.left + m_screen.area.left - origin.x, dest.top + m_screen.area.top - origin.y,
                       dest.right - dest.left, dest.bottom - dest.top);
    {
        std::lock_guard<std::mutex> g(p->lock);
        const int cw = client.right - client.left, ch = client.bottom - client.top;
        if (cw <= 0 || ch <= 0) return DD_OK;
        // The picture follows the client size. Old content stays at the top left, and new space is
        // black until something is drawn there.
        if (p->image.width() != cw || p->image.height() != ch) {
            QImage grown(cw, ch, QImage::Format_RGB32);
            grown.fill(Qt::black);
            if (!p->image.isNull()) {
                // Lives in its own block because its drawing must end before the image is moved.
                QPainter keep(&grown);
                keep.drawImage(0, 0, p->image);
            }
            p->image = std::move(grown);
        }
        QPainter painter(&p->image);
        painter.setClipRect(QRect(0, 0, cw, ch));
        if (fill) painter.fillRect(target, QColor::fromRgb(*fill | 0xFF000000u));
        else if (picture.size() == target.size()) painter.drawImage(target.topLeft(), picture);
        else painter.drawImage(target, picture);
    }
    Repaint(p);
    return DD_OK;
}

HRESULT Surface::Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) {
    RECT dest;
    // Checked before the flags, so a bad destination fails for fills and copies alike.
    if (!Whole(destRect, &dest)) return DDERR_INVALIDRECT;
    if (flags & DDBLT_COLORFILL) {
        if (!fx) return DDERR_INVALIDPARAMS;
        if (m_primary) {
            const uint32_t rgb = fx->dwFillColor & 0xFFFFFF;
            return Present(dest, QImage(), &rgb);
        }
        std::lock_guard<std::mutex> g(m_lock);
        if (m_locked) return DDERR_SURFACEBUSY;
        QImage img(dest.right - dest.left, dest.bottom - dest.top, QImage::Format_RGB32);
        // The fill value is in the surface's own format and is converted like a single pixel. On
        // an Rgb565 surface 0xF800 gives the bytes 00 F8, and then red, 0xFFFF0000.
        uint32_t rgb = fx->dwFillColor;
        if (m_kind == Kind::Rgb32) rgb &= 0xFFFFFF;
        else if (m_kind != Kind::Yuy2) {
            const BYTE raw[2] = {static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8)};
            RowToRgb32(m_kind, raw, &rgb, 1);
        } else {
            // A fill value in YUY2 is Y0 U Y1 V; the first pixel's colour fills.
            BYTE raw[4];
            std::memcpy(raw, &fx->dwFillColor, 4);
            RowToRgb32(m_kind, raw, &rgb, 1);
        }
        img.fill(rgb | 0xFF000000u);
        Store(img, dest);
        return DD_OK;
    }
    // The cast relies on the source being a surface made by this implementation.
    auto* src = static_cast<Surface*>(source);
    if (!src) return DDERR_INVALIDPARAMS;
    if (src->m_primary) return DDERR_UNSUPPORTED;
    RECT from;
    if (!src->Whole(sourceRect, &from)) return DDERR_INVALIDRECT;
    QImage picture;
    {
        // The source is copied out under its own lock, which is released before the destination's
        // is taken. A surface can thus be blitted onto itself, even with overlapping rectangles,
        // and two opposite blits cannot block each other.
        std::lock_guard<std::mutex> g(src->m_lock);
        // For a blit onto itself the locked state is caught by the destination check further down.
        if (src->m_locked && src != this) return DDERR_SURFACEBUSY;
        picture = src->Picture(from);
    }
    // Goes unscaled: Present stretches the picture as it draws.
    if (m_primary) return Present(dest, picture, nullptr);
    const QSize size(dest.right - dest.left, dest.bottom - dest.top);
    if (picture.size() != size) picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    std::lock_guard<std::mutex> g(m_lock);
    if (m_locked) return DDERR_SURFACEBUSY;
    Store(picture, dest);
    return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
    if (!dc) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // YUY2 surfaces offer no context, so the copy back in ReleaseDC deals with RGB kinds alone.
    if (m_primary || m_kind == Kind::Yuy2) return DDERR_CANTCREATEDC;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_dc) return DDERR_DCALREADYCREATED;
    if (m_locked) return DDERR_SURFACEBUSY;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = m_w;
    bi.bmiHeader.biHeight = -m_h;  // top-down, as the surface
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, 0, &bits, nullptr, 0);
    if (!dib || !bits) return DDERR_CANTCREATEDC;
    // The context draws on a 32-bit copy, whatever the surface's format. Rows of the copy are m_w
    // words long without padding, unlike the surface's, which follow m_pitch.
    for (int y = 0; y < m_h; ++y)
        RowToRgb32(m_kind, m_bits.data() + static_cast<size_t>(y) * m_pitch,
                   static_cast<uint32_t*>(bits) + static_cast<size_t>(y) * m_w, m_w);
    auto* cdc = new CDC();
    if (!cdc->CreateCompatibleDC(nullptr)) {
        delete cdc;
        DeleteObject(reinterpret_cast<HGDIOBJ>(dib));
        return DDERR_CANTCREATEDC;
    }
    cdc->SelectObject(reinterpret_cast<HGDIOBJ>(dib));
    m_dc = cdc;
    m_dib = dib;
    m_dibBits = bits;
    *dc = cdc->GetSafeHdc();
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    std::lock_guard<std::mutex> g(m_lock);
    // Only the context handed out by GetDC is accepted; on a mismatch it stays open.
    if (!m_dc || dc != m_dc->GetSafeHdc()) return DDERR_NODC;
    // Ends the context's drawing, so the bitmap holds everything drawn.
    m_dc->DeleteDC();
    delete m_dc;
    m_dc = nullptr;
    // Writes the whole copy back, drawn on or not, and until then the surface keeps its old
    // pixels.
    for (int y = 0; y < m_h; ++y)
        RowFromRgb32(m_kind, static_cast<const uint32_t*>(m_dibBits) + static_cast<size_t>(y) * m_w,
                     m_bits.data() + static_cast<size_t>(y) * m_pitch, m_w);
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_dib));
    m_dib = nullptr;
    m_dibBits = nullptr;
    return DD_OK;
}

// Writable arrays, since the callbacks take their strings as non-const pointers.
char g_description[] = "Display";
char g_name[] = "display";

}  // namespace

extern "C" {

HRESULT WINAPI DirectDrawCreateEx(GUID* guid, void** object, REFIID iid, IUnknown* outer) {
    if (!object) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
    Screen s;
    // A null id picks the first screen, matching what DirectDrawEnumerateA reports under the null
    // id.
    if (!ScreenOfGuid(guid, &s)) return DDERR_NODIRECTDRAWHW;
    *object = static_cast<IDirectDraw7*>(new (std::nothrow) Device(s));
    return *object ? DD_OK : DDERR_OUTOFMEMORY;
}

HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const auto screens = Screens();
    // Without the flag for attached devices at most the first screen is reported; with no screens
    // the callback is not called.
    const size_t n = (flags & DDENUM_ATTACHEDSECONDARYDEVICES) ? screens.size() : std::min<size_t>(1, screens.size());
    for (size_t i = 0; i < n; ++i) {
        GUID g = DeviceGuid(i);
        // Names count from 1 while ids count from 0: the second screen is "display2" with index 1
        // in its id. Both live for one callback only, so the callback must copy them; a zero
        // return ends the list.
        std::string name = std::string(g_name) + std::to_string(i + 1);
        if (!callback(&g, g_description, name.data(), context, screens[i].monitor)) break;
    }
    return DD_OK;
}

HRESULT WINAPI DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // The first device only, under the null id.
    callback(nullptr, g_description, g_name, context);
    return DD_OK;
}
}
