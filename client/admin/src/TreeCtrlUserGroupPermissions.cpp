// The permission tree: its two fills, the marking of stored rights and the
// read-back of its states.
#include <admin/TreeCtrlUserGroupPermissions.h>

#include <admin/AdminResource.h>

#include <mfc/afxwin.h>
#include <shell/Helpers.h>

#include <iterator>

namespace {

// Loads the text into a local and returns it by value, so callers may pass it straight on to
// Insert without caring about its lifetime.
CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

// The values index m_roots, and the first two also index rootTexts in Fill, so the numbers and
// both arrays have to change together. No row of kFlagItems names kDevicesRoot; its children come
// from the device list.
enum Root { kSettingsRoot = 0, kProgramRoot = 1, kDevicesRoot = 2 };

// The function items, in the order they are shown under their roots.
struct FlagItem {
    UINT text;
    // A pointer to member lets one table serve Fill, which reads the flag, ReadBack, which writes
    // it, and FindFlagItem, which looks it up.
    BYTE tagUserGroupInfo::*flag;
    Root root;
};
// The row number is also the index into m_flagItems, so m_flagItems needs a slot for each row. Six
// rows belong to the settings root and two to the program root.
constexpr FlagItem kFlagItems[8] = {
    {IDS_PT_DEVICE_MANAGER, &tagUserGroupInfo::SetupDevice, kSettingsRoot},
    {IDS_PT_SALVO_MANAGER, &tagUserGroupInfo::SetupViewSet, kSettingsRoot},
    {IDS_PT_SITE_MANAGER, &tagUserGroupInfo::SetupSite, kSettingsRoot},
    {IDS_PT_MAP_MANAGER, &tagUserGroupInfo::SetupMap, kSettingsRoot},
    {IDS_PT_USER_MANAGER, &tagUserGroupInfo::SetupUserUserGroup, kSettingsRoot},
    {IDS_PT_VIEW_RIGHTS, &tagUserGroupInfo::SetupViewRights, kSettingsRoot},
    {IDS_PT_WEBPAGE, &tagUserGroupInfo::SetupGoWebpage, kProgramRoot},
    {IDS_PT_JOURNAL, &tagUserGroupInfo::SetupLogHistory, kProgramRoot},
};

// Indexed by kind, 1 to 7. Kinds start at 1, so slot 0 is a filler that KindText keeps callers
// from reaching.
constexpr UINT kKindTexts[8] = {
    0,          IDS_PT_CAMERA,    IDS_PT_SENSOR_INPUT, IDS_PT_RELAY_OUTPUT, IDS_PT_AUDIO_IN, IDS_PT_AUDIO_OUT,
    IDS_PT_PTZ, IDS_PT_HARD_DRIVE};

// The item data of roots and function items (device items carry their id,
// group items their kind).
constexpr LPARAM kNoData = -1;

UINT StateOf(bool granted) {
    return granted ? CTreeCtrlSiteViewableEntities::kChecked : CTreeCtrlSiteViewableEntities::kUnchecked;
}

// The state of a root over its items' flags: all 3, some 2, none 1.
UINT StateOfAll(int granted, int count) {
    // With the six settings flags, 6 granted gives checked, 2 gives mixed and 0 gives unchecked.
    // Testing for the full count first leaves the next line just two cases to tell apart.
    if (granted == count) return CTreeCtrlSiteViewableEntities::kChecked;
    return granted ? CTreeCtrlSiteViewableEntities::kMixed : CTreeCtrlSiteViewableEntities::kUnchecked;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTreeCtrlUserGroupPermissions, CTreeCtrlSiteViewableEntities)
ON_NOTIFY_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

CString CTreeCtrlUserGroupPermissions::TipTextAt(CPoint point) const {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    // HitTest can return an item for a point beside its text, such as the indent or the space to
    // the right. The TVHT_ONITEM test limits the tip to the icon, the label and the check picture.
    return item && (flags & TVHT_ONITEM) ? GetItemText(item) : CString();
}

void CTreeCtrlUserGroupPermissions::OnToolTipText(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* tip = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    if (pResult) *pResult = 0;
    if (!tip) return;
    // Here the tool is the tree window itself, not a spot inside it, so the text is left as it
    // came.
    if ((tip->uFlags & TTF_IDISHWND) && tip->hdr.idFrom == HwndToValue(m_hWnd)) return;
    const DWORD pos = GetMessagePos();
    // GetMessagePos packs two signed 16-bit screen coordinates. The casts keep the sign for
    // monitors left of or above the primary one: 0xFFF6 becomes -10, not 65526.
    POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ::ScreenToClient(m_hWnd, &pt);
    // The tooltip reads lpszText after this handler has returned, so the text has to live in a
    // member; a pointer into a local string would dangle.
    m_tipText = TipTextAt(CPoint(pt.x, pt.y)).GetString();
    tip->lpszText = m_tipText.data();
}

CString CTreeCtrlUserGroupPermissions::KindText(int nKind) {
    return nKind >= 1 && nKind <= 7 ? Str(kKindTexts[nKind]) : CString();
}

// The state number goes into the item's state image bits, so state 3 is stored as 0x3000. TVI_LAST
// keeps siblings in the order of insertion, and ReadBack depends on that because it numbers
// channels by position. A null parent makes a root.
HTREEITEM CTreeCtrlUserGroupPermissions::Insert(const CString& text, HTREEITEM parent, UINT state, LPARAM data) {
    return InsertItem(TVIF_TEXT | TVIF_STATE | TVIF_PARAM, text, 0, 0, INDEXTOSTATEIMAGEMASK(state),
                      TVIS_STATEIMAGEMASK, data, parent ? parent : TVI_ROOT, TVI_LAST);
}

// Adds one device with its groups and channels and returns the device's state, which Fill counts
// for the root. With granted set every item is checked and grants is not looked at; otherwise a
// null grants means no rights.
UINT CTreeCtrlUserGroupPermissions::AddDevice(const tagDeviceCameraInfo& d, bool granted, const Grants* grants) {
    // Looking up a new id creates its entry, so a null device handle tells a new id from one that
    // already has its item.
    DeviceItems& items = m_devices[d.DeviceID];
    if (items.device) return GetCheckState(items.device);  // one item per id
    // The states first, bottom up: a channel is granted when its stored flag
    // is set; a group, the device and the root take what their children
    // agree on (1 or 3), else 2, as toggling the stored rights one by one
    // leaves them.
    const int modelKind = GetModelKind(d.ModelID);
    const bool hasHardDrive = modelKind == 1 || modelKind == 2;
    // Both arrays are indexed by kind, with slot 0 unused. Counts stop at PTZ, while the states go
    // one further for the hard drive.
    int counts[7] = {};
    UINT groupState[8] = {};
    int children = 0, checked = 0, unchecked = 0;
    // A mixed child raises only the number of children. Neither total can then reach it, which
    // makes the device mixed as well.
    auto agree = [&](UINT state) {
        ++children;
        checked += state == kChecked;
        unchecked += state == kUnchecked;
    };
    for (int kind = kKindCamera; kind <= kKindPTZ; ++kind) {
        counts[kind] = admin::KindCount(d, kind);
        if (counts[kind] <= 0) continue;
        int on = 0;
        // The conditional covers the whole "or" expression, so each channel adds 1 or 0. Four
        // cameras with flags 1, 0, 1, 0 give on = 2 and a mixed group.
        for (int i = 0; i < counts[kind]; ++i) on += granted || (grants && grants->flags[kind - 1][i]) ? 1 : 0;
        groupState[kind] = on == counts[kind] ? kChecked : on ? kMixed : kUnchecked;
        agree(groupState[kind]);
    }
    if (hasHardDrive) {
        // The hard drive item has no channels below it, so its state comes straight from its
        // single right and is checked or unchecked.
        groupState[kKindHardDrive] = granted || (grants && grants->hardDrive) ? kChecked : kUnchecked;
        agree(groupState[kKindHardDrive]);
    }
    UINT deviceState = granted ? kChecked : kUnchecked;
    // One checked and one unchecked group give children 2, checked 1 and unchecked 1, hence mixed.
    // A device without children keeps the state set from granted above.
    if (children) deviceState = checked == children ? kChecked : unchecked == children ? kUnchecked : kMixed;
    items.device = Insert(d.Name, m_roots[kDevicesRoot], deviceState, d.DeviceID);
    // Groups in their order: cameras, inputs, relays, audio in and out, PTZ.
    for (int kind = kKindCamera; kind <= kKindPTZ; ++kind) {
        if (counts[kind] <= 0) continue;
        HTREEITEM g = Insert(KindText(kind), items.device, groupState[kind], kind);
        items.groups[kind] = g;
        // The position in this vector is the nIndex that FindChannelItem takes, and kinds are
        // shifted down by one because they start at 1.
        std::vector<HTREEITEM>& channels = items.channels[kind - 1];
        channels.reserve(static_cast<size_t>(counts[kind]));
        for (int i = 0; i < counts[kind]; ++i) {
            CString text;
            if (kind == kKindCamera) {
                text = d.CameraName[i];
            } else {
                text.Format("%s %d", KindText(kind).GetString(), i + 1);
            }
            // This must stay the same test as in the counting loop above, or a group's state would
            // no longer fit its channels.
            const bool on = granted || (grants && grants->flags[kind - 1][i]);
            channels.push_back(Insert(text, g, StateOf(on), i));
        }
    }
    if (hasHardDrive)
        items.groups[kKindHardDrive] =
            Insert(KindText(kKindHardDrive), items.device, groupState[kKindHardDrive], kKindHardDrive);
    // Expanding comes after the children are in, since a tree view does not expand an item that
    // has none.
    Expand(items.device, TVE_EXPAND);
    return deviceState;
}

// Rebuilds the whole tree from the stored group. The administrators flag checks all device items,
// but the function items still follow the flags in g.
void CTreeCtrlUserGroupPermissions::Fill(const tagUserGroupInfo& g, const std::vector<tagDeviceCameraInfo>& devices,
                                         bool administrators) {
    DeleteAllItems();
    // The handles kept here and in the two arrays below died with the items, so they are dropped
    // before anything can look them up.
    m_devices.clear();
    for (HTREEITEM& r : m_roots) r = nullptr;
    for (HTREEITEM& f : m_flagItems) f = nullptr;
    // The two function roots, each with its items' flags.
    const UINT rootTexts[2] = {IDS_PT_SETTINGS, IDS_PT_PROGRAM};
    for (int root = kSettingsRoot; root <= kProgramRoot; ++root) {
        int granted = 0, count = 0;
        for (const FlagItem& f : kFlagItems)
            if (f.root == root) {
                ++count;
                // Any nonzero byte counts as one granted flag.
                granted += g.*f.flag ? 1 : 0;
            }
        m_roots[root] = Insert(Str(rootTexts[root]), nullptr, StateOfAll(granted, count), kNoData);
        for (size_t i = 0; i < std::size(kFlagItems); ++i)
            if (kFlagItems[i].root == root)
                m_flagItems[i] =
                    Insert(Str(kFlagItems[i].text), m_roots[root], StateOf(g.*kFlagItems[i].flag), kNoData);
        Expand(m_roots[root], TVE_EXPAND);
    }
    // An empty list leaves the devices root null, which ReadBack takes as a sign to keep the
    // device rights in g as they are.
    if (!devices.empty()) {
        // The stored rights by device: a right of a device not in the list,
        // or beyond the device's count, shows nothing.
        std::unordered_map<int, Grants> grants;
        if (!administrators) {
            // Every listed device gets an entry up front, so a failed find below means the device
            // is not in the list. A repeated id changes nothing.
            for (const tagDeviceCameraInfo& d : devices) grants.emplace(d.DeviceID, Grants{});
            for (int kind = kKindCamera; kind <= kKindPTZ; ++kind)
                for (const tagDeviceAccessInfo& n : *admin::AccessList(g, kind)) {
                    auto it = grants.find(n.DeviceID);
                    if (it == grants.end()) continue;
                    // The limit is the smaller of FlagCount and kAccessFlags. Flags are only ever
                    // set here, so several entries for one device add up: 1, 0 and 0, 1 together
                    // grant both channels.
                    for (int i = 0; i < n.FlagCount && i < kAccessFlags; ++i)
                        if (n.Flags[i]) it->second.flags[kind - 1][i] = 1;
                }
            for (const tagHardDriveAccessInfo& n : g.HardDriveAccess) {
                auto it = grants.find(n.DeviceID);
                if (it != grants.end() && n.HardDrive) it->second.hardDrive = true;
            }
        }
        // The state given here is provisional. It is set again once all devices have been added
        // and counted.
        m_roots[kDevicesRoot] = Insert(Str(IDS_PT_DEVICES), nullptr, StateOf(administrators), kNoData);
        m_devices.reserve(devices.size());
        int checked = 0, unchecked = 0, shown = 0;
        for (const tagDeviceCameraInfo& d : devices) {
            // A repeated id is skipped before it is counted, so shown is the number of different
            // devices.
            if (m_devices.count(d.DeviceID)) continue;
            auto it = grants.find(d.DeviceID);
            const UINT state = AddDevice(d, administrators, it == grants.end() ? nullptr : &it->second);
            ++shown;
            checked += state == kChecked;
            unchecked += state == kUnchecked;
        }
        // Devices that come out checked, checked and mixed give checked 2 of shown 3, so the root
        // becomes mixed. The list is not empty here, so shown is at least 1.
        SetCheckState(m_roots[kDevicesRoot], checked == shown ? kChecked : unchecked == shown ? kUnchecked : kMixed);
        Expand(m_roots[kDevicesRoot], TVE_EXPAND);
    }
    SelectItem(m_roots[kSettingsRoot]);
}

// For the hard drive kind nIndex is ignored, as the group item itself carries the right. An
// unknown device, kind or index does nothing.
void CTreeCtrlUserGroupPermissions::CheckChannelItem(int nDeviceID, int nKind, int nIndex) {
    HTREEITEM item =
        nKind == kKindHardDrive ? FindGroupItem(nDeviceID, nKind) : FindChannelItem(nDeviceID, nKind, nIndex);
    if (!item) return;
    // Clearing the item first gives ToggleCheck the same starting state whatever the item showed
    // before.
    SetCheckState(item, kUnchecked);
    ToggleCheck(item);
}

// The devices root is null after a fill without devices, so callers have to expect null for a
// valid text id too.
HTREEITEM CTreeCtrlUserGroupPermissions::FindRoot(UINT nTextID) const {
    switch (nTextID) {
    case IDS_PT_SETTINGS: return m_roots[kSettingsRoot];
    case IDS_PT_PROGRAM: return m_roots[kProgramRoot];
    case IDS_PT_DEVICES: return m_roots[kDevicesRoot];
    default: return nullptr;
    }
}

HTREEITEM CTreeCtrlUserGroupPermissions::FindDeviceItem(int nDeviceID) const {
    auto it = m_devices.find(nDeviceID);
    return it == m_devices.end() ? nullptr : it->second.device;
}

HTREEITEM CTreeCtrlUserGroupPermissions::FindGroupItem(int nDeviceID, int nKind) const {
    auto it = m_devices.find(nDeviceID);
    if (it == m_devices.end() || nKind < 1 || nKind > 7) return nullptr;
    return it->second.groups[nKind];
}

HTREEITEM CTreeCtrlUserGroupPermissions::FindChannelItem(int nDeviceID, int nKind, int nIndex) const {
    auto it = m_devices.find(nDeviceID);
    // The limit is 6 and not 7 because the hard drive group has no channels.
    if (it == m_devices.end() || nKind < 1 || nKind > 6 || nIndex < 0) return nullptr;
    const std::vector<HTREEITEM>& channels = it->second.channels[nKind - 1];
    return nIndex < static_cast<int>(channels.size()) ? channels[static_cast<size_t>(nIndex)] : nullptr;
}

HTREEITEM CTreeCtrlUserGroupPermissions::FindFlagItem(BYTE tagUserGroupInfo::*flag) const {
    for (size_t i = 0; i < std::size(kFlagItems); ++i)
        if (kFlagItems[i].flag == flag) return m_flagItems[i];
    return nullptr;
}

// Writes the tree's states back into g, the reverse of Fill. A flag whose item does not exist
// keeps its old value.
void CTreeCtrlUserGroupPermissions::ReadBack(tagUserGroupInfo& g,
                                             const std::vector<tagDeviceCameraInfo>& devices) const {
    for (size_t i = 0; i < std::size(kFlagItems); ++i)
        if (m_flagItems[i]) g.*kFlagItems[i].flag = GetCheckState(m_flagItems[i]) == kChecked ? 1 : 0;
    HTREEITEM root = m_roots[kDevicesRoot];
    // With no device shown the method returns before the lists are cleared, so stored device
    // rights survive.
    if (!root || !GetChildItem(root)) return;
    // From here the device rights are built anew from the tree, so stored rights of devices that
    // are not shown are dropped.
    for (int kind = kKindCamera; kind <= kKindPTZ; ++kind) admin::AccessList(g, kind)->clear();
    g.HardDriveAccess.clear();
    std::unordered_map<int, const tagDeviceCameraInfo*> known;
    for (const tagDeviceCameraInfo& d : devices) known.emplace(d.DeviceID, &d);
    for (HTREEITEM dev = GetChildItem(root); dev; dev = GetNextSiblingItem(dev)) {
        const int deviceID = static_cast<int>(GetItemData(dev));
        if (!known.count(deviceID) || !GetChildItem(dev)) continue;
        for (HTREEITEM grp = GetChildItem(dev); grp; grp = GetNextSiblingItem(grp)) {
            const UINT state = GetCheckState(grp);
            // An unchecked group writes no entry; Fill reads a missing entry as no right.
            if (state != kChecked && state != kMixed) continue;
            const int kind = static_cast<int>(GetItemData(grp));
            if (kind == kKindHardDrive) {
                // A checked item stores 1 in the last field; a mixed one would still get an entry,
                // but with 0.
                g.HardDriveAccess.push_back({0, deviceID, 1, static_cast<BYTE>(state == kChecked ? 1 : 0)});
                continue;
            }
            std::vector<tagDeviceAccessInfo>* list = admin::AccessList(g, kind);
            if (!list || !GetChildItem(grp)) continue;
            // The braces zero all flags, so those beyond the last channel stay 0.
            tagDeviceAccessInfo n{};
            n.DeviceID = deviceID;
            int i = 0;
            // The channel number is the position among the siblings. Four cameras with the first
            // and third checked give flags 1, 0, 1, 0 and a FlagCount of 4. The walk stops at
            // kAccessFlags so that Flags is not overrun.
            for (HTREEITEM ch = GetChildItem(grp); ch && i < kAccessFlags; ch = GetNextSiblingItem(ch), ++i)
                n.Flags[i] = GetCheckState(ch) == kChecked ? 1 : 0;
            n.FlagCount = i;
            list->push_back(n);
        }
    }
}
