// The waiting box: tells the user what the player waits for, with a moving
// busy bar; the view owns one, created hidden, and opens and closes it
// around recorder requests.
#pragma once

#include <mfc/dialog.h>

// Wait kinds.
enum PlayerWaitKind : int {
    WAIT_NONE = 0,
    WAIT_CONNECT = 1,
    WAIT_DISCONNECT = 2,
    WAIT_LOADING = 3,
    WAIT_SENDING = 4,
    WAIT_RECEIVING = 5,
    WAIT_CLOSING = 6,
};
// The string of a wait kind (258 for any kind without its own text).
UINT WaitingTextId(int kind);

class CWaitingDlg : public CDialog {
public:
    CWaitingDlg() : CDialog(103) {}
    // Shows the box with the kind's text, centred on its owner.
    void Open(int kind);
    void Close();
    int GetKind() const { return m_nKind; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    int m_nKind = 0;
    int m_nStep = 0;
};
