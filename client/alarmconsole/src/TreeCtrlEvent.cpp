// The event signal tree of the alarm rule manager.
#include <alarmconsole/TreeCtrlEvent.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarmconsole/DialogAlarmManager.h>
#include <clientdb/recordsets.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>

namespace {

// The first row of a filter with one bound text, handed to fn.
template <class RS, class Fn>
bool ReadFirstRowOfName(const char* filter, const CString& name, Fn&& fn) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool found = false;
    try {
        RS rs(db);
        rs.m_strFilter = filter;
        // The name is bound, not pasted into the filter, so a quote in it cannot break the SQL.
        rs.AddFilterParam(name);
        if (!rs.Open()) return false;
        if (!rs.IsEOF()) {
            found = true;
            fn(rs);
        }
        rs.Close();
    } catch (CException* e) {
        e->Delete();
        // False even when fn has already run, for instance when Close throws, so the caller's
        // outputs may be set by then.
        return false;
    }
    return found;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTreeCtrlEvent, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

DWORD_PTR CTreeCtrlEvent::PackItem(int nDeviceID, int nEventItemID, int nChannel) {
    // Device in the upper 32 bits, event item in bits 8 to 23, channel in bits 0 to 7: device 5,
    // item 300 (0x12C), channel 2 give 0x500012C02. This needs a 64-bit DWORD_PTR, an item up to
    // 65535 and a channel up to 255; higher bits are cut off.
    return (static_cast<DWORD_PTR>(static_cast<unsigned>(nDeviceID)) << 32) |
           (static_cast<DWORD_PTR>(nEventItemID & 0xFFFF) << 8) | static_cast<DWORD_PTR>(nChannel & 0xFF);
}

void CTreeCtrlEvent::UnpackItem(DWORD_PTR data, int& nDeviceID, int& nEventItemID, int& nChannel) {
    // Going through unsigned brings a device of -1 back as -1. Item and channel have no sign here:
    // an item packed as -1 returns as 65535.
    nDeviceID = static_cast<int>(static_cast<unsigned>(data >> 32));
    nEventItemID = static_cast<int>((data >> 8) & 0xFFFF);
    nChannel = static_cast<int>(data & 0xFF);
}

namespace {
// Visits h, its later siblings and all their descendants, parents before children. The next
// sibling is read after fn returns, so fn must not delete the item it is given.
template <class Fn>
void ForEachItem(const CTreeCtrl& t, HTREEITEM h, Fn&& fn) {
    for (; h; h = t.GetNextSiblingItem(h)) {
        fn(h);
        ForEachItem(t, t.GetChildItem(h), fn);
    }
}
}  // namespace

HTREEITEM CTreeCtrlEvent::FindSignalItem(int nDeviceID, int nEventItemID, int nChannel) const {
    // For an event without channels the caller's channel is replaced by 0, so the search matches
    // the item whatever channel was passed.
    const DWORD_PTR want = PackItem(nDeviceID, nEventItemID, IsChannelEventItem(nEventItemID) ? nChannel : 0);
    HTREEITEM found = nullptr;
    ForEachItem(*this, GetRootItem(), [&](HTREEITEM h) {
        // The walk cannot stop early; the test on found keeps the first match in tree order.
        if (!found && GetItemData(h) == want) found = h;
    });
    return found;
}

HTREEITEM CTreeCtrlEvent::FindEventSignalItem(const CString& root, const CString& child) const {
    for (HTREEITEM r = GetRootItem(); r; r = GetNextSiblingItem(r)) {
        // Root texts may repeat: when the child is not under one matching root, the search goes on
        // to the next.
        if (GetItemText(r) != root) continue;
        if (child.IsEmpty()) return r;
        for (HTREEITEM c = GetChildItem(r); c; c = GetNextSiblingItem(c))
            if (GetItemText(c) == child) return c;
    }
    return nullptr;
}

void CTreeCtrlEvent::ExpandOnlyRoot(HTREEITEM hRoot) {
    for (HTREEITEM r = GetRootItem(); r; r = GetNextSiblingItem(r)) Expand(r, r == hRoot ? TVE_EXPAND : TVE_COLLAPSE);
}

void CTreeCtrlEvent::OnLButtonDown(UINT nFlags, CPoint point) {
    UINT flags = 0;
    HTREEITEM hit = HitTest(point, &flags);
    // A press on the expand button or on empty space leaves this null, so OnClick ignores it,
    // while m_hCurrent keeps the last item hit.
    m_hClicked = nullptr;
    if (hit && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        m_hCurrent = m_hClicked = hit;
        SelectItem(hit);
    }
    // Runs after the members are set, so that a click notification raised by the default handling
    // finds the new item.
    if (GetSafeHwnd()) Default();
    (void)nFlags;
}

void CTreeCtrlEvent::OnClick(NMHDR*, LRESULT* pResult) {
    if (pResult) *pResult = 0;
    if (!m_hClicked) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    // The message tells the parent how much was resolved: 0, 0 for an item with children, 1, 1 for
    // a full event and 1, 0 for a device alone. The event is tried first because it is the
    // narrower case. A leaf that resolves to neither sends nothing.
    if (ItemHasChildren(m_hCurrent)) {
        if (!GetParentItem(m_hCurrent)) ExpandOnlyRoot(m_hCurrent);
        parent->SendMessage(WM_EVENTSIGNALSELECTED, 0, 0);
    } else if (ResolveSelectedEvent()) {
        parent->SendMessage(WM_EVENTSIGNALSELECTED, 1, 1);
    } else if (ResolveSelectedDevice()) {
        parent->SendMessage(WM_EVENTSIGNALSELECTED, 1, 0);
    }
}

BOOL CTreeCtrlEvent::ResolveSelectedDevice() {
    m_SelectedEvent = tagSelectedEventInfo{};
    if (!m_hCurrent) return FALSE;
    int device = 0, item = 0, channel = 0;
    UnpackItem(GetItemData(m_hCurrent), device, item, channel);
    CString name;
    int model = -1;
    // A positive id in the item decides alone: if its row is gone, the lookup fails. Only an item
    // without a device id falls back to m_strDeviceName.
    bool found = device > 0 ? LookUpDeviceById(device, name, model) : false;
    if (!found && device <= 0 && !m_strDeviceName.IsEmpty()) {
        found = LookUpDevice(m_strDeviceName, device, model);
        name = m_strDeviceName;
    }
    if (!found || device < 0 || model < 0) {
        m_SelectedEvent.DeviceID = m_SelectedEvent.ModelID = -1;
        return FALSE;
    }
    m_SelectedEvent.DeviceID = device;
    m_SelectedEvent.ModelID = model;
    zyv::Utf8CopyToField(m_SelectedEvent.DeviceName, name);
    return TRUE;
}

BOOL CTreeCtrlEvent::ResolveSelectedEvent() {
    m_SelectedEvent = tagSelectedEventInfo{};
    if (!m_hCurrent) return FALSE;
    // The state image index sits in bits 12 to 15: 0x3000 >> 12 is 3, the index that counts as
    // checked.
    const BOOL checked = (GetItemState(m_hCurrent, TVIS_STATEIMAGEMASK) >> 12) == 3;
    int device = 0, item = 0, channel = 0;
    UnpackItem(GetItemData(m_hCurrent), device, item, channel);
    if (item <= 0) return FALSE;
    // A channel item's event is its parent's; any other item is its own.
    CString channelText;
    if (channel > 0) channelText = GetItemText(m_hCurrent);
    if (!ResolveSelectedDevice()) return FALSE;
    // ResolveSelectedDevice has filled the member. It is moved to a local copy and cleared, so a
    // failure further down leaves an empty selection and not a device without its event.
    tagSelectedEventInfo e = m_SelectedEvent;
    m_SelectedEvent = tagSelectedEventInfo{};
    e.Checked = checked ? 1 : 0;
    e.EventItemID = item;
    // The event id belongs to the pair of model and event item, so the device must be resolved
    // first.
    e.EventID = FindEventId(e.ModelID, item);
    if (e.EventID < 0) return FALSE;
    // A channel event needs a channel and any other event must have none; a channel event's own
    // item, with channel 0, is refused here.
    if (IsChannelEventItem(item) != (channel > 0)) return FALSE;
    e.EventChannelNumber = channel;
    m_strChannelText = channelText;
    m_SelectedEvent = e;
    return TRUE;
}

bool CTreeCtrlEvent::LookUpDevice(const CString& name, int& nDeviceID, int& nModelID) {
    nDeviceID = nModelID = -1;
    return ReadFirstRowOfName<CRSDevice>("[Name] = ?", name, [&](CRSDevice& rs) {
        nDeviceID = rs.m_DeviceID;
        nModelID = rs.m_ModelID;
    });
}

bool CTreeCtrlEvent::LookUpDeviceById(int nDeviceID, CString& name, int& nModelID) {
    nModelID = -1;
    CString f;
    f.Format("[DeviceID] = %d", nDeviceID);
    return alarmconsole::ReadFirstRow<CRSDevice>(f, [&](CRSDevice& rs) {
        name = rs.m_Name;
        nModelID = rs.m_ModelID;
    });
}

int CTreeCtrlEvent::FindEventItemId(const CString& name) {
    int id = -1;
    ReadFirstRowOfName<CRSEventItem>("[Name] = ?", name, [&](CRSEventItem& rs) { id = rs.m_EventItemID; });
    return id;
}

int CTreeCtrlEvent::FindEventId(int nModelID, int nEventItemID) {
    CString f;
    f.Format("[ModelID] = %d AND [EventItemID] = %d", nModelID, nEventItemID);
    int id = -1;
    alarmconsole::ReadFirstRow<CRSEvent>(f, [&](CRSEvent& rs) { id = rs.m_EventID; });
    return id;
}

int CTreeCtrlEvent::FindChannelByName(int nDeviceID, const CString& text) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    if (!d) return -1;
    // Channels count from 1 and CameraName from 0. The limit of 64 keeps the index within 0 to 63
    // whatever the channel count says, and with equal names the lowest channel wins.
    for (int n = 1; n <= d->NumberOfChannels && n <= 64; ++n)
        if (text == d->CameraName[n - 1]) return n;
    return -1;
}
