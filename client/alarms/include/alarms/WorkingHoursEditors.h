// The schedule editors (dialog 227): a name, a description and the weekly
// grid drawn with the mouse. Adding writes a new WorkingHours row with its
// ranges, changing rewrites the row and replaces its ranges; either save is
// one transaction, so a failed step changes nothing, shows its message and
// keeps the dialog open with what was typed. A complete save goes into the
// schedule manager's rows.
#pragma once

#include <alarms/ActionEditors.h>
#include <alarms/WorkingHoursGrid.h>

#include <admin/RightsRecords.h>
#include <uictrls/quicklist.h>

#include <mfc/afxwin.h>
#include <mfc/tabctrl.h>

#include <string>
#include <vector>

// The schedule manager (dialog 226): the logged-in user's schedules in
// ascending WorkingHoursID, added, changed and removed through the editors.
// The built-in "Всегда" can be neither changed nor removed; a row that has
// left the table meanwhile is reported (353) instead of acted on.
class CDialogWorkingHoursManager : public CDialog {
public:
    enum : UINT {
        IDD = 226,
        IDC_LIST = 1126,
        IDC_ADD = 1075,
        IDC_EDIT = 1076,
        IDC_REMOVE = 1077,
        IDC_PROPERTIES = 1078,
        WM_UPDATEBUTTONS = 0x490,
        IDS_ALWAYS = 547,
        IDS_REMOVE_QUESTION = 225
    };
    explicit CDialogWorkingHoursManager(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Gives the list the number of rows (it redraws).
    void UpdateItemCount();
    // The schedule's row and its ranges deleted together; string 353 (and
    // false, nothing deleted) when the row is gone.
    static bool DeleteSchedule(int nWorkingHoursID, int nUserID, const char* pszName);
    // The row is still in the table (else string 353).
    static bool ScheduleExists(int nWorkingHoursID, int nUserID, const char* pszName);
    // Edit, Remove and Properties for the current row.
    struct Buttons {
        bool edit, remove, properties;
    };
    static Buttons ButtonsFor(const WorkingHoursRecord* current);

    std::vector<WorkingHoursRecord> m_vRows;
    int m_nCurrent = -1;
    CQuickList m_list;

    void ReloadSchedules();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnProperties();
    const WorkingHoursRecord* CurrentOwnRow();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnUpdateButtons(WPARAM, LPARAM);
    afx_msg LRESULT OnGetItemData(WPARAM, LPARAM);
    afx_msg LRESULT OnListClick(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
    tagListColumnInfo m_columns[2] = {};
    CImageList m_images, m_selectedImages;
    CFont m_font;
};

class CDialogWorkingHoursEditor : public CDialog {
public:
    enum : UINT {
        IDD = 227,
        IDC_NAME_LABEL = 1078,
        IDC_NAME = 1079,
        IDC_DESCRIPTION = 1096,
        IDC_DAYS = 1130,
        IDC_HOURS = 1129,
        IDC_GRID = 1128,
        IDC_SELECT_ALL = 1173,
        IDC_SELECT_NONE = 1174
    };
    enum : UINT {
        IDS_ENTER_NAME = 190,
        IDS_NAME_IN_USE = 191,
        IDS_NO_SCHEDULES = 353,
        IDS_ADD_CAPTION = 387,
        IDS_EDIT_CAPTION = 388,
        IDS_FIRST_DAY = 1001
    };

    tagWorkingHoursGrid m_Grid;
    CString m_strName, m_strDescription;
    // The schedule as last saved and its ranges (newest first).
    WorkingHoursRecord m_Record{};
    TimeRangeList m_listSave;
    // The trace lines of the last conversion.
    std::vector<std::string> m_vTrace;

    // Grid, day and hour labels drawn at their controls' places.
    void DrawGrid(CDC* dc);
    void DrawDayLabels(CDC* dc);
    void DrawHourLabels(CDC* dc);

protected:
    CDialogWorkingHoursEditor(UINT nCaptionID) : CDialog(IDD, nullptr), m_nCaptionID(nCaptionID) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // True when another schedule of the user has the name.
    virtual bool IsNameInUse(const CString& name) = 0;
    // Writes the save record and list in one transaction; false after the
    // failing step's message, nothing changed.
    virtual bool WriteSchedule() = 0;
    virtual void ToManager() = 0;
    virtual void ShowSchedule() {}

    // A point of the dialog's client area in the grid's client coordinates.
    CPoint ToGrid(CPoint point) const;
    // Where a control's client area starts in the dialog's client area.
    CPoint ControlOrigin(UINT id) const;
    void EndStroke();

    CDialogWorkingHoursManager* m_pManager = nullptr;
    UINT m_nCaptionID;
    CFont m_fontName;
};

class CDialogAddWorkingHours : public CDialogWorkingHoursEditor {
public:
    CDialogAddWorkingHours() : CDialogWorkingHoursEditor(IDS_ADD_CAPTION) {}
    void SetOwnerWnd(CDialogWorkingHoursManager* pManager) { m_pManager = pManager; }

protected:
    bool IsNameInUse(const CString& name) override;
    bool WriteSchedule() override;
    void ToManager() override;
};

class CDialogEditWorkingHours : public CDialogWorkingHoursEditor {
public:
    CDialogEditWorkingHours() : CDialogWorkingHoursEditor(IDS_EDIT_CAPTION) {}
    // Loads the row (by id, user and name) and its ranges.
    void SetSchedule(CDialogWorkingHoursManager* pManager, WorkingHoursRecord record);
    WorkingHoursRecord m_Loaded{};
    TimeRangeList m_listLoaded;

protected:
    bool IsNameInUse(const CString& name) override;
    bool WriteSchedule() override;
    void ToManager() override;
    void ShowSchedule() override;
};

// The read-only view of a schedule (dialog 228): its name and description on
// the first tab, its grid on the second.
class CDialogWorkingHoursProperty : public CDialog {
public:
    enum : UINT { IDD = 228, IDC_TAB = 1179, IDS_GENERAL_TAB = 1051, IDS_SCHEDULE_TAB = 1052 };
    CDialogWorkingHoursProperty() : CDialog(IDD, nullptr) {}
    // Loads the row (by id, user and name) and its ranges.
    void LoadSchedule(WorkingHoursRecord record);
    void ShowPage(int nPage);

    WorkingHoursRecord m_Loaded{};
    TimeRangeList m_listLoaded;
    tagWorkingHoursGrid m_Grid;
    int m_nPage = 1;
    CTabCtrl m_tab;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnTabChanged(NMHDR*, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

// The schedule row of (id, user, name) into loaded (zeroed when it is gone)
// and its ranges into ranges.
void LoadScheduleRow(const WorkingHoursRecord& record, WorkingHoursRecord& loaded, TimeRangeList& ranges);
