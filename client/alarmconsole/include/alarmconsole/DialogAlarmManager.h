// The alarm rule manager. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogAlarmManager : public CDialog {
public:
    enum { IDD = 2130 };
    explicit CDialogAlarmManager(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};
