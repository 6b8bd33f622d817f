// Painting windows: BeginPaint/EndPaint, window contexts (CPaintDC,
// CClientDC, CWindowDC), invalidation and system colours.
//
// A window repaints through its procedure: WM_PAINT reaches it whenever the
// toolkit shows (part of) it. A handler that calls BeginPaint (CPaintDC)
// draws into the window's surface, which replaces the window's own drawing;
// one that does not leaves the window drawn as it is. BeginPaint sends
// WM_ERASEBKGND first when the area is to be erased; the default erase fills
// with the window's background (for dialogs the WM_CTLCOLORDLG brush).
// Drawing through GetDC (CClientDC) outside WM_PAINT shows at the next repaint
// of the window and lasts until the window repaints again, as on the screen.
// All of this runs on the user-interface thread; elsewhere the calls fail.
#pragma once

#include <mfc/gdi.h>
#include <mfc/wnd.h>

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;   // TRUE: the erase was left to the painter (WM_ERASEBKGND returned 0)
    RECT rcPaint;  // the area to paint, client coordinates
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_HOTLIGHT 26
#define COLOR_ACTIVECAPTION 2
#define COLOR_CAPTIONTEXT 9
#define COLOR_GRADIENTACTIVECAPTION 27

// Drawing a window into a given context (wParam), for off-screen pictures;
// lParam holds the PRF_ flags. The default WM_PRINT sends WM_ERASEBKGND
// (PRF_ERASEBKGND) and WM_PRINTCLIENT (PRF_CLIENT) to the window, then
// prints each visible child window at its place, clipped to it, with the same
// flags (PRF_CHILDREN); PRF_CHECKVISIBLE skips a hidden window and
// PRF_NONCLIENT adds nothing (the frame is the toolkit's, a control's border
// is part of its client drawing). The default WM_PRINTCLIENT draws the
// window as the toolkit shows it, its own painting included, without its
// child windows, at the context's origin; PRF_ERASEBKGND draws its
// background as well. Both answer 0.
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define PRF_CHECKVISIBLE 0x00000001u
#define PRF_NONCLIENT 0x00000002u
#define PRF_CLIENT 0x00000004u
#define PRF_ERASEBKGND 0x00000008u
#define PRF_CHILDREN 0x00000010u
#define PRF_OWNED 0x00000020u

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags);
// The colours the drawn windows use by default and brushes of them (owned
// by the library, never deleted).
COLORREF GetSysColor(int nIndex);
HBRUSH GetSysColorBrush(int nIndex);

// The context of a WM_PAINT handler: BeginPaint in the constructor, EndPaint
// in the destructor.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};

namespace zyv {
// A minimised dialog's painting: its icon centred in its client area.
void DrawIconCentred(CWnd* pWnd, CDC& dc, HICON hIcon);
}  // namespace zyv

// A context over a window's client area outside WM_PAINT.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// The whole window; here the same as its client area (the frame is the
// toolkit's).
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};
