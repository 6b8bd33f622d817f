// What every options page that holds settings does towards the sheet and the
// main frame. Its window, made when the sheet first shows it, keeps the
// application's main window as the one to notify and loads the page. A user
// change sets the page changed (and enables Apply). OK and Apply of the sheet
// save a changed page and send its message to the main frame, synchronously;
// a page that takes part in the sibling query also saves when another page
// asks, and asks after its own save, so a press writes every changed page.
// A save clears the changed flag whatever its outcome, so a press writes a
// page once; a failed save shows its message and announces nothing.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/ezoptions.h>

class COptionPage : public CEZPropertyPage {
    DECLARE_DYNAMIC(COptionPage)
public:
    // nMessage: what the page sends the main frame after a save (0: nothing);
    // bSiblings: whether the page answers and makes the sibling query.
    COptionPage(UINT nIDTemplate, UINT nMessage, bool bSiblings);
    ~COptionPage() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnApply() override;

    bool IsChanged() const { return m_bChangedFlag; }
    HWND NotifyWindow() const { return m_hNotifyWnd; }

protected:
    // Writes the page's rows; false when that failed (its message shown).
    virtual bool SaveSettings() = 0;
    // Binds and sets up the page's controls (from OnInitDialog, after the
    // base's initialisation).
    virtual void InitControls();
    // Reads the page's rows into its controls (from OnInitDialog, after
    // InitControls).
    virtual void ShowSettings() = 0;
    // The trace line of a save made by OnApply, OnOK or OnQuerySiblings.
    virtual void TraceSave(const char* caller);
    // A user change: the changed flag and the sheet's Apply button.
    void SetChanged();

    afx_msg LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void SaveAndAnnounce(const char* caller);
    UINT m_nMessage;
    bool m_bSiblings;
    bool m_bChangedFlag = false;
    HWND m_hNotifyWnd{};
};
