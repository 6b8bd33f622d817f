// The "Add/Edit Storage" dialog of the storage page: the PC's local disks
// and network drives on two tabs, the space the selected drive can give to
// the NVR's storage, Apply writing it into the drive's Disk row (the NVR
// told), and the desktop tools for disks, iSCSI and network drives, after
// which the drives are read again.
#pragma once

#include <quorlan/CellList.h>
#include <quorlan/Drives.h>

#include <mfc/afxwin.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>
#include <mfc/tabctrl.h>

#include <vector>

#define IDD_STORAGE_ADD_EDIT 412

#define IDC_SAE_TAB 1202
#define IDC_SAE_DRIVE 1176
#define IDC_SAE_AVAILABLE 1177
#define IDC_SAE_LARGEST 1178
#define IDC_SAE_SIZE 1181
#define IDC_SAE_GROUP 1185
#define IDC_SAE_APPLY 1043
#define IDC_SAE_MAP_DRIVE 1229
#define IDC_SAE_DISK_MANAGEMENT 1165
#define IDC_SAE_ISCSI 1230
#define IDC_SAE_LOCAL_LIST 1086
#define IDC_SAE_NAS_LIST 1091

#define IDS_HARD_DISK_TAB 271
#define IDS_NAS_TAB 272
#define IDS_CAPACITY_COLUMN 275
#define IDS_STORAGE_SIZE_NOT_SAVED 5322

#define WM_STORAGE_ENABLESIZE 1124

// The space figures of a drive, in megabytes, limited to its total size:
// what it has available (-1 when nothing is shown: free space but nothing
// allocated) and the largest size it can give.
long long StorageSpaceAvailable(const tagDiskInfo& d);
long long StorageLargestSize(const tagDiskInfo& d);

class CStorageAddEditDlg : public CDialog {
public:
    CStorageAddEditDlg();

    void Reload();
    // The drive of a tab's row (1 Hard Disk, 2 NAS); null when none.
    const tagDiskInfo* DriveOf(int tab, int row) const;
    const tagDiskInfo* SelectedDrive() const;
    // Shows a tab's controls (as its button does).
    void ShowTab(int tab);

    std::vector<tagDiskInfo> m_drives;
    int m_nLocalCount = 0, m_nNetworkCount = 0;
    tagDiskInfo m_row{};
    int m_nSelectedLocal = -1, m_nSelectedNetwork = -1;
    int m_nTab = 1;
    CCellListCtrl m_listLocal, m_listNetwork;
    CTabCtrl m_tab;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnEnableSize(WPARAM, LPARAM);
    afx_msg LRESULT OnGetCellInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnCellClick(WPARAM, LPARAM);
    afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnApply();
    afx_msg void OnLargest();
    afx_msg void OnMapDrive();
    afx_msg void OnDiskManagement();
    afx_msg void OnIscsi();
    DECLARE_MESSAGE_MAP()

private:
    void EnableSize(BOOL enable);
    // Starts a desktop tool and waits for its end with the dialog disabled
    // but still drawn; false when it did not start.
    bool RunTool(const char* item);

    CImageList m_images, m_selImages;
    CFont m_font, m_groupFont;
};
