// The preview area of the timeline search page: a 4 x 4 grid of small
// pictures found along the timeline on the left, and on the right a large
// view of the cell the user clicks with its caption and time.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/gdi.h>

#include <ctime>
#include <memory>

// Posted to the parent when a cell is clicked (wParam 0, lParam the cell).
#define WM_PREVIEW_CELL_CLICKED 0xA41

namespace talplayer {
// The grid's geometry over a client of w x h, recomputed at every paint.
struct PreviewLayout {
    int cellWidth = 0, cellHeight = 0;
    int gridWidth = 0, gridHeight = 0;
    int smallWidth = 0, smallHeight = 0, smallX = 0, smallY = 0;  // the picture inside a cell
    int largeX = 0, largeY = 0;                                   // the large view, the grid's size
    int largeWidth = 0, largeHeight = 0, largePicX = 0, largePicY = 1;
};
constexpr int kPreviewGridX = 20, kPreviewGridY = 12;
PreviewLayout ComputePreviewLayout(int w, int h);
// The cell under a point (row x 4 + column), -1 outside the grid (its edges
// excluded) or for an empty layout.
int PreviewCellAt(const PreviewLayout& layout, int x, int y);
}  // namespace talplayer

class CWndTimelinePreview : public CWnd {
public:
    static constexpr int kCells = 16;
    CWndTimelinePreview();
    ~CWndTimelinePreview() override;

    // Enables or disables the window; disabling clears the selection and
    // frees every picture.
    void EnablePreview(BOOL on);
    BOOL IsPreviewEnabled() const { return m_bEnabled; }
    // Frees every picture (and clears the selection when asked).
    void ClearPreviews(BOOL clearSelection);
    // Stores a copy of the picture (the 40-byte header and biSizeImage bytes
    // of pixels) in cell index 0-15 with its caption (cut to 258 bytes at a
    // character boundary), time and alarm flag; only while enabled and with
    // both header and pixels. Returns FALSE always.
    BOOL SetPreviewImage(int index, const BITMAPINFOHEADER* header, const BYTE* pixels, BYTE flag,
                         const char* caption, time_t time, int alarm);
    int GetSelected() const { return m_nSelected; }
    bool HasPicture(int index) const;
    CString GetCaption(int index) const;
    time_t GetTime(int index) const;
    // The flag and the alarm stored with a cell's picture (0 for none), and
    // its header (null when the cell never had a picture).
    BYTE GetFlag(int index) const;
    int GetAlarm(int index) const;
    const BITMAPINFOHEADER* GetHeader(int index) const;
    const BYTE* GetPixels(int index) const;
    // A click at (x, y) of the client: selects the cell hit, repaints and
    // posts WM_PREVIEW_CELL_CLICKED to the parent; FALSE outside the grid.
    BOOL ClickAt(int x, int y);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Cell {
        int x = 0, y = 0;
        BYTE flag = 0;
        char caption[259] = {};
        time_t time = 0;
        int alarm = 0;
        std::unique_ptr<BITMAPINFOHEADER> header;
        std::unique_ptr<BYTE[]> pixels;
    };
    void FreePictures();
    void Paint();
    void DrawPicture(CDC* dc, const Cell& cell, int x, int y, int w, int h);
    Cell m_cells[kCells];
    talplayer::PreviewLayout m_layout;
    int m_nSelected = -1;
    BOOL m_bEnabled = FALSE;
};
