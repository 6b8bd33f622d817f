// One screen of a map layer: its picture, the placed components, hits and
// drags.
#include <maps/WndMap.h>

#include <maps/WndMapManager.h>

#include <mappicture/MapGeometry.h>
#include <mappicture/Symbols.h>

#include <mfc/cursor.h>
#include <mfc/paint.h>

#include <cstdio>
#include <cstring>

namespace {

// Height of a symbol in pixels; Draw puts the abbreviation this far below the symbol's upper
// corner.
constexpr int kSymbol = mappicture::kSymbolSize;

// Extents in hundredths of a millimetre to pixels at pixelsPerInch, rounded.
int HimetricToPixels(long himetric, int pixelsPerInch) {
    // 2540 hundredths of a millimetre make one inch. The product is formed in 64 bits, as a large
    // extent times the resolution could overflow a long.
    const long long v = static_cast<long long>(himetric) * pixelsPerInch;
    // Half the divisor is added away from zero before the division cuts off. 1000 at 96 per inch
    // gives (96000 + 1270) / 2540 = 38, where the exact value is 37.8.
    return static_cast<int>((v + (v >= 0 ? 1270 : -1270)) / 2540);
}

}  // namespace

// Mouse input arrives here and is passed up to the grid through Tell; WM_MAP_SETSELECTED is the
// way back, by which the grid marks or unmarks this screen.
BEGIN_MESSAGE_MAP(CWndMap, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_MAP_SETSELECTED, OnSetSelected)
END_MESSAGE_MAP()

CWndMap::CWndMap(int screen) : m_nScreen(screen) {}

// Covers a canvas whose window was never created and which therefore gets no OnDestroy.
CWndMap::~CWndMap() { m_picture.ReleasePicture(); }

int CWndMap::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    CRect rc;
    GetClientRect(&rc);
    m_nClientWidth = rc.Width();
    m_nClientHeight = rc.Height();
    // Both handles are kept because the mouse handlers compare them with the current cursor to
    // know whether a component drag is running.
    m_hArrow = ::LoadCursor(nullptr, IDC_ARROW);
    m_hMove = ::LoadCursor(nullptr, IDC_SIZEALL);
    // The grid creates its canvases with an empty rectangle, so there may be nothing to fill yet;
    // OnSize brings the real size later.
    if (m_nClientWidth > 0 && m_nClientHeight > 0) {
        CClientDC dc(this);
        dc.FillSolidRect(0, 0, m_nClientWidth, m_nClientHeight, kBackground);
    }
    return 0;
}

void CWndMap::OnDestroy() {
    CWnd::OnDestroy();
    m_picture.ReleasePicture();
}

// Nothing is erased, since Draw covers the whole client area with either the picture or the
// background colour. Erasing first would only flicker.
BOOL CWndMap::OnEraseBkgnd(CDC*) { return FALSE; }

// Picture and symbol positions scale with the client size, so a new size needs a full repaint.
void CWndMap::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    m_nClientWidth = cx;
    m_nClientHeight = cy;
    Invalidate(TRUE);
}

// With a path the bytes are read anew from that file; with a null or empty path the picture is
// rebuilt from the bytes already in m_bytes. Returns false when no picture results, and width and
// height are then left untouched.
bool CWndMap::LoadPicture(const char* path, int& width, int& height) {
    m_picture.ReleasePicture();
    if (path && *path) {
        // Dropped before the file is opened, so a missing or unreadable file leaves the canvas
        // without bytes. Callers that want the former picture back keep their own reference to it.
        m_bytes.reset();
        if (FILE* f = std::fopen(path, "rb")) {
            std::fseek(f, 0, SEEK_END);
            const long length = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            // An empty file gives 0 and a failed ftell gives -1; neither gets a block.
            if (length > 0) {
                auto block = std::make_shared<mappicture::PictureBlock>(static_cast<size_t>(length));
                // The block is kept only if its memory was obtained and the file was read to its
                // full length, so m_bytes never holds half a picture.
                if (block->Handle() &&
                    std::fread(block->Data(), 1, static_cast<size_t>(length), f) == static_cast<size_t>(length))
                    m_bytes = std::move(block);
            }
            std::fclose(f);
        }
    }
    if (HasPictureBytes()) m_picture.LoadFromBuffer(m_bytes->Data(), m_bytes->Size());
    if (m_hWnd) Invalidate(FALSE);
    IPicture* pic = m_picture.GetPicture();
    if (!pic) return false;
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    pic->get_Width(&w);
    pic->get_Height(&h);
    // Assumed resolution as long as there is no window to ask.
    int dpiX = 96, dpiY = 96;
    if (m_hWnd) {
        CClientDC dc(this);
        dpiX = dc.GetDeviceCaps(LOGPIXELSX);
        dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    }
    width = HimetricToPixels(w, dpiX);
    height = HimetricToPixels(h, dpiY);
    return true;
}

// Drops this canvas's share of the bytes; an image entry that holds the same block keeps it alive.
void CWndMap::ReleasePicture() {
    m_bytes.reset();
    m_picture.ReleasePicture();
    if (m_hWnd) Invalidate(FALSE);
}

void CWndMap::ClearSelection() {
    // (-1, -1) means no marker. The tests elsewhere accept a point as soon as one coordinate
    // differs from -1, so a symbol partly off the edge still counts.
    m_ptSelected = {-1, -1};
    m_pSelectedDevice = nullptr;
    m_pSelectedLink = nullptr;
    m_nSelectedDeviceId = 0;
    m_nSelectedLinkId = 0;
}

// The lists and pointers refer to entries owned by the map model, so this has to run before those
// entries are moved or removed. The ids of the selection survive, which lets ReselectById find it
// again after a refill.
void CWndMap::ForgetComponents() {
    // Forgotten twice in a row (a reload, then the refresh), the ids stay.
    if (m_pSelectedDevice || m_pSelectedLink) {
        m_nSelectedDeviceId = m_pSelectedDevice ? m_pSelectedDevice->SubMapComponentsDeviceID : 0;
        m_nSelectedLinkId = m_pSelectedLink ? m_pSelectedLink->SubMapComponentsLinkID : 0;
    }
    m_pSelectedDevice = nullptr;
    m_pSelectedLink = nullptr;
    m_pDragDevice = nullptr;
    m_pDragLink = nullptr;
    m_devices.clear();
    m_links.clear();
}

// Expects m_devices and m_links to be filled again. Devices are searched before links, ids of 0 or
// less are not looked up, and a component that no longer exists clears the selection.
void CWndMap::ReselectById() {
    m_pSelectedDevice = nullptr;
    m_pSelectedLink = nullptr;
    if (m_nSelectedDeviceId > 0)
        for (tagMapDeviceComponentInfo* c : m_devices)
            if (c->SubMapComponentsDeviceID == m_nSelectedDeviceId) {
                m_pSelectedDevice = c;
                // Computed afresh, because the position or the client size may have changed since
                // the selection was made.
                m_ptSelected = mappicture::SymbolCorner(c->PositionX, c->PositionY, m_nClientWidth, m_nClientHeight);
                return;
            }
    if (m_nSelectedLinkId > 0)
        for (tagMapLinkComponentInfo* l : m_links)
            if (l->SubMapComponentsLinkID == m_nSelectedLinkId) {
                m_pSelectedLink = l;
                m_ptSelected = mappicture::SymbolCorner(l->PositionX, l->PositionY, m_nClientWidth, m_nClientHeight);
                return;
            }
    ClearSelection();
}

// Paints from back to front: picture or background, devices, links, selection marker. Links lie
// above devices, which is why HitTest asks them first.
void CWndMap::Draw(CDC* dc) {
    const int w = m_nClientWidth, h = m_nClientHeight;
    if (IPicture* pic = m_picture.GetPicture()) {
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        pic->get_Width(&hmWidth);
        pic->get_Height(&hmHeight);
        CRect bounds(0, 0, w, h);
        // A picture's himetric coordinates run upwards from the bottom, so the source starts at
        // hmHeight and has a negative height; otherwise the image would stand on its head.
        pic->Render(dc->GetSafeHdc(), 0, 0, w, h, 0, hmHeight, hmWidth, -hmHeight, &bounds);
    } else {
        dc->FillSolidRect(0, 0, w, h, kBackground);
    }
    dc->SetBkMode(TRANSPARENT);
    CDC imageDc, maskDc;
    imageDc.CreateCompatibleDC(dc);
    maskDc.CreateCompatibleDC(dc);
    // While pictures are being arranged, the components are not shown.
    if (m_nMode == kMapComponentMode) {
        for (const tagMapDeviceComponentInfo* c : m_devices) {
            const POINT p = mappicture::SymbolCorner(c->PositionX, c->PositionY, w, h);
            mappicture::DrawSymbol(dc, &imageDc, &maskDc, c->ComponentsType, mappicture::SymbolDirection(c->Rotate),
                                   p.x, p.y);
            mappicture::DrawOutlinedText(dc, c->Abbreviation, p.x, p.y + kSymbol);
        }
        for (const tagMapLinkComponentInfo* l : m_links) {
            const POINT p = mappicture::SymbolCorner(l->PositionX, l->PositionY, w, h);
            mappicture::DrawSymbol(dc, &imageDc, &maskDc, mappicture::kLinkSymbol, 0, p.x, p.y);
            mappicture::DrawOutlinedText(dc, l->Abbreviation, p.x, p.y + kSymbol);
        }
    }
    // The marker needs all three: this screen is the selected one, select mode is on, and a
    // component has been picked.
    if (m_bSelected && m_nSelectMode == kSelectModeOn && (m_ptSelected.x != -1 || m_ptSelected.y != -1))
        mappicture::DrawSelectionMarker(dc, m_ptSelected.x, m_ptSelected.y);
    imageDc.DeleteDC();
    maskDc.DeleteDC();
}

void CWndMap::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc);
}

// Picks the component under the point, both as selection and as the one to drag, and returns
// whether there was one. A miss clears the former selection.
bool CWndMap::HitTest(int x, int y) {
    ClearSelection();
    m_pDragDevice = nullptr;
    m_pDragLink = nullptr;
    for (tagMapLinkComponentInfo* l : m_links) {
        const POINT p = mappicture::SymbolCorner(l->PositionX, l->PositionY, m_nClientWidth, m_nClientHeight);
        if (!mappicture::HitsSymbol(p, x, y)) continue;
        m_pDragLink = m_pSelectedLink = l;
        m_ptSelected = p;
        if (m_hWnd) Invalidate(TRUE);
        // Leaves before the devices, so a link lying over a device wins and the two are never
        // selected together.
        return true;
    }
    for (tagMapDeviceComponentInfo* c : m_devices) {
        const POINT p = mappicture::SymbolCorner(c->PositionX, c->PositionY, m_nClientWidth, m_nClientHeight);
        if (!mappicture::HitsSymbol(p, x, y)) continue;
        m_pDragDevice = m_pSelectedDevice = c;
        m_ptSelected = p;
        break;
    }
    if (m_hWnd) Invalidate(TRUE);
    return m_pSelectedDevice != nullptr;
}

// Moves just the marker after the canvas has changed size. Draw works out the symbols anew each
// time, but m_ptSelected is a stored pixel position. The component is matched by its abbreviation.
void CWndMap::RelocateSelection() {
    if (m_pSelectedDevice) {
        for (tagMapDeviceComponentInfo* c : m_devices)
            if (std::strcmp(c->Abbreviation, m_pSelectedDevice->Abbreviation) == 0) {
                m_ptSelected = mappicture::SymbolCorner(c->PositionX, c->PositionY, m_nClientWidth, m_nClientHeight);
                return;
            }
    } else if (m_pSelectedLink) {
        for (tagMapLinkComponentInfo* l : m_links)
            if (std::strcmp(l->Abbreviation, m_pSelectedLink->Abbreviation) == 0) {
                m_ptSelected = mappicture::SymbolCorner(l->PositionX, l->PositionY, m_nClientWidth, m_nClientHeight);
                return;
            }
    }
}

// SendMessage returns only after the grid has handled the message, so the callers can rely on its
// effects. The screen index travels in wParam.
void CWndMap::Tell(UINT message) {
    if (CWnd* parent = GetParent()) parent->SendMessage(message, static_cast<WPARAM>(m_nScreen), 0);
}

void CWndMap::OnLButtonDown(UINT nFlags, CPoint point) {
    // Stays set until the release and is how the grid recognises the source of a picture drag.
    m_bPressed = true;
    m_bDragArmed = true;
    // The grid moves the selection to this screen before HitTest picks a component on it.
    Tell(WM_MAP_SELECT);
    m_bMoving = false;
    if (m_nMode == kMapComponentMode) HitTest(point.x, point.y);
    CWnd::OnLButtonDown(nFlags, point);
}

void CWndMap::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_bDragArmed) {
        // Pictures are not moved here; a picture drag is settled on release, by the grid.
        if (m_nMode == kMapImageMode) {
            m_bMoving = false;
            CWnd::OnMouseMove(nFlags, point);
            return;
        }
        if (m_nMode == kMapComponentMode && m_nSelectMode == kSelectModeOn) {
            m_bMoving = false;
        } else if (m_nMode == kMapComponentMode) {
            m_bMoving = true;
            if (m_pDragDevice || m_pDragLink) {
                CRect window;
                GetWindowRect(&window);
                const mappicture::DragTarget t = mappicture::DragPosition(
                    point.x, point.y, m_nClientWidth, m_nClientHeight, window.Width(), window.Height());
                // No new position came out, so neither the entry nor the cursor is changed.
                if (!t.moved) return;
                // The references reach into the model entry itself, so the drag needs no copying
                // back; the entry is flagged as changed below. At least one of the two pointers is
                // set here.
                int& x = m_pDragDevice ? m_pDragDevice->PositionX : m_pDragLink->PositionX;
                int& y = m_pDragDevice ? m_pDragDevice->PositionY : m_pDragLink->PositionY;
                x = t.positionX;
                y = t.positionY;
                (m_pDragDevice ? m_pDragDevice->Changed : m_pDragLink->Changed) = 1;
                Invalidate(FALSE);
            }
        }
    }
    if (m_nMode == kMapComponentMode && m_nSelectMode != kSelectModeOn) {
        if (m_bMoving) {
            // Runs once at the start of a drag. The capture keeps the moves coming when the
            // pointer leaves the canvas, and the changed cursor later tells OnLButtonUp that a
            // component was dragged.
            if (::GetCursor() != m_hMove) {
                SetCapture();
                ::SetCursor(m_hMove);
            }
        } else if (::GetCursor() != m_hArrow) {
            ::SetCursor(m_hArrow);
            ::ReleaseCapture();
        }
    }
    // Holds for one mouse message only; the next move decides again.
    m_bMoving = false;
    CWnd::OnMouseMove(nFlags, point);
}

void CWndMap::OnLButtonUp(UINT nFlags, CPoint point) {
    // A release outside the canvas belongs to the screen under the pointer
    // (the toolkit gives it to the window pressed): that one is told, this
    // one keeps its press for the grid to find.
    const bool dragged = ::GetCursor() != m_hArrow && ::GetCursor() != nullptr;
    // Valid client pixels run from 0 to size - 1: with a width of 200, x = 199 is inside and x =
    // 200 is outside.
    if (!dragged && m_bPressed && (point.x < 0 || point.y < 0 || point.x >= m_nClientWidth || point.y >= m_nClientHeight)) {
        if (auto* grid = dynamic_cast<CWndMapManager*>(GetParent())) {
            CPoint at = point;
            ClientToScreen(&at);
            grid->ScreenToClient(&at);
            CWndMap* target = grid->MapAt(at);
            // Between the canvases, or back over this one, there is no other target and the press
            // simply ends below.
            if (target && target != this) {
                m_bDragArmed = false;
                // An lParam of 0 is the point (0, 0), which lies inside the target, so the target
                // does not pass the release on again. Not having been pressed itself, it reports a
                // drop, and the grid then finds this canvas by its m_bPressed.
                target->SendMessage(WM_LBUTTONUP, nFlags, 0);
                return;
            }
        }
    }
    m_bDragArmed = false;
    m_pDragDevice = nullptr;
    m_pDragLink = nullptr;
    if (!dragged) {
        // A release without a press of its own was handed over by another canvas, or follows a
        // double click.
        if (!m_bPressed) Tell(WM_MAP_DROP);
        m_bPressed = false;
        CWnd::OnLButtonUp(nFlags, point);
        return;
    }
    ::SetCursor(m_hArrow);
    ::ReleaseCapture();
    m_bPressed = false;
    Invalidate(TRUE);
    // Sent after the capture is released and the press is over, so the grid stores positions that
    // no longer change.
    if (m_nMode == kMapComponentMode) Tell(WM_MAP_COMPONENTMOVED);
}

// Windows sends this in place of the second button-down, so m_bPressed stays false. The release
// that follows may report a drop, but the grid finds no pressed source and ignores it.
void CWndMap::OnLButtonDblClk(UINT nFlags, CPoint point) {
    m_bDragArmed = false;
    Tell(WM_MAP_TOGGLEMAXIMIZE);
    CWnd::OnLButtonDblClk(nFlags, point);
}

LRESULT CWndMap::OnSetSelected(WPARAM wParam, LPARAM) {
    // Only the flag changes; repainting is left to the sender.
    m_bSelected = wParam != 0;
    return 0;
}
