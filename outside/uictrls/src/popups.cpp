// Helpers of the pop-up windows, the bars and the menus.
#include "popups_p.h"

#include <QtCore/QEvent>
#include <QtGui/QBitmap>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <mfc/app.h>

#include "ui/gdi_p.h"
#include "ui/ui.h"

namespace zyv::uictrls {

HBITMAP LoadBitmapResource(UINT id) { return id ? ::LoadBitmap(nullptr, MAKEINTRESOURCE(id)) : nullptr; }

CSize BitmapSize(HBITMAP h) {
    // Zeroed, and 0 by 0 is returned for a null or unreadable handle, which DrawBitmap takes as
    // nothing to draw.
    BITMAP bm{};
    if (!h || !::GetObject(reinterpret_cast<HGDIOBJ>(h), sizeof(bm), &bm)) return CSize(0, 0);
    return CSize(bm.bmWidth, bm.bmHeight);
}

void DrawBitmap(CDC* dc, HBITMAP h, int x, int y) {
    CSize sz = BitmapSize(h);
    if (!dc || sz.cx <= 0 || sz.cy <= 0) return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc)) return;
    HGDIOBJ old = mem.SelectObject(reinterpret_cast<HGDIOBJ>(h));
    dc->BitBlt(x, y, sz.cx, sz.cy, &mem, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before that context is destroyed, so that its
    // owner can delete it later.
    mem.SelectObject(old);
}

void ShapeWindowByColour(HWND h, HBITMAP bitmap, COLORREF transparent) {
    QWidget* w = zyv::ui::WidgetOf(h);
    if (!w) return;
    // Clearing the mask also undoes the shape left by an earlier skin.
    if (transparent == CLR_INVALID || !bitmap) {
        w->clearMask();
        return;
    }
    QImage img = zyv::gdi::BitmapImage(bitmap);
    if (img.isNull()) return;
    QColor key(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    QBitmap mask = QBitmap::fromImage(img.createMaskFromColor(key.rgb(), Qt::MaskOutColor));
    w->setMask(mask);
}

HBITMAP LoadToolBarResource(UINT id, std::vector<UINT>* ids, CSize* cell) {
    const zyv::res::ToolBar* tb = zyv::res::FindToolBar(id);
    if (!tb) return nullptr;
    // The strip is loaded before the outputs are written, so a failure leaves the caller's ids and
    // cell untouched.
    HBITMAP strip = LoadBitmapResource(id);
    if (!strip) return nullptr;
    if (ids) *ids = tb->items;
    if (cell) *cell = CSize(tb->width, tb->height);
    return strip;
}

// A point font is made first so that its LOGFONT holds the right height, then the style bits are
// put in: style 5 is 1 + 4, bold and underlined. If that first font fails, the caller's font keeps
// its old state.
BOOL CreateStyledFont(CFont& font, LPCTSTR face, int size, int style) {
    CFont base;
    if (!base.CreatePointFont(size > 0 ? size : 90, face && *face ? face : "Arial")) return FALSE;
    LOGFONT lf{};
    base.GetLogFont(&lf);
    lf.lfWeight = (style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & 2) ? 1 : 0;
    lf.lfUnderline = (style & 4) ? 1 : 0;
    font.DeleteObject();
    return font.CreateFontIndirect(&lf);
}

void MakeToolPopup(HWND h) {
    QWidget* w = zyv::ui::WidgetOf(h);
    if (!w || !w->isWindow()) return;
    // Qt hides a visible widget when its window flags change, so it has to be shown again
    // afterwards.
    bool shown = w->isVisible();
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    if (shown) w->show();
}

namespace {
class LeaveFilter : public QObject {
public:
    LeaveFilter(QObject* parent, HWND h) : QObject(parent), m_h(h) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parent() && e->type() == QEvent::Leave) ::PostMessage(m_h, 0x02A3 /* WM_MOUSELEAVE */, 0, 0);
        // Returning false lets the widget still handle the event itself.
        return false;
    }

private:
    HWND m_h;
};
}  // namespace

void SendMouseLeave(HWND h) {
    QWidget* w = zyv::ui::WidgetOf(h);
    if (!w) return;
    // The widget is the filter's parent and deletes it along with itself. Call this once per
    // window: a second filter would post the message twice.
    w->installEventFilter(new LeaveFilter(w, h));
}

}  // namespace zyv::uictrls
