// The alarm pane: the list of alarms; its action-handler part receives the results of the action plug-ins.
#pragma once

#include <mfc/afxwin.h>
#include <actionmng/ActionMng.h>

class CDialogDockWindow2 : public CDialog, public CActionHandler {
public:
    enum { IDD = 131 };
    CDialogDockWindow2() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    void OnAction(int result, ACTION_PARAM& param, void* info) override;
    // Results received so far.
    int m_nActionResults = 0;
};
