// The event view's grid and tile.
#include <videowall/WndMonitorEventView.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/paint.h>

// Implements a video wall tile that paints its caption and title into an off-screen bitmap, and a
// parent window that arranges up to eight such tiles. Size changes rebuild a tile's bitmap, the
// drawing methods fill it, and WM_PAINT only copies it to the screen. Mouse input travels upward:
// a tile sends a message to its parent, which records the selection and informs its own parent.
// CreateMonitors has to run before layout has any effect.
CWndMonitorEventView::CWndMonitorEventView(int n) : m_nMonitorNumber(n) { ClearMonitorConnectionInfo(m_info); }

// The window is destroyed here, while this class's WindowProc is still in force, so its WM_DESTROY
// branch can stop the timers and unregister. The buffer goes last because messages may still use
// it until then.
CWndMonitorEventView::~CWndMonitorEventView() {
    if (GetSafeHwnd()) DestroyWindow();
    ReleaseBackBuffer();
}

void CWndMonitorEventView::ReleaseBackBuffer() {
    if (m_pMemDC) {
        // GDI will not delete a bitmap that is still selected into a DC, so the original one is
        // put back before either object is deleted.
        if (m_pOldBitmap) m_pMemDC->SelectObject(m_pOldBitmap);
        m_pMemDC->DeleteDC();
        delete m_pMemDC;
    }
    delete m_pBitmap;
    // Clearing the pointers lets a repeat call do nothing, and makes the drawing code skip its
    // work until a new buffer exists.
    m_pMemDC = nullptr;
    m_pBitmap = m_pOldBitmap = nullptr;
    m_nBufW = m_nBufH = 0;
}

void CWndMonitorEventView::RebuildBackBuffer(int width, int height) {
    ReleaseBackBuffer();
    // For an empty size or a missing window the old buffer is already gone and none replaces it,
    // so painters must test m_pMemDC.
    if (width <= 0 || height <= 0 || !GetSafeHwnd()) return;
    CClientDC wdc(this);
    m_pMemDC = new CDC();
    m_pMemDC->CreateCompatibleDC(&wdc);
    m_pBitmap = new CBitmap();
    m_pBitmap->CreateCompatibleBitmap(&wdc, width, height);
    m_pOldBitmap = m_pMemDC->SelectObject(m_pBitmap);
    m_nBufW = width;
    m_nBufH = height;
    m_pMemDC->SetBkMode(TRANSPARENT);
    CWallHost* host = GetWallHost();
    const MonitorVideoRect r = LayoutMonitorVideo(width, height, host && host->GetWindowMode() == 2, false, 0, 0);
    m_x = r.x;
    m_y = r.y;
    m_w = r.width;
    m_h = r.height;
    if (m_info.lMonitorKey >= 0) m_strTitle.Format("%s.%s", m_info.DeviceInfo.Name, m_info.szCameraName);
    else m_strTitle.Empty();
    m_bRenderShown = IsNormalStatus() ? 1 : 0;
    // A new bitmap has no useful content, so one of the two painters must run. A stored caption
    // goes through SetCaption, which also blacks out the video area.
    if (!m_strCaption.IsEmpty()) SetCaption(m_strCaption);
    else DrawInformation();
}

void CWndMonitorEventView::DrawInformation() {
    m_bBlinkOn = 0;
    if (!m_pMemDC) return;
    m_pMemDC->FillSolidRect(0, 0, m_nBufW, m_nBufH, m_clrBack);
    CFont font;
    font.Attach(ToGdiObj(CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
    CFont* old = m_pMemDC->SelectObject(&font);
    m_pMemDC->SetTextColor(m_clrText);
    if (m_bCaptionShown) m_pMemDC->TextOut(m_x + 5, m_y + 5, m_strCaption, m_strCaption.GetLength());
    CWallHost* host = GetWallHost();
    // The title sits 3 pixels below the video rectangle. It is left out in window mode 2 and when
    // the monitor key is negative; having no host counts as not being in mode 2.
    if ((!host || host->GetWindowMode() != 2) && m_info.lMonitorKey >= 0)
        m_pMemDC->TextOut(m_x, m_y + m_h + 3, m_strTitle, m_strTitle.GetLength());
    // The font must leave the DC before the local CFont goes out of scope and deletes it.
    m_pMemDC->SelectObject(old);
}

// Null or empty text keeps the previous caption but still repaints. DrawInformation runs first
// because it fills the whole buffer and would wipe the black area and caption drawn afterwards.
void CWndMonitorEventView::SetCaption(const char* text) {
    if (text && *text) m_strCaption = text;
    DrawInformation();
    if (m_pMemDC) {
        m_pMemDC->FillSolidRect(m_x, m_y, m_w, m_h, 0);
        CFont font;
        font.Attach(
            ToGdiObj(CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
        CFont* old = m_pMemDC->SelectObject(&font);
        m_pMemDC->SetTextColor(m_clrText);
        m_pMemDC->TextOut(m_x + 5, m_y + 5, m_strCaption, m_strCaption.GetLength());
        m_pMemDC->SelectObject(old);
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CWndMonitorEventView::StopVideo() {
    if (GetSafeHwnd()) KillTimer(100);
    m_nBlinkCounter = 0;
    m_bMouseDown = 0;
    m_bCaptionShown = 0;
    m_strCaption = "Остановка видео";
    if (m_bRegistered) {
        // The flag drops before the call, so a nested StopVideo or WM_DESTROY would not unregister
        // again.
        m_bRegistered = 0;
        UnRegisteration();
    }
}

void CWndMonitorEventView::CloseMonitor() {
    m_bRenderShown = 0;
    ClearMonitorConnectionInfo(m_info);
    m_strTitle.Empty();
    m_strCaption.Empty();
    m_nStatus = TILE_STATUS_NONE;
    m_bMouseDown = 0;
    if (m_bRegistered) UnRegisteration();
    m_bRegistered = 0;
    m_bCaptionShown = 0;
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        if (client.Width() != m_nBufW || client.Height() != m_nBufH) RebuildBackBuffer(client.Width(), client.Height());
    }
    // Covers anything the rebuild above has just drawn, leaving a plain background.
    if (m_pMemDC) m_pMemDC->FillSolidRect(0, 0, m_nBufW, m_nBufH, m_clrBack);
    if (GetSafeHwnd()) Invalidate(FALSE);
}

LRESULT CWndMonitorEventView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool visible = GetSafeHwnd() && IsWindowVisible();
    switch (message) {
    case WM_CREATE: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        if (r == -1) return -1;
        CRect client;
        GetClientRect(&client);
        RebuildBackBuffer(client.Width(), client.Height());
        if (m_pMemDC) m_pMemDC->FillSolidRect(0, 0, m_nBufW, m_nBufH, m_clrBack);
        SetTimer(6, 1000);
        return r;
    }
    case WM_SIZE: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        const int w = LOWORD(lParam), h = HIWORD(lParam);
        // Zero sizes keep the existing buffer, and an unchanged size avoids a needless rebuild.
        if (w > 0 && h > 0 && (w != m_nBufW || h != m_nBufH)) RebuildBackBuffer(w, h);
        return r;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        if (m_pMemDC) dc.BitBlt(0, 0, m_nBufW, m_nBufH, m_pMemDC, 0, 0, SRCCOPY);
        return 0;
    }
    // Background erasing is skipped because WM_PAINT copies the whole buffer, which avoids
    // flicker.
    case WM_ERASEBKGND: return 0;
    case WM_TIMER: return 0;
    case WM_DESTROY: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        KillTimer(6);
        KillTimer(100);
        m_nBlinkCounter = 0;
        if (m_bRegistered) {
            m_bRegistered = 0;
            UnRegisteration();
        }
        return r;
    }
    case WM_LBUTTONDOWN:
        if (!visible) return 0;
        m_bPressed = 1;
        m_bMouseDown = 1;
        if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORCLICKED, m_nMonitorNumber, 0);
        return 0;
    case WM_LBUTTONUP:
        if (!visible) return 0;
        m_bMouseDown = 0;
        // A release without a preceding press on this tile means the button went down elsewhere,
        // so it is reported as a swap rather than a click.
        if (!m_bPressed)
            if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORSSWAPPED, m_nMonitorNumber, 0);
        m_bPressed = 0;
        return 0;
    case WM_RBUTTONDOWN:
        if (!visible) return 0;
        if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORCLICKED, m_nMonitorNumber, 0);
        return 0;  // no context menu
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

CWndMonitorManagerEventView::~CWndMonitorManagerEventView() {
    for (auto*& m : m_pMonitors) {
        if (m) {
            m->DestroyWindow();
            delete m;
            m = nullptr;
        }
    }
}

// Clamps the count to 1..8, so 12 gives 8. Slots already filled are kept, and a failed creation
// leaves its slot null, which is why other loops test each pointer.
void CWndMonitorManagerEventView::CreateMonitors(int count) {
    if (count < 1) count = 1;
    if (count > 8) count = 8;
    m_nCreated = count;
    for (int i = 0; i < count; ++i) {
        if (m_pMonitors[i]) continue;
        auto* m = new CWndMonitorEventView(i);
        // Tiles start at zero size and so have no buffer; the later MoveWindow sends WM_SIZE,
        // which builds it.
        if (!m->Create(nullptr, "Monitor", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0)) {
            delete m;
            continue;
        }
        m_pMonitors[i] = m;
    }
    RecalcLayout();
}

void CWndMonitorManagerEventView::SetDivision(int count) {
    if (count > m_nCreated) return;
    m_nDivision = count;
    RecalcLayout();
    // Keeps the selection on a shown tile: with tile 5 selected, a division of 4 moves it to 3 and
    // tells the parent.
    if (m_nSelected >= count) {
        m_nSelected = count - 1;
        if (CWnd* owner = GetParent()) owner->SendMessage(WM_MONITORSELCHANGED, m_nSelected, 0);
    }
}

void CWndMonitorManagerEventView::RecalcLayout() {
    // WM_SIZE can arrive before any tile exists, in which case there is nothing to place.
    if (!m_pMonitors[0] || !GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    Invalidate(TRUE);
    RECT rects[64];
    const int n = LayoutDivision(client.Width(), client.Height(), m_nGapX, m_nGapY, m_nDivision, rects);
    for (int i = 0; i < n && i < m_nCreated; ++i)
        if (m_pMonitors[i])
            m_pMonitors[i]->MoveWindow(rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                                       rects[i].bottom - rects[i].top);
    // Created tiles beyond the division are hidden, not destroyed: with 8 created and a division
    // of 4, tiles 4 to 7 are hidden and can return later.
    for (int i = 0; i < m_nCreated; ++i)
        if (m_pMonitors[i]) m_pMonitors[i]->ShowWindow(i < m_nDivision ? SW_SHOW : SW_HIDE);
    Invalidate(FALSE);
}

void CWndMonitorManagerEventView::DrawMonitorFrames(CDC* dc) {
    CPen pen(PS_SOLID, 1, m_clrFrame);
    CPen* old = dc->SelectObject(&pen);
    // Without a null brush, Rectangle would fill its interior as well as draw the outline.
    dc->SelectStockObject(NULL_BRUSH);
    for (int i = 0; i < m_nDivision && i < m_nCreated; ++i) {
        if (!m_pMonitors[i]) continue;
        RECT r;
        m_pMonitors[i]->GetWindowRect(&r);
        ScreenToClient(&r);
        // Rectangle excludes its right and bottom edges. For a tile spanning 10 to 110, this
        // outline falls on pixels 9 and 110, and the next on 8 and 111, both just outside the
        // tile.
        dc->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
        dc->Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
    }
    dc->SelectObject(old);
}

LRESULT CWndMonitorManagerEventView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        m_clrFrame = GetSysColor(COLOR_BTNHIGHLIGHT);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    case WM_SIZE: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return r;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        DrawMonitorFrames(&dc);
        return 0;
    }
    case WM_ERASEBKGND: return 0;
    case WM_MONITORCLICKED: {
        const int t = int(wParam);
        // Clicking the selected tile again sends nothing upward. Otherwise the selection is stored
        // first, so a parent that asks during either message sees the new value.
        if (t == m_nSelected) return 0;
        m_nSelected = t;
        if (CWnd* owner = GetParent()) {
            owner->SendMessage(WM_MONITORSELCHANGED, t, 0);
            owner->SendMessage(WM_MONITORCLICKED, t, lParam);
        }
        return 0;
    }
    case WM_MONITORSSWAPPED: return 0;
    // Passed to the parent unchanged, with the parent's result returned to the sender.
    case 0x47A:
    case WM_MONITORDISCONNECT:
        if (CWnd* owner = GetParent()) return owner->SendMessage(message, wParam, lParam);
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
