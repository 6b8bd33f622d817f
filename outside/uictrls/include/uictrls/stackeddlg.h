// TStackedDialog: a dialog that shows one of several pages at a time in the
// place of one of its controls (the placeholder, hidden). Each page is a child
// dialog made from its template; the derived dialog makes the page objects
// (CreatePage) and hears of every change of the current page (OnPageChanged).
#pragma once

#include <mfc/afxwin.h>

#include <memory>
#include <vector>

class TStackedPage : public CDialog {
    DECLARE_DYNAMIC(TStackedPage)
public:
    TStackedPage(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~TStackedPage() override;

    // After the page's window is made, before it is destroyed, as it becomes
    // the current page and as it stops being it.
    virtual void OnCreatePage();
    virtual void OnDestroyPage();
    virtual void OnSetActive();
    virtual void OnKillActive();
    // Enter and Escape in a page end nothing.
    void OnOK() override;
    void OnCancel() override;
};

class TStackedPageHelper {
public:
    UINT GetId() const { return m_nId; }
    TStackedPage* GetPage() const { return m_pPage; }
    DWORD GetHelpId() const { return m_dwHelpId; }

private:
    friend class TStackedDialog;
    UINT m_nId = 0;
    TStackedPage* m_pPage = nullptr;
    DWORD m_dwHelpId = 0, m_dwData1 = 0, m_dwData2 = 0;
};

class TStackedDialog : public CDialog {
    DECLARE_DYNAMIC(TStackedDialog)
public:
    TStackedDialog(UINT nPlaceholderID, UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~TStackedDialog() override;

    // Makes the page of that id (CreatePage) and its window, hidden; null when
    // CreatePage gives none, the id is already added or the window cannot be
    // made.
    TStackedPageHelper* AddPage(UINT nId, DWORD dwHelpId = 0, DWORD dwData1 = 0, DWORD dwData2 = 0);
    // Makes the page of that id the one shown; FALSE for an id not added.
    BOOL SetPage(UINT nId);
    TStackedPageHelper* GetPage(UINT nId);

    BOOL OnInitDialog() override;

protected:
    virtual TStackedPage* CreatePage(UINT nId) = 0;
    virtual void OnPageChanged(UINT nId, BOOL bActivated);
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BOOL MakeWindow(TStackedPageHelper& helper);
    void DestroyPages();
    UINT m_nPlaceholderID;
    std::vector<std::unique_ptr<TStackedPageHelper>> m_pages;
    TStackedPageHelper* m_pCurrent = nullptr;
};
