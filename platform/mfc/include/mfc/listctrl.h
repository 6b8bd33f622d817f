// Image lists and list controls. A CListCtrl is a list view window; its
// members send the list view's messages, so a call from a worker thread is
// carried out on the window's thread.
#pragma once

#include <mfc/commctrl.h>
#include <mfc/wnd.h>

class CEdit;

// Owns one image list handle: the destructor calls DeleteImageList, so copying is deleted, as two
// objects would otherwise destroy the same handle.
class CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    // Lends the handle without giving up ownership; it is null until a list is created or
    // attached.
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A bitmap resource cut into images as wide as it is high (cx wide).
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // Both Add forms return the index of the new image, or -1 on failure.
    int Add(HICON hIcon) { return ImageList_AddIcon(m_hImageList, hIcon); }
    int Add(HBITMAP hBitmap, COLORREF crMask) { return ImageList_AddMasked(m_hImageList, hBitmap, crMask); }
    int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
    // The images after nImage move down by one, so indices that rows already hold then point at
    // other pictures. An index of -1 removes all the images.
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
};

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // ---- items ----
    int GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }
    // Owner-data lists: the number of rows the parent answers for.
    BOOL SetItemCount(int nItems) { return (BOOL)SendMessage(LVM_SETITEMCOUNT, (WPARAM)nItems); }
    // The default flag keeps a changed count from repainting the whole list. The flags count only
    // for owner-data lists.
    BOOL SetItemCountEx(int iCount, DWORD dwFlags = LVSICF_NOINVALIDATEALL) {
        return (BOOL)SendMessage(LVM_SETITEMCOUNT, (WPARAM)iCount, (LPARAM)dwFlags);
    }
    // Returns the row's actual index, which in a sorting list may differ from the one asked for,
    // or -1 on failure. Use the result for later calls on the row.
    int InsertItem(const LVITEM* pItem) { return (int)SendMessage(LVM_INSERTITEM, 0, (LPARAM)pItem); }
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    // Later rows move up by one, so a loop that deletes by index should run from the last row to
    // the first.
    BOOL DeleteItem(int nItem) { return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)nItem); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
    BOOL GetItem(LVITEM* pItem) const { return (BOOL)SendMessage(LVM_GETITEM, 0, (LPARAM)pItem); }
    BOOL SetItem(const LVITEM* pItem) { return (BOOL)SendMessage(LVM_SETITEM, 0, (LPARAM)pItem); }
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                 LPARAM lParam);
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    // Only the state and stateMask of pItem matter here; the row comes from nItem.
    BOOL SetItemState(int nItem, LVITEM* pItem) {
        return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)pItem);
    }
    UINT GetItemState(int nItem, UINT nMask) const {
        return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)nItem, (LPARAM)nMask);
    }
    // The check box is a state image, numbered from 1: 1 is the empty box, 2 the ticked one. The
    // macro shifts the number into bits 12 to 15, so checked is 0x2000 and unchecked 0x1000.
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE) {
        return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    // Reverses SetCheck: 0x2000 >> 12 is 2, less 1 gives 1, so TRUE; 0x1000 gives 0, so FALSE.
    BOOL GetCheck(int nItem) const { return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) > 0; }
    // The search starts after nItem, which is itself left out; -1 starts at the first row. Returns
    // -1 when no row matches.
    int GetNextItem(int nItem, int nFlags) const {
        return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)nItem, MAKELPARAM(nFlags, 0));
    }
    UINT GetSelectedCount() const { return (UINT)SendMessage(LVM_GETSELECTEDCOUNT); }
    // A POSITION here is the row index plus one, so row 0 is not taken for the null that ends the
    // loop; no selection gives -1 + 1, which is null.
    POSITION GetFirstSelectedItemPosition() const { return (POSITION)(INT_PTR)(1 + GetNextItem(-1, LVNI_SELECTED)); }
    // Returns the row in pos and moves pos to the next selected one. With rows 0 and 3 selected,
    // pos starts at 1; the first call returns 0 and sets pos to 4, the second returns 3 and sets
    // it to null. Test pos before each call: a null one returns -1 and starts over. The next index
    // is found in advance, so deleting the returned row makes pos stale.
    int GetNextSelectedItem(POSITION& pos) const {
        int i = (int)(INT_PTR)pos - 1;
        pos = (POSITION)(INT_PTR)(1 + GetNextItem(i, LVNI_SELECTED));
        return i;
    }
    int GetSelectionMark() const { return (int)SendMessage(LVM_GETSELECTIONMARK); }
    int SetSelectionMark(int iIndex) { return (int)SendMessage(LVM_SETSELECTIONMARK, 0, (LPARAM)iIndex); }
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const {
        return (int)SendMessage(LVM_FINDITEM, (WPARAM)nStart, (LPARAM)pFindInfo);
    }
    // The procedure is given the lParam values of two rows, not their indices, with dwData as its
    // third argument, so set the item data before sorting.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
        return (BOOL)SendMessage(LVM_SORTITEMS, (WPARAM)dwData, (LPARAM)pfnCompare);
    }

    // ---- columns ----
    int InsertColumn(int nCol, const LVCOLUMN* pColumn) {
        return (int)SendMessage(LVM_INSERTCOLUMN, (WPARAM)nCol, (LPARAM)pColumn);
    }
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return (BOOL)SendMessage(LVM_DELETECOLUMN, (WPARAM)nCol); }
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const {
        return (BOOL)SendMessage(LVM_GETCOLUMN, (WPARAM)nCol, (LPARAM)pColumn);
    }
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn) {
        return (BOOL)SendMessage(LVM_SETCOLUMN, (WPARAM)nCol, (LPARAM)pColumn);
    }
    int GetColumnWidth(int nCol) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)nCol); }
    // The width travels in the low 16 bits, so LVSCW_AUTOSIZE (-1) goes out as 0xFFFF.
    BOOL SetColumnWidth(int nCol, int cx) {
        return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, (WPARAM)nCol, MAKELPARAM(cx, 0));
    }

    // ---- look ----
    DWORD SetExtendedStyle(DWORD dwNewStyle) {
        // A zero mask in wParam replaces the whole set of extended styles. To add one, combine it
        // with GetExtendedStyle first. Returns the previous set.
        return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)dwNewStyle);
    }
    DWORD GetExtendedStyle() const { return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE); }
    // The list keeps the handle, not the object: the image list must live
    // as long as the list shows it.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageList) const;
    BOOL SetBkColor(COLORREF cr) { return (BOOL)SendMessage(LVM_SETBKCOLOR, 0, (LPARAM)cr); }

    // ---- view ----
    BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
        return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)nItem, (LPARAM)bPartialOK);
    }
    int GetTopIndex() const { return (int)SendMessage(LVM_GETTOPINDEX); }
    int GetCountPerPage() const { return (int)SendMessage(LVM_GETCOUNTPERPAGE); }
    BOOL Scroll(CSize size) { return (BOOL)SendMessage(LVM_SCROLL, (WPARAM)size.cx, (LPARAM)size.cy); }
    BOOL RedrawItems(int nFirst, int nLast) {
        return (BOOL)SendMessage(LVM_REDRAWITEMS, (WPARAM)nFirst, (LPARAM)nLast);
    }
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
        // The message reads the wanted part of the row (an LVIR_ code) from the left field, then
        // overwrites the rectangle with the answer, so the caller's own left value is lost.
        if (lpRect) lpRect->left = (LONG)nCode;
        return (BOOL)SendMessage(LVM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
    }
    // Set pt, in client coordinates, beforehand; the list fills in the flags and the item. Returns
    // -1 when no row is hit.
    int HitTest(LVHITTESTINFO* pHitTestInfo) const { return (int)SendMessage(LVM_HITTEST, 0, (LPARAM)pHitTestInfo); }
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int SubItemHitTest(LPLVHITTESTINFO pInfo) { return (int)SendMessage(LVM_SUBITEMHITTEST, 0, (LPARAM)pInfo); }
    int GetHotItem() const { return (int)SendMessage(LVM_GETHOTITEM); }

    // ---- label editing (LVN_BEGINLABELEDIT may refuse; the parent keeps the
    // text by answering TRUE to LVN_ENDLABELEDIT) ----
    CEdit* EditLabel(int nItem);
    CEdit* GetEditControl() const;
    void CancelEditLabel() { SendMessage(LVM_CANCELEDITLABEL); }

private:
    // Room for the list types LVSIL_NORMAL (0), LVSIL_SMALL (1) and LVSIL_STATE (2), all null at
    // first. These are plain pointers, so destroying the control does not delete the image lists.
    CImageList* m_lists[3] = {};
};
