// The alarm rule manager's window: the device list, the event signal tree of
// the chosen device, and the rule panel of the signal clicked.
#include <alarmconsole/DialogAlarmManager.h>

#include <alarmconsole/DialogAlarmSetup.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <win/utf8text.h>

#include <algorithm>
#include <cstring>

namespace {

// A tree item's data: 0 for a group item, else the signal it stands for.
DWORD_PTR SignalData(int item, int channel) { return static_cast<DWORD_PTR>(1 + item * 256 + channel); }
int SignalItem(DWORD_PTR d) { return static_cast<int>((d - 1) / 256); }
int SignalChannel(DWORD_PTR d) { return static_cast<int>((d - 1) % 256); }

CString ActionItemName(int id) {
    CString f, name;
    f.Format("[ActionItemID] = %d", id);
    alarmconsole::ReadFirstRow<CRSActionItem>(f, [&](CRSActionItem& rs) { name = rs.m_Name; });
    return name;
}

CString CameraName(int device, int channel) {
    CString f, name;
    f.Format("[DeviceID] = %d AND [CameraNumber] = %d", device, channel);
    if (!alarmconsole::ReadFirstRow<CRSCamera>(f, [&](CRSCamera& rs) { name = rs.m_Name; })) shell::ShowStringBox(301);
    return name;
}

template <class Row>
void CollectDeviceRow(const Row& r, std::vector<CDialogAlarmManager::ActionRow>& rows) {
    CDialogAlarmManager::ActionRow a{r.ActionItemID, ActionItemName(r.ActionItemID), r.DeviceName, CString(),
                                     CString()};
    if (r.ChannelNumber > 0) a.Camera = CameraName(r.DeviceID, r.ChannelNumber);
    rows.push_back(a);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogAlarmManager, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SETUP, OnSetup)
ON_BN_CLICKED(IDC_USE, OnUseClicked)
ON_CBN_SELCHANGE(IDC_DEVICE, OnDeviceChanged)
ON_NOTIFY(TVN_SELCHANGED, IDC_TREE, OnTreeSelChanged)
ON_MESSAGE(WM_EVENTSIGNALSELECTED, OnSelectEventSignal)
END_MESSAGE_MAP()

BOOL CDialogAlarmManager::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_TREE, this);
    m_list.SubclassDlgItem(IDC_ACTIONS, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The column layout: the first four ActionItemList rows, never more than five read.
    struct Column {
        CString title;
        int width;
    };
    std::vector<Column> layout;
    shell::UseRecordset<CRSActionItemList>(shell::SetupDb(), CString(), "[ListID]", [&](CRSActionItemList& rs) {
        for (; !rs.IsEOF() && layout.size() < 5; rs.MoveNext())
            layout.push_back({rs.m_Title, static_cast<short>(rs.m_Width)});
    });
    if (layout.empty()) shell::ShowStringBox(318);
    for (int i = 0; i < 4; ++i) {
        const Column c = i < static_cast<int>(layout.size()) ? layout[static_cast<size_t>(i)] : Column{CString(), 0};
        m_list.InsertColumn(i, c.title, LVCFMT_LEFT, c.width);
    }
    FillDevices();
    BuildEventTree();
    MarkAlarmEvents();
    ShowRulePanel(false);
    ShowUseState();
    FillSchedules();
    FillPriorities();
    RefreshActionList();
    if (CWnd* w = GetDlgItem(IDC_USE)) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(1560)) w->ShowWindow(SW_HIDE);  // "Copy" has no role
    return TRUE;
}

void CDialogAlarmManager::OnDestroy() {
    FreeCaches();
    m_mapEventIds.clear();
    CDialog::OnDestroy();
}

void CDialogAlarmManager::FillDevices() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_DEVICE));
    c->ResetContent();
    for (const tagDeviceCameraInfo& d : _DeviceCache)
        if (d.NumberOfChannels > 0) c->SetItemData(c->AddString(d.Name), static_cast<DWORD_PTR>(d.DeviceID));
    c->SetCurSel(0);
}

const tagDeviceCameraInfo* CDialogAlarmManager::SelectedDevice() const {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_DEVICE));
    const int sel = c ? c->GetCurSel() : CB_ERR;
    if (sel == CB_ERR) return nullptr;
    const int id = static_cast<int>(c->GetItemData(sel));
    for (const tagDeviceCameraInfo& d : _DeviceCache)
        if (d.DeviceID == id) return &d;
    return nullptr;
}

void CDialogAlarmManager::BuildEventTree() {
    m_tree.DeleteAllItems();
    m_mapEventIds.clear();
    const tagDeviceCameraInfo* d = SelectedDevice();
    if (!d) return;
    EventItemList items;
    LoadAllEventItems(items);
    CString f;
    f.Format("[ModelID] = %d", d->ModelID);
    shell::UseRecordset<CRSEvent>(shell::SetupDb(), f, "[EventItemID]", [&](CRSEvent& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) m_mapEventIds.emplace(rs.m_EventItemID, rs.m_EventID);
    });
    HTREEITEM root = m_tree.InsertItem(d->Name);
    for (const auto& [item, eventId] : m_mapEventIds) {
        CString name;
        for (const tagEventItemRecord& r : items)
            if (r.EventItemID == item) name = r.Name;
        if (name.IsEmpty()) continue;
        if (!IsChannelEventItem(item)) {
            HTREEITEM h = m_tree.InsertItem(name, root);
            m_tree.SetItemData(h, SignalData(item, 0));
            continue;
        }
        HTREEITEM group = m_tree.InsertItem(name, root);
        int count = d->NumberOfChannels;
        if (item == 25 || item == 26) count = d->NumberOfSensorInputs;
        else if (item == 29 || item == 30) count = d->NumberOfRelayOutputs;
        else if (item == 27 || item == 28) count = 1;
        for (int n = 1; n <= std::min(count, 64); ++n) {
            CString text;
            // Sensor inputs and the text input by the device's own words, relays by the item's name.
            CString label;
            if (item >= 25 && item <= 28) label.LoadString(item <= 26 ? 506 : 552);
            if (item >= 25 && item <= 30) text.Format("%s %d", (label.IsEmpty() ? name : label).GetString(), n);
            else if (d->CameraName[n - 1][0]) text = d->CameraName[n - 1];
            else text.Format("%d", n);
            HTREEITEM h = m_tree.InsertItem(text, group);
            m_tree.SetItemData(h, SignalData(item, n));
        }
        m_tree.Expand(group, TVE_EXPAND);
    }
    m_tree.Expand(root, TVE_EXPAND);
}

namespace {
template <class Fn>
void ForEachItem(const CTreeCtrl& t, HTREEITEM h, Fn&& fn) {
    for (; h; h = t.GetNextSiblingItem(h)) {
        fn(h);
        ForEachItem(t, t.GetChildItem(h), fn);
    }
}
}  // namespace

HTREEITEM CDialogAlarmManager::FindSignalItem(int nEventItemID, int nChannel) const {
    HTREEITEM found = nullptr;
    const DWORD_PTR want = SignalData(nEventItemID, IsChannelEventItem(nEventItemID) ? nChannel : 0);
    ForEachItem(m_tree, m_tree.GetRootItem(), [&](HTREEITEM h) {
        if (!found && m_tree.GetItemData(h) == want) found = h;
    });
    return found;
}

bool CDialogAlarmManager::IsSignalMarked(HTREEITEM h) const {
    return h && (m_tree.GetItemState(h, TVIS_BOLD) & TVIS_BOLD) != 0;
}

void CDialogAlarmManager::MarkAlarmEvents() {
    const tagDeviceCameraInfo* d = SelectedDevice();
    if (!d) return;
    ForEachItem(m_tree, m_tree.GetRootItem(), [&](HTREEITEM h) {
        const DWORD_PTR data = m_tree.GetItemData(h);
        if (!data) return;
        tagAlarmRuleInfo rule{};
        const bool marked =
            LoadAlarmRuleRow(_UserInfo.UserID, d->DeviceID, SignalItem(data), SignalChannel(data), rule) && rule.Use;
        m_tree.SetItemState(h, marked ? TVIS_BOLD : 0, TVIS_BOLD);
    });
}

void CDialogAlarmManager::OnTreeSelChanged(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    HTREEITEM h = m_tree.GetSelectedItem();
    const DWORD_PTR data = h ? m_tree.GetItemData(h) : 0;
    const tagDeviceCameraInfo* d = SelectedDevice();
    if (!data || !d) {
        SendMessage(WM_EVENTSIGNALSELECTED, 0, 0);
        return;
    }
    // The tree's selected-event record, read by the rule's reading below.
    m_strDeviceText = d->Name;
    const int channel = SignalChannel(data);
    m_strCameraText = channel > 0 && channel <= 64 ? CString(d->CameraName[channel - 1]) : CString();
    m_SelectedSignal = tagAlarmRuleInfo{};
    m_SelectedSignal.Mode = 1;
    m_SelectedSignal.DeviceID = d->DeviceID;
    zyv::Utf8CopyToField(m_SelectedSignal.DeviceName, d->Name);
    m_SelectedSignal.ModelID = d->ModelID;
    m_SelectedSignal.EventItemID = SignalItem(data);
    m_SelectedSignal.EventChannelNumber = channel;
    auto it = m_mapEventIds.find(m_SelectedSignal.EventItemID);
    m_SelectedSignal.EventID = it == m_mapEventIds.end() ? 0 : it->second;
    SendMessage(WM_EVENTSIGNALSELECTED, 1, 1);
}

LRESULT CDialogAlarmManager::OnSelectEventSignal(WPARAM wParam, LPARAM lParam) {
    FreeCaches();
    m_AlarmInfo = tagAlarmRuleInfo{};
    m_wLastSelect = wParam;
    m_lLastSelect = lParam;
    ShowRulePanel(wParam == 1);
    if (wParam != 1) {
        MarkAlarmEvents();
        return 0;
    }
    if (lParam == 1) {
        const tagAlarmRuleInfo& s = m_SelectedSignal;
        LoadRule(_UserInfo.UserID, s.DeviceID, s.EventItemID, s.EventChannelNumber);
        m_AlarmInfo.Mode = s.Mode;
        m_AlarmInfo.DeviceID = s.DeviceID;
        std::memcpy(m_AlarmInfo.DeviceName, s.DeviceName, sizeof m_AlarmInfo.DeviceName);
        m_AlarmInfo.ModelID = s.ModelID;
        m_AlarmInfo.EventID = s.EventID;
    }
    ShowUseState();
    FillSchedules();
    FillPriorities();
    RefreshActionList();
    return 0;
}

void CDialogAlarmManager::ShowRulePanel(bool show) {
    for (UINT id : {IDC_SETUP, IDC_USE, IDC_RULE_GROUP, IDC_SCHEDULE_LABEL, IDC_SCHEDULE_TEXT, IDC_SCHEDULE_PROPERTY,
                    IDC_PRIORITY_LABEL, IDC_PRIORITY_TEXT, IDC_ACTION_GROUP, IDC_ACTIONS})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
    for (UINT id : {IDC_SCHEDULE, IDC_PRIORITY})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
}

void CDialogAlarmManager::ShowUseState() { CheckDlgButton(IDC_USE, m_AlarmInfo.Use ? BST_CHECKED : BST_UNCHECKED); }

void CDialogAlarmManager::OnUseClicked() { ShowUseState(); }

void CDialogAlarmManager::FillSchedules() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_SCHEDULE));
    c->ResetContent();
    CString f;
    f.Format("[UserID] = %d", _UserInfo.UserID);
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), f, "[WorkingHoursID]", [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            c->SetItemData(c->InsertString(c->GetCount(), rs.m_Name), static_cast<DWORD_PTR>(rs.m_WorkingHoursID));
    });
    c->SetCurSel(0);
    if (m_AlarmInfo.WorkingHoursID > 0)
        for (int i = 0; i < c->GetCount(); ++i)
            if (static_cast<int>(c->GetItemData(i)) == m_AlarmInfo.WorkingHoursID) c->SetCurSel(i);
    CString text;
    if (c->GetCurSel() != CB_ERR) c->GetLBText(c->GetCurSel(), text);
    SetDlgItemText(IDC_SCHEDULE_TEXT, text);
    if (CWnd* w = GetDlgItem(IDC_SCHEDULE_PROPERTY)) w->EnableWindow(!text.IsEmpty());
}

void CDialogAlarmManager::FillPriorities() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_PRIORITY));
    c->ResetContent();
    for (int p = 1; p <= 5; ++p) c->SetItemData(c->AddString(AlarmPriorityText(p)), static_cast<DWORD_PTR>(p));
    c->SetCurSel(m_AlarmInfo.Priority >= 1 && m_AlarmInfo.Priority <= 5 ? m_AlarmInfo.Priority - 1 : 0);
    SetDlgItemText(IDC_PRIORITY_TEXT, AlarmPriorityText(c->GetCurSel() + 1));
}

void CDialogAlarmManager::RefreshActionList() {
    std::vector<ActionRow> rows;
    for (auto it = m_listSubAlarmAction.rbegin(); it != m_listSubAlarmAction.rend(); ++it) {
        CollectDeviceRow(*it, rows);
        if (it->ActionItemID == 7) rows.back().Preset.Format("No. %d", it->PresetID);
    }
    for (auto it = m_listSubAlarmAppAction.rbegin(); it != m_listSubAlarmAppAction.rend(); ++it)
        rows.push_back({it->ActionItemID, ActionItemName(it->ActionItemID), CString(), CString(), CString()});
    for (auto it = m_listSubAlarmFtpAction.rbegin(); it != m_listSubAlarmFtpAction.rend(); ++it)
        CollectDeviceRow(*it, rows);
    for (auto it = m_listSubAlarmEMailAction.rbegin(); it != m_listSubAlarmEMailAction.rend(); ++it)
        CollectDeviceRow(*it, rows);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ActionRow& a, const ActionRow& b) { return a.ActionItemID < b.ActionItemID; });
    m_vActionRows = std::move(rows);
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_vActionRows.size(); ++i) {
        const ActionRow& r = m_vActionRows[i];
        const int n = m_list.InsertItem(static_cast<int>(i), r.Action);
        m_list.SetItemText(n, 1, r.Device);
        m_list.SetItemText(n, 2, r.Camera);
        m_list.SetItemText(n, 3, r.Preset);
    }
}

void CDialogAlarmManager::OnDeviceChanged() {
    BuildEventTree();
    MarkAlarmEvents();
}

void CDialogAlarmManager::OnSetup() {
    {
        CDialogAlarmSetup setup;
        setup.SetOwnerWnd(this);
        setup.DoModal();
    }
    if (static_cast<LPARAM>(m_wLastSelect) >= 0 && m_lLastSelect >= 0) {
        SendMessage(WM_EVENTSIGNALSELECTED, m_wLastSelect, m_lLastSelect);
        MarkAlarmEvents();
    }
}
