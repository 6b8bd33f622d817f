// The add and edit device dialogs and their port popups.
#include <devices/DialogAddDevice.h>

#include "DbUse.h"
#include "DevicesUi.h"

#include <devices/DeviceForm.h>
#include <devices/DeviceStore.h>
#include <devices/DialogDeviceManager.h>

#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>
#include <shell/resource.h>
#include <win/utf8text.h>

#include <cstring>

namespace {

using namespace zyv::res;
using devices::LoadText;

// One row of the form: a label and its field.
DlgItem Label(const char* text, UINT id, short row) { return LText(text, id, 7, short(9 + row * 16), 95, 10); }
// The field sits two units above its label's baseline position so the two texts line up. Row 10,
// for example, puts the field at y = 7 + 160 = 167 and the label at 9 + 160 = 169.
DlgItem Edit(UINT id, short row, DWORD style = ES_AUTOHSCROLL) {
    return EditText(id, 105, short(7 + row * 16), 138, 13, style);
}
// For a drop-down combo the height of 120 covers the opened list as well as the closed box, so it
// does not collide with the 16-unit row pitch. WS_VSCROLL is added to whatever style the caller
// passes, so a long list can scroll.
DlgItem Combo(UINT id, short row, DWORD style = CBS_DROPDOWNLIST) {
    return ComboBox(id, 105, short(7 + row * 16), 138, 120, style | WS_VSCROLL);
}

// The table is a function-local static, so it is built on the first call and its address stays
// valid until the program ends, which the registration below relies on. In the add-device template
// row 10 holds two controls at the same place, the IP control and a plain text field; the
// connection type decides which of them is visible.
const Source& Resources() {
    static const Source s{
        {
            {IDS_AD_ADD_CAPTION, "Добавить устройство"},
            {IDS_AD_EDIT_CAPTION, "Изменить устройство"},
            {IDS_AD_ENTER_NAME, "Введите имя устройства."},
            {IDS_AD_NAME_USED, "Данное имя устройства уже используется.\nВыберите другое имя."},
            {IDS_AD_ENTER_IP, "Введите IP-адрес."},
            {IDS_AD_ENTER_DOMAIN, "Введите доменное имя."},
            {IDS_AD_ENTER_PHONE, "Введите номер телефона."},
            {IDS_AD_PORT_RANGE, "Введите номер порта(0 ~ 65535)."},
            {IDS_AD_ENTER_PORT, "Введите номер порта."},
            {IDS_AD_ENTER_USER, "Введите имя пользователя устройства."},
            {IDS_AD_ENTER_PASSWORD, "Введите пароль устройства."},
            {IDS_AD_PASSWORD_MISMATCH, "Пароль устройства неправильный.\nВведите пароль повторно."},
            {IDS_AD_ENTER_SERVER, "Введите адрес сервера."},
            {IDS_AD_ENTER_USER_ID, "Введите ID пользователя."},
            {IDS_AD_ADMINISTRATOR, "Администратор"},
            {IDS_AD_ENTER_ADDRESS, "Введите адрес устройства."},
            {devices::IDS_CT_STATIC, "Статический IP-адрес"},
            {devices::IDS_CT_DOMAIN, "Доменное имя "},
            {devices::IDS_CT_DDNS, "Динамический IP-адрес - DDNS"},
            {devices::IDS_CT_DYNAMIC_MAC, "Динамический IP-адрес - МАС"},
            {devices::IDS_CT_DYNAMIC, "Динамический IP-адрес"},
            {406, "IP-адрес:"},
            {407, "Доменное имя :"},
            {408, "Номер телефона:"},
            {555, "MAC-адрес:"},
            {660, "Адрес сервера:"},
            {661, "Порт:"},
            {662, "ID пользователя:"},
            {794, "Directly from IP camera"},
            {795, "Streaming through NVR"},
            {796, "CGI"},
            {797, "RTSP"},
            {IDS_PORT_ENTER_HTTP, "Введите номер порта HTTP."},
            {IDS_PORT_ENTER_RTSP, "Введите номер порта RTSP."},
            {IDS_PORT_ENTER_EVENT, "Введите номер порта событий."},
            {IDS_PORT_WEB, "Web:"},
        },
        {
            {IDD_ADD_DEVICE,
             "Добавить устройство",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             250,
             478,
             "MS Sans Serif",
             9,
             {Label("Сайт:", IDC_AD_SITE_LABEL, 0),
              Combo(IDC_AD_SITE, 0),
              Label("Имя:", 1078, 1),
              Edit(IDC_AD_NAME, 1),
              Label("Описание:", 1095, 2),
              Edit(IDC_AD_DESCRIPTION, 2),
              Label("Производитель:", IDC_AD_MANUFACTURER_LABEL, 3),
              Combo(IDC_AD_MANUFACTURER, 3, CBS_DROPDOWNLIST | CBS_SORT),
              Label("Модель:", IDC_AD_MODEL_LABEL, 4),
              Combo(IDC_AD_MODEL, 4, CBS_DROPDOWNLIST | CBS_SORT),
              Label("Протокол:", 1093, 5),
              Combo(IDC_AD_PROTOCOL, 5),
              Label("Встроенное ПО:", 1080, 6),
              Edit(IDC_AD_FIRMWARE, 6, ES_AUTOHSCROLL | ES_READONLY),
              Label("Камеры:", 1089, 7),
              Edit(IDC_AD_CAMERAS, 7, ES_AUTOHSCROLL | ES_READONLY),
              Label("Мас-адрес :", IDC_AD_MAC_LABEL, 8),
              Edit(IDC_AD_MAC, 8),
              Label("Тип подключения:", 1099, 9),
              Combo(IDC_AD_CONNECTION_TYPE, 9),
              Label("Подключение:", IDC_AD_ADDRESS_LABEL, 10),
              Control("", IDC_AD_IP, "SysIPAddress32", WS_TABSTOP, 105, 7 + 10 * 16, 138, 13),
              Edit(IDC_AD_ADDRESS, 10),
              Label("Порт:", IDC_AD_PORT_LABEL, 11),
              Edit(IDC_AD_PORT, 11),
              Label("Имя пользователя:", 1084, 12),
              Edit(IDC_AD_USER, 12),
              Label("Пароль:", 1086, 13),
              Edit(IDC_AD_PASSWORD, 13, ES_AUTOHSCROLL | ES_PASSWORD),
              Label("Подтвердите пароль:", 1131, 14),
              Edit(IDC_AD_CONFIRM, 14, ES_AUTOHSCROLL | ES_PASSWORD),
              Control("Дополнительный", IDC_AD_SECTION, "Static", SS_NOTIFY, 7, 9 + 15 * 16, 236, 10),
              Label("Администратор устройства:", 1103, 16),
              Edit(IDC_AD_ADMIN, 16),
              Label("Контактный телефон:", 1105, 17),
              Edit(IDC_AD_PHONE, 17),
              Label("Улица:", 1107, 18),
              Edit(1108, 18),
              Label("Город:", 1115, 19),
              Edit(1116, 19),
              Label("Штат / провинция:", 1117, 20),
              Edit(1118, 20),
              Label("Почтовый индекс / код:", 1119, 21),
              Edit(1120, 21),
              Label("Область / страна:", 1121, 22),
              Edit(1122, 22),
              Label("Настройка 1:", 1123, 23),
              Edit(1124, 23),
              Label("Настройка 2:", 1125, 24),
              Edit(1126, 24),
              Label("Настройка 3:", 1127, 25),
              Edit(1128, 25),
              Label("Настройка 4:", 1129, 26),
              Edit(1130, 26),
              Control("---", IDC_AD_SECTION_END, "Static", SS_ETCHEDHORZ, 7, 9 + 27 * 16, 236, 2),
              DefPushButton("OK", IDOK, 138, 457, 50, 14),
              PushButton("Отмена", IDCANCEL, 193, 457, 50, 14)}},
            {IDD_ADD_PORT2,
             "",
             DS_SETFONT | WS_POPUP,
             0,
             0,
             137,
             58,
             "MS Sans Serif",
             9,
             {LText("Http:", IDC_PORT_HTTP_LABEL, 7, 9, 40, 10),
              EditText(IDC_PORT_HTTP, 50, 7, 80, 13, ES_AUTOHSCROLL | ES_NUMBER),
              LText("Rtsp:", IDC_PORT_RTSP_LABEL, 7, 24, 40, 10),
              EditText(IDC_PORT_RTSP, 50, 22, 80, 13, ES_AUTOHSCROLL | ES_NUMBER),
              DefPushButton("OK", IDOK, 26, 39, 50, 14), PushButton("Отмена", IDCANCEL, 80, 39, 50, 14)}},
            {IDD_ADD_PORT3,
             "",
             DS_SETFONT | WS_POPUP,
             0,
             0,
             138,
             73,
             "MS Sans Serif",
             9,
             {LText("Http:", IDC_PORT_HTTP_LABEL, 7, 9, 40, 10),
              EditText(IDC_PORT_HTTP, 50, 7, 81, 13, ES_AUTOHSCROLL | ES_NUMBER),
              LText("Rtsp:", IDC_PORT_RTSP_LABEL, 7, 24, 40, 10),
              EditText(IDC_PORT_RTSP, 50, 22, 81, 13, ES_AUTOHSCROLL | ES_NUMBER),
              LText("Event:", IDC_PORT_EVENT_LABEL, 7, 39, 40, 10),
              EditText(IDC_PORT_EVENT, 50, 37, 81, 13, ES_AUTOHSCROLL | ES_NUMBER),
              DefPushButton("OK", IDOK, 27, 54, 50, 14), PushButton("Cancel", IDCANCEL, 81, 54, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// The constructor runs during static initialisation, so the texts and templates are registered
// without any explicit call. Going through Resources() makes sure the table exists by then.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

// The position in this array is the index into m_strLocation and into the record's Location, so
// 1108 is entry 0 and 1122 is entry 4. Reordering it would move stored values to other fields of
// the form.
constexpr UINT kLocationIds[5] = {1108, 1116, 1118, 1120, 1122};
// Same index rule as above, for m_strNotes and the record's Notes. The label of each field has the
// id just below it, for example 1123 for 1124.
constexpr UINT kNoteIds[4] = {1124, 1126, 1128, 1130};
constexpr UINT kBoldLabels[] = {1078, 1076, 1083, 1099, 1101, 1088, 1084, 1086, 1131, 1082};
constexpr UINT kDeviceIcon = 858;

std::string Std(const CString& s) { return s.GetString(); }

// This helper and the two after it skip an id that has no control, which lets callers pass whole
// id ranges with gaps in them.
void ShowCtrl(CWnd* dlg, UINT id, bool show) {
    if (CWnd* w = dlg->GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
void EnableCtrl(CWnd* dlg, UINT id, bool on) {
    if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}
void SetText(CWnd* dlg, UINT id, const char* text) {
    if (CWnd* w = dlg->GetDlgItem(id)) w->SetWindowText(text);
}

}  // namespace

// ---- the shared part --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogDeviceBase, CDialog)
ON_CBN_SELCHANGE(IDC_AD_MANUFACTURER, OnManufacturerChange)
ON_CBN_SELCHANGE(IDC_AD_MODEL, OnModelChange)
ON_CBN_SELCHANGE(IDC_AD_CONNECTION_TYPE, OnConnectionTypeChange)
ON_EN_SETFOCUS(IDC_AD_PORT, OnSetFocusPort)
ON_STN_CLICKED(IDC_AD_SECTION, OnSectionClicked)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogDeviceBase::CDialogDeviceBase(bool edit) : CDialog(IDD_ADD_DEVICE), m_bEdit(edit) {
    // One LOGFONT serves both fonts: the semi-bold one is created at weight 600, then only the
    // weight changes to 400 for the normal one. WM_SETFONT does not hand ownership to the control,
    // so both fonts are members and must live as long as the dialog's controls use them.
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = 600;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    m_fontBold.CreateFontIndirect(&lf);
    lf.lfWeight = 400;
    m_fontNormal.CreateFontIndirect(&lf);
}

CDialogDeviceBase::~CDialogDeviceBase() = default;

// Runs in both directions: UpdateData(TRUE) reads the form into the members and UpdateData(FALSE)
// overwrites the form with them. The combo boxes and the IP control are not part of the exchange;
// other methods read those directly. A text above 255 characters fails the validation, and
// UpdateData(TRUE) then returns FALSE, which both OnOK handlers treat as a stop.
void CDialogDeviceBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    auto text = [&](UINT id, CString& v) {
        DDX_Text(pDX, id, v);
        DDV_MaxChars(pDX, v, 255);
    };
    text(IDC_AD_NAME, m_strName);
    text(IDC_AD_DESCRIPTION, m_strDescription);
    DDX_Text(pDX, IDC_AD_FIRMWARE, m_strFirmware);
    DDX_Text(pDX, IDC_AD_CAMERAS, m_nCameras);
    text(IDC_AD_MAC, m_strMac);
    text(IDC_AD_ADDRESS, m_strAddress);
    DDX_Text(pDX, IDC_AD_PORT, m_strPort);
    text(IDC_AD_USER, m_strUser);
    text(IDC_AD_PASSWORD, m_strPassword);
    text(IDC_AD_CONFIRM, m_strConfirm);
    text(IDC_AD_ADMIN, m_strAdmin);
    text(IDC_AD_PHONE, m_strPhone);
    for (int i = 0; i < 5; ++i) text(kLocationIds[i], m_strLocation[i]);
    for (int i = 0; i < 4; ++i) text(kNoteIds[i], m_strNotes[i]);
}

// Both derived dialogs call this first and fill the lists afterwards. The base call has to come
// before everything else, since the controls can be wrapped and subclassed only once that has run.
BOOL CDialogDeviceBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoadText(m_bEdit ? IDS_AD_EDIT_CAPTION : IDS_AD_ADD_CAPTION));
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(kDeviceIcon))) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    for (UINT id : kBoldLabels)
        if (CWnd* w = GetDlgItem(id)) w->SendMessage(WM_SETFONT, (WPARAM)m_fontBold.GetSafeHandle(), TRUE);
    // The resource's own types, which stay while no model is known.
    if (CComboBox* types = static_cast<CComboBox*>(GetDlgItem(IDC_AD_CONNECTION_TYPE)))
        for (const char* t :
             {"Static IP Address", "Dynamic IP Address - MAC", "Dynamic IP Address - DDNS", "Domain Name"})
            types->AddString(t);
    m_section.SubclassDlgItem(IDC_AD_SECTION, this);
    m_sectionEnd.SubclassDlgItem(IDC_AD_SECTION_END, this);
    ShowFurtherFields(false);
    // The text field shares its place with the IP control, so one of them has to start hidden.
    // OnConnectionTypeChange swaps them later.
    ShowCtrl(this, IDC_AD_ADDRESS, false);
    // The note labels are two ids apart because a field id lies between each pair, so i = 2
    // addresses IDC_AD_NOTE_LABEL_1 + 4. The captions replace the numbered texts of the template.
    for (int i = 0; i < 4; ++i) {
        CString label;
        label.Format("%s:", _CustomCaptions[i].CustomCaption);
        SetText(this, IDC_AD_NOTE_LABEL_1 + 2 * i, label);
    }
    return TRUE;
}

HCURSOR CDialogDeviceBase::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(kDeviceIcon)));
}

// The range runs from the administrator label to the last note field and takes labels and fields
// together. 1131, the label of the password confirmation, lies directly behind it and must stay
// outside, or collapsing the section would hide it.
void CDialogDeviceBase::ShowFurtherFields(bool show) {
    m_bFurtherShown = show;
    for (UINT id = 1103; id <= 1130; ++id) ShowCtrl(this, id, show);
}

void CDialogDeviceBase::OnSectionClicked() { ShowFurtherFields(!m_bFurtherShown); }

// Gives an empty string when the control is missing or nothing is selected, so callers need no
// check of their own before using the text.
CString CDialogDeviceBase::ComboText(UINT id) {
    CString text;
    if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(id)); c && c->GetCurSel() >= 0)
        c->GetLBText(c->GetCurSel(), text);
    return text;
}

// Also rebuilds m_models, which FillModelList and the FindModelLabel lookups read, so this has to
// run before either of them. FindStringExact ignores case, so names differing only in case end up
// as one entry. The combo is sorted, which makes entry 0 the alphabetically first manufacturer.
void CDialogDeviceBase::FillManufacturerList() {
    m_models = devices::BuildModelList(devices::LoadedModelSpecs());
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MANUFACTURER));
    if (!combo) return;
    combo->ResetContent();
    for (const std::string& m : devices::ManufacturersOf(m_models))
        if (combo->FindStringExact(-1, m.c_str()) < 0) combo->AddString(m.c_str());
    combo->SetCurSel(0);
}

void CDialogDeviceBase::FillModelList(const CString& manufacturer) {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MODEL));
    if (!combo) return;
    combo->ResetContent();
    // The combo sorts its entries, so AddString returns the place where the name landed and not
    // the number of entries added so far. The id has to be attached at that returned index.
    for (const devices::tagModelListEntry& e : devices::ModelsOf(m_models, Std(manufacturer), !m_bEdit)) {
        const int at = combo->AddString(e.ModelName);
        // Going through unsigned keeps a negative id from being sign-extended to 64 bits: -1 is
        // held as 0xFFFFFFFF. CurrentModelId and the edit dialog's RuleVendorCode undo this with
        // the same pair of casts, so the three places must change together.
        if (at >= 0) combo->SetItemData(at, static_cast<DWORD_PTR>(static_cast<unsigned>(e.ModelID)));
    }
    combo->SetCurSel(0);
}

// Refilling the model list by code sends no selection-change notification, so the model handler is
// called by hand to bring the rest of the form in line with the new first model.
void CDialogDeviceBase::OnManufacturerChange() {
    FillModelList(ComboText(IDC_AD_MANUFACTURER));
    OnModelChange();
}

// Returns -1 when the chosen text has no label in m_models or when there is no database; callers
// must test for that before storing the id.
int CDialogDeviceBase::CurrentModelId() {
    std::string label;
    const CString model = ComboText(IDC_AD_MODEL);
    if (!devices::FindModelLabel(m_models, Std(model), label)) return -1;
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MODEL));
    const int itemID = static_cast<int>(static_cast<unsigned>(combo->GetItemData(combo->GetCurSel())));
    // Both dialogs ask the Model rows of the label: a model that a plug-in
    // knows under more than one id is stored under the id of its row.
    CDatabase* db = shell::SetupDb();
    if (!db) return -1;
    // The id found through the label serves to get the vendor code. With a non-zero vendor the
    // result is the id attached to the combo entry; with vendor 0 it is composed from the model
    // name and the protocol variant, so it can change when the protocol does.
    const int vendor = GetModelVendorCode(devices::FindModelIdByLabel(*db, label));
    if (vendor != 0) return itemID;
    return devices::ComposeLoadedModelId(Std(model), ProtocolVariant());
}

// Recomputes the model id and what depends on it: firmware name, camera count and port count. For
// an unknown model the firmware is empty and the camera count 0, while m_nPortCount keeps its
// earlier value. The two fields are written directly because UpdateData(FALSE) would overwrite
// whatever the user has typed elsewhere and not yet read back.
void CDialogDeviceBase::UpdateModelDetails() {
    m_strFirmware.Empty();
    m_nCameras = 0;
    m_nModelID = CurrentModelId();
    if (m_nModelID >= 0) {
        m_strFirmware = GetModelFirmwareName(m_nModelID);
        m_nCameras = CMainFrame::GetModelChannelCount(m_nModelID);
        m_nPortCount = m_bEdit ? devices::LoadedPortCountByName(Std(ComboText(IDC_AD_MODEL)), m_nPortCount)
                               : devices::LoadedPortCount(m_nModelID, m_nPortCount);
    }
    SetText(this, IDC_AD_FIRMWARE, m_strFirmware);
    SetText(this, IDC_AD_CAMERAS, std::to_string(m_nCameras).c_str());
}

// Replaces the entries put in at start-up. The combo is not sorted, so the order of
// ConnectionTypesFor is kept and its first type becomes the default. The texts come from the same
// string ids that later checks compare the selection with, so the two must keep using the same
// strings.
void CDialogDeviceBase::FillConnectionTypes(int vendorCode) {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_CONNECTION_TYPE));
    if (!combo) return;
    combo->ResetContent();
    for (unsigned id : devices::ConnectionTypesFor(vendorCode)) combo->AddString(LoadText(id));
    combo->SetCurSel(0);
}

// Call this after UpdateModelDetails, since it reads m_nPortCount: 1 leaves the port field to
// direct typing, 2 or more turns on the popup. In the add dialog the field becomes writable here
// again, which undoes the read-only state left by a popup for the previous model.
void CDialogDeviceBase::SetPortDialogFlag() {
    m_bPortDialog = m_nPortCount >= 2;
    if (CEdit* e = static_cast<CEdit*>(GetDlgItem(IDC_AD_PORT))) e->SetReadOnly(m_bEdit && m_bPortDialog);
}

// When editing, only the model details are refreshed. When adding, a change of model resets
// everything that belonged to the previous one: connection types, protocol, address, ports and
// login.
void CDialogDeviceBase::OnModelChange() {
    if (m_bEdit) {
        UpdateModelDetails();
        return;
    }
    // The cast holds because CDialogAddDevice is the class that constructs this base with edit =
    // false, and the edit case has returned already.
    auto* add = static_cast<CDialogAddDevice*>(this);
    std::string label;
    if (!devices::FindModelLabel(m_models, Std(ComboText(IDC_AD_MODEL)), label)) {
        SetText(this, IDC_AD_FIRMWARE, "");
        SetText(this, IDC_AD_CAMERAS, "0");
        m_nCameras = 0;
        if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_CONNECTION_TYPE))) c->SetCurSel(0);
        return;
    }
    UpdateModelDetails();
    // The vendor code drives the rest of the method. The connection types must be in place before
    // OnConnectionTypeChange, which reads the selected one to shape the address and port rows.
    const int vendor = RuleVendorCode();
    FillConnectionTypes(vendor);
    OnConnectionTypeChange();
    if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_PROTOCOL))) c->ResetContent();
    EnableCtrl(this, IDC_AD_PROTOCOL, false);
    if (vendor == 0) {
        add->FillProtocolList(label);
        UpdateModelDetails();  // the variant chosen there composes the id
    }
    // For this vendor the user name is fixed, so the field is filled and locked. It cannot stay
    // blank, because CheckAddressPortAndLogin refuses an empty user name and the exchange reads a
    // disabled field like any other.
    if (vendor == devices::kVendorDdnsUser) {
        EnableCtrl(this, IDC_AD_USER, false);
        SetText(this, IDC_AD_USER, LoadText(IDS_AD_ADMINISTRATOR));
    } else {
        EnableCtrl(this, IDC_AD_USER, true);
        SetText(this, IDC_AD_USER, "");
    }
    if (CIPAddressCtrl* ip = static_cast<CIPAddressCtrl*>(GetDlgItem(IDC_AD_IP))) ip->SetAddress(0, 0, 0, 0);
    // These values belong to the previous model. m_strPort is emptied along with its field because
    // Bind and the port checks take the member as the sign of whether ports were entered.
    for (UINT id : {IDC_AD_ADDRESS, IDC_AD_PORT, IDC_AD_PASSWORD, IDC_AD_CONFIRM}) SetText(this, id, "");
    m_strPort.Empty();
    SetPortDialogFlag();
}

// Asks ShapeFor what the address, MAC and port rows should look like for the selected type and
// vendor, then applies just the changes it names. When adding, nothing happens without a known
// model; a type that ShapeFor does not know leaves the form as it was.
void CDialogDeviceBase::OnConnectionTypeChange() {
    std::string label;
    if (!m_bEdit && !devices::FindModelLabel(m_models, Std(ComboText(IDC_AD_MODEL)), label)) return;
    const devices::ConnectionShape s = devices::ShapeFor(Std(SelectedType()), RuleVendorCode(), m_bEdit);
    if (!s.known) return;
    // The MAC row is shown again before hideMac is looked at, so if both flags are set the row
    // ends up hidden.
    if (s.reset) {
        ShowCtrl(this, IDC_AD_MAC_LABEL, true);
        ShowCtrl(this, IDC_AD_MAC, true);
    }
    if (s.hideMac) {
        ShowCtrl(this, IDC_AD_MAC_LABEL, false);
        ShowCtrl(this, IDC_AD_MAC, false);
    }
    if (s.addressLabel) SetText(this, IDC_AD_ADDRESS_LABEL, LoadText(s.addressLabel));
    if (s.macLabel) SetText(this, IDC_AD_MAC_LABEL, LoadText(s.macLabel));
    if (s.macNormalWeight)
        if (CWnd* w = GetDlgItem(IDC_AD_MAC_LABEL))
            w->SendMessage(WM_SETFONT, (WPARAM)m_fontNormal.GetSafeHandle(), TRUE);
    if (s.portLabel) SetText(this, IDC_AD_PORT_LABEL, LoadText(s.portLabel));
    if (s.clearAddress) SetText(this, IDC_AD_ADDRESS, "");
    if (s.clearPort) {
        SetText(this, IDC_AD_PORT, "");
        m_strPort.Empty();
    }
    // The text field and the IP control overlap, so both are switched in one step. If neither flag
    // is set, the one now visible stays.
    if (s.showText || s.showIp) {
        ShowCtrl(this, IDC_AD_ADDRESS, s.showText);
        EnableCtrl(this, IDC_AD_ADDRESS, true);
        ShowCtrl(this, IDC_AD_IP, s.showIp);
    }
}

// Opens the port popup in place of typing when the model has two or more ports. The numbers come
// back through the owner's members and not through a return value, so the result of DoModal is not
// needed.
void CDialogDeviceBase::OnSetFocusPort() {
    if (!m_bPortDialog) return;
    // The focus leaves the port field before the popup opens. Otherwise it would return there when
    // the popup closes, EN_SETFOCUS would fire again and the popup would reopen.
    if (CWnd* w = GetDlgItem(IDC_AD_USER)) w->SetFocus();
    UpdateData(TRUE);
    std::string label;
    if (!devices::FindModelLabel(m_models, Std(ComboText(IDC_AD_MODEL)), label)) return;
    const int vendor = GetModelVendorCode(CurrentModelId());
    CDialogAddPortBase* popup = nullptr;
    // Two ports get the two-field popup, three or more the three-field one. With any lower count
    // popup stays null and the method ends.
    if (m_nPortCount == 2) popup = new CDialogAddPort2(this);
    else if (m_nPortCount >= 3) popup = new CDialogAddPort3(this);
    if (!popup) return;
    // The owner must be set before DoModal: the setter copies the current ports and the vendor
    // code into the popup, and its OnInitDialog uses the owner for its position and its labels.
    if (m_bEdit) popup->SetOwnerEditDevice(static_cast<CDialogEditDevice*>(this), vendor);
    else popup->SetOwnerAddDevice(static_cast<CDialogAddDevice*>(this), vendor);
    popup->DoModal();
    delete popup;
    if (CEdit* e = static_cast<CEdit*>(GetDlgItem(IDC_AD_PORT))) e->SetReadOnly(TRUE);
    if (CWnd* w = GetDlgItem(IDC_AD_USER)) GotoDlgCtrl(w);  // where the focus went before the popup
}

// Shows the message first and moves the focus afterwards, so the user lands in the field to
// correct. With empty set, the field's content is dropped too.
void CDialogDeviceBase::Warn(UINT nText, UINT nField, bool empty) {
    ::MessageBox(m_hWnd, LoadText(nText), LoadText(IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
    if (empty) SetText(this, nField, "");
    if (CWnd* w = GetDlgItem(nField)) GotoDlgCtrl(w);
}

// Checks address, port and login in that order and stops at the first problem, after a message. It
// expects a successful UpdateData(TRUE) before it, and it is more than a check: it sets
// m_strConnection, m_nPort and in one case m_strMac, which BuildRecord then stores. So it has to
// run before BuildRecord.
bool CDialogDeviceBase::CheckAddressPortAndLogin(int vendor) {
    const std::string type = Std(SelectedType());
    const bool ddns = type == devices::StringText(devices::IDS_CT_DDNS);
    m_strConnection.Empty();
    if (type == devices::StringText(devices::IDS_CT_STATIC)) {
        CIPAddressCtrl* ip = static_cast<CIPAddressCtrl*>(GetDlgItem(IDC_AD_IP));
        BYTE f[4] = {0, 0, 0, 0};
        // GetAddress returns the number of fields that are filled in, so 192.168.1 with a blank
        // last field gives 3 and is refused.
        if (!ip || ip->GetAddress(f[0], f[1], f[2], f[3]) != 4) {
            ::MessageBox(m_hWnd, LoadText(IDS_AD_ENTER_IP), LoadText(IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
            if (ip) {
                ip->ClearAddress();
                GotoDlgCtrl(ip);
            }
            return false;
        }
        m_strConnection.Format("%d.%d.%d.%d", f[0], f[1], f[2], f[3]);
    } else {
        // The warning also says whether an address is required: it stays 0 for a type not listed
        // here, and an empty address then passes. The vendor-specific DDNS case must be tested
        // before the general one, which would match it as well.
        UINT warning = 0;
        if (type == devices::StringText(devices::IDS_CT_DOMAIN)) warning = IDS_AD_ENTER_DOMAIN;
        else if (type == devices::kConnectionPstn) warning = IDS_AD_ENTER_PHONE;
        else if (ddns && vendor == devices::kVendorDdnsUser) warning = IDS_AD_ENTER_SERVER;
        else if (ddns || type == devices::StringText(devices::IDS_CT_DYNAMIC) ||
                 type == devices::StringText(devices::IDS_CT_DYNAMIC_MAC))
            warning = IDS_AD_ENTER_ADDRESS;
        if (warning && m_strAddress.IsEmpty()) {
            Warn(warning, IDC_AD_ADDRESS, true);
            return false;
        }
        m_strConnection = m_strAddress;
    }
    // In this combination the port field holds a user ID and not a number. It is moved to
    // m_strMac, which BuildRecord stores as the serial number, and the port becomes 0.
    // LoadFromDevice goes the other way and shows the serial number in the port field.
    if (ddns && vendor == devices::kVendorDdnsUser) {
        if (m_strPort.IsEmpty()) {
            Warn(IDS_AD_ENTER_USER_ID, IDC_AD_PORT, true);
            return false;
        }
        m_strMac = m_strPort;
        m_nPort = 0;
    } else if (vendor == devices::kVendorFourPorts && type == devices::StringText(devices::IDS_CT_DOMAIN)) {
        // Here the port is optional: an empty field is stored as 0, while a text that is present
        // must still parse as a port.
        int port = 0;
        if (!m_strPort.IsEmpty() && !devices::ParsePortText(Std(m_strPort), port)) {
            Warn(IDS_AD_PORT_RANGE, IDC_AD_PORT, false);
            return false;
        }
        m_nPort = port;
    } else if (!ddns) {
        // A port text is required for all remaining types except DDNS. It is parsed only for
        // models with a single port; with more, it is a list such as "80, 554" whose numbers the
        // popup or the loading code has already put into m_nPort and the members after it.
        if (m_strPort.IsEmpty()) {
            Warn(IDS_AD_ENTER_PORT, IDC_AD_PORT, true);
            return false;
        }
        if (m_nPortCount <= 1) {
            int port = 0;
            if (!devices::ParsePortText(Std(m_strPort), port)) {
                Warn(IDS_AD_PORT_RANGE, IDC_AD_PORT, false);
                return false;
            }
            m_nPort = port;
        }
    }
    if (m_strUser.IsEmpty()) {
        Warn(IDS_AD_ENTER_USER, IDC_AD_USER, false);
        return false;
    }
    if (m_strPassword.IsEmpty()) {
        Warn(IDS_AD_ENTER_PASSWORD, IDC_AD_PASSWORD, false);
        return false;
    }
    if (m_strConfirm != m_strPassword) {
        Warn(IDS_AD_PASSWORD_MISMATCH, IDC_AD_CONFIRM, true);
        return false;
    }
    return true;
}

// Builds the record from the members, so UpdateData(TRUE) and CheckAddressPortAndLogin must have
// run before it. The device key is left at 0: the edit dialog sets it afterwards, and for a new
// device the insert provides it.
tagDeviceInfo CDialogDeviceBase::BuildRecord(int modelID, int firmwareID) {
    tagDeviceInfo d;
    // Zeroing the whole structure first leaves every field that is skipped below, such as
    // Connection for some types, empty and not random.
    std::memset(&d, 0, sizeof d);
    auto put = [](auto& field, const CString& v) { zyv::Utf8CopyToField(field, v.GetString()); };
    put(d.Name, m_strName);
    put(d.Description, m_strDescription);
    d.ModelID = modelID;
    std::string label;
    // ModelName takes the full label, not the bare model name in the combo. LoadFromDevice splits
    // that label again to find the manufacturer and the model.
    if (devices::FindModelLabel(m_models, Std(ComboText(IDC_AD_MODEL)), label))
        zyv::Utf8CopyToField(d.ModelName, label.c_str());
    d.FirmwareID = firmwareID;
    put(d.FirmwareName, m_strFirmware);
    d.NumberOfChannels = m_nCameras;
    put(d.SerialNumber, m_strMac);
    put(d.ConnectionType, SelectedType());
    // The address is filled in just for types that store one. The same test is passed to
    // InsertDevice and UpdateDevice and guards the loading, so all of them agree on when
    // Connection has a meaning.
    if (devices::ConnectionIsWritten(d.ConnectionType)) put(d.Connection, m_strConnection);
    d.Port = m_nPort;
    put(d.UserName, m_strUser);
    put(d.Password, m_strPassword);
    put(d.AdministratorOfDevice, m_strAdmin);
    put(d.ContactPhoneNumber, m_strPhone);
    for (int i = 0; i < 5; ++i) put(d.Location[i], m_strLocation[i]);
    for (int i = 0; i < 4; ++i) put(d.Notes[i], m_strNotes[i]);
    d.Port2 = m_nPort2;
    d.Port3 = m_nPort3;
    d.Port4 = m_nPort4;
    d.Port5 = m_nPort5;
    return d;
}

// ---- adding -------------------------------------------------------------------------------

CDialogAddDevice::CDialogAddDevice() : CDialogDeviceBase(false) {}

void CDialogAddDevice::SetOwner(CDialogDeviceManager* pOwner, BOOL bFromDiscovery) {
    m_pOwner = pOwner;
    m_bFromDiscovery = bFromDiscovery;
}

// The device is ignored unless SetOwner was called before with bFromDiscovery set, so the order of
// the two calls matters.
void CDialogAddDevice::SetDiscoveredDevice(const tagDiscoveredDevice& device) {
    if (m_bFromDiscovery) m_discovered = device;
}

// Finds the vendor through the model's label in the database. The -1 for no model or no database
// must stay distinct from 0, since 0 is a real result that makes OnModelChange fill the protocol
// list.
int CDialogAddDevice::RuleVendorCode() {
    std::string label;
    if (!devices::FindModelLabel(m_models, Std(ComboText(IDC_AD_MODEL)), label)) return -1;
    CDatabase* db = shell::SetupDb();
    return db ? GetModelVendorCode(devices::FindModelIdByLabel(*db, label)) : -1;
}

int CDialogAddDevice::ProtocolVariant() {
    CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_PROTOCOL));
    if (!c || c->GetCurSel() < 0) return devices::kNoVariant;
    return devices::VariantOfClass(static_cast<int>(c->GetItemData(c->GetCurSel())));
}

// Each step needs the one before: the manufacturer list loads m_models, the model list needs a
// manufacturer, and OnModelChange needs a selected model. The prefill comes last because
// OnModelChange clears the address and the ports.
BOOL CDialogAddDevice::OnInitDialog() {
    CDialogDeviceBase::OnInitDialog();
    InitControls();
    FillManufacturerList();
    FillModelList(ComboText(IDC_AD_MANUFACTURER));
    OnModelChange();
    SetPortDialogFlag();
    if (m_bFromDiscovery) PrefillFromDiscovery();
    return m_bFromDiscovery ? FALSE : TRUE;  // the prefill put the focus on the user name
}

// Loads the sites of the current user into m_sites, ordered by SiteID, and lists them by name.
// OnOK later maps the chosen name back to its id through m_sites, so the vector has to stay as
// long as the dialog.
void CDialogAddDevice::InitControls() {
    m_sites.clear();
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_SITE));
    CDatabase* db = shell::SetupDb();
    if (!db || !combo) return;
    CString filter;
    filter.Format("[UserID] = %d", _UserInfo.UserID);
    shell::UseRecordset<CRSSite>(db, filter, "[SiteID]", [&](CRSSite& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagSiteInfo s;
            std::memset(&s, 0, sizeof s);
            s.SiteID = rs.m_SiteID;
            s.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(s.Name, rs.m_Name.GetString());
            zyv::Utf8CopyToField(s.Description, rs.m_Description.GetString());
            s.TreeStatusSiteTitle = rs.m_TreeStatusSiteTitle;
            s.TreeStatusDeviceTitle = rs.m_TreeStatusDeviceTitle;
            s.TreeStatusScreenLayoutTitle = rs.m_TreeStatusScreenLayoutTitle;
            m_sites.push_back(s);
        }
    });
    // A site without a name is kept in m_sites but not offered, since the selection is matched by
    // name.
    for (const tagSiteInfo& s : m_sites)
        if (s.Name[0]) combo->AddString(s.Name);
    if (combo->GetCount() > 0) combo->SetCurSel(0);
}

// Offers one entry for each protocol class found among the model ids that share the label. The
// class is kept as item data, from which ProtocolVariant derives the variant that goes into the
// composed model id.
void CDialogAddDevice::FillProtocolList(const std::string& label) {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_PROTOCOL));
    CDatabase* db = shell::SetupDb();
    if (!combo || !db) return;
    combo->ResetContent();
    EnableCtrl(this, IDC_AD_PROTOCOL, false);
    const std::vector<int> ids = devices::ModelIdsOfLabel(*db, label);
    if (ids.empty()) {
        shell::ShowStringBox(305);
        return;
    }
    // Indexed by protocol class, so LoadedProtocolClass must return 0 to 4. Marking classes merges
    // ids that share one and lists the entries in class order, not in the order of the ids.
    bool present[5] = {false, false, false, false, false};
    int preselect = 0;
    for (int id : ids) {
        const int cls = devices::LoadedProtocolClass(id);
        present[cls] = true;
        if (m_bFromDiscovery && id == m_discovered.ModelID) preselect = cls;
    }
    int select = 0;
    for (int cls = devices::kProtocolDirect; cls <= devices::kProtocolRtsp; ++cls) {
        if (!present[cls]) continue;
        // Classes that are offered start at 1 and their texts at kProtocolTextBase, hence the - 1.
        // The combo index is taken from AddString because skipped classes make it differ from the
        // class number.
        const int at = combo->AddString(LoadText(devices::kProtocolTextBase + cls - 1));
        combo->SetItemData(at, static_cast<DWORD_PTR>(cls));
        if (cls == preselect) select = at;
    }
    if (combo->GetCount() > 0) {
        combo->SetCurSel(select);
        EnableCtrl(this, IDC_AD_PROTOCOL, true);
    }
}

// Selecting by code sends no notification, so the change handlers are called here by hand. The
// manufacturer goes first because it refills the model list. Address, ports and MAC follow
// OnModelChange, which would otherwise wipe the address and the ports again. SelectString matches
// by prefix, so a discovered name may be shorter than the listed one.
void CDialogAddDevice::PrefillFromDiscovery() {
    const tagDiscoveredDevice& d = m_discovered;
    SetText(this, IDC_AD_NAME, d.Name);
    if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MANUFACTURER)); c && d.Manufacturer[0]) {
        if (c->SelectString(-1, d.Manufacturer) >= 0) OnManufacturerChange();
    }
    if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MODEL)); c && d.ModelText[0])
        c->SelectString(-1, d.ModelText);
    OnModelChange();
    // The length is bounded by the field size, so an address that fills the field without a
    // closing zero is still read within its limits.
    const std::string address(d.IPAddress, strnlen(d.IPAddress, sizeof d.IPAddress));
    int fields[4];
    int addressPort = -1;
    devices::SplitDiscoveryAddress(address, fields, addressPort);
    if (CIPAddressCtrl* ip = static_cast<CIPAddressCtrl*>(GetDlgItem(IDC_AD_IP)))
        ip->SetAddress(BYTE(fields[0]), BYTE(fields[1]), BYTE(fields[2]), BYTE(fields[3]));
    const devices::DiscoveryPorts p = devices::PortsForDiscovery(d.SourceCode, d.Port, address);
    // The numbers and the text are set together: for a model with several ports the check before
    // saving does not parse the text, so the members must already agree with it.
    m_nPort = p.port;
    m_nPort2 = p.port2;
    m_strPort = p.text.c_str();
    SetText(this, IDC_AD_PORT, m_strPort);
    SetText(this, IDC_AD_MAC, d.MACAddress);
    if (CWnd* w = GetDlgItem(IDC_AD_USER)) GotoDlgCtrl(w);
}

// Nothing is written until every check has passed, and each refusal leaves the dialog open with
// the input intact.
void CDialogAddDevice::OnOK() {
    if (!UpdateData(TRUE)) return;
    // A site of the user's must be chosen; without one OK does nothing.
    const CString site = ComboText(IDC_AD_SITE);
    int siteID = -1;
    // The first site with the chosen name wins, so of two sites with the same name the one with
    // the lower SiteID is used.
    for (const tagSiteInfo& s : m_sites)
        if (!site.IsEmpty() && site == s.Name) {
            siteID = s.SiteID;
            break;
        }
    if (siteID < 0) return;
    if (m_strName.IsEmpty()) return Warn(IDS_AD_ENTER_NAME, IDC_AD_NAME, false);
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // The edit dialog passes its own DeviceID here so that a device does not clash with itself; a
    // new device has no id yet, hence -1.
    if (devices::IsDeviceNameUsed(*db, m_strName, -1)) return Warn(IDS_AD_NAME_USED, IDC_AD_NAME, false);
    std::string label;
    if (!devices::FindModelLabel(m_models, Std(ComboText(IDC_AD_MODEL)), label)) return;
    if (!CheckAddressPortAndLogin(RuleVendorCode())) return;
    const int modelID = CurrentModelId();
    if (modelID < 0) return shell::ShowStringBox(305);
    const int firmwareID = devices::FirstFirmwareId(*db, modelID);
    if (firmwareID < 0) return shell::ShowStringBox(295);
    tagDeviceInfo d = BuildRecord(modelID, firmwareID);
    // The device, its cameras and their site entries are written whole or
    // not at all, under the key the insert gave the device.
    if (devices::InsertDevice(*db, d, m_nCameras, siteID, LoadText(IDS_DM_CAMERA),
                              devices::ConnectionIsWritten(d.ConnectionType)) != devices::StoreResult::Stored)
        return shell::ShowStringBox(IDS_NO_ODBC_DRIVER);
    // The manager's list in memory is extended only after the database has accepted the device, so
    // the two do not drift apart on a failure.
    if (m_pOwner) {
        m_pOwner->Devices().push_back(d);
        m_pOwner->UpdateDeviceListCount();
    }
    EndDialog(IDOK);
}

// ---- editing ------------------------------------------------------------------------------

CDialogEditDevice::CDialogEditDevice() : CDialogDeviceBase(true) {}

void CDialogEditDevice::SetDevice(CDialogDeviceManager* pOwner, const tagDeviceInfo& device) {
    m_pOwner = pOwner;
    m_device = device;
}

// Takes the id attached to the selected model and falls back to the stored device's id when no
// model is selected. That can happen when the lists are empty because no models are loaded.
int CDialogEditDevice::RuleVendorCode() {
    CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MODEL));
    if (!c || c->GetCurSel() < 0) return GetModelVendorCode(m_device.ModelID);
    return GetModelVendorCode(static_cast<int>(static_cast<unsigned>(c->GetItemData(c->GetCurSel()))));
}

// Manufacturer, model, site and protocol cannot be changed for an existing device. LoadFromDevice
// can still select entries in the disabled combos, because disabling blocks user input but not
// messages sent by code.
BOOL CDialogEditDevice::OnInitDialog() {
    CDialogDeviceBase::OnInitDialog();
    for (UINT id : {IDC_AD_MODEL_LABEL, IDC_AD_MODEL, IDC_AD_MANUFACTURER_LABEL, IDC_AD_MANUFACTURER})
        EnableCtrl(this, id, false);
    LoadFromDevice();
    ShowCtrl(this, IDC_AD_SITE_LABEL, false);
    ShowCtrl(this, IDC_AD_SITE, false);
    EnableCtrl(this, IDC_AD_PROTOCOL, false);
    return TRUE;
}

// Shows the protocol stored with the model as a single locked entry. m_nStoredVariant is -1 until
// the lookup fills it. If the model has no protocol the list stays empty, and SetCurSel(0) then
// simply leaves nothing selected.
void CDialogEditDevice::FillProtocolEntry(int modelID) {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AD_PROTOCOL));
    if (!combo) return;
    combo->ResetContent();
    int cls = devices::kProtocolNone;
    m_nStoredVariant = -1;
    if (devices::LoadedStoredProtocol(modelID, cls, m_nStoredVariant) && cls != devices::kProtocolNone) {
        const int at = combo->AddString(LoadText(devices::kProtocolTextBase + cls - 1));
        combo->SetItemData(at, static_cast<DWORD_PTR>(cls));
    }
    combo->SetCurSel(0);
    EnableCtrl(this, IDC_AD_PROTOCOL, false);
}

// The order matters. The lists and the model come first because UpdateModelDetails derives the
// port count that shapes the port text. OnConnectionTypeChange may clear the address and the port,
// so those members are filled after it, and the final UpdateData(FALSE) puts all of them on the
// form at once.
void CDialogEditDevice::LoadFromDevice() {
    const tagDeviceInfo& d = m_device;
    const int storedVendor = GetModelVendorCode(d.ModelID);
    m_strName = d.Name;
    m_strDescription = d.Description;
    FillManufacturerList();
    FillModelList(ComboText(IDC_AD_MANUFACTURER));
    FillProtocolEntry(d.ModelID);
    std::string manufacturer, model;
    if (devices::SplitModelLabel(d.ModelName, manufacturer, model)) {
        CComboBox* m = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MANUFACTURER));
        const int at = m ? m->FindStringExact(-1, manufacturer.c_str()) : -1;
        if (at >= 0) {
            m->SetCurSel(at);
            // FillManufacturerList left the models of the first manufacturer in the combo, so they
            // have to be replaced before the stored model can be found.
            FillModelList(manufacturer.c_str());
        }
        CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_MODEL));
        const int mat = c ? c->FindStringExact(-1, model.c_str()) : -1;
        if (mat >= 0) c->SetCurSel(mat);
    }
    UpdateModelDetails();
    FillConnectionTypes(storedVendor);
    const std::string type = devices::NormalizeConnectionType(d.ConnectionType);
    if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_AD_CONNECTION_TYPE))) {
        const int at = c->FindStringExact(-1, type.c_str());
        if (at >= 0) c->SetCurSel(at);
    }
    OnConnectionTypeChange();
    const bool ddns = type == devices::StringText(devices::IDS_CT_DDNS);
    // With DDNS the stored serial number is shown in the port field further down, so the MAC field
    // starts empty.
    m_strMac = ddns ? "" : d.SerialNumber;
    if (type == devices::StringText(devices::IDS_CT_STATIC)) {
        unsigned f[4];
        char tail = 0;
        const bool dotted = std::sscanf(d.Connection, "%u.%u.%u.%u%c", &f[0], &f[1], &f[2], &f[3], &tail) == 4 &&
                            f[0] < 256 && f[1] < 256 && f[2] < 256 && f[3] < 256;
        if (CIPAddressCtrl* ip = static_cast<CIPAddressCtrl*>(GetDlgItem(IDC_AD_IP))) {
            if (dotted) ip->SetAddress(BYTE(f[0]), BYTE(f[1]), BYTE(f[2]), BYTE(f[3]));
            else ip->SetAddress(255, 255, 255, 255);
        }
    } else if (devices::ConnectionIsWritten(type.c_str())) {
        m_strAddress = d.Connection;
    }
    m_nPort = d.Port;
    m_nPort2 = d.Port2;
    m_nPort3 = d.Port3;
    m_nPort4 = d.Port4;
    m_nPort5 = d.Port5;
    if (ddns) {
        m_nPort = 0;
        m_strPort = d.SerialNumber;
    } else if (storedVendor == devices::kVendorFourPorts) {
        // A domain name for this vendor uses one port, matching the check that parses a single
        // number in that case. The other types show all four, for example "80, 554, 8000, 8001".
        if (type == devices::StringText(devices::IDS_CT_DOMAIN)) m_strPort.Format("%d", d.Port);
        else m_strPort.Format("%d, %d, %d, %d", d.Port, d.Port2, d.Port3, d.Port4);
    } else if (m_nPortCount >= 3) {
        m_strPort.Format("%d, %d, %d", d.Port, d.Port2, d.Port3);
    } else if (m_nPortCount == 2) {
        m_strPort.Format("%d, %d", d.Port, d.Port2);
    } else {
        m_strPort.Format("%d", d.Port);
    }
    m_strUser = d.UserName;
    m_strPassword = d.Password;
    // The confirmation is filled in as well, so saving without touching the password passes the
    // comparison.
    m_strConfirm = d.Password;
    m_strAdmin = d.AdministratorOfDevice;
    m_strPhone = d.ContactPhoneNumber;
    for (int i = 0; i < 5; ++i) m_strLocation[i] = d.Location[i];
    for (int i = 0; i < 4; ++i) m_strNotes[i] = d.Notes[i];
    UpdateData(FALSE);
    if (storedVendor == devices::kVendorDdnsUser) EnableCtrl(this, IDC_AD_USER, false);
    SetPortDialogFlag();
}

// Follows the same sequence as adding, but without a site, and updates the row with the existing
// DeviceID.
void CDialogEditDevice::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (m_strName.IsEmpty()) return Warn(IDS_AD_ENTER_NAME, IDC_AD_NAME, false);
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    if (devices::IsDeviceNameUsed(*db, m_strName, m_device.DeviceID)) return Warn(IDS_AD_NAME_USED, IDC_AD_NAME, false);
    if (!CheckAddressPortAndLogin(RuleVendorCode())) return;
    const int modelID = CurrentModelId();
    if (modelID < 0) return shell::ShowStringBox(305);
    const int firmwareID = devices::FirstFirmwareId(*db, modelID);
    if (firmwareID < 0) return shell::ShowStringBox(295);
    tagDeviceInfo d = BuildRecord(modelID, firmwareID);
    // BuildRecord leaves the key at 0; without this line the update would not address the stored
    // device.
    d.DeviceID = m_device.DeviceID;
    switch (devices::UpdateDevice(*db, d, devices::ConnectionIsWritten(d.ConnectionType))) {
    case devices::StoreResult::Stored: break;
    case devices::StoreResult::NotFound:
        // Another station deleted the device: nothing is left to write to.
        shell::ShowStringBox(296);
        EndDialog(IDOK);
        return;
    // After a failed write the dialog stays open, so the input is kept and OK can be pressed
    // again.
    case devices::StoreResult::Failed: return shell::ShowStringBox(IDS_NO_ODBC_DRIVER);
    }
    // The selection may be missing or point past the end of the list, so the index is checked
    // before the entry is replaced by the stored record.
    if (m_pOwner && m_pOwner->SelectedDevice() >= 0 &&
        m_pOwner->SelectedDevice() < static_cast<int>(m_pOwner->Devices().size())) {
        m_pOwner->Devices()[static_cast<size_t>(m_pOwner->SelectedDevice())] = d;
        m_pOwner->UpdateDeviceListCount();
    }
    EndDialog(IDOK);
}

// ---- the port popups ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogAddPortBase, CDialog)
ON_BN_CLICKED(IDOK, OnOkButton)
END_MESSAGE_MAP()

CDialogAddPortBase::CDialogAddPortBase(UINT nIDTemplate, int nPorts, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_nPorts(nPorts) {}

// These defaults for HTTP and RTSP survive only while the owner has no port text: Bind replaces
// them with the owner's numbers, and OnRelabel blanks them for the vendors it handles.
CDialogAddPort2::CDialogAddPort2(CWnd* pParent) : CDialogAddPortBase(IDD_ADD_PORT2, 2, pParent) {
    m_strPorts[0] = "80";
    m_strPorts[1] = "554";
}

CDialogAddPort3::CDialogAddPort3(CWnd* pParent) : CDialogAddPortBase(IDD_ADD_PORT3, 3, pParent) {}

// The two setters each fill one pointer and clear the other, so at most one is set. Without an
// owner the result is null, and callers test for that.
CDialogDeviceBase* CDialogAddPortBase::Owner() const {
    return m_pAddOwner ? static_cast<CDialogDeviceBase*>(m_pAddOwner) : static_cast<CDialogDeviceBase*>(m_pEditOwner);
}

void CDialogAddPortBase::SetOwnerAddDevice(CDialogAddDevice* pOwner, int nVendorCode) {
    m_pAddOwner = pOwner;
    m_pEditOwner = nullptr;
    Bind(nVendorCode);
}

void CDialogAddPortBase::SetOwnerEditDevice(CDialogEditDevice* pOwner, int nVendorCode) {
    m_pEditOwner = pOwner;
    m_pAddOwner = nullptr;
    Bind(nVendorCode);
}

// Runs before the popup's window exists, so it fills only the members; the popup's own
// CDialog::OnInitDialog later shows them. The owner's form is read first so that its port text is
// current.
void CDialogAddPortBase::Bind(int nVendorCode) {
    // The owner's numbers are shown once its port text holds any.
    if (CDialogDeviceBase* owner = Owner()) {
        owner->UpdateData(TRUE);
        if (!owner->m_strPort.IsEmpty()) {
            const int values[3] = {owner->m_nPort, owner->m_nPort2, owner->m_nPort3};
            for (int i = 0; i < m_nPorts; ++i) m_strPorts[i].Format("%d", values[i]);
        }
    }
    m_nVendorCode = nVendorCode;
}

void CDialogAddPortBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Relies on the ids of the HTTP, RTSP and event fields being consecutive, in the order of
    // m_strPorts. OnOkButton uses the same arithmetic to set the focus.
    for (int i = 0; i < m_nPorts; ++i) DDX_Text(pDX, IDC_PORT_HTTP + i, m_strPorts[i]);
}

BOOL CDialogAddPortBase::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CDialogDeviceBase* owner = Owner())
        if (CWnd* port = owner->GetDlgItem(IDC_AD_PORT)) {
            CRect at, client;
            port->GetWindowRect(&at);
            GetClientRect(&client);
            // Places the popup directly under the owner's port field, aligned with its left edge.
            // GetWindowRect gives screen coordinates, which is what a popup window's MoveWindow
            // expects. The template has no caption or border, so the client size can be used as
            // the window size.
            MoveWindow(at.left, at.bottom, client.Width(), client.Height(), TRUE);
        }
    OnRelabel();
    if (CWnd* w = GetDlgItem(IDC_PORT_HTTP)) GotoDlgCtrl(w);
    return FALSE;
}

// Adapts labels to the vendor; codes not listed keep the template's labels and the values already
// shown. The listed ones also start with blank fields when the owner has no port text, and
// UpdateData(FALSE) is what makes that visible.
void CDialogAddPort2::OnRelabel() {
    const int v = m_nVendorCode;
    if (v != 0 && v != 6 && v != 7 && v != 10 && v != 12 && v != 15 && v != 18) return;
    if (CDialogDeviceBase* owner = Owner()) {
        owner->UpdateData(TRUE);
        if (owner->m_strPort.IsEmpty()) m_strPorts[0] = m_strPorts[1] = "";
    }
    UpdateData(FALSE);
    if (v == 10) {
        SetText(this, IDC_PORT_HTTP_LABEL, "Admin:");
        SetText(this, IDC_PORT_RTSP_LABEL, "Stream:");
    } else if (v == 18) {
        SetText(this, IDC_PORT_RTSP_LABEL, "Video:");
    } else {
        SetText(this, IDC_PORT_HTTP_LABEL, LoadText(IDS_PORT_WEB));
        SetText(this, IDC_PORT_RTSP_LABEL, "RTSP:");
    }
}

// Works in two passes, first for empty fields and then for valid numbers, and touches the owner
// only when both succeed. A refused input therefore leaves the owner's ports as they were.
void CDialogAddPortBase::OnOkButton() {
    UpdateData(TRUE);
    auto warn = [&](UINT text) {
        ::MessageBox(m_hWnd, LoadText(text), LoadText(IDS_APP_TITLE), MB_OK | MB_ICONWARNING);
    };
    const UINT empties[3] = {IDS_PORT_ENTER_HTTP, IDS_PORT_ENTER_RTSP, IDS_PORT_ENTER_EVENT};
    for (int i = 0; i < m_nPorts; ++i)
        if (m_strPorts[i].IsEmpty()) {
            warn(empties[i]);
            if (CWnd* w = GetDlgItem(IDC_PORT_HTTP + i)) GotoDlgCtrl(w);
            UpdateData(FALSE);
            return;
        }
    // A text that is not a plain number (a pasted "12ab", a sign) is refused
    // as an out-of-range one is, instead of being stored as its leading digits.
    int values[3] = {0, 0, 0};
    for (int i = 0; i < m_nPorts; ++i)
        if (!devices::ParsePortText(Std(m_strPorts[i]), values[i])) {
            warn(IDS_AD_PORT_RANGE);
            if (m_nPorts == 2)
                if (CWnd* w = GetDlgItem(IDC_PORT_RTSP)) GotoDlgCtrl(w);
            UpdateData(FALSE);
            return;
        }
    // The numbers and the display text are stored together, so 80 and 554 become m_nPort, m_nPort2
    // and "80, 554". Pushing the owner's members to its form loses no typing: they were read from
    // it before the popup opened, and the owner is blocked while the popup is modal.
    if (CDialogDeviceBase* owner = Owner()) {
        owner->m_nPort = values[0];
        owner->m_nPort2 = values[1];
        if (m_nPorts == 3) {
            owner->m_nPort3 = values[2];
            owner->m_strPort.Format("%s, %s, %s", m_strPorts[0].GetString(), m_strPorts[1].GetString(),
                                    m_strPorts[2].GetString());
        } else {
            owner->m_strPort.Format("%s, %s", m_strPorts[0].GetString(), m_strPorts[1].GetString());
        }
        owner->UpdateData(FALSE);
    }
    EndDialog(IDOK);
}
