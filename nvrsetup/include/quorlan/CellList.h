// CCellListCtrl: the table of every page. An owner-data report list whose
// parent describes each cell on demand (message 3003 with one reused
// CListCellInfo); the list draws the cell itself (check box, image, progress
// bar, text), moves a focus column with Left and Right, reports clicks on
// cells, answers tool tips and type-ahead search from the cell texts, and
// edits a cell in place (CCellEdit).
#pragma once

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/gdi.h>
#include <mfc/listctrl.h>
#include <mfc/tooltipctrl.h>

#include <memory>

#define WM_CELLLIST_GETINFO 3003
#define WM_CELLLIST_NAVIGATE 3004
#define WM_CELLLIST_CLICK 3005
#define WM_CELLLIST_HEADERRCLICK 3006
#define WM_CELLLIST_EDITLOSTFOCUS 3007
#define WM_CELLLIST_DBLCLICK 3008

// The id of the in-place editor inside the list.
#define IDC_CELLEDIT 1001

class CListCellInfo {
public:
    CListCellInfo() { Reset(); }
    void Reset();
    int GetItem() const { return m_nItem; }
    int GetSubItem() const { return m_nSubItem; }

    CString m_strText;
    CString m_strToolTip;
    BYTE m_bNoSelection;
    BYTE m_bEditable;
    BYTE m_bBold;
    BYTE m_bItalic;
    UINT m_nTextFormat;
    int m_nImage;
    CImageList* m_pImageList;
    CImageList* m_pSelImageList;
    BYTE m_bImageNoSelection;
    BYTE m_bImageCentered;
    UINT m_nUseSelImageList;
    UINT m_nCheckStyle;
    BYTE m_bCheckBox;
    BYTE m_bCheckCentered;
    BYTE m_bCheckNoSelection;
    int m_nProgressLimit;
    int m_nProgressPos;
    COLORREF m_clrProgressBar;
    COLORREF m_clrProgressText;
    UINT m_nProgressEdge;
    COLORREF m_clrText;
    COLORREF m_clrBack;
    COLORREF m_clrHotText;
    COLORREF m_clrSelText;
    COLORREF m_clrSelBack;
    COLORREF m_clrSelBackNoFocus;
    COLORREF m_clrFocusText;
    COLORREF m_clrFocusBack;
    int m_nItem;
    int m_nSubItem;
    BYTE m_bSelected;
    BYTE m_bHot;
};

struct CELLLIST_NAVINFO {
    int nOldColumn;
    int nNewColumn;
    BYTE bAllow;
};

struct CELLLIST_CLICKINFO {
    int nItem;
    int nSubItem;
    BYTE bOnImage;
    BYTE bOnCheckBox;
};

struct CELLLIST_HEADERINFO {
    int nColumn;
    int x;
    int y;
};

// The list's state that decides a cell's colours.
struct CellColourState {
    bool focusCell = false;    // cell navigation on and the cell in the focus column
    bool listFocused = false;  // the list has the keyboard focus
    bool navigation = true;    // cell navigation on
};
// Text and background colours of a cell (system colours for CLR_DEFAULT).
COLORREF ResolveCellTextColour(const CListCellInfo& c, const CellColourState& s, bool withoutSelection,
                               bool forceSelected = false);
COLORREF ResolveCellBackColour(const CListCellInfo& c, const CellColourState& s, bool withoutSelection);

// Geometry of a cell's parts from its bounds.
struct CellGeometry {
    bool hasCheck = false;
    RECT check{};      // the exact box
    RECT checkArea{};  // from the cell's left edge to the box's right edge
    bool hasImage = false;
    RECT image{};      // the exact image (drawn width and height)
    RECT imageArea{};  // from the (moved) left edge to the image's end
    RECT text{};
};
// imageWidth and imageHeight: the image list's size; imageExists whether the
// list has the cell's image.
CellGeometry ComputeCellGeometry(const RECT& cell, const CListCellInfo& c, int imageWidth, int imageHeight,
                                 bool imageExists);
// The filled width of a progress cell's bar (whole width once the position
// reaches the limit; nothing at or below 0).
int ProgressFillWidth(int position, int limit, int width);
// "&" doubled, so the text shows it rather than an underlined letter.
CString DoubleAmpersands(const CString& text);

class CCellEdit;

class CCellListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CCellListCtrl)
public:
    CCellListCtrl();
    ~CCellListCtrl() override;

    virtual CListCellInfo* GetCellInfo(int nItem, int nSubItem);
    CCellEdit* EditCell(int nItem, int nSubItem);
    void EndEditing(BOOL bCancel);
    void SetFocusColumn(int nColumn);
    int GetFocusColumn() const { return m_nFocusColumn; }
    CCellEdit* GetActiveEditor() const { return m_pEditor; }

    // Whether the cell is drawn selected; its bounds (FALSE out of range).
    BOOL IsCellSelected(int nItem, int nSubItem) const;
    BOOL GetCellRect(int nItem, int nSubItem, RECT* rc) const;
    int GetColumnCount() const;
    // The colour state of one cell.
    CellColourState ColourState(int nSubItem) const;
    // The row whose cell text in the search column starts with the text
    // (case-insensitive), from the start row round; -1 when none.
    int FindCellText(const CString& text, int startRow);
    // The tool of a point: row x 1000 + column + 1 with the whole client
    // area and the text asked on request; -1 while editing or off every row.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;
    // Switches the cells' tool tips on or off: the list keeps one tool, the
    // cell under the mouse, whose text is asked of the list when it shows.
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    CToolTipCtrl* GetToolTips() const { return m_pTip.get(); }

    int m_nFindColumn = -1;
    BYTE m_bEditOnEnter = TRUE;
    BYTE m_bEditOnF2 = TRUE;
    BYTE m_bReportDblClick = TRUE;
    BYTE m_bCommitOnFocusLoss = TRUE;
    UINT m_nLastEditKey = 0;
    BYTE m_bCellNavigation = TRUE;
    CString m_strEmptyText;

    // For the editor: ends with the key, stores it and reports the text.
    void OnEditEnded(CCellEdit* editor, const CString* text, UINT key);
    LRESULT SendToParent(UINT msg, LPARAM lParam);

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnKeyMoved(WPARAM, LPARAM);
    afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnHotTrack(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnDblClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnFindItem(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

public:
    // Draws one cell into the context as the list's painting does.
    void DrawCell(CDC* dc, int nItem, int nSubItem);

private:
    void MoveFocusColumn(int nColumn);
    void InvalidateCell(int nItem, int nSubItem);
    void ReportClick(NMHDR* pNMHDR, UINT msg);
    bool Focused() const;
    void RelayToToolTips(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawEmptyText(CDC* dc, const RECT& below);

    std::unique_ptr<CToolTipCtrl> m_pTip;
    UINT_PTR m_nTipTool = 0;  // the cell tool now in the tool tip (0: none)
    char* m_pToolTipA = nullptr;
    char16_t* m_pToolTipW = nullptr;
    CCellEdit* m_pEditor = nullptr;
    int m_nFocusColumn = 0;
    CListCellInfo* m_pInfo;
};

// The in-place editor over a cell's text.
class CCellEdit : public CEdit {
public:
    CCellEdit(CCellListCtrl* list, int nItem, int nSubItem, const CString& text, BOOL commitOnFocusLoss);
    void EndEdit(BOOL bCancel, UINT key);
    int Row() const { return m_nItem; }
    int Column() const { return m_nSubItem; }

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnGetDlgCode(WPARAM, LPARAM);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    CCellListCtrl* m_pList;
    int m_nItem;
    int m_nSubItem;
    CString m_strInitial;
    BOOL m_bCommitOnFocusLoss;
    BOOL m_bEnding = FALSE;
};
