// The common controls' window side: class names, styles, messages,
// notifications and the records they carry (list views, tree views, image
// lists). Texts are UTF-8; the narrow records are the only ones.
#pragma once

#include <mfc/winuser.h>

// ---- window classes -------------------------------------------------------------
#define WC_LISTVIEW "SysListView32"
#define WC_TREEVIEW "SysTreeView32"
#define WC_TABCONTROL "SysTabControl32"
#define DATETIMEPICK_CLASS "SysDateTimePick32"
#define MONTHCAL_CLASS "SysMonthCal32"
#define TOOLTIPS_CLASS "tooltips_class32"

// Registers the common control classes of this process (also done when the
// library loads; a second call is harmless).
struct INITCOMMONCONTROLSEX {
    // Win32 callers set dwSize to sizeof(INITCOMMONCONTROLSEX) before the call and fill dwICC with
    // the ICC_ bits of the classes they want.
    DWORD dwSize;
    DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_DATE_CLASSES 0x00000100u
// The mask covers the low eight bits, so it includes list views (1), tree views (2) and tabs (8).
// ICC_DATE_CLASSES is 0x100 and lies outside it: a program that wants pickers and calendars by
// flag has to OR that bit in.
#define ICC_WIN95_CLASSES 0x000000FFu
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
void InitCommonControls();

// ---- image lists ------------------------------------------------------------------
#define ILC_MASK 0x0001u
#define ILC_COLOR 0x0000u
#define ILC_COLOR4 0x0004u
#define ILC_COLOR8 0x0008u
#define ILC_COLOR16 0x0010u
#define ILC_COLOR24 0x0018u
// The depth flags are the bit depth itself (0x20 is 32, 0x18 is 24). Bit 0 stays free in each of
// them, so ILC_MASK can be ORed in: ILC_COLOR32 | ILC_MASK is 0x21.
#define ILC_COLOR32 0x0020u
#define CLR_NONE 0xFFFFFFFFu
// A COLORREF colour is 0x00BBGGRR with a zero top byte. Both CLR_ values have 0xFF there, so
// neither can be mistaken for a real colour, not even white (0x00FFFFFF).
#define CLR_DEFAULT 0xFF000000u

// cx and cy fix the size of each image for the life of the list. The caller owns the returned
// handle and ends it with ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// The icon (or bitmap strip, cut into images of the list's width) is copied.
int ImageList_AddIcon(HIMAGELIST himl, HICON hicon);
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);  // i = -1 adds
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// Pixels of the colour crMask become the transparent ones, so no separate mask bitmap is needed.
// The result is the index of the first image added, or -1 on failure.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// Images behind a removed one move down by one, so indexes kept in items (iImage) have to be
// adjusted: after removing 2, the old image 3 is image 2.
BOOL ImageList_Remove(HIMAGELIST himl, int i);  // -1 removes all
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
// Draws image i at (x, y) of the context: the image's part of dx by dy
// pixels (0 takes the image's size), over rgbBk when that is a colour (the
// list's own background colour for CLR_DEFAULT, nothing for CLR_NONE).
#define ILD_NORMAL 0x0000u
#define ILD_TRANSPARENT 0x0001u
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                      COLORREF rgbFg, UINT fStyle);
inline BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
    // The zero dx and dy take the image's full size, and CLR_DEFAULT as rgbBk takes the list's own
    // background colour, so a plain draw depends on what ImageList_SetBkColor last set.
    return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

// ---- list views ---------------------------------------------------------------------
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// The view is a number from 0 to 3 in the two low bits, not a set of flags. Mask first and
// compare: a test with style & LVS_REPORT is also true for LVS_LIST, because 3 & 1 is 1.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SORTASCENDING 0x0010u
#define LVS_SORTDESCENDING 0x0020u
#define LVS_SHAREIMAGELISTS 0x0040u
#define LVS_NOLABELWRAP 0x0080u
#define LVS_AUTOARRANGE 0x0100u
#define LVS_EDITLABELS 0x0200u
// With this style the parent holds the rows. The list is given a row count with LVM_SETITEMCOUNT
// and asks for contents through LVN_GETDISPINFO, with LVN_ODCACHEHINT and LVN_ODFINDITEM as its
// companions.
#define LVS_OWNERDATA 0x1000u
#define LVS_NOSCROLL 0x2000u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

// Extended styles are a separate word, set with LVM_SETEXTENDEDLISTVIEWSTYLE. They must not be
// mixed into the window style, where the same bits mean something else: LVS_EX_GRIDLINES and
// LVS_REPORT are both 1.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_SUBITEMIMAGES 0x00000002u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_TRACKSELECT 0x00000008u
#define LVS_EX_HEADERDRAGDROP 0x00000010u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_ONECLICKACTIVATE 0x00000040u
#define LVS_EX_INFOTIP 0x00000400u
#define LVS_EX_LABELTIP 0x00004000u
#define LVS_EX_DOUBLEBUFFER 0x00010000u

// The base is shared with DTM_FIRST and MCM_FIRST, so a number has a meaning only together with
// the window's class: 0x1001 is LVM_SETBKCOLOR, DTM_GETSYSTEMTIME and MCM_GETCURSEL alike.
#define LVM_FIRST 0x1000u
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEM (LVM_FIRST + 5)
#define LVM_SETITEM (LVM_FIRST + 6)
#define LVM_INSERTITEM (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEM (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_GETCOLUMN (LVM_FIRST + 25)
#define LVM_SETCOLUMN (LVM_FIRST + 26)
#define LVM_INSERTCOLUMN (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETHOTITEM (LVM_FIRST + 61)
#define LVM_EDITLABEL (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_CANCELEDITLABEL (LVM_FIRST + 179)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIF_INDENT 0x0010u
#define LVIF_DI_SETITEM 0x1000u

#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u
#define LVIS_OVERLAYMASK 0x0F00u
#define LVIS_STATEIMAGEMASK 0xF000u
// Puts a state image index into the four bits of LVIS_STATEIMAGEMASK, so the index must lie in 0
// to 15. Indexes count from one and 0 means no state image: INDEXTOSTATEIMAGEMASK(2) is 0x2000,
// the checked box of a list with LVS_EX_CHECKBOXES.
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)

// Zero sets no filter. A search with LVM_GETNEXTITEM starts behind the given row, so -1 begins at
// the top, and the answer -1 ends the loop.
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVNI_ABOVE 0x0100u
#define LVNI_BELOW 0x0200u

// The column bits are numbered differently from the item bits: 0x0001 is LVCF_FMT here but
// LVIF_TEXT for an item, so the two families can't be exchanged.
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCF_IMAGE 0x0010u
#define LVCF_ORDER 0x0020u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
// The header's sort arrows, taken in a column's format as well (one column
// shows its arrow at a time).
#define HDF_SORTDOWN 0x0200
// The arrow bits lie outside LVCFMT_JUSTIFYMASK and can be ORed with an alignment: LVCFMT_RIGHT |
// HDF_SORTUP is 0x0401, and masking it gives back 1. Code that changes the arrow has to keep the
// alignment bits.
#define HDF_SORTUP 0x0400

// The two special widths are negative, so a width has to stay signed on its way into
// LVM_SETCOLUMNWIDTH.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
// The three parts together are 0x000E. Test flags & LVHT_ONITEM for non-zero rather than for
// equality, since a hit reports the part it struck.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)

#define LVFI_PARAM 0x0001u
#define LVFI_STRING 0x0002u
#define LVFI_PARTIAL 0x0008u
#define LVFI_WRAP 0x0020u

// For LVM_GETITEMRECT the wanted part is passed in the left member of the RECT, which the answer
// then overwrites. Set it again before each call when the record is reused in a loop.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVSICF_NOINVALIDATEALL 0x00000001u
#define LVSICF_NOSCROLL 0x00000002u

#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)
// An address with all bits set, standing for "ask the parent through LVN_GETDISPINFO". Code that
// reads pszText has to compare with it before treating the pointer as a string; I_IMAGECALLBACK
// does the same for iImage.
#define LPSTR_TEXTCALLBACK ((LPSTR)(INT_PTR)-1)

// One record for both directions: mask (LVIF_ bits) says which fields the caller supplies or wants
// filled. A field set without its bit is ignored, so new code must set the two together.
struct LVITEM {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    // Selects the bits of state that take part; a set changes the state to (old & ~stateMask) |
    // (state & stateMask). To deselect, pass state 0 with stateMask LVIS_SELECTED, which leaves
    // the focus bit alone.
    UINT stateMask;
    LPSTR pszText;
    // The size of the pszText buffer when text is read, terminator included. It counts bytes, and
    // a UTF-8 letter can take several. It plays no part when text is set.
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
typedef LVITEM* LPLVITEM;
typedef LVITEM LVITEMA;

struct LVCOLUMN {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
};
typedef LVCOLUMN* LPLVCOLUMN;

// flags chooses the key: LVFI_PARAM compares lParam, LVFI_STRING compares psz as a whole, and
// LVFI_PARTIAL accepts an item that begins with psz.
struct LVFINDINFO {
    UINT flags;
    LPCSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
};
typedef LVFINDINFO* LPLVFINDINFO;

// The caller fills pt in client coordinates; the hit test answers in the other fields. iItem is -1
// when the point meets no row, so check it before using it as an index.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
};
typedef LVHITTESTINFO* LPLVHITTESTINFO;

// The first two arguments are the lParam values of the two items, not their rows, so each item
// needs a useful lParam before sorting. A negative result puts the first item ahead; lParamSort is
// the caller's own value passed through.
typedef int (*PFNLVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

// Notification codes count down from zero in unsigned arithmetic, to match the unsigned code of
// NMHDR: 0u - 100 wraps to 0xFFFFFF9C and LVN_ITEMCHANGED is 0xFFFFFF9B. Compare them as UINT.
#define LVN_FIRST (0u - 100)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_BEGINLABELEDIT (LVN_FIRST - 5)
#define LVN_ENDLABELEDIT (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_ODSTATECHANGED (LVN_FIRST - 15)
#define LVN_HOTTRACK (LVN_FIRST - 21)
#define LVN_GETDISPINFO (LVN_FIRST - 50)
#define LVN_SETDISPINFO (LVN_FIRST - 51)
#define LVN_ODFINDITEM (LVN_FIRST - 52)
#define LVN_KEYDOWN (LVN_FIRST - 55)
// Both names are one number, so a switch can't have a case for each.
#define LVN_GETDISPINFOA LVN_GETDISPINFO
#define LVN_ODFINDITEMA LVN_ODFINDITEM

// hdr stands first in this and the other notification records, so the lParam of WM_NOTIFY can be
// read as NMHDR* and, once the code is known, cast to the full record. Keep it first.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    // Holds LVIF_ bits. For a selection change check LVIF_STATE here, then compare LVIS_SELECTED
    // in uOldState and uNewState: moving the focus alone also changes the state.
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
typedef NMLISTVIEW NM_LISTVIEW;

// Repeats the fields of NMLISTVIEW in the same order and adds uKeyFlags at the end. Keep the two
// in step, because handlers read either record through the other's type.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

struct NMLVDISPINFO {
    NMHDR hdr;
    // item.mask tells the handler of LVN_GETDISPINFO which fields are wanted. For text it either
    // copies at most cchTextMax bytes into pszText or points pszText at storage that outlives the
    // handler.
    LVITEM item;
};
typedef NMLVDISPINFO LV_DISPINFO;

struct NMLVFINDITEM {
    NMHDR hdr;
    int iStart;
    LVFINDINFO lvfi;
};
typedef NMLVFINDITEM* LPNMLVFINDITEM;

// The range includes both ends: iFrom 10 and iTo 19 announce ten rows. It is a hint for loading
// ahead, and LVN_GETDISPINFO may still ask for rows outside it.
struct NMLVCACHEHINT {
    NMHDR hdr;
    int iFrom;
    int iTo;
};
typedef NMLVCACHEHINT* LPNMLVCACHEHINT;

struct NMLVODSTATECHANGE {
    NMHDR hdr;
    int iFrom;
    int iTo;
    UINT uNewState;
    UINT uOldState;
};
typedef NMLVODSTATECHANGE* LPNMLVODSTATECHANGE;

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
typedef NMLVKEYDOWN* LPNMLVKEYDOWN;

namespace zyv {
// What a test does as the operator would, on the window's thread: a double
// click and a right click at a point of the client area, through the
// toolkit's input handling.
bool DoubleClickWindow(HWND hwnd, int x, int y);
bool RightClickWindow(HWND hwnd, int x, int y);
}  // namespace zyv

// ---- tree views ----------------------------------------------------------------------
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
// The TVI_ values are markers near the top of the address range, not handles: the negative number
// is widened to pointer size, so this one ends in FFFF0001 and TVI_LAST in FFFF0002. Compare with
// them before using an HTREEITEM as an item.
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_EDITLABELS 0x0008u
#define TVS_DISABLEDRAGDROP 0x0010u
#define TVS_SHOWSELALWAYS 0x0020u
#define TVS_NOTOOLTIPS 0x0080u
#define TVS_CHECKBOXES 0x0100u
#define TVS_TRACKSELECT 0x0200u
#define TVS_SINGLEEXPAND 0x0400u
#define TVS_INFOTIP 0x0800u
#define TVS_FULLROWSELECT 0x1000u
#define TVS_NOSCROLL 0x2000u
#define TVS_NONEVENHEIGHT 0x4000u

#define TV_FIRST 0x1100u
#define TVM_INSERTITEM (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEM (TV_FIRST + 12)
#define TVM_SETITEM (TV_FIRST + 13)
#define TVM_EDITLABEL (TV_FIRST + 14)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETITEMSTATE (TV_FIRST + 39)

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// These are relations to compare by value, not flags. TVM_GETNEXTITEM follows them from a given
// item; TVM_SELECTITEM takes TVGN_CARET, TVGN_DROPHILITE or TVGN_FIRSTVISIBLE to say what kind of
// selection is meant.
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
#define TVGN_CARET 0x0009u
#define TVGN_LASTVISIBLE 0x000Au

#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
// Has the bits of both TVE_COLLAPSE and TVE_EXPAND, so compare the action for equality: TVE_TOGGLE
// & TVE_EXPAND is non-zero too.
#define TVE_TOGGLE 0x0003u

#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u

#define TVIS_SELECTED 0x0002u
#define TVIS_CUT 0x0004u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_EXPANDEDONCE 0x0040u
#define TVIS_OVERLAYMASK 0x0F00u
#define TVIS_STATEIMAGEMASK 0xF000u

// Given in cChildren, it makes the tree ask the parent with TVN_GETDISPINFO and TVIF_CHILDREN
// whether to offer an expand button.
#define I_CHILDRENCALLBACK (-1)

#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
// Comes to 0x0046 and leaves out the indent, the button and the space to the right, so a click on
// the expand button doesn't count as a click on the item.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)

#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u

// Works as LVITEM does, with TVIF_ bits in mask, but the item is named by hItem, not by an index.
// The state bits that count are again chosen by stateMask.
struct TVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    // Non-zero gives the item an expand button even before it has children, which lets the parent
    // insert them on TVN_ITEMEXPANDING.
    int cChildren;
    LPARAM lParam;
};
typedef TVITEM* LPTVITEM;
typedef TVITEM TV_ITEM;

struct TVINSERTSTRUCT {
    HTREEITEM hParent;
    // The sibling to follow, or one of TVI_FIRST, TVI_LAST and TVI_SORT. Inserting with TVI_LAST
    // keeps the order of the calls.
    HTREEITEM hInsertAfter;
    TVITEM item;
};
typedef TVINSERTSTRUCT* LPTVINSERTSTRUCT;
typedef TVINSERTSTRUCT TV_INSERTSTRUCT;

struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;

typedef int (*PFNTVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
// The sort reorders the direct children of hParent and doesn't descend; deeper levels need a call
// each. lParam is handed to lpfnCompare as its third argument.
struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};
typedef TVSORTCB* LPTVSORTCB;

#define TVN_FIRST (0u - 400)
// Sent before the change, and a non-zero answer refuses it; TVN_SELCHANGED comes afterwards, when
// the change can no longer be stopped.
#define TVN_SELCHANGING (TVN_FIRST - 1)
#define TVN_SELCHANGED (TVN_FIRST - 2)
#define TVN_GETDISPINFO (TVN_FIRST - 3)
#define TVN_SETDISPINFO (TVN_FIRST - 4)
#define TVN_ITEMEXPANDING (TVN_FIRST - 5)
#define TVN_ITEMEXPANDED (TVN_FIRST - 6)
#define TVN_BEGINDRAG (TVN_FIRST - 7)
#define TVN_BEGINRDRAG (TVN_FIRST - 8)
#define TVN_DELETEITEM (TVN_FIRST - 9)
#define TVN_BEGINLABELEDIT (TVN_FIRST - 10)
#define TVN_ENDLABELEDIT (TVN_FIRST - 11)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_GETINFOTIP (TVN_FIRST - 13)

struct NMTREEVIEW {
    NMHDR hdr;
    // The meaning depends on the code in hdr: a TVC_ cause for the selection notifications, a TVE_
    // value for the expanding ones.
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;
typedef NMTREEVIEW NM_TREEVIEW;

struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};
typedef NMTVDISPINFO TV_DISPINFO;

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
typedef NMTVKEYDOWN* LPNMTVKEYDOWN;

// TVN_GETINFOTIP (a tree of TVS_INFOTIP style, the mouse resting on an
// item): the parent writes the tip into pszText (cchTextMax bytes, given
// empty); a tip left empty shows what a tree without the style shows.
struct NMTVGETINFOTIP {
    NMHDR hdr;
    LPSTR pszText;
    int cchTextMax;
    HTREEITEM hItem;
    LPARAM lParam;
};
typedef NMTVGETINFOTIP* LPNMTVGETINFOTIP;
#define INFOTIPSIZE 1024

namespace zyv {
// An operator's drag with the left button from one point of the client area
// to another (press, moves, release).
bool DragWindow(HWND hwnd, int x0, int y0, int x1, int y1);
}  // namespace zyv

// ---- tab controls --------------------------------------------------------------------
#define TCS_BOTTOM 0x0002u
#define TCS_BUTTONS 0x0100u
#define TCS_MULTILINE 0x0200u
#define TCS_FIXEDWIDTH 0x0400u
#define TCS_FOCUSNEVER 0x8000u

#define TCM_FIRST 0x1300u
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEM (TCM_FIRST + 5)
#define TCM_SETITEM (TCM_FIRST + 6)
#define TCM_INSERTITEM (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
// wParam sets the direction: zero turns the control's rectangle into the page area inside it,
// non-zero turns a wanted page area into the control's size.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)

#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
// The value is 0x0008, not the 0x0004 of LVIF_PARAM and TVIF_PARAM, so a mask built from another
// control's bits would miss lParam.
#define TCIF_PARAM 0x0008u
#define TCIF_STATE 0x0010u

#define TCHT_NOWHERE 0x0001u
#define TCHT_ONITEMICON 0x0002u
#define TCHT_ONITEMLABEL 0x0004u
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

struct TCITEM {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
typedef TCITEM* LPTCITEM;
typedef TCITEM TC_ITEM;

// Unlike the list and tree records this one has no item field: the tab's index is the result of
// TCM_HITTEST, -1 for none.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};
typedef TCHITTESTINFO* LPTCHITTESTINFO;

#define TCN_FIRST (0u - 550)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Comes before the switch, and TRUE keeps the current tab. TCN_SELCHANGE follows a completed
// switch and is the place to show the new page.
#define TCN_SELCHANGING (TCN_FIRST - 2)

// ---- date and time pickers -----------------------------------------------------------
#define DTS_SHORTDATEFORMAT 0x0000u
#define DTS_UPDOWN 0x0001u
#define DTS_SHOWNONE 0x0002u
#define DTS_LONGDATEFORMAT 0x0004u
// The formats share bits with other styles: this one contains DTS_UPDOWN (1), and 0x000C contains
// DTS_LONGDATEFORMAT (4). Compare the whole format value rather than test a single bit.
#define DTS_TIMEFORMAT 0x0009u
#define DTS_SHORTDATECENTURYFORMAT 0x000Cu
#define DTS_RIGHTALIGN 0x0020u

#define DTM_FIRST 0x1000u
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_GETRANGE (DTM_FIRST + 3)
#define DTM_SETRANGE (DTM_FIRST + 4)
#define DTM_SETFORMAT (DTM_FIRST + 5)

#define GDT_ERROR (-1)
// Success is zero, so compare with GDT_VALID and don't use the result as a truth value. GDT_NONE
// is the unticked state of a DTS_SHOWNONE picker.
#define GDT_VALID 0
#define GDT_NONE 1
// The range messages use an array of two SYSTEMTIMEs, minimum first and maximum second; these bits
// say which of them is in force.
#define GDTR_MIN 0x0001u
#define GDTR_MAX 0x0002u

#define DTN_FIRST2 (0u - 753)
#define DTN_CLOSEUP (DTN_FIRST2)
#define DTN_DROPDOWN (DTN_FIRST2 - 1)
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    // Read st when dwFlags is GDT_VALID; with GDT_NONE there is no date in it.
    SYSTEMTIME st;
};
typedef NMDATETIMECHANGE* LPNMDATETIMECHANGE;

// ---- month calendars -----------------------------------------------------------------
#define MCS_DAYSTATE 0x0001u
#define MCS_MULTISELECT 0x0002u
#define MCS_WEEKNUMBERS 0x0004u
#define MCS_NOTODAYCIRCLE 0x0008u
#define MCS_NOTODAY 0x0010u

#define MCM_FIRST 0x1000u
#define MCM_GETCURSEL (MCM_FIRST + 1)
#define MCM_SETCURSEL (MCM_FIRST + 2)
#define MCM_GETRANGE (MCM_FIRST + 17)
#define MCM_SETRANGE (MCM_FIRST + 18)

#define MCN_SELCHANGE (0u - 749)
#define MCN_SELECT (0u - 746)

struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
typedef NMSELCHANGE* LPNMSELCHANGE;

// ---- tool tips -------------------------------------------------------------------------
#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u

// Says that uId is a window handle and the tool is that whole window; without it uId is a plain
// number and rect bounds the tool.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
// Lets the tip watch the tool window's mouse messages itself. Without it the owner has to pass
// them on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOL (WM_USER + 4)
#define TTM_DELTOOL (WM_USER + 5)
#define TTM_NEWTOOLRECT (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFO (WM_USER + 8)
#define TTM_GETTEXT (WM_USER + 11)
#define TTM_UPDATETIPTEXT (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETCURRENTTOOL (WM_USER + 15)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_POP (WM_USER + 28)
#define TTM_POPUP (WM_USER + 34)

// hwnd and uId together name a tool, so later messages such as TTM_DELTOOL and TTM_UPDATETIPTEXT
// need the same pair that TTM_ADDTOOL was given.
struct TOOLINFO {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    // LPSTR_TEXTCALLBACK here makes the tip ask for its text with TTN_GETDISPINFO when it is about
    // to show.
    LPSTR lpszText;
    LPARAM lParam;
};
typedef TOOLINFO* LPTOOLINFO;
typedef TOOLINFO TTTOOLINFO;

#define TTN_FIRST (0u - 520)
#define TTN_GETDISPINFO (TTN_FIRST - 0)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXT TTN_GETDISPINFO
#define TTN_NEEDTEXTA TTN_GETDISPINFO
// The wide form is never sent: texts are UTF-8 (handlers of it stay unused).
#define TTN_NEEDTEXTW (TTN_FIRST - 10)

struct NMTTDISPINFO {
    NMHDR hdr;
    LPSTR lpszText;
    // A short tip can be copied here: 79 bytes and the terminator, fewer letters when some take
    // several bytes. For a longer one point lpszText at storage that lives on after the handler
    // returns.
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
typedef NMTTDISPINFO* LPNMTTDISPINFO;
// The wide request (TTN_NEEDTEXTW): the same record with UTF-16 text.
struct NMTTDISPINFOW {
    NMHDR hdr;
    char16_t* lpszText;
    // Eighty UTF-16 units take 160 bytes against the 80 of the narrow record, so the fields behind
    // it sit at other offsets. A handler must look at the code before choosing the type.
    char16_t szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
typedef NMTTDISPINFO TOOLTIPTEXT;
typedef NMTTDISPINFO TOOLTIPTEXTA;

// ---- custom drawing (list and tree views) ------------------------------------------
// WM_NOTIFY NM_CUSTOMDRAW: the control asks its parent before it paints
// (CDDS_PREPAINT), then, if asked to, before each item (CDDS_ITEMPREPAINT)
// and each sub-item of a report row (CDDS_ITEMPREPAINT | CDDS_SUBITEM). An
// item's or sub-item's answer may change the record's text colours (applied
// to the default drawing) or draw into hdc itself and answer CDRF_SKIPDEFAULT.
// The rectangles are in the control's client coordinates. Post-paint stages
// are not sent.
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define CDDS_PREPAINT 0x00000001u
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_PREERASE 0x00000003u
#define CDDS_POSTERASE 0x00000004u
#define CDDS_ITEM 0x00010000u
// A stage is a scope bit plus a phase: an item before painting is 0x00010001 and a sub-item
// 0x00030001. Compare the whole stage, since the item value is contained in the sub-item one.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_SUBITEM 0x00020000u
#define CDRF_DODEFAULT 0x00000000u
#define CDRF_NEWFONT 0x00000002u
#define CDRF_SKIPDEFAULT 0x00000004u
#define CDRF_NOTIFYPOSTPAINT 0x00000010u
#define CDRF_NOTIFYITEMDRAW 0x00000020u
// Shares its value with CDRF_NOTIFYITEMDRAW; the stage being answered tells them apart. Given at
// CDDS_PREPAINT it asks for the items, given at CDDS_ITEMPREPAINT for the sub-items of that row.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020u
#define CDRF_NOTIFYPOSTERASE 0x00000040u
#define CDIS_SELECTED 0x0001u
#define CDIS_GRAYED 0x0002u
#define CDIS_DISABLED 0x0004u
#define CDIS_CHECKED 0x0008u
#define CDIS_FOCUS 0x0010u
#define CDIS_DEFAULT 0x0020u
#define CDIS_HOT 0x0040u

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec;  // the row (list) or the item handle (tree)
    UINT uItemState;
    LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;

// nmcd stands first so that one pointer serves as NMHDR, NMCUSTOMDRAW and this record. Handlers
// change clrText and clrTextBk in place, through the pointer they were given.
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    // Meaningful at the sub-item stage, where it is the column being painted; the row is in
    // nmcd.dwItemSpec.
    int iSubItem;
    DWORD dwItemType;
    COLORREF clrFace;
    int iIconEffect;
    int iIconPhase;
    int iPartId;
    int iStateId;
    RECT rcText;
    UINT uAlign;
};
typedef NMLVCUSTOMDRAW* LPNMLVCUSTOMDRAW;

struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iLevel;
};
typedef NMTVCUSTOMDRAW* LPNMTVCUSTOMDRAW;
