// The alarm rule manager. Run modally by the main frame.
//
// It owns the rule being looked at: the current rule record (the in-memory
// Alarm row) and one cache per action table, newest row first. The action
// editor pages write their rows into the setup database themselves and then
// mirror them here: they fill the table's work row and call Add (a new row)
// or Update (a stored row). A Find makes the row it finds the table's
// current row; the Find of another row, a DeleteCurrent and any change of
// the cache's list forget it.
#pragma once

#include <alarmconsole/AlarmRuleRows.h>
#include <alarmconsole/TreeCtrlEvent.h>
#include <alarms/ActionEditors.h>

#include <admin/RightsRecords.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>

#include <uictrls/quicklist.h>

#include <vector>

// The current rule record (an Alarm row; AlarmID 0 or less: not stored yet).
struct tagAlarmRuleInfo {
    int AlarmID, UserID, Use, Mode, DeviceID;
    char DeviceName[256];
    int ModelID, EventID, EventItemID, EventChannelNumber, WorkingHoursID, Priority, AcknowledgmentMode,
        AcknowledgmentTime;
};

// The first Alarm row of the signal's key (the channel only for per-channel
// event items): AlarmID, Mode, Use, WorkingHoursID, Priority and the two
// acknowledgement columns into the record; false when none or on failure.
bool LoadAlarmRuleRow(int nUserID, int nDeviceID, int nEventItemID, int nChannel, tagAlarmRuleInfo& rule);

// Every Alarm row of the user, oldest first, with its key columns (DeviceID,
// EventItemID, EventChannelNumber) and the columns LoadAlarmRuleRow reads;
// false when the setup database could not be read.
bool LoadUserAlarmRules(int nUserID, std::vector<tagAlarmRuleInfo>& rules);

// ActionID of the Action row of (model, action item); -1 when none (string
// 320 when the query yields nothing, 285 when the database cannot be opened).
int FindActionId(int nModelID, int nActionItemID);

// The icon resources of the event tree's image list, in image order (two
// per event kind: plain, then marked as processed as an alarm).
extern const UINT kEventTreeIcons[72];
// The picture of the event tree's image n (0 to 71), a shared icon as
// LoadIcon gives it; null when there is none.
HICON LoadEventTreeIcon(int nIndex);

// The text of a priority 1 to 5 ("Severe (Red)" to "Low (Green)"); null outside.
const char* AlarmPriorityText(int nPriority);

// The column layout of the two action lists (the manager's and the alarm
// pane's "Actions" window): the ActionItemList rows by ListID, at most five
// read; the first four are the columns.
struct tagListLayoutEntry {
    char Title[256];
    int Width;
    char Note[256];
};
// The rows into the zeroed entries; the number read (string 318 when the
// table has none).
int LoadActionListLayout(tagListLayoutEntry (&entries)[5]);
// Entries 0 to 3 into the rows of ListID 1 to 4, stopping with string 318
// at the first that is missing.
void SaveActionListLayout(const tagListLayoutEntry (&entries)[5]);

// Sent by the event tree and by the manager to itself: wParam 1 shows the
// rule panel, 0 hides it; lParam 1 (with wParam 1) reads the rule of the
// tree's selected signal.
#define WM_EVENTSIGNALSELECTED 0x491

class CDialogAlarmManager : public CDialog {
public:
    enum { IDD = 229 };
    enum : UINT {
        IDC_DEVICE = 1323,
        IDC_TREE = 1180,
        IDC_SETUP = 1559,
        IDC_USE = 1196,
        IDC_RULE_GROUP = 1192,
        IDC_SCHEDULE_LABEL = 1185,
        IDC_SCHEDULE_TEXT = 1189,
        IDC_SCHEDULE = 1186,
        IDC_SCHEDULE_PROPERTY = 1078,
        IDC_PRIORITY_LABEL = 1187,
        IDC_PRIORITY_TEXT = 1190,
        IDC_PRIORITY = 1188,
        IDC_ACTION_GROUP = 1193,
        IDC_ACTIONS = 1616
    };
    // The window icon of the manager and its dialogs.
    static constexpr UINT kIconID = 858;
    // The event items a model's plug-in may offer, by capability bit, in the
    // order the tree lists them.
    struct EventCapability {
        DWORD bit;
        int item;
    };
    static const EventCapability kEventCapabilities[7];

    explicit CDialogAlarmManager(CWnd* pParent = nullptr);
    ~CDialogAlarmManager() override;

    BOOL OnInitDialog() override;

    // The tree item of a signal of the device, null when the tree has none.
    HTREEITEM FindSignalItem(int nDeviceID, int nEventItemID, int nChannel) const;
    // Whether a tree item shows the marked image (its signal's rule is in use).
    bool IsSignalMarked(HTREEITEM hItem) const;
    CTreeCtrlEvent& Tree() { return m_tree; }
    CQuickList& ActionList() { return m_list; }

    // One action list row.
    struct ActionRow {
        int ActionItemID;
        CString Action;
        int DeviceID;
        CString Device, Camera;
        int PresetID;
        CString Preset;
    };
    const std::vector<ActionRow>& ActionRows() const { return m_vActionRows; }
    // The text of a cell of the action list (columns 0 to 3).
    CString GetListCellText(int nRow, int nColumn) const;
    // The action image of an action item (index into the action image
    // lists), -1 when it has none.
    static int GetActionImage(int nActionItemID);

    // The first of the event item's two images in the event tree's image
    // list (kEventTreeIcons), -1 for an item without images.
    static int GetEventImage(int nEventItemID);

    // The event items the model's plug-in supports, read from EventItem into
    // the emptied list; no plug-in that knows the model: none.
    void LoadModelEventItems(int nModelID);
    // One EventItem row; false (string 287) when none.
    static bool LoadEventItem(int nEventItemID, tagEventItemRecord& item);
    const EventItemList& EventItems() const { return m_listEventItems; }

    // The column layout of the action list.
    tagListLayoutEntry m_Layout[5]{};
    void LoadListLayout() { LoadActionListLayout(m_Layout); }
    void SaveListLayout() { SaveActionListLayout(m_Layout); }

    // ---- cache operations --------------------------------------------------
    // Clear the current row, then make the newest cached row of (alarm, item)
    // current; false when none.
    BOOL FindSubAlarmAction(int nAlarmID, int nActionItemID);
    BOOL FindSubAlarmFtpAction(int nAlarmID, int nActionItemID);
    BOOL FindSubAlarmEMailAction(int nAlarmID, int nActionItemID);
    // A copy of the row at the head of the cache; a null row is ignored.
    void AddSubAlarmAction(const tagSubAlarmActionRow* pRow);
    void AddSubAlarmFtpAction(const tagSubAlarmFtpActionRow* pRow);
    void AddSubAlarmEMailAction(const tagSubAlarmEMailActionRow* pRow);
    // The cached row with the row's key replaced in place; nothing when no
    // cached row has that key.
    void UpdateSubAlarmAction(const tagSubAlarmActionRow* pRow);
    void UpdateSubAlarmFtpAction(const tagSubAlarmFtpActionRow* pRow);
    void UpdateSubAlarmEMailAction(const tagSubAlarmEMailActionRow* pRow);
    // The current row deleted from the database by its key and, when that
    // succeeded, from the cache; afterwards there is no current row.
    // Strings 321 / 323 / 324 when the stored row has gone.
    BOOL DeleteCurrentSubAlarmAction();
    BOOL DeleteCurrentSubAlarmFtpAction();
    BOOL DeleteCurrentSubAlarmEMailAction();
    // A copy of the range at the head of the manager's range list.
    void AddTimeRange(const TimeRange* pRange);

    // The current row of each table after a successful Find, else null.
    const tagSubAlarmActionRow* CurrentSubAlarmAction() const { return m_pCurSubAlarmAction; }
    const tagSubAlarmFtpActionRow* CurrentSubAlarmFtpAction() const { return m_pCurSubAlarmFtpAction; }
    const tagSubAlarmEMailActionRow* CurrentSubAlarmEMailAction() const { return m_pCurSubAlarmEMailAction; }

    // ---- rule row (setup database) ---------------------------------------------
    // The rule of (user, device, event item, channel): its stored columns into
    // the current rule record and its five action caches loaded; false (caches
    // empty, AlarmID 0) when the signal has no rule yet.
    BOOL LoadRule(int nUserID, int nDeviceID, int nEventItemID, int nChannel);
    BOOL AlarmRowExists(int nAlarmID);
    // Adds the current rule as a new row; its AlarmID is the key the insert wrote.
    BOOL InsertAlarmRow();
    // Rewrites the current rule's row; false when it has gone.
    BOOL UpdateAlarmRow();
    // Empties the five caches and the range list and forgets the current rows.
    void FreeCaches();

    // The rule record and the three written caches as they stand, taken
    // before a save and put back when the save is rolled back (the rows the
    // pages mirrored are then not in the database); the current rows are
    // forgotten.
    struct RuleState {
        tagAlarmRuleInfo info;
        SubAlarmActionList actions;
        SubAlarmFtpActionList ftp;
        SubAlarmEMailActionList email;
    };
    RuleState SaveRuleState() const;
    void RestoreRuleState(const RuleState& state);

    tagAlarmRuleInfo m_AlarmInfo{};
    // Texts of the selected device and camera, shown by the setup dialog.
    CString m_strDeviceText, m_strCameraText;

    SubAlarmActionList m_listSubAlarmAction;
    SubAlarmAppActionList m_listSubAlarmAppAction;
    SubAlarmFtpActionList m_listSubAlarmFtpAction;
    SubAlarmEMailActionList m_listSubAlarmEMailAction;
    SubAlarmPhoneActionList m_listSubAlarmPhoneAction;
    TimeRangeList m_listTimeRanges;
    // The rows the editors fill before an Add or Update.
    tagSubAlarmActionRow m_WorkSubAlarmAction{};
    tagSubAlarmFtpActionRow m_WorkSubAlarmFtpAction{};
    tagSubAlarmEMailActionRow m_WorkSubAlarmEMailAction{};

    // The handlers, reachable for the tests.
    afx_msg void OnSetup();
    afx_msg void OnScheduleProperty();

protected:
    afx_msg void OnDestroy();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnUseClicked();
    afx_msg void OnDeviceChanged();
    afx_msg LRESULT OnSelectEventSignal(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetListItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListItemChosen(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void FillDevices();
    void BuildEventTree();
    void BuildEventTreeForDevice();
    void BuildEventTreeByAccess();
    // The children of one event item (cameras, inputs or the text input).
    void AddSignalChildren(HTREEITEM hParent, const tagDeviceCameraInfo& d, int nEventItemID,
                           const tagDeviceAccessInfo* pAccess);
    void MarkAlarmEvents();
    void ShowRulePanel(bool show);
    void ShowUseState();
    void FillSchedules();
    void FillPriorities();
    void RefreshActionList();
    void SaveColumnWidths();
    void MakeImageLists();

    CTreeCtrlEvent m_tree;
    CQuickList m_list;
    CImageList m_treeImages, m_stateImages, m_actionImages, m_actionSelectedImages;
    CFont m_font;
    HICON m_hIcon{};
    std::vector<ActionRow> m_vActionRows;
    std::vector<WorkingHoursRecord> m_vSchedules;
    EventItemList m_listEventItems;
    int m_nChosenAction = -1;
    WPARAM m_wLastSelect = static_cast<WPARAM>(-1);
    LPARAM m_lLastSelect = -1;

private:
    tagSubAlarmActionRow* m_pCurSubAlarmAction = nullptr;
    tagSubAlarmFtpActionRow* m_pCurSubAlarmFtpAction = nullptr;
    tagSubAlarmEMailActionRow* m_pCurSubAlarmEMailAction = nullptr;
};
