// The device and camera selection panel: a pop-up under a page's device
// button listing the user's devices with their cameras for the page's mode;
// on OK it hands back the chosen device and cameras as a selection block, a
// 128-channel mask and the camera names. Items hold the device id and the
// camera number they stand for.
#pragma once

#include <playershell/PlayerRecords.h>
#include <playershell/TreePanelRules.h>

#include <mfc/dialog.h>

#include <memory>
#include <vector>

class CTreeListCtrl;
class CTreeListItem;

class CDialogTreePanel : public CDialog {
public:
    CDialogTreePanel(CWnd* parent = nullptr);
    ~CDialogTreePanel() override;

    void SetPopupRect(int left, int top, int right, int bottom);
    void SetSelectMode(int mode) { m_nMode = mode; }

    // After OK.
    const tagDeviceSelectInfo& GetSelection() const { return m_select; }
    const DWORD* GetChannelMask() const { return m_mask; }
    int GetDeviceId() const { return m_nDeviceId; }
    CString GetCameraName(int index) const { return index >= 1 && index <= 128 ? m_names[index] : CString(); }

    // The tree (for the page and tests): devices at the root, cameras below.
    CTreeListCtrl* Tree() const { return m_pTree.get(); }
    // The device id or camera number an item stands for; 0 for none.
    int ItemDevice(CTreeListItem* item) const;
    int ItemCamera(CTreeListItem* item) const;
    // Checks or unchecks a camera item as a click does (refused beyond 16
    // cameras of one device); the result says whether it was taken.
    bool CheckCamera(CTreeListItem* item, bool check);
    // Selects an item as a click on it does (it becomes the clicked item).
    void ClickItem(CTreeListItem* item);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnSelectRange();
    afx_msg void OnSelectNone();
    afx_msg void OnItemCheck(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnTreeSelChange(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct ItemRecord {
        int type;  // 1 device, 2 camera
        int id;    // the device id, or the camera number
        int device;
        int count;  // devices: camera items under it
    };
    void BuildTree();
    int CheckedOfDevice(CTreeListItem* device) const;
    ItemRecord* Record(CTreeListItem* item) const;

    CTreeListItem* m_pClicked = nullptr;  // the item last clicked or selected
    int m_nMode = 1;
    CRect m_rcPopup{0, 0, 300, 400};
    std::unique_ptr<CTreeListCtrl> m_pTree;
    std::vector<std::unique_ptr<ItemRecord>> m_records;
    std::vector<talplayer::PanelDevice> m_devices;
    tagDeviceSelectInfo m_select{};
    DWORD m_mask[4] = {};
    CString m_names[129];
    int m_nDeviceId = -1;
};
