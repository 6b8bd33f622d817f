// The journal window "Журнал": a toolbar (save as CSV, print, delete journal
// files) over a query pane whose two tabs each hold a query page at the left
// and a paged list at the right: tab 0 the logons, tab 1 the device events.
// One window lives as long as the main frame, which shows it on demand; the
// pages and lists reach what the window shares (the name tables, the data
// folder, the delete progress window) through JournalWindow, and the frame's
// services through the journal host.
#pragma once

#include <journal/JournalQuery.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/tabctrl.h>
#include <mfc/tooltipctrl.h>
#include <uictrls/quicklist.h>
#include <uictrls/truecolortoolbar.h>

#include <memory>

// Messages of the journal window to its lists.
#define WM_HISTORY_EXPORT 0xFB8         // save the whole result as CSV
#define WM_HISTORY_PRINTPAGE 0xFB9      // wParam CPrintPage*, lParam the index of the page's first row
#define WM_HISTORY_DELETEALL 0xFBA      // delete every row found
#define WM_HISTORY_UPDATEBUTTONS 0x514  // the logon list's buttons again

// Commands of the toolbar.
enum JournalCommand { kCmdJournalSave = 33031, kCmdJournalPrint = 33033, kCmdJournalDeleteFile = 33161 };

class CPrintPage;

// A string of the journal's string table.
CString JournalText(UINT id);
// A list cell of the journal's lists: its text (also its tooltip), window
// colours, highlight colours when selected.
void FillJournalCell(CQuickList::CListItemData* cell, const CString& text);

// What the journal needs of the main frame.
class CJournalHost {
public:
    virtual ~CJournalHost() = default;
    // The setup connection, opened when closed; null (string 285 shown) when it cannot be.
    virtual CDatabase* GetSetupDatabase() = 0;
    virtual CString GetDataFolder() = 0;
    virtual CString GetInstallPath() = 0;
    virtual int GetUserID() = 0;
    virtual int GetUserGroupID() = 0;
    // The main view's print job of the journal window's pages.
    virtual void PrintJournalPages() {}
    // The model id of a device's Device row, -1 when none.
    virtual int GetDeviceModelId(int deviceID) { return -1; }
    // The group's hard-drive right for the device.
    virtual BOOL HasHardDriveAccess(int deviceID) { return FALSE; }
    // The instant viewer for a camera event; the instant player's request.
    virtual void OpenEventViewer(int deviceID, int cameraNumber) {}
    virtual void OpenInstantPlayer(const tagJournalEventRow& row) {}
};
void SetJournalHost(CJournalHost* host);
CJournalHost* GetJournalHost();

// ---- decisions ---------------------------------------------------------------------------
// The time span of a query page. type 0 a day, 1 between, 2 from the start for
// the duration, 3 the last duration up to now. Refused (string 580) when a
// span ends before it starts or starts in the future.
struct JournalSpan {
    bool refused = false;
    std::time_t start = 0, end = 0;  // the pickers' values afterwards
    bool setStart = false, setEnd = false;
};
JournalSpan CheckJournalSpan(int type, std::time_t start, std::time_t end, int durationSeconds, std::time_t now);
// The seconds of a duration entry: unit 0 hours (1, 3, 6, 12, 24), 1 minutes (10, 30, 60).
int JournalDurationSeconds(int unit, int entry);

struct JournalButtonsInput {
    bool groupOne;         // the logged-in user is of group 1
    int total;             // rows of the last search
    int selected;          // selected rows of the list
    bool videoEvent;       // the chosen row's event is tied to a camera
    int modelKind;         // of the chosen row's device (-1 unknown)
    bool cameraAccess;     // the group may see the chosen row's camera
    bool hardDriveAccess;  // the group's hard-drive right for its device
};
struct JournalButtons {
    bool viewer = false, player = false, remove = false, removeAll = false;
};
JournalButtons DecideJournalButtons(const JournalButtonsInput& in);

// ---- the windows ---------------------------------------------------------------------------
class CDialogHistory;
class CDialogHistoryQuery;
class CHistoryListBase;

// The progress window of deletions, "Удалить..." with "Стоп".
class CHistoryDeleteProgress : public CDialog {
public:
    enum { IDD = 999 };
    CHistoryDeleteProgress() : CDialog(IDD) {}
    BOOL m_bStop = FALSE;
    void Start(int total);  // rows to do, "0%", centred and shown
    void Step();            // one row done
    int m_nTotal = 0, m_nDone = 0;
    CProgressCtrl m_bar;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnStop();
    DECLARE_MESSAGE_MAP()
};

// A query page: the filters and the time span, the files chosen and the rows
// counted (CJournalSearch); the list shows its pages.
class CHistoryPageBase : public CDialog {
public:
    CHistoryPageBase(UINT id, JournalKind kind) : CDialog(id), m_search(kind) {}
    CDialogHistoryQuery* m_pQuery = nullptr;
    CJournalSearch m_search;
    CHistoryListBase* List() const;

    void ResetFilters();
    // Command 1520: filters reset, the list emptied.
    afx_msg void OnInitialize();
    // Command 1521; FALSE when the span was refused.
    afx_msg BOOL OnSearch();
    // Search again after a deletion (rows journaled since stay out).
    void Recount();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnTimeTypeChanged();
    afx_msg void OnDurationUnitChanged();
    afx_msg void OnGroupChanged();
    afx_msg void OnStartDateChanged(NMHDR*, LRESULT* result);
    virtual void FillOwnLists() = 0;
    virtual JournalFilter ReadFilter() = 0;
    virtual JournalClock Clock() { return JournalClock::PC; }
    void FillUsers(int groupEntry);
    void EnableTimeControls(int type);
    BOOL RunSearch(bool recount);

public:
    // A date or time picker's local time.
    void SetPicker(UINT id, std::time_t t);
    std::time_t Picker(UINT id);

protected:
    UINT m_nDurationUnitId;
    DECLARE_MESSAGE_MAP()
};

class CDialogHistoryLoginPage : public CHistoryPageBase {
public:
    enum { IDD = 939 };
    CDialogHistoryLoginPage() : CHistoryPageBase(IDD, JournalKind::Logon) { m_nDurationUnitId = 1282; }

protected:
    void FillOwnLists() override;
    JournalFilter ReadFilter() override;
    DECLARE_MESSAGE_MAP()
};

class CDialogHistoryNormalEventPage : public CHistoryPageBase {
public:
    enum { IDD = 941 };
    CDialogHistoryNormalEventPage() : CHistoryPageBase(IDD, JournalKind::NormalEvent) { m_nDurationUnitId = 1285; }

protected:
    void FillOwnLists() override;
    JournalFilter ReadFilter() override;
    JournalClock Clock() override;
    afx_msg void OnDeviceChanged();
    afx_msg void OnDeviceClock();
    afx_msg void OnPcClock();
    DECLARE_MESSAGE_MAP()
};

// A paged list of one search's rows, 31 a page.
class CHistoryListBase : public CDialog {
public:
    CHistoryListBase(UINT id, UINT listId, JournalKind kind) : CDialog(id), m_nListId(listId), m_kind(kind) {}
    CHistoryPageBase* m_pPage = nullptr;
    CQuickList m_list;
    int m_nCurrentPage = 0;
    // The row chosen on the shown page, -1 when none.
    int m_nChosen = -1;
    std::vector<tagJournalLogonRow> m_logonRows;
    std::vector<tagJournalEventRow> m_eventRows;
    // The buttons' tips (the strings of their pictures' meanings).
    CToolTipCtrl m_tips;
    // The event images of column 0, on the window colour and on the highlight.
    CImageList m_images, m_selectedImages;
    CFont m_font;  // the list's

    int RowCount() const { return m_kind == JournalKind::Logon ? (int)m_logonRows.size() : (int)m_eventRows.size(); }
    int Total() const { return m_pPage ? m_pPage->m_search.Total() : 0; }
    int PageCount() const { return m_pPage ? m_pPage->m_search.PageCount() : 0; }
    void ShowPage(int page);
    void Clear();  // no result shown
    void UpdatePageControls();
    void UpdateButtons();
    void SetStatus(const CString& text);
    // The cell's text (and for the events' column 0 its image).
    CString FormatCell(int row, int column, int* image = nullptr) const;
    // Writes the CSV of the whole result to path; FALSE (nothing left half
    // written) when it cannot.
    BOOL ExportTo(const CString& path);
    void PrintPage(CPrintPage* page, int firstRow);
    // Deletes the selected rows / every row found, then counts again.
    void DeleteSelected();
    void DeleteEverything();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnFirstPage();
    afx_msg void OnPrevPage();
    afx_msg void OnNextPage();
    afx_msg void OnLastPage();
    afx_msg void OnDelete();
    afx_msg void OnAllDelete();
    afx_msg LRESULT OnGetListItemData(WPARAM, LPARAM);
    afx_msg LRESULT OnListClick(WPARAM, LPARAM);
    afx_msg LRESULT OnExport(WPARAM, LPARAM);
    afx_msg LRESULT OnPrintPageMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnDeleteAllMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnUpdateButtonsMessage(WPARAM, LPARAM);
    virtual void AddColumns() = 0;
    virtual void LayoutButtons(int cx, int cy) {}
    UINT m_nListId;
    JournalKind m_kind;
    BOOL m_bReady = FALSE;
    DECLARE_MESSAGE_MAP()
};

class CDialogHistoryLoginList : public CHistoryListBase {
public:
    enum { IDD = 938 };
    CDialogHistoryLoginList() : CHistoryListBase(IDD, 1550, JournalKind::Logon) {}

protected:
    void AddColumns() override;
    DECLARE_MESSAGE_MAP()
};

class CDialogHistoryNormalEventList : public CHistoryListBase {
public:
    enum { IDD = 940 };
    CDialogHistoryNormalEventList() : CHistoryListBase(IDD, 1207, JournalKind::NormalEvent) {}
    afx_msg void OnInstantViewer();
    afx_msg void OnInstantPlayer();

protected:
    void AddColumns() override;
    void LayoutButtons(int cx, int cy) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};

class CDialogHistoryQuery : public CDialog {
public:
    enum { IDD = 935 };
    CDialogHistoryQuery() : CDialog(IDD) {}
    ~CDialogHistoryQuery() override;
    BOOL m_bInitialized = FALSE;
    CDialogHistoryLoginPage* m_pLoginPage = nullptr;
    CDialogHistoryNormalEventPage* m_pEventPage = nullptr;
    CDialogHistoryLoginList* m_pLoginList = nullptr;
    CDialogHistoryNormalEventList* m_pEventList = nullptr;
    CTabCtrl m_tab;
    void ShowTab(int tab);
    void ResetAndShowPage(int tab);
    int CurrentTab() const;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSelChangeTab(NMHDR*, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class CDialogHistory : public CDialog {
public:
    enum { IDD = 934 };
    explicit CDialogHistory(CWnd* parent = nullptr);
    ~CDialogHistory() override;

    CDialogHistoryQuery* m_pQuery = nullptr;
    JournalNames m_names;
    int m_nPrintPageCount = 0;
    CString m_strDataFolder;
    CHistoryDeleteProgress* m_pProgress = nullptr;
    CTrueColorToolBar m_toolbar;

    BOOL ReloadNameTables();
    void ClearNameTables() { m_names.Clear(); }
    BOOL LoadNameTables();
    void BuildLogonActionTable() { m_names.BuildLogonActions(); }
    void RecalcLayout();
    // The list the main view prints with (of the tab shown) and its page count.
    CWnd* GetPrintList() const;
    int GetPrintPageCount() const { return m_nPrintPageCount; }

    afx_msg void OnSave();
    afx_msg void OnPrint();
    afx_msg void OnDeleteFile();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()
};

// The journal window of the process (set by its OnInitDialog).
extern CDialogHistory* JournalWindow;

// ---- deleting closed data files ----------------------------------------------------------------
// One entry of the deletion dialog's list.
struct tagHistoryFileEntry {
    int FileID;
    char FileName[2048];
    char Folder[2048];
    unsigned long long Size;
    long long Created, Modified;
};
static_assert(sizeof(tagHistoryFileEntry) == 4128, "the deletion list's entry");
static_assert(offsetof(tagHistoryFileEntry, Size) == 4104 && offsetof(tagHistoryFileEntry, Modified) == 4120,
              "the entry's size and dates");

// The closed data files of the index (never the newest, FileStatus 0, nor a
// name without a time stamp), newest first.
std::vector<tagHistoryFileEntry> ListClosedJournalFiles(const CString& folder, const CString& current);
// Deletes the file and its PopupVideo folder, then its index row, each
// checked; FALSE with the reason when something stayed (the entry then stays listed).
BOOL DeleteJournalFile(const CString& folder, const tagHistoryFileEntry& entry, CString& reason);

class CHistoryFileDelete : public CDialog {
public:
    enum { IDD = 1097 };
    explicit CHistoryFileDelete(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
    CQuickList m_list;
    std::vector<tagHistoryFileEntry> m_entries;
    int m_nSelected = -1;
    CString m_strFolder;
    void Refresh();
    CString GetItemText(int column, int row) const;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDelete();
    afx_msg LRESULT OnGetListItemData(WPARAM, LPARAM);
    afx_msg LRESULT OnListClick(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
