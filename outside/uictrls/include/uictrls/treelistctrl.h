// CTreeListCtrl: a tree whose rows carry texts in several columns, with
// images, check boxes, item data and the tree's own expanding. Dialog
// templates name its window class "Pastrell.TreeListCtrl"; the window is bound
// with DDX_Control or made with Create.
//
// The control tells its parent of a changed selection with one of three
// window messages (wParam the control id, lParam the newly selected item or
// null): WM_TREELIST_SELCHANGE_MOUSE, WM_TREELIST_SELCHANGE_KEY and
// WM_TREELIST_SELCHANGE_CODE, after the operator's click, the operator's key
// or a SelectItem call. Clicks, expanding and the operator's check box
// changes come as WM_NOTIFY (NM_CLICK, NM_DBLCLK, TLN_ITEMEXPANDED,
// TLN_ITEMCHECK) with an NMTREELIST record.
#pragma once

#include <mfc/afxcmn.h>

#include <cstdint>

BOOL ZyvRegisterTreeListClass();

class CTreeListItem;  // a row; only ever handled by pointer

#define TLI_ROOT (reinterpret_cast<CTreeListItem*>(static_cast<intptr_t>(-0x10000)))
#define TLI_FIRST (reinterpret_cast<CTreeListItem*>(static_cast<intptr_t>(-0x0FFFF)))
#define TLI_LAST (reinterpret_cast<CTreeListItem*>(static_cast<intptr_t>(-0x0FFFE)))

// Styles (SetStyle). Bits not listed are kept and have no effect.
#define TLC_TREELIST 0x00000001u        // the first column is the tree
#define TLC_MULTIPLESELECT 0x00000010u  // several rows selectable (Ctrl, Shift)
#define TLC_SHOWSELACTIVE 0x00000020u
#define TLC_SHOWSELALWAYS 0x00000040u    // the selection stays drawn without the focus
#define TLC_SHOWSELFULLROWS 0x00000080u  // the whole row is drawn selected
#define TLC_HEADER 0x00000100u           // column titles shown
#define TLC_HGRID 0x00000200u            // lines between rows
#define TLC_VGRID 0x00000400u            // lines between columns
#define TLC_TGRID 0x00000800u
#define TLC_HGRID_EXT 0x00001000u
#define TLC_VGRID_EXT 0x00002000u
#define TLC_HEADDRAGDROP 0x00004000u  // columns can be moved by their titles
#define TLC_TREELINE 0x00010000u
#define TLC_ROOTLINE 0x00020000u  // root rows get their expand buttons too
#define TLC_BUTTON 0x00040000u    // expand buttons
#define TLC_CHECKBOX 0x00080000u  // check boxes (on rows that show them)
#define TLC_IMAGE 0x00200000u     // row images
#define TLC_HOTTRACK 0x00400000u  // the row under the mouse drawn hot

// Column formats (InsertColumn): the low two bits align the column's text;
// the other bits are kept.
#define TLF_TEXTALIGN_LEFT 0x0000u
#define TLF_TEXTALIGN_RIGHT 0x0001u
#define TLF_TEXTALIGN_CENTER 0x0002u
#define TLF_TEXTALIGN_MASK 0x0003u

// Row states (SetItemState adds and removes bits).
#define TLIS_SELECTED 0x0001u
#define TLIS_EXPANDED 0x0002u
#define TLIS_CHECKED 0x0004u
#define TLIS_SHOWCHECKBOX 0x0010u     // the row shows its check box (TLC_CHECKBOX)
#define TLIS_CHECKBOXENABLED 0x0020u  // the operator may change it
// A new row shows an enabled check box.
#define TLIS_DEFAULT (TLIS_SHOWCHECKBOX | TLIS_CHECKBOXENABLED)

// Expand codes.
#define TLE_EXPAND 0
#define TLE_COLLAPSE 1
#define TLE_TOGGLE 2

// GetNextItem codes.
#define TLGN_ROOT 0
#define TLGN_NEXT 1
#define TLGN_PREVIOUS 2
#define TLGN_PARENT 3
#define TLGN_CHILD 4
#define TLGN_NEXTVISIBLE 5
#define TLGN_NEXTSELECT 6  // the next selected row in display order after the item (null: the first)

// Image lists (SetImageList): normal rows, selected rows, selected rows while
// the control does not have the focus.
#define TLSIL_NORMAL 0
#define TLSIL_SELECTED 1
#define TLSIL_INACTIVE 2

#define WM_TREELIST_SELCHANGE_MOUSE (WM_USER + 2000)
#define WM_TREELIST_SELCHANGE_KEY (WM_USER + 2001)
#define WM_TREELIST_SELCHANGE_CODE (WM_USER + 2002)

#define TLN_FIRST (0u - 1200u)
#define TLN_ITEMEXPANDED (TLN_FIRST - 1)  // uAction: TLE_EXPAND or TLE_COLLAPSE
#define TLN_ITEMCHECK (TLN_FIRST - 2)     // before the operator's change; non-zero refuses it

struct NMTREELIST {
    NMHDR hdr;
    CTreeListItem* pItem;  // the row (null: none)
    int iCol;              // the column hit (clicks)
    UINT uFlags;           // clicks: TVHT_ hit flags
    UINT uAction;          // TLN_ITEMEXPANDED: the code; TLN_ITEMCHECK: the new check (0/1)
    POINT pt;              // clicks: client coordinates
};

class CTreeListCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeListCtrl)
public:
    CTreeListCtrl();
    ~CTreeListCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetStyle(DWORD dwStyle);
    void SetImageList(CImageList* pNormal, CImageList* pSelected = nullptr, CImageList* pInactive = nullptr);
    void SetBkColor(COLORREF colour);

    // ---- columns ----
    int InsertColumn(LPCTSTR lpszColumnHeading, DWORD dwFormat = TLF_TEXTALIGN_LEFT, int nWidth = 0);
    int GetColumnCount() const;
    BOOL SetColumnModify(int nCol, BOOL bModify = TRUE);  // the operator may size the column
    BOOL SetColumnWidth(int nCol, int nWidth);
    int GetColumnWidth(int nCol) const;

    // ---- rows ----
    CTreeListItem* InsertItem(LPCTSTR lpszItem, CTreeListItem* pParent = TLI_ROOT,
                              CTreeListItem* pInsertAfter = TLI_LAST);
    BOOL DeleteItem(CTreeListItem* pItem);
    BOOL DeleteAllItems();
    int GetCount() const;  // every row, at every level
    int GetChildCount(CTreeListItem* pItem) const;

    BOOL SetItemText(CTreeListItem* pItem, LPCTSTR lpszText, int nSubItem = 0);
    CString GetItemText(CTreeListItem* pItem, int nSubItem = 0) const;
    BOOL SetItemData(CTreeListItem* pItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(CTreeListItem* pItem) const;
    BOOL SetItemState(CTreeListItem* pItem, DWORD dwAddState, DWORD dwRemoveState = 0);
    DWORD GetItemState(CTreeListItem* pItem, DWORD dwMask = 0xFFFFFFFFu) const;
    // The images of a row: collapsed, expanded, selected, selected and expanded.
    BOOL SetItemImage(CTreeListItem* pItem, int nImage, int nExpandImage, int nSelectedImage, int nExpandSelectedImage);
    BOOL SetCheck(CTreeListItem* pItem, BOOL bCheck = TRUE);
    BOOL GetCheck(CTreeListItem* pItem) const;

    CTreeListItem* GetNextItem(CTreeListItem* pItem, UINT nCode) const;
    CTreeListItem* GetRootItem() const { return GetNextItem(nullptr, TLGN_ROOT); }
    CTreeListItem* GetChildItem(CTreeListItem* pItem) const { return GetNextItem(pItem, TLGN_CHILD); }
    CTreeListItem* GetNextSiblingItem(CTreeListItem* pItem) const { return GetNextItem(pItem, TLGN_NEXT); }
    CTreeListItem* GetParentItem(CTreeListItem* pItem) const { return GetNextItem(pItem, TLGN_PARENT); }
    CTreeListItem* GetSelectedItem() const;  // the row with the focus
    int GetSelectedCount() const;

    BOOL Expand(CTreeListItem* pItem, int nCode);
    // Makes the row the only selected one and the focus, scrolled into view.
    BOOL SelectItem(CTreeListItem* pItem);
    BOOL EnsureVisible(CTreeListItem* pItem);
    // A point of the client area: the row there (null: none) and TVHT_ flags.
    CTreeListItem* HitTest(CPoint pt, UINT* pFlags = nullptr) const;

    struct Impl;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    Impl* m_impl = nullptr;
};
