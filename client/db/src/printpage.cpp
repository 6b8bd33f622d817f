// Page printing: the page's state, conversions, text, regions, lines, boxes
// and check boxes, and the drawing of one print state.
#include "clientdb/printpage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One seventy-second of an inch.
const double kPoint = 0.013888888888888888;  // inches per point

// Rounds to the nearest whole number, halves away from zero: 11 * 600 / 72 is 91.67 and gives 92.
// The product is formed in 64 bits so that it cannot overflow, and a zero divisor gives -1.
int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = static_cast<long long>(a) * b;
    long long r = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(r);
}

// The first matching flag wins, in this order. The brushes are stock objects, so nobody has to
// delete them; without a flag the null brush paints nothing.
HGDIOBJ FillBrush(int fill) {
    if (fill & PF_GRAY) return GetStockObject(GRAY_BRUSH);
    if (fill & PF_LTGRAY) return GetStockObject(LTGRAY_BRUSH);
    if (fill & PF_DKGRAY) return GetStockObject(DKGRAY_BRUSH);
    if (fill & PF_BLACK) return GetStockObject(BLACK_BRUSH);
    return GetStockObject(NULL_BRUSH);
}

int LinePenStyle(int flags) {
    if (flags & PL_DASH) return PS_DASH;
    if (flags & PL_DOT) return PS_DOT;
    if (flags & PL_DASHDOT) return PS_DASHDOT;
    if (flags & PL_DASHDOTDOT) return PS_DASHDOTDOT;
    return PS_SOLID;
}
// Boxes know fewer styles than lines: the two dash-dot flags give a solid outline here.
int BoxPenStyle(int flags) {
    if (flags & PL_DASH) return PS_DASH;
    if (flags & PL_DOT) return PS_DOT;
    return PS_SOLID;
}

// DT_NOPREFIX makes an ampersand print as itself. Centring goes before right alignment when both
// are set, and text that is not marked as a single line is wrapped at words.
UINT Format(int flags) {
    UINT f = DT_NOPREFIX;
    if (flags & PT_CENTER) f |= DT_CENTER;
    else if (flags & PT_RIGHT) f |= DT_RIGHT;
    if (flags & PT_VCENTER) f |= DT_VCENTER;
    if (flags & PT_EXPANDTABS) f |= DT_EXPANDTABS;
    if (flags & PT_NOCLIP) f |= DT_NOCLIP;
    f |= (flags & PT_SINGLELINE) ? DT_SINGLELINE : DT_WORDBREAK;
    return f;
}

// The negative height asks for the character height without internal leading: 10 points at 600
// dots per inch give -83. That is in device pixels, so callers select the font under MM_TEXT. They
// also delete it.
HFONT MakeFont(CDC* dc, const tagPrintState* s) {
    int height = -MulDivRound(s->pointSize, dc->GetDeviceCaps(LOGPIXELSY), 72);
    return CreateFont(height, 0, 0, 0, (s->textFlags & PT_BOLD) ? FW_BOLD : FW_NORMAL, (s->textFlags & PT_ITALIC) != 0,
                      (s->textFlags & PT_UNDERLINE) != 0, (s->textFlags & PT_STRIKEOUT) != 0, ANSI_CHARSET,
                      OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS,
                      s->faceName.GetString());
}

}  // namespace

// ---- drawing one state ------------------------------------------------------------

void CPrintOutput::MeasureText(tagPrintState* s, double) {
    // Finds the size of the text without drawing it. The rectangle is turned into device pixels,
    // the text is measured under MM_TEXT with a font of the state, and the result is turned back
    // into page units. Empty text leaves the earlier measurements in the state.
    CDC* dc = s->pDC;
    if (!dc || s->text.IsEmpty()) return;
    RECT rc{s->left + s->centringOffset, s->top, s->right + s->centringOffset, s->bottom};
    // Converted while the page's mapping mode is still set; after SetMapMode the call would change
    // nothing.
    dc->LPtoDP(&rc);
    int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    HFONT font = MakeFont(dc, s);
    HGDIOBJ oldFont = dc->SelectObject(ToGdiObj(font));
    RECT m = rc;
    dc->DrawText(s->text.GetString(), s->text.GetLength(), &m, Format(s->textFlags) | DT_CALCRECT);
    dc->SelectObject(oldFont);
    DeleteObject(ToGdiObj(font));
    // The page's mapping must be back before DPtoLP, which converts by the mode in force.
    dc->RestoreDC(saved);
    dc->DPtoLP(&m);
    s->measuredLeft = m.left;
    s->measuredTop = m.top;
    s->measuredHeight = m.bottom - m.top;
    // The centring offset is taken out again, because callers give columns without it.
    s->measuredRight = s->lastRight = m.right - s->centringOffset;
    s->nextRow = m.bottom;
}

// Draws the state's text, then measures it and records where it ended. PrintRow takes the next row
// and the last column from those fields. As in MeasureText, the work is done in device pixels and
// the results are converted back to page units.
void CPrintOutput::DrawText(tagPrintState* s, double) {
    CDC* dc = s->pDC;
    if (!dc || s->text.IsEmpty()) return;
    // Keeps the right margin as wide as the left one: with an extent of 1000, an offset of 100 and
    // a right edge of 1000, the text stops at 900.
    int right = std::min(s->right + s->centringOffset, s->widthExtent - s->centringOffset);
    RECT rc{s->left + s->centringOffset, s->top, right, s->bottom};
    // With no right and no bottom edge, the rectangle is computed from the text. This is tested
    // before the conversion to device units.
    bool calc = s->right == 0 && s->bottom == 0;
    dc->LPtoDP(&rc);
    int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    HFONT font = MakeFont(dc, s);
    HGDIOBJ oldFont = dc->SelectObject(ToGdiObj(font));
    UINT fmt = Format(s->textFlags);
    if (calc) dc->DrawText(s->text.GetString(), s->text.GetLength(), &rc, fmt | DT_CALCRECT);
    int oldMode = dc->GetBkMode();
    COLORREF oldText = dc->GetTextColor();
    HGDIOBJ oldBrush = nullptr;
    if (s->textFlags & PT_FILLED) {
        if (s->fillFlags & (PF_LTGRAY | PF_DKGRAY | PF_BLACK)) dc->SetBkMode(TRANSPARENT);
        // White text only on the two darkest fills; on the lighter ones the text keeps its colour.
        if (s->fillFlags & (PF_DKGRAY | PF_BLACK)) dc->SetTextColor(RGB(255, 255, 255));
        HGDIOBJ brush = FillBrush(s->fillFlags);
        oldBrush = dc->SelectObject(brush);
        // The filled background is painted under the text, so that white
        // text on a dark fill can be read.
        if (s->fillFlags & (PF_GRAY | PF_LTGRAY | PF_DKGRAY | PF_BLACK)) {
            dc->SetBkMode(TRANSPARENT);
            dc->FillRect(&rc, CBrush::FromHandle(reinterpret_cast<HBRUSH>(brush)));
        }
    }
    dc->DrawText(s->text.GetString(), s->text.GetLength(), &rc, fmt);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    // Measured in a copy, since DT_CALCRECT changes the rectangle it is given.
    RECT m = rc;
    dc->DrawText(s->text.GetString(), s->text.GetLength(), &m, fmt | DT_CALCRECT);
    // Must happen while the font is still selected. For a page this fills m_textMetrics, which
    // GetNextColumn reads, in device pixels.
    if (s->textMetrics) dc->GetTextMetrics(s->textMetrics);
    if (oldBrush) dc->SelectObject(oldBrush);
    // A font that is still selected cannot be deleted properly, so the old one goes back first.
    dc->SelectObject(oldFont);
    DeleteObject(ToGdiObj(font));
    dc->RestoreDC(saved);
    dc->DPtoLP(&m);
    s->measuredLeft = m.left;
    s->measuredTop = m.top;
    s->measuredHeight = m.bottom - m.top;
    // Text continues where this text ended (within the right edge).
    s->measuredRight = s->lastRight = std::min<int>(m.right - s->centringOffset, right - s->centringOffset);
    s->nextRow = m.bottom;
}

namespace {
// Sets up pen and brush, calls draw and puts the old objects back before the pen is deleted. The
// pen takes the text colour of the device context, so the white set for dark regions applies to
// lines too.
void WithPen(tagPrintState* s, int style, int width, bool fill, void (*draw)(CDC*, const POINT*, int), const POINT* pts,
             int n) {
    CDC* dc = s->pDC;
    if (!dc) return;
    HPEN pen = CreatePen(style, width, dc->GetTextColor());
    HGDIOBJ oldPen = dc->SelectObject(ToGdiObj(pen));
    HGDIOBJ oldBrush = dc->SelectObject(fill ? FillBrush(s->fillFlags) : GetStockObject(NULL_BRUSH));
    draw(dc, pts, n);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    DeleteObject(ToGdiObj(pen));
}
}  // namespace

// Runs from the left top to the right bottom of the state. The bottom may lie above the top:
// CheckBox draws the rising stroke of its cross that way.
void CPrintOutput::DrawLine(tagPrintState* s, int width) {
    POINT pts[2] = {{s->left + s->centringOffset, s->top}, {s->right + s->centringOffset, s->bottom}};
    WithPen(
        s, LinePenStyle(s->lineFlags), width, false, [](CDC* dc, const POINT* p, int n) { dc->Polyline(p, n); }, pts,
        2);
}

// Polygon joins the last corner to the first and fills the inside with the state's fill; without a
// fill flag only the outline appears.
void CPrintOutput::DrawBox(tagPrintState* s, int width) {
    int l = s->left + s->centringOffset, r = s->right + s->centringOffset;
    POINT pts[4] = {{l, s->top}, {r, s->top}, {r, s->bottom}, {l, s->bottom}};
    WithPen(
        s, BoxPenStyle(s->lineFlags), width, true, [](CDC* dc, const POINT* p, int n) { dc->Polygon(p, n); }, pts, 4);
}

// Paints without an outline, and with no fill flag leaves the page as it is.
void CPrintOutput::FillArea(tagPrintState* s) {
    CDC* dc = s->pDC;
    if (!dc) return;
    RECT rc{s->left + s->centringOffset, s->top, s->right + s->centringOffset, s->bottom};
    dc->FillRect(&rc, CBrush::FromHandle(reinterpret_cast<HBRUSH>(FillBrush(s->fillFlags))));
}

// ---- regions ---------------------------------------------------------------------

BOOL CPrintRegion::Create(CPrintPage* p, int t, int l, int r, int b) {
    // Parameters come as top, left, right, bottom, unlike the top, left, bottom, right of
    // CreateRegion. They are page units.
    page = p;
    const tagPrintState& s = p->m_state;
    // A region that leaves the page is refused and nothing is painted.
    if (t < 0 || l < 0 || r > s.widthExtent || b > s.heightExtent) return FALSE;
    top = t;
    left = l;
    // The right and bottom edges are also held within the page's current limits, so a region can
    // come out smaller than asked.
    right = std::min(r, s.right);
    bottom = std::min(b, s.bottom);
    // Rows and columns printed in the region count from here, one unit inside its edge.
    innerTop = top + 1;
    innerLeft = left + 1;
    p->SaveState();
    p->m_state.left = left;
    p->m_state.top = top;
    p->m_state.right = right;
    p->m_state.bottom = bottom;
    // The fill has to be set before Create is called, since the background is painted here.
    p->m_state.fillFlags = fillFlags;
    p->m_output.FillArea(&p->m_state);
    p->RestoreState();
    return TRUE;
}

// Prints one line across the top of the region and moves innerTop below it, so that later rows
// start under the title. The page's state is restored, so font size and flags do not stay with the
// page.
void CPrintRegion::PrintTitle(const char* text, int pointSize, int flags, int fill) {
    if (!page || !text) return;
    page->SaveState();
    tagPrintState& s = page->m_state;
    s.text = text;
    // Zero or less keeps the page's current size.
    if (pointSize > 0) s.pointSize = pointSize;
    s.textFlags = flags | PT_SINGLELINE | PT_VCENTER;
    s.fillFlags = fill;
    s.left = left;
    s.right = right;
    s.top = top;
    int titleBottom;
    if (flags & PT_FILLED) {
        // The height is only provisional: the text is measured in it, and the title then ends ten
        // units below the measured text. An unfilled title takes two lines of its font size.
        s.bottom = top + 2 * page->PointsToRows(s.pointSize);
        page->m_output.MeasureText(&s, page->m_lineSpacing);
        titleBottom = s.nextRow + 10;
    } else {
        titleBottom = top + 2 * page->PointsToRows(s.pointSize);
    }
    // A title never reaches past the region, however large its font.
    s.bottom = std::min(titleBottom, bottom);
    s.right = right;
    page->m_output.DrawText(&s, page->m_lineSpacing);
    page->RestoreState();
    // Taken from the title's end even when the region is full; innerTop then lies one unit below
    // its bottom.
    innerTop = std::min(titleBottom, bottom) + 1;
}

// Uses the line style and fill that the page has at the moment, not the region's own fill.
void CPrintRegion::DrawBorder() {
    if (!page) return;
    page->SaveState();
    tagPrintState& s = page->m_state;
    s.left = left;
    s.top = top;
    s.right = right;
    s.bottom = bottom;
    page->m_output.DrawBox(&s, 1);
    page->RestoreState();
}

// ---- the page ----------------------------------------------------------------------

CPrintPage::CPrintPage(RECT rect, CDC* dc, int mapMode) {
    // Any other mode is treated as MM_TEXT. There a page unit is a pixel, while MM_ANISOTROPIC
    // divides the page into 1000 by 1000 units.
    if (mapMode != MM_TEXT && mapMode != MM_ANISOTROPIC) mapMode = MM_TEXT;
    m_mapMode = mapMode;
    m_state.pDC = dc;
    m_state.textMetrics = &m_textMetrics;
    // The mode is set first, because window and viewport extents only take effect under a scalable
    // mode.
    if (dc) dc->SetMapMode(mapMode);
    if (mapMode == MM_ANISOTROPIC) {
        if (dc) {
            dc->SetWindowOrg(0, 0);
            dc->SetWindowExt(1000, 1000);
            dc->SetViewportOrg(rect.left, rect.top);
            dc->SetViewportExt(rect.right, rect.bottom);
        }
        m_state.left = m_state.top = 0;
        // The limits begin at the full extent and can be moved by SetRightLimit and
        // SetBottomLimit; the extents stay for going back to.
        m_state.right = m_state.bottom = m_state.widthExtent = m_state.heightExtent = 1000;
    } else {
        m_state.left = rect.left;
        m_state.top = rect.top;
        m_state.right = rect.right;
        m_state.bottom = rect.bottom;
        m_state.widthExtent = rect.right;
        m_state.heightExtent = rect.bottom;
    }
    if (dc) {
        // At least 1, because page sizes and inches are worked out by dividing by these.
        m_pixelsX = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
        m_pixelsY = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
    }
    m_pageWidth = static_cast<double>(rect.right) / m_pixelsX;
    m_pageHeight = static_cast<double>(rect.bottom) / m_pixelsY;
    m_orientation = GetPrinterOrientation(dc);
    // Centres a 10.5-inch area on a wide landscape page and an 8-inch one on other pages. A width
    // of 8.5 inches gives an offset of 0.25 inch, which is 150 columns in MM_TEXT at 600 dots per
    // inch. The page width and resolution must be known by now, as ColsFromInches uses them.
    if (m_orientation == DMORIENT_LANDSCAPE && m_pageWidth > 10.9)
        m_state.centringOffset = ColsFromInches((m_pageWidth - 10.5) / 2);
    else if (m_pageWidth > 8.0) m_state.centringOffset = ColsFromInches((m_pageWidth - 8.0) / 2);
    else m_state.centringOffset = 0;
}

// Regions from CreateRegion belong to the page, so their pointers must not be used after it is
// gone.
CPrintPage::~CPrintPage() {
    for (CPrintRegion* r : m_regions) delete r;
}

// Cuts off fractions, and zero or negative inches give 0. On an 11-inch page in anisotropic mode a
// row is 0.011 inch, so one inch is 90 rows.
int CPrintPage::RowsFromInches(double in) const {
    if (in <= 0) return 0;
    if (m_mapMode == MM_ANISOTROPIC) return m_pageHeight > 0 ? static_cast<int>(in / (m_pageHeight / 1000.0)) : 0;
    return static_cast<int>(in * m_pixelsY);
}
// The same by the page width; in anisotropic mode a column and a row usually differ in size.
int CPrintPage::ColsFromInches(double in) const {
    if (in <= 0) return 0;
    if (m_mapMode == MM_ANISOTROPIC) return m_pageWidth > 0 ? static_cast<int>(in / (m_pageWidth / 1000.0)) : 0;
    return static_cast<int>(in * m_pixelsX);
}
// Not an exact inverse, since the fraction is already lost: those 90 rows come back as 0.99 inch.
double CPrintPage::InchesFromRows(int rows) const {
    if (rows <= 0) return 0;
    if (m_mapMode == MM_ANISOTROPIC) return rows * (m_pageHeight / 1000.0);
    return static_cast<double>(rows) / m_pixelsY;
}
double CPrintPage::InchesFromCols(int cols) const {
    if (cols <= 0) return 0;
    if (m_mapMode == MM_ANISOTROPIC) return cols * (m_pageWidth / 1000.0);
    return static_cast<double>(cols) / m_pixelsX;
}
// On the same 11-inch page, 12 points are a sixth of an inch and give 15 rows.
int CPrintPage::PointsToRows(int pt) const { return RowsFromInches(pt * kPoint); }
int CPrintPage::PointsToCols(int pt) const { return ColsFromInches(pt * kPoint); }

// Converts in place. The values stay doubles but hold whole numbers, so the later casts to int
// lose nothing.
void CPrintPage::ToUnits(double& row, double& col) {
    row = RowsFromInches(row);
    col = ColsFromInches(col);
}
void CPrintPage::ToUnits(double& top, double& left, double& bottom, double& right) {
    top = RowsFromInches(top);
    bottom = RowsFromInches(bottom);
    left = ColsFromInches(left);
    right = ColsFromInches(right);
}

void CPrintPage::SaveState() {
    // m_savedTop is the index of the newest entry and below zero when there is none. An ignored
    // save would still be met by its RestoreState, which would then bring back an older state.
    if (m_savedTop >= 9) return;  // ten at most: callers keep within them
    // The whole state is copied, including lastRight and nextRow, so results of a print must be
    // read before RestoreState.
    m_saved[++m_savedTop] = m_state;
}
void CPrintPage::RestoreState() {
    if (m_savedTop < 0) return;
    m_state = m_saved[m_savedTop--];
}

// The callback supplies the text for the overloads that take a number. Without one they print
// nothing.
void CPrintPage::SetTextCallback(PRINTTEXTCALLBACK cb) { m_callback = cb; }

const char* CPrintPage::CallbackText(int value) const { return m_callback ? m_callback(value) : nullptr; }

// Prints at the row already set in m_state.top and returns the row after the text. The text, size,
// flags and left edge given here stay in the state for later prints; callers that don't want this
// save and restore it.
int CPrintPage::PrintRow(const char* text, int col, int flags, int pointSize) {
    // Past the right or bottom limit nothing is printed and the row comes back unchanged.
    if (col > m_state.right || m_state.top > m_state.bottom) return m_state.top;
    m_state.text = text ? text : "";
    if (pointSize > 0) m_state.pointSize = pointSize;
    if (flags != PRINT_KEEP) m_state.textFlags = flags;
    // Column -1 continues where the last text ended.
    m_state.left = col == -1 ? m_state.lastRight : col;
    m_output.DrawText(&m_state, m_lineSpacing);
    // Kept outside the state, so it is still there after RestoreState.
    m_lastColumn = m_state.lastRight;
    return m_state.nextRow;
}

// Only spacing above 1 adds anything: at 1.5, with a font of 15 rows, 7 rows are added.
int CPrintPage::AddSpacing(int next) const {
    if (m_lineSpacing > 1.0) next += static_cast<int>((m_lineSpacing - 1.0) * PointsToRows(m_state.pointSize));
    return next;
}

int CPrintPage::PrintAtCurrentRow(const char* text, int col, int flags, int pointSize) {
    // The same test as in PrintRow, made first so that no line spacing is added to a row on which
    // nothing was printed.
    if (col > m_state.right || m_state.top > m_state.bottom) return m_state.top;
    return AddSpacing(PrintRow(text, col, flags, pointSize));
}

int CPrintPage::PrintFormatted(int row, int col, int flags, int pointSize, const char* format, va_list args) {
    if (!format) return 0;
    // Text longer than m_text is cut. The buffer is shared with PrintInRegion, so its contents
    // last only until the next formatted print.
    std::vsnprintf(m_text, sizeof m_text, format, args);
    m_state.top = row;
    return PrintAtCurrentRow(m_text, col, flags, pointSize);
}

// Throughout the overloads, double coordinates are inches and int ones page units, so the type of
// a literal decides its meaning.
double CPrintPage::Print(double row, double col, int value) { return Print(row, col, PRINT_KEEP, 0, value); }
int CPrintPage::Print(int row, int col, int value) { return Print(row, col, PRINT_KEEP, 0, value); }
double CPrintPage::Print(double row, double col, const char* format, ...) {
    va_list a;
    va_start(a, format);
    // Negative inches convert to 0, so the column -1 that continues a line works in the integer
    // forms only.
    int next = PrintFormatted(RowsFromInches(row), ColsFromInches(col), PRINT_KEEP, 0, format, a);
    va_end(a);
    return InchesFromRows(next);
}
int CPrintPage::Print(int row, int col, const char* format, ...) {
    va_list a;
    va_start(a, format);
    int next = PrintFormatted(row, col, PRINT_KEEP, 0, format, a);
    va_end(a);
    return next;
}
double CPrintPage::Print(double row, double col, int flags, int pointSize, int value) {
    return InchesFromRows(Print(RowsFromInches(row), ColsFromInches(col), flags, pointSize, value));
}
int CPrintPage::Print(int row, int col, int flags, int pointSize, int value) {
    const char* text = CallbackText(value);
    // A missing text returns 0, not the given row, so the result cannot be used as the next row
    // unchecked.
    if (!text) return 0;
    m_state.top = row;
    return PrintAtCurrentRow(text, col, flags, pointSize);
}
// Reads the starting column from col and writes back, in inches, where the text ended, so that
// calls can be chained along a line. A null col starts at column 0.
double CPrintPage::PrintAndAdvance(double row, double* col, int flags, int pointSize, const char* format, ...) {
    va_list a;
    va_start(a, format);
    int next = PrintFormatted(RowsFromInches(row), col ? ColsFromInches(*col) : 0, flags, pointSize, format, a);
    va_end(a);
    if (col) *col = InchesFromCols(m_lastColumn);
    return InchesFromRows(next);
}
double CPrintPage::Print(double row, double col, int flags, int pointSize, const char* format, ...) {
    va_list a;
    va_start(a, format);
    int next = PrintFormatted(RowsFromInches(row), ColsFromInches(col), flags, pointSize, format, a);
    va_end(a);
    return InchesFromRows(next);
}
int CPrintPage::PrintAndAdvance(int row, int* col, int flags, int pointSize, const char* format, ...) {
    va_list a;
    va_start(a, format);
    int next = PrintFormatted(row, col ? *col : 0, flags, pointSize, format, a);
    va_end(a);
    // When nothing was printed, this is still the end of the text before.
    if (col) *col = m_lastColumn;
    return next;
}
int CPrintPage::Print(int row, int col, int flags, int pointSize, const char* format, ...) {
    va_list a;
    va_start(a, format);
    int next = PrintFormatted(row, col, flags, pointSize, format, a);
    va_end(a);
    return next;
}

// ---- in regions and rectangles -----------------------------------------------------------

CPrintPage::RegionLook CPrintPage::BeginRegionLook(CPrintRegion* region) {
    // Prepares the device context for drawing on a filled region; EndRegionLook puts the old
    // values back. Without a region or a fill, look.set stays false and the second call does
    // nothing.
    RegionLook look;
    CDC* dc = m_state.pDC;
    if (!region || !dc || region->fillFlags == 0) return look;
    look.set = true;
    look.bkMode = dc->SetBkMode(TRANSPARENT);
    look.text = dc->GetTextColor();
    // Fills from 3 up get white text, and white lines too, since pens take the text colour.
    if (region->fillFlags >= 3) dc->SetTextColor(RGB(255, 255, 255));
    return look;
}
void CPrintPage::EndRegionLook(const RegionLook& look) {
    if (!look.set || !m_state.pDC) return;
    m_state.pDC->SetBkMode(look.bkMode);
    m_state.pDC->SetTextColor(look.text);
}

// Row and column count from the region's inner corner, and so does the returned row, which can be
// passed straight to the next call. With innerTop 101, row 20 prints at 121; if the next page row
// is 136, the result is 35.
int CPrintPage::RegionPrint(CPrintRegion* region, int row, int col, int flags, int pointSize, const char* text) {
    if (!region || !text) return 0;
    // The limits are narrowed to the region for this one print; size and flags given here are
    // dropped again with them.
    SaveState();
    m_state.top = row + region->innerTop;
    m_state.bottom = region->bottom;
    m_state.right = region->right;
    m_state.left = region->innerLeft;
    RegionLook look = BeginRegionLook(region);
    int next = AddSpacing(PrintRow(text, col + region->innerLeft, flags, pointSize));
    EndRegionLook(look);
    int last = m_lastColumn;
    RestoreState();
    m_lastColumn = last;
    return next - region->innerTop;
}

double CPrintPage::PrintInRegion(CPrintRegion* region, double row, double col, int flags, int pointSize, int value) {
    // A null text ends the call before the page state is touched.
    const char* text = CallbackText(value);
    if (!text) return 0;
    return InchesFromRows(RegionPrint(region, RowsFromInches(row), ColsFromInches(col), flags, pointSize, text));
}
int CPrintPage::PrintInRegion(CPrintRegion* region, int row, int col, int flags, int pointSize, int value) {
    const char* text = CallbackText(value);
    if (!text) return 0;
    return RegionPrint(region, row, col, flags, pointSize, text);
}
double CPrintPage::PrintInRegion(CPrintRegion* region, double row, double col, int flags, int pointSize,
                                 const char* format, ...) {
    if (!format) return 0;
    va_list a;
    va_start(a, format);
    // Formatted here once and handed on as plain text, so a percent sign in the result is not read
    // as a format again.
    std::vsnprintf(m_text, sizeof m_text, format, a);
    va_end(a);
    return InchesFromRows(RegionPrint(region, RowsFromInches(row), ColsFromInches(col), flags, pointSize, m_text));
}
int CPrintPage::PrintInRegion(CPrintRegion* region, int row, int col, int flags, int pointSize, const char* format,
                              ...) {
    if (!format) return 0;
    va_list a;
    va_start(a, format);
    std::vsnprintf(m_text, sizeof m_text, format, a);
    va_end(a);
    return RegionPrint(region, row, col, flags, pointSize, m_text);
}

// Prints text into a rectangle, given relative to the region's inner corner when there is one. It
// returns no next row, but m_lastColumn is updated, so GetNextColumn works after it.
void CPrintPage::RectPrint(CPrintRegion* region, int top, int left, int bottom, int right, int flags, int pointSize,
                           const char* text) {
    if (!text) return;
    if (region) {
        // Moved to page units first and only then cut at the region's edges: with innerTop 101 and
        // a region bottom of 300, a bottom of 250 becomes 351 and then 300.
        top += region->innerTop;
        left += region->innerLeft;
        bottom += region->innerTop;
        right += region->innerLeft;
        bottom = std::min(bottom, region->bottom);
        left = std::min(left, region->right);
        top = std::min(top, region->bottom);
        right = std::min(right, region->right);
    } else if (left > m_state.right || top > m_state.bottom) {
        // Without a region only the starting corner is tested; the right and bottom edges are used
        // as given.
        return;
    }
    SaveState();
    m_state.text = text;
    if (pointSize > 0) m_state.pointSize = pointSize;
    if (flags != PRINT_KEEP) m_state.textFlags = flags;
    m_state.top = top;
    m_state.left = left;
    m_state.bottom = bottom;
    m_state.right = right;
    RegionLook look = BeginRegionLook(region);
    m_output.DrawText(&m_state, m_lineSpacing);
    EndRegionLook(look);
    // Taken before RestoreState, which brings back the older lastRight.
    m_lastColumn = m_state.lastRight;
    RestoreState();
}

void CPrintPage::PrintInRect(CPrintRegion* region, double top, double left, double bottom, double right, int flags,
                             int pointSize, int value) {
    // The conversion happens before the region's offset is added, so inches also count from the
    // region's inner corner.
    ToUnits(top, left, bottom, right);
    PrintInRect(region, static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom),
                static_cast<int>(right), flags, pointSize, value);
}
void CPrintPage::PrintInRect(CPrintRegion* region, int top, int left, int bottom, int right, int flags, int pointSize,
                             int value) {
    RectPrint(region, top, left, bottom, right, flags, pointSize, CallbackText(value));
}
void CPrintPage::PrintInRect(CPrintRegion* region, double top, double left, double bottom, double right, int flags,
                             int pointSize, const char* text) {
    ToUnits(top, left, bottom, right);
    RectPrint(region, static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right),
              flags, pointSize, text);
}
void CPrintPage::PrintInRect(CPrintRegion* region, int top, int left, int bottom, int right, int flags, int pointSize,
                             const char* text) {
    RectPrint(region, top, left, bottom, right, flags, pointSize, text);
}
void CPrintPage::PrintInRect(double top, double left, double bottom, double right, int flags, int pointSize,
                             int value) {
    // A null region means that the coordinates are those of the page.
    PrintInRect(nullptr, top, left, bottom, right, flags, pointSize, value);
}
void CPrintPage::PrintInRect(int top, int left, int bottom, int right, int flags, int pointSize, int value) {
    RectPrint(nullptr, top, left, bottom, right, flags, pointSize, CallbackText(value));
}
void CPrintPage::PrintInRect(double top, double left, double bottom, double right, int flags, int pointSize,
                             const char* text) {
    PrintInRect(nullptr, top, left, bottom, right, flags, pointSize, text);
}
void CPrintPage::PrintInRect(int top, int left, int bottom, int right, int flags, int pointSize, const char* text) {
    RectPrint(nullptr, top, left, bottom, right, flags, pointSize, text);
}

// ---- settings ----------------------------------------------------------------------

double CPrintPage::SetLineSpacing(double spacing) {
    // Returns the spacing used so far, so a caller can put it back; zero or less changes nothing
    // and only asks for it.
    double old = m_lineSpacing;
    if (spacing > 0) m_lineSpacing = spacing;
    return old;
}

const char* CPrintPage::SetFontName(const char* face) {
    // Each call overwrites this buffer before it looks at face, so copy the returned name before
    // calling again, also when it is to be passed back in. A null face only reads the name.
    static char previous[40];
    std::snprintf(previous, sizeof previous, "%s", m_state.faceName.GetString());
    if (face) {
        char cut[LF_FACESIZE];
        std::snprintf(cut, sizeof cut, "%s", face);  // a font record holds 31 characters
        m_state.faceName = cut;
    }
    return previous;
}

// Gives the column where the last text ended, with room for one widest character if asked. That
// width comes from the last text drawn, so it needs a print before it.
double CPrintPage::GetNextColumn(bool inches, bool addWidest) {
    int col = m_lastColumn;
    if (addWidest) {
        int widest = m_textMetrics.tmMaxCharWidth;  // device pixels of the font used last
        if (m_mapMode == MM_ANISOTROPIC && m_state.pDC) {
            // The width is the distance between two converted points, so the origin of the mapping
            // cancels out.
            POINT p[2] = {{0, 0}, {widest, 0}};
            m_state.pDC->DPtoLP(p, 2);
            widest = p[1].x - p[0].x;
        }
        col += widest;
    }
    return inches ? InchesFromCols(col) : static_cast<double>(col);
}

// The colour lives in the device context and not in m_state, so RestoreState does not bring the
// old one back. Without a context the result is CLR_INVALID.
COLORREF CPrintPage::SetTextColor(COLORREF color) {
    return m_state.pDC ? m_state.pDC->SetTextColor(color) : CLR_INVALID;
}

int CPrintPage::SetFontSize(int pt) {
    int old = m_state.pointSize;
    if (pt > 0) m_state.pointSize = pt;
    return old;
}

// A positive limit is set, -1 goes back to the full width, and any other value only returns the
// current limit.
int CPrintPage::SetRightLimit(int limit) {
    int old = m_state.right;
    if (limit > 0) m_state.right = limit;
    else if (limit == -1) m_state.right = m_state.widthExtent;
    return old;
}
double CPrintPage::SetRightLimit(double inches) {
    // -1 is passed on before converting, because ColsFromInches would make it 0, which only asks
    // for the limit.
    int v = inches == -1 ? -1 : inches > 0 ? ColsFromInches(inches) : 0;
    return InchesFromCols(SetRightLimit(v));
}
// Follows the rules of SetRightLimit, with the full height for -1. Once the current row lies below
// this limit, PrintRow prints nothing.
int CPrintPage::SetBottomLimit(int limit) {
    int old = m_state.bottom;
    if (limit > 0) m_state.bottom = limit;
    else if (limit == -1) m_state.bottom = m_state.heightExtent;
    return old;
}
double CPrintPage::SetBottomLimit(double inches) {
    int v = inches == -1 ? -1 : inches > 0 ? RowsFromInches(inches) : 0;
    return InchesFromRows(SetBottomLimit(v));
}

// ---- lines, boxes, check boxes -------------------------------------------------------

void CPrintPage::Shape(CPrintRegion* region, int top, int left, int bottom, int right, int penWidth, int fill,
                       int lineFlags, bool box) {
    // Lines and boxes share this path. Region coordinates are moved and then cut at the right and
    // bottom edges, as in RectPrint.
    if (region) {
        top += region->innerTop;
        left += region->innerLeft;
        bottom += region->innerTop;
        right += region->innerLeft;
        bottom = std::min(bottom, region->bottom);
        left = std::min(left, region->right);
        top = std::min(top, region->bottom);
        right = std::min(right, region->right);
    }
    SaveState();
    if (lineFlags != PRINT_KEEP) m_state.lineFlags = lineFlags;
    // The fill matters to boxes only; DrawLine passes a 0 that is never used.
    if (box && fill != PRINT_KEEP) m_state.fillFlags = fill;
    m_state.top = top;
    m_state.left = left;
    m_state.bottom = bottom;
    m_state.right = right;
    // Set before drawing, because the pen takes its colour from the text colour at that moment.
    RegionLook look = BeginRegionLook(region);
    if (box) m_output.DrawBox(&m_state, penWidth);
    else m_output.DrawLine(&m_state, penWidth);
    EndRegionLook(look);
    RestoreState();
}

void CPrintPage::DrawLine(CPrintRegion* region, double top, double left, double bottom, double right, int penWidth,
                          int lineFlags) {
    ToUnits(top, left, bottom, right);
    Shape(region, static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right),
          penWidth, 0, lineFlags, false);
}
void CPrintPage::DrawLine(CPrintRegion* region, int top, int left, int bottom, int right, int penWidth, int lineFlags) {
    Shape(region, top, left, bottom, right, penWidth, 0, lineFlags, false);
}
void CPrintPage::DrawLine(double top, double left, double bottom, double right, int penWidth, int lineFlags) {
    DrawLine(nullptr, top, left, bottom, right, penWidth, lineFlags);
}
void CPrintPage::DrawLine(int top, int left, int bottom, int right, int penWidth, int lineFlags) {
    Shape(nullptr, top, left, bottom, right, penWidth, 0, lineFlags, false);
}
void CPrintPage::DrawBox(CPrintRegion* region, double top, double left, double bottom, double right, int penWidth,
                         int fill, int lineFlags) {
    ToUnits(top, left, bottom, right);
    Shape(region, static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right),
          penWidth, fill, lineFlags, true);
}
void CPrintPage::DrawBox(CPrintRegion* region, int top, int left, int bottom, int right, int penWidth, int fill,
                         int lineFlags) {
    Shape(region, top, left, bottom, right, penWidth, fill, lineFlags, true);
}
void CPrintPage::DrawBox(double top, double left, double bottom, double right, int penWidth, int fill, int lineFlags) {
    DrawBox(nullptr, top, left, bottom, right, penWidth, fill, lineFlags);
}
void CPrintPage::DrawBox(int top, int left, int bottom, int right, int penWidth, int fill, int lineFlags) {
    Shape(nullptr, top, left, bottom, right, penWidth, fill, lineFlags, true);
}

void CPrintPage::CheckBox(CPrintRegion* region, const char* label, BOOL checked, int row, int col, int pointSize,
                          int labelFirst, int penWidth, int fill, int textFlags) {
    // A size of zero or less takes the page's font size, so the box matches the label.
    int size = pointSize > 0 ? pointSize : m_state.pointSize;
    // The same length in rows and in columns, which keeps the box about square on paper even where
    // the two units differ.
    int sRow = PointsToRows(size), sCol = PointsToCols(size);
    auto printLabel = [&](int atCol) {
        if (!label) return;
        if (region) {
            RegionPrint(region, row, atCol, textFlags, pointSize, label);
        } else {
            // Without a region the row, size and flags stay in the page state after the label, as
            // with any other print.
            m_state.top = row;
            PrintAtCurrentRow(label, atCol, textFlags, pointSize);
        }
    };
    int boxLeft;
    if (labelFirst == 1) {
        printLabel(col);
        // The label has to be printed first, since the box stands one widest character after its
        // end.
        boxLeft = static_cast<int>(GetNextColumn(false, true));
        // GetNextColumn gives a page column, and Shape adds innerLeft again.
        if (region) boxLeft -= region->innerLeft;  // back into the region's columns
    } else {
        boxLeft = col;
        // Leaves one box width between box and label: with col 100 and a box 15 wide, the box ends
        // at 115 and the label starts at 130.
        printLabel(col + 2 * sCol);
    }
    // The empty outline is drawn whether checked or not; the mark goes over it.
    Shape(region, row, boxLeft, row + sRow, boxLeft + sCol, penWidth, 0, 0, true);
    if (checked) {
        if (fill) {
            Shape(region, row, boxLeft, row + sRow, boxLeft + sCol, penWidth, fill, 0, true);
        } else {
            // A cross of two diagonals; the second swaps top and bottom to run the other way.
            Shape(region, row, boxLeft, row + sRow, boxLeft + sCol, penWidth, 0, 0, false);
            Shape(region, row + sRow, boxLeft, row, boxLeft + sCol, penWidth, 0, 0, false);
        }
    }
}

void CPrintPage::PrintCheckBox(CPrintRegion* region, const char* label, BOOL checked, double row, double col,
                               int pointSize, int labelFirst, int penWidth, int fill, int textFlags) {
    CheckBox(region, label, checked, RowsFromInches(row), ColsFromInches(col), pointSize, labelFirst, penWidth, fill,
             textFlags);
}
void CPrintPage::PrintCheckBox(CPrintRegion* region, const char* label, BOOL checked, int row, int col, int pointSize,
                               int labelFirst, int penWidth, int fill, int textFlags) {
    CheckBox(region, label, checked, row, col, pointSize, labelFirst, penWidth, fill, textFlags);
}
void CPrintPage::PrintCheckBox(const char* label, BOOL checked, double row, double col, int pointSize, int labelFirst,
                               int penWidth, int fill, int textFlags) {
    CheckBox(nullptr, label, checked, RowsFromInches(row), ColsFromInches(col), pointSize, labelFirst, penWidth, fill,
             textFlags);
}
void CPrintPage::PrintCheckBox(const char* label, BOOL checked, int row, int col, int pointSize, int labelFirst,
                               int penWidth, int fill, int textFlags) {
    CheckBox(nullptr, label, checked, row, col, pointSize, labelFirst, penWidth, fill, textFlags);
}

// ---- regions made by the page ------------------------------------------------------------

CPrintRegion* CPrintPage::CreateRegion(int top, int left, int bottom, int right, int fill) {
    auto* r = new CPrintRegion;
    // Set before Create, which paints the background with it.
    r->fillFlags = fill;
    // Right goes before bottom here, in the order that Create expects. A refused region is deleted
    // and the caller gets null.
    if (!r->Create(this, top, left, right, bottom)) {
        delete r;
        return nullptr;
    }
    // From here on the page owns the region and deletes it in its destructor.
    m_regions.push_back(r);
    return r;
}
CPrintRegion* CPrintPage::CreateRegion(double top, double left, double bottom, double right, int fill) {
    ToUnits(top, left, bottom, right);
    return CreateRegion(static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom),
                        static_cast<int>(right), fill);
}

// ---- bitmap files ---------------------------------------------------------------------

void CPrintPage::PrintBitmap(double top, double left, double bottom, double right, const char* fileName) {
    ToUnits(top, left, bottom, right);
    PrintBitmap(static_cast<int>(top), static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right),
                fileName);
}
void CPrintPage::PrintBitmap(int top, int left, int bottom, int right, const char* fileName) {
    // The rectangle and file name travel to PrintDibFile in the page state, which is put back
    // afterwards. Unlike text and shapes, the picture is not moved by the centring offset.
    SaveState();
    m_state.top = top;
    m_state.left = left;
    m_state.bottom = bottom;
    m_state.right = right;
    m_state.text = fileName ? fileName : "";
    // The result is dropped: a file that cannot be loaded leaves its place empty and the page goes
    // on.
    printdib::PrintDibFile(&m_state);
    RestoreState();
}

// ---- the default printer ------------------------------------------------------------------

namespace {
// The application's default printer settings (also before an application object exists).
bool Defaults(PRINTDLG* pd) {
    CWinApp* app = AfxGetApp();
    // True only with a device mode present, because callers read through hDevMode without another
    // test.
    return (app ? app->GetPrinterDeviceDefaults(pd) : AfxGetPrinterDeviceDefaults(pd)) && pd->hDevMode;
}
}  // namespace

int CPrintPage::GetPrinterOrientation(CDC* dc) {
    // 0 stands for unknown; the constructor then uses the 8-inch rule for centring.
    if (!dc || !dc->IsPrinting()) return 0;
    PRINTDLG pd{};
    if (!Defaults(&pd)) return 0;
    return pd.hDevMode->dmOrientation;
}

void SetPrinterOrientation(CDC* dc, int orientation) {
    // Other values are ignored, so a 0 from GetPrinterOrientation can be passed in and changes
    // nothing.
    if (orientation != DMORIENT_PORTRAIT && orientation != DMORIENT_LANDSCAPE) return;
    PRINTDLG pd{};
    if (!Defaults(&pd)) return;
    // The flag marks dmOrientation as a field in use; without it a driver may ignore the new
    // value.
    pd.hDevMode->dmFields |= DM_ORIENTATION;
    pd.hDevMode->dmOrientation = static_cast<short>(orientation);
    if (dc) dc->ResetDC(pd.hDevMode);
}

const char* GetDefaultPrinterName(CDC*) {
    // The name is cut to 31 characters and stays valid until the next call. It is empty until
    // defaults have been found once, and a later failure returns the earlier name.
    static char name[32];
    PRINTDLG pd{};
    if (Defaults(&pd)) std::snprintf(name, sizeof name, "%s", pd.hDevMode->dmDeviceName);
    return name;
}
