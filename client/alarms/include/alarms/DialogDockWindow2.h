// The alarm pane: every alarm of the client arrives here (0x495), is
// filtered, journaled in the current data file, listed (30 shown, 120 kept),
// acknowledged by hand or by its rule's timer, commented, opened in the alarm
// control station, and has its configured actions run. The pane is also the
// handler of the action plug-in manager's results and owns the pop-up video
// queue that the pop-up video pane drains. UI thread only.
#pragma once

#include <actionmng/ActionMng.h>
#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/AlarmPaneHost.h>
#include <alarms/AlarmRecords.h>
#include <alarms/EventRequests.h>
#include <db/ado.h>
#include <journal/PhoneJob.h>
#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>
#include <videowall/LockedQueue.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

class CDialogDiskSpaceWarning;
struct tagAlarmControlRequest;

// A zeroed station request of kind 3 holding the alarm.
tagAlarmControlRequest MakeAlarmControlRequest(const tagAlarmInfo& alarm);

// The application-wide action keys: pop-up video records take 1001 to 1999,
// playback and telephone records 1 to 999; each wraps to its first value.
int TakePopupActionKey();
int TakePlayerActionKey();
void ResetActionKeys();

// The folder of the still of the alarm last selected or opened in the pane.
extern CString CurrentAlarmStillFolder;

// A comment as the Comment field holds it: at most 255 bytes, cut at a
// character boundary.
void CopyAlarmComment(tagAlarmInfo& alarm, const char* pszText);

// The alarm's four texts each ended inside its field (a text that fills
// the field without a zero is cut to 255 bytes at a character boundary).
void TerminateAlarmTexts(tagAlarmInfo& alarm);

// Whether an alarm is due for automatic acknowledgement at now: its PC
// wall-clock time read back through the local-time rules, plus its delay,
// lies strictly before now.
bool IsAutoAckDue(const tagAlarmInfo& alarm, int64_t now);

// Whether a schedule range admits the wall-clock time (weekday 1 Sunday to
// 7 Saturday, hour, minute): the same day, from <= t < to.
bool RangeAdmits(const TimeRange& range, int weekday, int hour, int minute);
// True when one of the ranges admits the PC time (UTC seconds, its zone and
// daylight offsets in minutes), taken as local time.
bool ScheduleAdmitsTime(const TimeRangeList& ranges, int nTime, int nZone, int nDST);

// One cell of the alarm list: column 0 the acknowledgement mark (image 1
// acknowledged, 0 not), column 1 the event's image, the field text in the
// others; new alarms in bold.
void FillAlarmCell(const tagAlarmInfo& alarm, int column, const CString& text, CQuickList::CListItemData& cell);

class CDialogDockWindow2 : public CDialog, public CActionHandler {
public:
    enum { IDD = 131 };
    enum : UINT {
        IDC_ALARM_LIST = 1200,
        IDC_FILTER = 1202,
        IDC_ACK = 1203,
        IDC_DETAILS = 1204,
        IDC_INSTANT_VIEWER = 1205,
        IDC_INSTANT_PLAYER = 1206,
        IDC_HISTORY = 1207,
        IDC_COMMENT = 1208,
        IDC_ACTIONS = 1209,
        IDC_ALARM_CONTROL = 2000,
    };
    // Timer 1: the automatic acknowledgement, every second.
    enum { kAckTimer = 1, kAckTimerMs = 1000 };
    // The lists' bounds.
    enum { kShownAlarms = 30, kKeptAlarms = 120, kPopupRecords = 30 };

    // One kept alarm and the data file that holds its row ("" while it has none).
    struct AlarmEntry {
        tagAlarmInfo info;
        CString file;
        // A still taken before the alarm had a row, written with the row.
        struct {
            CString path;
            int deviceID = 0, channel = 0;
            int64_t time = 0;
        } pendingStill;
        // The negative id it was listed under before its row was written
        // (the blocks handed out meanwhile still carry it), or 0.
        int rowlessID = 0;
    };

    CDialogDockWindow2();
    ~CDialogDockWindow2() override;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The nine buttons' tips (null before OnInitDialog).
    CToolTipCtrl* GetToolTip() const { return m_tips.Get(); }

    // ---- alarms and lists ----
    afx_msg LRESULT OnAlarmRecord(WPARAM wParam, LPARAM lParam);
    void AddAlarmToLists();
    void ClearAlarmLists();
    // The entry with the id, or null.
    AlarmEntry* FindAlarmEvent(int nAlarmEventID);
    AlarmEntry* FindShownAlarm(int nAlarmEventID);
    // The kept (or shown) alarm that a copy of its first bytes names (a
    // pop-up video record, 0x4E3). Keys start again in every data file, so
    // besides the id its times and source must agree.
    AlarmEntry* FindAlarmByBlock(const void* pBlock);
    AlarmEntry* FindShownAlarmByBlock(const void* pBlock);
    // The kept alarm the station refers to by id: keys count from 1 in every
    // data file, so of several with the id the one last handed to the
    // station comes first, else the newest.
    AlarmEntry* FindStationAlarm(int nAlarmEventID);
    // The alarm filters of the logged-in user (cached rows; no row: false).
    static bool IsDeviceAlarmSelected(const tagAlarmInfo& alarm);
    static bool IsEventItemAlarmSelected(const tagAlarmInfo& alarm);
    // The text of a field: 1 event, 2 device time, 3 source, 4 comment.
    CString FormatAlarmField(const tagAlarmInfo& alarm, int nField);
    void LoadAlarmListColumns();
    void SaveAlarmColumns();

    // ---- acknowledgement and comments ----
    void AcknowledgeAlarm(const int* pAlarmEventID);
    void SetSelectedAlarmComment(const char* pszText);
    void SetAlarmComment(int nAlarmEventID, const char* pszText);
    void EditAlarmComment(const tagAlarmInfo& alarm);
    afx_msg LRESULT OnOpenSelectedAlarm(WPARAM, LPARAM);
    afx_msg LRESULT OnOpenAlarm(WPARAM wParam, LPARAM);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnAck();
    afx_msg void OnComment();
    afx_msg void OnDetails();
    afx_msg void OnAlarmControl();

    // ---- journal rows ----
    BOOL OpenJournalIndex();
    BOOL OpenJournalFile(const CString& name);
    void SwitchToCurrentJournalFile();
    void SwitchToFile(const CString& name);
    void LeaveFile(const CString& name);
    // Writes the alarm's row into the current data file; its key (> 0), or
    // a negative id unique in the run when no row was written (traced; the
    // storage-full failure also shows "Drive Full").
    int InsertAlarmRow(const tagAlarmInfo& alarm, CString& file);
    // Rewrites the acknowledgement columns and the comment of the alarm's row in its file.
    void UpdateAlarmAckRow(const AlarmEntry& entry);
    // The still of the alarm's row: name, folder and where it came from.
    BOOL UpdateAlarmStillImage(const AlarmEntry& entry, int nDeviceID, int nChannel, int64_t stillTime,
                               const char* pszStillPath);
    BOOL ReadAlarmStillImage(const AlarmEntry& entry, CString& location);
    void WriteAlarmStartTime(const tagAlarmInfo& first);
    // Rows for the alarms that came while the journal rotated.
    void WritePendingRows();
    // Whether the file system of <install>/PopupVideo is used below 90 percent.
    bool IsDiskUsageBelowLimit();

    // ---- configuration and actions ----
    bool LoadAlarmActions();
    bool LoadAlarmRow(int nUserID, int nDeviceID, int nEventItemID, int nChannel);
    bool HasWorkingHours(int nWorkingHoursID, int nUserID);
    bool IsInWorkingHours(int nUserID, int nWorkingHoursID, int nTime, int nZone, int nDST);
    bool LoadDefaultFtp(int nUserID);
    bool LoadFtpByName(int nUserID, int nFtpID, const char* pszName);
    bool LoadDefaultEMail(int nUserID);
    bool LoadDefaultPhone(int nUserID);
    bool LoadPhoneByName(int nUserID, int nPhoneID, const char* pszName);
    bool LoadEMailMessage(int nUserID, int nEventItemID);
    bool LoadUserDefineMessage(int nUserID, int nMessageID);
    bool LoadDevicePhoneInfo(int nUserID);
    bool LoadInstantPlayerOpt();
    // Root, hour and slot folders and the still file of the current alarm, for now.
    void BuildPopupStillPaths(CString& root, CString& hour, CString& slot, CString& still);
    CString FormatAlarmSource(int nEventItemID, int nDeviceID, int nChannel);
    void RunAlarmActions();
    void RunSnapshotAction(const tagAlarmActionRecord& record, ACTION_PARAM param);
    void RunInstantPlayerAction(int nDeviceID, int nChannel);
    // The action manager's way to the instant player (the application
    // registers it): the request built for the playback action being run
    // goes where the Instant Player button sends its own; 0 when the instant
    // player took it.
    int SendActionPlayerRequest(const ACTION_PARAM& p);
    void PostPhoneJob(const tagPhoneJob& job);
    void OnAction(int result, ACTION_PARAM& param, void* info) override;
    void DeliverPopupVideoStill(int nActionKey, int nResult1, int nResult2, int64_t stillTime, const char* pszPath);
    void TrimPopupVideoRecords();
    void ReleaseActionRecords();
    int FindPopupVideoRecord(int nActionKey) const;
    int PopPopupVideoRecord(void* pBuffer) { return m_queue.Pop(pBuffer); }
    // The disk-space warning while it is open, or null.
    CDialogDiskSpaceWarning* GetDiskSpaceWarning() const;

    // ---- state (read by tests and the other panes) ----
    tagAlarmInfo m_Current{};
    std::deque<AlarmEntry> m_dataAlarmEvent;  // newest first, at most 120
    std::deque<AlarmEntry> m_dataAlarmList;   // newest first, at most 30; row i is entry i
    int m_nSelected = -1;
    BOOL m_bFollowSelection = TRUE;
    BOOL m_bInitialised = FALSE;
    struct Column {
        CString Title;
        int Width = 0;
        CString Note;
    } m_Columns[5];
    std::deque<tagAlarmActionRecord> m_dataActionsPopupVideo;  // oldest first
    CLockedQueue m_queue;
    // The alarms listed while the journal rotated, waiting for their rows (by id).
    std::vector<int> m_vPendingRows;

    // Configuration of the current alarm (read fresh for every alarm).
    struct {
        int AlarmID, Mode, Use, WorkingHoursID, Priority, AcknowledgmentMode, AcknowledgmentTime;
    } m_AlarmConfig{};
    SubAlarmActionList m_listActions;
    SubAlarmAppActionList m_listAppActions;
    SubAlarmFtpActionList m_listFtpActions;
    SubAlarmEMailActionList m_listEMailActions;
    SubAlarmPhoneActionList m_listPhoneActions;
    TimeRangeList m_listTimeRanges;
    tagFtpInfo m_FtpInfo{};
    CString m_strFtpPassword;  // the target's stored password (sealed, or an old plain one)
    tagEMailInfo m_EMailInfo{};
    tagPhoneInfo m_PhoneInfo{};
    tagPhoneLineInfo m_PhoneLine{};
    CString m_strMailSubject, m_strMailMessage;
    int m_nPreSeconds = 180, m_nPostSeconds = 60;
    tagSmallCameraInfo m_DeviceContext{};
    const tagInstantPlayerRequest* m_pActionPlayerRequest = nullptr;  // while a playback action runs
    // Schedules whose missing row was reported (353 once per schedule).
    std::set<int> m_setMissingSchedules;
    CString m_strInstallPath;
    CString m_strDataFolder;
    CString m_strInsertFileName;  // the file new rows went to last

protected:
    afx_msg LRESULT OnUpdateAlarmButtons(WPARAM, LPARAM);
    afx_msg LRESULT OnGetListItem(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnListSelChanged(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnListActivate(WPARAM, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnFilter();
    afx_msg void OnInstantViewer();
    afx_msg void OnInstantPlayer();
    afx_msg void OnActions();
    afx_msg void OnHistory();
    DECLARE_MESSAGE_MAP()

private:
    // Stamps the PC's time now into the acknowledgement or semi-acknowledgement fields.
    static void StampAck(tagAlarmInfo& alarm, bool semi);
    // A new alarm becomes semi-acknowledged (opened), in both lists and its row.
    void SemiAcknowledge(AlarmEntry& entry);
    // Writes the changed entry back into the other list and the list control.
    void SyncEntry(const AlarmEntry& entry);
    void SelectRow(int nRow);
    void RefreshItemCount();
    void CreateStillFolders(const CString& root, const CString& hour, const CString& slot);
    void FillDevicePart(ACTION_PARAM& p, const tagDeviceInfo& device, int nChannel);
    void ShowDiskSpaceWarning();

    CQuickList m_list;
    CPaneTips m_tips;
    // Filter, Ack, Comment, Instant Viewer, Instant Player, Details, Actions,
    // History, Alarm Control: each drawn from its up, pressed and disabled pictures.
    CBitmapButton m_buttons[9];
    CImageList m_images, m_imagesSelected;
    CFont m_listFont;
    CPaneIcon m_icon;
    afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_icon.Get()); }
    CADODataBase m_dbIndex;
    CADODataBase m_dbData;
    CString m_strDataFile;  // the file the data connection is on
    // The alarm last handed to the alarm control station: its id and file.
    int m_nStationAlarmID = 0;
    CString m_strStationFile;
    void ShowInStation(const AlarmEntry& entry);
    CDialogDiskSpaceWarning* m_pDiskWarning = nullptr;
    HWND m_hDiskWarning{};
    BOOL m_bColumnsLoaded = FALSE;  // the column table was read from AlarmEventList
};
