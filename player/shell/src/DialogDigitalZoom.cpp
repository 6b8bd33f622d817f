/*
 * Keeps a zoom rectangle over a small preview still and tells the parent view about it through
 * posted messages. Button commands change the rectangle in steps; mouse input on the preview
 * control moves it or draws a new one. Both paths go through the free rectangle functions, then
 * post a code and repaint the preview. The rectangle is held in the preview's client coordinates,
 * as is m_rcFull, while m_rcPreview is the same area in dialog coordinates. The still arrives
 * separately through SetPreviewImage and is shared under m_stillLock, which does not cover the
 * rectangle.
 */
#include <playershell/DialogDigitalZoom.h>
#include <playershell/PlayerHelpers.h>

#include <mfc/cursor.h>
#include <mfc/paint.h>
#include <mfc/winuser.h>

#include <algorithm>
#include <cstring>

namespace talplayer {

namespace {
int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
void OffsetRect(RECT* r, int dx, int dy) {
    r->left += dx, r->right += dx;
    r->top += dy, r->bottom += dy;
}
// All four edges count as inside, unlike PtInRect, which leaves out the right and bottom ones.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }
// The rectangle of w x h about z's centre.
void AboutCentre(RECT* z, int w, int h) {
    // The centre needs the old right edge, so left is computed before right is overwritten; the
    // same holds for top and bottom.
    z->left = (z->left + z->right) / 2 - w / 2;
    z->right = z->left + w;
    z->top = (z->top + z->bottom) / 2 - h / 2;
    z->bottom = z->top + h;
}
}  // namespace

// An inverted rectangle counts as empty too, since its width or height is negative.
bool IsRectNullOrEmpty(const RECT& r) { return W(r) <= 0 || H(r) <= 0; }

// Scales about the origin, so both frames are taken to start at 0,0: the span 80..160 in a frame
// 320 wide becomes 160..320 in one 640 wide. An empty rectangle or source frame selects the whole
// target, which also avoids a division by zero.
void ScaleZoomRect(const RECT& rect, const RECT& fromFrame, RECT* out, const RECT& toFrame) {
    if (!out) return;
    if (IsRectNullOrEmpty(rect) || IsRectNullOrEmpty(fromFrame)) {
        *out = toFrame;
        return;
    }
    const double sx = static_cast<double>(W(toFrame)) / W(fromFrame);
    const double sy = static_cast<double>(H(toFrame)) / H(fromFrame);
    out->left = static_cast<LONG>(sx * rect.left);
    out->top = static_cast<LONG>(sy * rect.top);
    out->right = static_cast<LONG>(sx * rect.right);
    out->bottom = static_cast<LONG>(sy * rect.bottom);
}

// Whole-number magnification, by way of a truncated percentage: 80 of 320 is 25 %, giving 4, and
// 40 of 320 is 12 %, giving 8. A share below 1 % gives 1.
int ZoomLevel(const RECT& zoom, const RECT& preview) {
    if (W(preview) <= 0) return 1;
    const int share = W(zoom) * 100 / W(preview);
    return share > 0 ? 100 / share : 1;
}

// The size is cut before the position is shifted; once the rectangle fits the frame, pushing it in
// at one edge cannot push it out at the opposite one. A rectangle that already fits keeps its
// size.
void ClampZoom(RECT* z, const RECT& f) {
    if (W(*z) > W(f)) z->right = z->left + W(f);
    if (H(*z) > H(f)) z->bottom = z->top + H(f);
    if (z->left < f.left) OffsetRect(z, f.left - z->left, 0);
    if (z->right > f.right) OffsetRect(z, f.right - z->right, 0);
    if (z->top < f.top) OffsetRect(z, 0, f.top - z->top);
    if (z->bottom > f.bottom) OffsetRect(z, 0, f.bottom - z->bottom);
}

// Doubles the level up to 16 and resizes about the old centre. With f and p both 320 wide the
// widths run 320, 160, 80, 40, 20; at 20, a sixteenth of p, it returns false and leaves the
// rectangle alone.
bool ZoomInStep(RECT* z, const RECT& f, const RECT& p) {
    if (IsRectNullOrEmpty(*z)) *z = f;
    if (W(*z) <= W(p) / 16) return false;
    const unsigned n = static_cast<unsigned>(std::min(2 * ZoomLevel(*z, p), 16));
    AboutCentre(z, static_cast<int>(static_cast<unsigned>(W(f)) / n), static_cast<int>(static_cast<unsigned>(H(f)) / n));
    ClampZoom(z, f);
    return true;
}

void ZoomOutStep(RECT* z, const RECT& f, const RECT& p) {
    if (IsRectNullOrEmpty(*z)) *z = f;
    // Halving level 1 gives 0, which stands for the whole frame and must be caught before the
    // divisions below. Level 4 goes to 2, and level 3 goes straight to 1.
    const unsigned n = static_cast<unsigned>(ZoomLevel(*z, p)) / 2;
    if (n == 0) {
        *z = f;
        return;
    }
    AboutCentre(z, static_cast<int>(static_cast<unsigned>(W(f)) / n), static_cast<int>(static_cast<unsigned>(H(f)) / n));
    ClampZoom(z, f);
}

// Turns a drag into a rectangle with the preview's proportions. The larger signed side is kept and
// the other derived from it: with p 320 x 240, a drag from 10,10 to 170,50 is 160 wide, so the
// bottom becomes 10 + 240 * 160 / 320 = 130.
RECT FitDrawnRect(POINT anchor, POINT v, const RECT& p, const RECT& f) {
    RECT z{anchor.x, anchor.y, v.x, v.y};
    const int wp = W(p), hp = H(p);
    if (wp <= 0 || hp <= 0) return z;
    if (W(z) > H(z)) {
        z.bottom = z.top + hp * W(z) / wp;
        // The derived side may pass the preview's edge; it is then cut there and the first side
        // recomputed from it, which keeps the proportions.
        if (z.bottom > hp) {
            z.bottom = hp;
            z.right = z.left + (z.bottom - z.top) * wp / hp;
        }
    } else {
        z.right = z.left + wp * H(z) / hp;
        if (z.right > wp) {
            z.right = wp;
            z.bottom = z.top + (z.right - z.left) * hp / wp;
        }
    }
    // A drag up and to the left leaves negative sizes, so the edges are put in order before the
    // minimum is tested.
    if (z.left > z.right) std::swap(z.left, z.right);
    if (z.top > z.bottom) std::swap(z.top, z.bottom);
    // A sixteenth of each side is the smallest rectangle, the limit ZoomInStep also stops at.
    // Growing it may cross the frame's edge, hence the clamp.
    if (W(z) < wp / 16 || H(z) < hp / 16) {
        z.right = z.left + wp / 16;
        z.bottom = z.top + hp / 16;
        ClampZoom(&z, f);
    }
    return z;
}

// Percentage for the stepped zoom, in whole hundreds and at least 100.
UINT ZoomStepPercent(const RECT& z, const RECT& p) {
    if (IsRectNullOrEmpty(z)) return 100;
    return static_cast<UINT>(std::max(ZoomLevel(z, p) * 100, 100));
}

// Percentage for a hand-drawn rectangle, taken from the real widths: 107 of 320 shows 299, where
// the stepped form would show 300.
UINT ZoomDrawnPercent(const RECT& z, const RECT& p) {
    if (IsRectNullOrEmpty(z)) return 100;
    return static_cast<UINT>(std::max(W(p) * 100 / W(z), 100));
}

// ---- the percent window ------------------------------------------------------------------

void CDigitalZoomTextWnd::SetPercent(UINT percent) {
    m_nPercent = percent;
    // No erase is needed, because painting fills the whole client area itself.
    if (m_hWnd) Invalidate(FALSE);
}

LRESULT CDigitalZoomTextWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return CStatic::WindowProc(message, wParam, lParam);
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, 0xFFFFFF);
    // A percentage of 0 leaves the field blank white.
    if (m_nPercent) {
        CFont font;
        font.Attach(ToGdiObj(CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
        CFont* old = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(0x3C0000);
        CString text;
        text.Format("%u %%", m_nPercent);
        CRect t(r.left + 3, r.top + 2, r.right - 3, r.bottom - 2);
        dc.DrawText(text, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The font is destroyed at the end of this block, so it must be out of the device context
        // by then.
        dc.SelectObject(old);
    }
    return 0;
}

// ---- the preview control ------------------------------------------------------------------

// The owner-drawn preview: paints through the dialog; its mouse goes to the
// dialog in the dialog's coordinates.
class CDialogDigitalZoom::CPreviewWnd : public CStatic {
public:
    explicit CPreviewWnd(CDialogDigitalZoom* owner) : m_owner(owner) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // While the mouse is captured, points left of or above the control are negative; the casts
        // to short keep their sign.
        const POINT local{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The dialog's handlers expect dialog coordinates and subtract the same offset again.
        const POINT pt{local.x + m_owner->m_rcPreview.left, local.y + m_owner->m_rcPreview.top};
        switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            CPaintDC dc(this);
            m_owner->DrawPreview(&dc);
            return 0;
        }
        case WM_LBUTTONDOWN: m_owner->OnPreviewButtonDown(pt); return 0;
        case WM_MOUSEMOVE: m_owner->OnPreviewMouseMove(pt); return 0;
        case WM_LBUTTONUP: m_owner->OnPreviewButtonUp(pt); return 0;
        default: return CStatic::WindowProc(message, wParam, lParam);
        }
    }

private:
    CDialogDigitalZoom* m_owner;
};

// ---- the window ---------------------------------------------------------------------------

CDialogDigitalZoom::CDialogDigitalZoom(CWnd* view) : CDialog(IDD, view) {
    m_stillHeader.biSize = sizeof m_stillHeader;
}

// The preview control is allocated in OnInitDialog and owned by the dialog.
CDialogDigitalZoom::~CDialogDigitalZoom() { delete m_pPreview; }

// Creates the window modeless and hidden. OnInitDialog runs inside Create and sets the rectangle
// to the full preview, so the empty one set here does not outlast a successful call.
BOOL CDialogDigitalZoom::CreateZoomWindow(CWnd* view) {
    m_rcZoom = RECT{0, 0, 0, 0};
    if (!Create(IDD, view)) return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CDialogDigitalZoom::OnInitDialog() {
    CDialog::OnInitDialog();
    // Normal, pressed, disabled pictures of the buttons.
    const struct {
        UINT id, normal, pressed, disabled;
    } faces[] = {{IDC_ORG, 265, 267, 266},    {IDC_ZOOM_OUT, 256, 258, 257}, {IDC_ZOOM_IN, 253, 255, 254},
                 {IDC_LEFT, 262, 264, 263},   {IDC_RIGHT, 268, 270, 269},    {IDC_TOP, 250, 252, 251},
                 {IDC_BOTTOM, 259, 261, 260}, {IDC_REFRESH, 807, 809, 808}};
    // Entry i of the table belongs to m_buttons[i], so the array needs a button for each row. A
    // control absent from the template is skipped.
    for (size_t i = 0; i < std::size(faces); ++i) {
        if (!m_buttons[i].SubclassDlgItem(faces[i].id, this)) continue;
        if (m_buttons[i].LoadBitmaps(faces[i].normal, faces[i].pressed, 0, faces[i].disabled))
            m_buttons[i].SizeToContent();
    }
    m_wndPercent.SubclassDlgItem(IDC_PERCENT, this);
    if (!m_pPreview) m_pPreview = new CPreviewWnd(this);
    m_pPreview->SubclassDlgItem(IDC_PREVIEW, this);
    CRect client, window, dialog;
    m_pPreview->GetClientRect(&client);
    m_pPreview->GetWindowRect(&window);
    GetClientRect(&dialog);
    m_rcFull = client;
    // Border thickness of the preview and, next, the side margin that centres it, used as the top
    // margin too. With a dialog 340 wide, a preview window of 324 and its client of 320, the
    // border is 2 and the margin 8, so m_rcPreview spans 10..330.
    const int bx = (window.Width() - client.Width()) / 2, by = (window.Height() - client.Height()) / 2;
    const int m = (dialog.Width() - window.Width()) / 2;
    m_pPreview->MoveWindow(m, m, window.Width(), window.Height());
    const CRect moved(m, m, m + window.Width(), m + window.Height());
    m_rcPreview = RECT{moved.left + bx, moved.top + by, moved.right - bx, moved.bottom - by};
    // The row below the preview is aligned to its right edge: zoom out, percentage and zoom in,
    // with one pixel between neighbours.
    if (CWnd* in = GetDlgItem(IDC_ZOOM_IN)) in->MoveWindow(moved.right - 31, moved.bottom + 10, 31, 30);
    m_wndPercent.MoveWindow(moved.right - 112, moved.bottom + 10, 80, 30);
    if (CWnd* out = GetDlgItem(IDC_ZOOM_OUT)) out->MoveWindow(moved.right - 144, moved.bottom + 10, 31, 30);
    m_rcZoom = m_rcFull;
    return TRUE;
}

void CDialogDigitalZoom::Post(WPARAM code, LPARAM l) {
    // Posting returns before the view has handled the message.
    if (CWnd* view = GetParent()) ::PostMessage(view->m_hWnd, WM_PLAYER_ZOOM, code, l);
}

// Pass false when the size is unchanged or was drawn by hand, so that the shown percentage is not
// replaced by a stepped one.
void CDialogDigitalZoom::Changed(bool percentByStep) {
    if (percentByStep) m_wndPercent.SetPercent(ZoomStepPercent(m_rcZoom, m_rcPreview));
    if (m_pPreview && m_pPreview->m_hWnd) m_pPreview->Invalidate(FALSE);
}

void CDialogDigitalZoom::ZoomIn() {
    if (!ZoomInStep(&m_rcZoom, m_rcFull, m_rcPreview)) return;
    // The message carries the address of the member, not a copy, so the receiver reads the
    // rectangle as it stands when it handles the message.
    Post(kZoomApply, reinterpret_cast<LPARAM>(&m_rcZoom));
    Changed(true);
}

void CDialogDigitalZoom::ZoomOut() {
    ZoomOutStep(&m_rcZoom, m_rcFull, m_rcPreview);
    Post(kZoomOut);
    Changed(true);
}

void CDialogDigitalZoom::Org() {
    m_rcZoom = m_rcFull;
    Post(kZoomApply);
    Changed(true);
}

void CDialogDigitalZoom::MoveBy(int dx, int dy) {
    // One step is a full width or height of the rectangle: 0..80 moved right becomes 80..160. The
    // clamp shortens the last step at the edge.
    OffsetRect(&m_rcZoom, dx * W(m_rcZoom), dy * H(m_rcZoom));
    ClampZoom(&m_rcZoom, m_rcFull);
    Post(kZoomApply);
    Changed(false);
}

bool CDialogDigitalZoom::OverZoom(POINT local) const {
    // A rectangle covering the whole preview does not count, otherwise every press would start a
    // move and none could be drawn.
    return !IsRectNullOrEmpty(m_rcZoom) && Inside(m_rcZoom, local) && !Same(m_rcZoom, m_rcFull);
}

void CDialogDigitalZoom::OnPreviewButtonDown(POINT pt) {
    if (!Inside(m_rcPreview, pt)) return;
    m_bCaptured = true;
    if (m_pPreview && m_pPreview->m_hWnd) m_pPreview->SetCapture();
    m_ptAnchor = POINT{pt.x - m_rcPreview.left, pt.y - m_rcPreview.top};
    if (OverZoom(m_ptAnchor)) {
        // The starting position is kept because each mouse move is worked out from it.
        m_rcMoveStart = m_rcZoom;
        m_bMoving = TRUE;
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    } else {
        // m_rcZoom stays as it is until the mouse moves, so a plain click does not change the
        // rectangle.
        m_bNewRect = TRUE;
        m_bMoving = FALSE;
    }
}

void CDialogDigitalZoom::OnPreviewMouseMove(POINT pt) {
    const POINT local{pt.x - m_rcPreview.left, pt.y - m_rcPreview.top};
    if (!m_bNewRect) ::SetCursor(::LoadCursor(nullptr, OverZoom(local) ? IDC_SIZEALL : IDC_ARROW));
    if (!m_bCaptured) return;
    // Capture delivers points outside the preview; they are held to its edges.
    const POINT v{std::clamp<LONG>(local.x, 0, W(m_rcPreview)), std::clamp<LONG>(local.y, 0, H(m_rcPreview))};
    if (m_bMoving) {
        // Starting over from the saved rectangle keeps offsets from adding up, and distance
        // dragged past an edge is not lost when the mouse comes back.
        m_rcZoom = m_rcMoveStart;
        OffsetRect(&m_rcZoom, v.x - m_ptAnchor.x, v.y - m_ptAnchor.y);
        ClampZoom(&m_rcZoom, m_rcFull);
    } else {
        m_rcZoom = FitDrawnRect(m_ptAnchor, v, m_rcPreview, m_rcFull);
    }
    Post(kZoomDragged);
    Changed(false);
}

void CDialogDigitalZoom::OnPreviewButtonUp(POINT) {
    if (m_bCaptured) ::ReleaseCapture();
    m_bCaptured = false;
    // Moving keeps the size, so the percentage is refreshed only otherwise. This reads m_bMoving
    // and must come before the flags are cleared.
    if (!m_bMoving) m_wndPercent.SetPercent(ZoomDrawnPercent(m_rcZoom, m_rcPreview));
    Post(kZoomReleased);
    m_bNewRect = FALSE;
    m_bMoving = FALSE;
}

void CDialogDigitalZoom::CloseBox() {
    m_rcZoom = m_rcFull;
    Post(kZoomClosed);
    // The window is only hidden, so it and its controls remain for the next showing.
    ShowWindow(SW_HIDE);
}

void CDialogDigitalZoom::OnOK() {
    // Enter and Escape: the whole picture again on the tile, the window gone.
    m_rcZoom = m_rcFull;
    Post(kZoomClosed);
    ShowWindow(SW_HIDE);
}

void CDialogDigitalZoom::OnCancel() { OnOK(); }

LRESULT CDialogDigitalZoom::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        CloseBox();
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_ZOOM_IN: ZoomIn(); return 0;
        case IDC_ZOOM_OUT: ZoomOut(); return 0;
        case IDC_ORG: Org(); return 0;
        case IDC_LEFT: MoveBy(-1, 0); return 0;
        case IDC_RIGHT: MoveBy(1, 0); return 0;
        case IDC_TOP: MoveBy(0, -1); return 0;
        case IDC_BOTTOM: MoveBy(0, 1); return 0;
        // Refreshing only notifies the view; the rectangle and percentage stay.
        case IDC_REFRESH: Post(kZoomRefresh); return 0;
        default: break;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- the still ------------------------------------------------------------------------------

void CDialogDigitalZoom::SetPreviewImage(const BITMAPINFOHEADER* header, const BYTE* pixels, BOOL flip, int type) {
    {
        // The still is copied under the lock, which the getters and DrawPreview also take.
        std::lock_guard<std::mutex> g(m_stillLock);
        // Emptying the old still first means that missing input, or a type not handled below,
        // leaves no pixels and the preview is drawn black.
        m_stillPixels.clear();
        std::memset(&m_stillHeader, 0, sizeof m_stillHeader);
        m_stillHeader.biSize = sizeof m_stillHeader;
        if (header && pixels) {
            m_stillHeader = *header;
            const int w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
            if (m_nFamily != RECORDER_NVR) {
                m_stillPixels.assign(pixels, pixels + header->biSizeImage);
                const size_t row = static_cast<size_t>(header->biBitCount) * w / 8;
                // Rows are reversed only if all of them lie within the copied bytes: 352 x 288 at
                // 24 bits has rows of 1056 bytes and needs 304128. Otherwise the copy keeps its
                // given order.
                if (flip && row && h > 0 && row * h <= m_stillPixels.size())
                    for (int y = 0; y < h; ++y)
                        std::memcpy(m_stillPixels.data() + row * y, pixels + row * (h - 1 - y), row);
            } else if (type == 3 && w > 0 && h > 0) {
                m_stillPixels.resize(static_cast<size_t>(w) * h * 4);
                if (ConvertYuy2ToRgb(pixels, w, h, 32, m_stillPixels.data(), flip ? 1 : 0)) {
                    // The header must describe the converted pixels, now four bytes each, because
                    // DrawPreview hands it to GDI.
                    m_stillHeader.biBitCount = 32;
                    m_stillHeader.biSizeImage = static_cast<DWORD>(m_stillPixels.size());
                } else {
                    m_stillPixels.clear();
                }
            } else if (type == 1) {
                m_stillPixels.assign(pixels, pixels + header->biSizeImage);
            }
        }
    }
    // During a drag each mouse move repaints the preview anyway.
    if (!m_bCaptured && m_pPreview && m_pPreview->m_hWnd) m_pPreview->Invalidate(FALSE);
}

BITMAPINFOHEADER CDialogDigitalZoom::StillHeader() const {
    // Header and pixels are fetched under separate locks, so two calls can return parts of
    // different stills if a new one is set between them.
    std::lock_guard<std::mutex> g(m_stillLock);
    return m_stillHeader;
}

std::vector<BYTE> CDialogDigitalZoom::StillPixels() const {
    std::lock_guard<std::mutex> g(m_stillLock);
    return m_stillPixels;
}

void CDialogDigitalZoom::DrawPreview(CDC* dc) {
    {
        // Held through the drawing, since GDI reads the pixels straight from the shared buffer.
        std::lock_guard<std::mutex> g(m_stillLock);
        const RECT& f = m_rcFull;
        const int rows = m_stillHeader.biHeight < 0 ? -m_stillHeader.biHeight : m_stillHeader.biHeight;
        if (m_stillPixels.empty() || m_stillHeader.biWidth <= 0 || rows <= 0) {
            dc->FillSolidRect(&f, 0x000000);
        } else {
            // HALFTONE averages pixels when the picture shrinks in either direction; enlarging
            // uses the cheaper mode.
            dc->SetStretchBltMode(W(f) < m_stillHeader.biWidth || H(f) < rows ? HALFTONE : COLORONCOLOR);
            BITMAPINFO info{};
            // The height keeps its sign here, as it tells GDI the row order, while the source
            // height passed below is the absolute value.
            info.bmiHeader = m_stillHeader;
            dc->StretchDIBits(f.left, f.top, W(f), H(f), 0, 0, m_stillHeader.biWidth, rows, m_stillPixels.data(),
                              &info, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    if (IsRectNullOrEmpty(m_rcZoom)) m_rcZoom = m_rcFull;
    const RECT& z = m_rcZoom;
    // Without the null brush, Rectangle would fill its inside and cover the still.
    CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
    CPen inner(PS_SOLID, 1, 0xBB4444), light(PS_SOLID, 1, 0xFF8888), dark(PS_SOLID, 1, 0x551111);
    CPen* oldPen = dc->SelectObject(&inner);
    dc->Rectangle(z.left + 1, z.top + 1, z.right - 1, z.bottom - 1);
    dc->SelectObject(&light);
    dc->MoveTo(z.left, z.bottom - 1);
    dc->LineTo(z.left, z.top);
    dc->LineTo(z.right - 1, z.top);
    dc->SelectObject(&dark);
    // Continues from the top right corner where the light line ended; light left and top edges
    // with dark right and bottom ones make the frame look raised.
    dc->LineTo(z.right - 1, z.bottom - 1);
    dc->LineTo(z.left, z.bottom - 1);
    // The pens are locals, so the old one goes back before they are destroyed.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

}  // namespace talplayer
