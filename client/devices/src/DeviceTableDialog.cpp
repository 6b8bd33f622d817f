// The launchers' device list.
#include <devices/DeviceTableDialog.h>

#include "AdminUi.h"
#include "DbUse.h"
#include "DevicesUi.h"

#include <shell/UserCache.h>

#include <cstring>

BEGIN_MESSAGE_MAP(CDialogDeviceTable, CDialog)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListDblClick)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

void CDialogDeviceTable::SetUpTable() {
    admin::SetDialogIcon(*this);
    std::memset(m_columns, 0, sizeof m_columns);
    if (CDatabase* db = shell::SetupDb();
        db && devices::LoadListLayout<CRSDeviceList>(db, m_columns, devices::kDeviceColumns) == 0)
        shell::ShowStringBox(IDS_DM_NO_DEVICE_LIST);
    for (CImageList* list : {&m_imagesNormal, &m_imagesSelected}) {
        if (list->GetSafeHandle() || !list->Create(17, 17, ILC_COLOR32 | ILC_MASK, 1, 1)) continue;
        list->SetBkColor(GetSysColor(list == &m_imagesNormal ? COLOR_WINDOW : COLOR_HIGHLIGHT));
        for (UINT id : {162u, 855u, 857u, 861u})
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
                list->Add(icon);
                ::DestroyIcon(icon);
            }
    }
    m_list.SubclassDlgItem(IDC_DM_DEVICES, this);
    m_list.SetImageList(&m_imagesNormal, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    devices::InsertDeviceColumns(m_list, m_columns);
    m_list.EnableToolTips(TRUE);
    admin::MakeDialogFont(m_font, FW_NORMAL);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
}

void CDialogDeviceTable::SetDevices(std::vector<tagDeviceInfo> devices) {
    m_devices = std::move(devices);
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_devices.size()));
}

const tagDeviceInfo* CDialogDeviceTable::Selected() const {
    return m_nSelected >= 0 && m_nSelected < static_cast<int>(m_devices.size())
               ? &m_devices[static_cast<size_t>(m_nSelected)]
               : nullptr;
}

LRESULT CDialogDeviceTable::OnGetListItemData(WPARAM wParam, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell || wParam != IDC_DM_DEVICES) return 0;
    devices::SetCellColours(*cell);
    const int row = cell->GetItem();
    if (row < 0 || row >= static_cast<int>(m_devices.size())) return 0;
    const tagDeviceInfo& d = m_devices[static_cast<size_t>(row)];
    cell->m_text = devices::DeviceCellText(d, cell->GetSubItem()).c_str();
    if (cell->GetSubItem() == 0) {
        const int image = devices::DeviceKindImage(d.ModelID);
        if (image >= 0) {
            cell->m_image.m_imageID = image;
            cell->m_image.m_imageList = &m_imagesNormal;
            cell->m_image.m_selectedImageList = &m_imagesSelected;
        }
    }
    return 0;
}

LRESULT CDialogDeviceTable::OnListClick(WPARAM wParam, LPARAM lParam) {
    if (wParam != IDC_DM_DEVICES || !lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    m_nSelected = row >= 0 && row < static_cast<int>(m_devices.size()) ? row : -1;
    OnSelectionChanged();
    return 0;
}

LRESULT CDialogDeviceTable::OnListDblClick(WPARAM wParam, LPARAM lParam) {
    OnListClick(wParam, lParam);
    if (wParam == IDC_DM_DEVICES) OnRowActivated();
    return 0;
}

HCURSOR CDialogDeviceTable::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(858)));
}
