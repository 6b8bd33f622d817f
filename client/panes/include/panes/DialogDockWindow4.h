// The status pane: who is logged in ("User (Group)") and the running date and
// time, in the user's caption colours.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

class CDialogDockWindow4 : public CDialog {
public:
    enum { IDD = 237 };
    enum { kTimerClock = 1, kClockPeriod = 1000 };
    // The six labels in the order they are set up: the two captions, the
    // user, the date, the time and the spare (hidden) one.
    static constexpr UINT kLabelIDs[6] = {1212, 1019, 1020, 1021, 1022, 1023};
    static constexpr UINT kBackground = 1213;

    CDialogDockWindow4() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;

    // Shows "  %s (%s)": the user's name and the group's name.
    void ShowUserName(LPCTSTR lpszUser, LPCTSTR lpszGroup);
    CString GetShownUserName() const { return m_strShown; }
    // Gives all six labels the user's caption colours and shadow (the font
    // options) and repaints the pane.
    void ApplyColourOptions();
    // Puts the date and time of the given local time in their labels.
    void ShowClock(const SYSTEMTIME& now);

    // The label of a control id of kLabelIDs; nullptr for any other.
    CStaticFader* Label(UINT nID);

    CStaticFader m_label[6];
    CString m_strShown;
    BOOL m_bInitialized = FALSE;
    UINT_PTR m_nTimer = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Show(int index, const CString& text, int size);
    void Layout();
};
