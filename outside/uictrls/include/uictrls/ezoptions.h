// CEZOptionsDlg: a property sheet whose pages are chosen in a tree. The
// sheet's dialog template holds the tree control (named with SetTreeCtrl);
// the sheet puts the pages to the right of the tree and its OK, Cancel and
// Apply buttons below them. CEZPropertyPage: a page of it, a child dialog made
// from its own template the first time it is shown.
#pragma once

#include <mfc/afxcmn.h>

#include <vector>

#ifndef PSM_QUERYSIBLINGS
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#endif
#ifndef ID_APPLY_NOW
#define ID_APPLY_NOW 0x3021
#endif

class CEZOptionsDlg;

class CEZPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CEZPropertyPage)
public:
    explicit CEZPropertyPage(UINT nIDTemplate);
    ~CEZPropertyPage() override;

    // Marks the page changed (the sheet's Apply button is enabled while any
    // page is) or unchanged.
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bChanged; }
    // Sends PSM_QUERYSIBLINGS to the sheet, which passes it to the other
    // pages until one answers non-zero; that answer (or 0) is returned.
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    // OK, Apply and Cancel of the sheet reach every page made. The page
    // keeps its changes in OnOK and OnApply and ends them with the base's,
    // which clears its changed flag.
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnApply();
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();

    CEZOptionsDlg* GetSheet() const { return m_pSheet; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    friend class CEZOptionsDlg;
    CEZOptionsDlg* m_pSheet = nullptr;
    BOOL m_bChanged = FALSE;
};

class CEZOptionsDlg : public CDialog {
    DECLARE_DYNAMIC(CEZOptionsDlg)
public:
    // The sheet's template and parent; a caption (empty: the template's) and
    // flags (1: the tree's label is shown above it).
    CEZOptionsDlg(UINT nIDTemplate, CWnd* pParentWnd, LPCTSTR lpszCaption, int nFlags);
    ~CEZOptionsDlg() override;

    // String-table ids of the OK, Cancel and Apply texts.
    void SetButtonResourceID(UINT nOK, UINT nCancel, UINT nApply);
    // The template's tree control that lists the pages, and its label.
    BOOL SetTreeCtrl(UINT nID, LPCTSTR lpszLabel);
    // Appends an item with the caption as the last child of the first item
    // (depth first) whose text is the parent caption, at the top level when
    // none has it; selecting the item shows the page. The sheet grows to
    // fit the page's template.
    BOOL AddPage(CEZPropertyPage* pPage, LPCTSTR lpszCaption, LPCTSTR lpszParentCaption, int nImage,
                 int nSelectedImage);

    CEZPropertyPage* GetActivePage() const { return m_pActive; }
    CTreeCtrl& GetTreeCtrl() { return m_TreeCtrl; }
    // Called by the pages.
    void PageChanged(CEZPropertyPage* pPage, BOOL bChanged);
    LRESULT QueryPagesBut(CEZPropertyPage* pSender, WPARAM wParam, LPARAM lParam);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The tree of page captions (bound by SetTreeCtrl).
    CTreeCtrl m_TreeCtrl;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnApplyNow();
    afx_msg LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend class CEZPropertyPage;
    void ShowPage(CEZPropertyPage* pPage);
    CRect PageArea() const;
    void Layout();
    void FitPage(CEZPropertyPage* pPage);
    HTREEITEM FindItem(HTREEITEM hFrom, const CString& text) const;

    struct Entry {
        CEZPropertyPage* page;
        HTREEITEM item;
    };
    std::vector<Entry> m_pages;
    CEZPropertyPage* m_pActive = nullptr;
    CEZPropertyPage* m_pQuerying = nullptr;  // the page whose query is under way
    CString m_caption, m_label;
    int m_nFlags = 0;
    UINT m_nTreeID = 0;
    UINT m_textIds[3] = {0, 0, 0};
    CButton m_ok, m_cancel, m_apply;
    CStatic m_labelWnd;
};
