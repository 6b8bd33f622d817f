// Device contexts and drawing objects over the toolkit's painter.
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QTransform>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <cmath>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

using namespace zyv::ui;

namespace zyv::ui {
// Gives the picture behind a resource handle. ShadowOf, DrawIcon and BitmapImage test the result
// for a null pixmap, which they take to mean that the handle is no loaded image.
QPixmap PixmapOf(const void* h);
}

namespace {

// The kind decides which fields of Obj count and which slot of a context CDC::SelectObject fills.
// Functions that take a handle check it, so a pen handle given to FillRect's brush or to
// GetBitmapInfo is turned down rather than misread.
enum class ObjKind { Font, Brush, Pen, Bitmap };

// Every object handle points at one of these.
struct Obj {
    explicit Obj(ObjKind k) : kind(k) {}
    // O compares this word before it hands out the object, which is how a drawing object is told
    // from a loaded resource bitmap that comes in through the same handle type. DeleteObject
    // clears it before freeing.
    uint32_t magic = 0x5A474449;  // "ZGDI"; the resource bitmaps carry another
    ObjKind kind;
    // The description as the caller gave it, kept beside the toolkit font because GetObject
    // returns it unchanged, EscapementOf reads the angle from it and GetTextMetrics the weight and
    // style bits.
    LOGFONT lf{};
    QFont font;
    COLORREF color = 0;
    int penStyle = PS_SOLID;
    int penWidth = 1;
    // Rows are stored in memory order, so for a bottom-up section row 0 here is the lowest row of
    // the picture. Code that touches pixels goes through Pixels first, and turns y around when
    // flipped is set.
    QImage image;
    // A picture of one colour whose pixels are not written yet: they are
    // when it is first drawn into or read (Pixels), so a surface nobody
    // draws on costs no memory but its mapping.
    bool unfilled = false;
    // The colour that Pixels writes when unfilled is set; it has no meaning otherwise.
    QRgb fill = 0;
    bool mono = false;         // a 1-bit mask: black and white only
    bool flipped = false;      // a bottom-up section: rows stored from the bottom
    bool hollow = false;       // the null brush
    std::vector<uchar> bits;   // a section's bits (the image points into them)
    HGDIOBJ origin = nullptr;  // a loaded (resource) bitmap this one stands for in contexts
    bool selected = false;     // a bitmap is in one context at a time
    bool stock = false;        // a context's first font, pen and brush: never deleted
};

// Built on first use and kept for the process, so the pointer can sit in contexts and temporary
// wrappers without an owner. The LOGFONT is filled in by hand to agree with the toolkit font,
// since GetObject and GetTextMetrics answer from it.
Obj* StockFont() {
    static Obj* f = [] {
        auto* o = new Obj(ObjKind::Font);
        o->stock = true;
        o->font = DialogFont("MS Sans Serif", 8);
        o->lf.lfHeight = -o->font.pixelSize();
        // A height of zero would ask for a default size if the description were passed back to
        // CreateFontIndirect, so it is replaced by the same 11 pixels which that function uses for
        // zero.
        if (o->lf.lfHeight == 0) o->lf.lfHeight = -11;
        o->lf.lfWeight = FW_NORMAL;
        std::strcpy(o->lf.lfFaceName, "MS Sans Serif");
        return o;
    }();
    return f;
}
const Obj& DefaultFont() { return *StockFont(); }
// Makes a new object at each call. The stock mark is what makes DeleteObject refuse it, so the
// callers keep the pointer in a static and share it between contexts.
Obj* Stock(ObjKind kind, COLORREF color) {
    auto* o = new Obj(kind);
    o->stock = true;
    o->color = color;
    return o;
}
Obj* StockPen() {
    static Obj* p = Stock(ObjKind::Pen, RGB(0, 0, 0));
    return p;
}
Obj* StockBrush() {
    static Obj* b = Stock(ObjKind::Brush, RGB(255, 255, 255));
    return b;
}

// SetWindowOrg and SetWindowExt write the fields that begin with w, in logical units;
// SetViewportOrg and SetViewportExt write those that begin with v, in device pixels. They are
// doubles so that Scale can divide the extents without losing the fraction: 1 over 4 gives 0.25,
// not 0.
struct Mapping {
    int mode = MM_TEXT;
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
};

// What SaveDC keeps.
struct DcState {
    // The object pointers are borrowed, as they are in Dc. The selected bitmap and the stretch
    // mode are not part of the saved state, so RestoreDC leaves both as they are.
    Obj* font;
    Obj* brush;
    Obj* pen;
    COLORREF text, bk;
    int bkMode;
    UINT align;
    QPoint at;
    Mapping map;
    bool clipped;
    QRect clip;
};

// The state behind an HDC. A context draws on a selected bitmap or on its own printer, not both,
// since SelectObject refuses a bitmap when a printer is set; with neither, drawing calls find no
// painter. The selected objects are borrowed and stay the property of whoever made them.
struct Dc {
    Obj* font = StockFont();
    Obj* brush = StockBrush();
    Obj* pen = StockPen();
    Obj* bitmap = nullptr;
    // Opened by PainterOf when something is first drawn and then left open across calls. It must
    // be ended before the bitmap is swapped or its pixels are read or written directly, so that
    // drawing has reached the image.
    std::unique_ptr<QPainter> painter;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    // The current position in logical units. It is converted when LineTo uses it, so a change of
    // mapping between MoveTo and LineTo moves the start of the line on the device.
    QPoint at;
    bool inPath = false;
    // Collected in device pixels: each point is converted when it is added, and UsePath draws the
    // path without another conversion. Changing the mapping after BeginPath affects later points,
    // not earlier ones.
    QPainterPath path;
    UINT align = TA_TOP | TA_LEFT;
    Mapping map;
    bool clipped = false;
    // Meaningful while clipped is set. As it is held in device pixels, a later change of origin or
    // scale does not move it.
    QRect clip;  // device pixels
    std::vector<DcState> saved;
    // printer contexts
    std::unique_ptr<QPrinter> printer;
    bool docStarted = false;
    bool pageOpen = false;
    int pages = 0;
    // The rectangle last handed over through Escape with SET_BOUNDS. It is kept for LastBounds and
    // does not limit drawing.
    RECT bounds{};
};

// Turns a handle into its object, or null for a null handle or one whose first word is not ours.
// Callers then try ShadowOf or the resource functions for loaded bitmaps.
Obj* O(HGDIOBJ h) {
    auto* o = reinterpret_cast<Obj*>(h);
    return o && o->magic == 0x5A474449 ? o : nullptr;
}
// A plain cast with no check of its own beyond what null gives, unlike O. The handle must come
// from a context made here and not yet deleted.
Dc* D(HDC h) { return reinterpret_cast<Dc*>(h); }

// Bitmaps loaded from the resource source are selected into contexts through
// a drawing copy of their picture, one per handle, kept until the bitmap is
// deleted. What is drawn into a selected loaded bitmap stays in that copy
// (contexts see it; controls showing the bitmap keep the loaded picture).
std::mutex g_shadowMu;
// The list is allocated and not freed, so it outlives other statics at exit. Hold g_shadowMu while
// using it, as ShadowOf and DropShadow do.
std::vector<Obj*>& Shadows() {
    static auto* v = new std::vector<Obj*>;
    return *v;
}
// Finds the drawing copy for a loaded bitmap, and with make set creates it on the first selection.
// Search and insertion happen under one lock, so two threads selecting the same handle get the
// same copy. Null means there is no copy, or the handle has no picture.
Obj* ShadowOf(HGDIOBJ h, bool make) {
    std::lock_guard<std::mutex> lock(g_shadowMu);
    for (Obj* o : Shadows())
        if (o->origin == h) return o;
    if (!make) return nullptr;
    QPixmap pm = zyv::ui::PixmapOf(h);
    if (pm.isNull()) return nullptr;
    auto* o = new Obj(ObjKind::Bitmap);
    // The pixel code, such as Converted and the row copy in Blt, works on 32-bit pixels, so the
    // loaded picture is brought to that format whatever it was.
    o->image = pm.toImage().convertToFormat(QImage::Format_RGB32);
    o->origin = h;
    Shadows().push_back(o);
    return o;
}
// Takes the copy out of the list and does not free it; DeleteObject does that afterwards, when no
// lookup can find it any more.
void DropShadow(Obj* o) {
    std::lock_guard<std::mutex> lock(g_shadowMu);
    auto& v = Shadows();
    v.erase(std::remove(v.begin(), v.end(), o), v.end());
}
// The way back from object to handle. For a drawing copy it gives the loaded bitmap's own handle,
// so a program that restores the previous bitmap gets the value it once selected, not the copy's
// address.
HGDIOBJ HandleOf(Obj* o) { return o && o->origin ? o->origin : reinterpret_cast<HGDIOBJ>(o); }
QColor C(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Logical units to device pixels: the scale of each axis (signed) and the
// offset, from the mapping mode, the device's pixels per inch and the extents.
int DpiX(const Dc* d) { return d && d->printer ? d->printer->resolution() : 96; }
int DpiY(const Dc* d) { return d && d->printer ? d->printer->resolution() : 96; }
// Gives the signed factors that ToDev multiplies by and ToLog divides by. The physical modes carry
// a minus sign for y because their y axis points up while device rows count down. In MM_LOMETRIC
// at 96 pixels per inch, 254 units make 96 pixels across and -96 down.
void Scale(const Dc* d, double* sx, double* sy) {
    const Mapping& m = d->map;
    double dx = DpiX(d), dy = DpiY(d);
    switch (m.mode) {
    case MM_LOMETRIC:
        *sx = dx / 254.0;
        *sy = -dy / 254.0;
        return;
    case MM_HIMETRIC:
        *sx = dx / 2540.0;
        *sy = -dy / 2540.0;
        return;
    case MM_LOENGLISH:
        *sx = dx / 100.0;
        *sy = -dy / 100.0;
        return;
    case MM_HIENGLISH:
        *sx = dx / 1000.0;
        *sy = -dy / 1000.0;
        return;
    case MM_TWIPS:
        *sx = dx / 1440.0;
        *sy = -dy / 1440.0;
        return;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: {
        *sx = m.wex != 0 ? m.vex / m.wex : 1;
        *sy = m.wey != 0 ? m.vey / m.wey : 1;
        // Both axes take the smaller factor but keep their own sign, so shapes hold their
        // proportions and an axis turned round by a negative extent stays so. A window of 100 by
        // 100 on a viewport of 200 by -50 gives 2 and -0.5, which become 0.5 and -0.5.
        if (m.mode == MM_ISOTROPIC) {
            double a = std::min(std::fabs(*sx), std::fabs(*sy));
            *sx = std::copysign(a, *sx);
            *sy = std::copysign(a, *sy);
        }
        return;
    }
    // MM_TEXT: one unit is one pixel and y points down. The origins still apply, since ToDev adds
    // them in every mode.
    default:
        *sx = 1;
        *sy = 1;
        return;
    }
}
// Subtracts the window origin, scales, then adds the viewport origin. With a window origin of 10,
// a scale of 2 and a viewport origin of 5, logical 30 lands on (30 - 10) * 2 + 5 = 45. The result
// is not rounded; each caller chooses rounding or floor.
QPointF ToDev(const Dc* d, double x, double y) {
    double sx, sy;
    Scale(d, &sx, &sy);
    return QPointF((x - d->map.wox) * sx + d->map.vox, (y - d->map.woy) * sy + d->map.voy);
}
// The inverse of ToDev. It divides by the scale, which relies on SetWindowExt and SetViewportExt
// refusing zero extents.
QPointF ToLog(const Dc* d, double x, double y) {
    double sx, sy;
    Scale(d, &sx, &sy);
    return QPointF((x - d->map.vox) / sx + d->map.wox, (y - d->map.voy) / sy + d->map.woy);
}
// A logical rectangle in device pixels, normalised.
QRectF DevRect(const Dc* d, int l, int t, int r, int b) { return QRectF(ToDev(d, l, t), ToDev(d, r, b)).normalized(); }
// Turns the half-open logical rectangle into a QRect whose right and bottom are its last pixels,
// hence the 1 taken off. A span of 0 to 10 becomes pixels 0 to 9 with width 10, and a span of 5 to
// 5 becomes an empty rectangle of width 0.
QRect DevRectI(const Dc* d, int l, int t, int r, int b) {
    QRectF f = DevRect(d, l, t, r, b);
    return QRect(QPoint(qRound(f.left()), qRound(f.top())), QPoint(qRound(f.right()) - 1, qRound(f.bottom()) - 1));
}
// The size of the x scale without its direction, for lengths such as pen widths and text widths,
// which must not turn negative when an axis is mirrored.
double AbsSX(const Dc* d) {
    double sx, sy;
    Scale(d, &sx, &sy);
    return std::fabs(sx);
}
double AbsSY(const Dc* d) {
    double sx, sy;
    Scale(d, &sx, &sy);
    return std::fabs(sy);
}

// The font in device pixels.
QFont FontOf(const Dc* d) {
    QFont f = d && d->font ? d->font->font : DefaultFont().font;
    if (d && (d->map.mode != MM_TEXT)) {
        int px = std::max(1, static_cast<int>(std::lround(f.pixelSize() * AbsSY(d))));
        f.setPixelSize(px);
    }
    return f;
}
// The surface that metrics are measured against. A context with neither printer nor bitmap gives
// null, and MetricsOf then measures for the screen.
QPaintDevice* DeviceOf(Dc* d) {
    if (!d) return nullptr;
    if (d->printer) return d->printer.get();
    if (d->bitmap) return &d->bitmap->image;
    return nullptr;
}
QFontMetricsF MetricsOf(Dc* d) {
    QPaintDevice* dev = DeviceOf(d);
    return dev ? QFontMetricsF(FontOf(d), dev) : QFontMetricsF(FontOf(d));
}

// The angle of the selected font's base line in degrees, counter-clockwise
// on the device (the escapement is kept in tenths of a degree); 0 upright.
double EscapementOf(const Dc* d) {
    const LONG e = d && d->font ? d->font->lf.lfEscapement % 3600 : 0;
    return e / 10.0;
}
// The turn of drawing by an angle counter-clockwise about a device point;
// the identity for no angle.
QTransform TurnAbout(QPointF at, double degrees) {
    QTransform t;
    if (degrees == 0) return t;
    t.translate(at.x(), at.y());
    t.rotate(-degrees);  // the device's y axis points down
    t.translate(-at.x(), -at.y());
    return t;
}

// Carries the context's clip over to the open painter. Without one there is nothing to do:
// PainterOf and StartPage call this after opening theirs, so a clip set earlier is not lost.
void ApplyClip(Dc* d) {
    if (!d->painter) return;
    if (d->clipped) d->painter->setClipRect(d->clip);
    else d->painter->setClipping(false);
}

// A bitmap's picture for drawing into or reading its pixels.
QImage& Pixels(Obj* o) {
    // The postponed fill happens once. The flag has to be cleared here, as a second fill would
    // wipe out what was drawn since.
    if (o->unfilled) {
        o->image.fill(o->fill);
        o->unfilled = false;
    }
    return o->image;
}

// The gate for drawing: null means there is nowhere to draw, and most callers then report success
// without output. For a printer it hands out the painter while a page is open; for a bitmap it
// opens one on demand and reuses it until EndPainter or a pixel access ends it.
QPainter* PainterOf(Dc* d) {
    if (!d) return nullptr;
    if (d->printer) return d->pageOpen ? d->painter.get() : nullptr;
    if (!d->bitmap) return nullptr;
    if (!d->painter) {
        // Going through Pixels matters here: a bitmap still waiting for its fill must get it
        // before the painter starts, or the fill would later cover the drawing.
        d->painter = std::make_unique<QPainter>(&Pixels(d->bitmap));
        d->painter->setRenderHint(QPainter::Antialiasing, false);
        d->painter->setRenderHint(QPainter::TextAntialiasing, true);
        // A bottom-up section: what is drawn at the top lands in its last rows.
        if (d->bitmap->flipped) d->painter->setTransform(QTransform(1, 0, 0, -1, 0, d->bitmap->image.height()));
        ApplyClip(d);
    }
    return d->painter.get();
}
// Finishes drawing on a bitmap so its pixels can be touched or another one selected. A printer's
// painter is left alone, because ending it would end the whole document; EndDoc, AbortDoc and
// DeleteDC do that.
void EndPainter(Dc* d) {
    if (d && d->painter && !d->printer) {
        d->painter->end();
        d->painter.reset();
    }
}

// Translates DT_ bits into the toolkit's alignment and text flags. Vertical centring and bottom
// alignment count for single-line text alone, as in Windows, so multi-line text starts at the top
// whatever the bits say. Unless DT_NOPREFIX is given, an ampersand marks the underlined letter and
// is not printed.
int Flags(UINT f) {
    int a = 0;
    a |= (f & DT_CENTER) ? Qt::AlignHCenter : (f & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (f & DT_SINGLELINE) a |= (f & DT_VCENTER) ? Qt::AlignVCenter : (f & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else a |= Qt::AlignTop;
    if (f & DT_WORDBREAK) a |= Qt::TextWordWrap;
    if (f & DT_SINGLELINE) a |= Qt::TextSingleLine;
    if (f & DT_EXPANDTABS) a |= Qt::TextExpandTabs;
    if (!(f & DT_NOPREFIX)) a |= Qt::TextShowMnemonic;
    if (f & DT_NOCLIP) a |= Qt::TextDontClip;
    return a;
}

// The width of a text in a font, in pixels.
int Width(const QFont& f, const std::string& s) {
    return QFontMetrics(f).horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

// Cuts a UTF-8 text to at most n bytes at a character boundary.
size_t CutAt(const std::string& s, size_t n) { return zyv::Utf8CutLength(s.data(), s.size(), n); }

// "c:\folder\...\name": keeps as much of the front as fits, then the name;
// when even "...\name" is too wide, the front of the name and "...".
std::string CompactToWidth(const QFont& f, const std::string& path, int dx) {
    if (Width(f, path) <= dx) return path;
    // Both separators are accepted. The tail keeps the separator in front of the name, so the dots
    // stand directly before it.
    size_t sep = path.find_last_of("\\/");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    std::string tail = sep == std::string::npos ? std::string() : path.substr(sep);
    if (!tail.empty()) {
        // Tries ever shorter fronts, one character less each time: C:/docs/plans/a.txt becomes
        // C:/docs/plans.../a.txt, then C:/docs/plan.../a.txt, until one fits. The loop stops at k
        // = 0 before the next k - 1, which would wrap round in an unsigned type.
        for (size_t k = CutAt(path, sep);; k = CutAt(path, k - 1)) {
            std::string t = path.substr(0, k) + "..." + tail;
            if (Width(f, t) <= dx) return t;
            if (k == 0) break;
        }
    }
    // Reached when there is no folder or when even the dots with the whole name are too wide. It
    // shortens the name from its end in the same way, and if the dots alone do not fit the result
    // is an empty text.
    for (size_t k = CutAt(name, name.size());; k = CutAt(name, k - 1)) {
        std::string t = name.substr(0, k) + "...";
        if (Width(f, t) <= dx) return t;
        if (k == 0) break;
    }
    return std::string();
}

}  // namespace

// ---- functions ------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* o = new Obj(ObjKind::Brush);
    // A COLORREF holds its colour in the low three bytes. The top byte is dropped so that
    // BrushColor gives a plain colour.
    o->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(o);
}

// The width stays in logical units and is scaled by PenOf when drawing, so one pen follows the
// mapping of whichever context it is in. Negative widths become 0, which PenOf draws as one pixel.
HPEN CreatePen(int style, int width, COLORREF color) {
    auto* o = new Obj(ObjKind::Pen);
    o->color = color & 0xFFFFFF;
    o->penStyle = style;
    o->penWidth = std::max(width, 0);
    return reinterpret_cast<HPEN>(o);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto* o = new Obj(ObjKind::Font);
    o->lf = *lf;
    // Forces an end to the face name, since a caller may have filled the whole array without a
    // terminator. The next line reads it as a C string.
    o->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    QFont f(QString::fromUtf8(zyv::MappedFontFace(o->lf.lfFaceName[0] ? o->lf.lfFaceName : "MS Sans Serif")));
    LONG h = lf->lfHeight;
    // A positive height is the cell (ascent and descent with the internal
    // leading); the toolkit's pixel size is the character height.
    int px = h < 0 ? -h : h > 0 ? std::max(1, static_cast<int>(h * 0.85 + 0.5)) : 11;
    f.setPixelSize(std::max(px, 1));
    // The numeric weight is sorted into four steps, tested from the heaviest down. A weight of 0
    // means no preference and falls through to normal, which is why the light step asks for more
    // than 0.
    f.setWeight(lf->lfWeight >= FW_BOLD                        ? QFont::Bold
                : lf->lfWeight >= FW_SEMIBOLD                  ? QFont::DemiBold
                : lf->lfWeight > 0 && lf->lfWeight < FW_NORMAL ? QFont::Light
                                                               : QFont::Normal);
    f.setItalic(lf->lfItalic != 0);
    f.setUnderline(lf->lfUnderline != 0);
    f.setStrikeOut(lf->lfStrikeOut != 0);
    o->font = f;
    return reinterpret_cast<HFONT>(o);
}

// Handles three kinds of object: ours, a loaded bitmap, and a loaded bitmap that also has a
// drawing copy. FALSE for a bitmap still in a context or for a stock object means nothing was
// freed and the handle stays good.
BOOL DeleteObject(HGDIOBJ h) {
    Obj* o = O(h);
    if (!o) {
        // The copy goes before the loaded bitmap, and if it is in a context neither is touched.
        // Leaving it in the list would let a later bitmap at the same address find an old picture.
        if (Obj* shadow = ShadowOf(h, false)) {
            if (shadow->selected) return FALSE;  // still in a context
            DropShadow(shadow);
            shadow->magic = 0;
            delete shadow;
        }
        return zyv::ui::DeleteImageObject(h);
    }
    if (o->selected || o->stock) return FALSE;  // a selected bitmap stays until it is selected out
    o->magic = 0;
    delete o;
    return TRUE;
}

// Answers with a BITMAP or a LOGFONT according to what the handle is, and returns the number of
// bytes written, or 0 if the buffer is too small or the kind does not fit. Loaded bitmaps are
// described as 32-bit pictures, so their row is four bytes per pixel.
int GetObject(HGDIOBJ h, int cb, void* out) {
    Obj* o = O(h);
    if (!o && out && cb >= static_cast<int>(sizeof(BITMAP))) {
        int w = 0, hh = 0;
        if (zyv::ImageSize(h, &w, &hh)) {
            auto* bm = static_cast<BITMAP*>(out);
            *bm = BITMAP{};
            bm->bmWidth = w;
            bm->bmHeight = hh;
            bm->bmPlanes = 1;
            bm->bmBitsPixel = 32;
            bm->bmWidthBytes = w * 4;
            return sizeof(BITMAP);
        }
    }
    if (o && o->kind == ObjKind::Bitmap && out && cb >= static_cast<int>(sizeof(BITMAP)))
        return GetBitmapInfo(reinterpret_cast<HBITMAP>(h), static_cast<BITMAP*>(out)) ? sizeof(BITMAP) : 0;
    if (!o || o->kind != ObjKind::Font || !out || cb < static_cast<int>(sizeof(LOGFONT))) return 0;
    std::memcpy(out, &o->lf, sizeof(LOGFONT));
    return sizeof(LOGFONT);
}

HFONT CreateFont(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                 DWORD charset, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch, LPCSTR face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = esc;
    lf.lfOrientation = orient;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strike != 0);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(outPrec);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrec);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
    if (face) {
        // One byte less than the field is copied, and the zeroed structure supplies the
        // terminator. If the name filled the field it may have been cut inside a multi-byte
        // character, so that case is shortened to the last whole one.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        // Cut at a character boundary.
        size_t n = std::strlen(lf.lfFaceName);
        if (n == LF_FACESIZE - 1) lf.lfFaceName[CutAt(lf.lfFaceName, n)] = 0;
    }
    return CreateFontIndirect(&lf);
}

// The table is built once, on the first call from whichever thread comes first, and the same
// handles are returned ever after. Windows numbers the solid brushes 0 to 4 from white to black,
// so the array order is part of the interface. Both font numbers given here share the dialog font;
// numbers outside the table give null.
HGDIOBJ GetStockObject(int i) {
    static Obj* objs[18] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                    RGB(0, 0, 0)};
        for (int k = 0; k < 5; ++k) objs[k] = Stock(ObjKind::Brush, brushes[k]);
        objs[NULL_BRUSH] = Stock(ObjKind::Brush, 0);
        // A hollow brush has a colour of 0 like a black one, so this flag is what keeps BrushOf
        // and FillRect from painting black.
        objs[NULL_BRUSH]->hollow = true;
        objs[WHITE_PEN] = Stock(ObjKind::Pen, RGB(255, 255, 255));
        objs[BLACK_PEN] = Stock(ObjKind::Pen, RGB(0, 0, 0));
        objs[NULL_PEN] = Stock(ObjKind::Pen, 0);
        objs[NULL_PEN]->penStyle = PS_NULL;
    });
    if (i == SYSTEM_FONT || i == DEFAULT_GUI_FONT) return reinterpret_cast<HGDIOBJ>(StockFont());
    if (i < 0 || i > NULL_PEN) return nullptr;
    return reinterpret_cast<HGDIOBJ>(objs[i]);
}

namespace {
// The pixels are not initialised; each caller has to fill them before the handle is given out.
Obj* NewBitmap(int w, int h) {
    auto* o = new Obj(ObjKind::Bitmap);
    o->image = QImage(w, h, QImage::Format_RGB32);
    return o;
}
}  // namespace

// Copies the caller's bits, so they can be freed afterwards. Whatever the depth asked for, the
// picture is held with 32 bits per pixel; a mask is told by the mono flag. Without bits the bitmap
// starts black.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32))
        return nullptr;
    Obj* o = NewBitmap(w, h);
    if (bpp == 1) {
        o->mono = true;
        o->image.fill(Qt::black);
        if (bits) {
            const auto* b = static_cast<const uchar*>(bits);
            // A mask row ends on a 16-bit boundary: 17 pixels need (17 + 15) / 16 = 2 words, so 4
            // bytes. Within a byte the leftmost pixel is the highest bit, and a set bit is white.
            int stride = ((w + 15) / 16) * 2;  // rows padded to 16 bits
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((b[y * stride + x / 8] >> (7 - (x & 7))) & 1) o->image.setPixel(x, y, 0xFFFFFFFFu);
        }
    } else if (bpp == 24) {
        o->image.fill(Qt::black);
        if (bits) {
            const auto* b = static_cast<const uchar*>(bits);
            // Rows of 24-bit data are padded to 16 bits as well, not to 32 as in a DIB: 3 pixels
            // take 9 bytes and are stored in 10. Each pixel comes as blue, green, red, hence the
            // reversed offsets when it is put together.
            size_t stride = ((static_cast<size_t>(w) * 24 + 15) / 16) * 2;
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(o->image.scanLine(y));
                const uchar* in = b + stride * y;
                for (int x = 0; x < w; ++x) line[x] = qRgb(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
            }
        }
    } else {
        o->image.fill(Qt::black);
        if (bits)
            for (int y = 0; y < h; ++y)
                std::memcpy(o->image.scanLine(y), static_cast<const uchar*>(bits) + static_cast<size_t>(y) * w * 4,
                            static_cast<size_t>(w) * 4);
    }
    return reinterpret_cast<HBITMAP>(o);
}

// Makes a bitmap whose memory the program writes to directly through ppv, while contexts draw into
// the same bytes. The output pointer is cleared first so that each refusal leaves it null.
// Uncompressed 24-bit and 32-bit layouts are accepted, with the context and any file mapping
// unused.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** ppv, HANDLE section, DWORD) {
    if (ppv) *ppv = nullptr;
    if (!bmi || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB ||
        (h.biBitCount != 32 && h.biBitCount != 24) || w <= 0 || hh <= 0 || w > 16384 || hh > 16384 ||
        h.biHeight == INT32_MIN)
        return nullptr;
    auto* o = new Obj(ObjKind::Bitmap);
    // DIB rows end on a 32-bit boundary. Three pixels of 24 bits are 72 bits, and (72 + 31) / 32 *
    // 4 gives 12 bytes. The program computes the same stride when it writes, so the image has to
    // be built with it.
    qsizetype stride = ((static_cast<qsizetype>(h.biBitCount) * w + 31) / 32) * 4;
    o->bits.assign(static_cast<size_t>(stride) * hh + 4, 0);  // zero, as a new section
    // The image borrows this memory and holds no copy. The vector must not grow or be replaced
    // while the object lives, or both the image and the program's pointer would be left hanging.
    o->image = QImage(o->bits.data(), w, hh, stride, h.biBitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    // A positive height means the first row in memory is the bottom one. PainterOf, the pixel
    // functions and the block transfers look at this flag to keep the picture upright for callers.
    o->flipped = h.biHeight > 0;
    if (ppv) *ppv = o->bits.data();
    return reinterpret_cast<HBITMAP>(o);
}

int GetBitmapInfo(HBITMAP hb, BITMAP* bm) {
    Obj* o = O(reinterpret_cast<HGDIOBJ>(hb));
    if (!o || o->kind != ObjKind::Bitmap || !bm) return 0;
    *bm = BITMAP{};
    bm->bmWidth = o->image.width();
    bm->bmHeight = o->image.height();
    bm->bmPlanes = 1;
    // A mask is stored with 32 bits per pixel but described as the 1-bit bitmap the program asked
    // for, with the row size that belongs to it. The pixel pointer is given for sections alone, as
    // other bitmaps have no memory the program may write.
    bm->bmBitsPixel = o->mono ? 1 : static_cast<WORD>(o->image.depth());
    bm->bmWidthBytes = o->mono ? ((bm->bmWidth + 15) / 16) * 2 : static_cast<LONG>(o->image.bytesPerLine());
    bm->bmBits = o->bits.empty() ? nullptr : o->bits.data();
    return 1;
}

COLORREF BrushColor(HBRUSH b) {
    Obj* o = O(reinterpret_cast<HGDIOBJ>(b));
    return o && o->kind == ObjKind::Brush ? o->color : CLR_INVALID;
}

BOOL PathCompactPathA(HDC hDC, LPSTR path, UINT dx) {
    if (!path || !EnsureApp()) return FALSE;
    std::string r = CompactToWidth(FontOf(D(hDC)), path, static_cast<int>(std::min<UINT>(dx, 1u << 30)));
    std::memcpy(path, r.c_str(), r.size() + 1);  // never longer than the path
    return TRUE;
}

// Shortens the path to the control's present width in the control's own font and sets it as its
// text. The fit is worked out once, so a control that is resized later needs the call again. A
// null path clears the text.
BOOL PathSetDlgItemPathA(HWND hDlg, int id, LPCSTR p) {
    HWND c = GetDlgItem(hDlg, id);
    if (!c || !EnsureApp()) return FALSE;
    QWidget* w = WidgetOf(c);
    RECT rc{};
    ::GetClientRect(c, &rc);
    QFont f = w ? w->font() : DefaultFont().font;
    std::string r = CompactToWidth(f, p ? p : "", rc.right - rc.left);
    return SetWindowText(c, r.c_str());
}

// ---- objects -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

CGdiObject::~CGdiObject() { DeleteObject(); }
BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (m_hObject || !h) return FALSE;
    m_hObject = h;
    return TRUE;
}
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}
// The handle is forgotten when the deletion went through. If it was refused, for example because
// the bitmap is still in a context, the wrapper keeps it so that the call can be repeated.
BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    if (ok) m_hObject = nullptr;
    return ok;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    DeleteObject();
    m_hObject = ToGdiObj(::CreateFontIndirect(lf));
    return m_hObject != nullptr;
}
BOOL CFont::CreatePointFont(int tenths, LPCTSTR face, CDC*) {
    LOGFONT lf{};
    // Converts tenths of a point to pixels at 96 per inch, rounding to nearest by the added half
    // divisor: 80 tenths give (80 * 96 + 360) / 720 = 11 pixels. The minus sign asks for that
    // character height, not a cell height.
    lf.lfHeight = -static_cast<LONG>((tenths * 96 + 360) / 720);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONT* lf) const { return ::GetObject(m_hObject, sizeof(LOGFONT), lf); }

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    DeleteObject();
    m_hObject = ToGdiObj(::CreateSolidBrush(color));
    return TRUE;
}
BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    DeleteObject();
    m_hObject = ToGdiObj(::CreatePen(style, width, color));
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int w, int h) {
    // Checked before the old bitmap is given up, so a call with bad sizes leaves the object as it
    // was. CreateBitmap below gets the same effect by making the new bitmap first.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return FALSE;
    DeleteObject();
    auto* o = new Obj(ObjKind::Bitmap);
    o->image = QImage(w, h, QImage::Format_RGB32);
    o->image.fill(Qt::black);  // as a new screen-compatible bitmap
    m_hObject = reinterpret_cast<HGDIOBJ>(o);
    return TRUE;
}
BOOL CBitmap::CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    HBITMAP b = ::CreateBitmap(w, h, planes, bpp, bits);
    if (!b) return FALSE;
    DeleteObject();
    m_hObject = ToGdiObj(b);
    return TRUE;
}
int CBitmap::GetBitmap(BITMAP* bm) const { return GetBitmapInfo(reinterpret_cast<HBITMAP>(m_hObject), bm); }
COLORREF CBitmap::GetPixel(int x, int y) const {
    Obj* o = O(m_hObject);
    // Callers count y from the top of the picture, while a bottom-up section stores that row last.
    // In a picture 10 rows high, y = 0 reads stored row 9. The range test comes after the turn and
    // catches values outside either way.
    if (o && o->kind == ObjKind::Bitmap && o->flipped) y = o->image.height() - 1 - y;
    if (!o || o->kind != ObjKind::Bitmap || !o->image.valid(x, y)) return CLR_INVALID;
    QRgb p = Pixels(o).pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}
BOOL CBitmap::SavePng(LPCTSTR path) const {
    Obj* o = O(m_hObject);
    if (!o || o->kind != ObjKind::Bitmap || !path) return FALSE;
    // PNG files hold the top row first, so a bottom-up section is turned over in a copy; the
    // bitmap itself does not change.
    QImage img = o->flipped ? Pixels(o).mirrored(false, true) : Pixels(o);
    return img.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

// The temporary objects FromHandle gives: one per handle, kept for the process.
namespace {
template <class T, class H>
T* Temporary(H h) {
    if (!h) return nullptr;
    // Never destroyed: a temporary does not own its handle.
    static std::mutex mu;
    static auto* kept = new std::vector<T*>;
    std::lock_guard<std::mutex> lock(mu);
    for (T* k : *kept)
        if (k->m_hObject == reinterpret_cast<HGDIOBJ>(h)) return k;
    kept->push_back(new T);
    kept->back()->m_hObject = reinterpret_cast<HGDIOBJ>(h);
    return kept->back();
}
}  // namespace
CFont* CFont::FromHandle(HFONT h) { return Temporary<CFont>(h); }
CBrush* CBrush::FromHandle(HBRUSH h) { return Temporary<CBrush>(h); }
CPen* CPen::FromHandle(HPEN h) { return Temporary<CPen>(h); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return Temporary<CBitmap>(h); }

// ---- CDC -----------------------------------------------------------------------------

CDC::~CDC() {
    if (m_owned) DeleteDC();
}
// Wrappers are kept per thread, so no lock is needed. Once more than 64 have gathered the oldest
// is destroyed to make room, so the pointer is meant for use at once and not for keeping.
CDC* CDC::FromHandle(HDC h) {
    if (!h) return nullptr;
    static thread_local std::vector<std::unique_ptr<CDC>> kept;
    for (auto& k : kept)
        if (k->m_hDC == h) return k.get();
    if (kept.size() > 64) kept.erase(kept.begin());
    kept.push_back(std::make_unique<CDC>());
    kept.back()->m_hDC = kept.back()->m_hAttribDC = h;
    return kept.back().get();
}
BOOL CDC::Attach(HDC h) {
    if (m_hDC || !h) return FALSE;
    m_hDC = m_hAttribDC = h;
    return TRUE;
}
// Gives the context up without deleting it. Clearing m_owned makes the destructor leave it alone,
// and the receiver of the handle takes over its life.
HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return h;
}

// The new context starts with the stock font, brush and pen, and no bitmap. Until one is selected
// its drawing goes nowhere, though text can be measured. The context passed in is not consulted.
BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_hDC || !EnsureApp()) return FALSE;
    m_hDC = m_hAttribDC = reinterpret_cast<HDC>(new Dc);
    m_owned = true;
    return TRUE;
}
BOOL CDC::DeleteDC() {
    Dc* d = D(m_hDC);
    if (!d || !m_owned) return FALSE;
    // Painting has to finish before the surface goes. The members of Dc are destroyed in reverse
    // order, which would take the printer before the painter that draws on it, so the painter is
    // ended and released here first.
    EndPainter(d);
    if (d->printer && d->painter) d->painter->end();  // a document left open is ended with what it has
    d->painter.reset();
    // The bitmap outlives the context. Releasing its mark lets another context select it and lets
    // DeleteObject free it.
    if (d->bitmap) d->bitmap->selected = false;
    delete d;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return TRUE;
}

// Puts an object into the slot for its kind and returns what was there, so that the caller can put
// it back. A null result can mean a refusal, but also a first bitmap, since a new context holds
// none.
HGDIOBJ CDC::SelectObject(HGDIOBJ h) {
    Dc* d = D(m_hDC);
    Obj* o = O(h);
    if (!o && d && h && EnsureApp()) o = ShadowOf(h, true);  // a loaded bitmap
    if (!d || !o) return nullptr;
    Obj** slot = nullptr;
    switch (o->kind) {
    case ObjKind::Font: slot = &d->font; break;
    case ObjKind::Brush: slot = &d->brush; break;
    case ObjKind::Pen: slot = &d->pen; break;
    case ObjKind::Bitmap:
        if (d->printer) return nullptr;                     // a printer draws on its pages
        // Selecting the bitmap that is already here is allowed; one held by a different context is
        // refused, because two open painters on one image would collide.
        if (o->selected && o != d->bitmap) return nullptr;  // in another context
        // The painter is bound to the old bitmap's image. Without ending it, PainterOf would go on
        // handing it out and new drawing would land in the bitmap just taken out.
        EndPainter(d);
        slot = &d->bitmap;
        break;
    }
    Obj* old = *slot;
    if (o->kind == ObjKind::Bitmap) {
        // Clearing before setting matters when the same bitmap is selected again: old and o are
        // then one object, and the reverse order would leave it marked as free.
        if (old) old->selected = false;
        o->selected = true;
    }
    *slot = o;
    return HandleOf(old);
}
CFont* CDC::SelectObject(CFont* f) {
    return f ? CFont::FromHandle(reinterpret_cast<HFONT>(SelectObject(f->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* b) {
    return b ? CBrush::FromHandle(reinterpret_cast<HBRUSH>(SelectObject(b->m_hObject))) : nullptr;
}
CPen* CDC::SelectObject(CPen* p) {
    return p ? Temporary<CPen>(reinterpret_cast<HPEN>(SelectObject(p->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* b) {
    return b ? Temporary<CBitmap>(reinterpret_cast<HBITMAP>(SelectObject(b->m_hObject))) : nullptr;
}
// The previous object is wrapped according to the kind of the new one. That is right because
// SelectObject swaps within a single slot, so old and new are of the same kind.
CGdiObject* CDC::SelectStockObject(int i) {
    HGDIOBJ h = GetStockObject(i);
    Obj* o = O(h);
    if (!o) return nullptr;
    HGDIOBJ old = SelectObject(h);
    switch (o->kind) {
    case ObjKind::Font: return CFont::FromHandle(reinterpret_cast<HFONT>(old));
    case ObjKind::Brush: return CBrush::FromHandle(reinterpret_cast<HBRUSH>(old));
    case ObjKind::Pen: return CPen::FromHandle(reinterpret_cast<HPEN>(old));
    default: return nullptr;
    }
}
CFont* CDC::GetCurrentFont() const {
    Dc* d = D(m_hDC);
    return d && d->font ? CFont::FromHandle(reinterpret_cast<HFONT>(d->font)) : nullptr;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    Dc* d = D(m_hDC);
    if (!d) return CLR_INVALID;
    COLORREF o = d->text;
    d->text = c & 0xFFFFFF;
    return o;
}
COLORREF CDC::GetTextColor() const { return D(m_hDC) ? D(m_hDC)->text : CLR_INVALID; }
COLORREF CDC::SetBkColor(COLORREF c) {
    Dc* d = D(m_hDC);
    if (!d) return CLR_INVALID;
    COLORREF o = d->bk;
    d->bk = c & 0xFFFFFF;
    return o;
}
COLORREF CDC::GetBkColor() const { return D(m_hDC) ? D(m_hDC)->bk : CLR_INVALID; }
int CDC::SetBkMode(int mode) {
    Dc* d = D(m_hDC);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int o = d->bkMode;
    d->bkMode = mode;
    return o;
}
int CDC::GetBkMode() const { return D(m_hDC) ? D(m_hDC)->bkMode : 0; }
// For a printer the answers come from its page layout at its resolution: the printable area for
// the RES values, the whole sheet for the PHYSICAL ones, and the distance between their corners as
// the offset. Otherwise the selected bitmap is described as a 96 dpi display.
int CDC::GetDeviceCaps(int index) const {
    Dc* d = D(m_hDC);
    if (d && d->printer) {
        QPrinter* pr = d->printer.get();
        QRect page = pr->pageLayout().paintRectPixels(pr->resolution());
        QRect paper = pr->pageLayout().fullRectPixels(pr->resolution());
        switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return pr->resolution();
        case HORZRES: return page.width();
        case VERTRES: return page.height();
        case PHYSICALWIDTH: return paper.width();
        case PHYSICALHEIGHT: return paper.height();
        case PHYSICALOFFSETX: return page.left();
        case PHYSICALOFFSETY: return page.top();
        case HORZSIZE: return static_cast<int>(page.width() * 25.4 / pr->resolution());
        case VERTSIZE: return static_cast<int>(page.height() * 25.4 / pr->resolution());
        case BITSPIXEL: return 24;
        case TECHNOLOGY: return DT_RASPRINTER;
        default: return 0;
        }
    }
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return d && d->bitmap ? d->bitmap->image.width() : 1;
    case VERTRES: return d && d->bitmap ? d->bitmap->image.height() : 1;
    // Pixels to millimetres at 96 per inch, written in whole numbers as 254 / 960: a bitmap 960
    // pixels wide is 10 inches, or 254 mm.
    case HORZSIZE: return d && d->bitmap ? d->bitmap->image.width() * 254 / 960 : 0;
    case VERTSIZE: return d && d->bitmap ? d->bitmap->image.height() * 254 / 960 : 0;
    case BITSPIXEL: return d && d->bitmap && d->bitmap->mono ? 1 : 32;
    case TECHNOLOGY: return DT_RASDISPLAY;
    default: return 0;
    }
}

// Measures one line in the context's font and returns logical units. It works without a context
// too, with the default font. A negative length means the text ends at its terminator; n counts
// bytes of UTF-8, not characters.
CSize CDC::GetTextExtent(LPCTSTR s, int n) const {
    if (!s || !EnsureApp()) return CSize(0, 0);
    if (n < 0) n = static_cast<int>(std::strlen(s));
    Dc* d = D(m_hDC);
    QFontMetricsF fm = d ? MetricsOf(d) : QFontMetricsF(DefaultFont().font);
    double w = fm.horizontalAdvance(QString::fromUtf8(s, n)), h = fm.height();
    if (d && d->map.mode != MM_TEXT) {
        w /= AbsSX(d);
        h /= AbsSY(d);
    }
    // Rounding up keeps the last part of a pixel inside the box. The small amount taken off first
    // stops a value such as 20.0000001, left by the division, from becoming 21.
    return CSize(static_cast<int>(std::ceil(w - 1e-6)), static_cast<int>(std::ceil(h - 1e-6)));
}
CSize CDC::GetTextExtent(const CString& s) const { return GetTextExtent(s.GetString(), s.GetLength()); }

// Lays the text out in device pixels, then measures, records or draws it, and returns the height
// in logical units in each of these cases. The order matters: dots are put in before measuring, so
// the measured box is that of the shortened text.
int CDC::DrawText(LPCTSTR s, int n, LPRECT rc, UINT fmt) {
    Dc* d = D(m_hDC);
    if (!d || !s || !rc) return 0;
    if (n < 0) n = static_cast<int>(std::strlen(s));
    QString text = QString::fromUtf8(s, n);
    QFont f = FontOf(d);
    QPaintDevice* dev = DeviceOf(d);
    QFontMetrics fm = dev ? QFontMetrics(f, dev) : QFontMetrics(f);
    QRect r = DevRectI(d, rc->left, rc->top, rc->right, rc->bottom);
    QPointF origin = ToDev(d, rc->left, rc->top);
    if (fmt & DT_CALCRECT)
        r = QRect(qRound(origin.x()), qRound(origin.y()), std::max(r.width(), 1), std::max(r.height(), 1));
    int flags = Flags(fmt);
    if (fmt & DT_END_ELLIPSIS) text = fm.elidedText(text, Qt::ElideRight, r.width());
    if (fmt & DT_PATH_ELLIPSIS) text = fm.elidedText(text, Qt::ElideMiddle, r.width());
    // Where the text will really sit inside r once aligned and wrapped. This box serves as the
    // measured size, the area for the opaque background and the place of the text in a path.
    QRect need = fm.boundingRect(r, flags, text);
    if (text.isEmpty()) need = QRect(r.topLeft(), QSize(0, (fmt & DT_SINGLELINE) ? fm.height() : 0));
    // Text is measured in device pixels but callers step their y by the result, so it is brought
    // back to logical units. The absolute scale is used: the height stays positive in modes whose
    // y axis points up.
    auto logHeight = [&](int h) { return d->map.mode == MM_TEXT ? h : static_cast<int>(std::lround(h / AbsSY(d))); };
    if (fmt & DT_CALCRECT) {
        // Left and top stay; the size is that of the laid-out text.
        QPointF end = ToLog(d, origin.x() + need.width(), origin.y() + need.height());
        rc->right = static_cast<LONG>(std::lround(end.x()));
        rc->bottom = static_cast<LONG>(std::lround(end.y()));
        return logHeight(need.height());
    }
    if (d->inPath) {
        // The glyphs' outlines at the base line of the laid-out text.
        QPoint base(need.left(), need.top() + fm.ascent());
        d->path.addText(base, f, text);
        return logHeight(need.height());
    }
    QPainter* p = PainterOf(d);
    if (!p) return logHeight(need.height());  // a context without a bitmap draws nothing
    p->save();
    // With a context clip the text rectangle narrows it; without one the rectangle becomes the
    // clip. The save and restore around the drawing bring the context's own clip back.
    if (!(fmt & DT_NOCLIP)) p->setClipRect(r, d->clipped ? Qt::IntersectClip : Qt::ReplaceClip);
    p->setFont(f);
    p->setPen(C(d->text));
    // A rotated font turns one line about the line's start, where the text
    // would begin upright; lines broken over several rows stay upright, as
    // the formatting of several lines knows no rotation.
    const bool oneLine = (fmt & DT_SINGLELINE) || (!(fmt & DT_WORDBREAK) && !text.contains(QLatin1Char('\n')) &&
                                                   !text.contains(QLatin1Char('\r')));
    const QTransform turn = oneLine ? TurnAbout(need.topLeft(), EscapementOf(d)) : QTransform();
    if (turn.isIdentity()) {
        if (d->bkMode == OPAQUE) p->fillRect(need.intersected(r), C(d->bk));
        p->drawText(r, flags, text);
    } else {
        // The turn is combined with the transform already set and does not replace it, because a
        // bottom-up section relies on its vertical flip.
        p->setTransform(turn, true);
        if (d->bkMode == OPAQUE) p->fillRect(need, C(d->bk));
        // The box already holds the aligned position, so alignment is taken out of the flags and
        // the text begins at its corner. Aligning again inside the box could shift it by rounding.
        const int align = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
        p->drawText(need, (flags & ~align) | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    p->restore();
    return logHeight(need.height());
}
int CDC::DrawText(const CString& s, LPRECT rc, UINT fmt) { return DrawText(s.GetString(), s.GetLength(), rc, fmt); }

// Draws one line at a reference point that the text alignment explains. Text on a context that has
// no surface still returns TRUE; FALSE is for a missing context or text.
BOOL CDC::TextOut(int x, int y, LPCTSTR s, int n) {
    Dc* d = D(m_hDC);
    if (!d || !s) return FALSE;
    if (n < 0) n = static_cast<int>(std::strlen(s));
    QFontMetricsF fm = MetricsOf(d);
    QString text = QString::fromUtf8(s, n);
    // The alignment places the text's box against the reference point along
    // the base line; a rotated font turns that box about the point.
    const QPointF ref = ToDev(d, x, y);
    QPointF at = ref;
    double w = fm.horizontalAdvance(text);
    // TA_CENTER includes the bit of TA_RIGHT, so the whole value is compared and centring is
    // tested first; a simple bit test would take right alignment for it. TA_BASELINE and TA_BOTTOM
    // overlap in the same way below.
    if ((d->align & TA_CENTER) == TA_CENTER) at.rx() -= w / 2;
    else if (d->align & TA_RIGHT) at.rx() -= w;
    if ((d->align & TA_BASELINE) == TA_BASELINE) at.ry() -= fm.ascent();
    else if (d->align & TA_BOTTOM) at.ry() -= fm.height();
    const QTransform turn = TurnAbout(ref, EscapementOf(d));
    if (d->inPath) {
        // A path takes text by its base line, while at is the top of the box, so the ascent is
        // added. The drawing below does the same.
        const QPointF base(at.x(), at.y() + fm.ascent());
        if (turn.isIdentity()) {
            d->path.addText(base, FontOf(d), text);
        } else {
            QPainterPath glyphs;
            glyphs.addText(base, FontOf(d), text);
            d->path.addPath(turn.map(glyphs));
            d->path.setFillRule(glyphs.fillRule());  // as the upright text sets it
        }
        return TRUE;
    }
    QPainter* p = PainterOf(d);
    if (!p) return TRUE;
    p->save();
    if (!turn.isIdentity()) p->setTransform(turn, true);
    QRectF box(at, QSizeF(w, fm.height()));
    if (d->bkMode == OPAQUE) p->fillRect(box, C(d->bk));
    p->setFont(FontOf(d));
    p->setPen(C(d->text));
    p->drawText(QPointF(at.x(), at.y() + fm.ascent()), text);
    p->restore();
    return TRUE;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF c) {
    Dc* d = D(m_hDC);
    if (!d || !rc) return;
    // Stored even when there is no surface to paint on. Code that fills as a means to something
    // else, such as DrawEdge, has to put the old colour back itself.
    d->bk = c & 0xFFFFFF;  // as on Windows, the background colour stays set
    if (QPainter* p = PainterOf(d)) p->fillRect(DevRectI(d, rc->left, rc->top, rc->right, rc->bottom), C(c));
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    RECT rc{x, y, x + cx, y + cy};
    FillSolidRect(&rc, c);
}
void CDC::FillRect(LPCRECT rc, CBrush* b) {
    Dc* d = D(m_hDC);
    Obj* o = b ? O(b->m_hObject) : nullptr;
    if (!d || !rc || !o || o->kind != ObjKind::Brush) return;
    if (o->hollow) return;
    if (QPainter* p = PainterOf(d)) p->fillRect(DevRectI(d, rc->left, rc->top, rc->right, rc->bottom), C(o->color));
}

namespace {
// Builds the toolkit pen for the context's present mapping. A width of 0 or 1 stays one device
// pixel at any scale, and wider pens grow with the x axis: 20 units in MM_TWIPS at 600 dpi are 20
// * 600 / 1440, about 8.3 pixels.
QPen PenOf(const Dc* d) {
    if (!d->pen) return QPen(Qt::black, 1);
    if (d->pen->penStyle == PS_NULL) return QPen(Qt::NoPen);
    double w = d->pen->penWidth <= 1 ? 1.0 : std::max(1.0, d->pen->penWidth * AbsSX(d));
    QPen pen(C(d->pen->color), w);
    switch (d->pen->penStyle) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}
QBrush BrushOf(const Dc* d) {
    if (!d->brush) return QBrush(Qt::white);
    if (d->brush->hollow) return QBrush(Qt::NoBrush);
    return QBrush(C(d->brush->color));
}
// The outline of a shape drawn inside its bounding rectangle, as GDI covers
// the pixels left..right-1 and top..bottom-1.
QRectF ShapeRect(const Dc* d, int l, int t, int r, int b) {
    QRectF f = DevRect(d, l, t, r, b);
    QPen pen = PenOf(d);
    double inset = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    return f.adjusted(inset, inset, -std::max(inset, 1.0 - inset) - (pen.style() == Qt::NoPen ? 0 : 0),
                      -std::max(inset, 1.0 - inset));
}
template <class F>
BOOL Shape(Dc* d, F draw) {
    if (!d) return FALSE;
    if (QPainter* p = PainterOf(d)) {
        p->save();
        p->setPen(PenOf(d));
        p->setBrush(BrushOf(d));
        draw(p);
        p->restore();
    }
    return TRUE;
}
// The angle (degrees, counter-clockwise from 3 o'clock on screen) of a point
// seen from the centre of a rectangle.
double AngleOf(const QRectF& r, QPointF pt) {
    QPointF c = r.center();
    double a = std::atan2(-(pt.y() - c.y()) * (r.width() / std::max(r.height(), 1e-9)), pt.x() - c.x()) * 180.0 / M_PI;
    return a;
}
}  // namespace

BOOL CDC::Rectangle(LPCRECT rc) {
    Dc* d = D(m_hDC);
    if (!d || !rc) return FALSE;
    QRectF r = ShapeRect(d, rc->left, rc->top, rc->right, rc->bottom);
    if (d->inPath) {
        d->path.addRect(r);
        return TRUE;
    }
    return Shape(d, [&](QPainter* p) { p->drawRect(r); });
}
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    RECT rc{x1, y1, x2, y2};
    return Rectangle(&rc);
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    QRectF r = ShapeRect(d, x1, y1, x2, y2);
    if (d->inPath) {
        d->path.addEllipse(r);
        return TRUE;
    }
    return Shape(d, [&](QPainter* p) { p->drawEllipse(r); });
}
BOOL CDC::Ellipse(LPCRECT rc) { return rc ? Ellipse(rc->left, rc->top, rc->right, rc->bottom) : FALSE; }
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    QRectF r = ShapeRect(d, x1, y1, x2, y2);
    // The last two arguments are the full width and height of the corner ellipse, while the
    // toolkit wants radii, hence the halves.
    double rx = x3 * AbsSX(d) / 2, ry = y3 * AbsSY(d) / 2;
    return Shape(d, [&](QPainter* p) { p->drawRoundedRect(r, rx, ry); });
}
namespace {
// Turns the two radial points into a start angle and a counter-clockwise span. Radials at 90 and 0
// degrees give 0 - 90 = -90, which becomes 270. The toolkit counts in sixteenths of a degree, so
// 90 is passed as 1440.
BOOL ArcShape(Dc* d, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, bool pie) {
    if (!d) return FALSE;
    QRectF r = ShapeRect(d, x1, y1, x2, y2);
    double a0 = AngleOf(r, ToDev(d, x3, y3)), a1 = AngleOf(r, ToDev(d, x4, y4));
    double span = a1 - a0;
    while (span <= 0) span += 360;  // counter-clockwise; equal radials make a full ellipse
    return Shape(d, [&](QPainter* p) {
        if (pie) p->drawPie(r, qRound(a0 * 16), qRound(span * 16));
        else p->drawArc(r, qRound(a0 * 16), qRound(span * 16));
    });
}
}  // namespace
BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ArcShape(D(m_hDC), x1, y1, x2, y2, x3, y3, x4, y4, false);
}
BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ArcShape(D(m_hDC), x1, y1, x2, y2, x3, y3, x4, y4, true);
}
BOOL CDC::Polyline(const POINT* pts, int n) {
    Dc* d = D(m_hDC);
    if (!d || !pts || n < 2) return FALSE;
    QPolygonF poly;
    for (int i = 0; i < n; ++i) poly << ToDev(d, pts[i].x, pts[i].y);
    if (d->inPath) {
        d->path.addPolygon(poly);
        return TRUE;
    }
    return Shape(d, [&](QPainter* p) { p->drawPolyline(poly); });
}
BOOL CDC::Polygon(const POINT* pts, int n) {
    Dc* d = D(m_hDC);
    if (!d || !pts || n < 2) return FALSE;
    QPolygonF poly;
    for (int i = 0; i < n; ++i) poly << ToDev(d, pts[i].x, pts[i].y);
    if (d->inPath) {
        // A path does not close a polygon by itself, so the first point is repeated. The direct
        // drawing below needs no such step.
        poly << poly.front();
        d->path.addPolygon(poly);
        return TRUE;
    }
    return Shape(d, [&](QPainter* p) { p->drawPolygon(poly, Qt::OddEvenFill); });
}
BOOL CDC::MoveTo(int x, int y) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    d->at = QPoint(x, y);
    if (d->inPath) d->path.moveTo(ToDev(d, x, y));
    return TRUE;
}
BOOL CDC::LineTo(int x, int y) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    // The start comes from the stored position and the end becomes the new one whether or not
    // anything was drawn, so a chain of calls stays connected. Inside a path the start is the
    // path's own last point.
    QPointF a = ToDev(d, d->at.x(), d->at.y()), b = ToDev(d, x, y);
    if (d->inPath) {
        d->path.lineTo(b);
    } else if (QPainter* p = PainterOf(d)) {
        p->save();
        QPen pen = PenOf(d);
        p->setPen(pen);
        if (pen.widthF() <= 1.0) {
            // Pixel centres, as GDI's thin lines cover whole pixels.
            p->drawLine(a + QPointF(0.5, 0.5), b + QPointF(0.5, 0.5));
        } else {
            p->drawLine(a, b);
        }
        p->restore();
    }
    d->at = QPoint(x, y);
    return TRUE;
}
CPoint CDC::GetCurrentPosition() const {
    Dc* d = D(m_hDC);
    return d ? CPoint(d->at.x(), d->at.y()) : CPoint(0, 0);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    Dc* d = D(m_hDC);
    if (!d || !d->bitmap) return CLR_INVALID;
    QPointF pt = ToDev(d, x, y);
    // Floor and not a cast: a cast would turn -0.5 into 0 and hit the first column from outside
    // the picture. The same is done in GetPixel and PtVisible.
    int px = static_cast<int>(std::floor(pt.x())), py = static_cast<int>(std::floor(pt.y()));
    QImage& img = Pixels(d->bitmap);
    if (d->bitmap->flipped) py = img.height() - 1 - py;
    if (!img.valid(px, py)) return CLR_INVALID;
    // The painter is closed before the image is changed behind its back, and the next drawing call
    // opens a new one. Many calls that mix the two therefore reopen it each time.
    EndPainter(d);  // write straight into the bits
    img.setPixel(px, py, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    return c & 0xFFFFFF;
}
COLORREF CDC::GetPixel(int x, int y) const {
    Dc* d = D(m_hDC);
    if (!d || !d->bitmap) return CLR_INVALID;
    // Ending the painter makes sure that what was drawn so far is in the image that is read next.
    if (d->painter) d->painter->end(), d->painter.reset();  // see what was drawn
    QPointF pt = ToDev(d, x, y);
    int px = static_cast<int>(std::floor(pt.x())), py = static_cast<int>(std::floor(pt.y()));
    const QImage& img = Pixels(d->bitmap);
    if (d->bitmap->flipped) py = img.height() - 1 - py;
    if (!img.valid(px, py)) return CLR_INVALID;
    QRgb v = img.pixel(px, py);
    return RGB(qRed(v), qGreen(v), qBlue(v));
}

// ---- block transfers -------------------------------------------------------------
namespace {
// Maps the operations that combine a source with the destination. False leaves the mode unset, so
// callers must stop there. The operations without a source go through PatternOp.
bool RopMode(DWORD rop, QPainter::CompositionMode* mode) {
    switch (rop) {
    case SRCCOPY: *mode = QPainter::CompositionMode_Source; return true;
    case SRCPAINT: *mode = QPainter::RasterOp_SourceOrDestination; return true;
    case SRCAND: *mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCINVERT: *mode = QPainter::RasterOp_SourceXorDestination; return true;
    case SRCERASE: *mode = QPainter::RasterOp_SourceAndNotDestination; return true;
    case NOTSRCCOPY: *mode = QPainter::RasterOp_NotSource; return true;
    case NOTSRCERASE: *mode = QPainter::RasterOp_NotSourceAndNotDestination; return true;
    case MERGEPAINT: *mode = QPainter::RasterOp_NotSourceOrDestination; return true;
    default: return false;
    }
}
// Raster operations that use no source.
BOOL PatternOp(Dc* d, const QRect& r, DWORD rop) {
    QPainter* p = PainterOf(d);
    if (!p) return d->bitmap || d->printer ? TRUE : FALSE;
    p->save();
    switch (rop) {
    case BLACKNESS:
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->fillRect(r, Qt::black);
        break;
    case WHITENESS:
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->fillRect(r, Qt::white);
        break;
    // Exclusive-or with white turns each channel into its complement: 0x30 becomes 0xCF. Doing it
    // twice restores the picture.
    case DSTINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->fillRect(r, Qt::white);
        break;
    case PATCOPY:
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->fillRect(r, BrushOf(d));
        break;
    case PATINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->fillRect(r, BrushOf(d));
        break;
    default: p->restore(); return FALSE;
    }
    p->restore();
    return TRUE;
}
// The source image in the form the destination takes: a mask becomes the
// destination's text and background colours; a colour image drawn into a
// mask becomes white where it has the source's background colour.
QImage Converted(const Dc* dst, const Dc* src, const QImage& img, const QRect& part) {
    // A copy of the part, so the recolouring below does not touch the source bitmap. When both
    // sides are masks, or neither is, the copy comes back unchanged.
    QImage out = img.copy(part);
    if (src->bitmap->mono && !(dst->bitmap && dst->bitmap->mono)) {
        // In a mask, black takes the destination's text colour and anything else its background
        // colour. The colours are those of the destination context at the moment of the transfer,
        // so they have to be set beforehand.
        QRgb fg = C(dst->text).rgb(), bg = C(dst->bk).rgb();
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) line[x] = (line[x] & 0xFFFFFF) ? bg : fg;
        }
    } else if (dst->bitmap && dst->bitmap->mono && !src->bitmap->mono) {
        QRgb key = C(src->bk).rgb() & 0xFFFFFF;
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) line[x] = (line[x] & 0xFFFFFF) == key ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    return out;
}
// The core of BitBlt and StretchBlt. The destination comes in device pixels and the source in its
// context's logical units. Operations without a source are passed on first, so they work with a
// null source; then come the row order and mirroring, a direct row copy where possible, and the
// painter for the rest.
BOOL Blt(Dc* d, const QRect& dr, Dc* s, int xs, int ys, int ws, int hs, DWORD rop, bool mirrorX = false,
         bool mirrorY = false) {
    if (!d) return FALSE;
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT)
        return PatternOp(d, dr, rop);
    QPainter::CompositionMode mode;
    if (!RopMode(rop, &mode) || !s || !s->bitmap) return FALSE;
    QPainter* p = PainterOf(d);
    if (!p) return d->bitmap ? TRUE : FALSE;
    QRect sr = DevRectI(s, xs, ys, xs + ws, ys + hs);
    // A negative source size turns the picture round as a negative destination size does, so the
    // flag is toggled: negative on both sides gives an unmirrored copy.
    if (ws < 0) mirrorX = !mirrorX;
    if (hs < 0) mirrorY = !mirrorY;
    const QImage& simg = Pixels(s->bitmap);
    bool convert = s->bitmap->mono != (d->bitmap && d->bitmap->mono);
    bool flip = s->bitmap->flipped;
    // A bottom-up section's rows: the top of the picture is its last row.
    if (flip) sr = QRect(sr.left(), simg.height() - sr.top() - sr.height(), sr.width(), sr.height());
    if (s->painter && s != d) {
        // Flush what was drawn into the source before reading it.
        s->painter->end();
        s->painter.reset();
    }
    // A bottom-up source and a vertical mirroring cancel each other out. The destination's own row
    // order is not part of this, as its painter already carries that flip.
    const bool reverse = flip != mirrorY;  // the source's rows go in upside down
    // Copying rows in memory goes past the painter, so the case is limited to what needs nothing
    // from it: a plain copy of equal size, without clip, conversion or left-right mirroring,
    // between different contexts, with four-byte pixels and both rectangles fully inside their
    // pictures.
    if (d->bitmap && (reverse || d->bitmap->flipped) && !mirrorX && rop == SRCCOPY && !convert && s != d &&
        !d->clipped && dr.size() == sr.size() && simg.format() == QImage::Format_RGB32 &&
        d->bitmap->image.format() == QImage::Format_RGB32 && simg.rect().contains(sr) &&
        d->bitmap->image.rect().contains(dr)) {
        QImage& dimg = Pixels(d->bitmap);
        // A plain copy between row orders: the rows straight from one picture
        // into the other (the painter would take its slow transformed path).
        const size_t bytes = static_cast<size_t>(dr.width()) * 4;
        const int dh = dimg.height();
        for (int i = 0; i < dr.height(); ++i) {
            int from = reverse ? sr.top() + sr.height() - 1 - i : sr.top() + i;
            // In a bottom-up destination 10 rows high, a rectangle that starts at row 2 writes its
            // first row to 10 - 1 - 2 = 7 and goes upwards in memory from there.
            int to = d->bitmap->flipped ? dh - 1 - (dr.top() + i) : dr.top() + i;
            std::memcpy(dimg.scanLine(to) + dr.left() * 4, simg.constScanLine(from) + sr.left() * 4, bytes);
        }
        return TRUE;
    }
    p->save();
    if (!d->printer) p->setCompositionMode(mode);
    else if (rop != SRCCOPY) {
        p->restore();
        return FALSE;  // the printer takes copies only
    }
    if (reverse || mirrorX) {
        // Draw the source turned over within the destination rectangle.
        p->translate(mirrorX ? dr.left() * 2 + dr.width() : 0, reverse ? dr.top() * 2 + dr.height() : 0);
        p->scale(mirrorX ? -1 : 1, reverse ? -1 : 1);
    }
    if (d->stretchMode == HALFTONE) p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // When source and destination are the same picture, the part is copied out first, so
    // overlapping areas do not read pixels that were just written. A conversion yields a separate
    // image anyway.
    if (convert || s == d) {
        QImage part = convert ? Converted(d, s, simg, sr) : simg.copy(sr);
        p->drawImage(QRectF(dr), part, QRectF(part.rect()));
    } else if (dr.size() == sr.size()) {
        // Equal sizes take the call that does no scaling, so pixels are carried over one to one.
        p->drawImage(dr.topLeft(), simg, sr);
    } else {
        p->drawImage(QRectF(dr), simg, QRectF(sr));
    }
    p->restore();
    return TRUE;
}
}  // namespace

namespace {
// A destination of a negative width or height runs from its origin backwards,
// the origin's own pixel included: (x, w) = (7, -8) covers 0..7.
QRect MirroredRect(const Dc* d, int x, int y, int w, int h) {
    int x0 = x, x1 = x + w, y0 = y, y1 = y + h;
    if (w < 0) x0 = x + 1, x1 = x + w + 1;
    if (h < 0) y0 = y + 1, y1 = y + h + 1;
    return DevRectI(d, x0, y0, x1, y1);
}
}  // namespace

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    return PatternOp(d, DevRectI(d, x, y, x + w, y + h), rop);
}
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    return Blt(d, DevRectI(d, x, y, x + w, y + h), src ? D(src->m_hDC) : nullptr, xs, ys, w, h, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    // MirroredRect gives back an ordinary rectangle, which has lost the signs of w and h, so the
    // directions are handed on separately.
    return Blt(d, MirroredRect(d, x, y, w, h), src ? D(src->m_hDC) : nullptr, xs, ys, ws, hs, rop, w < 0, h < 0);
}
// Copies the source part over the destination and leaves out pixels of the key colour. The
// comparison is exact in red, green and blue and is made before any scaling, so close shades
// remain visible. Unlike the other transfers it returns FALSE when there is no surface.
BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT key) {
    Dc* d = D(m_hDC);
    Dc* s = src ? D(src->m_hDC) : nullptr;
    if (!d || !s || !s->bitmap) return FALSE;
    QPainter* p = PainterOf(d);
    if (!p) return FALSE;
    QImage part = Pixels(s->bitmap).copy(DevRectI(s, xs, ys, xs + ws, ys + hs));
    if (s->bitmap->flipped) part = part.mirrored(false, true);
    // The 32-bit format without alpha could not hold transparent pixels. After this change a pixel
    // set to 0 is fully transparent, and drawing with SourceOver skips it.
    part = part.convertToFormat(QImage::Format_ARGB32);
    QRgb k = C(key).rgb() & 0xFFFFFF;
    for (int yy = 0; yy < part.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(yy));
        for (int xx = 0; xx < part.width(); ++xx)
            if ((line[xx] & 0xFFFFFF) == k) line[xx] = 0;
    }
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QRectF(DevRectI(d, x, y, x + w, y + h)), part, QRectF(part.rect()));
    p->restore();
    return TRUE;
}

namespace {
// The bits of a DIB as a top-down image, or a null image for a header this
// does not read.
QImage DibImage(const void* bits, const BITMAPINFO* bmi) {
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return QImage();
    if (h.biCompression != BI_RGB) return QImage();
    if (h.biWidth > 32768 || h.biHeight > 32768 || h.biHeight < -32768) return QImage();
    int w = h.biWidth, hh = std::abs(h.biHeight), bpp = h.biBitCount;
    qsizetype stride = ((static_cast<qsizetype>(bpp) * w + 31) / 32) * 4;
    auto* src = static_cast<const uchar*>(bits);
    // The colour table starts right after the header, whose length is taken from the header itself
    // because longer versions exist.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uchar*>(bmi) + h.biSize);
    // A count of 0 stands for the full table of the depth, 16 entries at 4 bits for example.
    // Pixels that point past the count are painted black below, so entries beyond it are not read.
    int colours = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 256)) : bpp <= 8 ? 1 << bpp : 0;
    QImage img;
    switch (bpp) {
    case 32:
        // The fourth byte of a 32-bit DIB is not read: the pixels are opaque
        // whatever it holds (decoders often leave it 0).
        img = QImage(src, w, hh, stride, QImage::Format_RGB32).copy();
        for (int y = 0; y < hh; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) line[x] |= 0xFF000000u;
        }
        break;
    // The first image borrows the caller's bits, and the change of format makes one with its own
    // memory, so nothing refers to those bits after the return.
    case 24: img = QImage(src, w, hh, stride, QImage::Format_BGR888).convertToFormat(QImage::Format_RGB32); break;
    case 1:
    case 4:
    case 8: {
        img = QImage(w, hh, QImage::Format_RGB32);
        for (int y = 0; y < hh; ++y) {
            const uchar* line = src + stride * y;
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // Pixels are packed from the high end of each byte: at 4 bits, x = 0 is the upper
                // half and x = 1 the lower; at 1 bit, x = 0 is bit 7.
                int idx = bpp == 8   ? line[x]
                          : bpp == 4 ? (line[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF
                                     : (line[x / 8] >> (7 - (x & 7))) & 1;
                if (idx < colours) out[x] = qRgb(table[idx].rgbRed, table[idx].rgbGreen, table[idx].rgbBlue);
                else out[x] = qRgb(0, 0, 0);
            }
        }
        break;
    }
    default: return QImage();
    }
    if (h.biHeight > 0) img = img.mirrored(false, true);  // bottom-up rows
    return img;
}
}  // namespace

// Draws from a DIB in memory and returns the number of source rows used, or 0 on failure. For a
// bottom-up DIB the source row is turned to count from the top, as the image now does: with 100
// rows, ys = 0 and hs = 30 it starts at 70.
int CDC::StretchDIBits(int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                       const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    Dc* d = D(m_hDC);
    if (!d || !bits || !bmi || usage != DIB_RGB_COLORS) return 0;
    QImage img = DibImage(bits, bmi);
    if (img.isNull()) return 0;
    // The source origin of a bottom-up DIB is its lower left corner.
    if (bmi->bmiHeader.biHeight > 0) ys = img.height() - ys - hs;
    QPainter* p = PainterOf(d);
    if (!p) return 0;
    QPainter::CompositionMode mode;
    if (!RopMode(rop, &mode)) return 0;
    QRect dr = MirroredRect(d, x, y, w, h);
    // The direction changes when exactly one of the two sizes is negative; two negatives cancel.
    // The rectangles themselves are normalised, so the turning is left to the transform below.
    bool mx = (w < 0) != (ws < 0), my = (h < 0) != (hs < 0);
    QRectF src = QRectF(xs, ys, ws, hs).normalized();
    p->save();
    if (!d->printer) p->setCompositionMode(mode);
    // Printers and HALFTONE smooth the picture; the other modes pick pixels.
    p->setRenderHint(QPainter::SmoothPixmapTransform, d->printer || d->stretchMode == HALFTONE);
    if (mx || my) {
        p->translate(mx ? dr.left() * 2 + dr.width() : 0, my ? dr.top() * 2 + dr.height() : 0);
        p->scale(mx ? -1 : 1, my ? -1 : 1);
    }
    p->drawImage(QRectF(dr), img, src);
    p->restore();
    return std::abs(hs);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    Dc* d = D(m_hDC);
    QPixmap pm = zyv::ui::PixmapOf(icon);
    if (!d || pm.isNull()) return FALSE;
    if (QPainter* p = PainterOf(d)) {
        p->save();
        // Blending keeps the see-through parts of the icon from covering what lies beneath. The
        // icon is drawn in its own size, and the mapping affects its position alone.
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->drawPixmap(ToDev(d, x, y), pm);
        p->restore();
    }
    return TRUE;
}

// The background rectangle is painted first and on its own, so an opaque rectangle works with no
// text at all. Clipping is done by saving the state, narrowing the clip for one TextOut and
// restoring to the saved level.
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCTSTR s, UINT n, LPINT) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    if (rc && (options & ETO_OPAQUE))
        if (QPainter* p = PainterOf(d)) p->fillRect(DevRectI(d, rc->left, rc->top, rc->right, rc->bottom), C(d->bk));
    if (!s || n == 0) return TRUE;
    bool clip = rc && (options & ETO_CLIPPED);
    int saved = 0;
    if (clip) {
        saved = SaveDC();
        IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom);
    }
    BOOL ok = TextOut(x, y, s, static_cast<int>(n));
    if (clip) RestoreDC(saved);
    return ok;
}
BOOL CDC::PtVisible(int x, int y) const {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    QPointF p = ToDev(d, x, y);
    QPoint q(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    if (d->clipped && !d->clip.contains(q)) return FALSE;
    if (d->bitmap) return d->bitmap->image.rect().contains(q);
    if (d->printer) return QRect(0, 0, GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES)).contains(q);
    return FALSE;
}
BOOL CDC::RectVisible(LPCRECT rc) const {
    Dc* d = D(m_hDC);
    if (!d || !rc) return FALSE;
    QRect r = DevRectI(d, rc->left, rc->top, rc->right, rc->bottom);
    // The drawable area: the bitmap, the printer's printable area, or nothing. It is then cut down
    // by the clip. A rectangle that touches this area in part counts as visible.
    QRect area = d->bitmap    ? d->bitmap->image.rect()
                 : d->printer ? QRect(0, 0, GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES))
                              : QRect();
    if (d->clipped) area = area.intersected(d->clip);
    return area.intersects(r);
}
BOOL CDC::DrawEdge(LPRECT rc, UINT edge, UINT flags) {
    Dc* d = D(m_hDC);
    if (!d || !rc) return FALSE;
    // The button colours of the default scheme: highlight, light, shadow, dark shadow.
    const COLORREF hi = RGB(255, 255, 255), light = RGB(227, 227, 227), shadow = RGB(160, 160, 160),
                   dark = RGB(105, 105, 105);
    RECT r = *rc;
    // Draws one frame line on the sides asked for and then shrinks r on those sides, so the second
    // call lies just inside the first. Bottom and right are painted last and so own the corners
    // they share with top and left.
    auto ring = [&](COLORREF topLeft, COLORREF bottomRight) {
        if (flags & BF_TOP) FillSolidRect(r.left, r.top, r.right - r.left, 1, topLeft);
        if (flags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.bottom - r.top, topLeft);
        if (flags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.right - r.left, 1, bottomRight);
        if (flags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.bottom - r.top, bottomRight);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    COLORREF bk = d->bk;  // FillSolidRect sets the background colour; keep it
    // The outer ring comes first because each ring moves r inwards. Within a pair raised wins over
    // sunken if both bits are set.
    if (edge & BDR_RAISEDOUTER) ring(light, dark);
    else if (edge & BDR_SUNKENOUTER) ring(shadow, hi);
    if (edge & BDR_RAISEDINNER) ring(hi, shadow);
    else if (edge & BDR_SUNKENINNER) ring(dark, light);
    d->bk = bk;
    if (flags & BF_ADJUST) *rc = r;
    return TRUE;
}
// Draws a check box from filled rectangles alone. Other kinds of control return FALSE with nothing
// painted. The background colour is saved around the whole drawing, since the fills change it.
BOOL CDC::DrawFrameControl(LPRECT rc, UINT type, UINT state) {
    Dc* d = D(m_hDC);
    if (!d || !rc || type != DFC_BUTTON || (state & 0x1F) != DFCS_BUTTONCHECK) return FALSE;
    // A square of the smaller side, centred, as the system's check box.
    const int side = std::min(rc->right - rc->left, rc->bottom - rc->top);
    if (side <= 0) return TRUE;
    RECT box{rc->left + (rc->right - rc->left - side) / 2, rc->top + (rc->bottom - rc->top - side) / 2, 0, 0};
    box.right = box.left + side;
    box.bottom = box.top + side;
    COLORREF bk = d->bk;
    DrawEdge(&box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    const COLORREF inside = (state & (DFCS_INACTIVE | DFCS_PUSHED)) ? RGB(240, 240, 240) : RGB(255, 255, 255);
    FillSolidRect(&box, inside);
    if (state & DFCS_CHECKED) {
        const COLORREF tick = (state & DFCS_INACTIVE) ? RGB(160, 160, 160) : RGB(0, 0, 0);
        const int w = box.right - box.left, h = box.bottom - box.top;
        // Two strokes, three pixels thick: down to the lower third, then up to the right.
        for (int i = 0; i < w; ++i) {
            const int x = box.left + i;
            // Inside a 13-pixel box the sunken edge leaves 9 by 9. Columns 0 to 2 then start at
            // rows 3, 4 and 5, column 3 at row 6, and from there the stroke climbs to row 1 in
            // column 8.
            const int y = i < w / 3 ? box.top + h / 2 + i - 1 : box.top + h / 2 + w / 3 - (i - w / 3) - 1;
            for (int k = 0; k < 3; ++k)
                if (y + k >= box.top && y + k < box.bottom) FillSolidRect(x, y + k, 1, 1, tick);
        }
    }
    d->bk = bk;
    return TRUE;
}
int CDC::SetStretchBltMode(int mode) {
    Dc* d = D(m_hDC);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = d->stretchMode;
    d->stretchMode = mode;
    return old;
}
int CDC::GetStretchBltMode() const { return D(m_hDC) ? D(m_hDC)->stretchMode : 0; }

// ---- mapping ---------------------------------------------------------------------
int CDC::SetMapMode(int mode) {
    Dc* d = D(m_hDC);
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    int old = d->map.mode;
    d->map.mode = mode;
    // The fixed modes do not use extents, so these are set back to 1 and GetWindowExt and
    // GetViewportExt do not report values from an earlier mode. The origins are kept.
    if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
        d->map.wex = d->map.wey = d->map.vex = d->map.vey = 1;
    } else if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
        // The extents start as the previous mode's scale, as Windows keeps them.
        d->map.wex = d->map.wey = d->map.vex = d->map.vey = 1;
    }
    return old;
}
int CDC::GetMapMode() const { return D(m_hDC) ? D(m_hDC)->map.mode : 0; }
CPoint CDC::SetWindowOrg(int x, int y) {
    Dc* d = D(m_hDC);
    if (!d) return CPoint(0, 0);
    CPoint old(static_cast<int>(d->map.wox), static_cast<int>(d->map.woy));
    d->map.wox = x;
    d->map.woy = y;
    return old;
}
// A zero extent is refused because ToLog divides by the scale made from it. In the fixed modes the
// call changes nothing but still returns the present extents.
CSize CDC::SetWindowExt(int cx, int cy) {
    Dc* d = D(m_hDC);
    if (!d || cx == 0 || cy == 0) return CSize(0, 0);
    CSize old(static_cast<int>(d->map.wex), static_cast<int>(d->map.wey));
    if (d->map.mode == MM_ISOTROPIC || d->map.mode == MM_ANISOTROPIC) {  // fixed in the other modes
        d->map.wex = cx;
        d->map.wey = cy;
    }
    return old;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    Dc* d = D(m_hDC);
    if (!d) return CPoint(0, 0);
    CPoint old(static_cast<int>(d->map.vox), static_cast<int>(d->map.voy));
    d->map.vox = x;
    d->map.voy = y;
    return old;
}
CSize CDC::SetViewportExt(int cx, int cy) {
    Dc* d = D(m_hDC);
    if (!d || cx == 0 || cy == 0) return CSize(0, 0);
    CSize old(static_cast<int>(d->map.vex), static_cast<int>(d->map.vey));
    if (d->map.mode == MM_ISOTROPIC || d->map.mode == MM_ANISOTROPIC) {
        d->map.vex = cx;
        d->map.vey = cy;
    }
    return old;
}
CPoint CDC::GetWindowOrg() const {
    Dc* d = D(m_hDC);
    return d ? CPoint(static_cast<int>(d->map.wox), static_cast<int>(d->map.woy)) : CPoint(0, 0);
}
CSize CDC::GetWindowExt() const {
    Dc* d = D(m_hDC);
    return d ? CSize(static_cast<int>(d->map.wex), static_cast<int>(d->map.wey)) : CSize(0, 0);
}
CPoint CDC::GetViewportOrg() const {
    Dc* d = D(m_hDC);
    return d ? CPoint(static_cast<int>(d->map.vox), static_cast<int>(d->map.voy)) : CPoint(0, 0);
}
CSize CDC::GetViewportExt() const {
    Dc* d = D(m_hDC);
    return d ? CSize(static_cast<int>(d->map.vex), static_cast<int>(d->map.vey)) : CSize(0, 0);
}
void CDC::LPtoDP(LPPOINT pts, int n) const {
    Dc* d = D(m_hDC);
    if (!d || !pts) return;
    for (int i = 0; i < n; ++i) {
        QPointF q = ToDev(d, pts[i].x, pts[i].y);
        pts[i].x = static_cast<LONG>(std::lround(q.x()));
        pts[i].y = static_cast<LONG>(std::lround(q.y()));
    }
}
// A RECT is four LONGs in the order left, top, right, bottom, so it can be handled as two points.
// The corners are not swapped afterwards: in modes whose y axis points up, top may end up below
// bottom.
void CDC::LPtoDP(LPRECT rc) const { LPtoDP(reinterpret_cast<LPPOINT>(rc), 2); }
void CDC::DPtoLP(LPPOINT pts, int n) const {
    Dc* d = D(m_hDC);
    if (!d || !pts) return;
    for (int i = 0; i < n; ++i) {
        QPointF q = ToLog(d, pts[i].x, pts[i].y);
        pts[i].x = static_cast<LONG>(std::lround(q.x()));
        pts[i].y = static_cast<LONG>(std::lround(q.y()));
    }
}
void CDC::DPtoLP(LPRECT rc) const { DPtoLP(reinterpret_cast<LPPOINT>(rc), 2); }

// Pushes a copy of the state and returns the new depth, counted from 1, which RestoreDC accepts as
// the level to go back to.
int CDC::SaveDC() {
    Dc* d = D(m_hDC);
    if (!d) return 0;
    d->saved.push_back(
        DcState{d->font, d->brush, d->pen, d->text, d->bk, d->bkMode, d->align, d->at, d->map, d->clipped, d->clip});
    return static_cast<int>(d->saved.size());
}
BOOL CDC::RestoreDC(int n) {
    Dc* d = D(m_hDC);
    if (!d || d->saved.empty()) return FALSE;
    // Positive numbers name a level and negative ones count back from the newest: with three saved
    // states, -1 and 3 both give index 2. Going back too far wraps to a huge unsigned value, which
    // the range test on the next line rejects.
    size_t k = n < 0 ? d->saved.size() + n : static_cast<size_t>(n) - 1;
    if (n == 0 || k >= d->saved.size()) return FALSE;
    const DcState s = d->saved[k];
    // The restored level and all those above it are dropped, so a level can be used once. The
    // state was copied out before this, since the resize destroys it.
    d->saved.resize(k);
    d->font = s.font;
    d->brush = s.brush;
    d->pen = s.pen;
    d->text = s.text;
    d->bk = s.bk;
    d->bkMode = s.bkMode;
    d->align = s.align;
    d->at = s.at;
    d->map = s.map;
    d->clipped = s.clipped;
    d->clip = s.clip;
    // The open painter does not know about the fields just changed. Pen, font and colours are set
    // anew for each drawing, but the clip stays in the painter and has to be renewed.
    ApplyClip(d);
    return TRUE;
}
#define NULLREGION 1
#define SIMPLEREGION 2
// A clip can be made smaller here but not larger; SelectClipRgn with null or RestoreDC widens it
// again. An empty result is still a clip and lets nothing through.
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    Dc* d = D(m_hDC);
    if (!d) return 0;
    QRect r = DevRectI(d, x1, y1, x2, y2);
    d->clip = d->clipped ? d->clip.intersected(r) : r;
    d->clipped = true;
    ApplyClip(d);
    return d->clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}
int CDC::SelectClipRgn(void* rgn) {
    Dc* d = D(m_hDC);
    if (!d || rgn) return 0;
    d->clipped = false;
    ApplyClip(d);
    return SIMPLEREGION;
}
BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const {
    Dc* d = D(m_hDC);
    if (!d || !tm || !EnsureApp()) return FALSE;
    QFontMetricsF fm = MetricsOf(d);
    double ky = d->map.mode == MM_TEXT ? 1 : AbsSY(d), kx = d->map.mode == MM_TEXT ? 1 : AbsSX(d);
    *tm = TEXTMETRIC{};
    tm->tmAscent = static_cast<LONG>(std::lround(fm.ascent() / ky));
    tm->tmDescent = static_cast<LONG>(std::lround(fm.descent() / ky));
    // Added up from the rounded parts and not rounded on its own, so that height equals ascent
    // plus descent exactly, which programs count on when they place lines.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading =
        std::max<LONG>(0, tm->tmHeight - static_cast<LONG>(std::lround(FontOf(d).pixelSize() / ky)));
    tm->tmExternalLeading = static_cast<LONG>(std::lround(std::max(0.0, fm.leading()) / ky));
    tm->tmAveCharWidth = static_cast<LONG>(std::lround(fm.averageCharWidth() / kx));
    tm->tmMaxCharWidth = static_cast<LONG>(std::lround(fm.maxWidth() / kx));
    tm->tmWeight = d->font ? (d->font->lf.lfWeight ? d->font->lf.lfWeight : FW_NORMAL) : FW_NORMAL;
    tm->tmItalic = d->font ? d->font->lf.lfItalic : 0;
    tm->tmUnderlined = d->font ? d->font->lf.lfUnderline : 0;
    tm->tmStruckOut = d->font ? d->font->lf.lfStrikeOut : 0;
    tm->tmFirstChar = ' ';
    tm->tmLastChar = '~';
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmCharSet = d->font ? d->font->lf.lfCharSet : DEFAULT_CHARSET;
    return TRUE;
}
int CDC::SetTextAlign(UINT f) {
    Dc* d = D(m_hDC);
    if (!d) return static_cast<int>(0xFFFFFFFF);
    UINT old = d->align;
    d->align = f;
    return static_cast<int>(old);
}

// ---- printing ----------------------------------------------------------------------
namespace {
// Fields take effect when their bit in dmFields says they were filled in, so a partly filled
// device mode leaves the printer's other settings alone.
void ApplyDevMode(QPrinter* pr, const DEVMODE* dm) {
    if (dm && (dm->dmFields & 0x100u) && dm->dmCopies > 0) pr->setCopyCount(dm->dmCopies);  // DM_COPIES
    if (!dm || !(dm->dmFields & DM_ORIENTATION)) return;
    if (dm->dmOrientation == DMORIENT_LANDSCAPE) pr->setPageOrientation(QPageLayout::Landscape);
    else if (dm->dmOrientation == DMORIENT_PORTRAIT) pr->setPageOrientation(QPageLayout::Portrait);
}
// A printer object that writes a file. At 600 dpi with no margins, a Letter page of 8.5 by 11
// inches measures 5100 by 6600 pixels, which GetDeviceCaps then reports.
std::unique_ptr<QPrinter> PdfPrinter(const char* file) {
    auto pr = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pr->setOutputFormat(QPrinter::PdfFormat);
    pr->setResolution(600);
    pr->setPageSize(QPageSize(QPageSize::Letter));
    pr->setFullPage(true);  // a file has no unprintable margins
    pr->setPageMargins(QMarginsF(0, 0, 0, 0));
    pr->setOutputFileName(QString::fromUtf8(file));
    return pr;
}
}  // namespace

// Picks the printer named in the device mode, else the system's default, else the PDF file named
// in the environment. A name that is not known does not fail: the default printer stays in place.
// The context is ready for StartDoc, but nothing has been sent yet.
BOOL CDC::CreatePrinterDC(const DEVMODE* dm) {
    if (m_hDC || !EnsureApp()) return FALSE;
    std::unique_ptr<QPrinter> pr;
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    const char* pdf = std::getenv("ZYV_PRINT_TO_PDF");
    // A device mode that names a printer (a print dialog's choice) takes that
    // printer; "PDF" is the file ZYV_PRINT_TO_PDF names.
    if (dm && dm->dmDeviceName[0]) {
        // The name field has a fixed length and may be filled without a terminator, so the read
        // stops at its end.
        const QString name = QString::fromUtf8(dm->dmDeviceName, int(strnlen(dm->dmDeviceName, CCHDEVICENAME)));
        QPrinterInfo named = QPrinterInfo::printerInfo(name);
        if (!named.isNull()) {
            info = named;
        } else if (name == QLatin1String("PDF") && pdf && *pdf) {
            // An empty printer info sends the choice below to the PDF branch, even though a
            // default printer may exist.
            info = QPrinterInfo();
        }
    }
    if (!info.isNull()) {
        pr = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        pr->setResolution(600);
    } else if (pdf && *pdf) {
        pr = PdfPrinter(pdf);
    } else {
        return FALSE;  // no printer configured
    }
    ApplyDevMode(pr.get(), dm);
    auto* d = new Dc;
    d->printer = std::move(pr);
    m_hDC = m_hAttribDC = reinterpret_cast<HDC>(d);
    m_owned = true;
    return TRUE;
}
namespace {
// One device mode for the whole process, handed out by pointer. Changes made through that pointer
// are still there on the next call, apart from the device name, which AfxGetPrinterDeviceDefaults
// writes again on success.
DEVMODE* AppDevMode() {
    static DEVMODE dm = [] {
        DEVMODE d{};
        d.dmFields = DM_ORIENTATION;
        d.dmOrientation = DMORIENT_PORTRAIT;
        d.dmCopies = 1;
        return d;
    }();
    return &dm;
}
}  // namespace

BOOL AfxGetPrinterDeviceDefaults(PRINTDLG* pd) {
    if (!pd || !EnsureApp()) return FALSE;
    QString name = QPrinterInfo::defaultPrinterName();
    DEVMODE* dm = AppDevMode();
    if (!name.isEmpty()) {
        QByteArray n = name.toUtf8();
        std::memset(dm->dmDeviceName, 0, sizeof dm->dmDeviceName);
        // The cut leaves room for a terminator, which the clearing just before has already put
        // there, and does not split a multi-byte character.
        std::memcpy(dm->dmDeviceName, n.constData(), CutAt(n.toStdString(), CCHDEVICENAME - 1));
    } else if (const char* f = std::getenv("ZYV_PRINT_TO_PDF"); f && *f) {
        std::strcpy(dm->dmDeviceName, "PDF");
    } else {
        return FALSE;
    }
    pd->hDevMode = dm;
    return TRUE;
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pd) { return AfxGetPrinterDeviceDefaults(pd); }
BOOL CWinApp::CreatePrinterDC(CDC& dc) { return dc.CreateDefaultPrinterDC(); }

BOOL CDC::CreateDefaultPrinterDC() {
    PRINTDLG pd{};
    if (!AfxGetPrinterDeviceDefaults(&pd)) return FALSE;
    return CreatePrinterDC(pd.hDevMode);
}

BOOL CDC::CreatePdfDC(LPCTSTR file, const DEVMODE* dm) {
    if (m_hDC || !file || !*file || !EnsureApp()) return FALSE;
    auto* d = new Dc;
    d->printer = PdfPrinter(file);
    ApplyDevMode(d->printer.get(), dm);
    m_hDC = m_hAttribDC = reinterpret_cast<HDC>(d);
    m_owned = true;
    return TRUE;
}
BOOL CDC::IsPrinting() const {
    Dc* d = D(m_hDC);
    return d && d->printer && d->docStarted;
}
// Marks the document as started and sets its name and, if given, an output file. The painter is
// not opened until the first StartPage, so page settings can still be changed through ResetDC in
// between. A second start before EndDoc gives -1.
int CDC::StartDoc(DOCINFO* di) {
    Dc* d = D(m_hDC);
    if (!d || !d->printer || d->docStarted) return -1;
    if (di && di->lpszDocName) d->printer->setDocName(QString::fromUtf8(di->lpszDocName));
    if (di && di->lpszOutput && *di->lpszOutput) {
        d->printer->setOutputFormat(QPrinter::PdfFormat);
        d->printer->setOutputFileName(QString::fromUtf8(di->lpszOutput));
    }
    d->docStarted = true;
    d->pages = 0;
    return 1;
}
int CDC::StartDoc(LPCTSTR name) {
    DOCINFO di{sizeof(DOCINFO), name, nullptr, nullptr, 0};
    return StartDoc(&di);
}
int CDC::StartPage() {
    Dc* d = D(m_hDC);
    if (!d || !d->printer || !d->docStarted || d->pageOpen) return 0;
    // The first page comes with opening the painter; a new page asked for here would leave an
    // empty sheet in front. Later pages are requested at their start and not in EndPage, so there
    // is none at the end either.
    if (d->pages == 0) {
        d->painter = std::make_unique<QPainter>();
        if (!d->painter->begin(d->printer.get())) {
            d->painter.reset();
            return 0;
        }
        d->painter->setRenderHint(QPainter::TextAntialiasing, true);
    } else if (!d->printer->newPage()) {
        return 0;
    }
    // Renewed for each page, because the clip belongs to the context and may have changed while no
    // page was open.
    ApplyClip(d);
    d->pageOpen = true;
    ++d->pages;
    return 1;
}
int CDC::EndPage() {
    Dc* d = D(m_hDC);
    if (!d || !d->pageOpen) return 0;
    // Closing a page shuts the gate in PainterOf, so drawing between pages is dropped. The painter
    // itself stays open for the rest of the document.
    d->pageOpen = false;
    return 1;
}
int CDC::EndDoc() {
    Dc* d = D(m_hDC);
    if (!d || !d->printer || !d->docStarted) return -1;
    d->pageOpen = false;
    d->docStarted = false;
    // Success is judged by ending the painter, when the output is completed. A document without a
    // single page has no painter and counts as successful.
    bool ok = true;
    if (d->painter) ok = d->painter->end();
    d->painter.reset();
    return ok ? 1 : -1;
}
int CDC::AbortDoc() {
    Dc* d = D(m_hDC);
    if (!d || !d->printer || !d->docStarted) return -1;
    d->printer->abort();
    if (d->painter) d->painter->end();
    d->painter.reset();
    d->pageOpen = d->docStarted = false;
    return 1;
}
// Accepted between pages and before the first one; while a page is open it is refused, since the
// layout of a page under way cannot change.
BOOL CDC::ResetDC(const DEVMODE* dm) {
    Dc* d = D(m_hDC);
    if (!d || !d->printer || !dm || d->pageOpen) return FALSE;
    ApplyDevMode(d->printer.get(), dm);
    return TRUE;
}
int CDC::Escape(int esc, int n, LPCSTR in, void*) {
    Dc* d = D(m_hDC);
    if (!d) return 0;
    // The input is four 32-bit numbers: left, top, width and height, so 16 bytes are required. The
    // values 10, 20, 100, 50 are kept as the rectangle 10, 20, 110, 70. They are copied out
    // because the byte pointer may not be aligned for them.
    if (esc == SET_BOUNDS && in && n >= 16) {
        int32_t v[4];
        std::memcpy(v, in, sizeof v);
        d->bounds = RECT{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        return 1;
    }
    return 0;
}
RECT CDC::LastBounds() const {
    Dc* d = D(m_hDC);
    return d ? d->bounds : RECT{};
}

// Starts recording and drops any earlier path. Until EndPath, shapes, lines and text that support
// it add to the path and paint nothing. Winding fill keeps overlapping parts of glyphs solid.
BOOL CDC::BeginPath() {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    d->path = QPainterPath();
    d->path.setFillRule(Qt::WindingFill);
    d->inPath = true;
    return TRUE;
}
BOOL CDC::EndPath() {
    Dc* d = D(m_hDC);
    if (!d || !d->inPath) return FALSE;
    d->inPath = false;
    return TRUE;
}
namespace {
// Draws the finished path; while it is still being recorded the call fails. The fill comes first
// so that the outline lies on top of it. The path is dropped even when there was no surface to
// draw on.
BOOL UsePath(Dc* d, bool stroke, bool fill) {
    if (!d || d->inPath) return FALSE;
    if (QPainter* p = PainterOf(d)) {
        p->save();
        if (fill) p->fillPath(d->path, BrushOf(d));
        if (stroke) p->strokePath(d->path, PenOf(d));
        p->restore();
    }
    d->path = QPainterPath();  // a path is used once
    return TRUE;
}
}  // namespace
BOOL CDC::StrokeAndFillPath() { return UsePath(D(m_hDC), true, true); }
BOOL CDC::StrokePath() { return UsePath(D(m_hDC), true, false); }
BOOL CDC::FillPath() { return UsePath(D(m_hDC), false, true); }

// ---- for the picture library ----------------------------------------------------------

QImage zyv::gdi::BitmapImage(HBITMAP h) {
    Obj* o = O(reinterpret_cast<HGDIOBJ>(h));
    if (!o) o = ShadowOf(reinterpret_cast<HGDIOBJ>(h), false);  // a loaded bitmap drawn into
    if (!o || o->kind != ObjKind::Bitmap) {
        QPixmap pm = zyv::ui::PixmapOf(h);  // a resource bitmap
        return pm.isNull() ? QImage() : pm.toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage img = Pixels(o).convertToFormat(QImage::Format_RGB32);
    return o->flipped ? img.mirrored(false, true) : img;
}
HBITMAP zyv::gdi::BitmapFromImage(const QImage& image) {
    if (image.isNull() || image.width() > 16384 || image.height() > 16384) return nullptr;
    auto* o = new Obj(ObjKind::Bitmap);
    o->image = image.convertToFormat(QImage::Format_RGB32);
    return reinterpret_cast<HBITMAP>(o);
}
// Sets the mask flag without changing pixels, so the image should hold pure black and white.
// Converted, for one, takes any pixel that is not black for background.
HBITMAP zyv::gdi::MaskFromImage(const QImage& image) {
    HBITMAP h = BitmapFromImage(image);
    if (Obj* o = O(reinterpret_cast<HGDIOBJ>(h))) o->mono = true;
    return h;
}
HBITMAP zyv::gdi::BitmapOfColour(const QSize& size, const QColor& colour) {
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) return nullptr;
    auto* o = new Obj(ObjKind::Bitmap);
    o->image = QImage(size, QImage::Format_RGB32);
    if (o->image.isNull()) {
        delete o;
        return nullptr;
    }
    o->fill = colour.rgb();
    o->unfilled = true;
    return reinterpret_cast<HBITMAP>(o);
}
// Lends the context's own painter, which the context goes on using. A caller has to restore the
// state it changes and must not end it.
QPainter* zyv::gdi::PainterOfDc(HDC hdc) { return PainterOf(D(hdc)); }
bool zyv::gdi::FontOfHandle(HFONT h, QFont* font) {
    const Obj* o = O(reinterpret_cast<HGDIOBJ>(h));
    if (!o || o->kind != ObjKind::Font || !font) return false;
    *font = o->font;
    return true;
}
QRect zyv::gdi::DeviceRect(HDC hdc, int l, int t, int r, int b) {
    Dc* d = D(hdc);
    return d ? DevRectI(d, l, t, r, b) : QRect();
}

// Two uses in one function: with a null buffer it describes the bitmap in the header, and with a
// buffer it writes rows in the layout that header asks for. The usual sequence is the first call,
// then an allocation of biSizeImage bytes, then the second call.
int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, void* out, BITMAPINFO* bmi, UINT usage) {
    if (!bmi || usage != DIB_RGB_COLORS) return 0;
    QImage img = zyv::gdi::BitmapImage(hbm);
    if (img.isNull()) return 0;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (!out) {
        // Fill in the header the bitmap has.
        h.biWidth = img.width();
        h.biHeight = img.height();
        h.biPlanes = 1;
        if (h.biBitCount != 24 && h.biBitCount != 32) h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((h.biBitCount * img.width() + 31) / 32) * 4 * img.height());
        return 1;
    }
    // There is no scaling or change of depth beyond 24 and 32 bits, so the header must match the
    // bitmap's size. Only the sign of the height is free, and it chooses the row order.
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth != img.width() ||
        std::abs(h.biHeight) != img.height() || h.biPlanes != 1)
        return 0;
    int hh = img.height();
    if (start >= static_cast<UINT>(hh)) return 0;
    // Limits the request to rows that exist: with 10 rows, start 8 and 5 lines asked for, 2 are
    // written and returned. The test before it keeps the subtraction from wrapping.
    lines = std::min<UINT>(lines, static_cast<UINT>(hh) - start);
    size_t stride = static_cast<size_t>(((h.biBitCount * img.width() + 31) / 32) * 4);
    auto* dst = static_cast<uchar*>(out);
    bool bottomUp = h.biHeight > 0;
    for (UINT k = 0; k < lines; ++k) {
        // Line numbers count from the bottom of a bottom-up DIB.
        UINT line = start + k;
        int y = bottomUp ? hh - 1 - static_cast<int>(line) : static_cast<int>(line);
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // Output rows are counted from the start of the buffer, not from start, so a caller
        // fetching a band needs room for that band alone. The padding at the end of a 24-bit row
        // is not written.
        uchar* row = dst + stride * k;
        for (int x = 0; x < img.width(); ++x) {
            if (h.biBitCount == 32) {
                row[x * 4] = static_cast<uchar>(qBlue(src[x]));
                row[x * 4 + 1] = static_cast<uchar>(qGreen(src[x]));
                row[x * 4 + 2] = static_cast<uchar>(qRed(src[x]));
                row[x * 4 + 3] = 0;
            } else {
                row[x * 3] = static_cast<uchar>(qBlue(src[x]));
                row[x * 3 + 1] = static_cast<uchar>(qGreen(src[x]));
                row[x * 3 + 2] = static_cast<uchar>(qRed(src[x]));
            }
        }
    }
    return static_cast<int>(lines);
}

// Checks that the headers, colour table and pixel data of a bitmap file fit into n bytes before a
// decoder sees it. The order of the tests matters: each read of a field relies on an earlier one
// having shown that those bytes exist. On failure, why receives a fixed text if it is not null.
bool zyv::gdi::CheckBmp(const uchar* p, size_t n, const char** why) {
    auto fail = [&](const char* w) {
        if (why) *why = w;
        return false;
    };
    // File numbers have their low byte first and may lie at odd places, so they are put together
    // byte by byte. Neither helper checks the range.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(p[at] | (p[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (n < 14 + 12) return fail("shorter than its headers");
    if (u16(0) != 0x4D42) return fail("not a bitmap file");
    uint32_t off = u32(10), hsize = u32(14);
    if (hsize != 12 && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 108 && hsize != 124)
        return fail("unknown header size");
    if (14 + static_cast<uint64_t>(hsize) > n) return fail("header past the end of the file");
    // Wider than the file's 32-bit fields, so that negating the height and the products further
    // down cannot overflow.
    int64_t w, h;
    uint32_t bpp, comp = 0, used = 0, image = 0;
    // The oldest header has 16-bit sizes and no fields for compression or colour count, so those
    // keep their zeros: uncompressed, with a full table.
    if (hsize == 12) {
        w = u16(18);
        h = static_cast<int16_t>(u16(20));
        bpp = u16(24);
    } else {
        w = static_cast<int32_t>(u32(18));
        h = static_cast<int32_t>(u32(22));
        bpp = u16(28);
        comp = u32(30);
        image = u32(34);
        used = u32(46);
    }
    if (w <= 0 || h == 0 || w > 32768 || h > 32768 || h < -32768) return fail("bad size");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail("bad bit count");
    // A count of 0 means a full table for depths up to 8 bits and none above. An 8-bit file then
    // has 256 entries.
    uint64_t colours = used ? used : bpp <= 8 ? (1u << bpp) : 0;
    if (bpp <= 8 && colours > (1u << bpp)) return fail("colour table too long");
    // Entries take 3 bytes with the oldest header and 4 otherwise, and a 40-byte header with bit
    // fields is followed by 12 bytes of masks. For a 40-byte header with 256 colours the pixels
    // cannot start before 14 + 40 + 1024 = 1078.
    uint64_t table = colours * (hsize == 12 ? 3 : 4) + (comp == BI_BITFIELDS && hsize == 40 ? 12 : 0);
    if (off < 14 + hsize + table || off > n) return fail("bits offset outside the file");
    uint64_t rows = static_cast<uint64_t>(h < 0 ? -h : h);
    // Uncompressed sizes follow from the dimensions: 3 by 2 pixels at 24 bits need 12 bytes a row,
    // so 24. For compressed data the size cannot be worked out from them, so the header's own
    // figure is used, and at least one byte must be there.
    uint64_t need = comp == BI_RGB || comp == BI_BITFIELDS ? ((bpp * static_cast<uint64_t>(w) + 31) / 32) * 4 * rows
                                                           : std::max<uint64_t>(image, 1);
    if (off + need > n) return fail("bits past the end of the file");
    return true;
}
