// The permission tree of the group dialogs: "Настройки" and "Программные
// средства" with the group's function flags, and under "Устройства" every
// device with its cameras, sensor inputs, relay outputs, audio inputs and
// outputs, PTZ channels and hard drive, each item checked when the group
// holds the right. Editable (mode 1) in the add and edit dialogs, read-only
// (mode 2) in the property dialog and the rights view.
//
// Device items carry their DeviceID and group items their kind as item
// data, so two devices of one name keep rights of their own.
#pragma once

#include <admin/RightsRecords.h>
#include <devices/TreeCtrlSiteViewableEntities.h>

#include <string>
#include <unordered_map>
#include <vector>

class CTreeCtrlUserGroupPermissions : public CTreeCtrlSiteViewableEntities {
public:
    CTreeCtrlUserGroupPermissions() = default;

    // Fills the tree from the group and the device list (walked front to
    // back). The ordinary fill marks the stored rights of the group's lists;
    // the administrators' fill (group 1) checks every device item. Both show
    // the six "Настройки" items and the two "Программные средства" items
    // with the group's flags. Selects the first root.
    void Fill(const tagUserGroupInfo& group, const std::vector<tagDeviceCameraInfo>& devices, bool administrators);

    // Shows one stored right as granted: channel index (0-based) of the kind
    // under the device's item (kind 7: the hard drive item, index ignored).
    // A device, group or index the tree does not have is ignored.
    void CheckChannelItem(int nDeviceID, int nKind, int nIndex);

    // Writes the tree's states back: the eight function flags, and, when the
    // tree has devices, the seven lists rebuilt from the granted items (one
    // node per device and kind with something granted, AccessID 0).
    void ReadBack(tagUserGroupInfo& group, const std::vector<tagDeviceCameraInfo>& devices) const;

    // Items, for the dialogs and their tests.
    HTREEITEM FindRoot(UINT nTextID) const;
    HTREEITEM FindDeviceItem(int nDeviceID) const;
    HTREEITEM FindGroupItem(int nDeviceID, int nKind) const;
    HTREEITEM FindChannelItem(int nDeviceID, int nKind, int nIndex) const;
    // The function item of a flag ("Настройки" and "Программные средства").
    HTREEITEM FindFlagItem(BYTE tagUserGroupInfo::*flag) const;

    // The text of a kind's group item ("Камера", ...); empty outside 1 to 7.
    static CString KindText(int nKind);

    // The tooltip answer for a point of the client area: the item's whole
    // text when the point is on an item's icon, label or state image, else
    // empty.
    CString TipTextAt(CPoint point) const;

    // The press and click handling, reachable for the dialogs' tests.
    void PressAt(CPoint point) { OnLButtonDown(0, point); }
    void ClickPressed() { OnClick(nullptr, nullptr); }

protected:
    // A tooltip request of any tool id: answered with TipTextAt of the
    // message's point, kept in the control's buffer; a request for the
    // control's own window gets no text.
    void OnToolTipText(NMHDR* pNMHDR, LRESULT* pResult);

private:
    struct DeviceItems {
        HTREEITEM device = nullptr;
        HTREEITEM groups[8] = {};
        std::vector<HTREEITEM> channels[7];  // kinds 1 to 6 at index kind - 1
    };
    // The stored rights of one device: flag i of kind k at [k - 1][i].
    struct Grants {
        BYTE flags[6][kAccessFlags] = {};
        bool hardDrive = false;
    };
    HTREEITEM Insert(const CString& text, HTREEITEM parent, UINT state, LPARAM data);
    // Inserts the device's items, each with its final state: all granted
    // (administrators), or from its stored rights (none when null).
    UINT AddDevice(const tagDeviceCameraInfo& device, bool granted, const Grants* grants);

    std::unordered_map<int, DeviceItems> m_devices;
    HTREEITEM m_flagItems[8] = {};  // the function items in the order of their table
    HTREEITEM m_roots[3] = {};      // settings, programs, devices
    std::string m_tipText;

    DECLARE_MESSAGE_MAP()
};
