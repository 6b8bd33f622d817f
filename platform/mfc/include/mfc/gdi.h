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
    LONG lfHeight;  // < 0: character height in pixels; > 0: cell height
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
#define FW_SEMIBOLD 600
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
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define CLR_INVALID 0xFFFFFFFFu
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define HORZSIZE 4
#define VERTSIZE 6
#define BITSPIXEL 12
#define TECHNOLOGY 2
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

// Text alignment of TextOut.
#define TA_TOP 0
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// Stretching modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
// DrawEdge edges and sides.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_ADJUST 0x2000
// DrawFrameControl kinds and states (the check box of the button kind).
#define DFC_BUTTON 4
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Raster operations.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
HGDIOBJ GetStockObject(int i);

// Bitmap records.
// BITMAPFILEHEADER, BITMAPINFOHEADER and BI_RGB are in win/types.h.
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12, "bitmap core header");
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue, rgbtGreen, rgbtRed;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    char tmFirstChar;
    char tmLastChar;
    char tmDefaultChar;
    char tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRIC TEXTMETRICA;
typedef TEXTMETRIC* LPTEXTMETRIC;

#define ANSI_CHARSET 0
#define OUT_DEFAULT_PRECIS 0
#define OUT_STROKE_PRECIS 3
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define PROOF_QUALITY 2
#define DEFAULT_PITCH 0
#define VARIABLE_PITCH 2
#define FF_SWISS 0x20
#define FW_LIGHT 300

// Printer documents (the printing calls of a printer context).
struct DOCINFO {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;  // a file to print to (PDF), or null
    LPCSTR lpszDatatype;
    DWORD fwType;
};
typedef DOCINFO DOCINFOA;
#define SET_BOUNDS 4109
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DM_ORIENTATION 0x00000001u
#define CCHDEVICENAME 32
// The device mode of a printer: what the printing code reads and sets.
struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME];
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmCopies;
};
typedef DEVMODE DEVMODEA;
typedef DEVMODE* LPDEVMODE;

// The application's default printer settings. hDevMode points at the
// application's own device mode (no lock is needed here): a change made
// through it stays for the printer contexts made afterwards, as the
// application's settings do.
struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    DEVMODE* hDevMode;
    HDC hDC;
    DWORD Flags;
};
typedef PRINTDLG PRINTDLGA;
typedef PRINTDLG* LPPRINTDLG;
// FALSE when no printer is configured: neither a CUPS default printer nor a
// PDF file named by ZYV_PRINT_TO_PDF (whose device name is "PDF").
BOOL AfxGetPrinterDeviceDefaults(PRINTDLG* pPrintDlg);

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
HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
// A bitmap of the given bits, rows from the top, padded to 16 bits: 1 bit per
// pixel (a mask: 0 black, 1 white), 24 (BGR) or 32 bits (BGRX); lpBits may be null.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A device-independent bitmap whose bits the caller writes directly: 32 or 24
// bits per pixel, BI_RGB; a negative height is top-down. *ppvBits receives the bits.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset);
// The size of a bitmap made here (BITMAP fields of GetObject).
int GetBitmapInfo(HBITMAP h, BITMAP* bm);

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
    static CPen* FromHandle(HPEN h);
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF color) { CreatePen(nPenStyle, nWidth, color); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF color);
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    int GetBitmap(BITMAP* pBitMap) const;
    static CBitmap* FromHandle(HBITMAP h);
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
    CGdiObject* SelectStockObject(int nIndex);

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    int GetDeviceCaps(int nIndex) const;

    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    // The output operations a derived context may act on with a handle of its own.
    // A font with an escapement (tenths of a degree, counter-clockwise on the
    // device) turns TextOut's and ExtTextOut's text, with its opaque box,
    // about the reference point, the alignment taken along the base line.
    // DrawText turns one line of text (DT_SINGLELINE, or a text without line
    // breaks and without DT_WORDBREAK) about the point where the line starts;
    // several lines stay upright. Extents and DT_CALCRECT are measured upright.
    virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    virtual BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    // ETO_OPAQUE fills lpRect with the background colour, ETO_CLIPPED clips to
    // it; lpDxWidths is not taken (the font's advances are used).
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                            LPINT lpDxWidths);
    virtual BOOL PtVisible(int x, int y) const;
    BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
    virtual BOOL RectVisible(LPCRECT lpRect) const;
    // Three-dimensional edges in the button colours; BF_ADJUST shrinks the rectangle.
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    // The button kind's check box only: a sunken square (grey inside when
    // inactive) with a tick when checked; other kinds and states FALSE.
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState);
    // HALFTONE smooths stretched copies; the others pick pixels.
    int SetStretchBltMode(int nStretchMode);
    int GetStretchBltMode() const;
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    CPoint GetCurrentPosition() const;
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    // Counter-clockwise from the start radial to the end radial, as Windows draws.
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;

    // Copies from another context's bitmap with a raster operation (a negative
    // width or height of either rectangle mirrors the picture). A mask
    // (1-bit) source paints its black as the text colour and its white as the
    // background colour; a colour source copied into a mask context gives
    // white where it has the background colour, black elsewhere.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    // Copies the source except where it has the colour crTransparent.
    BOOL TransparentBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                        int nSrcHeight, UINT crTransparent);
    // Draws device-independent bits (1, 4, 8, 24 or 32 bits per pixel, BI_RGB,
    // colour table as RGB values) stretched into the destination; the lines
    // drawn, 0 when the header is not one this reads.
    int StretchDIBits(int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, int nSrcWidth, int nSrcHeight,
                      const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD dwRop);
    BOOL DrawIcon(int x, int y, HICON hIcon);

    // Mapping: logical units to device pixels.
    int SetMapMode(int nMapMode);
    int GetMapMode() const;
    CPoint SetWindowOrg(int x, int y);
    CSize SetWindowExt(int cx, int cy);
    CPoint SetViewportOrg(int x, int y);
    CSize SetViewportExt(int cx, int cy);
    CPoint GetWindowOrg() const;
    CSize GetWindowExt() const;
    CPoint GetViewportOrg() const;
    CSize GetViewportExt() const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPRECT lpRect) const;
    // The saved state's number, 0 on failure; RestoreDC(-1) takes the last one.
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int SelectClipRgn(void* pRgn);  // null only: removes the clip
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
    int SetTextAlign(UINT nFlags);

    // Printer contexts.
    // A context on the default printer: the CUPS default, or a PDF file when
    // no printer is configured and ZYV_PRINT_TO_PDF names the file (or
    // lpszOutput of StartDoc does). FALSE when there is no printer at all.
    BOOL CreatePrinterDC(const DEVMODE* pDevMode = nullptr);
    // The same with the application's default printer settings.
    BOOL CreateDefaultPrinterDC();
    // A context that prints into a PDF file.
    BOOL CreatePdfDC(LPCTSTR lpszFile, const DEVMODE* pDevMode = nullptr);
    BOOL IsPrinting() const;
    int StartDoc(DOCINFO* lpDocInfo);
    int StartDoc(LPCTSTR lpszDocName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    // Takes the device mode's orientation for the pages that follow.
    BOOL ResetDC(const DEVMODE* lpDevMode);
    // SET_BOUNDS (16 bytes: left, top, width, height) is taken; others are
    // not supported (0).
    virtual int Escape(int nEscape, int nCount, LPCSTR lpszInData, void* lpOutData);
    // The bounds given with SET_BOUNDS last (test and tool use).
    RECT LastBounds() const;

    // Paths: text and lines between BeginPath and EndPath make the path
    // instead of drawing; StrokeAndFillPath outlines it with the pen and
    // fills it with the brush.
    BOOL BeginPath();
    BOOL EndPath();
    BOOL StrokeAndFillPath();
    BOOL StrokePath();
    BOOL FillPath();

private:
    bool m_owned = false;  // made by CreateCompatibleDC: DeleteDC frees it
};
