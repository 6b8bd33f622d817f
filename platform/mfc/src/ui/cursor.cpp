// Cursors: the system's shapes, shown over the program's windows through the
// toolkit's override cursor.
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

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
    Qt::CursorShape shape;
};

CursorObj g_cursors[] = {
    {32512, Qt::ArrowCursor},   {32513, Qt::IBeamCursor},        {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},   {32646, Qt::SizeAllCursor},      {32648, Qt::ForbiddenCursor},
    {32649, Qt::PointingHandCursor},
};

HCURSOR Handle(CursorObj& c) { return reinterpret_cast<HCURSOR>(&c); }

CursorObj* FromHandle(HCURSOR h) {
    for (CursorObj& c : g_cursors)
        if (Handle(c) == h) return &c;
    return nullptr;
}

HCURSOR g_current = Handle(g_cursors[0]);
bool g_overridden = false;

}  // namespace

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (hInstance == nullptr && IS_INTRESOURCE(lpCursorName)) {
        const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpCursorName));
        for (CursorObj& c : g_cursors)
            if (c.id == id) return Handle(c);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    CursorObj* c = FromHandle(hCursor);
    if (!c) c = &g_cursors[0];
    const HCURSOR previous = g_current;
    g_current = Handle(*c);
    if (!zyv::ui::OnUiThread()) return previous;
    if (c->shape == Qt::ArrowCursor) {
        if (g_overridden) QGuiApplication::restoreOverrideCursor();
        g_overridden = false;
    } else if (g_overridden) {
        QGuiApplication::changeOverrideCursor(QCursor(c->shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(c->shape));
        g_overridden = true;
    }
    return previous;
}

HCURSOR GetCursor() { return g_current; }
