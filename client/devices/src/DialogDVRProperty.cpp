// The device properties dialog.
#include <devices/DialogDVRProperty.h>

#include "DbUse.h"
#include "DevicesUi.h"

#include <devices/DeviceForm.h>
#include <devices/ModelCatalogue.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <shell/resource.h>
#include <win/utf8text.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace zyv::res;
using devices::LoadText;

// The general tab's label and value controls, and the additional tab's.
constexpr UINT kGeneralLabels[] = {1031, 1085, 1083, 1627, 1032, 1033, 1039, 1034, 1038, 1035, 1036, 1037};
// Paired by index with kGeneralLabels and kGeneralTexts: a row added to one needs an entry at the
// same position in all three.
constexpr UINT kGeneralValues[] = {1095, 1077, 1076, 1093, 1080, 1089, 1098, 1041, 1101, 1088, 1084, 1086};
// Entries 7 to 10 are the labels that FillFields overwrites with the custom captions, so their
// positions matter.
constexpr UINT kExtraLabels[] = {1104, 1106, 1108, 1116, 1118, 1120, 1122, 1124, 1126, 1128, 1130};
constexpr UINT kExtraValues[] = {1103, 1105, 1107, 1115, 1117, 1119, 1121, 1123, 1125, 1127, 1129};
// Blank entries get no caption from the template. FillFields sets the connection, MAC and port
// captions once the device is known.
const char* const kGeneralTexts[] = {
    "Описание:", "Производитель:",   "Модель:", "Протокол:", "Встроенное ПО:",    "Камеры:",
    "",          "Тип подключения:", "",        "",          "Имя пользователя:", "Пароль:"};
// The last four texts are placeholders until FillFields puts in the custom captions.
const char* const kExtraTexts[] = {"Администратор устройства:",
                                   "Контактный телефон:",
                                   "Улица:",
                                   "Город:",
                                   "Штат / провинция:",
                                   "Почтовый индекс / код:",
                                   "Область / страна:",
                                   "Настройка 1:",
                                   "Настройка 2:",
                                   "Настройка 3:",
                                   "Настройка 4:"};
constexpr UINT kDeviceIcon = 858;

// Builds the controls of all three tabs in one template. They overlap on purpose, and ShowTab
// decides which set is visible.
std::vector<DlgItem> Items() {
    std::vector<DlgItem> v{
        Control("", IDC_DP_TAB, "SysTabControl32", WS_TABSTOP, 7, 7, 246, 262),
        Icon(162, IDC_DP_ICON, 14, 26, 20, 20),
        LText("", IDC_DP_NAME, 40, 30, 200, 10),
        Control("", IDC_DP_LINE, "Static", SS_ETCHEDHORZ, 14, 48, 232, 2),
        Control("", IDC_DP_CAMERAS, "SysListView32",
                LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER, 14, 26, 232, 236),
        Control("", IDC_DP_FRAME, "Static", SS_BLACKFRAME, 14, 26, 232, 236)};
    // Rows are 16 units apart: row 0 sits at 56 and row 11 at 56 + 176 = 232, which stays inside
    // the tab control.
    for (size_t i = 0; i < std::size(kGeneralLabels); ++i) {
        v.push_back(LText(kGeneralTexts[i], kGeneralLabels[i], 14, short(56 + i * 16), 90, 10));
        v.push_back(LText("", kGeneralValues[i], 108, short(56 + i * 16), 138, 10));
    }
    for (size_t i = 0; i < std::size(kExtraLabels); ++i) {
        v.push_back(LText(kExtraTexts[i], kExtraLabels[i], 14, short(56 + i * 16), 100, 10));
        v.push_back(LText("", kExtraValues[i], 118, short(56 + i * 16), 128, 10));
    }
    v.push_back(DefPushButton("Закрыть", IDOK, 203, 275, 50, 14));
    return v;
}

// Strings 1021 to 1023 must stay consecutive, because OnInitDialog loads the tab titles as 1021 +
// i. String 692 is one of the captions PropertyTextsFor can choose for the MAC row.
const Source& Resources() {
    static const Source s{{{IDS_DP_CAPTION, "Свойства устройства"},
                           {1021, "Общие характеристики"},
                           {1022, "Добавочные"},
                           {1023, "Камеры"},
                           {692, "Имя DVR:"},
                           {IDS_DP_NO_CAMERA_LIST, "База данных не содержит списка камер."}},
                          {{IDD_DVR_PROPERTY, "Свойства устройства", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            0, 0, 260, 296, "MS Sans Serif", 9, Items()}},
                          {},
                          {},
                          {},
                          {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

// Stops at the field size, so a character array filled to its last byte without a terminator is
// still read within bounds.
std::string Text(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

}  // namespace

namespace devices {

// Works out the device-dependent texts without touching a window; FillFields puts them on screen.
// The argument v is the vendor code of the model. Label values are string ids, and a zero id for
// the connection or MAC label becomes an empty caption.
PropertyTexts PropertyTextsFor(const tagDeviceInfo& d, int v) {
    PropertyTexts t;
    SplitModelLabel(Text(d.ModelName, sizeof d.ModelName), t.manufacturer, t.model);
    // A static control takes a single ampersand as a mnemonic prefix and would underline the next
    // letter; a doubled one is drawn as one.
    if (t.manufacturer == "KT&C") t.manufacturer = "KT&&C";
    const std::string type = NormalizeConnectionType(Text(d.ConnectionType, sizeof d.ConnectionType));
    const bool ddns = type == StringText(IDS_CT_DDNS);
    // For DDNS the SerialNumber field is shown in the port row instead, so the MAC row stays
    // empty.
    t.mac = ddns ? "" : Text(d.SerialNumber, sizeof d.SerialNumber);
    if (type == StringText(IDS_CT_STATIC)) {
        t.connectionLabel = 406;
        t.macLabel = 555;
    } else if (type == StringText(IDS_CT_DYNAMIC_MAC)) {
        t.connectionLabel = 407;
        // Vendor codes 0 and 3 get caption 555; with code 6, for example, the id is 0 and the
        // caption is blank.
        t.macLabel = (v == 0 || v == 3) ? 555 : 0;
    } else if (ddns) {
        t.connectionLabel = 660;
    } else if (type == kConnectionPstn) {
        t.connectionLabel = 408;
    } else if (type == StringText(IDS_CT_DOMAIN)) {
        t.connectionLabel = 407;
        // The four-port vendor gets the DVR name caption registered above instead of 555.
        t.macLabel = v == kVendorFourPorts ? 692 : 555;
    } else if (type == StringText(IDS_CT_DYNAMIC)) {
        t.connectionLabel = 407;
    }
    // Large enough for the longest case: four ints of up to 11 characters, three two-character
    // separators and the terminator take 51 bytes.
    char buf[64];
    if (ddns) {
        t.portLabel = 662;
        t.port = Text(d.SerialNumber, sizeof d.SerialNumber);
    } else {
        t.portLabel = 661;
        // Ports 80, 81, 82 and 83 give "80, 81, 82, 83". With the domain type this vendor goes on
        // to the tests below instead.
        if (v == kVendorFourPorts && type != StringText(IDS_CT_DOMAIN))
            std::snprintf(buf, sizeof buf, "%d, %d, %d, %d", d.Port, d.Port2, d.Port3, d.Port4);
        else if (v == 6 || v == 7 || v == 10 || v == 12 || v == 15)
            std::snprintf(buf, sizeof buf, "%d, %d", d.Port, d.Port2);
        else std::snprintf(buf, sizeof buf, "%d", d.Port);
        t.port = buf;
    }
    // Adds one asterisk per UTF-8 character, not per byte. Continuation bytes have the form
    // 10xxxxxx and are skipped: a Cyrillic letter stored as D0 BF counts D0 and passes over BF.
    for (unsigned char c : Text(d.Password, sizeof d.Password))
        if ((c & 0xC0) != 0x80) t.password += '*';
    return t;
}

// Searches the protocol modules until one has a specification for the model. Returns 0 if none
// does or the model has no protocol class, and the caller then leaves the field blank.
unsigned PropertyProtocolText(int modelID) {
    bool known = false;
    if (CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance())
        for (int i = 0; i < dpm->GetCount() && !known; ++i)
            if (CZyvDP* dp = dpm->GetAt(i); dp && dp->GetDPModelSpec().Get(modelID)) known = true;
    if (!known) return 0;
    const int cls = ProtocolClassOf(1, modelID);
    // Classes count from 1 while the strings start at the base id, so class 1 maps to
    // kProtocolTextBase and class 3 to the base plus 2.
    return cls == kProtocolNone ? 0 : kProtocolTextBase + static_cast<unsigned>(cls) - 1;
}

}  // namespace devices

BEGIN_MESSAGE_MAP(CDialogDVRProperty, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_NOTIFY(TCN_SELCHANGE, IDC_DP_TAB, OnTabChange)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
END_MESSAGE_MAP()

CDialogDVRProperty::CDialogDVRProperty(CWnd* pParent) : CDialog(IDD_DVR_PROPERTY, pParent) {
    // The font is a member made here, so it exists before OnInitDialog gives it to the list and
    // remains valid while the list uses it.
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    m_font.CreateFontIndirect(&lf);
}

// Must be called before DoModal, since OnInitDialog fills the fields from this copy.
void CDialogDVRProperty::SetDevice(const tagDeviceInfo& device) { m_device = device; }

void CDialogDVRProperty::SetOwnerAndDevice(CWnd* pOwner, const tagDeviceInfo& device) {
    m_pOwner = pOwner;
    m_device = device;
}

HCURSOR CDialogDVRProperty::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(kDeviceIcon)));
}

BOOL CDialogDVRProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(kDeviceIcon))) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    SetWindowText(LoadText(IDS_DP_CAPTION));
    m_tab.SubclassDlgItem(IDC_DP_TAB, this);
    // Title i belongs to tab i + 1 in m_nTab and ShowTab, which count from 1.
    for (int i = 0; i < 3; ++i) m_tab.InsertItem(i, LoadText(1021 + i));
    // LoadColumnLayout leaves the array alone when there is no database, so it is zeroed first to
    // keep the titles and widths read below defined.
    std::memset(m_columns, 0, sizeof m_columns);
    LoadColumnLayout();
    devices::MakeCameraImages(m_imagesNormal);
    devices::MakeCameraImages(m_imagesSelected);
    m_list.SubclassDlgItem(IDC_DP_CAMERAS, this);
    m_list.SetImageList(&m_imagesNormal, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, m_columns[i].Title, LVCFMT_LEFT, m_columns[i].Width);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, (WPARAM)m_font.GetSafeHandle(), TRUE);
    // FillFields does not write every value, the protocol for instance, so all of them start out
    // blank.
    for (UINT id : kGeneralValues) SetDlgItemText(id, "");
    for (UINT id : kExtraValues) SetDlgItemText(id, "");
    m_nTab = 1;
    ShowTab(1);
    // Comes after the list setup, because it ends up in LoadCameras, which sets the row count on
    // m_list.
    FillFields();
    return TRUE;
}

void CDialogDVRProperty::LoadColumnLayout() {
    CDatabase* db = shell::SetupDb();
    // A result of 0 brings up the message that the database has no camera list.
    if (db && devices::LoadListLayout<CRSCameraNameList>(db, m_columns, 2) == 0)
        shell::ShowStringBox(IDS_DP_NO_CAMERA_LIST);
}

void CDialogDVRProperty::SaveColumnLayout() {
    // Without a list window there are no widths to read, and saving would overwrite the stored
    // layout with whatever m_columns holds.
    if (!m_list.GetSafeHwnd()) return;
    // Picks up columns the user has resized, so the next opening shows the same widths.
    for (int i = 0; i < 2; ++i) m_columns[i].Width = m_list.GetColumnWidth(i);
    CDatabase* db = shell::SetupDb();
    if (db && !devices::SaveListLayout<CRSCameraNameList>(db, m_columns, 2))
        shell::ShowStringBox(IDS_DP_NO_CAMERA_LIST);
}

void CDialogDVRProperty::OnDestroy() {
    // WM_DESTROY reaches the parent before its children are destroyed, so the list can still
    // report its column widths here.
    SaveColumnLayout();
    CDialog::OnDestroy();
}

void CDialogDVRProperty::FillFields() {
    const tagDeviceInfo& d = m_device;
    SetDlgItemText(IDC_DP_NAME, d.Name);
    SetDlgItemText(IDC_DP_DESCRIPTION, d.Description);
    const int v = GetModelVendorCode(d.ModelID);
    const devices::PropertyTexts t = devices::PropertyTextsFor(d, v);
    SetDlgItemText(IDC_DP_MANUFACTURER, t.manufacturer.c_str());
    SetDlgItemText(IDC_DP_MODEL, t.model.c_str());
    // The protocol is looked up only for vendor code 0; for other vendors the row keeps its blank
    // value.
    if (v == 0)
        if (const unsigned protocol = devices::PropertyProtocolText(d.ModelID))
            SetDlgItemText(IDC_DP_PROTOCOL, LoadText(protocol));
    SetDlgItemText(IDC_DP_FIRMWARE, GetModelFirmwareName(d.ModelID));
    SetDlgItemText(IDC_DP_CHANNELS, std::to_string(d.NumberOfChannels).c_str());
    SetDlgItemText(IDC_DP_TYPE, d.ConnectionType);
    SetDlgItemText(IDC_DP_MAC, t.mac.c_str());
    // The zero id is tested first so that the caption is cleared without a string lookup.
    SetDlgItemText(IDC_DP_CONNECTION_LABEL, t.connectionLabel ? LoadText(t.connectionLabel) : CString());
    SetDlgItemText(IDC_DP_MAC_LABEL, t.macLabel ? LoadText(t.macLabel) : CString());
    SetDlgItemText(IDC_DP_CONNECTION, d.Connection);
    SetDlgItemText(IDC_DP_PORT_LABEL, LoadText(t.portLabel));
    SetDlgItemText(IDC_DP_PORT, t.port.c_str());
    SetDlgItemText(IDC_DP_USER, d.UserName);
    SetDlgItemText(IDC_DP_PASSWORD, t.password.c_str());
    // Same order as kExtraValues: two contact fields, five location parts and four notes. A change
    // to either list must be made in both.
    const char* extra[] = {
        d.AdministratorOfDevice, d.ContactPhoneNumber, d.Location[0], d.Location[1], d.Location[2], d.Location[3],
        d.Location[4],           d.Notes[0],           d.Notes[1],    d.Notes[2],    d.Notes[3]};
    for (size_t i = 0; i < std::size(kExtraValues); ++i) SetDlgItemText(kExtraValues[i], extra[i]);
    // The notes start at index 7 of the extra tab, so custom caption 0 goes to label 1124, with a
    // colon added.
    for (int i = 0; i < 4; ++i) {
        CString label;
        label.Format("%s:", _CustomCaptions[i].CustomCaption);
        SetDlgItemText(kExtraLabels[7 + i], label);
    }
    LoadCameras();
    static const UINT kKindIcons[] = {857, 162, 861, 855, 857};
    // The kind indexes kKindIcons, so only 0 to 4 may reach it; other kinds leave the picture
    // without an icon.
    const int kind = GetModelKind(d.ModelID);
    if (CStatic* icon = static_cast<CStatic*>(GetDlgItem(IDC_DP_ICON)))
        if (HICON old = icon->SetIcon(kind >= 0 && kind <= 4 ? ::LoadIcon(nullptr, MAKEINTRESOURCE(kKindIcons[kind]))
                                                             : nullptr))
            ::DestroyIcon(old);
}

// Rows are cleared first and the count is set in every case, so a missing database gives an empty
// list and not rows from an earlier load.
void CDialogDVRProperty::LoadCameras() {
    m_cameras.clear();
    if (CDatabase* db = shell::SetupDb()) {
        bool any = false;
        m_cameras = devices::ReadDeviceCameras(*db, m_device.DeviceID, m_device.NumberOfChannels, any);
        if (!any) shell::ShowStringBox(301);
    }
    m_list.SetItemCount(static_cast<int>(m_cameras.size()));
}

// Tabs count from 1 here but from 0 in the control, so tab 3 selects index 2. SetCurSel sends no
// TCN_SELCHANGE, so this does not call itself again through OnTabChange.
void CDialogDVRProperty::ShowTab(int tab) {
    m_nTab = tab;
    if (m_tab.GetSafeHwnd() && m_tab.GetCurSel() != tab - 1) m_tab.SetCurSel(tab - 1);
    auto show = [&](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    // The icon, name and line lie in the area the camera list covers, so they are hidden on the
    // third tab.
    for (UINT id : {IDC_DP_ICON, IDC_DP_NAME, IDC_DP_LINE}) show(id, tab != 3);
    for (size_t i = 0; i < std::size(kGeneralLabels); ++i) {
        show(kGeneralLabels[i], tab == 1);
        show(kGeneralValues[i], tab == 1);
    }
    for (size_t i = 0; i < std::size(kExtraLabels); ++i) {
        show(kExtraLabels[i], tab == 2);
        show(kExtraValues[i], tab == 2);
    }
    show(IDC_DP_CAMERAS, tab == 3);
    // Shares its rectangle with the camera list and stays hidden on every tab.
    show(IDC_DP_FRAME, false);
}

void CDialogDVRProperty::OnTabChange(NMHDR*, LRESULT* pResult) {
    // The control has already switched when this notification arrives, so GetCurSel gives the new
    // tab.
    ShowTab(m_tab.GetCurSel() + 1);
    if (pResult) *pResult = 0;
}

LRESULT CDialogDVRProperty::OnGetListItemData(WPARAM, LPARAM lParam) {
    // The cell is filled in place from m_cameras, so the row count given to the list has to match
    // that vector.
    if (auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam))
        devices::FillCameraCell(*cell, m_cameras, &m_imagesNormal, &m_imagesSelected);
    return 0;
}

LRESULT CDialogDVRProperty::OnListClick(WPARAM, LPARAM lParam) {
    // A null pointer keeps the previously clicked row.
    if (lParam) m_nClicked = *reinterpret_cast<const int*>(lParam);
    return 0;
}

// Stores the device twice because the two halves read different copies: FillFields uses the base
// class's m_device, while LoadCameras below uses m_entry.
void CDialogDVRProperty2::SetEntry(const devices::tagDeviceListEntry& entry) {
    m_entry = entry;
    SetDevice(entry.info);
}

// Takes the rows from the entry passed to SetEntry instead of querying the database, so it needs
// no connection and shows no message.
void CDialogDVRProperty2::LoadCameras() {
    m_cameras.clear();
    // Keeps the index into the entry's cameras in range: a count of -1 gives no rows, and one
    // above kMaxCameras stops at kMaxCameras.
    const int n = std::clamp(m_entry.info.NumberOfChannels, 0, devices::kMaxCameras);
    for (int k = 0; k < n; ++k) {
        const devices::tagDeviceListCamera& c = m_entry.cameras[k];
        // Zero-initialized, so a field not copied below has a defined value.
        devices::tagCameraNameInfo row{};
        row.CameraID = c.CameraID;
        row.DeviceID = c.DeviceID;
        row.CameraNumber = c.CameraNumber;
        // The size is that of the destination, so the source arrays must be at least as large as
        // those in tagCameraNameInfo.
        std::memcpy(row.Name, c.Name, sizeof row.Name);
        std::memcpy(row.Description, c.Description, sizeof row.Description);
        m_cameras.push_back(row);
    }
    m_list.SetItemCount(static_cast<int>(m_cameras.size()));
}
