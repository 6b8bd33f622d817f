// The stream statistics window (template 1132, "ZyvStatic"): frames received,
// decoded and rendered for the selected channel and for all channels, each
// as a total and as the count of the latest second, refreshed every second.
// Nothing in the client writes the twelve values, so the window shows its
// labels with empty value fields.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/dialog.h>

class CDialogZyvStatic : public CDialog {
public:
    enum { IDD = 1132 };
    explicit CDialogZyvStatic(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Indexed as the value controls 1640..1651 (control id - 1640).
    CString m_values[12];
    UINT_PTR m_nTimer = 0;
    int m_nRefreshes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Registers the window's template in the program's resources (once).
void RegisterZyvStaticResources();
