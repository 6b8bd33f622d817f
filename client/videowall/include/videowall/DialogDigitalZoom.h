// The digital zoom window's rectangle: the part of a tile's picture that the
// operator enlarges, moved, drawn or scaled in the preview's coordinates,
// and the factor shown as a percentage. After every change the window posts
// WM_APPLYDIGITALZOOM to its parent (the main frame), which maps the
// rectangle onto the picture with ScaleZoomRect and hands it to the tile.
#pragma once

#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>
#include <mfc/dialog.h>

// source scaled from its reference rectangle onto target (no offsets);
// target itself when source or reference is empty.
void ScaleZoomRect(const RECT& source, const RECT& reference, RECT* output, const RECT& target);

class CDialogDigitalZoom : public CDialog {
public:
    enum { IDD = 540 };
    explicit CDialogDigitalZoom(CWnd* parent = nullptr);

    // The preview's client rectangle (from 0, 0) and where the picture lies.
    void SetPreviewSize(int width, int height);
    void ZoomIn();
    void ZoomOut();
    void Reset();
    // Moves the rectangle by its own width (dx) or height (dy): -1, 0 or 1.
    void Move(int dx, int dy);
    // The rectangle drawn with the mouse from start to end (preview coordinates).
    void DrawRect(POINT start, POINT end);
    void KeepInside();
    int GetPercent() const { return m_nPercent; }
    // What the window holds on close: the whole picture again.
    void OnCloseReset();

    RECT m_rcZoom = {0, 0, 0, 0};
    RECT m_rcPreview = {0, 0, 0, 0};
    RECT m_rcPicture = {0, 0, 0, 0};
    int m_nPercent = 100;
    int m_nPosted = 0;   // WM_APPLYDIGITALZOOM posted so far

private:
    int Factor() const;
    void Changed();
    void UpdatePercent();
};
