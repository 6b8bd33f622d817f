// Surfaces that the custom-drawing notifications of the list and tree views
// hand to their parents.
#include "mfc/gdi.h"
#include "ui/commctl_p.h"
#include "ui/gdi_p.h"

namespace zyv::ui::cc {

DrawSurface::DrawSurface(const QRect& rect, const QColor& fill) {
    // Filled when the parent first draws on it: most parents draw nothing.
    m_bmp = zyv::gdi::BitmapOfColour(rect.size().expandedTo(QSize(1, 1)), fill);
    if (!m_bmp) return;
    m_dc = std::make_unique<CDC>();
    if (!m_dc->CreateCompatibleDC(nullptr)) {
        m_dc.reset();
        return;
    }
    m_dc->SelectObject(reinterpret_cast<HGDIOBJ>(m_bmp));
    m_dc->SetViewportOrg(-rect.left(), -rect.top());
}

DrawSurface::~DrawSurface() {
    if (m_dc) m_dc->DeleteDC();
    m_dc.reset();
    if (m_bmp) DeleteObject(reinterpret_cast<HGDIOBJ>(m_bmp));
}

HDC DrawSurface::hdc() const { return m_dc ? m_dc->GetSafeHdc() : nullptr; }

QImage DrawSurface::Take() {
    if (m_dc) m_dc->DeleteDC();
    m_dc.reset();
    QImage img;
    if (m_bmp) {
        img = zyv::gdi::BitmapImage(m_bmp);
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_bmp));
    }
    m_bmp = nullptr;
    return img;
}

}  // namespace zyv::ui::cc
