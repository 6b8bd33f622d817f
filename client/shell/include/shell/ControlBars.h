// The frame's docking bars: each hosts one pane dialog and keeps it filling
// the bar below its title.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bars.h>
#include <uictrls/sizecbar.h>

#include <panes/DialogDockWindow1.h>
#include <panes/DialogDockWindow4.h>
#include <panes/DialogDockWindowFavorite.h>
#include <panes/DialogDockWindow7.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <alarms/DialogDockWindow5.h>

// A sizing docking bar with its title and one pane.
class CPaneBar : public CSizingControlBarCF {
    DECLARE_DYNAMIC(CPaneBar)
public:
    // sizes: horizontal, vertical, floating; a bar without gripper shows no title.
    BOOL Create(LPCTSTR lpszTitle, CWnd* pParent, UINT nID, DWORD dwStyle, BOOL bHasGripper, CSize szHorz, CSize szVert,
                CSize szFloat);
    virtual CDialog* Pane() = 0;
    virtual BOOL CreatePane() = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

template <class TPane>
class CPaneBarOf : public CPaneBar {
public:
    TPane m_wndPane;
    CDialog* Pane() override { return &m_wndPane; }
    BOOL CreatePane() override {
        if (!m_wndPane.CreatePane(this)) return FALSE;
        m_wndPane.ShowWindow(SW_SHOW);
        return TRUE;
    }
};

class CControlBar1 : public CPaneBarOf<CDialogDockWindow1> {};
class CControlBar2 : public CPaneBarOf<CDialogDockWindow2> {};
class CControlBar3 : public CPaneBarOf<CDialogDockWindow3> {};
class CControlBar4 : public CPaneBarOf<CDialogDockWindow4> {};
class CControlBar5 : public CPaneBarOf<CDialogDockWindow5> {};
class CControlBar7 : public CPaneBarOf<CDialogDockWindow7> {};
// The favourites bar, docked under the sites pane.
class CControlBarFavorite : public CPaneBarOf<CDialogDockWindowFavorite> {};
