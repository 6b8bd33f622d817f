// Page printing: CPrintPage lays out text, framed regions, lines, boxes,
// check boxes, tables and bitmap files on a printer device context by row
// and column, in the context's logical units or in inches. CPrintOutput does
// the drawing of one print state; CPrintRegion is a framed area whose
// coordinates are relative to its inner origin; CPrintTable and
// CPrintTableDrawer print tables.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/gdi.h>

#include <cstdarg>
#include <cstdio>
#include <list>
#include <vector>

class CPrintPage;
class CPrintTable;

// Text flags.
#define PT_BOLD 0x0001
#define PT_ITALIC 0x0002
#define PT_UNDERLINE 0x0004
#define PT_STRIKEOUT 0x0008
#define PT_FILLED 0x0010
#define PT_RIGHT 0x0040
#define PT_CENTER 0x0080
#define PT_EXPANDTABS 0x0100
#define PT_SINGLELINE 0x0200
#define PT_NOCLIP 0x0400
#define PT_VCENTER 0x0800
// Fill flags (the first set wins, in this order).
#define PF_GRAY 0x01
#define PF_LTGRAY 0x02
#define PF_DKGRAY 0x04
#define PF_BLACK 0x08
// Line flags.
#define PL_DOT 0x01
#define PL_DASH 0x02
#define PL_DASHDOT 0x10
#define PL_DASHDOTDOT 0x20
// Keeps the current flags.
#define PRINT_KEEP 0xFFFF

typedef const char* (*PRINTTEXTCALLBACK)(int value);

struct tagPrintState {
    CDC* pDC = nullptr;
    int left = 0;
    int top = 0;
    int right = 0;   // for page prints the right limit
    int bottom = 0;  // for page prints the bottom limit
    int pointSize = 10;
    CString text;
    int textFlags = 0x420;
    int fillFlags = 0;
    int lineFlags = 0;
    CString faceName = "Arial";
    int widthExtent = 0;
    int heightExtent = 0;
    int lastRight = 0;  // where text continues (the right of the last text measured)
    int measuredHeight = 0;
    int measuredLeft = 0;
    int measuredTop = 0;
    int measuredRight = 0;
    int nextRow = 0;
    int centringOffset = 0;
    TEXTMETRIC* textMetrics = nullptr;
};

class CPrintOutput {
public:
    virtual ~CPrintOutput() = default;
    virtual void MeasureText(tagPrintState* state, double spacing);
    virtual void DrawText(tagPrintState* state, double spacing);
    virtual void DrawLine(tagPrintState* state, int width);
    virtual void DrawBox(tagPrintState* state, int width);
    virtual void FillArea(tagPrintState* state);
};

class CPrintRegion {
public:
    virtual ~CPrintRegion() = default;
    // FALSE when the area lies outside the page; cut to the page's limits.
    virtual BOOL Create(CPrintPage* page, int top, int left, int right, int bottom);
    virtual void PrintTitle(const char* text, int pointSize, int flags, int fill);
    virtual void DrawBorder();

    int innerTop = 0;
    int innerLeft = 0;
    int top = 0;
    int left = 0;
    int right = 0;
    int bottom = 0;
    int fillFlags = 0;
    CPrintPage* page = nullptr;
};

class CPrintPage {
public:
    CPrintPage(RECT rect, CDC* dc, int mapMode);
    virtual ~CPrintPage();
    CPrintPage(const CPrintPage&) = delete;
    CPrintPage& operator=(const CPrintPage&) = delete;

    virtual void SetTextCallback(PRINTTEXTCALLBACK callback);
    virtual int PrintAtCurrentRow(const char* text, int col, int flags, int pointSize);
    virtual void PrintCell(CPrintTable& table, int row, int col, int pointSize, int flags, const char* format, ...);
    virtual double PrintInRegion(CPrintRegion* region, double row, double col, int flags, int pointSize, int value);
    virtual int PrintInRegion(CPrintRegion* region, int row, int col, int flags, int pointSize, int value);
    virtual double PrintInRegion(CPrintRegion* region, double row, double col, int flags, int pointSize,
                                 const char* format, ...);
    virtual int PrintInRegion(CPrintRegion* region, int row, int col, int flags, int pointSize, const char* format,
                              ...);
    virtual double Print(double row, double col, int value);
    virtual int Print(int row, int col, int value);
    virtual double Print(double row, double col, const char* format, ...);
    virtual int Print(int row, int col, const char* format, ...);
    virtual double Print(double row, double col, int flags, int pointSize, int value);
    virtual double PrintAndAdvance(double row, double* col, int flags, int pointSize, const char* format, ...);
    virtual double Print(double row, double col, int flags, int pointSize, const char* format, ...);
    virtual int Print(int row, int col, int flags, int pointSize, int value);
    virtual int PrintAndAdvance(int row, int* col, int flags, int pointSize, const char* format, ...);
    virtual int Print(int row, int col, int flags, int pointSize, const char* format, ...);
    virtual void PrintInRect(CPrintRegion* region, double top, double left, double bottom, double right, int flags,
                             int pointSize, int value);
    virtual void PrintInRect(CPrintRegion* region, int top, int left, int bottom, int right, int flags, int pointSize,
                             int value);
    virtual void PrintInRect(CPrintRegion* region, double top, double left, double bottom, double right, int flags,
                             int pointSize, const char* text);
    virtual void PrintInRect(CPrintRegion* region, int top, int left, int bottom, int right, int flags, int pointSize,
                             const char* text);
    virtual void PrintInRect(double top, double left, double bottom, double right, int flags, int pointSize, int value);
    virtual void PrintInRect(int top, int left, int bottom, int right, int flags, int pointSize, int value);
    virtual void PrintInRect(double top, double left, double bottom, double right, int flags, int pointSize,
                             const char* text);
    virtual void PrintInRect(int top, int left, int bottom, int right, int flags, int pointSize, const char* text);
    virtual double SetLineSpacing(double spacing);
    virtual const char* SetFontName(const char* faceName);
    virtual double GetNextColumn(bool inInches, bool addWidest);
    virtual COLORREF SetTextColor(COLORREF color);
    virtual int SetFontSize(int pointSize);
    virtual double SetRightLimit(double inches);
    virtual int SetRightLimit(int limit);
    virtual double SetBottomLimit(double inches);
    virtual int SetBottomLimit(int limit);
    virtual void DrawLine(CPrintRegion* region, double top, double left, double bottom, double right, int penWidth,
                          int lineFlags);
    virtual void DrawLine(CPrintRegion* region, int top, int left, int bottom, int right, int penWidth, int lineFlags);
    virtual void DrawLine(double top, double left, double bottom, double right, int penWidth, int lineFlags);
    virtual void DrawLine(int top, int left, int bottom, int right, int penWidth, int lineFlags);
    virtual void DrawBox(CPrintRegion* region, double top, double left, double bottom, double right, int penWidth,
                         int fillFlags, int lineFlags);
    virtual void DrawBox(CPrintRegion* region, int top, int left, int bottom, int right, int penWidth, int fillFlags,
                         int lineFlags);
    virtual void DrawBox(double top, double left, double bottom, double right, int penWidth, int fillFlags,
                         int lineFlags);
    virtual void DrawBox(int top, int left, int bottom, int right, int penWidth, int fillFlags, int lineFlags);
    virtual void PrintCheckBox(CPrintRegion* region, const char* label, BOOL checked, double row, double col,
                               int pointSize, int labelFirst, int penWidth, int fillFlags, int textFlags);
    virtual void PrintCheckBox(CPrintRegion* region, const char* label, BOOL checked, int row, int col, int pointSize,
                               int labelFirst, int penWidth, int fillFlags, int textFlags);
    virtual void PrintCheckBox(const char* label, BOOL checked, double row, double col, int pointSize, int labelFirst,
                               int penWidth, int fillFlags, int textFlags);
    virtual void PrintCheckBox(const char* label, BOOL checked, int row, int col, int pointSize, int labelFirst,
                               int penWidth, int fillFlags, int textFlags);
    virtual void Table(CPrintTable& table);
    virtual CPrintRegion* CreateRegion(int top, int left, int bottom, int right, int fillFlags);
    virtual CPrintRegion* CreateRegion(double top, double left, double bottom, double right, int fillFlags);
    virtual void PrintBitmap(double top, double left, double bottom, double right, const char* fileName);
    virtual void PrintBitmap(int top, int left, int bottom, int right, const char* fileName);

    void SaveState();
    void RestoreState();
    void ToUnits(double& row, double& col);
    void ToUnits(double& top, double& left, double& bottom, double& right);
    static int GetPrinterOrientation(CDC* dc);

    // Inches to logical units and back (rows vertical, columns horizontal).
    int RowsFromInches(double inches) const;
    int ColsFromInches(double inches) const;
    double InchesFromRows(int rows) const;
    double InchesFromCols(int cols) const;
    // A point size in rows (its height in logical units).
    int PointsToRows(int pointSize) const;
    int PointsToCols(int pointSize) const;

    CPrintOutput m_output;
    tagPrintState m_state;
    tagPrintState m_saved[10];
    int m_savedTop = -1;
    int m_pixelsX = 96;
    int m_pixelsY = 96;
    int m_lastColumn = 0;
    TEXTMETRIC m_textMetrics{};
    int m_orientation = 0;
    PRINTTEXTCALLBACK m_callback = nullptr;
    double m_lineSpacing = 1.0;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    std::list<CPrintRegion*> m_regions;
    char m_text[5124] = {};
    int m_mapMode = MM_TEXT;

private:
    int PrintRow(const char* text, int col, int flags, int pointSize);
    int AddSpacing(int nextRow) const;
    const char* CallbackText(int value) const;
    int PrintFormatted(int row, int col, int flags, int pointSize, const char* format, va_list args);
    int RegionPrint(CPrintRegion* region, int row, int col, int flags, int pointSize, const char* text);
    void RectPrint(CPrintRegion* region, int top, int left, int bottom, int right, int flags, int pointSize,
                   const char* text);
    void Shape(CPrintRegion* region, int top, int left, int bottom, int right, int penWidth, int fillFlags,
               int lineFlags, bool box);
    void CheckBox(CPrintRegion* region, const char* label, BOOL checked, int row, int col, int pointSize,
                  int labelFirst, int penWidth, int fillFlags, int textFlags);
    // The region's rules around a print: transparent background, white text.
    struct RegionLook {
        int bkMode = 0;
        COLORREF text = 0;
        bool set = false;
    };
    RegionLook BeginRegionLook(CPrintRegion* region);
    void EndRegionLook(const RegionLook& look);
};

// Sets the default printer's orientation (1 portrait, 2 landscape) and
// resets the context with it; other values do nothing.
void SetPrinterOrientation(CDC* dc, int orientation);
// The default printer's device name (a static buffer of 32 characters that
// keeps its content when the settings cannot be had).
const char* GetDefaultPrinterName(CDC* dc);

// ---- printed tables --------------------------------------------------------------------
class CPrintTableDrawer;

struct tagPrintColumn {
    double width = 0;
    CString title;
    int fillFlags = 0;
};

class CPrintTable {
public:
    CPrintTable();
    ~CPrintTable();
    CPrintTable(const CPrintTable&) = delete;
    CPrintTable& operator=(const CPrintTable&) = delete;

    int lineInterval = 0;
    BOOL inInches = FALSE;
    BOOL equalWidths = TRUE;
    int headerFill = 0;
    int pointSize = 10;
    int penWidth = 1;
    int columnCount = 2;  // at most 25
    int rowCount = 2;
    BOOL frame = TRUE;
    BOOL columnLines = TRUE;
    BOOL rowLines = TRUE;
    BOOL borderless = FALSE;
    BOOL noHeader = FALSE;
    int headerLines = 1;
    int linesPerRow = 1;
    double top = 0;
    double left = 0;
    double right = 0;
    double endRow = -1;  // written by DrawFrame
    tagPrintColumn columns[25];
    CPrintTableDrawer* drawer = nullptr;
};

class CPrintTableDrawer {
public:
    CPrintTableDrawer(tagPrintState* state, CPrintTable* table, CPrintPage* page)
        : m_state(state), m_table(table), m_page(page) {}
    // Virtual, so that a drawer of a derived kind is deleted whole by its table.
    virtual ~CPrintTableDrawer() = default;
    virtual void Draw();
    virtual void PrintCellText(const char* text, int row, int col, int pointSize, int flags);
    virtual void PrintCellTextNarrow(const char* text, int row, int col, int pointSize, int flags);
    virtual void DrawHeader();
    virtual void DrawFrame();
    virtual int DrawRowLines();
    virtual void DrawColumnLines();
    virtual int GetRowHeight(bool body);
    virtual void FillCell(int row, int col);

protected:
    int HeaderHeight();
    int ColumnLeft(int col) const;
    int Columns() const;

    tagPrintState* m_state;
    CPrintTable* m_table;
    CPrintPage* m_page;
};

// ---- bitmap files on the page ------------------------------------------------------------
// The device-independent bitmap routines the page prints with. A loaded block
// holds a 40-byte information header, the colour table in 4-byte entries and
// (the full form) the image bits.
namespace printdib {
using Block = std::vector<unsigned char>;
BOOL PrintDibFile(tagPrintState* state);
BOOL LoadDibFile(const char* fileName);
// Reads the headers and colour table from an open file; null on failure.
Block* ReadDibInfo(FILE* file);
Block* OpenDib(const char* fileName);
void GetDibInfo(const Block* block, BITMAPINFOHEADER* header);
WORD DibNumColors(const void* header);
WORD DibPaletteSize(const void* header);
void StretchDib(CDC* dc, int x, int y, int width, int height, const Block* block, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
void DrawLoadedDib(tagPrintState* state, int x, int y, int width, int height);
void FreeDib();
DWORD ReadLarge(FILE* file, unsigned char* buffer, DWORD size);
// What is loaded (test use).
const Block* LoadedInfo();
const Block* LoadedFull();
}  // namespace printdib
