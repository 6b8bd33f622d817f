// Painting through the window procedure and the control colours.
//
// A window's paint event becomes WM_PAINT. BeginPaint hands out a context over
// a surface the size of the client area (filled with the window's background
// or, without erase, with what the window showed last), sends WM_ERASEBKGND,
// and after the handler returns the surface replaces the window's drawing.
// Before a control draws, its parent is asked for the control's colours
// (WM_CTLCOLORxxx) with a context whose text colour, background mode and the
// brush returned are applied to the control's palette.
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "mfc/app.h"
#include "mfc/paint.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

using namespace zyv::ui;

namespace {

struct State {
    bool inEvent = false;                    // the window's paint event is being handled
    bool erase = false;                      // the paint in progress erases first
    bool began = false;                      // BeginPaint was called in it
    bool drawn = false;                      // the last paint was the procedure's (kept holds it)
    bool pending = false;                    // invalidated since the last paint
    bool eraseOn = false, eraseOff = false;  // what the invalidations asked for
    RECT rc{};
    std::unique_ptr<CDC> dc;  // the surface context of the paint in progress
    HBITMAP surface = nullptr;
    QImage kept;     // what the last drawn paint showed
    QImage overlay;  // client-context drawing waiting to be shown
    // colours applied to the widget
    bool colored = false;
    bool hasText = false, hasBg = false;
    COLORREF text = 0, bg = 0;
};

std::unordered_map<uint32_t, State> g_state;  // user-interface thread only

struct ClientDc {
    HWND h;
    HDC hdc;
    CDC* dc;  // null: the paint in progress's own context
    HBITMAP bmp;
};
std::vector<ClientDc> g_client;

State& StateOf(HWND h) { return g_state[HwndToValue(h)]; }

COLORREF Cref(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QColor Qc(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QColor BackgroundOf(Wnd* c) { return c->w->palette().color(c->w->backgroundRole()); }

// A context over a new surface of the window's size.
bool MakeSurface(Wnd* c, const QImage* start, std::unique_ptr<CDC>* dc, HBITMAP* bmp) {
    QSize sz = c->w->size().expandedTo(QSize(1, 1));
    QImage img;
    if (start && start->size() == sz) img = start->convertToFormat(QImage::Format_RGB32);
    else {
        img = QImage(sz, QImage::Format_RGB32);
        img.fill(BackgroundOf(c));
    }
    *bmp = zyv::gdi::BitmapFromImage(img);
    if (!*bmp) return false;
    auto d = std::make_unique<CDC>();
    if (!d->CreateCompatibleDC(nullptr)) {
        DeleteObject(reinterpret_cast<HGDIOBJ>(*bmp));
        *bmp = nullptr;
        return false;
    }
    d->SelectObject(reinterpret_cast<HGDIOBJ>(*bmp));
    *dc = std::move(d);
    return true;
}

// Ends a surface context; the picture it holds.
QImage EndSurface(std::unique_ptr<CDC>* dc, HBITMAP* bmp) {
    if (*dc) (*dc)->DeleteDC();
    dc->reset();
    QImage img;
    if (*bmp) {
        img = zyv::gdi::BitmapImage(*bmp);
        DeleteObject(reinterpret_cast<HGDIOBJ>(*bmp));
    }
    *bmp = nullptr;
    return img;
}

// The WM_CTLCOLORxxx a control asks its parent (a dialog asks itself).
UINT CtlColorMessage(Wnd* c) {
    DWORD st = static_cast<DWORD>(GetWindowLong(c->h, GWL_STYLE));
    switch (c->kind) {
    case Kind::Dialog: return WM_CTLCOLORDLG;
    case Kind::Static: return WM_CTLCOLORSTATIC;
    case Kind::Slider: return WM_CTLCOLORSTATIC;
    case Kind::Button: {
        UINT type = st & BS_TYPEMASK;
        return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
    }
    case Kind::Edit: return ((st & ES_READONLY) || (st & WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    case Kind::Combo: return WM_CTLCOLOREDIT;
    case Kind::List: return WM_CTLCOLORLISTBOX;
    default: return 0;
    }
}
int DefaultBrushIndex(UINT msg) {
    return (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) ? COLOR_WINDOW : COLOR_BTNFACE;
}

// Asks for the control's colours and applies them when they changed.
void ApplyColors(Wnd* c) {
    UINT msg = CtlColorMessage(c);
    if (!msg) return;
    HWND target = msg == WM_CTLCOLORDLG ? c->h : GetParent(c->h);
    if (!target) return;
    static thread_local std::unique_ptr<CDC> q;
    if (!q) {
        q = std::make_unique<CDC>();
        if (!q->CreateCompatibleDC(nullptr)) {
            q.reset();
            return;
        }
    }
    const COLORREF defText = GetSysColor(msg == WM_CTLCOLORBTN ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    q->SetTextColor(defText);
    q->SetBkColor(GetSysColor(DefaultBrushIndex(msg)));
    q->SetBkMode(OPAQUE);
    HWND h = c->h;
    auto r = static_cast<LRESULT>(
        ::SendMessage(target, msg, reinterpret_cast<WPARAM>(q->GetSafeHdc()), static_cast<LPARAM>(HwndToValue(h))));
    if (!(c = Find(h)) || !c->w) return;
    COLORREF text = q->GetTextColor() & 0xFFFFFF;
    auto brush = reinterpret_cast<HBRUSH>(r);
    bool hasText = text != defText;
    bool hasBg = false;
    COLORREF bg = 0;
    if (brush && brush != GetSysColorBrush(DefaultBrushIndex(msg)) &&
        reinterpret_cast<HGDIOBJ>(brush) != GetStockObject(NULL_BRUSH)) {
        COLORREF b = BrushColor(brush);
        if (b != CLR_INVALID) {
            hasBg = true;
            bg = b & 0xFFFFFF;
        }
    }
    State& s = StateOf(h);
    if (s.hasText == hasText && s.hasBg == hasBg && (!hasText || s.text == text) && (!hasBg || s.bg == bg)) return;
    s.hasText = hasText;
    s.hasBg = hasBg;
    s.text = text;
    s.bg = bg;
    QWidget* w = c->w;
    if (!hasText && !hasBg) {
        if (s.colored) {
            w->setPalette(QPalette());
            w->setAutoFillBackground(false);
            s.colored = false;
        }
        return;
    }
    QPalette p;  // only the roles set here; the rest is inherited
    if (hasText) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                p.setColor(g, role, Qc(text));
    }
    bool fill = false;
    if (hasBg) {
        bool field = c->kind == Kind::Edit || c->kind == Kind::Combo || c->kind == Kind::List;
        if (field) {
            p.setColor(QPalette::Base, Qc(bg));
        } else if (qobject_cast<QPushButton*>(w)) {
            p.setColor(QPalette::Button, Qc(bg));
        } else {
            p.setColor(QPalette::Window, Qc(bg));
            p.setColor(w->backgroundRole(), Qc(bg));  // buttons fill with their own role
            fill = true;
        }
    }
    w->setPalette(p);
    w->setAutoFillBackground(fill || c->kind == Kind::Dialog);
    s.colored = true;
}

// The system's common controls (list, tree, tab views, pickers) draw
// themselves with inner views: their erase is theirs.
bool IsCommonControl(HWND h) {
    char cls[64] = {};
    GetClassName(h, cls, sizeof cls);
    return strncasecmp(cls, "Sys", 3) == 0 || strncasecmp(cls, "msctls_", 7) == 0 ||
           strncasecmp(cls, "tooltips_", 9) == 0;
}

void ApplyTree(HWND h) {
    Wnd* c = Find(h);
    if (!c || !c->w) return;
    ApplyColors(c);
    for (HWND k : ChildWindows(h)) ApplyTree(k);
}

// A BS_OWNERDRAW button: its parent draws it (WM_DRAWITEM) into a surface
// filled with the button's face, which then replaces the button's drawing.
bool IsOwnerDrawButton(Wnd* c) {
    return c->kind == Kind::Button && (static_cast<DWORD>(GetWindowLong(c->h, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW;
}
bool PaintOwnerDrawButton(Wnd* c) {
    HWND h = c->h;
    HWND parent = GetParent(h);
    auto* b = qobject_cast<QAbstractButton*>(c->w);
    if (!b || !parent) return false;
    State& s = StateOf(h);
    if (!MakeSurface(c, nullptr, &s.dc, &s.surface)) return false;
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = (b->isDown() ? ODS_SELECTED : 0u) | (b->hasFocus() ? ODS_FOCUS : 0u) |
                  (IsWindowEnabled(h) ? 0u : ODS_DISABLED);
    d.hwndItem = h;
    d.hDC = s.dc->GetSafeHdc();
    d.rcItem = RECT{0, 0, c->w->width(), c->w->height()};
    s.inEvent = true;
    ::SendMessage(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    if (!(c = Find(h)) || !c->w) {
        ForgetPaint(h);
        return true;
    }
    State& after = StateOf(h);
    after.inEvent = false;
    QImage img = EndSurface(&after.dc, &after.surface);
    QPainter p(c->w);
    p.drawImage(0, 0, img);
    return true;
}

}  // namespace

namespace zyv::ui {

bool PaintEvent(Wnd* c, QPaintEvent* e) {
    HWND h = c->h;
    State& s0 = StateOf(h);
    if (s0.inEvent || c->dying) return false;
    ApplyColors(c);
    if (!(c = Find(h))) return true;
    if (IsOwnerDrawButton(c)) return PaintOwnerDrawButton(c);
    State& s = StateOf(h);
    bool plain = c->kind == Kind::Window || c->kind == Kind::Dialog;
    if (plain && s.drawn && !s.pending && s.overlay.isNull() && s.kept.size() == c->w->size()) {
        // Nothing was invalidated since: the toolkit's repaint (a grab, a
        // parent's repaint) shows what the window painted last. A control
        // repaints whenever the toolkit does, since its text or state changed.
        QPainter p(c->w);
        p.drawImage(0, 0, s.kept);
        return true;
    }
    if (!s.overlay.isNull() && !s.pending) {
        // Drawing made through a client context: shown as it is.
        QImage img = std::move(s.overlay);
        s.overlay = QImage();
        QPainter p(c->w);
        p.drawImage(0, 0, img);
        s.kept = img;
        return true;
    }
    s.overlay = QImage();
    s.inEvent = true;
    s.began = false;
    s.erase = !(s.eraseOff && !s.eraseOn);
    s.pending = s.eraseOn = s.eraseOff = false;
    QRect r = e->rect();
    s.rc = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    ::SendMessage(h, WM_PAINT, 0, 0);
    if (!(c = Find(h)) || !c->w) {
        ForgetPaint(h);
        return true;
    }
    State& after = StateOf(h);
    after.inEvent = false;
    bool drew = after.began;
    after.began = false;
    QImage img = EndSurface(&after.dc, &after.surface);
    after.drawn = drew;
    if (!drew) return false;
    QPainter p(c->w);
    p.drawImage(0, 0, img);
    after.kept = std::move(img);
    return true;
}

LRESULT DefaultPaint(Wnd* c) {
    // The class's own drawing answers; a window whose object erases its
    // background itself gets the erase through BeginPaint.
    if (c->kind != Kind::Window && c->kind != Kind::Dialog) return 0;
    if (c->kind == Kind::Window && IsCommonControl(c->h)) return 0;  // drawn by its own views
    CWnd* o = CWnd::FromHandlePermanent(c->h);
    if (!o || !o->FindMessageEntry(WM_ERASEBKGND, 0, 0)) return 0;
    PAINTSTRUCT ps;
    if (BeginPaint(c->h, &ps)) EndPaint(c->h, &ps);
    return 0;
}

LRESULT DefaultErase(Wnd* c, HDC hdc) {
    CDC* dc = CDC::FromHandle(hdc);
    if (!dc || !c->w) return 0;
    QColor col = BackgroundOf(c);
    if (c->kind == Kind::Dialog) {
        HWND h = c->h;
        auto b = reinterpret_cast<HBRUSH>(
            ::SendMessage(h, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hdc), static_cast<LPARAM>(HwndToValue(h))));
        if (!(c = Find(h)) || !c->w) return 0;
        if (b && reinterpret_cast<HGDIOBJ>(b) != GetStockObject(NULL_BRUSH) && BrushColor(b) != CLR_INVALID)
            col = Qc(BrushColor(b));
    }
    RECT r{0, 0, c->w->width(), c->w->height()};
    dc->FillSolidRect(&r, Cref(col));
    return TRUE;
}

namespace {
// Draws a widget without the child windows in it, its inner parts (those of
// the same window) included, at an offset of the painter.
void RenderOwn(QWidget* w, const Wnd* owner, QPainter& p, QPoint at, bool background) {
    w->render(&p, at, QRegion(), background ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    for (QObject* o : w->children()) {
        auto* part = qobject_cast<QWidget*>(o);
        if (!part || part->isWindow() || part->isHidden() || FindWidget(part) != owner) continue;
        RenderOwn(part, owner, p, at + part->pos(), false);
    }
}
}  // namespace

LRESULT DefaultPrintClient(Wnd* c, HDC hdc, LPARAM flags) {
    QPainter* p = zyv::gdi::PainterOfDc(hdc);
    if (!p || !c->w || c->w->size().isEmpty()) return 0;
    // The picture is made apart and then laid over the context, so what the
    // window leaves undrawn keeps what the context holds.
    QImage img(c->w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        RenderOwn(c->w, c, ip, QPoint(), (flags & PRF_ERASEBKGND) != 0);
    }
    const QRect at = zyv::gdi::DeviceRect(hdc, 0, 0, img.width(), img.height());
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(at.topLeft(), img);
    p->restore();
    return 0;
}

LRESULT DefaultPrint(Wnd* c, HDC hdc, LPARAM lflags) {
    const UINT flags = static_cast<UINT>(lflags);
    CDC* dc = CDC::FromHandle(hdc);
    const HWND h = c->h;
    if (!dc || !c->w) return 0;
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(h)) return 0;
    if (flags & PRF_ERASEBKGND) ::SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    if ((flags & PRF_CLIENT) && Find(h)) ::SendMessage(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), lflags);
    if (!(flags & PRF_CHILDREN)) return 0;
    for (HWND k : ChildWindows(h)) {
        Wnd* kc = Find(k);
        if (!kc || !kc->w || kc->w->isHidden() || kc->w->isWindow()) continue;
        RECT r{};
        ::GetWindowRect(k, &r);
        POINT corner{r.left, r.top};
        ::ScreenToClient(h, &corner);
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top));
        const CPoint origin = dc->GetViewportOrg();
        dc->SetViewportOrg(origin.x + corner.x, origin.y + corner.y);
        ::SendMessage(k, WM_PRINT, reinterpret_cast<WPARAM>(hdc), lflags);
        dc->RestoreDC(saved);
    }
    return 0;
}

LRESULT DefaultCtlColor(UINT msg) { return reinterpret_cast<LRESULT>(GetSysColorBrush(DefaultBrushIndex(msg))); }

LRESULT Invalidated(Wnd* c, WPARAM how, const RECT* rect) {
    State& s = StateOf(c->h);
    if (how & 1) {  // UpdateWindow: what is pending is painted now
        if (s.pending) {
            ApplyTree(c->h);
            if (Find(c->h)) c->w->repaint();
        }
        return TRUE;
    }
    s.pending = true;
    if (how & 2) s.eraseOn = true;
    else s.eraseOff = true;
    if (rect) c->w->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
    else c->w->update();
    return TRUE;
}

void RefreshColors(HWND h) { ApplyTree(h); }

void ForgetPaint(HWND h) {
    auto it = g_state.find(HwndToValue(h));
    if (it != g_state.end()) {
        EndSurface(&it->second.dc, &it->second.surface);
        g_state.erase(it);
    }
    for (auto k = g_client.begin(); k != g_client.end();) {
        if (k->h == h) {
            if (k->dc) {
                std::unique_ptr<CDC> d(k->dc);
                EndSurface(&d, &k->bmp);
            }
            k = g_client.erase(k);
        } else {
            ++k;
        }
    }
}

}  // namespace zyv::ui

// ---- the calls ----------------------------------------------------------------------

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    Wnd* c = OnUiThread() ? Find(hWnd) : nullptr;
    if (!c || !c->w) return nullptr;
    State& s = StateOf(hWnd);
    if (!s.dc) {
        const QImage* start = s.erase ? nullptr : &s.kept;
        if (!MakeSurface(c, start, &s.dc, &s.surface)) return nullptr;
    }
    HDC hdc = s.dc->GetSafeHdc();
    ps->hdc = hdc;
    if (s.inEvent) {
        ps->rcPaint = s.rc;
        s.began = true;
        if (s.erase) {
            s.erase = false;
            LRESULT r = ::SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
            ps->fErase = r == 0;
        }
    }
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT*) {
    if (!OnUiThread()) return FALSE;
    auto it = g_state.find(HwndToValue(hWnd));
    if (it == g_state.end()) return FALSE;
    // Outside a paint event nothing was to be painted: the drawing goes.
    if (!it->second.inEvent) EndSurface(&it->second.dc, &it->second.surface);
    return TRUE;
}

HDC GetDC(HWND hWnd) {
    Wnd* c = OnUiThread() ? Find(hWnd) : nullptr;
    if (!c || !c->w) return nullptr;
    State& s = StateOf(hWnd);
    if (s.inEvent) {
        // Inside the window's own painting: its surface.
        if (!s.dc && !MakeSurface(c, s.erase ? nullptr : &s.kept, &s.dc, &s.surface)) return nullptr;
        s.began = true;
        g_client.push_back({hWnd, s.dc->GetSafeHdc(), nullptr, nullptr});
        return s.dc->GetSafeHdc();
    }
    // What the window shows: its last painting when nothing changed since,
    // else the toolkit's drawing of it.
    bool plain = c->kind == Kind::Window || c->kind == Kind::Dialog;
    QImage now = plain && s.drawn && !s.pending && s.kept.size() == c->w->size()
                     ? (s.overlay.isNull() ? s.kept : s.overlay)
                     : c->w->grab().toImage();
    std::unique_ptr<CDC> dc;
    HBITMAP bmp = nullptr;
    if (!Find(hWnd) || !MakeSurface(c, &now, &dc, &bmp)) return nullptr;
    HDC hdc = dc->GetSafeHdc();
    g_client.push_back({hWnd, hdc, dc.release(), bmp});
    return hdc;
}

HDC GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

int ReleaseDC(HWND hWnd, HDC hDC) {
    if (!OnUiThread() || !hDC) return 0;
    for (auto k = g_client.begin(); k != g_client.end(); ++k) {
        if (k->hdc != hDC || k->h != hWnd) continue;
        ClientDc cd = *k;
        g_client.erase(k);
        if (!cd.dc) return 1;  // the paint in progress shows it
        std::unique_ptr<CDC> d(cd.dc);
        QImage img = EndSurface(&d, &cd.bmp);
        if (Wnd* c = Find(hWnd); c && c->w) {
            StateOf(hWnd).overlay = std::move(img);
            c->w->update();
        }
        return 1;
    }
    return 0;
}

BOOL ValidateRect(HWND hWnd, const RECT*) {
    // The toolkit keeps its own pending repaint; what is dropped is the
    // painting that UpdateWindow would force.
    if (!OnUiThread() || !Find(hWnd)) return FALSE;
    StateOf(hWnd).pending = false;
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* rc, void*, UINT flags) {
    if (!IsWindow(hWnd)) return FALSE;
    if (flags & RDW_INVALIDATE) ::InvalidateRect(hWnd, rc, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ::ValidateRect(hWnd, rc);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) ::UpdateWindow(hWnd);
    return TRUE;
}

COLORREF GetSysColor(int index) {
    if (!EnsureApp()) {
        return index == COLOR_WINDOW ? RGB(255, 255, 255)
               : index == COLOR_BTNFACE ? RGB(240, 240, 240)
               : index == COLOR_HOTLIGHT ? RGB(0, 102, 204)
                                         : RGB(0, 0, 0);
    }
    QPalette p = QApplication::palette();
    switch (index) {
    case COLOR_WINDOW: return Cref(p.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return Cref(p.color(QPalette::Text));
    case COLOR_BTNFACE: return Cref(p.color(QPalette::Window));
    case COLOR_BTNTEXT: return Cref(p.color(QPalette::ButtonText));
    case COLOR_BTNSHADOW: return Cref(p.color(QPalette::Dark));
    case COLOR_BTNHIGHLIGHT: return Cref(p.color(QPalette::Light));
    case COLOR_GRAYTEXT: return Cref(p.color(QPalette::Disabled, QPalette::Text));
    case COLOR_HIGHLIGHT: return Cref(p.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return Cref(p.color(QPalette::HighlightedText));
    case COLOR_SCROLLBAR: return Cref(p.color(QPalette::Button));
    case COLOR_HOTLIGHT: return Cref(p.color(QPalette::Link));
    case COLOR_ACTIVECAPTION: return Cref(p.color(QPalette::Highlight));
    case COLOR_GRADIENTACTIVECAPTION: return Cref(p.color(QPalette::Highlight).lighter(160));
    case COLOR_CAPTIONTEXT: return Cref(p.color(QPalette::HighlightedText));
    case COLOR_BACKGROUND: return Cref(p.color(QPalette::Dark));
    default: return Cref(p.color(QPalette::Window));
    }
}

HBRUSH GetSysColorBrush(int index) {
    static std::mutex mu;
    static HBRUSH brushes[32] = {};
    if (index < 0 || index >= 32) return nullptr;
    std::lock_guard<std::mutex> lock(mu);
    if (!brushes[index]) brushes[index] = CreateSolidBrush(GetSysColor(index));
    return brushes[index];
}

// ---- the context classes ----------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : HWND()) {
    if (HDC h = ::BeginPaint(m_hWnd, &m_ps)) Attach(h);
}
CPaintDC::~CPaintDC() {
    if (m_hDC) {
        ::EndPaint(m_hWnd, &m_ps);
        Detach();
    }
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : HWND()) {
    if (HDC h = ::GetDC(m_hWnd)) Attach(h);
}
CClientDC::~CClientDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : HWND()) {
    if (HDC h = ::GetWindowDC(m_hWnd)) Attach(h);
}
CWindowDC::~CWindowDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

// ---- CWnd ---------------------------------------------------------------------------

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->GetSafeHdc()) : 0; }
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void* prgnUpdate, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate, flags);
}
void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }

void zyv::DrawIconCentred(CWnd* pWnd, CDC& dc, HICON hIcon) {
    CRect rc;
    pWnd->GetClientRect(&rc);
    int w = 32, h = 32;
    zyv::ImageSize(hIcon, &w, &h);
    dc.DrawIcon((rc.Width() - w + 1) / 2, (rc.Height() - h + 1) / 2, hIcon);
}
