// The digital zoom window's rectangle.
#include <videowall/DialogDigitalZoom.h>

#include <cmath>

namespace {
int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }
bool Empty(const RECT& r) { return W(r) <= 0 || H(r) <= 0; }
void OffsetRect(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}
}  // namespace

void ScaleZoomRect(const RECT& s, const RECT& ref, RECT* out, const RECT& target) {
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

CDialogDigitalZoom::CDialogDigitalZoom(CWnd* parent) : CDialog(IDD, parent) {}

void CDialogDigitalZoom::SetPreviewSize(int width, int height) {
    m_rcPreview = RECT{0, 0, width, height};
    m_rcPicture = m_rcPreview;
    m_rcZoom = m_rcPreview;
    UpdatePercent();
}

int CDialogDigitalZoom::Factor() const {
    if (W(m_rcZoom) <= 0 || W(m_rcPicture) <= 0) return 1;
    const int share = W(m_rcZoom) * 100 / W(m_rcPicture);
    return share > 0 ? 100 / share : 16;
}

void CDialogDigitalZoom::UpdatePercent() { m_nPercent = std::max(100, Factor() * 100); }

void CDialogDigitalZoom::Changed() {
    ++m_nPosted;
    if (CWnd* p = GetParent()) p->PostMessage(WM_APPLYDIGITALZOOM, 0, 0);
}

void CDialogDigitalZoom::KeepInside() {
    if (W(m_rcZoom) > W(m_rcPreview)) m_rcZoom.right = m_rcZoom.left + W(m_rcPreview);
    if (H(m_rcZoom) > H(m_rcPreview)) m_rcZoom.bottom = m_rcZoom.top + H(m_rcPreview);
    if (m_rcZoom.left < m_rcPreview.left) OffsetRect(&m_rcZoom, m_rcPreview.left - m_rcZoom.left, 0);
    if (m_rcZoom.right > m_rcPreview.right) OffsetRect(&m_rcZoom, m_rcPreview.right - m_rcZoom.right, 0);
    if (m_rcZoom.top < m_rcPreview.top) OffsetRect(&m_rcZoom, 0, m_rcPreview.top - m_rcZoom.top);
    if (m_rcZoom.bottom > m_rcPreview.bottom) OffsetRect(&m_rcZoom, 0, m_rcPreview.bottom - m_rcZoom.bottom);
}

void CDialogDigitalZoom::ZoomIn() {
    if (Empty(m_rcZoom)) m_rcZoom = m_rcPreview;
    if (W(m_rcZoom) <= W(m_rcPicture) / 16) return;   // 1600 % is the limit
    const int f = Factor();
    const int nw = W(m_rcPreview) / (2 * f), nh = H(m_rcPreview) / (2 * f);
    const int cx = (m_rcZoom.left + m_rcZoom.right) / 2, cy = (m_rcZoom.top + m_rcZoom.bottom) / 2;
    m_rcZoom = RECT{cx - nw / 2, cy - nh / 2, cx - nw / 2 + nw, cy - nh / 2 + nh};
    KeepInside();
    Changed();
    UpdatePercent();
}

void CDialogDigitalZoom::ZoomOut() {
    if (Empty(m_rcZoom)) m_rcZoom = m_rcPreview;
    const int a = Factor() / 2;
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

void CDialogDigitalZoom::Move(int dx, int dy) {
    OffsetRect(&m_rcZoom, dx * W(m_rcZoom), dy * H(m_rcZoom));
    KeepInside();
    Changed();
}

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
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (W(r) < pw / 16 || H(r) < ph / 16) r = RECT{r.left, r.top, r.left + pw / 16, r.top + ph / 16};
    m_rcZoom = r;
    KeepInside();
    Changed();
    // Button up: the percentage from the rectangle's width.
    m_nPercent = W(m_rcZoom) > 0 ? std::max(100, pw * 100 / W(m_rcZoom)) : 100;
}

void CDialogDigitalZoom::OnCloseReset() {
    m_rcZoom = m_rcPreview;
    Changed();
    UpdatePercent();
}
