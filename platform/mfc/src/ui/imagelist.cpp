// Image lists: images of one size, kept as the toolkit's pixmaps; the common
// control class registration and the helpers the controls share.
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>
#include <QtGui/QPainter>

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "mfc/listctrl.h"
#include "mfc/app.h"
#include "mfc/wnd.h"
#include "ui/commctl_p.h"
#include "ui/gdi_p.h"
#include "win/error.h"

namespace zyv::ui {
// Keeps image lists as heap objects whose address serves as the handle, and holds the live ones in
// a set so that a handle is looked up before it is used. Pictures enter a list by way of Fit,
// which brings them to the list's size, and leave through ImageOf or ImageList_DrawEx. A second
// part turns Qt mouse and key events of an inner widget into window messages for its control:
// Offer sends the message, Reached marks it as seen, and the result tells whether the inner widget
// may go on. The rest registers the control classes and wraps a list handle in CImageList.
QPixmap PixmapOf(const void* h);

namespace {
// The event is known by its address and what it says, so that a later event
// given the same address is not taken for it.
struct OfferedKey {
    HWND h = nullptr;
    const QKeyEvent* event = nullptr;
    int type = 0, key = 0;
    quint64 time = 0;
    // A cleared record has a null window, and the test of w keeps a null argument from matching
    // it.
    bool Is(HWND w, const QKeyEvent* e) const {
        return w && h == w && event == e && type == e->type() && key == e->key() && time == e->timestamp();
    }
};
// One record per thread: OfferKey writes it and TakeKeyOfferedInside uses it up.
thread_local OfferedKey t_offeredKey;
}  // namespace

// True once for the event OfferKey recorded. The record is cleared on a match, so asking again
// about the same event gives false.
bool TakeKeyOfferedInside(HWND h, const QKeyEvent* e) {
    if (!t_offeredKey.Is(h, e)) return false;
    t_offeredKey = {};
    return true;
}
}  // namespace zyv::ui

namespace zyv::ui::cc {
namespace {

// The pictures are all cx by cy, since the functions that add or replace one scale it first. bk
// starts as CLR_NONE, which means no background fill.
struct ImageListObj {
    int cx, cy;
    UINT flags;
    COLORREF bk = CLR_NONE;
    std::vector<QPixmap> images;
};

// Held for each lookup, insertion and removal in the set of live lists.
std::mutex g_mu;
// A static inside the function is built on first use, so the set exists even when it is needed
// during start-up of other static objects.
std::unordered_set<ImageListObj*>& Live() {
    static std::unordered_set<ImageListObj*> s;
    return s;
}

// The pointer is only compared, not followed, until it is found in the set. A null, foreign or
// destroyed handle thus gives null instead of a read of bad memory.
ImageListObj* Obj(HIMAGELIST h) {
    auto* o = reinterpret_cast<ImageListObj*>(h);
    std::lock_guard<std::mutex> lock(g_mu);
    return Live().count(o) ? o : nullptr;
}

// Stretches without keeping proportions: a 32 by 16 picture put into a 16 by 16 list is squeezed
// to half its width. A null picture comes back null.
QPixmap Fit(const QPixmap& p, int cx, int cy) {
    if (p.isNull()) return p;
    if (p.width() == cx && p.height() == cy) return p;
    return p.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A strip cut into images of the list's width; pixels of the mask colour
// become transparent.
int AddStrip(ImageListObj* o, const QPixmap& strip, COLORREF mask) {
    if (strip.isNull()) return -1;
    QImage img = strip.toImage().convertToFormat(QImage::Format_ARGB32);
    if (mask != CLR_NONE && mask != CLR_DEFAULT) {
        // A COLORREF has red in its low byte while QRgb has blue there, so the channels are taken
        // apart and put together again: 0x000000FF becomes 0xFFFF0000. The comparison below
        // ignores alpha, and a match is set to 0, fully transparent.
        QRgb key = qRgb(mask & 0xFF, (mask >> 8) & 0xFF, (mask >> 16) & 0xFF);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
        }
    }
    // A width of 70 with cx 16 gives 4 images and the last 6 columns are dropped. A strip narrower
    // than cx still gives one, which copy() fills up with transparent pixels.
    int n = std::max(1, img.width() / o->cx);
    // Index of the first new image; the others follow it without a gap.
    int first = static_cast<int>(o->images.size());
    for (int i = 0; i < n; ++i)
        o->images.push_back(Fit(QPixmap::fromImage(img.copy(i * o->cx, 0, o->cx, img.height())), o->cx, o->cy));
    return first;
}

}  // namespace

// A bad handle or index gives a null pixmap, which callers can test with isNull().
QPixmap ImageOf(HIMAGELIST himl, int index) {
    ImageListObj* o = Obj(himl);
    if (!o || index < 0 || index >= static_cast<int>(o->images.size())) return QPixmap();
    return o->images[static_cast<size_t>(index)];
}
bool IsImageList(HIMAGELIST himl) { return Obj(himl) != nullptr; }
bool AddPixmap(HIMAGELIST himl, const QPixmap& p) {
    ImageListObj* o = Obj(himl);
    if (!o || p.isNull()) return false;
    o->images.push_back(Fit(p, o->cx, o->cy));
    return true;
}

// Fills the common header, which may be the start of a larger notification structure, and sends it
// to the parent. The send waits for the answer, so hdr can live on the caller's stack. Without a
// parent the answer is 0.
LRESULT Notify(HWND h, UINT code, NMHDR* hdr) {
    HWND parent = ::GetParent(h);
    int id = ::GetDlgCtrlID(h);
    hdr->hwndFrom = h;
    hdr->idFrom = static_cast<UINT_PTR>(id);
    hdr->code = code;
    if (!parent) return 0;
    return ::SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(hdr));
}

int CopyOut(const std::string& text, char* out, int max) {
    if (!out || max <= 0) return 0;
    // One byte is held back for the terminating zero: with max 8, at most 7 bytes of text are
    // asked for. The return value does not count the zero.
    size_t n = zyv::Utf8CutLength(text.data(), text.size(), static_cast<size_t>(max) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}

namespace {
// A message under way, kept on the stack of Offer for as long as the send lasts.
struct Offered {
    HWND h;
    UINT msg;
    bool seen;
};
thread_local Offered* t_offered = nullptr;

// The keys a control's inner widget offers as messages: all but Alt and Backtab.
UINT VkOf(int key) { return key == Qt::Key_Alt || key == Qt::Key_Backtab ? 0 : VirtualKey(key); }
}  // namespace

// A handler may offer another message while this one is being sent. The previous record is
// therefore put back afterwards, so the outer offer can still be marked. False means that nobody
// called Reached for this message.
bool Offer(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Offered o{h, msg, false};
    Offered* prev = t_offered;
    t_offered = &o;
    ::SendMessage(h, msg, wp, lp);
    t_offered = prev;
    return o.seen;
}
// Only the innermost offer is looked at, and window and message must both match, so other messages
// sent along the way do not count.
void Reached(HWND h, UINT msg) {
    if (t_offered && t_offered->h == h && t_offered->msg == msg) t_offered->seen = true;
}

// True lets the inner widget handle the event itself; false means the message was taken or the
// control is gone.
bool OfferMouse(HWND h, QWidget* inner, QEvent* e) {
    auto* me = static_cast<QMouseEvent*>(e);
    QWidget* box = WidgetOf(h);
    if (!box) return false;
    // The event's position is relative to the inner widget, but the message needs it relative to
    // the control's window.
    QPoint p = inner->mapTo(box, me->position().toPoint());
    // A button that is neither left nor right is sent as the middle one.
    bool l = me->button() == Qt::LeftButton, r = me->button() == Qt::RightButton;
    UINT msg;
    switch (e->type()) {
    case QEvent::MouseButtonPress: msg = l ? WM_LBUTTONDOWN : r ? WM_RBUTTONDOWN : WM_MBUTTONDOWN; break;
    case QEvent::MouseButtonRelease: msg = l ? WM_LBUTTONUP : r ? WM_RBUTTONUP : WM_MBUTTONUP; break;
    case QEvent::MouseButtonDblClick: msg = l ? WM_LBUTTONDBLCLK : r ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK; break;
    case QEvent::MouseMove: msg = WM_MOUSEMOVE; break;
    default: return true;
    }
    NoteMessagePos(me->globalPosition().toPoint());
    FilterToolTipMessage(h, msg, MAKELONG((short)p.x(), (short)p.y()));
    // Message handling can destroy the control, so its widget is looked up afresh here and again
    // after the offer.
    if (!WidgetOf(h)) return false;
    // The casts to short keep negative positions: y = -3 travels as 0xFFFD in the high word.
    bool pass = Offer(h, msg, MouseKeys(me->buttons(), me->modifiers()), MAKELONG((short)p.x(), (short)p.y()));
    return pass && WidgetOf(h) != nullptr;
}

bool OfferKey(HWND h, QEvent* e) {
    auto* ke = static_cast<QKeyEvent*>(e);
    bool press = e->type() == QEvent::KeyPress;
    UINT vk = VkOf(ke->key());
    // Enter and Backspace carry control characters as text, so they send no WM_CHAR here.
    const bool typed = press && !ke->text().isEmpty() && ke->text()[0].isPrint();
    // What is offered here the control's own widget must not offer again.
    if (vk || typed) t_offeredKey = {h, ke, ke->type(), ke->key(), ke->timestamp()};
    if (vk) {
        MSG m{h, press ? (UINT)WM_KEYDOWN : (UINT)WM_KEYUP, vk, 1, 0, {0, 0}};
        // Key presses go through the windows' message translation first, as in a message loop. If
        // that takes the key, neither WM_KEYDOWN nor WM_CHAR is sent.
        if (press && CWnd::WalkPreTranslateTree(HWND(), &m)) return false;
        if (!WidgetOf(h) || !Offer(h, m.message, vk, 1) || !WidgetOf(h)) return false;
    }
    if (typed) {
        // The character follows the key message, and only if that was let through. It is sent as a
        // code point, so é is 0xE9.
        uint ch = ke->text().toUcs4().value(0);
        if (!Offer(h, WM_CHAR, ch, 1) || !WidgetOf(h)) return false;
    }
    return true;
}

namespace {
// Its one static object registers the control classes at program start, so controls can be created
// without a call to InitCommonControls.
struct Registrar {
    Registrar() { InitCommonControls(); }
} g_registrar;
}  // namespace

}  // namespace zyv::ui::cc

using namespace zyv::ui::cc;

// A null argument is accepted, a wrong structure size is not. The class flags are not read: all
// classes in the table are registered in any case.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    if (picce && picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    struct {
        const char* name;
        WNDPROC proc;
    } const classes[] = {{WC_LISTVIEW, &ListViewProc},    {WC_TREEVIEW, &TreeViewProc},
                         {WC_TABCONTROL, &TabProc},       {DATETIMEPICK_CLASS, &DateTimeProc},
                         {MONTHCAL_CLASS, &MonthCalProc}, {TOOLTIPS_CLASS, &ToolTipProc},
                         {"ScrollBar", &ScrollBarProc}};
    for (const auto& k : classes) {
        WNDCLASS wc{};
        wc.lpfnWndProc = k.proc;
        wc.lpszClassName = k.name;
        RegisterClass(&wc);  // a second registration fails harmlessly
    }
    return TRUE;
}
void InitCommonControls() {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}

// cInitial only reserves room: with 4, the list still starts with 0 images. The handle is usable
// once it is in the live set and stays so until ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int) {
    if (cx <= 0 || cy <= 0 || cInitial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* o = new ImageListObj{cx, cy, flags};
    o->images.reserve(static_cast<size_t>(cInitial));
    std::lock_guard<std::mutex> lock(g_mu);
    Live().insert(o);
    return reinterpret_cast<HIMAGELIST>(o);
}
BOOL ImageList_Destroy(HIMAGELIST himl) {
    auto* o = reinterpret_cast<ImageListObj*>(himl);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Removing the handle from the set comes first, so a second call with it finds nothing and
        // returns FALSE instead of deleting twice.
        if (!Live().erase(o)) return FALSE;
    }
    delete o;
    return TRUE;
}
int ImageList_GetImageCount(HIMAGELIST himl) {
    ImageListObj* o = Obj(himl);
    return o ? static_cast<int>(o->images.size()) : 0;
}
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    ImageListObj* o = Obj(himl);
    if (!o) return FALSE;
    if (cx) *cx = o->cx;
    if (cy) *cy = o->cy;
    return TRUE;
}
// Index -1 appends and returns the new index; another index must already exist. A failure returns
// -1 and leaves the list unchanged.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
    ImageListObj* o = Obj(himl);
    if (!o) return -1;
    QPixmap p = zyv::ui::PixmapOf(hicon);
    if (p.isNull()) return -1;
    p = Fit(p, o->cx, o->cy);
    if (i == -1) {
        o->images.push_back(p);
        return static_cast<int>(o->images.size()) - 1;
    }
    if (i < 0 || i >= static_cast<int>(o->images.size())) return -1;
    o->images[static_cast<size_t>(i)] = p;
    return i;
}
int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) { return ImageList_ReplaceIcon(himl, -1, hicon); }
namespace {
// A bitmap resource's picture, or that of a bitmap drawn through a device context.
QPixmap BitmapPixmap(HBITMAP h) {
    QPixmap p = zyv::ui::PixmapOf(h);
    if (p.isNull()) {
        const QImage image = zyv::gdi::BitmapImage(h);
        if (!image.isNull()) p = QPixmap::fromImage(image);
    }
    return p;
}
}  // namespace
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP) {
    ImageListObj* o = Obj(himl);
    // CLR_NONE turns off the colour key, so the bitmap's own alpha is kept.
    return o ? AddStrip(o, BitmapPixmap(hbmImage), CLR_NONE) : -1;
}
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
    ImageListObj* o = Obj(himl);
    return o ? AddStrip(o, BitmapPixmap(hbmImage), crMask) : -1;
}
BOOL ImageList_Remove(HIMAGELIST himl, int i) {
    ImageListObj* o = Obj(himl);
    if (!o) return FALSE;
    // -1 empties the list but keeps its handle valid.
    if (i == -1) {
        o->images.clear();
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(o->images.size())) return FALSE;
    // Later images move down by one: after removing 1, the former image 2 is found at 1.
    o->images.erase(o->images.begin() + i);
    return TRUE;
}
// Returns the colour set before, so a caller can put it back later.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
    ImageListObj* o = Obj(himl);
    if (!o) return CLR_NONE;
    COLORREF old = o->bk;
    o->bk = clrBk;
    return old;
}
COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
    ImageListObj* o = Obj(himl);
    return o ? o->bk : CLR_NONE;
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF,
                      UINT style) {
    ImageListObj* o = Obj(himl);
    if (!o || i < 0 || i >= static_cast<int>(o->images.size())) return FALSE;
    QPainter* p = zyv::gdi::PainterOfDc(hdc);
    // A context that draws nothing counts as success; only a null one fails.
    if (!p) return hdc != nullptr;
    // Zero or negative sizes mean the full image and larger ones are cut to it. With 16-pixel
    // images, dx 0 and dx 40 both give 16, while dx 8 draws the left half.
    if (dx <= 0) dx = o->cx;
    if (dy <= 0) dy = o->cy;
    dx = std::min(dx, o->cx);
    dy = std::min(dy, o->cy);
    const QRect target = zyv::gdi::DeviceRect(hdc, x, y, x + dx, y + dy);
    // The list's own colour may itself be CLR_NONE or CLR_DEFAULT, so both are tested after this
    // step, and neither fills anything.
    if (bk == CLR_DEFAULT) bk = o->bk;
    if (!(style & ILD_TRANSPARENT) && bk != CLR_NONE && bk != CLR_DEFAULT)
        p->fillRect(target, QColor(bk & 0xFF, (bk >> 8) & 0xFF, (bk >> 16) & 0xFF));
    p->drawPixmap(target, o->images[static_cast<size_t>(i)], QRect(0, 0, dx, dy));
    return TRUE;
}

// ---- CImageList ----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CImageList, CObject)

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    // The held list goes first, so a failed creation leaves the object empty rather than with its
    // former list.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    HBITMAP bmp = LoadBitmap(nullptr, MAKEINTRESOURCE(nBitmapID));
    if (!bmp) return FALSE;
    QPixmap p = zyv::ui::PixmapOf(bmp);
    // The height comes from the bitmap and the count from its width: a 64 by 16 strip with cx 16
    // gives four images. The list has to exist before the strip is added, which the order of the
    // && terms ensures.
    BOOL ok = !p.isNull() && Create(cx, p.height(), ILC_COLOR32 | ILC_MASK, 4, nGrow) &&
              ImageList_AddMasked(m_hImageList, bmp, crMask) >= 0;
    // The list holds its own pictures, so the bitmap is released whether or not this worked.
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    return ok;
}
BOOL CImageList::Attach(HIMAGELIST hImageList) {
    // Taking a second list would lose the handle of the first, so the object must be empty.
    if (m_hImageList || !IsImageList(hImageList)) return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}
// Ownership passes to the caller, who must now destroy the list.
HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}
BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detach clears the member before the list is destroyed, so the object does not keep a dead
    // handle.
    ImageList_Destroy(Detach());
    return TRUE;
}
