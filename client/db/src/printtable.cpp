// Printed tables: the header row drawn by the page, cells printed by row and
// column, and the frame, row and column lines and cell fills of the drawer.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "clientdb/printpage.h"

namespace {

// Draws the state's text in its box over a cell's fill: the fill shows
// through, and text on the darker fills (3 and above) is white; the device's
// mode and colour are put back after.
void DrawOverFill(tagPrintState* state, CPrintPage* page, int fill) {
    CDC* dc = state->pDC;
    int oldMode = 0;
    COLORREF oldText = 0;
    // A null device or a fill of 0 leaves the mode and colour untouched. The block after DrawText
    // tests the same condition, so the saved values are put back only when they were really read.
    if (dc && fill) {
        oldMode = dc->SetBkMode(TRANSPARENT);
        oldText = dc->GetTextColor();
        if (fill >= 3) dc->SetTextColor(RGB(255, 255, 255));
    }
    page->m_output.DrawText(state, page->m_lineSpacing);
    if (dc && fill) {
        dc->SetBkMode(oldMode);
        dc->SetTextColor(oldText);
    }
}

}  // namespace

CPrintTable::CPrintTable() = default;
// The table owns its drawer, which Table allocates and replaces.
CPrintTable::~CPrintTable() { delete drawer; }

// Inch positions are overwritten in the table with page units, because the drawer's methods read
// the table directly whenever a cell or line is drawn. A negative endRow is left unconverted.
void CPrintPage::Table(CPrintTable& table) {
    if (table.noHeader) table.headerLines = 0;
    if (table.inInches) {
        table.top = RowsFromInches(table.top);
        if (table.endRow >= 0) table.endRow = RowsFromInches(table.endRow);
        table.left = ColsFromInches(table.left);
        table.right = ColsFromInches(table.right);
        for (tagPrintColumn& c : table.columns) c.width = ColsFromInches(c.width);
    }
    if (m_state.right < table.right) return;  // wider than the page: not drawn
    // A second call replaces the drawer of the first.
    delete table.drawer;
    // The drawer works through pointers to this page, its m_state and the table, so both objects
    // must stay in place for as long as cells are printed.
    table.drawer = new CPrintTableDrawer(&m_state, &table, this);
    tagPrintState aside = m_state;
    table.drawer->Draw();
    // Only endRow goes back to inches. The edges and column widths stay in page units for the
    // cells printed later.
    if (table.inInches && table.endRow >= 0) table.endRow = InchesFromRows(static_cast<int>(table.endRow));
    m_state = aside;
}

// Needs a drawer from an earlier Table call, otherwise nothing is printed. The formatted text is
// cut at 999 characters to leave room for the terminator.
void CPrintPage::PrintCell(CPrintTable& table, int row, int col, int pointSize, int flags, const char* format, ...) {
    if (!table.drawer || !format) return;
    SaveState();
    char text[1000];
    va_list a;
    va_start(a, format);
    std::vsnprintf(text, sizeof text, format, a);
    va_end(a);
    if (table.borderless) table.drawer->PrintCellTextNarrow(text, row, col, pointSize, flags);
    else table.drawer->PrintCellText(text, row, col, pointSize, flags);
    // Read before RestoreState, so that the value is this cell's right edge whatever the restore
    // puts back.
    m_lastColumn = m_state.lastRight;
    RestoreState();
}

int CPrintTableDrawer::Columns() const { return std::clamp(m_table->columnCount, 0, 25); }

// Adds the widths as doubles and truncates once at the end, so fractions are not lost column by
// column: left 10 with widths of 20.5 puts column 2 at 51, not 50.
int CPrintTableDrawer::ColumnLeft(int col) const {
    double x = m_table->left;
    for (int i = 0; i < col && i < 25; ++i) x += m_table->columns[i].width;
    return static_cast<int>(x);
}

int CPrintTableDrawer::GetRowHeight(bool body) {
    double pt = m_table->pointSize;
    double unit = m_page->m_mapMode == MM_ANISOTROPIC ? pt : pt / 72.0 * m_page->m_pixelsY;
    if (body) return static_cast<int>(m_table->linesPerRow * 1.5 * unit);
    return static_cast<int>(m_table->headerLines == 1 ? unit * 1.5 : unit);
}

int CPrintTableDrawer::HeaderHeight() { return m_table->noHeader ? 0 : m_table->headerLines * GetRowHeight(false); }

void CPrintTableDrawer::Draw() {
    int n = Columns();
    // This return also protects the division by n below.
    if (n == 0) return;  // nothing to draw
    m_page->SaveState();
    if (m_table->equalWidths) {
        // The division drops the remainder: 100 across 3 columns gives 33 each, and DrawHeader,
        // when there is a header, widens the last to 34.
        int w = static_cast<int>(m_table->right - m_table->left) / n;
        for (int i = 0; i < n; ++i) m_table->columns[i].width = w;
    }
    DrawHeader();
    m_page->RestoreState();
}

// Changes the last column's width in the table itself, so cells printed afterwards line up with
// the header. With left 0, right 100 and three widths of 40, the last becomes 20.
void CPrintTableDrawer::DrawHeader() {
    int n = Columns();
    if (m_table->noHeader || n == 0) return;
    m_page->SetFontSize(m_table->pointSize);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += m_table->columns[i].width;
    // The columns span exactly left..right: the last one takes the difference.
    m_table->columns[n - 1].width += m_table->right - (m_table->left + sum);
    int x = static_cast<int>(m_table->left);
    int top = static_cast<int>(m_table->top);
    int bottom = top + HeaderHeight();
    for (int i = 0; i < n; ++i) {
        const tagPrintColumn& c = m_table->columns[i];
        if (c.title.IsEmpty()) m_state->text.Format("Col %d", i + 1);
        else m_state->text = c.title;
        m_state->left = x;
        m_state->right = x + static_cast<int>(c.width);
        m_state->top = top;
        m_state->bottom = bottom;
        m_state->textFlags = 0x891;  // bold, filled, centred, vertically centred
        m_state->fillFlags = m_table->headerFill;
        DrawOverFill(m_state, m_page, m_table->headerFill);
        m_page->m_lastColumn = m_state->right;
        // The next title starts on the edge just used, so truncated widths leave no gap between
        // the boxes.
        x = m_state->right;
    }
}

void CPrintTableDrawer::PrintCellText(const char* text, int row, int col, int pointSize, int flags) {
    if (row < 0 || row >= m_table->rowCount || col < 0 || col >= Columns()) return;
    if (pointSize < 1) pointSize = m_table->pointSize;
    // Row height comes from the table's point size, not the cell's, so larger text could run over
    // the row lines.
    if (m_table->rowLines && pointSize > m_table->pointSize) pointSize = m_table->pointSize;
    int bodyH = GetRowHeight(true);
    // With top 100, a header of 112 and rows of 225, row 2 starts at 662 and its text box runs
    // from 664 to 885.
    int top = static_cast<int>(m_table->top) + HeaderHeight() + row * bodyH;
    int left = ColumnLeft(col);
    const tagPrintColumn& c = m_table->columns[col];
    m_state->text = text ? text : "";
    m_state->pointSize = pointSize;
    // The inset of 2 keeps text and fill off the lines drawn on the cell's edges.
    m_state->left = left + 2;
    m_state->right = left + static_cast<int>(c.width) - 2;
    m_state->top = top + 2;
    m_state->bottom = top + bodyH - 2;
    m_state->fillFlags = c.fillFlags;
    m_state->textFlags = m_table->linesPerRow == 1 ? flags | 0xA00 : flags;
    DrawOverFill(m_state, m_page, c.fillFlags);
    m_page->m_lastColumn = m_state->lastRight;
}

// Used for borderless tables. These get no row or column lines, so an inset of 1 is enough and the
// point size is not capped.
void CPrintTableDrawer::PrintCellTextNarrow(const char* text, int row, int col, int pointSize, int flags) {
    if (col < 0 || col >= Columns()) return;
    if (pointSize < 1) pointSize = m_table->pointSize;
    int bodyH = GetRowHeight(true);
    // HeaderHeight is not needed here, since Table has already set headerLines to 0 when there is
    // no header.
    int top = static_cast<int>(m_table->top) + m_table->headerLines * GetRowHeight(false) + row * bodyH;
    int left = ColumnLeft(col);
    const tagPrintColumn& c = m_table->columns[col];
    m_state->text = text ? text : "";
    m_state->pointSize = pointSize;
    m_state->left = left + 1;
    m_state->right = left + static_cast<int>(c.width) - 1;
    m_state->top = top + 1;
    m_state->bottom = top + bodyH - 1;
    m_state->fillFlags = c.fillFlags;
    m_state->textFlags = flags;
    DrawOverFill(m_state, m_page, c.fillFlags);
    m_page->m_lastColumn = m_state->lastRight;
}

void CPrintTableDrawer::DrawFrame() {
    int bodyH = GetRowHeight(true);
    int top = static_cast<int>(m_table->top);
    int bottom = top + HeaderHeight() + m_table->rowCount * bodyH;
    // Set before the frame test, so a table without a frame also gets its bottom edge recorded.
    m_table->endRow = bottom;
    if (m_table->frame && !m_table->borderless)
        m_page->DrawBox(top, static_cast<int>(m_table->left), bottom, static_cast<int>(m_table->right),
                        m_table->penWidth, 0, 0);
}

int CPrintTableDrawer::DrawRowLines() {
    if (!m_table->rowLines || m_table->borderless) return m_table->rowCount;
    int bodyH = GetRowHeight(true);
    int top = static_cast<int>(m_table->top);
    // With a header, line j is the top of row j, the first lying right under the header. Without
    // one it is the bottom of row j, as the table's top edge belongs to the frame.
    int first = m_table->noHeader ? top + bodyH : top + HeaderHeight();
    int n = m_table->lineInterval;
    for (int j = 0; j < m_table->rowCount; ++j) {
        // An interval of 3 draws at j = 2, 5, 8; an interval of 0 or less draws a line for every
        // row.
        if (n > 0 && (j + 1) % n != 0) continue;
        int y = first + j * bodyH;
        m_page->DrawLine(y, static_cast<int>(m_table->left), y, static_cast<int>(m_table->right), m_table->penWidth, 0);
    }
    return m_table->rowCount;
}

void CPrintTableDrawer::DrawColumnLines() {
    if (!m_table->columnLines || m_table->borderless) return;
    int top = static_cast<int>(m_table->top) + HeaderHeight();
    int bottom = top + m_table->rowCount * GetRowHeight(true);
    m_page->SaveState();
    // Only the boundaries between columns are drawn, so 4 columns give 3 lines; the outer edges
    // are left to the frame.
    for (int i = 0; i + 1 < Columns(); ++i) {
        int x = ColumnLeft(i + 1);
        m_state->left = m_state->right = x;
        m_state->top = top;
        m_state->bottom = bottom;
        m_page->m_output.DrawLine(m_state, m_table->penWidth);
    }
    m_page->RestoreState();
}

// Works only when lineInterval is 0. The box covers the whole cell without the inset used for
// text, and takes its fill from the column, so all rows of a column look alike.
void CPrintTableDrawer::FillCell(int row, int col) {
    if (m_table->lineInterval != 0 || col < 0 || col >= Columns()) return;
    int bodyH = GetRowHeight(true);
    int top = static_cast<int>(m_table->top) + HeaderHeight() + row * bodyH;
    int left = ColumnLeft(col);
    m_page->SaveState();
    m_state->left = left;
    m_state->right = left + static_cast<int>(m_table->columns[col].width);
    m_state->top = top;
    m_state->bottom = top + bodyH;
    m_state->fillFlags = m_table->columns[col].fillFlags;
    m_page->m_output.DrawBox(m_state, 1);
    m_page->RestoreState();
}
