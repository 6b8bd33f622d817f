// The options sheet "Опции": a tree of page captions on the left, the page
// of the selected item on the right. It holds nineteen page objects and
// shows thirteen of them in its tree; each page loads the logged-in user's
// rows when it is first shown and saves them on OK or Apply, telling the
// main frame what changed. Made by its caller for one modal run, given the
// path of the page to open at (SetStartPage), run and destroyed.
#pragma once

#include <admin/DialogPropertyPageAudio.h>
#include <admin/DialogPropertyPageFilters.h>
#include <admin/DialogPropertyPageSettings.h>

#include <uictrls/ezoptions.h>

class CDialogPropertySheetFilter : public CEZOptionsDlg {
public:
    enum { IDD = 232 };
    explicit CDialogPropertySheetFilter(CWnd* pParent = nullptr);
    ~CDialogPropertySheetFilter() override;

    // The captions of the item to select when the sheet opens: the top-level
    // item a, its child b, then its child d and d's child "Устройство" (c
    // takes no part). A path that finds nothing selects nothing.
    void SetStartPage(CString a, CString b, CString c, CString d);

    BOOL OnInitDialog() override;

    // The item the start path names, or null.
    HTREEITEM FindStartItem();
    UINT_PTR ShowTimer() const { return m_nShowTimer; }

    CString m_strStartPage[4];

    // The pages, in the order they are made (destroyed in the reverse).
    CDialogPropertyPageRootViewer m_pageRootViewer;
    CDialogPropertyPageRootFilter m_pageRootFilter;
    CDialogPropertyPageFilter m_pageFilter;
    CDialogPropertyPageDevice m_pageDevice;
    CDialogPropertyPageEvent m_pageEvent;
    CDialogPropertyPageAlarmFilter m_pageAlarmFilter;
    CDialogPropertyPageAlarmDevice m_pageAlarmDevice;
    CDialogPropertyPageAlarmEvent m_pageAlarmEvent;
    CDialogPropertyPageSnapshot m_pageSnapshot;
    CDialogPropertyPageScreenSaver m_pageScreenSaver;
    CDialogPropertyPageInstantPlayer m_pageInstantPlayer;
    CDialogPropertyPageAudio m_pageAudio;
    CDialogPropertyPageFont m_pageFont;
    CDialogPropertyPageWindow m_pageWindow;
    CDialogPropertyPageRecord m_pageRecord;
    CDialogPropertyPageRootPlayer m_pageRootPlayer;
    CDialogPropertyPageBackup m_pageBackup;
    CDialogPropertyPageEventView m_pageEventView;
    CDialogPropertyPageRootCommon m_pageRootCommon;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_images;
    UINT_PTR m_nShowTimer = 0;
    HICON m_hIcon{};
};
