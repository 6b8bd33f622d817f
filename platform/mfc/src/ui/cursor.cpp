// Cursors: the system's shapes, shown over the program's windows through the
// toolkit's override cursor.
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>

#include <deque>
#include <map>
#include <memory>

#include "mfc/resource.h"
#include "mfc/cursor.h"
#include "ui/ui.h"
#include "win/error.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace {

// One object per system shape, never freed (as shared system cursors are not).
struct CursorObj {
    UINT id;
    // Qt::BitmapCursor for the program's cursors, so SetCursor cannot take one of them for the
    // arrow.
    Qt::CursorShape shape;
    // The program's cursors: their picture, shown with its hot spot (none for
    // the system's shapes, which exist before the toolkit does).
    std::shared_ptr<const QPixmap> picture;
    QPoint hot;
};

// The program's cursors as registered, and those loaded (kept, as the
// resources they stand for are).
struct Registered {
    UINT icon;
    POINT hot;
};
// A local static is built on first use, so registrations may run during static initialisation in
// any order.
std::map<UINT, Registered>& Registrations() {
    static std::map<UINT, Registered> r;
    return r;
}
// A deque because handles are the addresses of its elements: push_back leaves existing elements in
// place, where a vector could move them.
std::deque<CursorObj>& ProgramCursors() {
    static std::deque<CursorObj> c;
    return c;
}

CursorObj g_cursors[] = {
    {32512, Qt::ArrowCursor},   {32513, Qt::IBeamCursor},        {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},   {32646, Qt::SizeAllCursor},      {32648, Qt::ForbiddenCursor},
    {32649, Qt::PointingHandCursor},
};

HCURSOR Handle(CursorObj& c) { return reinterpret_cast<HCURSOR>(&c); }

// Compares addresses without reading through h, so a null or foreign handle just yields nullptr.
CursorObj* FromHandle(HCURSOR h) {
    for (CursorObj& c : g_cursors)
        if (Handle(c) == h) return &c;
    for (CursorObj& c : ProgramCursors())
        if (Handle(c) == h) return &c;
    return nullptr;
}

// Loads a picture on the first request and finds it in the list afterwards. The first load needs
// the UI thread, since it builds a QPixmap; a cursor already loaded is found from any thread.
CursorObj* ProgramCursor(UINT id) {
    for (CursorObj& c : ProgramCursors())
        if (c.id == id) return &c;
    auto r = Registrations().find(id);
    if (r == Registrations().end() || !zyv::ui::OnUiThread()) return nullptr;
    const zyv::res::Image* icon = zyv::res::FindIcon(r->second.icon);
    QPixmap picture;
    if (!icon || !picture.loadFromData(static_cast<const uchar*>(icon->data), static_cast<uint>(icon->size)))
        return nullptr;
    ProgramCursors().push_back(CursorObj{id, Qt::BitmapCursor, std::make_shared<const QPixmap>(picture),
                                         QPoint(r->second.hot.x, r->second.hot.y)});
    return &ProgramCursors().back();
}

QCursor ShapeOf(const CursorObj& c) {
    return c.picture ? QCursor(*c.picture, c.hot.x(), c.hot.y()) : QCursor(c.shape);
}

// The arrow counts as current until the first SetCursor, which then returns it as the previous
// cursor.
HCURSOR g_current = Handle(g_cursors[0]);
// True while one override of ours is on the toolkit's stack.
bool g_overridden = false;

}  // namespace

void zyv::res::RegisterCursor(UINT id, UINT pictureIcon, POINT hotSpot) {
    // Stores numbers only; the picture is decoded in ProgramCursor. Registering an id again does
    // not change a cursor already loaded under it.
    Registrations()[id] = Registered{pictureIcon, hotSpot};
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (IS_INTRESOURCE(lpCursorName)) {
        const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpCursorName));
        // The system shapes belong to the null instance. An id not found among them is still tried
        // as a program cursor, while a cursor named by a string ends in the error below.
        if (hInstance == nullptr)
            for (CursorObj& c : g_cursors)
                if (c.id == id) return Handle(c);
        if (CursorObj* c = ProgramCursor(id)) return Handle(*c);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    CursorObj* c = FromHandle(hCursor);
    // Null and unknown handles fall back to the arrow.
    if (!c) c = &g_cursors[0];
    const HCURSOR previous = g_current;
    g_current = Handle(*c);
    // Off the UI thread the new cursor is recorded, but the toolkit is left alone.
    if (!zyv::ui::OnUiThread()) return previous;
    if (c->shape == Qt::ArrowCursor) {
        // The arrow is shown by having no override. setOverrideCursor pushes on a stack, so a
        // second shape changes the top entry instead; one restore is then enough, as in wait,
        // cross, arrow: set, change, restore.
        if (g_overridden) QGuiApplication::restoreOverrideCursor();
        g_overridden = false;
    } else if (g_overridden) {
        QGuiApplication::changeOverrideCursor(ShapeOf(*c));
    } else {
        QGuiApplication::setOverrideCursor(ShapeOf(*c));
        g_overridden = true;
    }
    return previous;
}

HCURSOR GetCursor() { return g_current; }
