// The digital zoom window: its template, the rectangle, the still and the mouse.
#include <videowall/DialogDigitalZoom.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/paint.h>
#include <mfc/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }
// Zero or negative width or height counts as empty, so a rectangle with swapped corners is empty
// too.
bool Empty(const RECT& r) { return W(r) <= 0 || H(r) <= 0; }
void OffsetRect(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

using namespace zyv::res;
// Org, L, R, T and B are hidden: the visible window offers -, + and Refresh
// over the preview.
const Source& Resources() {
    // Static, because Register is given its address; the templates must outlive every window made
    // from them.
    static const Source source = {
        {},
        {{CDialogDigitalZoom::IDD,
          "Digital Zoom",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          186,
          172,
          "MS Sans Serif",
          8,
          {LText("", CDialogDigitalZoom::IDC_PREVIEW, 7, 7, 172, 130, WS_BORDER),
           PushButton("Org", CDialogDigitalZoom::IDC_ORG, 7, 145, 20, 18, 0),
           PushButton("-", CDialogDigitalZoom::IDC_ZOOMOUT, 7, 145, 20, 18),
           PushButton("+", CDialogDigitalZoom::IDC_ZOOMIN, 30, 145, 20, 18),
           CText("", CDialogDigitalZoom::IDC_PERCENT, 56, 148, 50, 12),
           PushButton("L", CDialogDigitalZoom::IDC_LEFT, 110, 145, 14, 18, 0),
           PushButton("R", CDialogDigitalZoom::IDC_RIGHT, 110, 145, 14, 18, 0),
           PushButton("T", CDialogDigitalZoom::IDC_TOP, 110, 145, 14, 18, 0),
           PushButton("B", CDialogDigitalZoom::IDC_BOTTOM, 110, 145, 14, 18, 0),
           PushButton("Refresh", CDialogDigitalZoom::IDC_REFRESH, 129, 145, 50, 18)}}},
    };
    return source;
}

// Called by each constructor, before Create looks the template up by its IDD. The flag keeps a
// second window object from registering the same source again.
void RegisterZoomResources() {
    static bool done = false;
    if (done) return;
    done = true;
    Register(&Resources());
}

// The casts through short keep the sign. During a captured drag the mouse can be left of or above
// the control, and -1 would otherwise arrive as 65535.
POINT PointOf(LPARAM l) { return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))}; }
}  // namespace

// Maps s from the coordinates of ref to the size of target, each axis with its own factor. The
// origins of ref and target are not used, so both are expected to start at 0,0. Fractions are cut
// off: with ref 320 wide and target 704 wide the factor is 2.2, and a left edge of 33 becomes
// 72.6, stored as 72.
void ScaleZoomRect(const RECT& s, const RECT& ref, RECT* out, const RECT& target) {
    // Nothing chosen, or no reference to scale by, means the whole target; this also keeps the
    // divisions below from dividing by zero.
    if (Empty(s) || Empty(ref)) {
        *out = target;
        return;
    }
    const double fx = double(W(target)) / W(ref), fy = double(H(target)) / H(ref);
    out->left = LONG(std::trunc(s.left * fx));
    out->right = LONG(std::trunc(s.right * fx));
    out->top = LONG(std::trunc(s.top * fy));
    out->bottom = LONG(std::trunc(s.bottom * fy));
}

// ---- the percentage ----

void CDigitalZoomTextWnd::SetValue(UINT value) {
    m_nValue = value;
    // The value may be set before the control is subclassed, as SetPreviewSize does during
    // OnInitDialog; it is then just kept for the first paint.
    if (GetSafeHwnd()) Invalidate();
}

// A value of 0 gives an empty text, which paints as a blank field; 200 gives "200 %".
CString CDigitalZoomTextWnd::GetText() const {
    CString s;
    if (m_nValue) s.Format("%u %%", m_nValue);
    return s;
}

LRESULT CDigitalZoomTextWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(255, 255, 255));
        const CString text = GetText();
        if (!text.IsEmpty()) {
            CFont font;
            LOGFONT lf{};
            lf.lfHeight = 12;
            lf.lfWeight = FW_BOLD;
            std::strcpy(lf.lfFaceName, "MS Sans Serif");
            font.CreateFontIndirect(&lf);
            CFont* old = dc.SelectObject(&font);
            dc.SetBkMode(TRANSPARENT);
            // A COLORREF holds blue in its high byte, so this is a dark blue.
            dc.SetTextColor(0x3C0000);
            CRect inner(r.left + 3, r.top + 2, r.right - 3, r.bottom - 2);
            dc.DrawText(text, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            // The font is destroyed before the device context, so it must be deselected here
            // first.
            dc.SelectObject(old);
        }
        return 0;
    }
    // WM_PAINT fills the whole client area itself; reporting the background as erased avoids
    // flicker.
    if (message == WM_ERASEBKGND) return 1;
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- the preview control: drawn by the window, its mouse handled there ----

class CDialogDigitalZoom::CPreviewWnd : public CWnd {
public:
    explicit CPreviewWnd(CDialogDigitalZoom* owner) : m_pOwner(owner) {}

protected:
    // The control keeps no state of its own. Painting and the three mouse messages go to the owner
    // with points in the control's client coordinates, the same coordinates m_rcPreview and
    // m_rcZoom use.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_PAINT: {
            CPaintDC dc(this);
            m_pOwner->DrawPreview(&dc);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN: m_pOwner->OnPreviewButtonDown(PointOf(lParam)); return 0;
        case WM_MOUSEMOVE: m_pOwner->OnPreviewMouseMove(PointOf(lParam)); return 0;
        case WM_LBUTTONUP: m_pOwner->OnPreviewButtonUp(PointOf(lParam)); return 0;
        default: return CWnd::WindowProc(message, wParam, lParam);
        }
    }

private:
    CDialogDigitalZoom* m_pOwner;
};

// ---- the window ----

CDialogDigitalZoom::CDialogDigitalZoom(CWnd* parent) : CDialog(IDD, parent) { RegisterZoomResources(); }

CDialogDigitalZoom::~CDialogDigitalZoom() {
    // The window goes first: while it exists, its messages still reach the preview object, which
    // is deleted next.
    if (GetSafeHwnd()) DestroyWindow();
    delete m_pPreview;
}

BOOL CDialogDigitalZoom::CreateZoomWindow(CWnd* parent) {
    if (GetSafeHwnd()) return TRUE;
    // Changed posts to this window while the dialog has no window of its own.
    m_pParentWnd = parent;
    return Create(IDD, parent);
}

BOOL CDialogDigitalZoom::OnInitDialog() {
    CDialog::OnInitDialog();
    CWnd* preview = GetDlgItem(IDC_PREVIEW);
    if (preview) {
        // Left and top margins equal the margin that centres the preview.
        CRect client, r;
        GetClientRect(&client);
        preview->GetWindowRect(&r);
        ScreenToClient(&r);
        const int margin = std::max(0, (client.Width() - r.Width()) / 2);
        preview->MoveWindow(margin, margin, r.Width(), r.Height());
        // The object is kept when the window is destroyed, so a window created again reuses it.
        if (!m_pPreview) m_pPreview = new CPreviewWnd(this);
        m_pPreview->SubclassDlgItem(IDC_PREVIEW, this);
        CRect pc;
        m_pPreview->GetClientRect(&pc);
        m_rcPictureArea = RECT{margin, margin, margin + pc.Width(), margin + pc.Height()};
        SetPreviewSize(pc.Width(), pc.Height());
    }
    m_wndPercent.SubclassDlgItem(IDC_PERCENT, this);
    UpdatePercent();
    return TRUE;
}

// Replaces the still with a 32-bit top-down copy, so the caller's buffer is not needed afterwards.
// Missing or unsuitable input gives a single black pixel, which DrawPreview stretches over the
// preview. The zoom rectangle is not touched.
void CDialogDigitalZoom::SetPreviewImage(const BITMAPINFOHEADER* header, const void* bits) {
    const BYTE* src = static_cast<const BYTE*>(bits);
    const int w = header ? header->biWidth : 0, h = header ? std::abs(header->biHeight) : 0;
    const int bpp = header ? header->biBitCount : 0;
    // DIB rows are padded to a multiple of 4 bytes: 101 pixels of 24 bits take 303 bytes, and the
    // stride is 304.
    const size_t stride = size_t(((w * bpp + 31) / 32) * 4);
    // biSizeImage may be 0 for an uncompressed picture, so it is checked against the rows to be
    // read only when it is set.
    if (!header || !src || w <= 0 || h <= 0 || (bpp != 24 && bpp != 32) ||
        (header->biSizeImage && header->biSizeImage < stride * h)) {
        m_nImageWidth = m_nImageHeight = 1;
        m_image.assign(1, 0);
    } else {
        m_nImageWidth = w;
        m_nImageHeight = h;
        m_image.assign(size_t(w) * h, 0);
        // Rows in reverse order: the bottom-up rows become top-down.
        for (int y = 0; y < h; ++y) {
            const BYTE* row = src + stride * size_t(h - 1 - y);
            DWORD* out = &m_image[size_t(y) * w];
            for (int x = 0; x < w; ++x) {
                const BYTE* p = row + size_t(x) * (bpp / 8);
                // Blue, green and red keep their DIB order from the low byte up; a fourth source
                // byte is dropped and the high byte stays 0.
                out[x] = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
            }
        }
    }
    // During a drag the new still waits: each mouse step repaints through Changed anyway.
    if (GetSafeHwnd() && CWnd::GetCapture() != m_pPreview) Repaint();
}

// Starts all three rectangles equal at origin 0,0, which means no zoom. Any earlier zoom is lost,
// and no message is posted.
void CDialogDigitalZoom::SetPreviewSize(int width, int height) {
    m_rcPreview = RECT{0, 0, width, height};
    m_rcPicture = m_rcPreview;
    m_rcZoom = m_rcPreview;
    UpdatePercent();
}

// The zoom as a whole number, from the rectangle's share of the width in percent. In a picture 320
// wide, a rectangle of 160 gives share 50 and factor 2, and one of 20 gives share 6 and factor 16.
// Both divisions round down, so 200 gives share 62 and factor 1. A share below 1 percent counts as
// 16.
int CDialogDigitalZoom::Factor() const {
    if (W(m_rcZoom) <= 0 || W(m_rcPicture) <= 0) return 1;
    const int share = W(m_rcZoom) * 100 / W(m_rcPicture);
    return share > 0 ? 100 / share : 16;
}

// Shows whole multiples of 100, unlike DrawRect, which shows the exact ratio of the widths.
void CDialogDigitalZoom::UpdatePercent() {
    m_nPercent = std::max(100, Factor() * 100);
    m_wndPercent.SetValue(UINT(m_nPercent));
}

void CDialogDigitalZoom::Repaint() {
    if (m_pPreview && m_pPreview->GetSafeHwnd()) m_pPreview->Invalidate(FALSE);
}

// The message carries no rectangle, so m_rcZoom must be final before the call. It is posted, not
// sent, so the caller finishes its own work before the parent reacts.
void CDialogDigitalZoom::Changed() {
    ++m_nPosted;
    if (CWnd* p = GetSafeHwnd() ? GetParent() : m_pParentWnd) p->PostMessage(WM_APPLYDIGITALZOOM, 0, 0);
    Repaint();
}

// Cuts an oversized rectangle first and then shifts it. In this order the shift at one edge cannot
// push the opposite edge out again, and the size survives: in a preview 320 wide, -20 to 140
// becomes 0 to 160.
void CDialogDigitalZoom::KeepInside() {
    if (W(m_rcZoom) > W(m_rcPreview)) m_rcZoom.right = m_rcZoom.left + W(m_rcPreview);
    if (H(m_rcZoom) > H(m_rcPreview)) m_rcZoom.bottom = m_rcZoom.top + H(m_rcPreview);
    if (m_rcZoom.left < m_rcPreview.left) OffsetRect(&m_rcZoom, m_rcPreview.left - m_rcZoom.left, 0);
    if (m_rcZoom.right > m_rcPreview.right) OffsetRect(&m_rcZoom, m_rcPreview.right - m_rcZoom.right, 0);
    if (m_rcZoom.top < m_rcPreview.top) OffsetRect(&m_rcZoom, 0, m_rcPreview.top - m_rcZoom.top);
    if (m_rcZoom.bottom > m_rcPreview.bottom) OffsetRect(&m_rcZoom, 0, m_rcPreview.bottom - m_rcZoom.bottom);
}

// Doubles the factor around the centre of the rectangle. In a 320 by 240 preview, a centred 160 by
// 120 rectangle has factor 2, so the new size is 80 by 60 and the result is 120,90 to 200,150. At
// the limit it returns without posting a message.
void CDialogDigitalZoom::ZoomIn() {
    if (Empty(m_rcZoom)) m_rcZoom = m_rcPreview;
    if (W(m_rcZoom) <= W(m_rcPicture) / 16) return;  // 1600 % is the limit
    const int f = Factor();
    const int nw = W(m_rcPreview) / (2 * f), nh = H(m_rcPreview) / (2 * f);
    const int cx = (m_rcZoom.left + m_rcZoom.right) / 2, cy = (m_rcZoom.top + m_rcZoom.bottom) / 2;
    // Right and bottom are built from left and top plus the size, so an odd size loses no pixel to
    // the halving.
    m_rcZoom = RECT{cx - nw / 2, cy - nh / 2, cx - nw / 2 + nw, cy - nh / 2 + nh};
    KeepInside();
    Changed();
    UpdatePercent();
}

// Halves the factor around the centre: a width of 80 in 320 has factor 4, so the new width is 320
// / 2 = 160. Factors 2 and 3 give the full size, which KeepInside moves back to exactly
// m_rcPreview; the tests for the whole picture compare the rectangles byte by byte and rely on
// that.
void CDialogDigitalZoom::ZoomOut() {
    if (Empty(m_rcZoom)) m_rcZoom = m_rcPreview;
    const int a = Factor() / 2;
    // Factor 1 has no half; dividing by 0 is avoided by going straight to the whole picture.
    if (a == 0) {
        m_rcZoom = m_rcPreview;
    } else {
        const int nw = W(m_rcPreview) / a, nh = H(m_rcPreview) / a;
        const int cx = (m_rcZoom.left + m_rcZoom.right) / 2, cy = (m_rcZoom.top + m_rcZoom.bottom) / 2;
        m_rcZoom = RECT{cx - nw / 2, cy - nh / 2, cx - nw / 2 + nw, cy - nh / 2 + nh};
        KeepInside();
    }
    Changed();
    UpdatePercent();
}

void CDialogDigitalZoom::Reset() {
    m_rcZoom = m_rcPreview;
    Changed();
    UpdatePercent();
}

// One step is the rectangle's own width or height, stopped at the edge by KeepInside. The size
// stays the same, so the percentage needs no update.
void CDialogDigitalZoom::Move(int dx, int dy) {
    OffsetRect(&m_rcZoom, dx * W(m_rcZoom), dy * H(m_rcZoom));
    KeepInside();
    Changed();
}

// Makes a rectangle in the picture's shape from a drag between a and b. The longer side of the
// drag sets the size and the other side follows, in the direction of the drag. In a 320 by 240
// picture, a drag from 100,100 to 180,120 is 80 wide, so the height becomes 240 * 80 / 320 = 60
// and the result is 100,100 to 180,160.
void CDialogDigitalZoom::DrawRect(POINT a, POINT b) {
    const int pw = W(m_rcPicture), ph = H(m_rcPicture);
    RECT r{a.x, a.y, b.x, b.y};
    if (std::abs(W(r)) >= std::abs(H(r))) {
        const int w = std::abs(W(r));
        int h = ph * w / (pw ? pw : 1);
        if (h > ph) h = ph;
        r.bottom = r.top + (H(r) < 0 ? -h : h);
    } else {
        const int h = std::abs(H(r));
        int w = pw * h / (ph ? ph : 1);
        if (w > pw) w = pw;
        r.right = r.left + (W(r) < 0 ? -w : w);
    }
    // The corners must be in order before the minimum test, since a drag to the left or upwards
    // gives negative sizes.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // A tiny drag, or none, gives one sixteenth of the picture each way, 20 by 15 for 320 by 240.
    // KeepInside may then shift the rectangle away from the point where the drag began.
    if (W(r) < pw / 16 || H(r) < ph / 16) r = RECT{r.left, r.top, r.left + pw / 16, r.top + ph / 16};
    m_rcZoom = r;
    KeepInside();
    Changed();
    // Button up: the percentage from the rectangle's width.
    m_nPercent = W(m_rcZoom) > 0 ? std::max(100, pw * 100 / W(m_rcZoom)) : 100;
    m_wndPercent.SetValue(UINT(m_nPercent));
}

// Must leave the rectangle equal to the preview: the posted message may be handled after the
// window is hidden, and ApplyToMonitor lets a hidden window through just for the whole picture.
void CDialogDigitalZoom::OnCloseReset() {
    m_rcZoom = m_rcPreview;
    Changed();
    UpdatePercent();
}

void CDialogDigitalZoom::OnRefresh() {
    CWallHost* host = GetWallHost();
    if (!host) return;
    // Takes a fresh still from the grid's selected tile; CaptureFrame has to run before the header
    // and bits are read. An empty buffer is passed as null and shows as black.
    auto load = [&](int grid) {
        CWndMonitor* tile = host->GetSelectedMonitor(grid);
        if (!tile) return;
        tile->CaptureFrame();
        SetPreviewImage(&tile->m_captureHeader,
                        tile->m_captureBits.GetSize() ? static_cast<BYTE*>(tile->m_captureBits) : nullptr);
    };
    load(1);
    // When the second grid has a selected tile, its still replaces the one loaded from the first.
    if (host->IsDualScreenVisible()) load(2);
    Repaint();
}

// Uses the still the tile already holds and captures none. Reset drops the zoom left from an
// earlier use, so the single ZoomIn ends at factor 2, shown as 200 %.
void CDialogDigitalZoom::OpenOnMonitor(CWndMonitor* tile) {
    if (!tile) return;
    SetPreviewImage(&tile->m_captureHeader,
                    tile->m_captureBits.GetSize() ? static_cast<BYTE*>(tile->m_captureBits) : nullptr);
    ShowWindow(SW_SHOW);
    Reset();
    ZoomIn();
}

// Turns the preview rectangle into pixels of the tile's captured picture and hands it to the grid.
// With a 320 by 240 preview and a 640 by 480 still, 80,60 to 240,180 becomes 160,120 to 480,360.
// Tiles outside the current division are left alone.
void CDialogDigitalZoom::ApplyToMonitor(CWndMonitorManager* grid, int t) {
    if (!grid || !GetSafeHwnd() || t < 0 || t >= 64 || t >= grid->m_nDivision || !grid->m_pMonitors[t]) return;
    const bool whole = std::memcmp(&m_rcZoom, &m_rcPreview, sizeof(RECT)) == 0;
    if (!IsWindowVisible() && !whole) return;
    const BITMAPINFOHEADER& h = grid->m_pMonitors[t]->m_captureHeader;
    // Four zeros stand for no zoom. A tile that has captured nothing has a zero-sized header, so
    // scaling ends at the same four zeros.
    RECT out{0, 0, 0, 0};
    // The whole picture is no zoom: the renderer shows all of it.
    if (!whole) ScaleZoomRect(m_rcZoom, m_rcPreview, &out, RECT{0, 0, h.biWidth, std::abs(h.biHeight)});
    grid->SetMonitorZoom(t, out.left, out.top, out.right, out.bottom);
}

// ---- drawing ----

void CDialogDigitalZoom::DrawPreview(CDC* dc) {
    const RECT& p = m_rcPreview;
    if (Empty(p)) return;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = m_nImageWidth;
    bmi.bmiHeader.biHeight = -m_nImageHeight;  // the copy is top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // HALFTONE averages pixels when the still is shrunk in either direction; COLORONCOLOR is
    // enough when it is enlarged.
    dc->SetStretchBltMode(W(p) < m_nImageWidth || H(p) < m_nImageHeight ? HALFTONE : COLORONCOLOR);
    dc->StretchDIBits(p.left, p.top, W(p), H(p), 0, 0, m_nImageWidth, m_nImageHeight, m_image.data(), &bmi,
                      DIB_RGB_COLORS, SRCCOPY);
    // An empty rectangle is replaced in the member itself, so later mouse and button handling sees
    // the whole picture as well.
    if (Empty(m_rcZoom)) m_rcZoom = m_rcPreview;
    const RECT& z = m_rcZoom;
    // A raised frame: the inner rectangle, light top and left edges, dark right and bottom.
    CPen inner(PS_SOLID, 1, 0xBB4444), light(PS_SOLID, 1, 0xFF8888), dark(PS_SOLID, 1, 0x551111);
    CPen* old = dc->SelectObject(&inner);
    dc->MoveTo(z.left + 1, z.top + 1);
    dc->LineTo(z.right - 2, z.top + 1);
    dc->LineTo(z.right - 2, z.bottom - 2);
    dc->LineTo(z.left + 1, z.bottom - 2);
    dc->LineTo(z.left + 1, z.top + 1);
    dc->SelectObject(&light);
    dc->MoveTo(z.left, z.bottom - 1);
    dc->LineTo(z.left, z.top);
    dc->LineTo(z.right - 1, z.top);
    dc->SelectObject(&dark);
    dc->MoveTo(z.right - 1, z.top);
    dc->LineTo(z.right - 1, z.bottom - 1);
    // LineTo leaves out its end point, so the line runs to one pixel left of the frame to cover
    // the corner.
    dc->LineTo(z.left - 1, z.bottom - 1);
    dc->SelectObject(old);
}

// ---- mouse ----

void CDialogDigitalZoom::OnPreviewButtonDown(POINT pt) {
    if (pt.x < 0 || pt.y < 0 || pt.x >= W(m_rcPicture) || pt.y >= H(m_rcPicture)) return;
    // Capture keeps the moves and the button-up coming when the mouse leaves the control.
    if (m_pPreview) m_pPreview->SetCapture();
    m_ptStart = pt;
    // A press inside a partial rectangle moves it. A press outside, or with the whole picture
    // chosen, draws a new one, since a full-size rectangle has no room to move.
    const bool inside =
        pt.x >= m_rcZoom.left && pt.x < m_rcZoom.right && pt.y >= m_rcZoom.top && pt.y < m_rcZoom.bottom;
    const bool whole = std::memcmp(&m_rcZoom, &m_rcPreview, sizeof(RECT)) == 0;
    if (!Empty(m_rcZoom) && inside && !whole) {
        m_bMoving = TRUE;
        m_rcMoveStart = m_rcZoom;
    } else {
        m_bDrawing = TRUE;
    }
}

void CDialogDigitalZoom::OnPreviewMouseMove(POINT pt) {
    if (!m_bMoving && !m_bDrawing) return;
    // Limited to the last pixel, so 0 to 319 for a picture 320 wide.
    pt.x = std::clamp<LONG>(pt.x, 0, std::max(0, W(m_rcPicture) - 1));
    pt.y = std::clamp<LONG>(pt.y, 0, std::max(0, H(m_rcPicture) - 1));
    if (m_bMoving) {
        // Each step starts from the rectangle at the button press, so being stopped at an edge
        // adds up no error, and the rectangle follows the mouse again on the way back.
        m_rcZoom = m_rcMoveStart;
        OffsetRect(&m_rcZoom, pt.x - m_ptStart.x, pt.y - m_ptStart.y);
        KeepInside();
        Changed();
    } else {
        DrawRect(m_ptStart, pt);
    }
}

void CDialogDigitalZoom::OnPreviewButtonUp(POINT) {
    if (!m_bMoving && !m_bDrawing) return;
    if (CWnd::GetCapture() == m_pPreview) ::ReleaseCapture();
    // A move keeps the size, so the percentage is worked out again just after drawing.
    if (!m_bMoving) {
        const int w = W(m_rcZoom);
        m_nPercent = w > 0 ? std::max(100, W(m_rcPicture) * 100 / w) : 100;
        m_wndPercent.SetValue(UINT(m_nPercent));
    }
    m_bMoving = m_bDrawing = FALSE;
    Changed();
}

LRESULT CDialogDigitalZoom::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Empty until OnInitDialog sets the preview size; until then Factor gives 1.
    case WM_CREATE: m_rcZoom = RECT{0, 0, 0, 0}; break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ORG: Reset(); return 0;
        case IDC_ZOOMOUT: ZoomOut(); return 0;
        case IDC_ZOOMIN: ZoomIn(); return 0;
        case IDC_LEFT: Move(-1, 0); return 0;
        case IDC_RIGHT: Move(1, 0); return 0;
        case IDC_TOP: Move(0, -1); return 0;
        case IDC_BOTTOM: Move(0, 1); return 0;
        case IDC_REFRESH: OnRefresh(); return 0;
        case IDCANCEL:
            // Escape closes as the caption's button does.
            OnCloseReset();
            ShowWindow(SW_HIDE);
            // Returning here keeps the command from the base class, so the window stays alive for
            // the next use.
            return 0;
        default: break;
        }
        break;
    case WM_CLOSE:
        // The tile shows its whole picture again; the window only hides.
        OnCloseReset();
        ShowWindow(SW_HIDE);
        return 0;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
