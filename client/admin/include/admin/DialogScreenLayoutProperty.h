// One screen layout shown read-only: its name, description and division on
// the first page, its screens on the second.
#pragma once

#include <admin/DialogScreenLayoutManager.h>

class CDialogScreenLayoutProperty : public CDialog {
public:
    enum { IDD = IDD_SCREENLAYOUT_PROPERTY };
    explicit CDialogScreenLayoutProperty(CWnd* pParent = nullptr);

    // The manager and the record to show; the dialog reads the row and its
    // screens again when it opens.
    void SetLayout(CDialogScreenLayoutManager* pManager, const admin::tagScreenLayoutInfo& layout);

    void ShowPage(int nPage);
    int CurrentPage() const { return m_nPage; }
    const std::vector<admin::tagSubScreenLayoutInfo>& Screens() const { return m_screens; }
    const admin::tagScreenLayoutInfo& Layout() const { return m_layout; }
    admin::tagLayoutListColumn Columns[2] = {};
    CQuickList& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnTabChanged(NMHDR* pNMHDR, LRESULT* pResult);
    LRESULT OnGetItemData(WPARAM, LPARAM);
    LRESULT OnListClick(WPARAM, LPARAM);
    HCURSOR OnQueryDragIcon();

private:
    CDialogScreenLayoutManager* m_pManager = nullptr;
    admin::tagScreenLayoutInfo m_layout{};
    std::vector<admin::tagSubScreenLayoutInfo> m_screens;
    int m_nPage = 1;
    int m_nClicked = -1;
    CTabCtrl m_tab;
    CQuickList m_list;
    CImageList m_images, m_selectedImages;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};
