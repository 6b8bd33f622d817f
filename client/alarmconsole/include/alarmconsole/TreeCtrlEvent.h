// The alarm rule manager's event signal tree. It lists the signals the
// operator may set rules for; a click on one resolves it into the selected
// event record (device, model, event item, Event row, channel) and tells the
// manager with WM_EVENTSIGNALSELECTED: (0, 0) for a group item, (1, 1) for a
// resolved signal, (1, 0) when only the device was resolved.
//
// Every item carries the device it was built for, its event item and its
// channel, so that a click resolves to that device (also under another
// device's root of the three-level tree, and when two devices or two cameras
// share a name) and marks find their item by the rule's key.
#pragma once

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>

// The selected-event record the manager copies into its current rule.
struct tagSelectedEventInfo {
    int Checked;  // 1 when the item's state image is 3 (it lands in the rule's Mode)
    int DeviceID;
    char DeviceName[256];
    int ModelID, EventID, EventItemID, EventChannelNumber;
};

class CTreeCtrlEvent : public CTreeCtrl {
public:
    // An item's data: its device, event item (0 on a device root) and channel
    // (0 when none). 0 is the data of no item.
    static DWORD_PTR PackItem(int nDeviceID, int nEventItemID, int nChannel);
    static void UnpackItem(DWORD_PTR data, int& nDeviceID, int& nEventItemID, int& nChannel);

    // The item of a signal: a root or child (three-level tree: grandchild)
    // whose data is the device, event item and, for per-channel items, the
    // channel; null when the tree has none.
    HTREEITEM FindSignalItem(int nDeviceID, int nEventItemID, int nChannel) const;
    // The first root of the text and, with a child text, its first child of
    // that text (the search goes on with the next root of the same text).
    HTREEITEM FindEventSignalItem(const CString& root, const CString& child = CString()) const;
    // The root expanded, every other root collapsed.
    void ExpandOnlyRoot(HTREEITEM hRoot);

    // The selected item resolved into the record; false (the record zeroed)
    // when its device, event item, Event row or channel is not found.
    BOOL ResolveSelectedEvent();
    // The selected item's device into the zeroed record; false when none.
    BOOL ResolveSelectedDevice();

    // ---- look-ups (setup database) ----
    // DeviceID and ModelID of the first Device row of the name (bound), both
    // -1 first; false when none.
    static bool LookUpDevice(const CString& name, int& nDeviceID, int& nModelID);
    // The Device row of the id: its name and ModelID; false when none.
    static bool LookUpDeviceById(int nDeviceID, CString& name, int& nModelID);
    // EventItemID of the EventItem row of the name (bound); -1 when none.
    static int FindEventItemId(const CString& name);
    // EventID of the Event row of (model, event item); -1 when none.
    static int FindEventId(int nModelID, int nEventItemID);
    // The camera number (1 to the device's count) of the first cached camera
    // of the device whose name is the text; -1 when none.
    static int FindChannelByName(int nDeviceID, const CString& text);

    // The mouse handling, reachable for the manager's tests.
    void PressAt(CPoint point) { OnLButtonDown(0, point); }
    void ClickPressed() { LRESULT r = 0; OnClick(nullptr, &r); }

    tagSelectedEventInfo m_SelectedEvent{};
    // The text of the manager's device list (the two-level tree's device).
    CString m_strDeviceName;
    // The text of the last resolved channel item.
    CString m_strChannelText;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

    HTREEITEM m_hCurrent = nullptr;
    HTREEITEM m_hClicked = nullptr;
};
