// The user's event-receiving mode (870). Run modally by the main frame.
// Both modes are offered, the one in force selected: 1 every registered
// device with every alarm function, 2 only the devices on screen, without
// the alarm functions. OK stores a changed choice in the user's
// EventConnectionMode row, then puts it in force; a store that fails shows
// string 285 and changes nothing.
#pragma once

#include <mfc/afxwin.h>

class CDialogChangeEventMode : public CDialog {
public:
    enum { IDD = 870 };
    enum : UINT { IDC_MODE = 1278, IDC_DESCRIPTION = 1536 };
    explicit CDialogChangeEventMode(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Writes the user's mode: the first row of the user updated, or a row
    // added when the user has none; false when nothing could be stored.
    static bool StoreUserMode(int nUserID, int nMode);

protected:
    afx_msg void OnModeChanged();
    DECLARE_MESSAGE_MAP()

    int SelectedMode() const;
    void ShowDescription();
};
