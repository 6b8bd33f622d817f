/*
 * Shows a device's cameras in a virtual list and lets the user rename the selected one.
 * OnInitDialog fills m_cameras from the database through FillCameraList, and the list asks for
 * each cell by message instead of storing text. Clicks record the row in m_nSelected and pass
 * through messages the dialog sends to itself, which end in the button state or in OnEditCamera.
 * The rename dialog works on its own copy of the record, stores it, then writes it back into the
 * owner's m_cameras. Both dialogs need their Set call before DoModal, because OnInitDialog reads
 * what it stored.
 */
#include <devices/DialogCameraSettings.h>

#include "AdminUi.h"
#include "DbUse.h"
#include "DevicesUi.h"

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/resource.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace zyv::res;

// Shared by the template below and the rename dialog's OnInitDialog, which finds the label by this
// id to change its font.
constexpr UINT kNameLabel = 1078;

const Source& Resources() {
    // A function-local static is built on first use, so the table is complete when the Registrar
    // constructor passes its address on during static initialization.
    static const Source s{
        {{IDS_ENTER_CAMERA_NAME, "Введите имя камеры."},
         {IDS_CAMERA_NAME_USED, "Данное имя камеры уже используется.\nВыберите другое имя."},
         {IDS_CS_NAME, "Имя"},
         {IDS_CS_DESCRIPTION, "Описание"}},
        {
            {IDD_CAMERA_SETTINGS,
             "Настройка камеры...",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             331,
             282,
             "MS Sans Serif",
             8,
             {LText("Устройство:", 1535, 7, 9, 45, 10), LText("", IDC_CS_DEVICE, 55, 9, 260, 10),
              LText("Камеры", 1537, 7, 24, 60, 10),
              Control("", IDC_CS_LIST, "SysListView32",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 7, 36,
                      317, 218),
              PushButton("Изменить", IDC_CS_EDIT, 219, 261, 50, 14), DefPushButton("Закрыть", IDOK, 274, 261, 50, 14)}},
            {IDD_EDIT_CAMERA_NAME,
             "Имя камеры",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             229,
             68,
             "MS Sans Serif",
             8,
             {LText("Имя:", kNameLabel, 7, 9, 40, 10), EditText(IDC_CN_NAME, 50, 7, 172, 13, ES_AUTOHSCROLL),
              LText("Описание:", 1095, 7, 27, 40, 10), EditText(IDC_CN_DESCRIPTION, 50, 25, 172, 13, ES_AUTOHSCROLL),
              DefPushButton("OK", IDOK, 117, 47, 50, 14), PushButton("Отмена", IDCANCEL, 172, 47, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

using devices::LoadText;

}  // namespace

// The WM_QUICKLIST_ messages come from the list. WM_CAMERASELCHANGED and WM_EDITCAMERA are sent by
// this dialog's own click handlers.
BEGIN_MESSAGE_MAP(CDialogCameraSettings, CDialog)
ON_BN_CLICKED(IDC_CS_EDIT, OnEditCamera)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListDblClick)
ON_MESSAGE(WM_CAMERASELCHANGED, OnSelChanged)
ON_MESSAGE(WM_EDITCAMERA, OnEditMessage)
END_MESSAGE_MAP()

CDialogCameraSettings::CDialogCameraSettings() : CDialog(IDD_CAMERA_SETTINGS) {
    // Gives an empty name and zero channels if SetOwnerAndDevice receives null and leaves the
    // record as it is.
    std::memset(&m_device, 0, sizeof m_device);
}

void CDialogCameraSettings::SetOwnerAndDevice(CDialogDeviceManager*, const tagDeviceInfo* pDevice) {
    // The record is copied, so the caller's structure need not outlive this call. The owner
    // argument is not used.
    if (pDevice) m_device = *pDevice;
}

BOOL CDialogCameraSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    devices::MakeCameraImages(m_imagesNormal);
    devices::MakeCameraImages(m_imagesSelected);
    m_imagesNormal.SetBkColor(GetSysColor(COLOR_WINDOW));
    // The two image lists differ only in background, so that an icon blends into either a normal
    // or a highlighted row.
    m_imagesSelected.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    // m_list has no window until it is subclassed, so this must come before the image list, font
    // and column calls.
    m_list.SubclassDlgItem(IDC_CS_LIST, this);
    m_list.SetImageList(&m_imagesNormal, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.EnableToolTips(TRUE);
    // WM_SETFONT does not hand over ownership: the font is a member so that it lasts as long as
    // the list draws with it.
    if (!m_listFont.GetSafeHandle()) admin::MakeDialogFont(m_listFont, FW_NORMAL);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_listFont)), TRUE);
    m_list.InsertColumn(0, LoadText(IDS_CS_NAME), LVCFMT_LEFT, 142);
    m_list.InsertColumn(1, LoadText(IDS_CS_DESCRIPTION), LVCFMT_LEFT, 236);
    // Nothing is selected yet; OnSelChanged enables the button after a click on a row.
    if (CWnd* w = GetDlgItem(IDC_CS_EDIT)) w->EnableWindow(FALSE);
    FillCameraList();
    return TRUE;
}

// Clears the rows before asking for the database, so without a connection the list ends up empty.
// If the read leaves its flag false, string 301 is shown and the list is still refreshed.
void CDialogCameraSettings::FillCameraList() {
    if (CWnd* w = GetDlgItem(IDC_CS_DEVICE)) w->SetWindowText(m_device.Name);
    m_cameras.clear();
    if (CDatabase* db = shell::SetupDb()) {
        bool any = false;
        m_cameras = devices::ReadDeviceCameras(*db, m_device.DeviceID, m_device.NumberOfChannels, any);
        if (!any) shell::ShowStringBox(301);
    }
    RefreshCameraList();
}

void CDialogCameraSettings::RefreshCameraList() {
    // An LVS_OWNERDATA list knows only its row count. Setting it again also invalidates the view,
    // so a changed row is redrawn even when the count stays the same.
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_cameras.size()));
}

LRESULT CDialogCameraSettings::OnGetListItemData(WPARAM, LPARAM lParam) {
    if (auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam))
        devices::FillCameraCell(*cell, m_cameras, &m_imagesNormal, &m_imagesSelected);
    return 0;
}

// lParam points to the row index. SendMessage is synchronous, so the button matches the new
// selection before this returns.
LRESULT CDialogCameraSettings::OnListClick(WPARAM, LPARAM lParam) {
    if (!lParam) return 0;
    m_nSelected = *reinterpret_cast<const int*>(lParam);
    SendMessage(WM_CAMERASELCHANGED);
    return 0;
}

LRESULT CDialogCameraSettings::OnListDblClick(WPARAM, LPARAM lParam) {
    if (!lParam) return 0;
    // Must be stored before the message goes out, because OnEditCamera takes its row from
    // m_nSelected.
    m_nSelected = *reinterpret_cast<const int*>(lParam);
    SendMessage(WM_EDITCAMERA);
    return 0;
}

LRESULT CDialogCameraSettings::OnSelChanged(WPARAM, LPARAM) {
    // A negative row means no selection and disables the button.
    if (CWnd* w = GetDlgItem(IDC_CS_EDIT)) w->EnableWindow(m_nSelected >= 0 ? TRUE : FALSE);
    return 0;
}

LRESULT CDialogCameraSettings::OnEditMessage(WPARAM, LPARAM) {
    OnEditCamera();
    return 0;
}

void CDialogCameraSettings::OnEditCamera() {
    // With four cameras only rows 0 to 3 pass; -1 or 4 does nothing.
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_cameras.size())) return;
    auto* dlg = new CDialogEditCameraName;
    // The pointer into m_cameras is used only during this call, which copies the record, so later
    // changes to the vector cannot leave the dialog with a stale pointer.
    dlg->SetOwnerAndCamera(this, &m_cameras[static_cast<size_t>(m_nSelected)]);
    dlg->DoModal();
    delete dlg;
}

// ---- rename ---------------------------------------------------------------------------------

CDialogEditCameraName::CDialogEditCameraName() : CDialog(IDD_EDIT_CAMERA_NAME) {
    std::memset(&m_camera, 0, sizeof m_camera);
}

void CDialogEditCameraName::SetOwnerAndCamera(CDialogCameraSettings* pOwner,
                                              const devices::tagCameraNameInfo* pCamera) {
    m_pOwner = pOwner;
    if (pCamera) m_camera = *pCamera;
    // The edit strings come from m_camera, not from pCamera, so a null camera gives empty fields
    // from the zeroed record.
    m_strName = m_camera.Name;
    m_strDescription = m_camera.Description;
}

BOOL CDialogEditCameraName::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    if (!m_labelFont.GetSafeHandle()) {
        LOGFONT lf{};
        lf.lfHeight = 12;
        lf.lfWeight = FW_SEMIBOLD;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        m_labelFont.CreateFontIndirect(&lf);
    }
    if (CWnd* label = GetDlgItem(kNameLabel))
        label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_labelFont)), TRUE);
    UpdateData(FALSE);
    return TRUE;
}

// Runs in both directions. When saving, text over 255 characters makes UpdateData return FALSE.
// Each DDV call must directly follow the DDX call for its control, so that the focus returns to
// the right field.
void CDialogEditCameraName::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CN_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, 255);
    DDX_Text(pDX, IDC_CN_DESCRIPTION, m_strDescription);
    DDV_MaxChars(pDX, m_strDescription, 255);
}

void CDialogEditCameraName::Warn(UINT nText) {
    ::MessageBox(m_hWnd, LoadText(nText), LoadText(IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_CN_NAME));
}

// Checks the input, then stores it, then updates the owner. Each early return skips EndDialog, so
// the dialog stays open with the typed text.
void CDialogEditCameraName::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (m_strName.IsEmpty()) return Warn(IDS_ENTER_CAMERA_NAME);
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    if (devices::IsCameraNameUsed(*db, m_camera.DeviceID, m_camera.CameraID, m_strName))
        return Warn(IDS_CAMERA_NAME_USED);
    // Edits go into a copy, so m_camera still holds the original values if storing fails and the
    // user tries again.
    devices::tagCameraNameInfo renamed = m_camera;
    zyv::Utf8CopyToField(renamed.Name, m_strName.GetString());
    zyv::Utf8CopyToField(renamed.Description, m_strDescription.GetString());
    switch (devices::RenameCamera(*db, renamed)) {
    case devices::StoreResult::Stored: break;
    case devices::StoreResult::NotFound: shell::ShowStringBox(301); return;
    case devices::StoreResult::Failed: shell::ShowStringBox(IDS_NO_ODBC_DRIVER); return;
    }
    // The row is found by the owner's current selection, which stays put while this dialog is
    // modal. Updating it in place avoids another database read.
    if (m_pOwner && m_pOwner->SelectedCamera() >= 0 &&
        m_pOwner->SelectedCamera() < static_cast<int>(m_pOwner->Cameras().size())) {
        m_pOwner->Cameras()[static_cast<size_t>(m_pOwner->SelectedCamera())] = renamed;
        m_pOwner->RefreshCameraList();
    }
    EndDialog(IDOK);
}
