// CPropertySheet and CPropertyPage: a tabbed dialog whose pages are child
// dialogs made from their templates (a page's template is a child dialog).
// The sheet shows one tab per page, the active page over the tabs' page
// area, and OK, Cancel and (unless PSH_NOAPPLYNOW) Apply at the bottom right.
#pragma once

#include <mfc/dialog.h>
#include <mfc/controls.h>
#include <mfc/tabctrl.h>

#include <memory>
#include <vector>

#define PSH_NOAPPLYNOW 0x00000080
#define ID_APPLY_NOW 0x3021
#define PSN_SETACTIVE (-200)

struct PROPSHEETHEADER_ZYV {
    DWORD dwFlags = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    // Called when the page becomes the active one (TRUE lets it) and when it
    // stops being it (FALSE keeps it active).
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    // The sheet's OK and Cancel, for every page that was created.
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnApply();
    void SetModified(BOOL bChanged = TRUE) { m_bModified = bChanged; }
    BOOL IsModified() const { return m_bModified; }
    CPropertySheet* GetSheet() const { return m_pSheet; }
    // The tab's text: the caption string, else the template's caption.
    CString GetTabText() const;

    UINT m_nIDCaption = 0;
    CString m_strCaption;

private:
    friend class CPropertySheet;
    CPropertySheet* m_pSheet = nullptr;
    BOOL m_bModified = FALSE;
};

class CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    BOOL SetActivePage(int nPage);
    CTabCtrl* GetTabControl() { return &m_tab; }
    // Modal; IDOK or IDCANCEL (the close box is Cancel).
    INT_PTR DoModal() override;

    PROPSHEETHEADER_ZYV m_psh;
    CString m_strCaption;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnApplyNow();
    afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    BOOL ShowPage(int nPage);
    std::vector<CPropertyPage*> m_pages;
    CTabCtrl m_tab;
    std::vector<std::unique_ptr<CButton>> m_buttons;
    int m_nActive = -1;
    UINT m_nStartPage = 0;
    std::unique_ptr<zyv::res::DlgTemplate> m_template;
};
