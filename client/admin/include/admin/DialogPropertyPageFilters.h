// The filter pages of the options sheet: check lists of the logged-in
// user's rows of FilterDevice, FilterEvent, AlarmFilterDevice and
// AlarmFilterEvent, whose Select flags decide which devices and kinds of
// event reach the user. The pages change the flags of rows that exist only.
// A device page shows one line per row; an event page one line per kind of
// event, the "on" and "off" items of a kind under their common name.
#pragma once

#include <admin/FilterEntries.h>
#include <admin/OptionPage.h>

#include <uictrls/quicklist.h>

#include <vector>

class CDialogPropertyPageFilterList : public COptionPage {
    DECLARE_DYNAMIC(CDialogPropertyPageFilterList)
public:
    ~CDialogPropertyPageFilterList() override;

    // The rows (event pages: the kept rows) and the lines of the list.
    const std::vector<admin::tagFilterRow>& Rows() const { return m_rows; }
    const std::vector<admin::tagFilterEntry>& Entries() const { return m_entries; }
    int LineCount() const;
    bool IsLineMarked(int line) const;
    CString LineName(int line) const;
    int SelectedLine() const { return m_nSelected; }
    CQuickList& List() { return m_list; }

    // A click on a line (negative: none), select all and select none, as the
    // list and the two buttons report them.
    void ClickLine(int line);
    void SelectAll(bool marked);

protected:
    CDialogPropertyPageFilterList(UINT nIDTemplate, UINT nListID, admin::FilterTable table, UINT nMessage,
                                  UINT nGoneTextID);
    void InitControls() override;
    void ShowSettings() override;
    bool SaveSettings() override;
    bool IsEventPage() const;

    afx_msg LRESULT OnGetItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    DECLARE_MESSAGE_MAP()

private:
    void Reload();
    UINT m_nListID;
    admin::FilterTable m_table;
    UINT m_nGoneTextID;
    std::vector<admin::tagFilterRow> m_rows;
    std::vector<admin::tagFilterEntry> m_entries;
    int m_nSelected = -1;
    CQuickList m_list;
    CFont m_font;
    CImageList m_images, m_selectedImages;
};

class CDialogPropertyPageDevice : public CDialogPropertyPageFilterList {
public:
    CDialogPropertyPageDevice();
};
class CDialogPropertyPageAlarmDevice : public CDialogPropertyPageFilterList {
public:
    CDialogPropertyPageAlarmDevice();
};
class CDialogPropertyPageEvent : public CDialogPropertyPageFilterList {
public:
    CDialogPropertyPageEvent();
};
// Its buttons mark and unmark the rows like the event page's.
class CDialogPropertyPageAlarmEvent : public CDialogPropertyPageFilterList {
public:
    CDialogPropertyPageAlarmEvent();
};
