// The "Storage" page: the drives of the NVR's recording storage (its Disk
// rows in use) with their allocated space and the share recordings use, and
// the NVR's overwrite setting (table DeleteStorage).
#pragma once

#include <quorlan/CellList.h>
#include <quorlan/Drives.h>
#include <quorlan/ProgressBars.h>

#include <db/ado.h>

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/propsheet.h>

#include <vector>

#define IDD_STORAGE_MANAGER 411

#define IDC_STO_LIST 1086
#define IDC_STO_OVERWRITE 1084
#define IDC_STO_PERCENT 1083
#define IDC_STO_TOTAL_LABEL 1225
#define IDC_STO_TOTAL 1226
#define IDC_STO_USED 1088
#define IDC_STO_FREE 1089
#define IDC_STO_BAR 1302
#define IDC_STO_ADD_EDIT 1165
#define IDC_STO_REMOVE 1048

#define WM_STORAGE_UPDATEREMOVE 1124
#define NVR_CHANGE_STORAGE 32931

#define IDS_NO_DISK_ALLOCATED 228
#define IDS_DRIVE_COLUMN 273
#define IDS_VOLUME_COLUMN 274
#define IDS_ALLOCATED_COLUMN 276
#define IDS_FREE 277
#define IDS_USED 278
#define IDS_REMOVE_STORAGE 300
#define IDS_STORAGE_NOT_SAVED 5321

struct tagDeleteStorageInfo {
    LONG DeleteStorageID;
    LONG NVRID;
    BYTE OverWriteUse;
    BYTE LowUse;
    LONG FreeSpacePercentage;
    LONG LowSpacePercentage;
};

// The totals of the drives in use that are attached: allocated and free
// megabytes, the free percentage (0 outside 0 to 100) and whether nothing
// is allocated.
struct StorageTotals {
    long long total = 0, free = 0;
    int freePercentage = 0;
    bool noneAllocated = true;
};
StorageTotals ComputeStorageTotals(const std::vector<tagDiskInfo>& drives, CADODataBase* files);

void RegisterStoragePageResources();

class CStorageManagerDlg2 : public CPropertyPage {
public:
    CStorageManagerDlg2();
    void Refresh();
    // Apply's work; false when it was cancelled or nothing was saved.
    bool Apply();
    void OnRemove();
    bool LoadDeleteStorage(tagDeleteStorageInfo* out);

    std::vector<tagDiskInfo> m_drives;  // the page's drives, synchronised
    std::vector<tagDiskInfo> m_used;    // the rows in use, as the list shows them
    int m_nSelected = -1;
    StorageTotals m_totals;
    CCellListCtrl m_list;
    CPercentBarCtrl m_bar;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnOverwrite();
    afx_msg void OnAddEdit();
    afx_msg void OnRemoveButton();
    afx_msg void OnApplyButton();
    afx_msg LRESULT OnUpdateRemove(WPARAM, LPARAM);
    afx_msg LRESULT OnGetCellInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnCellClick(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    tagDeleteStorageInfo FromControls() const;
    bool WriteDeleteStorage(const tagDeleteStorageInfo& record, bool exists, LONG id);
};
