// The player's digital zoom window ("Цифровое увеличение", dialog 540): a
// still of the selected tile and a zoom rectangle on it that the user draws,
// moves or scales; every change is posted to the view (WM_PLAYER_ZOOM),
// which maps the rectangle onto the tile's picture. The client has a zoom
// window of the same name for its wall: this one is the player's own.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bitmapbutton.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>

#include <mutex>
#include <vector>

// The zoom window to the view: wParam 0 zoomed in (lParam the rectangle's
// address), after "Org" and the arrows (lParam 0); 1 zoomed out; 2 the
// mouse released; 3 the mouse moved with the button held; 4 the window
// closed; 5 a new still is asked for.
#define WM_PLAYER_ZOOM 0xCFC

namespace talplayer {

enum ZoomCode : WPARAM {
    kZoomApply = 0,
    kZoomOut = 1,
    kZoomReleased = 2,
    kZoomDragged = 3,
    kZoomClosed = 4,
    kZoomRefresh = 5,
};

bool IsRectNullOrEmpty(const RECT& r);
// rect scaled from fromFrame onto toFrame (no offsets); toFrame itself when
// rect or fromFrame is all zero or empty.
void ScaleZoomRect(const RECT& rect, const RECT& fromFrame, RECT* out, const RECT& toFrame);
// 1 for the whole preview width, 2 for half of it, ...; 1 for an empty one.
int ZoomLevel(const RECT& zoom, const RECT& preview);
// The rectangle pulled inside the full rectangle (its size first).
void ClampZoom(RECT* zoom, const RECT& full);
// One step in (x2 up to x16; nothing once 1/16 of the preview wide) or out
// (/2; the full rectangle below x2), about the rectangle's centre; an empty
// rectangle starts from the full one. FALSE when zooming in changed nothing.
bool ZoomInStep(RECT* zoom, const RECT& full, const RECT& preview);
void ZoomOutStep(RECT* zoom, const RECT& full, const RECT& preview);
// The rectangle drawn from the anchor to v (preview coordinates), fitted to
// the preview's aspect, ordered, at least 1/16 of the preview each way.
RECT FitDrawnRect(POINT anchor, POINT v, const RECT& preview, const RECT& full);
// The percent after a button (the level's, at least 100) and after a
// drawn rectangle (the preview's width over the rectangle's, at least 100).
UINT ZoomStepPercent(const RECT& zoom, const RECT& preview);
UINT ZoomDrawnPercent(const RECT& zoom, const RECT& preview);

// The percentage under the preview: white, "%u %%" (nothing for 0).
class CDigitalZoomTextWnd : public CStatic {
public:
    void SetPercent(UINT percent);
    UINT GetPercent() const { return m_nPercent; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_nPercent = 100;
};

class CDialogDigitalZoom : public CDialog {
public:
    enum { IDD = 540 };
    enum : UINT {
        IDC_ORG = 1286,
        IDC_REFRESH = 1287,
        IDC_ZOOM_OUT = 1288,
        IDC_ZOOM_IN = 1290,
        IDC_PERCENT = 1291,
        IDC_LEFT = 1292,
        IDC_RIGHT = 1293,
        IDC_TOP = 1294,
        IDC_BOTTOM = 1295,
        IDC_PREVIEW = 1296,
    };
    explicit CDialogDigitalZoom(CWnd* view = nullptr);
    ~CDialogDigitalZoom() override;
    // The modeless window of the view, hidden until shown.
    BOOL CreateZoomWindow(CWnd* view);
    BOOL OnInitDialog() override;

    // Replaces the still (see the header's notes on types): with flip the
    // rows are turned over; the NVR family's type 3 is YUY2 made 32-bit,
    // type 1 is copied, other types show nothing new. Null header or pixels:
    // the 1 x 1 black still.
    void SetPreviewImage(const BITMAPINFOHEADER* header, const BYTE* pixels, BOOL flip, int type);
    // The family the still's types are read for (the view's).
    void SetRecorderFamily(int family) { m_nFamily = family; }

    void ZoomIn();
    void ZoomOut();
    void Org();
    // -1, 0 or 1 of the rectangle's own width (dx) or height (dy).
    void MoveBy(int dx, int dy);
    // The mouse in dialog client coordinates.
    void OnPreviewButtonDown(POINT pt);
    void OnPreviewMouseMove(POINT pt);
    void OnPreviewButtonUp(POINT pt);
    // The close box: the whole picture, code 4 to the view.
    void CloseBox();

    RECT m_rcZoom = {0, 0, 0, 0};  // Z, preview coordinates
    RECT m_rcFull = {0, 0, 0, 0};  // F, the preview control's client
    BOOL m_bNewRect = FALSE;
    BOOL m_bMoving = FALSE;
    RECT m_rcMoveStart = {0, 0, 0, 0};
    POINT m_ptAnchor = {0, 0};
    RECT m_rcPreview = {0, 0, 0, 0};  // P, dialog client coordinates
    CDigitalZoomTextWnd m_wndPercent;
    // The still as held (header and rows as given, bottom-up).
    BITMAPINFOHEADER StillHeader() const;
    std::vector<BYTE> StillPixels() const;
    void DrawPreview(CDC* dc);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    class CPreviewWnd;
    void Post(WPARAM code, LPARAM l = 0);
    void Changed(bool percentByStep);
    bool OverZoom(POINT local) const;
    CPreviewWnd* m_pPreview = nullptr;
    CBitmapButton m_buttons[8];
    int m_nFamily = 0;
    bool m_bCaptured = false;
    mutable std::mutex m_stillLock;
    BITMAPINFOHEADER m_stillHeader{};
    std::vector<BYTE> m_stillPixels;
};

}  // namespace talplayer
