// The two progress bars the pages draw themselves: CPercentBarCtrl (a
// two-coloured bar with a text whose colour inverts under the bar) and
// CGradientProgressCtrl (a gradient bar with a moving-tail mode, vertical and
// reversed bars and a position or percentage text). Both paint through an
// off-screen bitmap, CMemoryDC.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/gdi.h>

#include <vector>

#define GPS_PERCENTTEXT 0x0100
#define GPS_POSTEXT 0x0200
#define GPS_TEXTONBAR 0x1000
#define GPS_STRETCHGRADIENT 0x2000
#define GPS_REVERSE 0x4000
#define GPS_TAIL 0x8000

// ---- the maths, headless --------------------------------------------------------------

// The percent bar's filled width: trunc((pos - lower) / (upper - lower) x width);
// 0 when the range is empty.
int PercentBarWidth(int pos, int lower, int upper, int width);
// Its text: the stored text when not empty, else "%d%%" of the fraction.
CString PercentBarText(const CString& stored, int pos, int lower, int upper);

// The gradient bar's filled span along its length L (start, end); false when
// the position lies outside the range (only the background is drawn).
bool GradientFilledSpan(int pos, int lower, int upper, int tail, bool tailMode, int length, int* start, int* end);
// A span of the bar as a rectangle (horizontal or vertical, reversed or not).
RECT GradientSpanRect(const RECT& bar, int start, int end, bool vertical, bool reverse);

// The bar text's measured size as it stands on the screen: a font turned by
// 90 or 270 degrees (escapement in tenths of a degree) swaps the sides.
CSize GradientTextSize(CSize upright, LONG escapement);
// The point the bar text is drawn at, bottom-centre aligned (TA_BOTTOM |
// TA_CENTER), so that text of the given upright height is centred on
// centre: half that height from it along the turned text's downward side.
CPoint GradientTextOrigin(CPoint centre, int textHeight, LONG escapement);

// One filled band of a gradient: [from, to) along the bar and its colour.
struct GradientBand {
    int from, to;
    COLORREF colour;
};
// The bands that a multi-colour gradient over [extentFrom, extentTo) fills
// within the visible span, in order (fewer than two colours: none).
std::vector<GradientBand> GradientBands(const std::vector<COLORREF>& colours, int extentFrom, int extentTo,
                                        int visibleFrom, int visibleTo, bool fewColours = false);

// The moving tail: head position, tail and direction within a range.
struct GradientTail {
    int lower = 0, upper = 100;
    int pos = 0;
    int tail = 0;
    int tailLength = 40;
    bool reverse = false;
    bool invalidated = false;  // the last step asked for a repaint
    // PBM_SETPOS (relative false), PBM_DELTAPOS and PBM_STEPIT (relative
    // true); the new position is kept within the range as the control does.
    void SetTailPos(int value, bool relative);
};

// ---- the off-screen context ----------------------------------------------------------
class CMemoryDC : public CDC {
public:
    // rect: the part covered (null: the target's clip box); copyBack: the
    // target's pixels are copied in first.
    CMemoryDC(CDC* target, const RECT* rect = nullptr, bool copyBackground = false);
    ~CMemoryDC() override;
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    bool Buffered() const { return m_bBuffered; }

private:
    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
    CDC* m_pTarget;
    RECT m_rect{};
    bool m_bBuffered = false;
};

// ---- the percent bar -------------------------------------------------------------------
class CPercentBarCtrl : public CProgressCtrl {
public:
    CPercentBarCtrl();
    void SetRange(int lower, int upper);
    void SetBarColor(COLORREF colour) { m_clrBar = colour; }
    void SetTextColors(COLORREF overBack, COLORREF overBar) {
        m_clrTextBack = overBack;
        m_clrTextBar = overBar;
    }
    void SetShowText(BOOL show);
    // The previous position, or -1 without a window.
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    // Paints the whole client area into the context (the painting's work).
    void Paint(CDC* dc, const RECT& client);
    int RedrawCount() const { return m_nRedraws; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM, LPARAM);
    afx_msg LRESULT OnGetText(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    int m_nPos = 0;
    int m_nUpper = 100;
    int m_nLower = 0;
    CString m_strText;
    DWORD m_bShowText = 1;
    int m_nLastBarWidth = -1;
    COLORREF m_clrBar, m_clrBack, m_clrTextBack, m_clrTextBar;
    int m_nRedraws = 0;
};

// ---- the gradient bar ------------------------------------------------------------------
class CGradientProgressCtrl : public CProgressCtrl {
public:
    CGradientProgressCtrl();
    ~CGradientProgressCtrl() override;
    void SetTailLength(int length) { m_tail.tailLength = length; }
    int GetTailPos() const { return m_tail.tail; }
    void SetBorder(int l, int t, int r, int b) { m_border = {l, t, r, b}; }
    void SetPatternBrush(CBrush* brush) { m_pPattern = brush; }
    void SetBkBrush(CBrush* brush) { m_pBkBrush = brush; }
    void SetTextColors(COLORREF overBar, COLORREF overBack) {
        m_clrTextBar = overBar;
        m_clrTextBack = overBack;
    }
    const std::vector<COLORREF>& Colours() const { return m_colours; }
    // Paints into the context as WM_PAINT does.
    void Paint(CDC* dc, const RECT& client);

    virtual void DrawMultiGradient(CDC* dc, const RECT& bar, int extentFrom, int extentTo, int visibleFrom,
                                   int visibleTo);
    virtual void DrawGradient(CDC* dc, const RECT& bar, int segFrom, int segTo, int visibleFrom, int visibleTo,
                              COLORREF from, COLORREF to);
    virtual void DrawBarText(CDC* dc, const RECT& bar, int spanFrom, int spanTo);
    virtual void DrawClippedText(CDC* dc, const RECT& clip, const CString& text, CPoint centre);
    virtual BOOL SetTailPos(int value, BOOL relative, LRESULT* result);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnSetBarColor(WPARAM, LPARAM);
    afx_msg LRESULT OnSetBkColor(WPARAM, LPARAM);
    afx_msg LRESULT OnSetStep(WPARAM, LPARAM);
    afx_msg LRESULT OnSetPos(WPARAM, LPARAM);
    afx_msg LRESULT OnDeltaPos(WPARAM, LPARAM);
    afx_msg LRESULT OnStepIt(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    bool TailMode() const;
    bool Reverse() const;
    std::vector<COLORREF> m_colours;
    CBrush* m_pPattern = nullptr;
    COLORREF m_clrBack;
    CBrush* m_pBkBrush = nullptr;
    COLORREF m_clrTextBar, m_clrTextBack;
    GradientTail m_tail;
    int m_nStep = 10;
    RECT m_border{0, 0, 0, 0};
};
