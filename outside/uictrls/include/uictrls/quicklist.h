// CQuickList: a report list that holds no rows. It asks its parent for every
// cell it draws (WM_QUICKLIST_GETLISTITEMDATA with the cell's CListItemData,
// which the parent fills with text, tooltip, image and colours), and tells
// the parent which row was clicked (WM_QUICKLIST_CLICK) and which row was
// activated by a double click or Enter (WM_QUICKLIST_DBLCLK). The row count
// is the list view's item count (SetItemCount), which also redraws the rows.
//
// Bind it to an owner-data report list of a dialog template
// ("SysListView32" with LVS_OWNERDATA | LVS_REPORT) or create it with Create.
#pragma once

#include <mfc/afxcmn.h>

// Sent to the parent for one cell about to be drawn (or whose tooltip is
// shown): wParam the list's control id, lParam CQuickList::CListItemData*.
// The parent fills the record and returns 0.
#define WM_QUICKLIST_GETLISTITEMDATA (WM_USER + 1979)
// A row was clicked (also a keyboard move of the focus): lParam
// CQuickList::CListHitInfo* whose first field is the row (-1: none).
#define WM_QUICKLIST_CLICK (WM_USER + 1981)
// A row was activated (double click, Enter): lParam as for the click.
#define WM_QUICKLIST_DBLCLK (WM_USER + 1984)

class CQuickList : public CListCtrl {
    DECLARE_DYNAMIC(CQuickList)
public:
    // One cell, as the parent fills it.
    class CListItemData {
    public:
        CListItemData();
        int GetItem() const { return m_item; }
        int GetSubItem() const { return m_subItem; }
        // Whether the row is drawn selected (the colours of the selected
        // state apply) and whether the list has the focus.
        bool IsSelected() const { return m_selected; }
        bool IsFocused() const { return m_focused; }

        CString m_text;
        CString m_tooltip;  // empty: no tooltip for the cell
        struct {
            int m_imageID = -1;                         // -1: no image
            CImageList* m_imageList = nullptr;          // for rows not selected
            CImageList* m_selectedImageList = nullptr;  // for selected rows (none: m_imageList)
            bool m_center = false;                      // the image centred in the cell, no text
        } m_image;
        struct {
            COLORREF m_textColor;
            COLORREF m_backColor;
            COLORREF m_selectedTextColor;
            COLORREF m_selectedBackColor;
        } m_colors;
        bool m_noSelection = false;  // drawn with the normal colours even when selected
        bool m_bold = false;         // the text in the list's font, bold

    private:
        friend class CQuickList;
        int m_item = -1, m_subItem = 0;
        bool m_selected = false, m_focused = false;
    };

    // The record of WM_QUICKLIST_CLICK and WM_QUICKLIST_DBLCLK.
    struct CListHitInfo {
        int m_item;     // -1 when no row was hit
        int m_subItem;  // the column hit (0 when none)
    };

    CQuickList();
    ~CQuickList() override;

    // A list made by the program (LVS_REPORT | LVS_OWNERDATA in the style).
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // The row that has the focus, -1 when none.
    int GetItemInFocus() const;
    // Cell tooltips (the cell's m_tooltip) shown while the mouse rests on it.
    BOOL EnableToolTips(BOOL bEnable = TRUE);

    // Fills a cell's record by asking the parent (what drawing does).
    void GetCellData(int nItem, int nSubItem, CListItemData* pData) const;

    struct Impl;

protected:
    void PreSubclassWindow() override;
    afx_msg BOOL OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnDblClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend struct Impl;
    void Install();
    void Report(UINT message, int item, int subItem);
    Impl* m_impl = nullptr;
    BOOL m_toolTips = FALSE;
};
