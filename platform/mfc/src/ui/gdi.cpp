// Device contexts and drawing objects over the toolkit's painter.
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "ui/ui.h"

using namespace zyv::ui;

namespace {

enum class ObjKind { Font, Brush, Pen, Bitmap };

// Every object handle points at one of these.
struct Obj {
    explicit Obj(ObjKind k) : kind(k) {}
    uint32_t magic = 0x5A474449;   // "ZGDI"; the resource bitmaps carry another
    ObjKind kind;
    LOGFONT lf{};
    QFont font;
    COLORREF color = 0;
    int penStyle = PS_SOLID;
    int penWidth = 1;
    QImage image;
    bool selected = false;   // a bitmap is in one context at a time
    bool stock = false;      // a context's first font, pen and brush: never deleted
};

Obj* StockFont() {
    static Obj* f = [] {
        auto* o = new Obj(ObjKind::Font);
        o->stock = true;
        o->font = DialogFont("MS Sans Serif", 8);
        o->lf.lfHeight = -o->font.pixelSize();
        if (o->lf.lfHeight == 0) o->lf.lfHeight = -11;
        o->lf.lfWeight = FW_NORMAL;
        std::strcpy(o->lf.lfFaceName, "MS Sans Serif");
        return o;
    }();
    return f;
}
const Obj& DefaultFont() { return *StockFont(); }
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

struct Dc {
    Obj* font = StockFont();
    Obj* brush = StockBrush();
    Obj* pen = StockPen();
    Obj* bitmap = nullptr;
    std::unique_ptr<QPainter> painter;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    QPoint at;
    bool inPath = false;
    QPainterPath path;
};

Obj* O(HGDIOBJ h) {
    auto* o = reinterpret_cast<Obj*>(h);
    return o && o->magic == 0x5A474449 ? o : nullptr;
}
Dc* D(HDC h) { return reinterpret_cast<Dc*>(h); }
QColor C(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QFont FontOf(const Dc* d) { return d && d->font ? d->font->font : DefaultFont().font; }

QPainter* PainterOf(Dc* d) {
    if (!d || !d->bitmap) return nullptr;
    if (!d->painter) {
        d->painter = std::make_unique<QPainter>(&d->bitmap->image);
        d->painter->setRenderHint(QPainter::Antialiasing, true);
        d->painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return d->painter.get();
}
void EndPainter(Dc* d) {
    if (d && d->painter) {
        d->painter->end();
        d->painter.reset();
    }
}

int Flags(UINT f) {
    int a = 0;
    a |= (f & DT_CENTER) ? Qt::AlignHCenter : (f & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (f & DT_SINGLELINE) a |= (f & DT_VCENTER) ? Qt::AlignVCenter : (f & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else a |= Qt::AlignTop;
    if (f & DT_WORDBREAK) a |= Qt::TextWordWrap;
    if (f & DT_SINGLELINE) a |= Qt::TextSingleLine;
    if (f & DT_EXPANDTABS) a |= Qt::TextExpandTabs;
    if (!(f & DT_NOPREFIX)) a |= Qt::TextShowMnemonic;
    return a;
}

// The width of a text in a font, in pixels.
int Width(const QFont& f, const std::string& s) {
    return QFontMetrics(f).horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

// Cuts a UTF-8 text to at most n bytes at a character boundary.
size_t CutAt(const std::string& s, size_t n) {
    n = std::min(n, s.size());
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// "c:\folder\...\name": keeps as much of the front as fits, then the name;
// when even "...\name" is too wide, the front of the name and "...".
std::string CompactToWidth(const QFont& f, const std::string& path, int dx) {
    if (Width(f, path) <= dx) return path;
    size_t sep = path.find_last_of("\\/");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    std::string tail = sep == std::string::npos ? std::string() : path.substr(sep);
    if (!tail.empty()) {
        for (size_t k = CutAt(path, sep); ; k = CutAt(path, k - 1)) {
            std::string t = path.substr(0, k) + "..." + tail;
            if (Width(f, t) <= dx) return t;
            if (k == 0) break;
        }
    }
    for (size_t k = CutAt(name, name.size()); ; k = CutAt(name, k - 1)) {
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
    o->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(o);
}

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
    o->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    QFont f(QString::fromUtf8(zyv::MappedFontFace(o->lf.lfFaceName[0] ? o->lf.lfFaceName : "MS Sans Serif")));
    LONG h = lf->lfHeight;
    // A positive height is the cell (ascent and descent with the internal
    // leading); the toolkit's pixel size is the character height.
    int px = h < 0 ? -h : h > 0 ? std::max(1, static_cast<int>(h * 0.85 + 0.5)) : 11;
    f.setPixelSize(std::max(px, 1));
    f.setWeight(lf->lfWeight >= FW_BOLD ? QFont::Bold : lf->lfWeight > 0 && lf->lfWeight < FW_NORMAL ? QFont::Light
                                                                                                       : QFont::Normal);
    f.setItalic(lf->lfItalic != 0);
    f.setUnderline(lf->lfUnderline != 0);
    f.setStrikeOut(lf->lfStrikeOut != 0);
    o->font = f;
    return reinterpret_cast<HFONT>(o);
}

BOOL DeleteObject(HGDIOBJ h) {
    Obj* o = O(h);
    if (!o) return zyv::ui::DeleteImageObject(h);
    if (o->selected || o->stock) return FALSE;   // a selected bitmap stays until it is selected out
    o->magic = 0;
    delete o;
    return TRUE;
}

int GetObject(HGDIOBJ h, int cb, void* out) {
    Obj* o = O(h);
    if (!o || o->kind != ObjKind::Font || !out || cb < static_cast<int>(sizeof(LOGFONT))) return 0;
    std::memcpy(out, &o->lf, sizeof(LOGFONT));
    return sizeof(LOGFONT);
}

COLORREF BrushColor(HBRUSH b) {
    Obj* o = O(reinterpret_cast<HGDIOBJ>(b));
    return o && o->kind == ObjKind::Brush ? o->color : CLR_INVALID;
}

BOOL PathCompactPathA(HDC hDC, LPSTR path, UINT dx) {
    if (!path || !EnsureApp()) return FALSE;
    std::string r = CompactToWidth(FontOf(D(hDC)), path, static_cast<int>(std::min<UINT>(dx, 1u << 30)));
    std::memcpy(path, r.c_str(), r.size() + 1);   // never longer than the path
    return TRUE;
}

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
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return FALSE;
    DeleteObject();
    auto* o = new Obj(ObjKind::Bitmap);
    o->image = QImage(w, h, QImage::Format_RGB32);
    o->image.fill(Qt::black);   // as a new screen-compatible bitmap
    m_hObject = reinterpret_cast<HGDIOBJ>(o);
    return TRUE;
}
COLORREF CBitmap::GetPixel(int x, int y) const {
    Obj* o = O(m_hObject);
    if (!o || o->kind != ObjKind::Bitmap || !o->image.valid(x, y)) return CLR_INVALID;
    QRgb p = o->image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}
BOOL CBitmap::SavePng(LPCTSTR path) const {
    Obj* o = O(m_hObject);
    if (!o || o->kind != ObjKind::Bitmap || !path) return FALSE;
    return o->image.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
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

// ---- CDC -----------------------------------------------------------------------------

CDC::~CDC() {
    if (m_owned) DeleteDC();
}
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
HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_hDC || !EnsureApp()) return FALSE;
    m_hDC = m_hAttribDC = reinterpret_cast<HDC>(new Dc);
    m_owned = true;
    return TRUE;
}
BOOL CDC::DeleteDC() {
    Dc* d = D(m_hDC);
    if (!d || !m_owned) return FALSE;
    EndPainter(d);
    if (d->bitmap) d->bitmap->selected = false;
    delete d;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return TRUE;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ h) {
    Dc* d = D(m_hDC);
    Obj* o = O(h);
    if (!d || !o) return nullptr;
    Obj** slot = nullptr;
    switch (o->kind) {
    case ObjKind::Font: slot = &d->font; break;
    case ObjKind::Brush: slot = &d->brush; break;
    case ObjKind::Pen: slot = &d->pen; break;
    case ObjKind::Bitmap:
        if (o->selected && o != d->bitmap) return nullptr;   // in another context
        EndPainter(d);
        slot = &d->bitmap;
        break;
    }
    Obj* old = *slot;
    if (o->kind == ObjKind::Bitmap) {
        if (old) old->selected = false;
        o->selected = true;
    }
    *slot = o;
    return reinterpret_cast<HGDIOBJ>(old);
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
int CDC::GetDeviceCaps(int index) const {
    Dc* d = D(m_hDC);
    switch (index) {
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case HORZRES: return d && d->bitmap ? d->bitmap->image.width() : 1;
    case VERTRES: return d && d->bitmap ? d->bitmap->image.height() : 1;
    default: return 0;
    }
}

CSize CDC::GetTextExtent(LPCTSTR s, int n) const {
    if (!s || !EnsureApp()) return CSize(0, 0);
    if (n < 0) n = static_cast<int>(std::strlen(s));
    QFontMetrics fm(FontOf(D(m_hDC)));
    return CSize(fm.horizontalAdvance(QString::fromUtf8(s, n)), fm.height());
}
CSize CDC::GetTextExtent(const CString& s) const { return GetTextExtent(s.GetString(), s.GetLength()); }

int CDC::DrawText(LPCTSTR s, int n, LPRECT rc, UINT fmt) {
    Dc* d = D(m_hDC);
    if (!d || !s || !rc) return 0;
    if (n < 0) n = static_cast<int>(std::strlen(s));
    QString text = QString::fromUtf8(s, n);
    QFont f = FontOf(d);
    QFontMetrics fm(f);
    QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    int flags = Flags(fmt);
    if (fmt & DT_END_ELLIPSIS) text = fm.elidedText(text, Qt::ElideRight, r.width());
    if (fmt & DT_PATH_ELLIPSIS) text = fm.elidedText(text, Qt::ElideMiddle, r.width());
    QRect need = fm.boundingRect(r, flags, text);
    if (fmt & DT_CALCRECT) {
        rc->right = rc->left + need.width();
        rc->bottom = rc->top + need.height();
        return need.height();
    }
    if (d->inPath) {
        // The glyphs' outlines at the base line of the laid-out text.
        QPoint base(need.left(), need.top() + fm.ascent());
        d->path.addText(base, f, text);
        return need.height();
    }
    QPainter* p = PainterOf(d);
    if (!p) return need.height();   // a context without a bitmap draws nothing
    p->save();
    if (!(fmt & DT_NOCLIP)) p->setClipRect(r);
    if (d->bkMode == OPAQUE) p->fillRect(need.intersected(r), C(d->bk));
    p->setFont(f);
    p->setPen(C(d->text));
    p->drawText(r, flags, text);
    p->restore();
    return need.height();
}
int CDC::DrawText(const CString& s, LPRECT rc, UINT fmt) { return DrawText(s.GetString(), s.GetLength(), rc, fmt); }

BOOL CDC::TextOut(int x, int y, LPCTSTR s, int n) {
    Dc* d = D(m_hDC);
    if (!d || !s) return FALSE;
    CSize sz = GetTextExtent(s, n);
    RECT rc{x, y, x + sz.cx, y + sz.cy};
    DrawText(s, n, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    return TRUE;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF c) {
    Dc* d = D(m_hDC);
    if (!d || !rc) return;
    d->bk = c & 0xFFFFFF;   // as on Windows, the background colour stays set
    if (QPainter* p = PainterOf(d)) p->fillRect(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), C(c));
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    RECT rc{x, y, x + cx, y + cy};
    FillSolidRect(&rc, c);
}
void CDC::FillRect(LPCRECT rc, CBrush* b) {
    Dc* d = D(m_hDC);
    Obj* o = b ? O(b->m_hObject) : nullptr;
    if (!d || !rc || !o || o->kind != ObjKind::Brush) return;
    if (QPainter* p = PainterOf(d)) p->fillRect(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), C(o->color));
}

namespace {
QPen PenOf(const Dc* d) {
    if (!d->pen) return QPen(Qt::black, 1);
    if (d->pen->penStyle == PS_NULL) return QPen(Qt::NoPen);
    QPen pen(C(d->pen->color), std::max(d->pen->penWidth, 1));
    if (d->pen->penStyle == PS_DASH) pen.setStyle(Qt::DashLine);
    if (d->pen->penStyle == PS_DOT) pen.setStyle(Qt::DotLine);
    return pen;
}
QBrush BrushOf(const Dc* d) { return d->brush ? QBrush(C(d->brush->color)) : QBrush(Qt::white); }
}  // namespace

BOOL CDC::Rectangle(LPCRECT rc) {
    Dc* d = D(m_hDC);
    if (!d || !rc) return FALSE;
    QRectF r(rc->left + 0.5, rc->top + 0.5, rc->right - rc->left - 1, rc->bottom - rc->top - 1);
    if (d->inPath) {
        d->path.addRect(r);
        return TRUE;
    }
    if (QPainter* p = PainterOf(d)) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(PenOf(d));
        p->setBrush(BrushOf(d));
        p->drawRect(r);
        p->restore();
    }
    return TRUE;
}
BOOL CDC::MoveTo(int x, int y) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    d->at = QPoint(x, y);
    if (d->inPath) d->path.moveTo(x, y);
    return TRUE;
}
BOOL CDC::LineTo(int x, int y) {
    Dc* d = D(m_hDC);
    if (!d) return FALSE;
    if (d->inPath) {
        d->path.lineTo(x, y);
    } else if (QPainter* p = PainterOf(d)) {
        p->save();
        p->setPen(PenOf(d));
        p->drawLine(d->at, QPoint(x, y));
        p->restore();
    }
    d->at = QPoint(x, y);
    return TRUE;
}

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
BOOL UsePath(Dc* d, bool stroke, bool fill) {
    if (!d || d->inPath) return FALSE;
    if (QPainter* p = PainterOf(d)) {
        p->save();
        if (fill) p->fillPath(d->path, BrushOf(d));
        if (stroke) p->strokePath(d->path, PenOf(d));
        p->restore();
    }
    d->path = QPainterPath();   // a path is used once
    return TRUE;
}
}  // namespace
BOOL CDC::StrokeAndFillPath() { return UsePath(D(m_hDC), true, true); }
BOOL CDC::StrokePath() { return UsePath(D(m_hDC), true, false); }
BOOL CDC::FillPath() { return UsePath(D(m_hDC), false, true); }
