// The alarm rule manager's window: the device list, the event signal tree
// (one tree of the chosen device for user group 1, one of every permitted
// device for the other groups), and the rule panel of the signal clicked.
#include <alarmconsole/DialogAlarmManager.h>

#include <alarmconsole/DialogAlarmSetup.h>
#include <alarms/WorkingHoursEditors.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <zyvdpm/ZyvModelSpec.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <win/utf8text.h>

#include <algorithm>
#include <cstring>

namespace {

// The images of the tree: 0 to 4 the device kinds, 5 the group of items with channels.
constexpr int kGroupImage = 5;
// Icon ids that MakeImageLists loads for the tree's state images: the unchecked icon fills slots 0
// to 2 and the checked one slot 3.
constexpr UINT kStateUnchecked = 140, kStateChecked = 142;

// Returns an empty string when no row has this id, because the name is only assigned inside the
// callback. Unlike CameraName it shows no message.
CString ActionItemName(int id) {
    CString f, name;
    f.Format("[ActionItemID] = %d", id);
    alarmconsole::ReadFirstRow<CRSActionItem>(f, [&](CRSActionItem& rs) { name = rs.m_Name; });
    return name;
}

// A failed lookup shows message 301 and still returns an empty name, so the caller's list row
// appears with a blank camera cell.
CString CameraName(int device, int channel) {
    CString f, name;
    f.Format("[DeviceID] = %d AND [CameraNumber] = %d", device, channel);
    if (!alarmconsole::ReadFirstRow<CRSCamera>(f, [&](CRSCamera& rs) { name = rs.m_Name; })) shell::ShowStringBox(301);
    return name;
}

// A template because the device, FTP and e-mail action rows are separate types that share the four
// fields read here. The preset members stay 0 and empty; RefreshActionList fills them in for
// action item 7.
template <class Row>
CDialogAlarmManager::ActionRow DeviceRow(const Row& r) {
    // The values are positional, so their order has to follow the members of ActionRow: item id,
    // action name, device id, device name, camera, preset id, preset text. RefreshActionList
    // builds its application rows the same way.
    CDialogAlarmManager::ActionRow a{r.ActionItemID, ActionItemName(r.ActionItemID), r.DeviceID, r.DeviceName,
                                     CString(),      0,                              CString()};
    // A channel of 0 or less names no camera. Skipping the lookup leaves the cell blank and avoids
    // the message CameraName would show.
    if (r.ChannelNumber > 0) a.Camera = CameraName(r.DeviceID, r.ChannelNumber);
    return a;
}

// Event items whose children are the device's cameras.
bool IsCameraChannelItem(int item) { return IsChannelEventItem(item) && (item < 25 || item > 30); }
// Event items shown with the group image.
bool HasGroupImage(int item) { return IsChannelEventItem(item); }

// The device images of the three-level tree, by the model's kind.
int DeviceImage(int nModelID) {
    // Model kinds and images do not run in step: kind 2 takes image 3, kind 3 takes image 1, and a
    // kind not listed takes image 2.
    switch (GetModelKind(nModelID)) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 3;
    default: return 2;
    }
}

// The tree's image n, or a state icon, added to the list; an image that is
// missing takes the group image's place, so the indices hold.
void AddIcon(CImageList& list, HICON icon) {
    if (!icon) icon = LoadEventTreeIcon(kGroupImage);
    if (icon) {
        list.Add(icon);
        ::DestroyIcon(icon);
    }
}

}  // namespace

// Each pair is a bit to test on the model's event spec and the event item it stands for. The order
// of the pairs is the order of the event items in the tree, since LoadModelEventItems walks the
// table from front to back.
const CDialogAlarmManager::EventCapability CDialogAlarmManager::kEventCapabilities[7] = {
    {1, 19}, {2, 25}, {16, 21}, {8, 23}, {128, 27}, {256, 58}, {512, 59}};

// WM_EVENTSIGNALSELECTED also reaches its handler from OnSetup, which sends the last selection
// again, so OnSelectEventSignal must give the same result when repeated with the same arguments.
BEGIN_MESSAGE_MAP(CDialogAlarmManager, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_SCHEDULE_PROPERTY, OnScheduleProperty)
ON_BN_CLICKED(IDC_SETUP, OnSetup)
ON_BN_CLICKED(IDC_USE, OnUseClicked)
ON_CBN_SELCHANGE(IDC_DEVICE, OnDeviceChanged)
ON_MESSAGE(WM_EVENTSIGNALSELECTED, OnSelectEventSignal)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListItemChosen)
END_MESSAGE_MAP()

CDialogAlarmManager::CDialogAlarmManager(CWnd* pParent) : CDialog(IDD, pParent) {}
CDialogAlarmManager::~CDialogAlarmManager() = default;

// The order of the steps counts. Image lists come before the controls that use them, the tree is
// subclassed before it is filled, and FillDevices runs before the tree is built because it sets
// the device name that both building and marking read.
BOOL CDialogAlarmManager::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(kIconID) : nullptr;
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    m_font.CreateFontIndirect(&lf);
    MakeImageLists();

    m_tree.SubclassDlgItem(IDC_TREE, this);
    m_tree.SetItemHeight(18);
    m_tree.SetImageList(&m_stateImages, TVSIL_STATE);
    m_tree.SetImageList(&m_treeImages, TVSIL_NORMAL);
    m_tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_tree.SetBkColor(GetSysColor(COLOR_WINDOW));

    FillDevices();
    BuildEventTree();
    MarkAlarmEvents();
    ShowRulePanel(false);
    ShowUseState();
    FillSchedules();
    FillPriorities();

    // Until this call m_list has no window. RefreshActionList tests for that before it sets the
    // item count, so it can also be called earlier.
    m_list.SubclassDlgItem(IDC_ACTIONS, this);
    m_list.SetImageList(&m_actionImages, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    // Has to precede the column loop, which takes its titles and widths from m_Layout.
    LoadListLayout();
    // Only the first four layout entries become columns. SaveColumnWidths reads back the same
    // four, and GetListCellText answers for columns 0 to 3.
    for (int i = 0; i < 4; ++i) m_list.InsertColumn(i, m_Layout[i].Title, LVCFMT_LEFT, m_Layout[i].Width);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    RefreshActionList();

    // The rule is only displayed in this window. Changes are made in the setup dialog that OnSetup
    // opens, so the check box and the two combo boxes take no input.
    for (UINT id : {UINT(IDC_USE), UINT(IDC_SCHEDULE), UINT(IDC_PRIORITY)})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(1560)) w->ShowWindow(SW_HIDE);  // "Copy" has no role
    return TRUE;
}

// Each list is created only while it has no handle, so a second call adds no images twice. In the
// tree's list an event's marked image directly follows its unmarked one, which is what lets the
// marking code work with image + 1.
void CDialogAlarmManager::MakeImageLists() {
    // Room for 72 images: 0 to 4 for devices, 5 for the group, then 33 pairs of unmarked and
    // marked images from 6 to 71.
    if (!m_treeImages.GetSafeHandle() && m_treeImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 72, 1)) {
        m_treeImages.SetBkColor(GetSysColor(COLOR_WINDOW));
        for (int n = 0; n < 72; ++n) AddIcon(m_treeImages, LoadEventTreeIcon(n));
    }
    if (!m_stateImages.GetSafeHandle() && m_stateImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 1)) {
        m_stateImages.SetBkColor(GetSysColor(COLOR_WINDOW));
        for (UINT id : {kStateUnchecked, kStateUnchecked, kStateUnchecked, kStateChecked})
            AddIcon(m_stateImages, ::LoadIcon(nullptr, MAKEINTRESOURCE(id)));
    }
    // Action image k is the marked image of the tree's pair k.
    for (CImageList* list : {&m_actionImages, &m_actionSelectedImages}) {
        // A list that already exists, or cannot be created, is passed over without stopping the
        // other one.
        if (list->GetSafeHandle() || !list->Create(17, 17, ILC_COLOR32 | ILC_MASK, 33, 1)) continue;
        // The second list is drawn on the highlight colour so that its icons blend into a selected
        // row.
        list->SetBkColor(GetSysColor(list == &m_actionImages ? COLOR_WINDOW : COLOR_HIGHLIGHT));
        // Picks the odd, marked image of each pair: k = 0 loads image 7 and k = 32 loads image 71,
        // the last one in the tree's list.
        for (int k = 0; k < 33; ++k) AddIcon(*list, LoadEventTreeIcon(2 * k + 7));
    }
}

HCURSOR CDialogAlarmManager::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

// While a window handles WM_DESTROY its child windows still exist, so the list can still be asked
// for its column widths here.
void CDialogAlarmManager::OnDestroy() {
    CDialog::OnDestroy();
    SaveColumnWidths();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
    m_listEventItems.clear();
    FreeCaches();
}

// ---- devices and the tree -------------------------------------------------------------

void CDialogAlarmManager::FillDevices() {
    // Only devices with at least one channel are offered. The device id is kept as item data, but
    // the tree is later built from the device's name.
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_DEVICE));
    c->ResetContent();
    for (const tagDeviceCameraInfo& d : _DeviceCache)
        if (d.NumberOfChannels > 0) c->SetItemData(c->AddString(d.Name), static_cast<DWORD_PTR>(d.DeviceID));
    // On an empty combo box this selects nothing, and the text below then stays empty.
    c->SetCurSel(0);
    CString text;
    if (c->GetCount() > 0) c->GetLBText(0, text);
    // This name is shared state: BuildEventTreeForDevice picks the device by it and
    // MarkAlarmEvents filters the rules by it. It has to be set before either runs.
    m_tree.m_strDeviceName = text;
}

// Clears the record first, so the caller never sees stale fields. When no row is found it shows
// message 287 and returns false with the record all zero.
bool CDialogAlarmManager::LoadEventItem(int nEventItemID, tagEventItemRecord& item) {
    CString f;
    f.Format("[EventItemID] = %d", nEventItemID);
    std::memset(&item, 0, sizeof item);
    if (alarmconsole::ReadFirstRow<CRSEventItem>(f, [&](CRSEventItem& rs) {
            item.EventItemID = rs.m_EventItemID;
            zyv::Utf8CopyToField(item.Name, rs.m_Name);
            zyv::Utf8CopyToField(item.Description, rs.m_Description);
            item.Mode = static_cast<short>(rs.m_Mode);
        }))
        return true;
    shell::ShowStringBox(287);
    return false;
}

// Replaces m_listEventItems with the events the model supports, in table order. Both tree builders
// call it for a device just before they loop over the list, so the list holds the items of the
// last model loaded.
void CDialogAlarmManager::LoadModelEventItems(int nModelID) {
    m_listEventItems.clear();
    CZyvModelSpec* spec = FindModelSpec(nModelID);
    // An unknown model leaves the list empty, and the device then gets no event items.
    if (!spec) return;
    const CZyvModelEventSpec& events = spec->GetEventSpec();
    for (const EventCapability& c : kEventCapabilities) {
        if (!events.IsSupport(c.bit)) continue;
        tagEventItemRecord item;
        // An event item whose row cannot be read is left out and the remaining ones are still
        // loaded.
        if (LoadEventItem(c.item, item)) m_listEventItems.push_back(item);
    }
}

// Adds the third part of a signal's key, the channel, as child nodes. Cameras come from the device
// cache, sensors and relays from the device's counts, and items 27 and 28 get a single child.
// Other items get none. A null pAccess means that no camera rights are applied.
void CDialogAlarmManager::AddSignalChildren(HTREEITEM hParent, const tagDeviceCameraInfo& d, int item,
                                            const tagDeviceAccessInfo* pAccess) {
    const int image = GetEventImage(item);
    auto add = [&](const CString& text, int channel) {
        HTREEITEM h = m_tree.InsertItem(text, image, image, hParent);
        // Device, item and channel are packed into the item data, from which IsSignalMarked
        // unpacks them. Channels count from 1, so 0 is left for the parent nodes.
        m_tree.SetItemData(h, CTreeCtrlEvent::PackItem(d.DeviceID, item, channel));
    };
    if (IsCameraChannelItem(item)) {
        // n is the channel number and n - 1 its index in the cache. The limit of 64 holds even if
        // the device reports more channels.
        for (int n = 1; n <= d.NumberOfChannels && n <= 64; ++n) {
            // A camera the cache holds, with a name, and for a group's tree one it may see.
            if (d.CameraID[n - 1] <= 0 || !d.CameraName[n - 1][0]) continue;
            // A channel beyond the stored flags counts as not permitted: with FlagCount 4, camera
            // 5 is left out.
            if (pAccess && (n > pAccess->FlagCount || !pAccess->Flags[n - 1])) continue;
            add(d.CameraName[n - 1], n);
        }
    } else if (item == 25 || item == 26 || item == 29 || item == 30) {
        CString label;
        label.LoadString(item <= 26 ? 506 : 507);
        // Items 25 and 26 are numbered by the sensor inputs, 29 and 30 by the relay outputs. A
        // count of 2 gives children ending in 1 and 2; a count of 0 gives none, and the caller
        // then removes the parent if it is a channel event item.
        const int count = item <= 26 ? d.NumberOfSensorInputs : d.NumberOfRelayOutputs;
        for (int n = 1; n <= count && n <= 64; ++n) {
            CString text;
            text.Format("%s %d", label.GetString(), n);
            add(text, n);
        }
    } else if (item == 27 || item == 28) {
        CString label;
        label.LoadString(552);
        add(label + " 1", 1);
    }
}

void CDialogAlarmManager::BuildEventTree() {
    if (_UserInfo.UserGroupID == 1) BuildEventTreeForDevice();
    else BuildEventTreeByAccess();
}

void CDialogAlarmManager::BuildEventTreeForDevice() {
    m_tree.DeleteAllItems();
    for (const tagDeviceCameraInfo& d : _DeviceCache) {
        // The device is matched by name, and the loop does not stop at the first match, so two
        // cached devices of one name would both add their items.
        if (d.NumberOfChannels <= 0 || m_tree.m_strDeviceName != d.Name || d.ModelID < 0) continue;
        LoadModelEventItems(d.ModelID);
        for (const tagEventItemRecord& e : m_listEventItems) {
            // A parent with channels shows the group image, because the mark belongs to its
            // children. An item without channels is itself the signal and shows its own image,
            // which can later be switched to the marked one.
            const int image = HasGroupImage(e.EventItemID) ? kGroupImage : GetEventImage(e.EventItemID);
            HTREEITEM root = m_tree.InsertItem(e.Name, image, image);
            m_tree.SetItemData(root, CTreeCtrlEvent::PackItem(d.DeviceID, e.EventItemID, 0));
            AddSignalChildren(root, d, e.EventItemID, nullptr);
            // A signal with channels but none to show cannot be set: left out.
            if (IsChannelEventItem(e.EventItemID) && !m_tree.ItemHasChildren(root)) m_tree.DeleteItem(root);
        }
    }
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

// Builds device, event item and channel levels from the user's camera rights. A device appears
// only if it is still in the cache, has channels and has a name.
void CDialogAlarmManager::BuildEventTreeByAccess() {
    m_tree.DeleteAllItems();
    bool expanded = false;
    for (const tagDeviceAccessInfo& a : _CameraAccess) {
        const tagDeviceCameraInfo* d = FindCachedDevice(a.DeviceID);
        if (!d || d->NumberOfChannels <= 0 || !d->Name[0]) continue;
        const int deviceImage = DeviceImage(d->ModelID);
        HTREEITEM root = m_tree.InsertItem(d->Name, deviceImage, deviceImage);
        // The device node carries event item 0 and channel 0, so its key differs from the key of
        // the event items below it.
        m_tree.SetItemData(root, CTreeCtrlEvent::PackItem(d->DeviceID, 0, 0));
        CString name;
        int model = -1;
        // The device node has already been inserted, so a device whose model cannot be found stays
        // in the tree without children.
        if (!CTreeCtrlEvent::LookUpDeviceById(d->DeviceID, name, model) || model < 0) continue;
        LoadModelEventItems(model);
        for (const tagEventItemRecord& e : m_listEventItems) {
            const int image = HasGroupImage(e.EventItemID) ? kGroupImage : GetEventImage(e.EventItemID);
            HTREEITEM item = m_tree.InsertItem(e.Name, image, image, root);
            m_tree.SetItemData(item, CTreeCtrlEvent::PackItem(d->DeviceID, e.EventItemID, 0));
            // Passing the access row limits the cameras to those the user may see. Sensor and
            // relay children are not filtered by it.
            AddSignalChildren(item, *d, e.EventItemID, &a);
            if (IsChannelEventItem(e.EventItemID) && !m_tree.ItemHasChildren(item)) m_tree.DeleteItem(item);
        }
        // Opens the first device that got as far as its event items; the others stay closed.
        // Expanding is done after the children are in place, since a node without children has
        // nothing to open.
        if (!expanded) {
            m_tree.Expand(root, TVE_EXPAND);
            expanded = true;
        }
    }
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

HTREEITEM CDialogAlarmManager::FindSignalItem(int nDeviceID, int nEventItemID, int nChannel) const {
    return m_tree.FindSignalItem(nDeviceID, nEventItemID, nChannel);
}

// The tree's image is the only record of a mark, so the answer comes from comparing it with the
// item's unmarked image: if that is 20, an image of 21 means marked. A null handle or an item
// without an image counts as unmarked.
bool CDialogAlarmManager::IsSignalMarked(HTREEITEM h) const {
    if (!h) return false;
    int device = 0, item = 0, channel = 0, image = -1, selected = -1;
    CTreeCtrlEvent::UnpackItem(m_tree.GetItemData(h), device, item, channel);
    const int unmarked = GetEventImage(item);
    return unmarked >= 0 && m_tree.GetItemImage(h, image, selected) && image == unmarked + 1;
}

// Reads the user's rules from the database and sets each signal's image from its rule's use flag.
// Signals without a rule row are not touched and keep the image they have.
void CDialogAlarmManager::MarkAlarmEvents() {
    // The two-level tree shows the listed device; the three-level tree every
    // permitted device, so every rule of the user.
    const bool oneDevice = _UserInfo.UserGroupID == 1;
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // Rows are copied out so that the recordset is closed before the loop below looks up devices
    // and possibly shows message boxes.
    struct Rule {
        int device, item, channel, use;
    };
    std::vector<Rule> rules;
    try {
        CRSAlarm rs(db);
        rs.m_strFilter.Format("[UserID] = %d", _UserInfo.UserID);
        if (oneDevice) {
            rs.m_strFilter += " AND [DeviceName] = ?";
            // The name is bound as a parameter instead of being written into the filter text, so a
            // quote in a device name cannot break the query.
            rs.AddFilterParam(m_tree.m_strDeviceName);
        }
        rs.m_strSort = "[AlarmID]";  // a later row of one key marks last
        if (!rs.Open()) return;
        for (; !rs.IsEOF(); rs.MoveNext())
            rules.push_back({rs.m_DeviceID, rs.m_EventItemID, static_cast<short>(rs.m_EventChannelNumber),
                             static_cast<short>(rs.m_Use)});
        rs.Close();
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be released with Delete. The tree then
        // keeps the marks it had.
        e->Delete();
        return;
    }
    for (const Rule& r : rules) {
        CString name;
        int model = -1;
        // A rule whose device cannot be looked up is reported and skipped; the rules after it are
        // still marked.
        if (!CTreeCtrlEvent::LookUpDeviceById(r.device, name, model)) {
            shell::ShowStringBox(296);
            continue;
        }
        HTREEITEM h = m_tree.FindSignalItem(r.device, r.item, r.channel);
        const int image = GetEventImage(r.item);
        // A rule may name a signal the tree does not show, for example a camera the user has no
        // right to. Such a rule is passed over silently.
        if (!h || image < 0 || name.IsEmpty()) continue;
        m_tree.SetItemImage(h, image + (r.use ? 1 : 0), image + (r.use ? 1 : 0));
    }
}

// ---- the rule panel ----------------------------------------------------------------------

LRESULT CDialogAlarmManager::OnSelectEventSignal(WPARAM wParam, LPARAM lParam) {
    // The old rule's data is dropped before anything is loaded, so nothing of the previous signal
    // can show up under the new one. wParam 1 shows the rule panel, and lParam 1 loads the rule of
    // the selected signal.
    FreeCaches();
    m_AlarmInfo = tagAlarmRuleInfo{};
    // Kept so that OnSetup can replay this selection after the setup dialog has closed.
    m_wLastSelect = wParam;
    m_lLastSelect = lParam;
    ShowRulePanel(wParam == 1);
    // With no signal to show, the panel stays hidden and only the marks in the tree are brought up
    // to date.
    if (wParam != 1) {
        MarkAlarmEvents();
        return 0;
    }
    if (lParam == 1) {
        // The setup dialog later reads these fields through the manager: the model decides whether
        // playback is offered, the event item and channel which camera is preselected, and the
        // user id whether SaveAlarm writes the rule.
        const tagSelectedEventInfo& s = m_tree.m_SelectedEvent;
        m_AlarmInfo.Mode = s.Checked;
        m_AlarmInfo.DeviceID = s.DeviceID;
        std::memcpy(m_AlarmInfo.DeviceName, s.DeviceName, sizeof m_AlarmInfo.DeviceName);
        m_AlarmInfo.ModelID = s.ModelID;
        m_AlarmInfo.EventID = s.EventID;
        m_AlarmInfo.EventItemID = s.EventItemID;
        m_AlarmInfo.EventChannelNumber = s.EventChannelNumber;
        m_AlarmInfo.UserID = _UserInfo.UserID;
        LoadRule(_UserInfo.UserID, s.DeviceID, s.EventItemID, s.EventChannelNumber);
        m_strDeviceText = s.DeviceName;
        // Only camera signals have a camera to name. For a sensor or relay the text is cleared, so
        // that the previous signal's camera does not remain.
        m_strCameraText = IsCameraChannelItem(s.EventItemID) ? m_tree.m_strChannelText : CString();
    }
    // These four calls read m_AlarmInfo and the action lists, so they have to follow LoadRule.
    // When lParam is not 1 they show the freshly reset rule.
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
    // These two combo boxes stay hidden even while the panel is shown. They hold the choices, and
    // the selected text is copied into the static fields beside them.
    for (UINT id : {IDC_SCHEDULE, IDC_PRIORITY})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
}

// Brings the check box and the selected tree item's image in line with m_AlarmInfo.Use. A freshly
// reset rule has no event item, so the tree is then left alone.
void CDialogAlarmManager::ShowUseState() {
    CheckDlgButton(IDC_USE, m_AlarmInfo.Use ? BST_CHECKED : BST_UNCHECKED);
    HTREEITEM h = m_tree.GetSafeHwnd() ? m_tree.GetSelectedItem() : nullptr;
    const int image = GetEventImage(m_AlarmInfo.EventItemID);
    if (h && m_AlarmInfo.EventItemID > 0 && image >= 0) {
        const int shown = image + (m_AlarmInfo.Use ? 1 : 0);
        m_tree.SetItemImage(h, shown, shown);
    }
}

// A click does not change the rule: redrawing from m_AlarmInfo puts the check box back to the
// stored value.
void CDialogAlarmManager::OnUseClicked() { ShowUseState(); }

void CDialogAlarmManager::FillSchedules() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_SCHEDULE));
    c->ResetContent();
    m_vSchedules.clear();
    CString f;
    f.Format("[UserID] = %d", _UserInfo.UserID);
    // The rows go into m_vSchedules first and then into the combo box in the same order.
    // OnScheduleProperty relies on this when it uses the selection as an index into the vector.
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), f, "[WorkingHoursID]", [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            WorkingHoursRecord r{};
            r.WorkingHoursID = rs.m_WorkingHoursID;
            r.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(r.Name, rs.m_Name);
            zyv::Utf8CopyToField(r.Description, rs.m_Description);
            m_vSchedules.push_back(r);
        }
    });
    // InsertString puts the text at the given position even in a sorting combo box, whereas
    // AddString could move it away from its vector index.
    for (size_t i = 0; i < m_vSchedules.size(); ++i)
        c->SetItemData(c->InsertString(static_cast<int>(i), m_vSchedules[i].Name), i);
    c->SetCurSel(0);
    // If the rule's schedule is no longer among the user's schedules, the first entry stays
    // selected.
    if (m_AlarmInfo.WorkingHoursID > 0)
        for (size_t i = 0; i < m_vSchedules.size(); ++i)
            if (m_vSchedules[i].WorkingHoursID == m_AlarmInfo.WorkingHoursID) c->SetCurSel(static_cast<int>(i));
    CString text;
    if (c->GetCurSel() != CB_ERR) c->GetLBText(c->GetCurSel(), text);
    SetDlgItemText(IDC_SCHEDULE_TEXT, text);
    if (CWnd* w = GetDlgItem(IDC_SCHEDULE_PROPERTY)) w->EnableWindow(!text.IsEmpty());
}

void CDialogAlarmManager::OnScheduleProperty() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_SCHEDULE));
    const int sel = c ? c->GetCurSel() : CB_ERR;
    if (sel == CB_ERR || sel >= static_cast<int>(m_vSchedules.size())) return;
    // A copy, not a reference, because the modal windows below run a message loop in which
    // m_vSchedules could be refilled.
    const WorkingHoursRecord entry = m_vSchedules[static_cast<size_t>(sel)];
    // A schedule that belongs to another user is not opened; a warning is shown instead.
    if (entry.UserID != _UserInfo.UserID) {
        CString text, title;
        text.LoadString(150);
        title.LoadString(105);
        MessageBox(text, title, MB_OK | MB_ICONWARNING);
        return;
    }
    // The list may be older than the table, so the schedule is checked once more before the view
    // opens.
    if (!CDialogWorkingHoursManager::ScheduleExists(entry.WorkingHoursID, entry.UserID, entry.Name)) return;
    CDialogWorkingHoursProperty view;
    view.LoadSchedule(entry);
    view.DoModal();
}

void CDialogAlarmManager::FillPriorities() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_PRIORITY));
    c->ResetContent();
    for (int p = 1; p <= 5; ++p) c->SetItemData(c->AddString(AlarmPriorityText(p)), static_cast<DWORD_PTR>(p));
    // Priorities 1 to 5 sit at indices 0 to 4: priority 3 selects index 2. A value outside that
    // range, such as the 0 of an empty rule, selects index 0. The next line adds 1 to turn the
    // index back into a priority.
    c->SetCurSel(m_AlarmInfo.Priority >= 1 && m_AlarmInfo.Priority <= 5 ? m_AlarmInfo.Priority - 1 : 0);
    SetDlgItemText(IDC_PRIORITY_TEXT, AlarmPriorityText(c->GetCurSel() + 1));
}

// ---- the action list ------------------------------------------------------------------------

void CDialogAlarmManager::RefreshActionList() {
    // Merges four action lists into one set of rows. Each list is walked from back to front, then
    // the rows are sorted by action item. Building a row queries the database for names, so this
    // is done once here and not while the list is drawn.
    std::vector<ActionRow> rows;
    for (auto it = m_listSubAlarmAction.rbegin(); it != m_listSubAlarmAction.rend(); ++it) {
        rows.push_back(DeviceRow(*it));
        // Action item 7 is the one whose row carries a preset; PresetID 3 is shown as "No. 3".
        if (it->ActionItemID == 7) {
            rows.back().PresetID = it->PresetID;
            rows.back().Preset.Format("No. %d", it->PresetID);
        }
    }
    // These rows carry no device, so the device, camera and preset cells are left blank.
    for (auto it = m_listSubAlarmAppAction.rbegin(); it != m_listSubAlarmAppAction.rend(); ++it)
        rows.push_back({it->ActionItemID, ActionItemName(it->ActionItemID), 0, CString(), CString(), 0, CString()});
    for (auto it = m_listSubAlarmFtpAction.rbegin(); it != m_listSubAlarmFtpAction.rend(); ++it)
        rows.push_back(DeviceRow(*it));
    for (auto it = m_listSubAlarmEMailAction.rbegin(); it != m_listSubAlarmEMailAction.rend(); ++it)
        rows.push_back(DeviceRow(*it));
    // The sort has to be stable: rows with the same action item keep the reversed order built
    // above.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ActionRow& a, const ActionRow& b) { return a.ActionItemID < b.ActionItemID; });
    // The rows are replaced before the count is set, because the list fetches its texts from
    // m_vActionRows by row number through OnGetListItemData.
    m_vActionRows = std::move(rows);
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_vActionRows.size()));
}

// A row or column outside the table yields an empty text, so a request that arrives while the rows
// are changing does not read past the vector.
CString CDialogAlarmManager::GetListCellText(int nRow, int nColumn) const {
    if (nRow < 0 || nRow >= static_cast<int>(m_vActionRows.size())) return CString();
    const ActionRow& r = m_vActionRows[static_cast<size_t>(nRow)];
    switch (nColumn) {
    case 0: return r.Action;
    case 1: return r.Device;
    case 2: return r.Camera;
    case 3: return r.Preset;
    default: return CString();
    }
}

// Returns an index into the action image lists, not into the tree's list. Action 2 gives 25, which
// MakeImageLists loaded from tree image 2 * 25 + 7 = 57. Unknown actions give -1, which the caller
// turns into image 0.
int CDialogAlarmManager::GetActionImage(int id) {
    switch (id) {
    case 1:
    case 4: return 24;
    case 2: return 25;
    case 3: return 26;
    case 5:
    case 6: return 5;
    case 7: return 28;
    case 8:
    case 9: return 29;
    case 10:
    case 11: return 13;
    case 12: return 30;
    case 13: return 16;
    case 14: return 31;
    case 15: return 15;
    case 16: return 12;
    case 17: return 11;
    default: return -1;
    }
}

// The list stores no texts itself. It asks for each cell through this message, and the answer is
// written into the structure lParam points to.
LRESULT CDialogAlarmManager::OnGetListItemData(WPARAM wParam, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell || static_cast<UINT>(wParam) != IDC_ACTIONS) return 0;
    const int row = cell->GetItem();
    cell->m_text = GetListCellText(row, cell->GetSubItem());
    // Only the first column gets an icon. The row is tested again because GetListCellText keeps
    // its range check to itself.
    if (cell->GetSubItem() == 0 && row >= 0 && row < static_cast<int>(m_vActionRows.size())) {
        const int image = GetActionImage(m_vActionRows[static_cast<size_t>(row)].ActionItemID);
        cell->m_image.m_imageID = image < 0 ? 0 : image;
        cell->m_image.m_imageList = &m_actionImages;
        cell->m_image.m_selectedImageList = &m_actionSelectedImages;
    }
    cell->m_colors.m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    cell->m_colors.m_backColor = GetSysColor(COLOR_WINDOW);
    cell->m_colors.m_selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    cell->m_colors.m_selectedBackColor = GetSysColor(COLOR_HIGHLIGHT);
    return 0;
}

LRESULT CDialogAlarmManager::OnListItemChosen(WPARAM, LPARAM lParam) {
    if (const auto* hit = reinterpret_cast<const CQuickList::CListHitInfo*>(lParam)) m_nChosenAction = hit->m_item;
    return 0;
}

// Returns the number of entries read, at most five. The ones after that stay zero, with an empty
// title and width 0.
int LoadActionListLayout(tagListLayoutEntry (&entries)[5]) {
    std::memset(entries, 0, sizeof entries);
    int n = 0;
    // By ListID: a server returns a row it updated anywhere in the table.
    const bool read =
        shell::UseRecordset<CRSActionItemList>(shell::SetupDb(), CString(), "[ListID]", [&](CRSActionItemList& rs) {
            // Five entries: a longer table is not read past them.
            for (; !rs.IsEOF() && n < 5; rs.MoveNext(), ++n) {
                zyv::Utf8CopyToField(entries[n].Title, rs.m_Title);
                entries[n].Width = static_cast<short>(rs.m_Width);
                zyv::Utf8CopyToField(entries[n].Note, rs.m_Note);
            }
        });
    // The message is for a table that was read and found empty. A read that failed returns without
    // it.
    if (read && n == 0) shell::ShowStringBox(318);
    return n;
}

// Writes the four visible columns back; entry 0 belongs to ListID 1 and entry 3 to ListID 4. Rows
// are only updated here, never added.
void SaveActionListLayout(const tagListLayoutEntry (&entries)[5]) {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    for (int i = 0; i < 4; ++i) {
        CString f;
        f.Format("[ListID] = %d", i + 1);
        bool any = false;
        shell::UseRecordset<CRSActionItemList>(db, f, nullptr, [&](CRSActionItemList& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                rs.Edit();
                rs.m_Title = entries[i].Title;
                rs.m_Width = entries[i].Width;
                rs.m_Note = entries[i].Note;
                rs.Update();
                any = true;
            }
        });
        // A missing row ends the save after one message. Rows written before it stay written.
        if (!any) {
            shell::ShowStringBox(318);
            return;
        }
    }
}

// Without a list window there are no widths to read, and m_Layout keeps its values.
void CDialogAlarmManager::SaveColumnWidths() {
    if (!m_list.GetSafeHwnd()) return;
    for (int i = 0; i < 4; ++i) m_Layout[i].Width = m_list.GetColumnWidth(i);
    SaveListLayout();
}

void CDialogAlarmManager::OnDeviceChanged() {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_DEVICE));
    CString text;
    if (c && c->GetCurSel() != CB_ERR) c->GetLBText(c->GetCurSel(), text);
    // The name has to be set before the tree is rebuilt, and the marks come last because
    // rebuilding inserts every item with its unmarked or group image.
    m_tree.m_strDeviceName = text;
    BuildEventTree();
    MarkAlarmEvents();
}

void CDialogAlarmManager::OnSetup() {
    INT_PTR result;
    {
        // The inner block destroys the setup dialog before its result is acted on.
        CDialogAlarmSetup setup;
        setup.SetOwnerWnd(this);
        result = setup.DoModal();
    }
    if (result == CDialogAlarmSetup::kEndedForClose) {
        // The program is closing: this window ends before the frame goes.
        EndDialog(IDCANCEL);
        return;
    }
    // Replaying the last selection loads the rule afresh, so the panel shows what the setup dialog
    // saved. A negative value in either variable skips the replay.
    if (static_cast<LPARAM>(m_wLastSelect) >= 0 && m_lLastSelect >= 0) {
        SendMessage(WM_EVENTSIGNALSELECTED, m_wLastSelect, m_lLastSelect);
        MarkAlarmEvents();
    }
}
