// The device-list export dialog (996) and import dialog (995): a checked
// list of devices with the properties of one, and the file they write or read.
#pragma once

#include <devices/DeviceListFile.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>
#include <uictrls/uictrls.h>

#include <string>
#include <vector>

class CDialogDeviceManager;

// Sent to itself: enable the properties button.
#define WM_UPDATEPROPERTIESBUTTON 1299

enum : UINT {
    IDD_FILE_EXPORT = 996,
    IDD_FILE_IMPORT = 995,
    IDC_DL_LIST = 1074,
    IDC_DL_SELECT_ALL = 1173,
    IDC_DL_DESELECT_ALL = 1174,
    IDC_DL_PROPERTIES = 1078,
    IDC_DL_FILE = 1079,
    IDC_FE_LIST_HEADER = 1568,
    IDC_FE_FILE_HEADER = 1567,
    IDC_FE_PATH = 1566,
    IDC_FI_FILE_HEADER = 1565,
    IDC_FI_PATH = 1282,
    IDC_FI_LIST_HEADER = 1564,
    IDS_FI_FILE_HEADER = 668,    // " Импортировать файл"
    IDS_FI_LIST_HEADER = 669,    // " Импортировать список устройств"
    IDS_FE_FILE_HEADER = 670,    // " Экспортировать файл"
    IDS_FE_LIST_HEADER = 671,    // " Экспортировать список устройств"
    IDS_FE_FILE_EXISTS = 672,    // "Данная папка уже содержит файл с именем '%s'.\n\nВыберите другое имя."
    IDS_FE_NO_FILE = 673,        // "Найдите имя экспортированного файла."
    IDS_FI_NO_MODEL = 674,       // "В базе данных нет зарегистрированного устройства, ..."
    IDS_FI_BAD_VERSION = 675,    // "Версия базы данных не поддерживает функцию импорта базы данных."
    IDS_FI_NOT_OPENED = 676,     // "База данных не поддерживает функцию импорта базы данных."
    IDS_FE_FAILED = 680,         // "Не удалось записать файл экспорта:\n%s"
    IDS_FI_NOT_STORED = 681,     // "Не удалось сохранить устройства:\n%s"
    IDS_FE_NO_PASSWORD = 687,    // "Пароли этих устройств не удалось прочитать ...:\n%s"
    IDS_FI_NO_PASSWORD = 686,    // "Пароли этих устройств ... сохранены без пароля ...:\n%s"
};

// The checked list both dialogs share: the cells, the clicks that toggle a
// row, the two check buttons and the properties of the selected row.
class CDialogDeviceListBase : public CDialog {
public:
    CDialogDeviceListBase(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}
    void SetOwnerWnd(CDialogDeviceManager* pOwner) { m_pOwner = pOwner; }
    std::vector<devices::tagDeviceListEntry>& Entries() { return m_entries; }
    int SelectedRow() const { return m_nSelected; }

protected:
    // Icon, image lists, list columns and the two header labels.
    void SetUpList(UINT nFileHeader, UINT nFileText, UINT nListHeader, UINT nListText);
    void RefreshListCount();
    void Warn(const CString& text);
    // The file dialog (open or save) starting in the path edit's text, else
    // the install folder; the choice goes to the path members and the edit.
    bool ChooseFile(BOOL bOpen, UINT nPathEdit);
    afx_msg LRESULT OnGetListItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdatePropertiesButton(WPARAM, LPARAM);
    afx_msg void OnSelectAll();
    afx_msg void OnDeselectAll();
    afx_msg void OnProperties();
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

    CDialogDeviceManager* m_pOwner = nullptr;
    std::vector<devices::tagDeviceListEntry> m_entries;
    int m_nSelected = -1;
    CQuickList m_list;
    CStaticFader m_fileHeader, m_listHeader;
    CImageList m_imagesNormal, m_imagesSelected;
    CFont m_font;
    CString m_strPath, m_strFileName, m_strExt;
};

class CDialogFileExport : public CDialogDeviceListBase {
public:
    explicit CDialogFileExport(CWnd* pParent = nullptr) : CDialogDeviceListBase(IDD_FILE_EXPORT, pParent) {}
    const CString& Path() const { return m_strPath; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnFileButton();
    afx_msg void OnExportButton();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<devices::tagExportModel> m_models;
    std::vector<devices::tagExportFirmware> m_firmware;
};

class CDialogFileImport : public CDialogDeviceListBase {
public:
    explicit CDialogFileImport(CWnd* pParent = nullptr) : CDialogDeviceListBase(IDD_FILE_IMPORT, pParent) {}
    // Reads the file into the list (messages 674 to 676 for a file that gives none).
    void OpenImportFile(const CString& path);
    devices::ImportKind Kind() const { return m_kind; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnFileButton();
    afx_msg void OnImportButton();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<devices::tagImportModel> m_pluginModels;
    devices::ImportKind m_kind = devices::ImportKind::None;
};

namespace devices {
// The models of the loaded device plug-ins an import takes, labelled "[%s] %s"
// (OEM name, else vendor name; model name); vendors 6, 8, 14 and 15 are left out.
std::vector<tagImportModel> LoadPluginModelList();
}  // namespace devices
