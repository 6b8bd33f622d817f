// CSortListCtrl: a report list that sorts its rows by the column whose
// heading the operator clicks (again: the other way), shows the sort arrow
// in that heading, keeps each row's item data through every sort, and keeps
// the operator's column widths and sort under its name in the program's
// profile (LoadColumnInfo / SaveColumnInfo).
//
// The columns come from one heading text, "title, width;title, width...".
// Texts compare as numbers when both are numbers, otherwise as text without
// regard to case (Unicode-aware).
//
// The parent learns of the operator's choices by two messages:
// WM_SORTLIST_SELCHANGED (wParam the newly selected row, -1 when none) after
// every change of the selection, and WM_SORTLIST_ACTIVATE (wParam the row)
// when a row is double-clicked or Enter is pressed on it. Rows are the
// list's present (sorted) positions.
//
// Bind it to a report list of a dialog template (SubclassDlgItem) or make it
// with Create.
#pragma once

#include <mfc/afxcmn.h>

#include <map>
#include <vector>

#define WM_SORTLIST_SELCHANGED 0x13A1
#define WM_SORTLIST_ACTIVATE 0x13A2

class CSortListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CSortListCtrl)
public:
    CSortListCtrl();
    ~CSortListCtrl() override;

    // Replaces the columns; FALSE for a heading text without a column.
    BOOL SetHeadings(UINT uiStringID);
    BOOL SetHeadings(const CString& strHeadings);
    // A row at the end (or in its sorted place while the list is sorted) with
    // one text per column (missing ones empty); its index, -1 on failure.
    template <class... T>
    int AddItem(const T&... texts) {
        return AddItemTexts(std::vector<CString>{CString(texts)...}, -1);
    }
    // The same with the row's image from the small image list.
    template <class... T>
    int AddItemImage(int nImage, const T&... texts) {
        return AddItemTexts(std::vector<CString>{CString(texts)...}, nImage);
    }
    int AddItemTexts(const std::vector<CString>& texts, int nImage = -1);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    // The row's own value, kept with the row whatever the sorting does.
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    // Sorts by the column (ascending or not) and shows the arrow; FALSE for
    // a column the list does not have.
    BOOL Sort(int iColumn, BOOL bAscending);
    int GetSortColumn() const { return m_sortColumn; }
    BOOL IsSortAscending() const { return m_ascending; }

    // The name the layout is kept under (default: the control's id).
    void SetUniqueName(LPCTSTR lpszUniqueName) { m_name = lpszUniqueName; }
    // Widths and sort from the profile (nothing when none was saved or the
    // saved layout is for another number of columns); FALSE when nothing applied.
    BOOL LoadColumnInfo();
    BOOL SaveColumnInfo();

protected:
    void PreSubclassWindow() override;
    afx_msg BOOL OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnItemActivate(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct Row {
        std::vector<CString> texts;
        DWORD_PTR data = 0;
    };
    static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self);
    Row* RowOf(int nItem) const;
    CString Section() const;
    void ShowArrow();
    void Resort();
    void TellSelection();

    std::map<LPARAM, Row> m_rows;  // by the key each list row carries
    LPARAM m_nextKey = 1;
    int m_sortColumn = -1;
    BOOL m_ascending = TRUE;
    int m_lastSel = -2;
    CString m_name;
};
