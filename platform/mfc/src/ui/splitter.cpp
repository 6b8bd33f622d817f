// Static splitter windows.
#include "mfc/splitter.h"

#include <algorithm>

#include "mfc/paint.h"
#include "ui/ui.h"

// Divides a window into a fixed grid of panes with bars between them that the mouse can move.
// CreateStatic must come first, as it sets up the grid and the window; CreateView then fills one
// cell at a time. Each row and column keeps a wished size and a minimum, from which RecalcLayout
// works out the current size and position. Painting, hit testing and dragging all read those
// results, and a drag changes only the wished size and lays out again when the button is released.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT nID) {
    // IsChildPane takes a pane's id apart with 16 columns to a row, so a 17th column would read as
    // the next row.
    if (!parent || m_hWnd || rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
    m_nRows = rows;
    m_nCols = cols;
    // Sized before the window is made, because a WM_SIZE during creation leads to RecalcLayout,
    // which indexes these vectors by the row and column counts.
    m_rows.assign(static_cast<size_t>(rows), Info{});
    m_cols.assign(static_cast<size_t>(cols), Info{});
    CRect rc;
    parent->GetClientRect(&rc);
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD | WS_CLIPCHILDREN, rc, parent, nID);
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* cls, SIZE sizeInit, CCreateContext* ctx) {
    if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || !cls) return FALSE;
    if (GetPane(row, col)) return FALSE;  // one pane per cell
    // The wished size belongs to the whole column or row, so the last pane created in it decides.
    m_cols[static_cast<size_t>(col)].ideal = std::max(0, static_cast<int>(sizeInit.cx));
    m_rows[static_cast<size_t>(row)].ideal = std::max(0, static_cast<int>(sizeInit.cy));
    CObject* o = cls->CreateObject();
    auto* w = dynamic_cast<CWnd*>(o);
    if (!w) {
        delete o;
        return FALSE;
    }
    // Stands in for a missing context and ends with this call, so a pane must not keep the
    // pointer.
    CCreateContext local;
    if (!ctx) ctx = &local;
    if (!w->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, sizeInit.cx, sizeInit.cy), this,
                   static_cast<UINT>(IdFromRowCol(row, col)), ctx)) {
        delete w;  // no window was made, so nothing else deletes it
        return FALSE;
    }
    RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return nullptr;
    return GetDlgItem(IdFromRowCol(row, col));
}

BOOL CSplitterWnd::IsChildPane(CWnd* w, int* pRow, int* pCol) {
    if (!w || !w->m_hWnd || ::GetParent(w->m_hWnd) != m_hWnd) return FALSE;
    // The offset from the first pane id is row * 16 + column: 18 gives row 1, column 2. The parent
    // test above keeps out controls that carry a similar id in another window.
    int id = w->GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
    int r = id / 16, c = id % 16;
    if (id < 0 || r >= m_nRows || c >= m_nCols) return FALSE;
    if (pRow) *pRow = r;
    if (pCol) *pCol = c;
    return TRUE;
}

// Only stores the values, with negative ones raised to 0; the panes move at the next RecalcLayout.
void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
    if (col < 0 || col >= m_nCols) return;
    m_cols[static_cast<size_t>(col)].ideal = std::max(0, cxIdeal);
    m_cols[static_cast<size_t>(col)].min = std::max(0, cxMin);
}
// Reports the size from the last layout, not the wished one, so a column that was collapsed reads
// 0.
void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
    cxCur = cxMin = 0;
    if (col < 0 || col >= m_nCols) return;
    cxCur = m_cols[static_cast<size_t>(col)].cur;
    cxMin = m_cols[static_cast<size_t>(col)].min;
}
void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
    if (row < 0 || row >= m_nRows) return;
    m_rows[static_cast<size_t>(row)].ideal = std::max(0, cyIdeal);
    m_rows[static_cast<size_t>(row)].min = std::max(0, cyMin);
}
void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
    cyCur = cyMin = 0;
    if (row < 0 || row >= m_nRows) return;
    cyCur = m_rows[static_cast<size_t>(row)].cur;
    cyMin = m_rows[static_cast<size_t>(row)].min;
}

namespace {
// Gives each entry but the last its ideal size (0 when below its minimum),
// as far as the space goes; the last takes the rest.
void Lay(std::vector<int>* sizes, std::vector<int>* poses, const int* ideals, const int* mins, int n, int total,
         int gap) {
    int at = 0;
    for (int i = 0; i < n; ++i) {
        int left = std::max(0, total - at);
        int s;
        if (i == n - 1) s = left;
        else {
            s = ideals[i] < mins[i] ? 0 : std::min(ideals[i], left);
            // the bar after it must fit too
            s = std::min(s, std::max(0, left - gap));
        }
        (*sizes)[static_cast<size_t>(i)] = s;
        (*poses)[static_cast<size_t>(i)] = at;
        at += s + (i == n - 1 ? 0 : gap);
    }
}
}  // namespace

void CSplitterWnd::RecalcLayout() {
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    auto run = [](std::vector<Info>& v, int total, int gap) {
        int n = static_cast<int>(v.size());
        std::vector<int> ideals, mins, sizes(v.size()), poses(v.size());
        for (const Info& i : v) {
            ideals.push_back(i.ideal);
            mins.push_back(i.min);
        }
        Lay(&sizes, &poses, ideals.data(), mins.data(), n, total, gap);
        for (size_t i = 0; i < v.size(); ++i) {
            v[i].cur = sizes[i];
            v[i].pos = poses[i];
        }
    };
    run(m_cols, rc.Width(), m_cxSplitterGap);
    run(m_rows, rc.Height(), m_cySplitterGap);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            CWnd* p = GetPane(r, c);
            if (!p) continue;
            const Info& ci = m_cols[static_cast<size_t>(c)];
            const Info& ri = m_rows[static_cast<size_t>(r)];
            // A pane needs both its column and its row open; one size of 0 hides it, and a later
            // layout shows it again.
            bool shown = ci.cur > 0 && ri.cur > 0;
            p->SetWindowPos(nullptr, ci.pos, ri.pos, ci.cur, ri.cur,
                            SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        }
    Invalidate(TRUE);
}

// Works only when the splitter's direct parent is the frame and the active view is a direct child
// of the splitter. A view inside a nested splitter gives null, and the row and column are then
// left unset.
CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol) {
    CWnd* f = GetParent();
    auto* frame = dynamic_cast<CFrameWnd*>(f);
    CWnd* v = frame ? frame->GetActiveView() : nullptr;
    if (v && IsChildPane(v, pRow, pCol)) return v;
    return nullptr;
}

// A window passed in w takes precedence over row and col. A pane that is not a CView gets the
// focus, but the frame's active view stays as it was.
void CSplitterWnd::SetActivePane(int row, int col, CWnd* w) {
    if (!w) w = GetPane(row, col);
    auto* frame = dynamic_cast<CFrameWnd*>(GetParent());
    if (auto* v = dynamic_cast<CView*>(w); v && frame) frame->SetActiveView(v);
    if (w) w->SetFocus();
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
             shadow = GetSysColor(COLOR_BTNSHADOW);
    auto bar = [&](const CRect& b, bool vertical) {
        dc.FillSolidRect(&b, face);
        if (vertical) {
            dc.FillSolidRect(b.left, b.top, 1, b.Height(), light);
            dc.FillSolidRect(b.right - 1, b.top, 1, b.Height(), shadow);
        } else {
            dc.FillSolidRect(b.left, b.top, b.Width(), 1, light);
            dc.FillSolidRect(b.left, b.bottom - 1, b.Width(), 1, shadow);
        }
    };
    for (int c = 0; c + 1 < m_nCols; ++c) {
        const Info& ci = m_cols[static_cast<size_t>(c)];
        bar(CRect(ci.pos + ci.cur, rc.top, ci.pos + ci.cur + m_cxSplitterGap, rc.bottom), true);
    }
    // Drawn after the column bars, so the row bars run unbroken across the crossings.
    for (int r = 0; r + 1 < m_nRows; ++r) {
        const Info& ri = m_rows[static_cast<size_t>(r)];
        bar(CRect(rc.left, ri.pos + ri.cur, rc.right, ri.pos + ri.cur + m_cySplitterGap), false);
    }
}

// Where two bars cross, both indexes are set, and one drag then moves a column and a row together.
// The index is that of the entry before the bar; -1 means none.
void CSplitterWnd::BarAt(CPoint pt, int* colBar, int* rowBar) const {
    *colBar = *rowBar = -1;
    for (int c = 0; c + 1 < m_nCols; ++c) {
        const Info& ci = m_cols[static_cast<size_t>(c)];
        if (pt.x >= ci.pos + ci.cur && pt.x < ci.pos + ci.cur + m_cxSplitterGap) *colBar = c;
    }
    for (int r = 0; r + 1 < m_nRows; ++r) {
        const Info& ri = m_rows[static_cast<size_t>(r)];
        if (pt.y >= ri.pos + ri.cur && pt.y < ri.pos + ri.cur + m_cySplitterGap) *rowBar = r;
    }
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint pt) {
    BarAt(pt, &m_trackCol, &m_trackRow);
    if (m_trackCol < 0 && m_trackRow < 0) return;
    m_trackStart = pt;
    // With the capture, the button's release arrives here even when the mouse is then over a pane
    // or outside the window.
    SetCapture();
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint pt) {
    if (m_trackCol < 0 && m_trackRow < 0) return;
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
    // The bar's new place: the dragged column (row) ends where the mouse is,
    // less the offset inside the bar where it was taken.
    if (m_trackCol >= 0) {
        Info& ci = m_cols[static_cast<size_t>(m_trackCol)];
        // Keeps the bar from jumping by the offset at which it was gripped. For a column at 0 with
        // width 100, a press at 103 gives a grip of 3, and release at 153 gives a width of 150.
        int grip = m_trackStart.x - (ci.pos + ci.cur);
        int w = pt.x - grip - ci.pos;
        // Dragging below the minimum collapses the column instead of stopping there. This also
        // catches negative widths, as the minimum is not below 0 when set through SetColumnInfo.
        ci.ideal = w < ci.min ? 0 : w;
    }
    if (m_trackRow >= 0) {
        Info& ri = m_rows[static_cast<size_t>(m_trackRow)];
        int grip = m_trackStart.y - (ri.pos + ri.cur);
        int h = pt.y - grip - ri.pos;
        ri.ideal = h < ri.min ? 0 : h;
    }
    m_trackCol = m_trackRow = -1;
    RecalcLayout();
}
