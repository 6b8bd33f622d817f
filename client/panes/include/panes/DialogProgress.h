// The small progress box every tile grid keeps, hidden, as its child: one
// text progress bar at 0 %.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

class CDialogProgress : public CDialog {
public:
    enum { IDD = 792, IDC_PROGRESS_BAR = 1386 };
    static constexpr COLORREF kBarColour = 0x766454;
    explicit CDialogProgress(CWnd* pParent = nullptr) : m_pParentWnd(pParent) {}
    BOOL CreateBox() { return Create(IDD, m_pParentWnd); }
    BOOL OnInitDialog() override;

    CTextProgressCtrl m_progress;

private:
    CWnd* m_pParentWnd;
};
