// The modeless waiting box (dialog 975): a running busy bar and one line of
// text, string 666 for kind 3, 706 for kind 7 and 667 for every other kind.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

class CDialogWaiting : public CDialog {
public:
    enum { IDD = 975, IDC_WAIT_TEXT = 1561, IDC_WAIT_BAR = 1562, IDI_WAIT = 128 };
    explicit CDialogWaiting(CWnd* pParent = nullptr) : m_pParentWnd(pParent) {}
    // The box as the frame makes it: modeless, hidden.
    BOOL CreateBox() { return Create(IDD, m_pParentWnd); }
    BOOL OnInitDialog() override;
    // Shows the box centred on its parent with the text of the kind and the
    // bar running from its start; a box already shown restarts.
    void ShowWaiting(int nKind);
    // Stops the bar, hides the box; kind 0.
    void HideWaiting();
    // The string of a kind's text.
    static UINT TextOfKind(int nKind) { return nKind == 3 ? 666 : nKind == 7 ? 706 : 667; }

    CKCBusyProgressCtrl m_busy{10, 0};
    short m_nKind = 0;

protected:
    // Escape: hidden, kind 0; the bar is left as it is.
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CWnd* m_pParentWnd;
    HICON m_hIcon = nullptr;
};
