// Device contexts and drawing objects: CDC, CFont, CBrush, CPen, CBitmap and
// the GDI calls under them, drawn with the toolkit's painter.
//
// A device context draws into a bitmap selected into it (a memory context)
// or measures only (a context without a bitmap, as Windows' 1x1 one). Fonts
// are made from a LOGFONT; the Windows faces map to installed faces as the
// dialog templates do. The device has 96 pixels per logical inch.
#pragma once

#include <mfc/atltypes.h>
#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <mfc/winuser.h>

#define LF_FACESIZE 32
struct LOGFONT {
    LONG lfHeight;   // < 0: character height in pixels; > 0: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
typedef LOGFONT LOGFONTA;
typedef LOGFONT* LPLOGFONT;

#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define RUSSIAN_CHARSET 204

// DrawText formats.
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_PATH_ELLIPSIS 0x00004000u

#define TRANSPARENT 1
#define OPAQUE 2
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define HORZRES 8
#define VERTRES 10
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define CLR_INVALID 0xFFFFFFFFu


HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lplf);
inline HFONT CreateFontIndirectA(const LOGFONT* lplf) { return CreateFontIndirect(lplf); }
BOOL DeleteObject(HGDIOBJ ho);
// The LOGFONT of a font (cbBuffer sizeof(LOGFONT)); the bytes copied, 0 for
// any other object.
int GetObject(HGDIOBJ h, int cbBuffer, void* lpvObject);
inline int GetObjectA(HGDIOBJ h, int c, void* p) { return GetObject(h, c, p); }
// The colour of a brush made by CreateSolidBrush, CLR_INVALID for others.
COLORREF BrushColor(HBRUSH brush);
inline HGDIOBJ ToGdiObj(HBRUSH h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ ToGdiObj(HPEN h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ ToGdiObj(HFONT h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ ToGdiObj(HBITMAP h) { return reinterpret_cast<HGDIOBJ>(h); }

// Shortens a path with "..." so that it fits dx pixels in the context's font
// (the dialog font for a null context); TRUE when it fits (changed or not).
BOOL PathCompactPathA(HDC hDC, LPSTR lpszPath, UINT dx);
inline BOOL PathCompactPath(HDC d, LPSTR p, UINT dx) { return PathCompactPathA(d, p, dx); }
// Shows a path in a dialog control, shortened to the control's width in its font.
BOOL PathSetDlgItemPathA(HWND hDlg, int id, LPCSTR pszPath);
inline BOOL PathSetDlgItemPath(HWND d, int id, LPCSTR p) { return PathSetDlgItemPathA(d, id, p); }

// ---- objects ----------------------------------------------------------------------
class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    // nPointSize in tenths of a point.
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, class CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) const;
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT h);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH h);
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF color) { CreatePen(nPenStyle, nWidth, color); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF color);
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
    operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
    // The colour of one pixel (test and tool use).
    COLORREF GetPixel(int x, int y) const;
    // Writes the bitmap as a PNG file.
    BOOL SavePng(LPCTSTR path) const;
};

// ---- device context -----------------------------------------------------------------
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();

    // A memory context (pDC ignored: every context here is the same kind).
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    CFont* SelectObject(CFont* pFont);
    CBrush* SelectObject(CBrush* pBrush);
    CPen* SelectObject(CPen* pPen);
    CBitmap* SelectObject(CBitmap* pBitmap);
    HGDIOBJ SelectObject(HGDIOBJ h);
    CFont* GetCurrentFont() const;

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    int GetDeviceCaps(int nIndex) const;

    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL MoveTo(int x, int y);
    BOOL LineTo(int x, int y);

    // Paths: text and lines between BeginPath and EndPath make the path
    // instead of drawing; StrokeAndFillPath outlines it with the pen and
    // fills it with the brush.
    BOOL BeginPath();
    BOOL EndPath();
    BOOL StrokeAndFillPath();
    BOOL StrokePath();
    BOOL FillPath();

private:
    bool m_owned = false;   // made by CreateCompatibleDC: DeleteDC frees it
};
