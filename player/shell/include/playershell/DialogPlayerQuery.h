// The page panel on the left of the playback view: a tab control with the
// remote, local, backup and export pages. Changing tabs stops the work of the page
// that is left (the device is disconnected, a running backup only after the
// operator agrees) and starts the page that is entered afresh.
#pragma once

#include <mfc/dialog.h>
#include <mfc/tabctrl.h>

class CDialogPlayerRemotePage;
class CDialogPlayerBackupPage;
class CDialogPlayerLocalPage;
class CDialogPlayerExportPage;

class CDialogPlayerQuery : public CDialog {
public:
    explicit CDialogPlayerQuery(CWnd* parent = nullptr);
    ~CDialogPlayerQuery() override;

    // Tab indexes.
    enum { kTabRemote = 0, kTabLocal = 1, kTabBackup = 2, kTabExport = 3, kTabCount = 4 };

    CDialogPlayerRemotePage* RemotePage() const { return m_pRemote; }
    CDialogPlayerBackupPage* BackupPage() const { return m_pBackup; }
    CDialogPlayerLocalPage* LocalPage() const { return m_pLocal; }
    CDialogPlayerExportPage* ExportPage() const { return m_pExport; }
    CTabCtrl& Tabs() { return m_tab; }
    int CurrentTab() const { return m_nCurrent; }

    // Places the page of a tab over the tab control's body and hides the others.
    void ShowPage(int tab);
    // Selects a tab by program: no leaving or entering steps.
    void SelectTab(int tab);
    // Leaving a tab stops its page's work; false keeps the tab (the operator
    // would not stop a running backup or conversion).
    bool LeaveTab(int tab);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTabChanging(NMHDR* header, LRESULT* result);
    afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CDialog* Page(int tab) const;
    void EnterTab(int tab);
    CTabCtrl m_tab;
    CDialogPlayerRemotePage* m_pRemote = nullptr;
    CDialogPlayerBackupPage* m_pBackup = nullptr;
    CDialogPlayerLocalPage* m_pLocal = nullptr;
    CDialogPlayerExportPage* m_pExport = nullptr;
    int m_nCurrent = 0;
    bool m_bInitialised = false;
};
