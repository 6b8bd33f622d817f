// The "Buffering..." window the view shows while the NVR reports its
// playback buffer filling (message 0x1210), its gradient bar, and the
// buffered drawing context the player's drawn windows paint through.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>

#include <vector>

// The view's progress message: wParam 0 opens the dialog (modal), 1 moves
// it to lParam percent, 2 or -1 ends it.
#define WM_PLAYER_PROGRESS 0x1210

namespace talplayer {
// One band of the bar: x from left to right (excluded) in colour.
struct ShadedBand {
    int left = 0, right = 0;
    COLORREF colour = 0;
};
// What the bar paints over a client width: the face colour alone (faceOnly,
// at or outside the limits), or the gradient bands up to the filled width
// and the background band after them, and the percentage ("" when off).
struct ShadedBarPaint {
    bool faceOnly = true;
    std::vector<ShadedBand> bands;
    CString text;
};
ShadedBarPaint ComputeShadedBar(int lower, int upper, int pos, int width, COLORREF start, COLORREF end,
                                COLORREF background, bool showPercent);
}  // namespace talplayer

// Paints into a memory copy of the rectangle of the target and copies it to
// the target when it goes; a printer's DC is drawn on directly.
class CBufferedPaintDC : public CDC {
public:
    CBufferedPaintDC(CDC* target, const CRect& area);
    ~CBufferedPaintDC() override;
    CBufferedPaintDC(const CBufferedPaintDC&) = delete;
    CBufferedPaintDC& operator=(const CBufferedPaintDC&) = delete;
    // The DC to draw on (this one, or the printer's).
    CDC* Dc() { return m_pDirect ? m_pDirect : this; }

private:
    CDC* m_pTarget;
    CDC* m_pDirect = nullptr;
    CRect m_area;
    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
};

class CShadedProgressBar : public CProgressCtrl {
public:
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetLower() const { return m_nLower; }
    int GetUpper() const { return m_nUpper; }
    int GetPos() const { return m_nPos; }
    void SetShowPercent(BOOL on) { m_bShowPercent = on; }
    BOOL GetShowPercent() const { return m_bShowPercent; }
    talplayer::ShadedBarPaint PaintFor(int width) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    int m_nLower = 0, m_nUpper = 100, m_nStep = 10, m_nPos = 0;
    COLORREF m_crStart = 0x703800, m_crEnd = 0xFFE0C0, m_crBack = 0x404040, m_crText = 0xFFFFFF;
    BOOL m_bShowPercent = FALSE;
};

class CProgressDlg : public CDialog {
public:
    enum { IDD = 129, IDC_BAR = 1203, IDC_TEXT = 1204 };
    // The timer that ends the dialog once the position stopped moving.
    static constexpr UINT_PTR kIdleTimer = 1000;
    static constexpr UINT kIdlePeriodMs = 5000;
    explicit CProgressDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    // A position up to the upper limit that differs from the current one
    // becomes current and moves the bar.
    void SetPosition(int pos);
    BOOL IsOpen() const { return m_bOpen; }
    int GetPosition() const { return m_nPos; }
    CShadedProgressBar& Bar() { return m_bar; }
    // Timer 1000: ends the dialog when the position did not move since the
    // last tick.
    void OnIdleCheck();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_nUpper = 0, m_nPos = 0, m_nLastSeen = 0;
    BOOL m_bOpen = FALSE;
    CShadedProgressBar m_bar;
};
