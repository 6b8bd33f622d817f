// The combo box and button with tool tips and the colour button.
#include <QtWidgets/QWidget>

#include "drawn_p.h"
#include <mfc/resource.h>
#include "ui/ui.h"

using namespace zyv::uictrls;

IMPLEMENT_DYNAMIC(CTTComboBox, CComboBox)
CString CTTComboBox::GetToolTipText(int nIndex) const {
    CString s;
    // An index outside the list, including CB_ERR for no selection, gives an empty text.
    if (nIndex < 0 || nIndex >= GetCount()) return s;
    GetLBText(nIndex, s);
    return s;
}

IMPLEMENT_DYNAMIC(CToolTipButton, CButton)
void CToolTipButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    // A tip set before the window existed was only stored in m_tip; it reaches the widget here.
    ApplyTip();
}
void CToolTipButton::ApplyTip() {
    if (QWidget* w = m_hWnd ? zyv::ui::WidgetOf(m_hWnd) : nullptr) w->setToolTip(Q(m_tip));
}
void CToolTipButton::SetToolTipText(LPCTSTR text) {
    m_tip = text ? text : "";
    ApplyTip();
}
BOOL CToolTipButton::SetToolTipText(UINT nResourceID) {
    CString s;
    // A missing string leaves the present tip unchanged.
    if (!s.LoadString(nResourceID)) return FALSE;
    SetToolTipText(s);
    return TRUE;
}

IMPLEMENT_DYNAMIC(CToolTipRessourceButton, CToolTipButton)

void CToolTipRessourceButton::PreSubclassWindow() {
    CToolTipButton::PreSubclassWindow();
    ApplyBitmap();
}
void CToolTipRessourceButton::ApplyBitmap() {
    if (!m_hWnd || !m_nBitmap) return;
    // The button shows the picture the object keeps (and frees with itself).
    HBITMAP b = ::LoadBitmap(nullptr, MAKEINTRESOURCE(m_nBitmap));
    if (!b) return;
    // The new picture is set before the old one is deleted, so the button does not go on showing a
    // freed bitmap.
    SetBitmap(b);
    m_picture.DeleteObject();
    m_picture.Attach(ToGdiObj(b));
}
BOOL CToolTipRessourceButton::LoadBitmap(UINT nIDBitmap) {
    m_nBitmap = nIDBitmap;
    if (!zyv::res::FindBitmap(nIDBitmap)) return FALSE;
    // Without a window this does nothing yet; PreSubclassWindow applies the remembered id later.
    ApplyBitmap();
    return TRUE;
}

// Draws a frame, a colour swatch and a down arrow at the right. For 60x20 the arrow width is 12,
// the swatch covers x 3 to 43, and the triangle runs from (47, 8) to (55, 8) with its tip at (51,
// 12).
void CFODropColorButton::DrawPart(void* painter, int cx, int cy) {
    QPainter& p = P(painter);
    p.fillRect(0, 0, cx, cy, QColor(240, 240, 240));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, cx - 1, cy - 1);
    int arrow = std::min(12, cx / 3);
    p.fillRect(QRect(3, 3, cx - arrow - 7, cy - 6), Colour(m_colour));
    // A one-pixel outline covers one pixel more than the size given to drawRect, so it is passed
    // one less than the fill to end on the same edge.
    p.drawRect(QRect(3, 3, cx - arrow - 8, cy - 7));
    QPolygon tri;
    int ax = cx - arrow - 1, ay = cy / 2 - 2;
    tri << QPoint(ax, ay) << QPoint(ax + arrow - 4, ay) << QPoint(ax + (arrow - 4) / 2, ay + 4);
    p.setBrush(QColor(0, 0, 0));
    p.drawPolygon(tri);
}
