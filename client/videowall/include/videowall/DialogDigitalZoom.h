// The digital zoom window: the part of a tile's picture that the operator
// enlarges, moved, drawn or scaled over a still of the tile in the preview's
// coordinates, and the factor shown as a percentage. After every change the
// window posts WM_APPLYDIGITALZOOM to its parent (the main frame), which maps
// the rectangle onto the picture with ScaleZoomRect and hands it to the tile.
#pragma once

#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>
#include <mfc/dialog.h>

#include <vector>

class CWndMonitor;
class CWndMonitorManager;

// source scaled from its reference rectangle onto target (no offsets);
// target itself when source or reference is empty.
void ScaleZoomRect(const RECT& source, const RECT& reference, RECT* output, const RECT& target);

// The percentage under the buttons: white, the value as "%u %%" centred.
class CDigitalZoomTextWnd : public CWnd {
public:
    void SetValue(UINT value);
    UINT GetValue() const { return m_nValue; }
    // The text drawn ("" for 0).
    CString GetText() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_nValue = 100;
};

class CDialogDigitalZoom : public CDialog {
public:
    enum { IDD = 540 };
    enum : UINT {
        IDC_ORG = 1286,
        IDC_ZOOMOUT = 1287,
        IDC_ZOOMIN = 1288,
        IDC_PERCENT = 1289,
        IDC_LEFT = 1290,
        IDC_RIGHT = 1291,
        IDC_TOP = 1292,
        IDC_BOTTOM = 1293,
        IDC_PREVIEW = 1294,
        IDC_REFRESH = 1295,
    };
    explicit CDialogDigitalZoom(CWnd* parent = nullptr);
    ~CDialogDigitalZoom() override;

    // The window with its parent (the main frame), hidden until shown.
    BOOL CreateZoomWindow(CWnd* parent);
    BOOL OnInitDialog() override;

    // A still to show: the header and its rows (bottom-up rows, padded to
    // four bytes as device-independent bitmaps are); a black 1 x 1 picture
    // without one.
    void SetPreviewImage(const BITMAPINFOHEADER* header, const void* bits);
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
    // What the main frame does with its window: opens it on the tile's
    // captured picture at 200 % ...
    void OpenOnMonitor(CWndMonitor* tile);
    // ... and gives the tile the rectangle mapped onto that picture, while
    // the window shows (the whole picture, on closing, also after it hid).
    void ApplyToMonitor(CWndMonitorManager* grid, int tile);
    // Refresh: a new still of the selected tile (the second screen's wins
    // while that window is shown).
    void OnRefresh();

    // The preview as drawn (the still stretched and the rectangle's frame).
    void DrawPreview(CDC* dc);
    // Mouse over the preview, in preview coordinates.
    void OnPreviewButtonDown(POINT pt);
    void OnPreviewMouseMove(POINT pt);
    void OnPreviewButtonUp(POINT pt);

    RECT m_rcZoom = {0, 0, 0, 0};
    RECT m_rcPreview = {0, 0, 0, 0};
    RECT m_rcPicture = {0, 0, 0, 0};      // the picture area, from (0, 0)
    RECT m_rcPictureArea = {0, 0, 0, 0};  // where it lies in the dialog
    int m_nPercent = 100;
    int m_nPosted = 0;  // WM_APPLYDIGITALZOOM posted so far
    BOOL m_bMoving = FALSE, m_bDrawing = FALSE;
    POINT m_ptStart = {0, 0};
    RECT m_rcMoveStart = {0, 0, 0, 0};
    // The still: a top-down 32-bit copy of the picture.
    int m_nImageWidth = 1, m_nImageHeight = 1;
    std::vector<DWORD> m_image = std::vector<DWORD>(1, 0);
    CDigitalZoomTextWnd m_wndPercent;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class CPreviewWnd;
    int Factor() const;
    void Changed();
    void UpdatePercent();
    void Repaint();
    CPreviewWnd* m_pPreview = nullptr;
};
