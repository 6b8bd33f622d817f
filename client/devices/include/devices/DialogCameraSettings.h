// The camera names of one registered device: a list of its channels with the
// name and description each Camera row holds, and the rename dialog of one
// camera.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <devices/DeviceStore.h>
#include <videowall/MonitorRecords.h>

#include <vector>

class CDialogDeviceManager;

// Sent by the dialog to itself: update the Edit button / edit the selected row.
#define WM_CAMERASELCHANGED 0x473
#define WM_EDITCAMERA 0x53E

enum : UINT {
    IDD_CAMERA_SETTINGS = 867,
    IDC_CS_LIST = 1028,
    IDC_CS_DEVICE = 1536,
    IDC_CS_EDIT = 1030,
    IDD_EDIT_CAMERA_NAME = 146,
    IDC_CN_NAME = 1079,
    IDC_CN_DESCRIPTION = 1096,
    IDS_ENTER_CAMERA_NAME = 201,  // "Введите имя камеры."
    IDS_CAMERA_NAME_USED = 202,  // "Данное имя камеры уже используется.\nВыберите другое имя."
    IDS_CS_NAME = 425,
    IDS_CS_DESCRIPTION = 426,
};

class CDialogCameraSettings : public CDialog {
public:
    CDialogCameraSettings();
    void SetOwnerAndDevice(CDialogDeviceManager* pOwner, const tagDeviceInfo* pDevice);
    // Sets the list's item count to the number of rows.
    void RefreshCameraList();
    std::vector<devices::tagCameraNameInfo>& Cameras() { return m_cameras; }
    int SelectedCamera() const { return m_nSelected; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEditCamera();
    afx_msg LRESULT OnGetListItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListDblClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnEditMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void FillCameraList();
    tagDeviceInfo m_device;
    CQuickList m_list;
    CImageList m_imagesNormal, m_imagesSelected;
    CFont m_listFont;
    std::vector<devices::tagCameraNameInfo> m_cameras;
    int m_nSelected = -1;
};

class CDialogEditCameraName : public CDialog {
public:
    CDialogEditCameraName();
    void SetOwnerAndCamera(CDialogCameraSettings* pOwner, const devices::tagCameraNameInfo* pCamera);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Checks the name and writes the camera in one transaction; a warning or
    // a failed write keeps the dialog open with what was typed.
    void OnOK() override;

private:
    void Warn(UINT nText);
    CDialogCameraSettings* m_pOwner = nullptr;
    devices::tagCameraNameInfo m_camera;
    CString m_strName, m_strDescription;
    CFont m_labelFont;  // label 1078
};
