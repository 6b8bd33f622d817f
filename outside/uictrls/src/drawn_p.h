// The drawing surface the controls of this library put over their windows.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "uictrls/uictrls.h"

struct CZyvDrawnPart::Surface {
    QPointer<QWidget> widget;
};

namespace zyv::uictrls {
inline QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QPainter& P(void* painter) { return *static_cast<QPainter*>(painter); }
QString Q(const CString& s);
}  // namespace zyv::uictrls
