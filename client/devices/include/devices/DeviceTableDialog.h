// The 22-column device list that the launchers share with the device
// manager's look: columns from DeviceList (the last four titled by the custom
// captions), the kind images, the cells, and the clicked row.
#pragma once

#include <devices/DialogDeviceManager.h>

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <vector>

class CDialogDeviceTable : public CDialog {
public:
    CDialogDeviceTable(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}
    const std::vector<tagDeviceInfo>& Devices() const { return m_devices; }
    int SelectedRow() const { return m_nSelected; }

protected:
    // Icon, layout (message 326 when DeviceList is empty), images, columns.
    void SetUpTable();
    void SetDevices(std::vector<tagDeviceInfo> devices);
    const tagDeviceInfo* Selected() const;
    // After a click changed the selected row.
    virtual void OnSelectionChanged() {}
    afx_msg LRESULT OnGetListItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListDblClick(WPARAM wParam, LPARAM lParam);
    virtual void OnRowActivated() {}
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

    CQuickList m_list;
    CImageList m_imagesNormal, m_imagesSelected;
    CFont m_font;
    devices::tagDeviceColumn m_columns[devices::kDeviceColumns]{};
    std::vector<tagDeviceInfo> m_devices;
    int m_nSelected = -1;
};
