/*
 * Shows a 4 x 4 grid of small pictures on the left and the selected one enlarged on the right,
 * with its caption and local time. The layout is plain arithmetic on the client size, and painting
 * and hit testing use the same functions, so a click finds the cell that was drawn there.
 * SetPreviewImage copies pictures into the cells while the preview is enabled; disabling it drops
 * them and the selection. A click selects a cell, asks for a repaint and posts the index to the
 * parent.
 */
#include <playershell/ProgressDlg.h>
#include <playershell/WndTimelinePreview.h>
#include <playeradapters/DebugTrace.h>

#include <mfc/paint.h>
#include <win/utf8text.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace talplayer {

namespace {
// A 352 x 240 shape scaled by s: its width and height, 2 pixels in.
void FitPicture(double s, int* w, int* h) {
    *w = static_cast<int>(s * 352 + 0.5) - 2;
    *h = static_cast<int>(s * 240 + 0.5) - 2;
}
}  // namespace

// At 721 x 505 a cell is (721 - 81) / 8 = 80 by (505 - 25) / 4 = 120. The width limits the scale
// to 80 / 352, so the small picture is 78 x 53 and sits 1 pixel in and 33 down. The large one may
// fill 320 x 450, the 30 pixels below being left for text, and comes out at 318 x 216.
PreviewLayout ComputePreviewLayout(int w, int h) {
    PreviewLayout l;
    l.cellWidth = (w - 81) / 8;
    l.cellHeight = (h - 25) / 4;
    l.gridWidth = 4 * l.cellWidth;
    l.gridHeight = 4 * l.cellHeight;
    FitPicture(std::min(l.cellWidth / 352.0, l.cellHeight / 240.0), &l.smallWidth, &l.smallHeight);
    l.smallX = (l.cellWidth - l.smallWidth) / 2;
    l.smallY = (l.cellHeight - l.smallHeight) / 2;
    l.largeX = w / 2 + 20;
    l.largeY = kPreviewGridY;
    FitPicture(std::min(l.gridWidth / 352.0, (l.gridHeight - 30) / 240.0), &l.largeWidth, &l.largeHeight);
    l.largePicX = (l.gridWidth - l.largeWidth) / 2;
    l.largePicY = 1;
    return l;
}

int PreviewCellAt(const PreviewLayout& l, int x, int y) {
    // A window less than 89 pixels wide gives cells of no width, or less; no point can hit those.
    if (l.cellWidth <= 0 || l.cellHeight <= 0) return -1;
    // The tests are strict, so a point on the grid's left or top line is no hit, and row and
    // column stay within 0 to 3. With 80 x 120 cells, a point 250 right and 130 down from the
    // grid's corner is in row 1, column 3: cell 7.
    if (!(x > kPreviewGridX && x < kPreviewGridX + l.gridWidth && y > kPreviewGridY &&
          y < kPreviewGridY + l.gridHeight))
        return -1;
    const int row = (y - kPreviewGridY) / l.cellHeight, column = (x - kPreviewGridX) / l.cellWidth;
    return row * 4 + column;
}

}  // namespace talplayer

namespace {
CDebugTrace s_trace;
// As COLORREFs are 0x00BBGGRR, kAlarm is a dark red (red 0x72) and kSelected below is a bright
// blue (blue 0xFF, green 0x80).
constexpr COLORREF kGrey = 0x969696, kAlarm = 0x100772, kDisabledBack = 0xC0C0C0, kDisabledGrid = 0xD0D0D0;
constexpr COLORREF kFramePen = 0x808080, kWhite = 0xFFFFFF, kSelected = 0xFF8000;
}  // namespace

CWndTimelinePreview::CWndTimelinePreview() = default;
CWndTimelinePreview::~CWndTimelinePreview() = default;

void CWndTimelinePreview::FreePictures() {
    for (Cell& c : m_cells) {
        // Missing pixels are what marks a cell as empty. The header block is kept for the next
        // picture, so GetHeader can still return an old header; HasPicture is the test to use.
        c.pixels.reset();
        c.flag = 0;
        c.caption[0] = 0;
        c.time = 0;
        c.alarm = 0;
    }
}

void CWndTimelinePreview::EnablePreview(BOOL on) {
    m_bEnabled = on;
    if (!on) {
        m_nSelected = -1;
        FreePictures();
    }
    if (m_hWnd) {
        EnableWindow(on);
        Invalidate(FALSE);
    }
}

void CWndTimelinePreview::ClearPreviews(BOOL clearSelection) {
    FreePictures();
    // When the selection is kept, the next picture set in that cell appears in the large view too.
    if (clearSelection) m_nSelected = -1;
    if (m_hWnd) Invalidate(FALSE);
}

BOOL CWndTimelinePreview::SetPreviewImage(int index, const BITMAPINFOHEADER* header, const BYTE* pixels, BYTE flag,
                                          const char* caption, time_t time, int alarm) {
    // While the preview is disabled, pictures are turned away and the cell stays as it was.
    if (!m_bEnabled || index < 0 || index >= kCells || !header || !pixels) return FALSE;
    Cell& c = m_cells[index];
    if (!c.header) c.header = std::make_unique<BITMAPINFOHEADER>();
    std::memcpy(c.header.get(), header, sizeof(BITMAPINFOHEADER));
    // With nothrow a failed allocation gives null: the cell then counts as empty and Paint skips
    // it. The new block is allocated before reset frees the old one, so both exist for a moment.
    c.pixels.reset(new (std::nothrow) BYTE[std::max<DWORD>(header->biSizeImage, 1)]);
    if (!c.pixels) {
        CDebugTrace::Trace(s_trace, "Failed to Memory Allocation for BmpData \n");
    } else {
        // The caller's buffer must hold biSizeImage bytes. They are copied, so it may be released
        // after the call.
        std::memcpy(c.pixels.get(), pixels, header->biSizeImage);
    }
    c.flag = flag;
    zyv::Utf8CopyToField(c.caption, 259, caption ? caption : "");
    c.time = time;
    c.alarm = alarm;
    if (m_hWnd) Invalidate(FALSE);
    return FALSE;
}

bool CWndTimelinePreview::HasPicture(int index) const {
    return index >= 0 && index < kCells && m_cells[index].pixels != nullptr;
}

CString CWndTimelinePreview::GetCaption(int index) const {
    return index >= 0 && index < kCells ? CString(m_cells[index].caption) : CString();
}

time_t CWndTimelinePreview::GetTime(int index) const { return index >= 0 && index < kCells ? m_cells[index].time : 0; }

BYTE CWndTimelinePreview::GetFlag(int index) const { return index >= 0 && index < kCells ? m_cells[index].flag : 0; }

int CWndTimelinePreview::GetAlarm(int index) const { return index >= 0 && index < kCells ? m_cells[index].alarm : 0; }

const BITMAPINFOHEADER* CWndTimelinePreview::GetHeader(int index) const {
    return index >= 0 && index < kCells ? m_cells[index].header.get() : nullptr;
}

// The cell owns the memory. The pointer ends with the next picture stored in that cell, with
// ClearPreviews or with disabling.
const BYTE* CWndTimelinePreview::GetPixels(int index) const {
    return index >= 0 && index < kCells ? m_cells[index].pixels.get() : nullptr;
}

BOOL CWndTimelinePreview::ClickAt(int x, int y) {
    // Worked out again here so that a click after a resize is judged by the present size. Without
    // a window the last layout is used and nobody is told.
    if (m_hWnd) {
        CRect r;
        GetClientRect(&r);
        m_layout = talplayer::ComputePreviewLayout(r.Width(), r.Height());
    }
    const int cell = talplayer::PreviewCellAt(m_layout, x, y);
    if (cell < 0) return FALSE;
    // An empty cell can be selected as well; the large view then shows only its background.
    m_nSelected = cell;
    if (!m_hWnd) return TRUE;
    Invalidate(FALSE);
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_PREVIEW_CELL_CLICKED, 0, cell);
    return TRUE;
}

LRESULT CWndTimelinePreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    // Returning 1 tells Windows that the background is done. Paint fills the whole client area, so
    // erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
        // Mouse coordinates are signed 16-bit values: 0xFFFB has to become -5, not 65531.
        ClickAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CWndTimelinePreview::DrawPicture(CDC* dc, const Cell& cell, int x, int y, int w, int h) {
    if (!cell.header || !cell.pixels || w <= 0 || h <= 0) return;
    const BITMAPINFOHEADER& hd = *cell.header;
    // A negative biHeight marks a bitmap stored from the top row down, so -240 still means 240
    // rows.
    const int rows = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
    // HALFTONE averages pixels when the picture shrinks in either direction; otherwise the cheaper
    // mode does. A 352 x 240 picture drawn at 78 x 53 takes the first.
    dc->SetStretchBltMode(w < hd.biWidth || h < rows ? HALFTONE : COLORONCOLOR);
    BITMAPINFO info{};
    info.bmiHeader = hd;
    dc->StretchDIBits(x, y, w, h, 0, 0, hd.biWidth, rows, cell.pixels.get(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void CWndTimelinePreview::Paint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_layout = talplayer::ComputePreviewLayout(W, H);
    const talplayer::PreviewLayout& l = m_layout;
    // Declared after paint and so destroyed before it, while the window's dc is still valid.
    CBufferedPaintDC buffered(&paint, client);
    CDC* dc = buffered.Dc();
    const bool on = m_bEnabled != FALSE;
    // Background, its frame and the middle line.
    dc->FillSolidRect(&client, on ? 0x000000 : kDisabledBack);
    CPen frame(PS_SOLID, 2, kFramePen), white(PS_SOLID, 2, kWhite), selected(PS_SOLID, 2, kSelected);
    CPen* oldPen = dc->SelectObject(&frame);
    CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
    dc->Rectangle(0, 0, W, H);
    dc->MoveTo(W / 2, 0);
    dc->LineTo(W / 2, H);
    // The grid and its lines.
    const int gx = talplayer::kPreviewGridX, gy = talplayer::kPreviewGridY;
    dc->FillSolidRect(gx, gy, l.gridWidth, l.gridHeight, on ? kGrey : kDisabledGrid);
    dc->SelectObject(&white);
    for (int i = 0; i <= 4; ++i) {
        dc->MoveTo(gx + i * l.cellWidth, gy - 1);
        dc->LineTo(gx + i * l.cellWidth, gy + l.gridHeight);
        dc->MoveTo(gx - 1, gy + i * l.cellHeight);
        dc->LineTo(gx + l.gridWidth, gy + i * l.cellHeight);
    }
    // The cells' pictures.
    if (on) {
        for (int i = 0; i < kCells; ++i) {
            Cell& c = m_cells[i];
            // Stored for empty cells too, because the selection frame below reads it. Cell 6 is in
            // column 2, row 1.
            c.x = gx + (i % 4) * l.cellWidth;
            c.y = gy + (i / 4) * l.cellHeight;
            if (!c.pixels) continue;
            // The picture is drawn over this fill and is smaller than the cell, so the alarm
            // colour remains as a border around it.
            dc->FillSolidRect(c.x + 1, c.y + 1, l.cellWidth - 2, l.cellHeight - 2, c.alarm ? kAlarm : kGrey);
            DrawPicture(dc, c, c.x + l.smallX, c.y + l.smallY, l.smallWidth, l.smallHeight);
        }
        if (m_nSelected >= 0) {
            dc->SelectObject(&selected);
            const Cell& c = m_cells[m_nSelected];
            // Rectangle leaves out its right and bottom edge; the extra 1 puts the frame on the
            // next grid line.
            dc->Rectangle(c.x, c.y, c.x + l.cellWidth + 1, c.y + l.cellHeight + 1);
        }
    }
    // The large view.
    const CRect large(l.largeX, l.largeY, l.largeX + l.gridWidth, l.largeY + l.gridHeight);
    dc->SelectObject(on && m_nSelected >= 0 ? &selected : &white);
    dc->Rectangle(&large);
    CRect inner = large;
    inner.DeflateRect(1, 1);
    dc->FillSolidRect(&inner, on ? kGrey : kDisabledGrid);
    if (on && m_nSelected >= 0 && m_cells[m_nSelected].pixels) {
        const Cell& c = m_cells[m_nSelected];
        dc->FillSolidRect(&inner, c.alarm ? kAlarm : kGrey);
        DrawPicture(dc, c, inner.left + l.largePicX, inner.top + l.largePicY, l.largeWidth, l.largeHeight);
        CFont font;
        font.Attach(ToGdiObj(CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
        CFont* oldFont = dc->SelectObject(&font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(kWhite);
        const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER;
        // The caption takes the upper 15 of the bottom 30 pixels and the time the lower 15, the
        // strip that ComputePreviewLayout left out of the large picture's height.
        CRect caption(inner.left + 7, inner.bottom - 30, inner.right - 7, inner.bottom - 15);
        dc->DrawText(CString(c.caption), &caption, format);
        struct tm t {};
        const time_t when = c.time;
        localtime_r(&when, &t);
        CString time;
        time.Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
        CRect timeBox(inner.left + 7, inner.bottom - 15, inner.right - 7, inner.bottom);
        dc->DrawText(time, &timeBox, format);
        // The font is destroyed at the end of this block, so the old one has to be back in the dc
        // by then.
        dc->SelectObject(oldFont);
    }
    // The pens are locals as well and must not be selected when they are destroyed.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}
