// Menus and accelerator tables.
//
// A menu is a list of items (command, popup, separator) kept by this library
// under an HMENU; a popup item owns its sub-menu. Menus come from a resource
// source (LoadMenu) or are built by the program. TrackPopupMenu shows a popup
// at a screen point: the operator's choice is posted to the owner window as
// WM_COMMAND (or returned with TPM_RETURNCMD); a greyed or disabled item is
// never chosen. Before a popup shows, its owner gets WM_INITMENUPOPUP, so the
// check marks and greys are brought up to date first.
//
// Popups go through one presenter: the drawn one (a toolkit menu) unless a
// test installs its own, which picks the item the operator would.
#pragma once

#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <mfc/winuser.h>

class CWnd;

#define MF_INSERT 0x0000u
#define MF_CHANGE 0x0080u
#define MF_APPEND 0x0100u
#define MF_DELETE 0x0200u
#define MF_REMOVE 0x1000u
#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_UNCHECKED 0x0000u
#define MF_CHECKED 0x0008u
#define MF_STRING 0x0000u
#define MF_POPUP 0x0010u
#define MF_MENUBARBREAK 0x0020u
#define MF_MENUBREAK 0x0040u
#define MF_DEFAULT 0x1000u
#define MF_RADIOCHECK 0x0200u  // as a state: the check is a radio dot
#define MFT_RADIOCHECK MF_RADIOCHECK

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

#ifndef WM_INITMENU
#define WM_INITMENU 0x0116
#endif
#ifndef WM_MENUSELECT
#define WM_MENUSELECT 0x011F
#endif

// The key a menu does not know (WM_MENUCHAR); owner-drawn items are measured
// and drawn through WM_MEASUREITEM and WM_DRAWITEM (mfc/winuser.h).
#ifndef WM_MENUCHAR
#define WM_MENUCHAR 0x0120
#endif
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

// Message-map entries of the owner-drawn menu messages, cracked for their
// handlers: void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT),
// void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT),
// LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu).
#define ON_WM_MEASUREITEM()                                                                         \
    ZYV_MM(WM_MEASUREITEM, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {       \
               static_cast<ThisClass*>(t)->OnMeasureItem(static_cast<int>(w),                       \
                                                         reinterpret_cast<LPMEASUREITEMSTRUCT>(l)); \
               return TRUE;                                                                         \
           }))
#define ON_WM_DRAWITEM()                                                                                           \
    ZYV_MM(WM_DRAWITEM, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {                         \
               static_cast<ThisClass*>(t)->OnDrawItem(static_cast<int>(w), reinterpret_cast<LPDRAWITEMSTRUCT>(l)); \
               return TRUE;                                                                                        \
           }))
#define ON_WM_MENUCHAR()                                                                                     \
    ZYV_MM(WM_MENUCHAR, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {                   \
               return static_cast<ThisClass*>(t)->OnMenuChar(LOWORD(w), HIWORD(w),                           \
                                                             CMenu::FromHandle(reinterpret_cast<HMENU>(l))); \
           }))

// Accelerator flags.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus; FALSE for a handle that is not a menu.
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);
// uIDNewItem is the command id, or the sub-menu's HMENU with MF_POPUP (the
// menu then owns the sub-menu).
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL ModifyMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
// RemoveMenu keeps a popup's sub-menu alive (the caller has it), DeleteMenu destroys it.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Return the previous state (MF_CHECKED / MF_GRAYED bits), or (DWORD)-1 when
// there is no such item. By command, sub-menus are searched too.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
BOOL CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags);
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuItemCount(HMENU hMenu);
UINT GetMenuItemID(HMENU hMenu, int nPos);  // (UINT)-1 for a popup or a bad position
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
// Menus of the registered resource sources; null when there is none.
HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName);
// Shows the popup; see the file comment. With TPM_RETURNCMD the result is the
// command chosen (0 for none), otherwise TRUE when a command was posted.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

// The menu bar of a top-level window (null removes it); the window is not
// the menu's owner: destroying the window leaves the menu to the caller.
BOOL SetMenu(HWND hWnd, HMENU hMenu);
HMENU GetMenu(HWND hWnd);
BOOL DrawMenuBar(HWND hWnd);

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName);
HACCEL CreateAcceleratorTable(LPACCEL paccel, int cAccel);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// A key message matching an entry of the table is sent to hWnd as
// WM_COMMAND (HIWORD 1) and TRUE returned; the message is then not
// dispatched. Shift, Ctrl and Alt are taken from GetKeyState.
int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
// The state of a key: the high bit set while it is held. Shift, Ctrl and Alt
// are known from the toolkit and from the key messages translated above.
SHORT GetKeyState(int nVirtKey);

#define AppendMenuA AppendMenu
#define InsertMenuA InsertMenu
#define ModifyMenuA ModifyMenu
#define GetMenuStringA GetMenuString
#define LoadMenuA LoadMenu
#define LoadAcceleratorsA LoadAccelerators
#define TranslateAcceleratorA TranslateAccelerator

namespace zyv {
// One popup about to be shown, as the presenter sees it.
struct PopupRequest {
    HMENU menu;
    HWND owner;
    int x, y;
    UINT flags;
};
// Returns the command the operator chose (0: none, the popup was dismissed).
// The library refuses a choice of a greyed, disabled, popup or missing item.
typedef UINT (*PopupMenuHook)(void* context, const PopupRequest& request);
// Installs the presenter (null restores the drawn one); returns the previous one.
PopupMenuHook SetPopupMenuHook(PopupMenuHook hook, void* context, void** previousContext = nullptr);
// Chooses a command of a window's menu bar as the operator would: the
// popups on the way open (their owner updates them first), and a greyed item
// is not chosen. TRUE when the command was posted.
BOOL ChooseMenuBarItem(HWND hWnd, UINT nID);
// A picture shown beside a command: every item of the command in the menu
// and its sub-menus shows it (the menu keeps its own copy; a null bitmap
// takes it away). FALSE when no item has the command.
BOOL SetMenuItemBitmap(HMENU hMenu, UINT nID, HBITMAP hBitmap);
// A copy of the picture of the command's first item (the caller deletes
// it); null when the item shows none.
HBITMAP GetMenuItemBitmap(HMENU hMenu, UINT nID);
}  // namespace zyv

class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;  // destroys the menu it still holds
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // A temporary object for a handle (kept until the handle is destroyed).
    static CMenu* FromHandle(HMENU hMenu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenu(LPCTSTR lpszResourceName);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    CMenu* GetSubMenu(int nPos) const;
    int GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};
