// Pictures decoded by the toolkit's image reader and drawn through the
// device contexts' painters.
#include "mfc/olepicture.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <atomic>
#include <vector>

#include "gdi_p.h"

namespace {

// Decodes a stream into a QImage and wraps it in a reference-counted IPicture that reports its
// size in HIMETRIC units and paints itself into a device context. OleLoadPicture reads and decodes
// everything up front, so the picture does not use the stream afterwards. The reported sizes and
// Render's source rectangle rest on the same conversion, so passing the reported extents back
// covers the whole image.
constexpr int kScreenPixelsPerInch = 96;  // what a screen context reports

// An inch is 2540 HIMETRIC units. Adding half the divisor rounds to nearest: 96 pixels give 2540
// and 1 pixel gives 2588 / 96 = 26. The long long factor keeps the product from overflowing an
// int.
LONG ToHimetric(int pixels) {
    return static_cast<LONG>((pixels * 2540LL + kScreenPixelsPerInch / 2) / kScreenPixelsPerInch);
}

class Picture final : public IPicture {
public:
    explicit Picture(QImage image) : image_(std::move(image)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPicture)) {
            *object = static_cast<IPicture*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone once the object deletes itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) override {
        if (!type) return E_POINTER;
        *type = PICTYPE_BITMAP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) override {
        if (!width) return E_POINTER;
        *width = ToHimetric(image_.width());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) override {
        if (!height) return E_POINTER;
        *height = ToHimetric(image_.height());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                     OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                     LPCRECT) override {
        QPainter* p = zyv::gdi::PainterOfDc(dc);
        if (!p) return E_INVALIDARG;
        if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return S_OK;
        const double hmW = ToHimetric(image_.width()), hmH = ToHimetric(image_.height());
        // The source in pixels, top-down; a positive cySrc (upwards from ySrc) draws the picture upside down.
        double left = xSrc, width = cxSrc;
        // HIMETRIC y runs up from the bottom edge. The usual call, ySrc = full height and cySrc =
        // its negative, gives top 0 and a positive height, so nothing is flipped.
        double top = hmH - ySrc, height = -static_cast<double>(cySrc);
        const bool mirror = width < 0, flip = height < 0;
        if (mirror) {
            left += width;
            width = -width;
        }
        if (flip) {
            top += height;
            height = -height;
        }
        const QRectF source(left * image_.width() / hmW, top * image_.height() / hmH, width * image_.width() / hmW,
                            height * image_.height() / hmH);
        // toAlignedRect rounds outwards, so partly covered edge pixels are included.
        QImage part = image_.copy(source.toAlignedRect());
        if (mirror || flip) part = part.mirrored(mirror, flip);
        const QRect target = zyv::gdi::DeviceRect(dc, x, y, x + cx, y + cy);
        p->drawImage(target.normalized(), part);
        return S_OK;
    }

private:
    // Private, so the object can only live on the heap and end through Release.
    ~Picture() = default;
    QImage image_;
    // Starts at one for the creator; OleLoadPicture passes that reference to its caller without
    // another AddRef.
    std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, REFIID iid, void** picture) {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    if (!stream || size < 0) return E_INVALIDARG;
    if (!IsEqualIID(iid, IID_IPicture) && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    std::vector<unsigned char> bytes;
    // A positive size is requested in a single Read and the buffer is trimmed to what arrived;
    // size 0 collects chunks instead.
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        ULONG got = 0;
        if (stream->Read(bytes.data(), static_cast<ULONG>(size), &got) != S_OK) return CTL_E_INVALIDPICTURE;
        bytes.resize(got);
    } else {
        unsigned char chunk[65536];
        ULONG got = 0;
        while (stream->Read(chunk, sizeof chunk, &got) == S_OK && got > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
    }
    QImage image;
    if (bytes.empty() || !image.loadFromData(bytes.data(), static_cast<int>(bytes.size())) || image.isNull())
        return CTL_E_INVALIDPICTURE;
    // RGB32 carries no alpha, so the picture draws opaque.
    auto* p = new Picture(image.convertToFormat(QImage::Format_RGB32));
    *picture = static_cast<IPicture*>(p);
    return S_OK;
}
