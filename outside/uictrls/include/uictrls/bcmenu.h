// Menus with pictures beside their commands.
//
// A BCMenu loads a menu resource and gives its commands pictures: the
// buttons of a toolbar resource (LoadToolbar: each button's image goes to
// the command of the same id) or single bitmaps (ModifyODMenu). The
// pictures stay with the menu when it is detached and handed to a frame or
// a document template, and show wherever the menu or one of its popups
// opens. The owner window hands the menu's WM_MEASUREITEM, WM_MENUCHAR and
// WM_INITMENUPOPUP to the class (MeasureItem, FindKeyboardShortcut,
// UpdateMenu) when IsMenu says the menu is one of these.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/menu.h>

#define BCMENU_DRAWMODE_ORIGINAL 0
#define BCMENU_DRAWMODE_XP 1

class BCMenu : public CMenu {
    DECLARE_DYNAMIC(BCMenu)
public:
    BCMenu();
    ~BCMenu() override;

    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenu(LPCTSTR lpszResourceName);
    // The images of the toolbar resource's buttons for the commands with the
    // buttons' ids; FALSE when there is no such toolbar or no menu.
    BOOL LoadToolbar(UINT nToolBar);
    // Changes the command's text (null keeps it) and, with a bitmap
    // resource id (-1 none), its picture. FALSE when no item has the command.
    BOOL ModifyODMenu(LPCTSTR lpstrText, UINT nID, int nIconNormal = -1);
    // The size the pictures are shown in (16 x 15 at first).
    void SetIconSize(int width, int height);
    CSize GetIconSize() const { return CSize(m_iconX, m_iconY); }

    static void SetMenuDrawMode(UINT mode);
    static UINT GetMenuDrawMode();

    // The size an item of the menu (or its popups) takes: its picture, its
    // text and the gaps around them.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
    // The answer to WM_MENUCHAR: MAKELRESULT(position, MNC_EXECUTE) for the
    // one item whose '&' letter is nChar, MNC_SELECT for the first of several,
    // 0 (MNC_IGNORE) when none has it.
    static LRESULT FindKeyboardShortcut(UINT nChar, UINT nFlags, CMenu* pMenu);
    // Gives the popup's commands their pictures again (items added or
    // changed since the pictures were set).
    static void UpdateMenu(CMenu* pMenu);
    // Whether the menu is (or is a popup of) a menu a BCMenu loaded.
    static BOOL IsMenu(CMenu* pMenu);
    static BOOL IsMenu(HMENU hMenu);

private:
    void ApplyImages();
    int m_iconX = 16;
    int m_iconY = 15;
};
