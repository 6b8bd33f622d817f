// The tile grid.
#include <videowall/WndMonitorManager.h>

#include <videowall/MonitorRecords.h>
#include <videowall/WndMonitor.h>

#include <panes/DialogProgress.h>

#include <mfc/paint.h>

#include <cmath>

namespace {

// w(n) for 1..8 columns (h likewise) as floating-point numbers.
double CellSize(int total, int gap, int n) {
    if (n <= 1) return total;
    // The n + 1 gaps are the two outer margins plus the n - 1 gaps between cells. The result stays
    // fractional so that GridEdges decides where to round: 800 pixels with a gap of 4 and 3
    // columns give (800 - 16) / 3 = 261.33.
    return double(total - (n + 1) * gap) / n;
}

// Edges of the uniform n x n grid: lo[i] and hi[i] of column (row) i.
void GridEdges(int total, int gap, int n, int* lo, int* hi) {
    const double w = CellSize(total, gap, n);
    for (int u = 0; u < n; ++u) {
        // Each cell starts one gap after the rounded end of the one before it, so rounding can
        // never change the width of a gap.
        lo[u] = u == 0 ? gap : gap + hi[u - 1];
        // The last edge is pinned to total - gap, so the pixels lost by truncation go to the last
        // cell. With 800 pixels, gap 4 and n = 3 the cells are 4-265, 269-530 and 534-796: widths
        // 261, 261 and 262.
        hi[u] = u == n - 1 ? total - gap : int(std::trunc((u + 1) * gap + u * w)) + int(std::trunc(w));
    }
}

}  // namespace

// Fills rects in tile order and returns how many were written, or 0 for an unsupported division,
// with rects left untouched. The caller provides room for up to 64 entries.
int LayoutDivision(int width, int height, int gx, int gy, int division, RECT* rects) {
    if (division == 1) {
        rects[0] = RECT{gx, gy, width - gx, height - gy};
        return 1;
    }
    int n = 0;
    switch (division) {
    case 4: n = 2; break;
    case 9: n = 3; break;
    case 16: n = 4; break;
    case 25: n = 5; break;
    case 36: n = 6; break;
    case 49: n = 7; break;
    case 64: n = 8; break;
    // Divisions 6 and 8 are not square grids: they borrow the edges of a 3 x 3 and a 4 x 4 grid
    // and merge some of the cells into one large tile below.
    case 6: n = 3; break;
    case 8: n = 4; break;
    default: return 0;
    }
    int cl[8], cr[8], rt[8], rb[8];
    GridEdges(width, gx, n, cl, cr);
    GridEdges(height, gy, n, rt, rb);
    // Cells are numbered row by row from 0, so c % n is the column and c / n the row.
    auto cell = [&](int c) { return RECT{cl[c % n], rt[c / n], cr[c % n], rb[c / n]}; };
    // The merged rectangle runs from the top left of cell a to the bottom right of cell b, which
    // also takes in the gaps between the cells it covers.
    auto span = [&](int a, int b) {
        RECT ra = cell(a), rbb = cell(b);
        return RECT{ra.left, ra.top, rbb.right, rbb.bottom};
    };
    if (division == 6) {
        // Cell 4 is the middle of the 3 x 3 grid, so the large tile covers 2 x 2 cells (0, 1, 3,
        // 4). The other five cells keep their normal size, down the right side and along the
        // bottom.
        rects[0] = span(0, 4);
        rects[1] = cell(2);
        rects[2] = cell(5);
        rects[3] = cell(6);
        rects[4] = cell(7);
        rects[5] = cell(8);
        return 6;
    }
    if (division == 8) {
        // Cell 10 is column 2, row 2 of the 4 x 4 grid, so the large tile covers 3 x 3 cells.
        // Three small tiles stand to its right and four fill the bottom row: 1 + 3 + 4 = 8.
        rects[0] = span(0, 10);
        rects[1] = cell(3);
        rects[2] = cell(7);
        rects[3] = cell(11);
        for (int i = 0; i < 4; ++i) rects[4 + i] = cell(12 + i);
        return 8;
    }
    for (int i = 0; i < n * n; ++i) rects[i] = cell(i);
    return n * n;
}

// Lays n tiles side by side over the full height and returns n, or 0 when n is outside 1..64.
int LayoutPanorama(int width, int height, int gx, int n, RECT* rects) {
    if (n < 1 || n > 64) return 0;
    const double p = n == 1 ? width : double(width - (n - 1) * gx) / n;
    int left = 0;
    for (int u = 0; u < n; ++u) {
        // The last tile ends exactly at width and takes up the rounding. For width 1000, gx 4 and
        // n = 4, p is 247 and the right edges are 248, 496, 744 and 1000.
        int right = u == n - 1 ? width : int(std::trunc(p)) + int(std::trunc(u * (p + 1) + 1));
        rects[u] = RECT{left, 0, right, height};
        // The next tile starts where this one ends, so the strips touch: gx only takes part in
        // computing the width.
        left = right;
    }
    return n;
}

CWndMonitorManager::CWndMonitorManager() : m_clrFrame(GetSysColor(COLOR_BTNHIGHLIGHT)) {}

// The progress box is normally gone by now, because WM_DESTROY deletes it and clears the pointer.
// The check here covers a manager whose window never received that message.
CWndMonitorManager::~CWndMonitorManager() {
    if (m_pDialogProgress) {
        m_pDialogProgress->DestroyWindow();
        delete m_pDialogProgress;
        m_pDialogProgress = nullptr;
    }
    for (auto*& m : m_pMonitors) {
        if (m) {
            m->DestroyWindow();
            delete m;
            m = nullptr;
        }
    }
}

// Sends synchronously, so the owner has handled the message before the caller goes on; PostOwner
// only queues it. Without a parent both drop the message.
void CWndMonitorManager::SendOwner(UINT message, WPARAM wParam, LPARAM lParam) {
    if (CWnd* owner = GetParent()) owner->SendMessage(message, wParam, lParam);
}
void CWndMonitorManager::PostOwner(UINT message, WPARAM wParam, LPARAM lParam) {
    if (CWnd* owner = GetParent()) owner->PostMessage(message, wParam, lParam);
}

// Can be called again: slots that already hold a tile are kept and only the empty ones are filled.
// The count is brought into 1..64, the size of the tile array.
void CWndMonitorManager::CreateMonitors(int count) {
    if (count < 1) count = 1;
    if (count > 64) count = 64;
    // Set before the loop and not lowered when a tile fails to create. A slot below m_nCreated can
    // therefore be null, which is why the loops over the tiles test each pointer.
    m_nCreated = count;
    for (int i = 0; i < count; ++i) {
        if (m_pMonitors[i]) continue;
        auto* m = new CWndMonitor(i);
        // A new tile takes over the current settings, so SetMonitorsEditable and
        // SetContextMenuMode also work when called before the tiles exist.
        m->m_bNewTile = m_bNewTile;
        m->m_bEditable = m_bEditable;
        m->m_nContextMenuMode = m_nContextMenuMode;
        // Tiles start with an empty rectangle; the layout gives them their place.
        if (!m->Create(nullptr, "Monitor", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0)) {
            delete m;
            continue;
        }
        m_pMonitors[i] = m;
    }
    if (!m_bPanorama) RecalcLayout();
}

// Leaves panorama and single-tile mode and shows the first count tiles. A count above the number
// of created tiles is ignored and the old view stays.
void CWndMonitorManager::SetDivision(int count) {
    if (count > m_nCreated) return;
    m_bPanorama = false;
    m_bSingleMode = false;
    m_nMaximized = -1;
    m_nDivision = count;
    RecalcLayout();
    // The selection must stay on a shown tile: with tile 12 selected, a change to 9 tiles moves it
    // to tile 8 and the owner is told.
    if (m_nSelected >= count) {
        m_nSelected = count - 1;
        SendOwner(WM_MONITORSELCHANGED, m_nSelected, 0);
    }
    // Comes last because it reads the mode and division set above to find out whether one tile now
    // stands alone.
    ResetOriginalView();
}

void CWndMonitorManager::SetPanoramaDivision(int count) {
    if (count > m_nCreated) return;
    m_bPanorama = true;
    m_bSingleMode = false;
    m_nMaximized = -1;
    m_nDivision = count;
    RecalcPanoramaLayout();
    if (m_nSelected >= count) {
        m_nSelected = count - 1;
        SendOwner(WM_MONITORSELCHANGED, m_nSelected, 0);
    }
}

// Walks the whole array, not just the first m_nCreated slots.
void CWndMonitorManager::UnregisterAllMonitors() {
    for (auto* m : m_pMonitors)
        if (m) m->UnregisterIfRegistered();
}

void CWndMonitorManager::SetMonitorsEditable(bool editable) {
    // Kept here as well as in the tiles, since OnMonitorReleased reads the manager's own flag
    // before it lets two tiles change places.
    m_bEditable = editable;
    for (int i = 0; i < m_nCreated; ++i)
        if (m_pMonitors[i]) m_pMonitors[i]->m_bEditable = editable;
}

void CWndMonitorManager::SetContextMenuMode(int mode) {
    m_nContextMenuMode = mode;
    for (int i = 0; i < m_nCreated; ++i)
        if (m_pMonitors[i]) m_pMonitors[i]->m_nContextMenuMode = mode;
}

void CWndMonitorManager::SetMonitorZoom(int tile, int left, int top, int right, int bottom) {
    if (tile < 0 || tile >= m_nDivision || !m_pMonitors[tile]) return;
    m_pMonitors[tile]->m_bZoomSet = 1;
    m_pMonitors[tile]->SetZoomArea(left, top, right, bottom);
}

// The render window is shown and hidden separately from its tile. It comes back only if the tile
// itself had it visible (m_bRenderShown), so a tile that shows a caption does not get its picture
// window back over the text.
static void ShowTile(CWndMonitor* m, bool show) {
    m->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (m->m_bLive) {
        if (CWnd* r = m->GetVideoRenderWnd()) r->ShowWindow(show && m->m_bRenderShown ? SW_SHOW : SW_HIDE);
    }
}

void CWndMonitorManager::RecalcLayout() {
    if (!m_pMonitors[0] || !GetSafeHwnd()) return;
    // The remembered frame belongs to the old tile positions. Emptying it keeps
    // RedrawSelectionFrame from painting over a place where no tile stands any more.
    m_rcSelection = RECT{0, 0, 0, 0};
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    Invalidate(TRUE);
    if (m_bSingleMode && m_nMaximized >= 0 && m_pMonitors[m_nMaximized]) {
        // In single mode the other tiles are hidden first, and the maximized one then gets the
        // whole client area less one gap on each side.
        for (int i = 0; i < m_nCreated; ++i)
            if (m_pMonitors[i] && i != m_nMaximized) ShowTile(m_pMonitors[i], false);
        CWndMonitor* m = m_pMonitors[m_nMaximized];
        m->MoveWindow(m_nGapX, m_nGapY, W - 2 * m_nGapX, H - 2 * m_nGapY);
        ShowTile(m, true);
    } else {
        RECT rects[64];
        const int n = LayoutDivision(W, H, m_nGapX, m_nGapY, m_nDivision, rects);
        for (int i = 0; i < n && i < m_nCreated; ++i)
            if (m_pMonitors[i])
                m_pMonitors[i]->MoveWindow(rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                                           rects[i].bottom - rects[i].top);
        // Runs after the moves, so a tile that was hidden appears directly in its new place. Tiles
        // from m_nDivision upward are hidden.
        for (int i = 0; i < m_nCreated; ++i)
            if (m_pMonitors[i]) ShowTile(m_pMonitors[i], i < m_nDivision);
    }
    Invalidate(FALSE);
}

void CWndMonitorManager::RecalcPanoramaLayout() {
    if (!m_pMonitors[0] || !GetSafeHwnd()) return;
    m_rcSelection = RECT{0, 0, 0, 0};
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    Invalidate(TRUE);
    if (m_bSingleMode && m_nMaximized >= 0 && m_pMonitors[m_nMaximized]) {
        for (int i = 0; i < m_nCreated; ++i)
            if (m_pMonitors[i] && i != m_nMaximized) ShowTile(m_pMonitors[i], false);
        m_pMonitors[m_nMaximized]->MoveWindow(0, 0, W - 2, H - 2);
        ShowTile(m_pMonitors[m_nMaximized], true);
    } else {
        RECT probe[64];
        // The grid in probe is thrown away: the call only tests that the count is one of the
        // divisions LayoutDivision knows. For another count no tile is moved.
        if (LayoutDivision(W, H, m_nGapX, m_nGapY, m_nDivision, probe) > 0) {
            RECT rects[64];
            const int n = LayoutPanorama(W, H, m_nGapX, m_nDivision, rects);
            for (int i = 0; i < n && i < m_nCreated; ++i)
                if (m_pMonitors[i]) m_pMonitors[i]->MoveWindow(rects[i].left, 0, rects[i].right - rects[i].left, H);
        }
        for (int i = 0; i < m_nCreated; ++i)
            if (m_pMonitors[i]) ShowTile(m_pMonitors[i], i < m_nDivision);
    }
    Invalidate(FALSE);
}

void CWndMonitorManager::ResetOriginalView() {
    if (m_bPreview) return;
    for (int i = 0; i < m_nCreated; ++i) {
        CWndMonitor* m = m_pMonitors[i];
        if (!m) continue;
        // Set back to the fitted picture: the toggle clears a set native flag.
        m->m_bNativeSize = 1;
        m->ToggleOriginalView(false);
    }
    // Every tile now shows the fitted picture. A tile that has the view to itself, maximized or in
    // a division of 1, is switched on to native size and reports that itself; otherwise the owner
    // gets the message with 0 for no such tile.
    int alone = -1;
    if (m_bSingleMode) alone = m_nMaximized;
    else if (m_nDivision == 1 && !m_bPanorama) alone = 0;
    if (alone >= 0 && m_pMonitors[alone]) m_pMonitors[alone]->ToggleOriginalView(true);
    else PostOwner(WM_MONITORORIGINALVIEW, 0, 0);
}

// Gives the tile's place in the manager's client coordinates, or an empty rectangle for a bad
// index or an empty slot.
RECT CWndMonitorManager::TileRect(int tile) const {
    RECT r{0, 0, 0, 0};
    if (tile < 0 || tile >= 64 || !m_pMonitors[tile]) return r;
    m_pMonitors[tile]->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

int CWndMonitorManager::HitTestScreen(POINT screen) const {
    for (int i = 0; i < m_nDivision && i < m_nCreated; ++i) {
        CWndMonitor* m = m_pMonitors[i];
        if (!m || !m->IsWindowVisible()) continue;
        RECT r;
        m->GetWindowRect(&r);
        // The right and bottom edges are excluded, as usual for a RECT. A point in a gap between
        // tiles belongs to no tile and gives -1.
        if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom) return i;
    }
    return -1;
}

void CWndMonitorManager::DrawFramePair(CDC* dc, const RECT& r, COLORREF colour) {
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    // With the null brush only the outline is drawn, so the frame does not paint over the tile
    // inside it.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    // Rectangle leaves out the right and bottom coordinates it is given. For a tile from 10 to 20
    // the two outlines lie on pixels 9 and 20, then 8 and 21: right around the tile, never on it.
    dc->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    dc->Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
    // The pen must leave the context before it is destroyed at the end of the function.
    dc->SelectObject(old);
    if (oldBrush) dc->SelectObject(reinterpret_cast<CBrush*>(oldBrush));
}

void CWndMonitorManager::DrawMonitorFrames(CDC* dc) {
    if (m_bSingleMode && m_nMaximized >= 0) {
        DrawFramePair(dc, TileRect(m_nMaximized), m_clrFrame);
    } else {
        for (int i = 0; i < m_nDivision && i < m_nCreated; ++i)
            if (m_pMonitors[i]) DrawFramePair(dc, TileRect(i), m_clrFrame);
    }
    // The selected frame is drawn last, over the plain one, and its rectangle is remembered so
    // that RedrawSelectionFrame can later paint it back.
    const int sel = m_bSingleMode ? m_nMaximized : m_nSelected;
    if (sel < 0 || !m_pMonitors[sel]) return;
    m_rcSelection = TileRect(sel);
    DrawFramePair(dc, m_rcSelection, m_clrSelection);
}

void CWndMonitorManager::RedrawSelectionFrame() {
    if (!GetSafeHwnd()) return;
    CClientDC dc(this);
    // Draws outside WM_PAINT: the old frame is covered in the plain colour, then the new one is
    // drawn. After a layout change the remembered rectangle is empty and there is nothing to
    // cover.
    if (m_rcSelection.right > m_rcSelection.left) DrawFramePair(&dc, m_rcSelection, m_clrFrame);
    const int sel = m_bSingleMode ? m_nMaximized : m_nSelected;
    if (sel < 0 || !m_pMonitors[sel]) return;
    m_rcSelection = TileRect(sel);
    DrawFramePair(&dc, m_rcSelection, m_clrSelection);
}

// Moves the selection in a fixed order: the old tile is deselected, the new one selected, then the
// owner hears of the change before it hears of the click. A click on the tile already selected
// ends here and sends nothing.
void CWndMonitorManager::OnMonitorClicked(int tile, LPARAM lParam) {
    if (tile == m_nSelected) return;
    if (m_nSelected >= 0 && m_nSelected < 64 && m_pMonitors[m_nSelected])
        m_pMonitors[m_nSelected]->SendMessage(WM_MONITORSELECT, 0, 0);
    m_nSelected = tile;
    if (tile >= 0 && tile < 64 && m_pMonitors[tile]) m_pMonitors[tile]->SendMessage(WM_MONITORSELECT, 1, 0);
    SendOwner(WM_MONITORSELCHANGED, tile, 0);
    if (!m_bPanorama) RedrawSelectionFrame();
    SendOwner(WM_MONITORCLICKED, tile, lParam);
}

// Switches between the grid and one maximized tile. It has no effect in panorama or with a single
// tile.
void CWndMonitorManager::OnMonitorDblClk(int tile) {
    if (m_bPanorama || m_nDivision == 1) return;
    if (m_bSingleMode) {
        m_bSingleMode = false;
        if (m_nMaximized >= 0 && m_pMonitors[m_nMaximized]) {
            // OnMonitorReleased takes the tile with m_bPressed set as the one being dragged.
            // Clearing it here keeps the double click from turning into a drag.
            m_pMonitors[m_nMaximized]->m_bPressed = 0;
            m_pMonitors[m_nMaximized]->m_bMouseDown = 0;
        }
        m_nMaximized = -1;
    } else {
        m_bSingleMode = true;
        m_nMaximized = tile;
    }
    RecalcLayout();
    ResetOriginalView();
}

// Ends a drag on tile t. The dragged tile d is the first one still marked as pressed; if there is
// none, the drop came from elsewhere and is passed to the owner.
void CWndMonitorManager::OnMonitorReleased(int t) {
    if (m_bPanorama) return;
    int d = -1;
    for (int i = 0; i < m_nDivision && i < m_nCreated; ++i)
        if (m_pMonitors[i] && m_pMonitors[i]->m_bPressed) {
            d = i;
            break;
        }
    if (d < 0) {
        SendOwner(WM_MONITORDROP, t, 0);
        return;
    }
    m_pMonitors[d]->SendMessage(WM_LBUTTONUP, 0, 0);
    m_pMonitors[d]->SendMessage(WM_MONITORSELECT, 0, 0);
    m_pMonitors[d]->m_bPressed = 0;
    // The press is already cleaned up at this point, so a drag that ends on itself, outside the
    // tiles or with editing off just leaves the layout as it was.
    if (!m_bEditable || d == t || t < 0 || t >= 64 || !m_pMonitors[t]) return;
    // Only the pointers change slots, so both numbers in each tile must be set again to match its
    // index. After dragging 2 onto 5, slot 5 holds the dragged window, now numbered 5.
    std::swap(m_pMonitors[d], m_pMonitors[t]);
    m_pMonitors[d]->m_nMonitorNumber = d;
    m_pMonitors[t]->m_nMonitorNumber = t;
    m_pMonitors[d]->m_info.nMonitorNumber = d;
    m_pMonitors[t]->m_info.nMonitorNumber = t;
    SendOwner(WM_MONITORSSWAPPED, d, t);
    RecalcLayout();
    // The selection follows the dragged tile to its new slot.
    m_nSelected = t;
    m_pMonitors[t]->PostMessage(WM_MONITORSELECT, 1, 0);
    SendOwner(WM_MONITORSELCHANGED, t, 0);
}

LRESULT CWndMonitorManager::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        // The base class comes first: -1 means that the window is not being created, and then no
        // progress box is made for it.
        if (r != -1 && !m_pDialogProgress) {
            m_pDialogProgress = new CDialogProgress(this);
            if (m_pDialogProgress->CreateBox()) m_pDialogProgress->ShowWindow(SW_HIDE);
        }
        return r;
    }
    case WM_DESTROY:
        // Deleted while the parent window still exists; the cleared pointer tells the destructor
        // that nothing is left to do.
        if (m_pDialogProgress) {
            m_pDialogProgress->DestroyWindow();
            delete m_pDialogProgress;
            m_pDialogProgress = nullptr;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_SIZE: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return r;
    }
    case WM_PAINT: {
        // Constructed in panorama too, though nothing is drawn there: it validates the update
        // region, without which WM_PAINT would keep coming.
        CPaintDC dc(this);
        if (!m_bPanorama) DrawMonitorFrames(&dc);
        return 0;
    }
    case WM_ERASEBKGND: return 0;
    case WM_MONITORCLICKED: OnMonitorClicked(int(wParam), lParam); return 0;
    case WM_MONITORDBLCLK: OnMonitorDblClk(int(wParam)); return 0;
    // The same message number travels both ways. From a tile it carries the tile where the button
    // was released; to the owner OnMonitorReleased sends it with both swapped indexes.
    case WM_MONITORSSWAPPED: OnMonitorReleased(int(wParam)); return 0;
    case 0x47A:
    case WM_MONITORDISCONNECT:
    case WM_MONITORAUDIO:
    case WM_MONITORMIC:
    case WM_MONITORRELAY:
    case WM_MONITORZOOM:
    case WM_MONITORINVERTED:
    case WM_MONITORINSTANTPLAY:
    case WM_MONITORALARMCONTROL:
    case WM_MONITORRECORDING:
    case WM_MONITORPROPERTIES:
    case WM_MONITOROSD:
    case 0x50A:
    case WM_MONITORCAMERASETUP:
    case WM_MONITORORIGINALVIEW:
    case WM_MONITORFULLSCREEN:
    case WM_MONITORPTZCONTROL:
    case WM_MONITORVIDEOOPTIONS:
    case WM_MONITORSTATUSERROR:
        // These tile messages go to the owner unchanged, and its answer goes back to the sender.
        if (CWnd* owner = GetParent()) return owner->SendMessage(message, wParam, lParam);
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
