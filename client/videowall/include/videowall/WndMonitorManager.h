// The tile grid: up to 64 video tiles laid out in a screen division of 1, 4,
// 6, 8, 9, 16, 25, 36, 49 or 64 tiles, or in one row for the panorama window.
// It keeps the selected tile, maximises one tile on a double-click, exchanges
// two tiles dragged onto each other, draws the tile frames and the selection
// frame, and passes the tiles' requests on to its owner window.
#pragma once

#include <mfc/afxwin.h>

class CWndMonitor;

// Tile rectangles of a division in a client area of width x height with the
// given gaps. Returns the number of rectangles written (0 for a division
// value that has no layout).
int LayoutDivision(int width, int height, int gapX, int gapY, int division, RECT* rects);
// The panorama row of n tiles.
int LayoutPanorama(int width, int height, int gapX, int n, RECT* rects);

class CWndMonitorManager : public CWnd {
public:
    CWndMonitorManager();
    ~CWndMonitorManager() override;

    void CreateMonitors(int count);
    void SetDivision(int count);
    void SetPanoramaDivision(int count);
    void UnregisterAllMonitors();
    void RedrawSelectionFrame();
    void DrawMonitorFrames(CDC* dc);
    void SetMonitorsEditable(bool editable);
    void SetContextMenuMode(int mode);
    void SetMonitorZoom(int tile, int left, int top, int right, int bottom);
    void RecalcLayout();
    void RecalcPanoramaLayout();
    void ResetOriginalView();

    // The tile whose window contains the screen point (visible tiles of the
    // division), or -1.
    int HitTestScreen(POINT screen) const;

    CWndMonitor* m_pMonitors[64] = {};
    int m_nGapX = 2, m_nGapY = 2;
    int m_nCreated = 1;
    int m_nDivision = 1;
    int m_nSelected = 0;
    int m_nMaximized = -1;
    int m_nContextMenuMode = 1;
    bool m_bEditable = true;
    bool m_bSingleMode = false;
    bool m_bNewTile = false;
    bool m_bPreview = false;
    bool m_bPanorama = false;
    RECT m_rcSelection = {0, 0, 0, 0};
    COLORREF m_clrFrame;
    COLORREF m_clrSelection = 0x804000;
    // The grid's progress box: made, hidden, when the grid's window is
    // created, destroyed with it.
    class CDialogProgress* m_pDialogProgress = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnMonitorClicked(int tile, LPARAM lParam);
    void OnMonitorDblClk(int tile);
    void OnMonitorReleased(int tile);
    void DrawFramePair(CDC* dc, const RECT& r, COLORREF colour);
    RECT TileRect(int tile) const;
    void SendOwner(UINT message, WPARAM wParam, LPARAM lParam);
    void PostOwner(UINT message, WPARAM wParam, LPARAM lParam);
};
