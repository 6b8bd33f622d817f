/*
 * Runs a list view whose cell contents come from the parent window on demand. GetCellInfo resets
 * one shared record, fills in what the control knows and sends it to the parent to complete;
 * painting, clicks, type-ahead, tool tips and editing read their cell from it. Each request
 * overwrites that record, so code that needs it across further messages takes a copy. Colour and
 * geometry functions turn the record into what is drawn, and click testing uses the same geometry.
 * Editing runs in a child edit box that hands its text back to the list and then deletes itself.
 */
#include <quorlan/CellList.h>

#include <mfc/cstring.h>
#include <mfc/paint.h>
#include <mfc/winuser.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The parts of a cell with the size of its image list's images.
CellGeometry GeometryOf(const RECT& cell, const CListCellInfo& c) {
    // Without a usable image list the sizes stay 0 and exists stays false, so no room is kept for
    // an image.
    int iw = 0, ih = 0;
    bool exists = false;
    if (c.m_pImageList && c.m_pImageList->GetSafeHandle()) {
        ImageList_GetIconSize(c.m_pImageList->GetSafeHandle(), &iw, &ih);
        // An index past the end of the list counts as no image, and the text then starts where the
        // image would have been.
        exists = c.m_nImage >= 0 && c.m_nImage < c.m_pImageList->GetImageCount();
    }
    return ComputeCellGeometry(cell, c, iw, ih, exists);
}

// The right and bottom edges are outside, so two rectangles that share an edge do not both claim a
// point on it.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The list's own message: a key has moved the selection.
constexpr UINT WM_CELLLIST_KEYMOVED = WM_USER + 0x3A1;

constexpr UINT kFormatLeft = 0x8024;  // DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER
// A resolved colour of this value means that the fill is skipped and the pixels already there
// stay.
constexpr COLORREF kNoFill = 0xFFFFFFFFu;

// CLR_DEFAULT stands for the system colour. Other values, kNoFill among them, pass through
// unchanged.
COLORREF Sys(COLORREF c, int index) { return c == CLR_DEFAULT ? GetSysColor(index) : c; }

}  // namespace

// The record is reused for one cell after another, so a field left out here would carry the last
// cell's value into the next. Colours are left at CLR_DEFAULT and turned into system colours only
// when they are resolved.
void CListCellInfo::Reset() {
    m_strText.Empty();
    m_strToolTip.Empty();
    m_bNoSelection = FALSE;
    m_bEditable = FALSE;
    m_bBold = FALSE;
    m_bItalic = FALSE;
    m_nTextFormat = kFormatLeft;
    m_nImage = -1;
    m_pImageList = nullptr;
    m_pSelImageList = nullptr;
    m_bImageNoSelection = TRUE;
    m_bImageCentered = FALSE;
    m_nUseSelImageList = 4;
    m_nCheckStyle = DFCS_BUTTONCHECK;
    m_bCheckBox = FALSE;
    m_bCheckCentered = FALSE;
    m_bCheckNoSelection = TRUE;
    // DrawCell shows a progress bar only for a limit above 0, so -1 means that the cell has none.
    m_nProgressLimit = -1;
    m_nProgressPos = 0;
    m_clrProgressBar = CLR_DEFAULT;
    m_clrProgressText = CLR_DEFAULT;
    m_nProgressEdge = EDGE_SUNKEN;
    m_clrText = CLR_DEFAULT;
    m_clrBack = CLR_DEFAULT;
    m_clrHotText = CLR_DEFAULT;
    m_clrSelText = CLR_DEFAULT;
    m_clrSelBack = CLR_DEFAULT;
    m_clrSelBackNoFocus = CLR_DEFAULT;
    m_clrFocusText = CLR_DEFAULT;
    m_clrFocusBack = CLR_DEFAULT;
    m_nItem = 0;
    m_nSubItem = 0;
    m_bSelected = FALSE;
    m_bHot = FALSE;
}

// ---- colours and geometry ------------------------------------------------------------

COLORREF ResolveCellTextColour(const CListCellInfo& c, const CellColourState& s, bool withoutSelection,
                               bool forceSelected) {
    // Selection outranks the hot state, and forceSelected gives the selected colours even when
    // withoutSelection is set.
    if ((!withoutSelection && c.m_bSelected) || forceSelected) {
        if (s.focusCell && s.listFocused) return Sys(c.m_clrFocusText, COLOR_HIGHLIGHTTEXT);
        // Without the focus the default selected background is the button face, not the highlight,
        // so the default text colour changes along with it.
        return Sys(c.m_clrSelText, s.listFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    }
    if (c.m_bHot) return Sys(c.m_clrHotText, COLOR_HOTLIGHT);
    return Sys(c.m_clrText, COLOR_WINDOWTEXT);
}

// The first match decides: the cell's own colour when no selection is to show, then the focus
// cell, then a selection colour set by the parent, then the hot row, and last the system's
// selection colour.
COLORREF ResolveCellBackColour(const CListCellInfo& c, const CellColourState& s, bool withoutSelection) {
    if (withoutSelection || !c.m_bSelected) return Sys(c.m_clrBack, COLOR_WINDOW);
    if (s.focusCell && s.listFocused) return Sys(c.m_clrFocusBack, COLOR_HOTLIGHT);
    const COLORREF chosen = s.listFocused ? c.m_clrSelBack : c.m_clrSelBackNoFocus;
    if (chosen != CLR_DEFAULT) return chosen;
    // Under cell navigation COLOR_HOTLIGHT is already the default for the focus cell, so a hot row
    // does not take it there.
    if (!s.navigation && c.m_bHot) return GetSysColor(COLOR_HOTLIGHT);
    return GetSysColor(s.listFocused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
}

// Divides the cell from left to right into check box, image and text, each part starting where the
// one before it ends. A cell from 0,0 to 100,20 with a check box and a 16 by 16 image gives the
// check 0 to 20, the image 20 to 36 across and 2 to 18 down, and the text 36 to 100.
CellGeometry ComputeCellGeometry(const RECT& cell, const CListCellInfo& c, int iw, int ih, bool imageExists) {
    CellGeometry g;
    const int h = cell.bottom - cell.top;
    LONG afterCheck = cell.left;
    if (c.m_bCheckBox) {
        g.hasCheck = true;
        if (c.m_bCheckCentered) {
            const int mid = (cell.left + cell.right) / 2;
            // The halves are rounded differently so that an odd height still gives a square:
            // height 17 around 50 runs from 42 to 59.
            g.check = {mid - h / 2, cell.top, mid + (h + 1) / 2, cell.bottom};
        } else {
            g.check = {cell.left, cell.top, cell.left + h, cell.bottom};
        }
        // The area to fill starts at the cell's edge, so the strip to the left of a centred box is
        // painted as well.
        g.checkArea = {cell.left, cell.top, g.check.right, cell.bottom};
        afterCheck = g.check.right;
    }
    RECT rest = cell;
    // An image at the cell's own edge is set in by one pixel; one that follows a check box starts
    // right at it.
    int offset = 1;
    if (c.m_bCheckBox) {
        rest.left = afterCheck;
        offset = 0;
    }
    LONG textLeft = c.m_bCheckBox ? afterCheck : cell.left;
    if (c.m_nImage != -1 && c.m_pImageList && c.m_nImage >= 0 && rest.right - rest.left > 0 && imageExists) {
        const int remaining = rest.right - rest.left;
        // A column narrower than the image cuts it rather than scaling it: with 10 pixels left, a
        // 16-pixel image is drawn 10 wide.
        const int drawnW = std::min(remaining, iw);
        // An image one pixel taller than the row keeps its full height, and a taller one is cut to
        // the row. With a row of 17, an image of 18 stays 18 and one of 20 becomes 17.
        const int drawnH = h + 1 >= ih ? ih : h;
        const int x0 = c.m_bImageCentered ? (rest.left + rest.right) / 2 - iw / 2 : rest.left;
        const int cy = (rest.top + rest.bottom) / 2;
        // Centring an image taller than the row would start it above the cell, so the top edge is
        // the limit.
        const int top = std::max<int>(cy - ih / 2, rest.top);
        g.hasImage = true;
        g.image = {x0 + offset, top, x0 + offset + drawnW, top + drawnH};
        g.imageArea = {rest.left, rest.top, x0 + offset + iw, rest.bottom};
        textLeft = g.imageArea.right;
    }
    g.text = cell;
    g.text.left = textLeft;
    return g;
}

// Rounds down: position 50 of 200 over 90 pixels gives 22. The product is formed in 64 bits
// because position times width can exceed an int. A limit of 0 or less returns before the
// division.
int ProgressFillWidth(int position, int limit, int width) {
    if (position <= 0 || limit <= 0) return 0;
    if (position >= limit) return width;
    return static_cast<int>(static_cast<long long>(position) * width / limit);
}

// DrawText takes a single ampersand as the mark for an underlined letter. Doubled, R&D is passed
// as R&&D and appears as R&D.
CString DoubleAmpersands(const CString& text) {
    CString out = text;
    out.Replace("&", "&&");
    return out;
}

// ---- the list -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCellListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CCellListCtrl, CListCtrl)
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
ON_WM_MOUSEMOVE()
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
ON_NOTIFY_REFLECT(LVN_HOTTRACK, OnHotTrack)
ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT_EX(NM_DBLCLK, OnDblClick)
ON_NOTIFY_REFLECT(LVN_ODFINDITEM, OnFindItem)
ON_MESSAGE(WM_CELLLIST_KEYMOVED, OnKeyMoved)
END_MESSAGE_MAP()

CCellListCtrl::CCellListCtrl() : m_pInfo(new CListCellInfo) {}

// The tip window goes first because it was given pointers to the two text buffers that are freed
// next.
CCellListCtrl::~CCellListCtrl() {
    if (m_pTip && m_pTip->GetSafeHwnd()) m_pTip->DestroyWindow();
    delete[] m_pToolTipA;
    delete[] m_pToolTipW;
    delete m_pInfo;
}

// The call returns only after the parent has handled the message, so callers can pass a structure
// on their stack and read the parent's changes from it. Without a parent the structure keeps the
// caller's values. The list's handle goes along in wParam to tell the sender.
LRESULT CCellListCtrl::SendToParent(UINT msg, LPARAM lParam) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return 0;
    return ::SendMessage(parent, msg, static_cast<WPARAM>(HwndToValue(m_hWnd)), lParam);
}

// Counts by asking for one column after another until the list view refuses an index.
int CCellListCtrl::GetColumnCount() const {
    int n = 0;
    LVCOLUMN col{};
    col.mask = LVCF_FMT;
    while (GetColumn(n, &col)) ++n;
    return n;
}

// The in-place edit box is a window of its own, so the list does not count as focused while the
// user types there.
bool CCellListCtrl::Focused() const { return m_hWnd && ::GetFocus() == m_hWnd; }

// Tells whether the highlight shows, not just whether the row is selected. Without full-row
// selection only column 0 qualifies, and without the focus the list needs LVS_SHOWSELALWAYS.
BOOL CCellListCtrl::IsCellSelected(int nItem, int nSubItem) const {
    if (!(GetItemState(nItem, LVIS_SELECTED) & LVIS_SELECTED)) return FALSE;
    if (nSubItem != 0 && !(GetExtendedStyle() & LVS_EX_FULLROWSELECT)) return FALSE;
    if (Focused()) return TRUE;
    return (GetStyle() & LVS_SHOWSELALWAYS) != 0;
}

// focusCell compares only the column. The background function looks at it once the cell is known
// to be selected, and that check ties the focus look to the row.
CellColourState CCellListCtrl::ColourState(int nSubItem) const {
    CellColourState s;
    s.navigation = m_bCellNavigation != 0;
    s.focusCell = s.navigation && nSubItem == m_nFocusColumn;
    s.listFocused = Focused();
    return s;
}

// The pointer leads to the shared record and its contents hold only until the next call. Copy the
// record before anything that can send a message or cause painting.
CListCellInfo* CCellListCtrl::GetCellInfo(int nItem, int nSubItem) {
    CListCellInfo& c = *m_pInfo;
    c.Reset();
    c.m_nItem = nItem;
    c.m_nSubItem = nSubItem;
    c.m_bSelected = IsCellSelected(nItem, nSubItem) ? TRUE : FALSE;
    c.m_bHot = GetHotItem() == nItem ? TRUE : FALSE;
    c.m_pImageList = GetImageList(LVSIL_SMALL);
    if (!(GetExtendedStyle() & LVS_EX_FULLROWSELECT)) c.m_bImageNoSelection = TRUE;
    LVCOLUMN col{};
    col.mask = LVCF_FMT;
    if (GetColumn(nSubItem, &col)) {
        const int just = col.fmt & LVCFMT_JUSTIFYMASK;
        // These are kFormatLeft with DT_CENTER (1) or DT_RIGHT (2) added, so the ellipsis, single
        // line and vertical centring stay the same.
        c.m_nTextFormat = just == LVCFMT_CENTER ? 0x8025 : just == LVCFMT_RIGHT ? 0x8026 : kFormatLeft;
    }
    // The parent is asked last, so it finds the defaults filled in and need only change what
    // differs for this cell.
    SendToParent(WM_CELLLIST_GETINFO, reinterpret_cast<LPARAM>(&c));
    return &c;
}

// Adds up the widths of the columns before this one, in index order, from the row's left edge.
// That edge is negative once the list is scrolled sideways: with -30 and widths 50 and 60, column
// 1 spans 20 to 80. On failure the caller's rectangle is untouched.
BOOL CCellListCtrl::GetCellRect(int nItem, int nSubItem, RECT* rc) const {
    const int columns = GetColumnCount();
    if (nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 || nSubItem >= columns) return FALSE;
    RECT row{};
    if (!GetItemRect(nItem, &row, LVIR_BOUNDS)) return FALSE;
    int left = row.left;
    for (int i = 0; i < nSubItem; ++i) left += GetColumnWidth(i);
    *rc = {left, row.top, left + GetColumnWidth(nSubItem), row.bottom};
    return TRUE;
}

void CCellListCtrl::InvalidateCell(int nItem, int nSubItem) {
    RECT rc{};
    // Not erasing keeps the old pixels until DrawCell paints over them, which avoids flicker.
    if (GetCellRect(nItem, nSubItem, &rc)) InvalidateRect(&rc, FALSE);
}

// ---- drawing --------------------------------------------------------------------------

void CCellListCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
    // Each answer asks the list view for the next, finer stage: from the whole list to rows, and
    // from rows to cells. DrawCell then does the painting and the default drawing of the cell is
    // skipped.
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // An empty list with a text to show: the background and the text are
        // the whole drawing.
        if (GetItemCount() == 0 && !m_strEmptyText.IsEmpty()) {
            DrawEmptyText(CDC::FromHandle(cd->nmcd.hdc), cd->nmcd.rc);
            *pResult = CDRF_SKIPDEFAULT;
            return;
        }
        *pResult = CDRF_NOTIFYITEMDRAW;
        return;
    case CDDS_ITEMPREPAINT: *pResult = CDRF_NOTIFYSUBITEMDRAW; return;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        DrawCell(CDC::FromHandle(cd->nmcd.hdc), static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem);
        *pResult = CDRF_SKIPDEFAULT;
        return;
    default: *pResult = CDRF_DODEFAULT;
    }
}

// The rows' area starts below the header: the text goes 10 pixels lower,
// centred and word-wrapped, in the list's text colour.
void CCellListCtrl::DrawEmptyText(CDC* dc, const RECT& below) {
    if (!dc) return;
    CRect rc(below);
    rc.top += 10;
    // The device context belongs to the list view's own painting, so its mode, colour and font are
    // put back at the end.
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF text = dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    const HGDIOBJ old = dc->SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
    // DT_NOPREFIX shows ampersands as they are, so this text needs no doubling.
    dc->DrawText(m_strEmptyText, &rc, DT_CENTER | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);
    if (old) dc->SelectObject(old);
    dc->SetTextColor(text);
    dc->SetBkMode(mode);
}

// Check box, image and text each paint their own background. This lets the record keep the
// highlight off one part and leave it on the others.
void CCellListCtrl::DrawCell(CDC* dc, int nItem, int nSubItem) {
    RECT cell{};
    if (!dc || !GetCellRect(nItem, nSubItem, &cell)) return;
    // A copy, because the shared record may be filled for another cell while this one is still in
    // use.
    const CListCellInfo c = *GetCellInfo(nItem, nSubItem);
    const CellColourState s = ColourState(nSubItem);
    const bool fullRow = (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0;
    const CellGeometry g = GeometryOf(cell, c);

    if (g.hasCheck) {
        const COLORREF bk = ResolveCellBackColour(c, s, c.m_bCheckNoSelection || c.m_bNoSelection);
        if (bk != kNoFill) dc->FillSolidRect(&g.checkArea, bk);
        RECT box = g.check;
        dc->DrawFrameControl(&box, DFC_BUTTON, c.m_nCheckStyle);
    }
    if (c.m_nImage != -1 && g.hasImage) {
        const COLORREF sel = ResolveCellBackColour(c, s, false);
        // The selection images need a selected cell that may show it, a second image list, a
        // non-zero switch and a selected background that is not kNoFill.
        const bool useSel = !c.m_bNoSelection && c.m_bSelected && c.m_pSelImageList && c.m_nUseSelImageList &&
                            sel != kNoFill;
        CImageList* list = useSel ? c.m_pSelImageList : c.m_pImageList;
        const COLORREF area = useSel ? Sys(c.m_clrSelBack, COLOR_HIGHLIGHT)
                                     : ResolveCellBackColour(c, s, c.m_bImageNoSelection || c.m_bNoSelection);
        // The same image list serves other cells, so its background colour is changed for this one
        // draw and then restored.
        const COLORREF saved = list->GetBkColor();
        list->SetBkColor(ResolveCellBackColour(c, s, c.m_bImageNoSelection || c.m_bNoSelection));
        if (area != kNoFill) dc->FillSolidRect(&g.imageArea, area);
        ImageList_DrawEx(list->GetSafeHandle(), c.m_nImage, dc->GetSafeHdc(), g.image.left, g.image.top,
                         g.image.right - g.image.left, g.image.bottom - g.image.top, CLR_NONE, CLR_DEFAULT,
                         ILD_NORMAL);
        list->SetBkColor(saved);
    }
    // False only with full-row selection on a cell that may show it; the whole text area then
    // takes the selection colour. Otherwise the area keeps the cell's own colour, and the
    // highlight appears only behind the characters, through the opaque text background set further
    // down.
    const bool ringFlag = !(fullRow && !c.m_bNoSelection);
    RECT text = g.text;
    const bool progress = c.m_nProgressLimit > 0;
    if (progress) {
        // Leaves one pixel at the left, top and bottom and two at the right, which are the strips
        // the four ring fills below cover.
        RECT inner{text.left + 1, text.top + 1, text.right - 2, text.bottom - 1};
        const COLORREF ring = ResolveCellBackColour(c, s, ringFlag);
        if (ring != kNoFill) {
            dc->FillSolidRect(text.left, text.top, text.right - text.left, 1, ring);
            dc->FillSolidRect(text.left, text.bottom - 1, text.right - text.left, 1, ring);
            dc->FillSolidRect(text.left, text.top, 1, text.bottom - text.top, ring);
            dc->FillSolidRect(text.right - 2, text.top, 2, text.bottom - text.top, ring);
        }
        if (c.m_nProgressEdge) {
            dc->DrawEdge(&inner, c.m_nProgressEdge, BF_RECT);
            // Steps inside the edge just drawn so that the bar does not paint over it. A text area
            // of 100 by 20 ends up with an inner width of 93, and a half-full bar is 46 wide.
            inner = {inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
        }
        // The bar's trough keeps the cell's own colour even on a selected row; only the ring
        // around it can show the selection.
        const COLORREF back = Sys(c.m_clrBack, COLOR_WINDOW);
        if (back != kNoFill) dc->FillSolidRect(&inner, back);
        const int fill = ProgressFillWidth(c.m_nProgressPos, c.m_nProgressLimit, inner.right - inner.left);
        const COLORREF bar = Sys(c.m_clrProgressBar, COLOR_HIGHLIGHT);
        if (fill > 0 && bar != kNoFill) dc->FillSolidRect(inner.left, inner.top, fill, inner.bottom - inner.top, bar);
        text = inner;
    }
    // A cell without text still has to be filled, since the default drawing is skipped. With a
    // progress bar the area has been painted already.
    if (c.m_strText.IsEmpty()) {
        if (!progress) {
            const COLORREF bk = ResolveCellBackColour(c, s, ringFlag);
            if (bk != kNoFill) dc->FillSolidRect(&text, bk);
        }
        return;
    }
    // Owns the bold or italic font until the function returns. The font has to be out of the
    // device context by then, which the last line sees to.
    std::unique_ptr<CFont> derived;
    CFont* oldFont = nullptr;
    if (c.m_bBold || c.m_bItalic) {
        LOGFONT lf{};
        CFont* current = dc->GetCurrentFont();
        // Starting from the current font keeps its face and size. If no font can be made, oldFont
        // stays null and the text is drawn in the plain one.
        if (current && current->GetLogFont(&lf)) {
            if (c.m_bBold) lf.lfWeight = FW_BOLD;
            if (c.m_bItalic) lf.lfItalic = TRUE;
            derived = std::make_unique<CFont>();
            if (derived->CreateFontIndirect(&lf)) oldFont = dc->SelectObject(derived.get());
        }
    }
    const CString shown = DoubleAmpersands(c.m_strText);
    if (progress) {
        // The text is drawn twice in the same place, once clipped to the filled part and once to
        // the rest, so its colour changes exactly at the bar's edge, even in the middle of a
        // letter.
        const int split = text.left + ProgressFillWidth(c.m_nProgressPos, c.m_nProgressLimit, text.right - text.left);
        dc->SetBkMode(TRANSPARENT);
        RECT r = text;
        // IntersectClipRect can only shrink the clip region, so the first half's clip has to be
        // undone before the second half is drawn.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(text.left, text.top, split, text.bottom);
        dc->SetTextColor(Sys(c.m_clrProgressText, COLOR_HIGHLIGHTTEXT));
        if (split > text.left) dc->DrawText(shown, &r, c.m_nTextFormat);
        dc->RestoreDC(saved);
        const int saved2 = dc->SaveDC();
        dc->IntersectClipRect(split, text.top, text.right, text.bottom);
        dc->SetTextColor(c.m_bHot ? Sys(c.m_clrHotText, COLOR_HOTLIGHT) : Sys(c.m_clrText, COLOR_WINDOWTEXT));
        r = text;
        if (split < text.right) dc->DrawText(shown, &r, c.m_nTextFormat);
        dc->RestoreDC(saved2);
    } else {
        const COLORREF bk = ResolveCellBackColour(c, s, ringFlag);
        if (bk != kNoFill) dc->FillSolidRect(&text, bk);
        const COLORREF textBack = ResolveCellBackColour(c, s, c.m_bNoSelection);
        dc->SetTextColor(ResolveCellTextColour(c, s, c.m_bNoSelection));
        // With no background colour the characters go straight over what is there. An opaque mode
        // would paint a box behind them.
        if (textBack == kNoFill) {
            dc->SetBkMode(TRANSPARENT);
        } else {
            dc->SetBkMode(OPAQUE);
            dc->SetBkColor(textBack);
        }
        RECT r = text;
        // Sets the text two pixels in; the fill above already covers that gap.
        r.left += 2;
        dc->DrawText(shown, &r, c.m_nTextFormat);
    }
    if (oldFont) dc->SelectObject(oldFont);
}

// ---- focus column and keys ----------------------------------------------------------

void CCellListCtrl::SetFocusColumn(int nColumn) {
    // The parent is asked before the focus column moves. bAllow starts as TRUE, so a parent that
    // ignores the message lets the move through, and it may also name another column. The message
    // goes out even when the column stays the same.
    if (!m_bCellNavigation || nColumn < 0 || nColumn >= GetColumnCount()) return;
    CELLLIST_NAVINFO nav{m_nFocusColumn, nColumn, TRUE};
    SendToParent(WM_CELLLIST_NAVIGATE, reinterpret_cast<LPARAM>(&nav));
    if (nav.bAllow) MoveFocusColumn(nav.nNewColumn);
}

void CCellListCtrl::MoveFocusColumn(int nColumn) {
    // Checked again because the parent may have replaced the column number.
    if (nColumn < 0 || nColumn >= GetColumnCount()) return;
    // Scroll the column into view.
    int x = 0;
    for (int i = 0; i < nColumn; ++i) x += GetColumnWidth(i);
    RECT row0{};
    if (GetItemCount() > 0 && GetItemRect(0, &row0, LVIR_BOUNDS)) {
        // Turns the offset within the row into a client position, which is also the distance to
        // scroll. With the row at -100 and 60 pixels of columns before this one, x is -40, and
        // scrolling by -40 brings the column to the left edge.
        x += row0.left;
        CRect client;
        GetClientRect(&client);
        if (x < 0 || x + GetColumnWidth(nColumn) > client.right) {
            Scroll(CSize(x, 0));
            Invalidate();
            UpdateWindow();
        }
    }
    // Without the focus or LVS_SHOWSELALWAYS no highlight shows, so there is nothing to repaint.
    if (Focused() || (GetStyle() & LVS_SHOWSELALWAYS)) {
        const int count = GetItemCount();
        const int top = GetTopIndex();
        // Runs one row past the count of fully visible rows to include one that is cut off at the
        // bottom: top 10 with 5 per page covers 10 to 15.
        const int last = std::min(count - 1, top + GetCountPerPage());
        for (int r = std::max(0, top); r <= last; ++r) {
            if (!(GetItemState(r, LVIS_SELECTED) & LVIS_SELECTED)) continue;
            InvalidateCell(r, m_nFocusColumn);
            InvalidateCell(r, nColumn);
        }
    }
    // Set after the loop, which still needs the old column to repaint it. The cells marked there
    // are painted later and then see the new value.
    m_nFocusColumn = nColumn;
}

void CCellListCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_bCellNavigation) {
        const int focused = GetNextItem(-1, LVNI_FOCUSED);
        const int before = m_nFocusColumn;
        if (nChar == VK_RETURN && m_bEditOnEnter) {
            EditCell(focused, m_nFocusColumn);
            return;
        }
        if (nChar == VK_LEFT || nChar == VK_RIGHT) {
            // Left and Right end here and do not reach the list view, which would scroll sideways.
            // The edge columns need no check, since SetFocusColumn turns down -1 and the column
            // count.
            SetFocusColumn(m_nFocusColumn + (nChar == VK_LEFT ? -1 : 1));
            // The parent can refuse the move, so the result is compared. The focused row is
            // repainted here because MoveFocusColumn covers only selected rows, and the focused
            // one need not be selected.
            if (m_nFocusColumn != before && focused >= 0) {
                InvalidateCell(focused, before);
                InvalidateCell(focused, m_nFocusColumn);
            }
            return;
        }
        if (nChar == VK_F2 && m_bEditOnF2) {
            EditCell(focused, m_nFocusColumn);
            return;
        }
    }
    CListCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
    switch (nChar) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
        // The list view moves the selection once this handler has returned:
        // the report follows it.
        PostMessage(WM_CELLLIST_KEYMOVED);
        break;
    default: break;
    }
}

// Reports a selection moved by key as a click in column 0, with neither check box nor image hit,
// so the parent can treat both alike. With several rows selected, the one with the highest index
// is reported.
LRESULT CCellListCtrl::OnKeyMoved(WPARAM, LPARAM) {
    int last = -1;
    for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED)) last = r;
    if (last >= 0) {
        SetFocusColumn(0);
        CELLLIST_CLICKINFO info{last, 0, FALSE, FALSE};
        SendToParent(WM_CELLLIST_CLICK, reinterpret_cast<LPARAM>(&info));
    }
    return 0;
}

BOOL CCellListCtrl::PreTranslateMessage(MSG* pMsg) {
    // Enter goes straight to the list's own key handler. Left to the base class, a dialog could
    // take it for its default button. The window check leaves keys meant for the edit box alone.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_hWnd) {
        ::TranslateMessage(pMsg);
        ::DispatchMessage(pMsg);
        return TRUE;
    }
    return CListCtrl::PreTranslateMessage(pMsg);
}

BOOL CCellListCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    // The edit box stays at the place it was opened while the rows move beneath it, so scrolling
    // ends the edit first and keeps the text. The two scroll bar handlers do the same.
    EndEditing(FALSE);
    return CListCtrl::OnMouseWheel(nFlags, zDelta, pt);
}
void CCellListCtrl::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    EndEditing(FALSE);
    CListCtrl::OnVScroll(nSBCode, nPos, pScrollBar);
}
void CCellListCtrl::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    EndEditing(FALSE);
    CListCtrl::OnHScroll(nSBCode, nPos, pScrollBar);
}
// Keeps mouse moves from the list view's default handling. Tool tips still work, because
// WindowProc passes the message on to them beforehand.
void CCellListCtrl::OnMouseMove(UINT, CPoint) {}

// A non-zero result tells the list view to leave out its own hot-track selection.
void CCellListCtrl::OnHotTrack(NMHDR*, LRESULT* pResult) { *pResult = -1; }

// ---- clicks ---------------------------------------------------------------------------

void CCellListCtrl::ReportClick(NMHDR* pNMHDR, UINT msg) {
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    LVHITTESTINFO hit{};
    hit.pt = nm->ptAction;
    // A click beside the cells, such as below the last row, reports nothing and leaves the focus
    // column alone.
    if (SubItemHitTest(&hit) < 0 || hit.iItem < 0 || hit.iSubItem < 0) return;
    RECT cell{};
    if (!GetCellRect(hit.iItem, hit.iSubItem, &cell)) return;
    const CListCellInfo c = *GetCellInfo(hit.iItem, hit.iSubItem);
    const CellGeometry g = GeometryOf(cell, c);
    CELLLIST_CLICKINFO info{hit.iItem, hit.iSubItem, FALSE, FALSE};
    // Tests the box itself, not the wider area filled around it.
    info.bOnCheckBox = g.hasCheck && Inside(g.check, hit.pt) ? TRUE : FALSE;
    info.bOnImage = g.hasImage && Inside(g.image, hit.pt) ? TRUE : FALSE;
    // The focus column moves first, so the parent finds it up to date when it handles the click.
    SetFocusColumn(hit.iSubItem);
    SendToParent(msg, reinterpret_cast<LPARAM>(&info));
}

BOOL CCellListCtrl::OnClick(NMHDR* pNMHDR, LRESULT* pResult) {
    ReportClick(pNMHDR, WM_CELLLIST_CLICK);
    *pResult = 0;
    return FALSE;  // the parent sees the click too
}

BOOL CCellListCtrl::OnDblClick(NMHDR* pNMHDR, LRESULT* pResult) {
    // The flag governs only the list's own message. The notification goes on to the parent either
    // way.
    if (m_bReportDblClick) ReportClick(pNMHDR, WM_CELLLIST_DBLCLICK);
    *pResult = 0;
    return FALSE;
}

// ---- type-ahead, display information, tool tips ------------------------------------

int CCellListCtrl::FindCellText(const CString& text, int startRow) {
    // A find column of -2 turns the search off, -1 follows the focus column, and other values are
    // the column to search.
    if (m_nFindColumn == -2) return -1;
    const int column = m_nFindColumn == -1 ? m_nFocusColumn : m_nFindColumn;
    const int count = GetItemCount();
    if (count <= 0) return -1;
    // A start row outside the list, such as -1, begins the search at row 0.
    int start = startRow >= 0 && startRow < count ? startRow : 0;
    const int n = text.GetLength();
    int row = start;
    // Goes once round the list: with 5 rows and start 3 the order is 3, 4, 0, 1, 2. Each row
    // visited costs one request to the parent.
    do {
        const CString cell = GetCellInfo(row, column)->m_strText;
        // Compares the beginning of the cell without regard to case, so an empty search text
        // matches the first row looked at.
        if (cell.GetLength() >= n && cell.Left(n).CompareNoCase(text) == 0) return row;
        row = row + 1 >= count ? 0 : row + 1;
    } while (row != start);
    return -1;
}

void CCellListCtrl::OnFindItem(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMLVFINDITEM*>(pNMHDR);
    if (m_nFindColumn == -2) {
        *pResult = -1;
        return;
    }
    *pResult = FindCellText(nm->lvfi.psz ? nm->lvfi.psz : "", nm->iStart);
}

void CCellListCtrl::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
    LVITEM& item = di->item;
    if (item.mask & (LVIF_TEXT | LVIF_IMAGE)) {
        // A reference is enough here, as no other cell is requested before the last use.
        const CListCellInfo& c = *GetCellInfo(item.iItem, item.iSubItem);
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
            // Leaves room for the terminator: a buffer of 260 takes at most 259 characters, and
            // longer text is cut.
            const int n = std::min(c.m_strText.GetLength(), item.cchTextMax - 1);
            std::memcpy(item.pszText, c.m_strText.GetString(), static_cast<size_t>(n));
            item.pszText[n] = 0;
        }
        if (item.mask & LVIF_IMAGE) {
            item.iImage = c.m_nImage;
            if (c.m_bCheckBox) {
                item.mask |= LVIF_STATE;
                item.stateMask |= 0xF000;
                // The state image number sits in bits 12 to 15: image 1 (0x1000) is the unchecked
                // box and image 2 (0x2000) the checked one. The other state bits are kept.
                item.state = (item.state & ~0xF000u) | ((c.m_nCheckStyle & DFCS_CHECKED) ? 0x2000u : 0x1000u);
            }
        }
    }
    *pResult = 0;
}

INT_PTR CCellListCtrl::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    // No tips while a cell is being edited.
    if (m_pEditor) return -1;
    LVHITTESTINFO hit{};
    hit.pt = point;
    if (const_cast<CCellListCtrl*>(this)->SubItemHitTest(&hit) < 0 || !(hit.flags & LVHT_ONITEM)) return -1;
    // Makes one number from row and column: row 2, column 3 gives 2004. The added 1 keeps cell 0,0
    // away from 0, which stands for no tool. Numbers stay distinct as long as there are no more
    // than 1000 columns.
    const UINT_PTR id = static_cast<UINT_PTR>(hit.iItem) * 1000 + static_cast<UINT_PTR>(hit.iSubItem) + 1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = id;
        // The rectangle is the whole client area because a change of cell is noticed by the
        // number, not by leaving the rectangle.
        GetClientRect(&pTI->rect);
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return static_cast<INT_PTR>(id);
}

BOOL CCellListCtrl::EnableToolTips(BOOL bEnable) {
    if (!bEnable) {
        if (m_pTip && m_pTip->GetSafeHwnd()) m_pTip->DestroyWindow();
        m_pTip.reset();
        // The registered tool went with its window, so a tip control created later has to start
        // with none.
        m_nTipTool = 0;
        return TRUE;
    }
    if (m_pTip) return TRUE;
    auto tip = std::make_unique<CToolTipCtrl>();
    // The member is set only after creation succeeds; on failure the local pointer frees the
    // object.
    if (!m_hWnd || !tip->Create(this)) return FALSE;
    tip->Activate(TRUE);
    m_pTip = std::move(tip);
    return TRUE;
}

LRESULT CCellListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pTip && message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) RelayToToolTips(message, wParam, lParam);
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// The tool follows the cell under the mouse: a new cell replaces the tool
// (so its tip is asked again after the delay), no cell removes it.
void CCellListCtrl::RelayToToolTips(UINT message, WPARAM wParam, LPARAM lParam) {
    // The cast to short keeps coordinates negative when the mouse is captured and lies left of or
    // above the window.
    const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    if (message == WM_MOUSEMOVE) {
        TOOLINFO ti{};
        const INT_PTR hit = OnToolHitTest(point, &ti);
        const UINT_PTR id = hit > 0 ? static_cast<UINT_PTR>(hit) : 0;
        if (id != m_nTipTool) {
            if (m_nTipTool) m_pTip->DelTool(this, m_nTipTool);
            // If the tool cannot be added the number stays 0, so the next mouse move over the same
            // cell tries again.
            m_nTipTool = id && m_pTip->AddTool(this, LPSTR_TEXTCALLBACK, &ti.rect, id) ? id : 0;
        }
    }
    MSG m{m_hWnd, message, wParam, lParam, 0, {point.x, point.y}};
    m_pTip->RelayEvent(&m);
}

BOOL CCellListCtrl::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
    if (pNMHDR->idFrom == 0) return FALSE;
    *pResult = 0;
    // The cell is found from the mouse position rather than from the tool's number. The position
    // is in screen coordinates, and the casts keep it right on monitors left of or above the main
    // one.
    const DWORD pos = ::GetMessagePos();
    CPoint pt(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&pt);
    LVHITTESTINFO hit{};
    hit.pt = pt;
    if (SubItemHitTest(&hit) < 0 || hit.iItem < 0) return FALSE;
    const CString tip = GetCellInfo(hit.iItem, hit.iSubItem)->m_strToolTip;
    if (tip.IsEmpty()) return FALSE;
    if (pNMHDR->code == TTN_NEEDTEXTW) {
        const std::u16string wide = zyv::Utf8ToUtf16(tip.GetString());
        // The tip control reads the text after this handler has returned, so the buffer stays with
        // the list. It is freed when the next text of the same kind replaces it or the list is
        // destroyed.
        delete[] m_pToolTipW;
        m_pToolTipW = new char16_t[wide.size() + 1];
        std::memcpy(m_pToolTipW, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        reinterpret_cast<NMTTDISPINFOW*>(pNMHDR)->lpszText = m_pToolTipW;
        return TRUE;
    }
    delete[] m_pToolTipA;
    m_pToolTipA = new char[static_cast<size_t>(tip.GetLength()) + 1];
    std::memcpy(m_pToolTipA, tip.GetString(), static_cast<size_t>(tip.GetLength()) + 1);
    reinterpret_cast<NMTTDISPINFO*>(pNMHDR)->lpszText = m_pToolTipA;
    return TRUE;
}

BOOL CCellListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    if (h && (h->code == TTN_NEEDTEXT || h->code == TTN_NEEDTEXTW) && h->idFrom <= 65535) {
        // A cell without a tip text falls through to the base class.
        if (OnToolTipText(0, h, pResult)) return TRUE;
    }
    if (h && h->idFrom == 0 && h->code == NM_RCLICK) {
        const DWORD pos = ::GetMessagePos();
        CPoint pt(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
        CPoint client = pt;
        ScreenToClient(&client);
        // The column stays -1 for a click to the right of the last one. The parent gets the
        // position in screen coordinates, while the search below uses client ones.
        CELLLIST_HEADERINFO info{-1, pt.x, pt.y};
        RECT row{};
        // With at least one row, its left edge brings in the horizontal scroll position; an empty
        // list is measured from 0.
        int left = GetItemCount() > 0 && GetItemRect(0, &row, LVIR_BOUNDS) ? row.left : 0;
        for (int i = 0, n = GetColumnCount(); i < n; ++i) {
            const int w = GetColumnWidth(i);
            if (client.x >= left && client.x < left + w) {
                info.nColumn = i;
                break;
            }
            left += w;
        }
        SendToParent(WM_CELLLIST_HEADERRCLICK, reinterpret_cast<LPARAM>(&info));
    }
    return CListCtrl::OnNotify(wParam, lParam, pResult);
}

// ---- in-place editing -----------------------------------------------------------------

CCellEdit* CCellListCtrl::EditCell(int nItem, int nSubItem) {
    // The row is scrolled into view first, because the edit box is placed from the cell's position
    // on screen.
    if (!EnsureVisible(nItem, TRUE)) return nullptr;
    if (nSubItem < 0 || nSubItem >= GetColumnCount() || GetColumnWidth(nSubItem) < 5) return nullptr;
    // A copy, since the parent is called and an open edit box may be closed before the geometry is
    // worked out from it.
    const CListCellInfo c = *GetCellInfo(nItem, nSubItem);
    if (!c.m_bEditable) return nullptr;
    // Gives the parent room to replace the text in place: 100 characters get 2048 bytes and 600
    // get 2400. At most size - 1 bytes are copied, so a terminator remains.
    const size_t size = std::max<size_t>(2048, static_cast<size_t>(c.m_strText.GetLength()) * 4);
    std::vector<char> buffer(size, 0);
    std::memcpy(buffer.data(), c.m_strText.GetString(),
                std::min(size - 1, static_cast<size_t>(c.m_strText.GetLength())));
    NMLVDISPINFO di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = nItem;
    di.item.iSubItem = nSubItem;
    di.item.pszText = buffer.data();
    di.item.cchTextMax = static_cast<int>(size);
    di.hdr.hwndFrom = m_hWnd;
    di.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    di.hdr.code = LVN_BEGINLABELEDIT;
    HWND parent = ::GetParent(m_hWnd);
    // Only an answer of 1 refuses the edit. Otherwise the buffer is read back below with the
    // changes the parent made.
    if (parent && ::SendMessage(parent, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di)) == 1)
        return nullptr;
    // Ends the text even if the parent filled the buffer to its last byte.
    buffer.back() = 0;
    const CString initial = buffer.data();

    RECT cell{};
    GetCellRect(nItem, nSubItem, &cell);
    // The edit box covers only the text part, so the check box and image stay visible beside it.
    RECT rc = GeometryOf(cell, c).text;
    CRect client;
    GetClientRect(&client);
    rc.right = std::min<LONG>(rc.right, client.right);
    rc.top -= 1;
    rc.bottom += 2;
    // An edit still open is committed only here, so a request refused further up leaves it
    // running.
    if (m_pEditor) m_pEditor->EndEdit(FALSE, 0);

    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    LVCOLUMN col{};
    col.mask = LVCF_FMT;
    if (GetColumn(nSubItem, &col)) {
        const int just = col.fmt & LVCFMT_JUSTIFYMASK;
        if (just == LVCFMT_CENTER) style |= ES_CENTER;
        else if (just == LVCFMT_RIGHT) style |= ES_RIGHT;
    }
    auto* editor = new CCellEdit(this, nItem, nSubItem, initial, m_bCommitOnFocusLoss);
    if (!editor->Create(style, rc, this, IDC_CELLEDIT)) {
        // Until its window exists the object is freed here; from then on it deletes itself in
        // EndEdit.
        delete editor;
        return nullptr;
    }
    m_pEditor = editor;
    // A new edit control starts with the system font, so it is given the list's.
    editor->SendMessage(WM_SETFONT, static_cast<WPARAM>(SendMessage(WM_GETFONT)), TRUE);
    editor->SetWindowText(initial);
    editor->SetFocus();
    // Selects the whole text, so that typing replaces it.
    editor->SetSel(0, -1);
    editor->SendMessage(EM_SCROLLCARET);
    return editor;
}

void CCellListCtrl::EndEditing(BOOL bCancel) {
    if (m_pEditor) m_pEditor->EndEdit(bCancel, 0);
}

// Called by EndEdit once the edit window is gone but before the object is deleted, so row and
// column can still be read. The parent gets the text in LVN_ENDLABELEDIT and has to store it, as
// the list keeps no cell text.
void CCellListCtrl::OnEditEnded(CCellEdit* editor, const CString* text, UINT key) {
    if (m_pEditor == editor) m_pEditor = nullptr;
    // Stored before the parent is told, so it is current while the notification is handled.
    m_nLastEditKey = key;
    SetFocus();
    NMLVDISPINFO di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = editor->Row();
    di.item.iSubItem = editor->Column();
    std::string copy = text ? std::string(text->GetString()) : std::string();
    // A null text pointer is the list view's convention for a cancelled edit.
    di.item.pszText = text ? copy.data() : nullptr;
    di.item.cchTextMax = text ? static_cast<int>(copy.size()) : 0;
    di.hdr.hwndFrom = m_hWnd;
    di.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    di.hdr.code = LVN_ENDLABELEDIT;
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessage(parent, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di));
    InvalidateCell(editor->Row(), editor->Column());
}

BEGIN_MESSAGE_MAP(CCellEdit, CEdit)
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
END_MESSAGE_MAP()

CCellEdit::CCellEdit(CCellListCtrl* list, int nItem, int nSubItem, const CString& text, BOOL commitOnFocusLoss)
    : m_pList(list), m_nItem(nItem), m_nSubItem(nSubItem), m_strInitial(text),
      m_bCommitOnFocusLoss(commitOnFocusLoss) {}

// Keeps the arrow keys in the edit box, where a dialog would use them to move between controls.
LRESULT CCellEdit::OnGetDlgCode(WPARAM, LPARAM) { return Default() | DLGC_WANTARROWS; }

void CCellEdit::EndEdit(BOOL bCancel, UINT key) {
    // Destroying the window takes the focus away, and OnKillFocus would otherwise start a second
    // ending from inside the first.
    if (m_bEnding) return;
    m_bEnding = TRUE;
    CString text;
    // The text has to be read while the window still exists.
    GetWindowText(text);
    CCellListCtrl* list = m_pList;
    DestroyWindow();  // PostNcDestroy leaves the object to this function
    list->OnEditEnded(this, bCancel ? nullptr : &text, key);
    // Nothing may touch the object after this, so callers return at once.
    delete this;
}

// Deleting the object here would free it while EndEdit is still using it.
void CCellEdit::PostNcDestroy() {}

BOOL CCellEdit::PreTranslateMessage(MSG* pMsg) {
    // Sends these keys straight to the edit box, so that a dialog or an accelerator table does not
    // take them first.
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_DELETE)) {
        ::TranslateMessage(pMsg);
        ::DispatchMessage(pMsg);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

void CCellEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_RETURN) {
        // 13 and 27 are the key codes of Enter and Escape. They end up in m_nLastEditKey, where 0
        // means that the edit ended without one of these keys.
        EndEdit(FALSE, 13);
        return;
    }
    if (nChar == VK_ESCAPE) {
        EndEdit(TRUE, 27);
        return;
    }
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CCellEdit::OnKillFocus(CWnd* pNewWnd) {
    CEdit::OnKillFocus(pNewWnd);
    if (m_bEnding) return;
    if (m_bCommitOnFocusLoss) {
        // The object is gone when this returns, so no code may follow that uses it.
        EndEdit(FALSE, 0);
    } else {
        // Here the edit box stays open, and the parent is told so that it can decide what happens
        // to it.
        m_pList->SendToParent(WM_CELLLIST_EDITLOSTFOCUS, 0);
    }
}
