// The rule manager's cache of the rule being set up and its rule row.
#include <alarmconsole/DialogAlarmManager.h>

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>

namespace {

using shell::UseRecordset;

// Returns a pointer to the row inside the list, not a copy, or null. If a rule has several rows of
// one kind, the one nearest the head is found, which is the one added last.
template <class Row, class List>
Row* FindRow(List& list, int nAlarmID, int nItem) {
    for (Row& r : list)
        if (r.AlarmID == nAlarmID && r.ActionItemID == nItem) return &r;
    return nullptr;
}

// Overwrites the first row with the same key in place, so pointers to it stay valid and see the
// new values. A null row or an unknown key changes nothing. Only the list in memory is touched;
// the table is not written.
template <class Row, class List, class Key>
void UpdateRow(List& list, const Row* pRow, Key key) {
    if (!pRow) return;
    for (Row& r : list)
        if (r.*key == pRow->*key) {
            r = *pRow;
            return;
        }
}

// Deletes every row of the filter; false (after the message) when none.
template <class RS>
bool DeleteRows(const CString& filter, UINT nMissing) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool any = false;
    bool used = UseRecordset<RS>(db, filter, nullptr, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Delete();
            any = true;
        }
    });
    // The message is for a recordset that was read and held no row. When the database is absent or
    // the read fails, the result is false without a message from here.
    if (used && !any) shell::ShowStringBox(nMissing);
    return used && any;
}

// KeyFilter("AlarmID", 5) gives "[AlarmID] = 5". The column name goes into the filter as it
// stands, so pass only fixed names.
CString KeyFilter(const char* column, int id) {
    CString f;
    f.Format("[%s] = %d", column, id);
    return f;
}

// Must run between AddNew or Edit and Update. AlarmID is left out because the database assigns it
// on insert. DeviceName, ModelID and EventID are written here but not filled by ReadRule, so
// m_AlarmInfo must hold proper values for them before a save.
void WriteRule(CRSAlarm& rs, const tagAlarmRuleInfo& a) {
    rs.m_UserID = a.UserID;
    rs.m_Mode = a.Mode;
    rs.m_Use = a.Use;
    rs.m_DeviceID = a.DeviceID;
    rs.m_DeviceName = a.DeviceName;
    rs.m_ModelID = a.ModelID;
    rs.m_EventID = a.EventID;
    rs.m_EventItemID = a.EventItemID;
    rs.m_EventChannelNumber = a.EventChannelNumber;
    rs.m_WorkingHoursID = a.WorkingHoursID;
    rs.m_Priority = a.Priority;
    rs.m_AcknowledgmentMode = a.AcknowledgmentMode;
    rs.m_AcknowledgmentTime = a.AcknowledgmentTime;
}

// The columns a rule's look-up hands on (its key columns are the caller's).
void ReadRule(CRSAlarm& rs, tagAlarmRuleInfo& a) {
    a.AlarmID = rs.m_AlarmID;
    a.Mode = static_cast<short>(rs.m_Mode);
    a.Use = static_cast<short>(rs.m_Use);
    a.WorkingHoursID = rs.m_WorkingHoursID;
    a.Priority = static_cast<short>(rs.m_Priority);
    a.AcknowledgmentMode = static_cast<short>(rs.m_AcknowledgmentMode);
    a.AcknowledgmentTime = rs.m_AcknowledgmentTime;
}

}  // namespace

const UINT kEventTreeIcons[72] = {162, 855, 857, 861, 863, 292, 267, 268, 235, 236, 251,  252, 291, 290, 281,
                                  282, 273, 274, 255, 256, 693, 692, 287, 231, 277, 278,  279, 280, 285, 286,
                                  275, 276, 271, 272, 288, 232, 233, 234, 245, 246, 257,  258, 237, 238, 259,
                                  260, 243, 244, 247, 248, 241, 242, 239, 240, 265, 266,  860, 859, 869, 868,
                                  253, 254, 269, 270, 261, 262, 283, 284, 249, 250, 1108, 1106};

// Maps an event item to its image by inclusive spans. Ids 1 to 60 are each covered exactly once,
// so the order of the spans does not matter: id 43 falls in {42, 45, 10} and gives 10. Other ids,
// such as 0 or 61, give -1.
int CDialogAlarmManager::GetEventImage(int id) {
    struct Span {
        int from, to, image;
    };
    static const Span spans[] = {
        {1, 2, 6},    {3, 4, 8},    {5, 8, 10},   {42, 45, 10}, {9, 10, 12},  {50, 51, 12}, {11, 13, 14}, {16, 16, 14},
        {14, 15, 16}, {17, 18, 16}, {52, 56, 16}, {19, 20, 18}, {58, 58, 18}, {57, 57, 20}, {21, 22, 22}, {23, 24, 24},
        {25, 26, 26}, {27, 28, 28}, {29, 30, 30}, {31, 31, 32}, {32, 33, 34}, {34, 34, 36}, {35, 35, 38}, {36, 36, 40},
        {37, 37, 42}, {38, 39, 44}, {40, 41, 46}, {46, 46, 48}, {47, 47, 50}, {48, 49, 52}, {59, 60, 70},
    };
    for (const Span& s : spans)
        if (id >= s.from && id <= s.to) return s.image;
    return -1;
}

// Returns the action's id for this model, or -1. When the first read finds nothing, a second one
// without a filter tests whether the table yields a row at all. Only if that fails too does the
// message appear; a model that merely lacks the action gives -1 silently.
int FindActionId(int nModelID, int nActionItemID) {
    if (!shell::SetupDb()) return -1;
    CString filter;
    filter.Format("[ModelID] = %d AND [ActionItemID] = %d", nModelID, nActionItemID);
    int id = -1;
    if (!alarmconsole::ReadFirstRow<CRSAction>(filter, [&](CRSAction& rs) { id = rs.m_ActionID; }) &&
        !alarmconsole::ReadFirstRow<CRSAction>(CString(), [](CRSAction&) {}))
        shell::ShowStringBox(320);
    return id;
}

// Makes the row found the current one, which DeleteCurrentSubAlarmAction works on. A miss also
// counts: it sets the current row to null instead of keeping the former one.
BOOL CDialogAlarmManager::FindSubAlarmAction(int nAlarmID, int nItem) {
    m_pCurSubAlarmAction = FindRow<tagSubAlarmActionRow>(m_listSubAlarmAction, nAlarmID, nItem);
    return m_pCurSubAlarmAction != nullptr;
}
BOOL CDialogAlarmManager::FindSubAlarmFtpAction(int nAlarmID, int nItem) {
    m_pCurSubAlarmFtpAction = FindRow<tagSubAlarmFtpActionRow>(m_listSubAlarmFtpAction, nAlarmID, nItem);
    return m_pCurSubAlarmFtpAction != nullptr;
}
BOOL CDialogAlarmManager::FindSubAlarmEMailAction(int nAlarmID, int nItem) {
    m_pCurSubAlarmEMailAction = FindRow<tagSubAlarmEMailActionRow>(m_listSubAlarmEMailAction, nAlarmID, nItem);
    return m_pCurSubAlarmEMailAction != nullptr;
}

// A row put at the head of a deque keeps the other rows where they are, so
// the current row stays valid.
void CDialogAlarmManager::AddSubAlarmAction(const tagSubAlarmActionRow* p) {
    if (p) m_listSubAlarmAction.push_front(*p);
}
void CDialogAlarmManager::AddSubAlarmFtpAction(const tagSubAlarmFtpActionRow* p) {
    if (p) m_listSubAlarmFtpAction.push_front(*p);
}
void CDialogAlarmManager::AddSubAlarmEMailAction(const tagSubAlarmEMailActionRow* p) {
    if (p) m_listSubAlarmEMailAction.push_front(*p);
}
// Ranges go in at the head as well, so walking the list meets the last one added first.
void CDialogAlarmManager::AddTimeRange(const TimeRange* p) {
    if (p) m_listTimeRanges.push_front(*p);
}

void CDialogAlarmManager::UpdateSubAlarmAction(const tagSubAlarmActionRow* p) {
    UpdateRow(m_listSubAlarmAction, p, &tagSubAlarmActionRow::SubAlarmActionID);
}
void CDialogAlarmManager::UpdateSubAlarmFtpAction(const tagSubAlarmFtpActionRow* p) {
    UpdateRow(m_listSubAlarmFtpAction, p, &tagSubAlarmFtpActionRow::SubAlarmFtpActionID);
}
void CDialogAlarmManager::UpdateSubAlarmEMailAction(const tagSubAlarmEMailActionRow* p) {
    UpdateRow(m_listSubAlarmEMailAction, p, &tagSubAlarmEMailActionRow::SubAlarmEMailActionID);
}

namespace {
// Deletes the current row from the table first and from the list only if that succeeded, so after
// a failure the list still holds it. The caller's row pointer is null afterwards in either case.
template <class RS, class Row, class List, class Key>
BOOL DeleteCurrent(Row*& current, List& list, Key key, const char* column, UINT nMissing) {
    ASSERT(current);
    if (!current) return FALSE;
    Row* row = current;
    // Cleared before the erase below, because erasing from the middle of a deque invalidates
    // pointers to its elements.
    current = nullptr;
    if (!DeleteRows<RS>(KeyFilter(column, row->*key), nMissing)) return FALSE;
    // The row is found by its address, not by its key, so exactly the element that was current is
    // removed.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (&*it == row) {
            list.erase(it);
            break;
        }
    return TRUE;
}
}  // namespace

BOOL CDialogAlarmManager::DeleteCurrentSubAlarmAction() {
    // Only the recordset type is spelled out; the others follow from the arguments. The member
    // pointer and the column name must mean the same key, since the value of one is searched for
    // in the other.
    return DeleteCurrent<CRSSubAlarmAction>(m_pCurSubAlarmAction, m_listSubAlarmAction,
                                            &tagSubAlarmActionRow::SubAlarmActionID, "SubAlarmActionID", 321);
}
BOOL CDialogAlarmManager::DeleteCurrentSubAlarmFtpAction() {
    return DeleteCurrent<CRSSubAlarmFtpAction>(m_pCurSubAlarmFtpAction, m_listSubAlarmFtpAction,
                                               &tagSubAlarmFtpActionRow::SubAlarmFtpActionID, "SubAlarmFtpActionID",
                                               323);
}
BOOL CDialogAlarmManager::DeleteCurrentSubAlarmEMailAction() {
    return DeleteCurrent<CRSSubAlarmEMailAction>(m_pCurSubAlarmEMailAction, m_listSubAlarmEMailAction,
                                                 &tagSubAlarmEMailActionRow::SubAlarmEMailActionID,
                                                 "SubAlarmEMailActionID", 324);
}

// The current-row pointers point into these lists, so they are dropped together with them.
// m_AlarmInfo is not reset here; LoadRule sets its key afterwards.
void CDialogAlarmManager::FreeCaches() {
    m_pCurSubAlarmAction = nullptr;
    m_pCurSubAlarmFtpAction = nullptr;
    m_pCurSubAlarmEMailAction = nullptr;
    m_listSubAlarmAction.clear();
    m_listSubAlarmAppAction.clear();
    m_listSubAlarmFtpAction.clear();
    m_listSubAlarmEMailAction.clear();
    m_listSubAlarmPhoneAction.clear();
    m_listTimeRanges.clear();
}

// Takes copies by value, so later edits do not reach the saved state. It covers the rule row and
// the action, FTP and e-mail lists; the app and phone lists and the time ranges are not part of
// it.
CDialogAlarmManager::RuleState CDialogAlarmManager::SaveRuleState() const {
    return RuleState{m_AlarmInfo, m_listSubAlarmAction, m_listSubAlarmFtpAction, m_listSubAlarmEMailAction};
}

void CDialogAlarmManager::RestoreRuleState(const RuleState& state) {
    // Assigning the lists replaces the elements the current-row pointers refer to, so they are
    // cleared first. Callers have to look up a row again before using it.
    m_pCurSubAlarmAction = nullptr;
    m_pCurSubAlarmFtpAction = nullptr;
    m_pCurSubAlarmEMailAction = nullptr;
    m_AlarmInfo = state.info;
    m_listSubAlarmAction = state.actions;
    m_listSubAlarmFtpAction = state.ftp;
    m_listSubAlarmEMailAction = state.email;
}

// Finds the rule of one signal and fills in all but the key columns, which stay as the caller set
// them. When no row is found, the rule passed in is not changed.
bool LoadAlarmRuleRow(int nUserID, int nDeviceID, int nEventItemID, int nChannel, tagAlarmRuleInfo& a) {
    CString filter;
    filter.Format("[UserID] = %d AND [DeviceID] = %d AND [EventItemID] = %d", nUserID, nDeviceID, nEventItemID);
    // The channel narrows the search only for per-channel event items. For the others the rule is
    // found whatever channel is passed, so one rule serves the whole device.
    if (IsChannelEventItem(nEventItemID)) {
        CString ch;
        ch.Format(" AND [EventChannelNumber] = %d", nChannel);
        filter += ch;
    }
    // Rows of one key written outside this client: the oldest one is the rule.
    return alarmconsole::ReadFirstRow<CRSAlarm>(filter, [&](CRSAlarm& rs) { ReadRule(rs, a); }, "[AlarmID]");
}

// Reads the user's rules by ascending AlarmID. The rule evaluation relies on this order: it keeps
// the first row of each key, so the oldest one wins as in LoadAlarmRuleRow. The vector is emptied
// first, so a failed read leaves no old rules in it.
bool LoadUserAlarmRules(int nUserID, std::vector<tagAlarmRuleInfo>& rules) {
    rules.clear();
    return UseRecordset<CRSAlarm>(shell::SetupDb(), KeyFilter("UserID", nUserID), "[AlarmID]", [&](CRSAlarm& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagAlarmRuleInfo a{};
            // Here the key columns must come from the row, because the filter fixes only the user
            // and ReadRule leaves them out.
            a.UserID = rs.m_UserID;
            a.DeviceID = rs.m_DeviceID;
            a.EventItemID = rs.m_EventItemID;
            a.EventChannelNumber = rs.m_EventChannelNumber;
            ReadRule(rs, a);
            rules.push_back(a);
        }
    });
}

// Switches the cache to another rule. The key is set and AlarmID zeroed before the search, so on
// FALSE m_AlarmInfo names a signal without a stored rule, while its remaining fields keep their
// former values. The time ranges are emptied but not read again here.
BOOL CDialogAlarmManager::LoadRule(int nUserID, int nDeviceID, int nEventItemID, int nChannel) {
    FreeCaches();
    m_AlarmInfo.UserID = nUserID;
    m_AlarmInfo.DeviceID = nDeviceID;
    m_AlarmInfo.EventItemID = nEventItemID;
    m_AlarmInfo.EventChannelNumber = nChannel;
    m_AlarmInfo.AlarmID = 0;
    tagAlarmRuleInfo& a = m_AlarmInfo;
    if (!shell::SetupDb() || !LoadAlarmRuleRow(nUserID, nDeviceID, nEventItemID, nChannel, a)) return FALSE;
    LoadSubAlarmActions(a.AlarmID, m_listSubAlarmAction);
    LoadSubAlarmAppActions(a.AlarmID, m_listSubAlarmAppAction);
    LoadSubAlarmFtpActions(a.AlarmID, m_listSubAlarmFtpAction);
    LoadSubAlarmEMailActions(a.AlarmID, m_listSubAlarmEMailAction);
    LoadSubAlarmPhoneActions(a.AlarmID, m_listSubAlarmPhoneAction);
    return TRUE;
}

BOOL CDialogAlarmManager::AlarmRowExists(int nAlarmID) {
    if (!shell::SetupDb()) return FALSE;
    // The reader does nothing with the row, as only the fact that there is one counts.
    return alarmconsole::ReadFirstRow<CRSAlarm>(KeyFilter("AlarmID", nAlarmID), [](CRSAlarm&) {});
}

BOOL CDialogAlarmManager::InsertAlarmRow() {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    int key = 0;
    // The filter for key 0 opens the recordset just to add to it, without reading stored rules,
    // since valid keys are above 0.
    UseRecordset<CRSAlarm>(db, KeyFilter("AlarmID", 0), nullptr, [&](CRSAlarm& rs) {
        rs.AddNew();
        WriteRule(rs, m_AlarmInfo);
        // The key stays 0 unless the update succeeds, and m_AlarmInfo then keeps its former
        // AlarmID.
        if (rs.Update()) key = rs.GetInsertedKey();
    });
    if (key <= 0) return FALSE;
    m_AlarmInfo.AlarmID = key;
    return TRUE;
}

// The result tells whether a row with this AlarmID was found, not whether its values changed.
// Taking it from Update would report an unchanged rule as missing.
BOOL CDialogAlarmManager::UpdateAlarmRow() {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    bool any = false;
    UseRecordset<CRSAlarm>(db, KeyFilter("AlarmID", m_AlarmInfo.AlarmID), nullptr, [&](CRSAlarm& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            WriteRule(rs, m_AlarmInfo);
            rs.Update();  // FALSE for a row written unchanged
            any = true;
        }
    });
    return any;
}
