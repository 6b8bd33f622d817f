/*
 * Arranges up to 64 video tiles as child windows, in a grid or with one of them over the whole
 * client area, and stands between the tiles and the window that is told about them. Frames come in
 * by slot index and go down to the tile in that slot. The tiles send their mouse messages up,
 * where they may change the selection, the zoom or the slot order. Layout, painting and the
 * handlers share that state. CreateMonitors needs an existing window, because the tiles become its
 * children, and a division can't exceed the count given there.
 */
#include <playershell/WndPlayerMonitorManager.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>

#include <algorithm>
#include <iterator>

// A tile's own WM_TILE_AUDIO stops here at OnIgnored; the manager sends the notify window one of
// its own in OnTileDblClk.
BEGIN_MESSAGE_MAP(CWndPlayerMonitorManager, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_MESSAGE(WM_TILE_CLICKED, OnTileClicked)
ON_MESSAGE(WM_TILE_DBLCLK, OnTileDblClk)
ON_MESSAGE(WM_TILE_RELEASED, OnTileReleased)
ON_MESSAGE(0x47A, OnRelay47A)
ON_MESSAGE(0x47C, OnRelay47C)
ON_MESSAGE(0x47D, OnRelay47D)
ON_MESSAGE(0x47E, OnRelay47E)
ON_MESSAGE(0x4C9, OnRelay4C9)
ON_MESSAGE(WM_TILE_INSTANTVIEW, OnRelay4D7)
ON_MESSAGE(WM_TILE_AUDIO, OnIgnored)
ON_MESSAGE(WM_TILE_PICTURES, OnTilePictures)
END_MESSAGE_MAP()

namespace {
// A COLORREF is laid out as 0x00BBGGRR, so this is blue 0x80, green 0x40 and no red: a dark blue.
constexpr COLORREF kSelectionColour = 0x804000;
}  // namespace

CWndPlayerMonitorManager::CWndPlayerMonitorManager() = default;

CWndPlayerMonitorManager::~CWndPlayerMonitorManager() {
    for (CWndPlayerMonitor*& m : m_pSlots) {
        if (!m) continue;
        // The window goes before its C++ object, which must still be there for the messages that
        // destruction sends. If the window is already gone, only the object is deleted.
        if (m->m_hWnd) m->DestroyWindow();
        delete m;
        m = nullptr;
    }
}

// An explicit m_hNotify wins over the parent. The result is null when there is neither, so callers
// must test it.
HWND CWndPlayerMonitorManager::NotifyWindow() const {
    if (m_hNotify) return m_hNotify;
    CWnd* parent = m_hWnd ? GetParent() : nullptr;
    return parent ? parent->m_hWnd : HWND{};
}

// Sent, not posted: the receiver has run when this returns, and its result goes back to the
// caller. With no receiver the answer is 0.
LRESULT CWndPlayerMonitorManager::Notify(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND to = NotifyWindow();
    return to ? ::SendMessage(to, message, wParam, lParam) : 0;
}

void CWndPlayerMonitorManager::CreateMonitors(int n) {
    if (n < 1 || n > 64) return;
    m_nCreated = n;
    m_pictures.SetWindow(m_hWnd);
    for (int i = 0; i < n; ++i) {
        // Filled slots are kept, so a second call only fills the gaps below n.
        if (m_pSlots[i]) continue;
        auto* m = new CWndPlayerMonitor(i);
        m->SetPictureHandOver(&m_pictures);
        // If creation fails, the slot stays null while m_nCreated still counts it, which is why
        // the other methods test a slot before using it. A new tile is hidden and has no size
        // until LayoutMonitors places it.
        if (!m->Create(nullptr, "Monitor", WS_CHILD, CRect(0, 0, 0, 0), this, 0)) {
            delete m;
            continue;
        }
        m->SetPopupAllowed(m_bEditable);
        m->SetDragCursorChoice(m_bSwapAllowed);
        m_pSlots[i] = m;
    }
    LayoutMonitors();
}

// Works from the current state, so callers set m_nDivision, m_bZoomed and m_nZoomed first. Nothing
// happens without a window or while slot 0 is empty.
void CWndPlayerMonitorManager::LayoutMonitors() {
    if (!m_pSlots[0] || !m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    for (int i = 0; i < m_nCreated; ++i) {
        CWndPlayerMonitor* m = m_pSlots[i];
        if (!m) continue;
        bool shown;
        talplayer::TileRect r;
        if (m_bZoomed) {
            // The zoomed tile takes the single cell of a one-tile grid, whatever its slot. With
            // slot 5 zoomed, only i = 5 is shown; the others are hidden, not destroyed.
            shown = i == m_nZoomed;
            r = talplayer::GridTileRect(0, 1, w, h);
        } else {
            shown = i < m_nDivision;
            r = talplayer::GridTileRect(i, m_nDivision, w, h);
        }
        if (shown) m->MoveWindow(r.x, r.y, r.width, r.height);
        m->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    Invalidate();
}

void CWndPlayerMonitorManager::ReturnToFittedSize() {
    for (int i = 0; i < m_nCreated; ++i)
        if (CWndPlayerMonitor* m = m_pSlots[i]) {
            // Setting the flag first gives each tile the same start, so the toggle goes the same
            // way whichever view the tile was in.
            m->SetOriginalView(true);
            m->ToggleOriginalView();
        }
    // Skipped when one tile fills the window, by zoom or by a division of 1.
    if (!(m_bZoomed || m_nDivision == 1)) {
        if (HWND to = NotifyWindow()) ::PostMessage(to, WM_TILE_ORIGINALSIZE, 1, 0);
    }
}

void CWndPlayerMonitorManager::SetDivision(int n) {
    if (n < 1 || n > m_nCreated) return;
    m_bZoomed = false;
    m_nZoomed = -1;
    m_nDivision = n;
    LayoutMonitors();
    // The selection must not stay on a hidden slot. Going from 16 tiles with slot 9 selected to 4
    // tiles moves it to slot 3; slot 2 would have stayed selected.
    if (m_nSelected > n - 1) {
        if (CWndPlayerMonitor* old = m_pSlots[m_nSelected]) old->SendMessage(WM_TILE_SETSELECTED, 0, 0);
        m_nSelected = n - 1;
        if (CWndPlayerMonitor* now = m_pSlots[m_nSelected]) now->SendMessage(WM_TILE_SETSELECTED, 1, 0);
        Notify(WM_TILE_ZOOMCHANGED, static_cast<WPARAM>(m_nSelected), 0);
    }
    ReturnToFittedSize();
}

void CWndPlayerMonitorManager::SetSwapAllowed(BOOL allowed) {
    // Kept as well as passed on, so that tiles made later by CreateMonitors start with the same
    // setting.
    m_bSwapAllowed = allowed;
    for (CWndPlayerMonitor* m : m_pSlots)
        if (m) m->SetDragCursorChoice(allowed);
}

void CWndPlayerMonitorManager::SetMonitorsEditable(BOOL editable) {
    m_bEditable = editable;
    for (CWndPlayerMonitor* m : m_pSlots)
        if (m) m->SetPopupAllowed(editable);
}

// Answers for the tile that fills the window alone. In a grid of several tiles the result is 0,
// even when one of them is selected.
int CWndPlayerMonitorManager::GetSelectedChannel() const {
    if (m_nDivision == 1 && m_pSlots[0]) return m_pSlots[0]->GetChannel();
    if (m_bZoomed && m_nZoomed >= 0 && m_pSlots[m_nZoomed]) return m_pSlots[m_nZoomed]->GetChannel();
    return 0;
}

LRESULT CWndPlayerMonitorManager::OnTilePictures(WPARAM, LPARAM) {
    // Only addresses are compared before the call, so a tile that has left the slots since its
    // hand-over is skipped without being touched.
    for (CWndPlayerMonitor* tile : m_pictures.Take())
        if (std::find(std::begin(m_pSlots), std::end(m_pSlots), tile) != std::end(m_pSlots)) tile->ShowPendingPicture();
    return 0;
}

CWndPlayerMonitor* CWndPlayerMonitorManager::GetMonitor(int index) const {
    return index >= 0 && index < 64 ? m_pSlots[index] : nullptr;
}

int CWndPlayerMonitorManager::ForwardVideoFrame(int index, int codecId, int length, const BYTE* data, time_t time,
                                                int reserved, int milliseconds, int width, int height, int notKeyFrame,
                                                int show, int exportFlag) {
    // The limit is the division and not the zoom: tiles hidden behind a zoomed one still get their
    // frames. A result of 1 means the frame was passed to a tile, not that it was shown.
    if (index < 0 || index >= m_nDivision || !m_pSlots[index]) return 0;
    m_pSlots[index]->PushVideoFrame(codecId, length, data, time, reserved, milliseconds, width, height, notKeyFrame,
                                    show, exportFlag);
    return 1;
}

int CWndPlayerMonitorManager::ForwardFrame(int index, int codecId, int length, const BYTE* data, time_t time,
                                           int reserved, int width, int height, int notKeyFrame, int show) {
    if (index < 0 || index >= m_nDivision || !m_pSlots[index]) return 0;
    m_pSlots[index]->PushFrame(codecId, length, data, time, reserved, width, height, notKeyFrame, show);
    return 1;
}

void CWndPlayerMonitorManager::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    LayoutMonitors();
}

void CWndPlayerMonitorManager::OnPaint() {
    CPaintDC dc(this);
    const COLORREF frame = GetSysColor(COLOR_BTNHIGHLIGHT);
    auto outline = [&](CWndPlayerMonitor* m, COLORREF colour) {
        if (!m || !m->IsWindowVisible()) return;
        CRect r;
        m->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, while the dc draws in client ones. Both
        // rectangles lie outside the tile, by one and two pixels, and the null brush leaves their
        // inside alone.
        ScreenToClient(&r);
        CPen pen(PS_SOLID, 1, colour);
        CPen* old = dc.SelectObject(&pen);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
        dc.Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
        // The pen has to leave the dc before it is destroyed at the end of the lambda.
        dc.SelectObject(old);
    };
    for (int i = 0; i < m_nCreated; ++i)
        if (m_bZoomed ? i == m_nZoomed : i < m_nDivision) outline(m_pSlots[i], frame);
    // Drawn last, so the selection colour covers the plain frame of the same tile.
    const int marked = m_bZoomed ? m_nZoomed : m_nSelected;
    if (marked >= 0) outline(m_pSlots[marked], kSelectionColour);
}

LRESULT CWndPlayerMonitorManager::OnTileClicked(WPARAM wParam, LPARAM lParam) {
    const int n = static_cast<int>(wParam);
    // A click on the tile already selected ends here and is not reported further.
    if (n == m_nSelected || n < 0 || n >= 64 || !m_pSlots[n]) return 0;
    if (m_nSelected >= 0 && m_pSlots[m_nSelected]) m_pSlots[m_nSelected]->SendMessage(WM_TILE_SETSELECTED, 0, 0);
    m_nSelected = n;
    m_pSlots[n]->SendMessage(WM_TILE_SETSELECTED, 1, 0);
    Notify(WM_TILE_ZOOMCHANGED, static_cast<WPARAM>(n), 0);
    Invalidate();
    Notify(WM_TILE_CLICKED, static_cast<WPARAM>(n), lParam);
    return 0;
}

LRESULT CWndPlayerMonitorManager::OnTileDblClk(WPARAM wParam, LPARAM) {
    const int n = static_cast<int>(wParam);
    if (m_nDivision == 1 || n < 0 || n >= 64 || !m_pSlots[n]) return 0;
    // While zoomed, a double click on a valid tile ends the zoom. The state changes before the
    // messages go out, so a receiver that calls GetSelectedChannel gets the new answer, though the
    // tiles have not moved yet.
    if (m_bZoomed) {
        m_bZoomed = false;
        m_nZoomed = -1;
        Notify(WM_TILE_AUDIO, 1, 0);
        Notify(WM_TILE_ORIGINALSIZE, 1, 0);
    } else {
        m_bZoomed = true;
        m_nZoomed = n;
        Notify(WM_TILE_AUDIO, 0, static_cast<LPARAM>(m_pSlots[n]->GetChannel()));
        Notify(WM_TILE_ORIGINALSIZE, 0, 0);
    }
    LayoutMonitors();
    ReturnToFittedSize();
    return 0;
}

LRESULT CWndPlayerMonitorManager::OnTileReleased(WPARAM wParam, LPARAM) {
    const int n = static_cast<int>(wParam);
    if (n < 0 || n >= 64 || !m_pSlots[n]) return 0;
    const int shown = m_bZoomed ? m_nCreated : m_nDivision;
    int source = -1;
    // The drag began in another tile whose button flag is still set; n is the tile that reported
    // the release. If none is found, the notify window hears of a drop on slot n instead.
    for (int i = 0; i < shown && i < m_nCreated; ++i)
        if (i != n && m_pSlots[i] && m_pSlots[i]->IsLeftButtonDown()) {
            source = i;
            break;
        }
    if (source < 0) {
        Notify(WM_TILE_DROPPED, static_cast<WPARAM>(n), 0);
        return 0;
    }
    m_pSlots[source]->ClearLeftButtonDown();
    m_pSlots[source]->SendMessage(WM_TILE_SETSELECTED, 0, 0);
    if (!m_bSwapAllowed) return 0;
    // Only the pointers change places. After a drag from 1 to 3 the old tile 1 sits in slot 3, and
    // SetIndex makes each tile agree with its new slot before the layout moves the windows.
    std::swap(m_pSlots[source], m_pSlots[n]);
    m_pSlots[source]->SetIndex(source);
    m_pSlots[n]->SetIndex(n);
    LayoutMonitors();
    m_nSelected = n;
    m_pSlots[n]->PostMessage(WM_TILE_SETSELECTED, 1, 0);
    Notify(WM_TILE_ZOOMCHANGED, static_cast<WPARAM>(n), 0);
    return 0;
}

// The tiles' messages the view answers, sent on unchanged.
#define ZYV_TILE_RELAY(code)                                                        \
    LRESULT CWndPlayerMonitorManager::OnRelay##code(WPARAM wParam, LPARAM lParam) { \
        return Notify(0x##code, wParam, lParam);                                    \
    }
// The argument is pasted into both the method name and the message number: 47A gives OnRelay47A,
// which sends 0x47A. The receiver's result goes back to the tile.
ZYV_TILE_RELAY(47A)
ZYV_TILE_RELAY(47C)
ZYV_TILE_RELAY(47D)
ZYV_TILE_RELAY(47E)
ZYV_TILE_RELAY(4C9)
ZYV_TILE_RELAY(4D7)
#undef ZYV_TILE_RELAY

LRESULT CWndPlayerMonitorManager::OnIgnored(WPARAM, LPARAM) { return 0; }
