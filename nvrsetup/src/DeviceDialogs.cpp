/*
 * Runs the forms that add a device by vendor and model, edit a stored device, and add a discovered
 * one with its address already settled. In the first two, the vendor fills the model list, and the
 * model then decides firmware, channel counts, connection types and video formats, so those steps
 * depend on their order. OK validates the entries, and Save turns them into a DEVICE_ROW_INFO that
 * goes to the assignment page if one is attached, or else straight to the catalog. The edit form
 * derives from the add form and shares its checks, with m_bEditForm marking the differences. The
 * quick form stands apart but uses the same list and port helpers. For two-port vendors, focusing
 * the port field opens a separate port box.
 */
#include <quorlan/DeviceDialogs.h>

#include <quorlan/Acti.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/Texts.h>
#include <quorlan/resource.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <win/utf8text.h>

#include <zyvcommon/ModelId.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// String ids of the device forms. RegisterDeviceDialogResources keys its texts by these values, so
// a new id needs an entry there, or Str returns an empty string for it.
enum : UINT {
    IDS_DEV_IP_ADDRESS = 136,
    IDS_DEV_DOMAIN_NAME = 137,
    IDS_DEV_MAC_ADDRESS = 138,
    IDS_DEV_SERVER_ADDRESS = 139,
    IDS_DEV_PORT = 140,
    IDS_DEV_USER_ID = 141,
    IDS_DEV_ENTER_NAME = 158,
    IDS_DEV_NAME_IN_USE = 159,
    IDS_DEV_ENTER_IP = 160,
    IDS_DEV_ENTER_DYNAMIC = 161,
    IDS_DEV_ENTER_PHONE = 162,
    IDS_DEV_ENTER_MAC = 163,
    IDS_DEV_ENTER_DOMAIN = 164,
    IDS_DEV_ENTER_USER = 167,
    IDS_DEV_ENTER_PASSWORD = 168,
    IDS_DEV_PASSWORD_MISMATCH = 169,
    IDS_DEV_ADD_CAPTION = 280,
    IDS_DEV_EDIT_CAPTION = 285,
    IDS_DEV_ENTER_USER_ID = 303,
    IDS_DEV_CAMERA_IN_USE = 334,
    IDS_DEV_SENSOR_IN_USE = 335,
    IDS_DEV_RELAY_IN_USE = 336,
    IDS_DEV_WEB_PORT = 340,
};

// An id that cannot be loaded leaves the new string empty; Title relies on this to notice a
// missing program title.
CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Caption of the message boxes, with a built-in name to use when the string table gives nothing.
CString Title() {
    CString t = Str(IDS_PROGRAM_TITLE);
    return t.IsEmpty() ? CString("NVR Setup") : t;
}

// Looks the connection up at each call instead of keeping it, and gives null when there is no
// application object.
CADODataBase* SetupDb() { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

// The cast is unchecked and callers use the result without a test, so id must name a combo box
// that exists in the dialog's template.
CComboBox* Combo(CWnd* dlg, UINT id) { return static_cast<CComboBox*>(dlg->GetDlgItem(static_cast<int>(id))); }

// An id that the dialog lacks is skipped silently, so a mistyped id shows up only as a control
// that never changes state.
void EnableItem(CWnd* dlg, UINT id, bool on) {
    if (CWnd* w = dlg->GetDlgItem(static_cast<int>(id))) w->EnableWindow(on);
}

void ShowItem(CWnd* dlg, UINT id, bool on) {
    if (CWnd* w = dlg->GetDlgItem(static_cast<int>(id))) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

// Meant to run once per font pair, from a constructor, because a CFont that already holds a handle
// must not be created again. The positive lfHeight asks for a cell height of 13, not a character
// height, and the address comparison decides which of the two gets the heavier weight.
void MakeFonts(CFont& normal, CFont& bold) {
    for (CFont* f : {&normal, &bold}) {
        LOGFONT lf{};
        lf.lfHeight = 13;
        lf.lfWeight = f == &bold ? FW_SEMIBOLD : FW_NORMAL;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Verdana");
        f->CreateFontIndirect(&lf);
    }
}

// WM_SETFONT passes just the handle and the control does not take ownership, so the font must
// outlive the control. That is why the fonts are dialog members and not locals. The final TRUE
// asks for an immediate redraw.
void SetItemFont(CWnd* dlg, UINT id, CFont& font) {
    if (CWnd* w = dlg->GetDlgItem(static_cast<int>(id)))
        w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
}

// "Camera %d" 1 to cameras; "None" and "Sensor Input %d" / "Relay Output %d"
// for the inputs, disabled and empty when the model has none.
void FillEntries(CWnd* dlg, UINT cameraId, UINT sensorId, UINT relayId, LONG cameras, LONG sensors, LONG relays,
                 LONG camera, LONG sensor, LONG relay) {
    CComboBox* c = Combo(dlg, cameraId);
    c->ResetContent();
    CString s;
    for (LONG n = 1; n <= cameras; ++n) {
        s.Format("Camera %d", static_cast<int>(n));
        c->InsertString(static_cast<int>(n - 1), s);
    }
    // Camera n sits at index n - 1. With 4 cameras, camera 3 selects index 2, while 0 or 5 falls
    // back to index 0, Camera 1. With no cameras the list is empty and nothing gets selected.
    c->SetCurSel(camera >= 1 && camera <= cameras ? static_cast<int>(camera - 1) : 0);
    const struct {
        UINT id;
        LONG count, chosen;
        const char* format;
    } inputs[] = {{sensorId, sensors, sensor, "Sensor Input %d"}, {relayId, relays, relay, "Relay Output %d"}};
    for (const auto& in : inputs) {
        CComboBox* box = Combo(dlg, in.id);
        box->ResetContent();
        // A disabled box is also left empty, so ComboSelText later gives an empty string for it
        // and GetCurSel gives CB_ERR.
        if (in.count <= 0) {
            box->EnableWindow(FALSE);
            continue;
        }
        box->EnableWindow(TRUE);
        // None takes index 0, which makes the index of each further entry equal to its input
        // number. The edit form's Save depends on this when it reads the selection back.
        box->InsertString(0, "None");
        for (LONG n = 1; n <= in.count; ++n) {
            s.Format(in.format, static_cast<int>(n));
            box->InsertString(static_cast<int>(n), s);
        }
        // 0 is a valid choice and means None. A value outside the range falls back to the first
        // input, not to None: with a count of 4, both 7 and -1 select index 1.
        box->SetCurSel(in.chosen >= 0 && in.chosen <= in.count ? static_cast<int>(in.chosen) : 1);
    }
}

// Gives an empty string when the control is missing or nothing is selected, and callers treat that
// as no choice made.
CString ComboSelText(const CWnd* dlg, UINT id) {
    CString s;
    auto* c = static_cast<CComboBox*>(dlg->GetDlgItem(static_cast<int>(id)));
    const int sel = c ? c->GetCurSel() : CB_ERR;
    if (sel != CB_ERR) c->GetLBText(sel, s);
    return s;
}

// Types that CheckEntries handles as one group, with the address taken from the text field. The
// domain name type uses that field too but is left out, because its blank text is refused with
// another message.
bool IsDynamicType(const CString& t) {
    return t == kConnDynamicIp || t == kConnDynamicMac || t == kConnDynamicDdns || t == kConnPstn;
}

// Port checks of a single-port vendor: digits only, 0 to 32767. 0 when the
// text is good; else the string to show.
UINT CheckSinglePort(const CString& text, bool rangeIs166, LONG& value) {
    // Each refusal returns before value is written, so the caller's number is untouched by a bad
    // text.
    if (text.IsEmpty()) return IDS_DEVICE_ENTER_PORT;
    if (!IsDigitString(text)) return IDS_DEVICE_PORT_RANGE;
    // Leading zeros are allowed; more digits than a port has never fit.
    const char* p = text.GetString();
    while (*p == '0' && p[1]) ++p;
    // Length is tested after the zeros are skipped, so "000080" counts as "80" and passes, while
    // "123456" is refused here. For "000" the loop stops at the last zero, which is the valid port
    // 0.
    if (std::strlen(p) > 5) return rangeIs166 ? IDS_DEVICE_PORT_RANGE : IDS_DEVICE_ENTER_PORT;
    const long v = std::strtol(p, nullptr, 10);
    // At most five digits reach strtol, so v cannot exceed 99999 and the conversion cannot
    // overflow. 32767 passes and 32768 is refused. rangeIs166 does not change the limit, it only
    // picks which message reports it.
    if (v > 32767) return rangeIs166 ? IDS_DEVICE_PORT_RANGE : IDS_DEVICE_ENTER_PORT;
    value = static_cast<LONG>(v);
    return 0;
}

// The size is a constant and is not taken from the argument, so field must point to a buffer of at
// least 256 bytes.
void Copy(char* field, const CString& value) { zyv::Utf8CopyToField(field, 256, value.GetString()); }

}  // namespace

// Must run before a form is created, since the dialogs find their templates by id; the
// constructors see to that. The port box's resources are registered too, because these forms open
// that box.
void RegisterDeviceDialogResources() {
    RegisterPortBoxResources();
    using namespace zyv::res;
    // Without CBS_SORT the entries stay where they are inserted. The camera, sensor and relay
    // lists need this, since their index stands for a number.
    const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    // CBS_SORT acts on AddString but not on InsertString. Vendors and models are added with
    // AddString and come out sorted, while firmware versions and video formats are inserted at
    // explicit positions and keep the catalog's order.
    const DWORD sorted = list | CBS_SORT;
    // Static because Register is given its address. The edit form uses the add template as well.
    // There IDC_DEV_ADDRESS and IDC_DEV_CONN_TEXT share one rectangle, so only one may be visible
    // at a time. In the quick template IDC_DEV_DESCRIPTION is the camera list, labelled by
    // IDC_DEV_CAMERAS_LABEL, so that id has a different control type in each form.
    static const Source source = {
        {{IDS_DEV_IP_ADDRESS, "IP Address:"},
         {IDS_DEV_DOMAIN_NAME, "Domain Name:"},
         {IDS_DEV_MAC_ADDRESS, "Mac Address:"},
         {IDS_DEV_SERVER_ADDRESS, "Server Address:"},
         {IDS_DEV_PORT, "Port:"},
         {IDS_DEV_USER_ID, "User ID:"},
         {IDS_DEV_ENTER_NAME, "Please enter a device name."},
         {IDS_DEV_NAME_IN_USE, "The device name is already in use. Please use another name."},
         {IDS_DEV_ENTER_IP, "Please enter a IP address."},
         {IDS_DEV_ENTER_DYNAMIC, "Please enter a Dynamic IP Address."},
         {IDS_DEV_ENTER_PHONE, "Please enter a phone number."},
         {IDS_DEV_ENTER_MAC, "Please enter a mac address."},
         {IDS_DEV_ENTER_DOMAIN, "Please enter a domain name."},
         {IDS_DEV_ENTER_USER, "Please enter a device user name."},
         {IDS_DEV_ENTER_PASSWORD, "Please enter a device password."},
         {IDS_DEV_PASSWORD_MISMATCH, "The device password does not match. Please re-enter the password"},
         {IDS_DEV_ADD_CAPTION, "Add Device"},
         {IDS_DEV_EDIT_CAPTION, "Edit Device"},
         {IDS_DEV_ENTER_USER_ID, "Please enter a user ID."},
         {IDS_DEV_CAMERA_IN_USE, "Camera channel is already use"},
         {IDS_DEV_SENSOR_IN_USE, "Sensor input is already use."},
         {IDS_DEV_RELAY_IN_USE, "Relay output is already use."},
         {IDS_DEV_WEB_PORT, "Web Port :"}},
        {{IDD_ADD_DEVICE,
          "Add Device",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          332,
          180,
          "Verdana",
          8,
          {LText("Name:", IDC_DEV_NAME_LABEL, 7, 9, 62, 10),
           EditText(IDC_DEV_NAME, 72, 7, 90, 12, ES_AUTOHSCROLL),
           LText("Description:", IDC_DEV_DESCRIPTION_LABEL, 7, 24, 62, 10),
           EditText(IDC_DEV_DESCRIPTION, 72, 22, 90, 12, ES_AUTOHSCROLL),
           LText("Vendor:", IDC_DEV_VENDOR_LABEL, 7, 39, 62, 10),
           ComboBox(IDC_DEV_VENDOR, 72, 37, 90, 100, sorted),
           LText("Model:", IDC_DEV_MODEL_LABEL, 7, 54, 62, 10),
           ComboBox(IDC_DEV_MODEL, 72, 52, 90, 100, sorted),
           LText("Firmware:", IDC_DEV_FIRMWARE_LABEL, 7, 69, 62, 10),
           ComboBox(IDC_DEV_FIRMWARE, 72, 67, 90, 100, sorted),
           LText("Cameras:", IDC_DEV_CAMERAS_LABEL, 7, 84, 62, 10),
           EditText(IDC_DEV_CAMERAS, 72, 82, 90, 12, ES_READONLY),
           LText("Connection Type:", IDC_DEV_CONN_TYPE_LABEL, 7, 99, 62, 10),
           ComboBox(IDC_DEV_CONN_TYPE, 72, 97, 90, 100, list),
           LText("IP Address:", IDC_DEV_CONN_LABEL, 7, 114, 62, 10),
           Control("", IDC_DEV_ADDRESS, "SysIPAddress32", WS_TABSTOP, 72, 112, 90, 12),
           EditText(IDC_DEV_CONN_TEXT, 72, 112, 90, 12, ES_AUTOHSCROLL),
           LText("Port:", IDC_DEV_PORT_LABEL, 7, 129, 62, 10),
           EditText(IDC_DEV_PORT, 72, 127, 90, 12, ES_AUTOHSCROLL),
           LText("Mac Address:", IDC_DEV_MAC_LABEL, 7, 144, 62, 10),
           EditText(IDC_DEV_MAC, 72, 142, 90, 12, ES_AUTOHSCROLL),
           LText("Video Format:", IDC_DEV_VIDEO_LABEL, 172, 9, 72, 10),
           ComboBox(IDC_DEV_VIDEO, 246, 7, 80, 100, sorted),
           LText("Camera:", IDC_DEV_CAMERA_LABEL, 172, 24, 72, 10),
           ComboBox(IDC_DEV_CAMERA, 246, 22, 80, 100, list),
           LText("Sensor Input:", IDC_DEV_SENSOR_LABEL, 172, 39, 72, 10),
           ComboBox(IDC_DEV_SENSOR, 246, 37, 80, 100, list),
           LText("Relay Output:", IDC_DEV_RELAY_LABEL, 172, 54, 72, 10),
           ComboBox(IDC_DEV_RELAY, 246, 52, 80, 100, list),
           LText("User Name:", IDC_DEV_USER_LABEL, 172, 69, 72, 10),
           EditText(IDC_DEV_USER, 246, 67, 80, 12, ES_AUTOHSCROLL),
           LText("Password:", IDC_DEV_PASSWORD_LABEL, 172, 84, 72, 10),
           EditText(IDC_DEV_PASSWORD, 246, 82, 80, 12, ES_AUTOHSCROLL | ES_PASSWORD),
           LText("Confirm Password:", IDC_DEV_CONFIRM_LABEL, 172, 99, 72, 10),
           EditText(IDC_DEV_CONFIRM, 246, 97, 80, 12, ES_AUTOHSCROLL | ES_PASSWORD),
           DefPushButton("OK", IDOK, 216, 160, 50, 14),
           PushButton("Cancel", IDCANCEL, 274, 160, 50, 14)}},
         {IDD_QUICK_ADD_DEVICE,
          "Add Device",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          250,
          172,
          "Verdana",
          8,
          {LText("Name:", IDC_DEV_NAME_LABEL, 7, 9, 70, 10),
           EditText(IDC_DEV_NAME, 80, 7, 162, 12, ES_AUTOHSCROLL),
           LText("Connection:", IDC_DEV_CONN_LABEL, 7, 24, 70, 10),
           Control("", IDC_DEV_ADDRESS, "SysIPAddress32", WS_TABSTOP, 80, 22, 162, 12),
           LText("Port:", IDC_DEV_PORT_LABEL, 7, 39, 70, 10),
           EditText(IDC_DEV_PORT, 80, 37, 162, 12, ES_AUTOHSCROLL),
           LText("User Name:", IDC_DEV_USER_LABEL, 7, 54, 70, 10),
           EditText(IDC_DEV_USER, 80, 52, 162, 12, ES_AUTOHSCROLL),
           LText("Password:", IDC_DEV_PASSWORD_LABEL, 7, 69, 70, 10),
           EditText(IDC_DEV_PASSWORD, 80, 67, 162, 12, ES_AUTOHSCROLL | ES_PASSWORD),
           LText("Video Format:", IDC_QUICK_VIDEO_LABEL, 7, 84, 70, 10),
           ComboBox(IDC_QUICK_VIDEO, 80, 82, 162, 100, sorted),
           LText("Camera:", IDC_DEV_CAMERAS_LABEL, 7, 99, 70, 10),
           ComboBox(IDC_DEV_DESCRIPTION, 80, 97, 162, 100, list),
           LText("Sensor Input:", IDC_DEV_SENSOR_LABEL, 7, 114, 70, 10),
           ComboBox(IDC_DEV_SENSOR, 80, 112, 162, 100, list),
           LText("Relay Output:", IDC_DEV_RELAY_LABEL, 7, 129, 70, 10),
           ComboBox(IDC_DEV_RELAY, 80, 127, 162, 100, list),
           DefPushButton("OK", IDOK, 134, 150, 50, 14),
           PushButton("Cancle", IDCANCEL, 192, 150, 50, 14)}}}};
    // This function runs for each dialog constructed; the flag lets only the first call register
    // the source.
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

// ---- the add dialog ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAddDeviceDlg, CDialog)
ON_CBN_SELCHANGE(IDC_DEV_VENDOR, OnVendorChange)
ON_CBN_SELCHANGE(IDC_DEV_MODEL, OnModelChange)
ON_CBN_SELCHANGE(IDC_DEV_CONN_TYPE, OnConnectionTypeChange)
ON_CBN_SELCHANGE(IDC_DEV_CAMERA, OnCameraChange)
ON_CBN_SELCHANGE(IDC_DEV_SENSOR, OnSensorChange)
ON_CBN_SELCHANGE(IDC_DEV_RELAY, OnRelayChange)
ON_EN_SETFOCUS(IDC_DEV_PORT, OnPortFocus)
END_MESSAGE_MAP()

CAddDeviceDlg::CAddDeviceDlg(CWnd* parent) : CDialog(IDD_ADD_DEVICE, parent) {
    RegisterDeviceDialogResources();
    // Without an application object the icon stays null and the form goes on without one.
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_PROGRAM) : nullptr;
    MakeFonts(m_font, m_bold);
}

CAddDeviceDlg::~CAddDeviceDlg() = default;

// Moves texts only. m_nPort and m_nPort2 are not exchanged, so code that changes them must rebuild
// m_strPortText before UpdateData(FALSE). The combo boxes are read directly when needed. m_address
// is attached to its control by the first exchange, in CDialog::OnInitDialog, and cannot be used
// before that.
void CAddDeviceDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DEV_ADDRESS, m_address);
    DDX_Text(pDX, IDC_DEV_NAME, m_strName);
    DDX_Text(pDX, IDC_DEV_DESCRIPTION, m_strDescription);
    DDX_Text(pDX, IDC_DEV_MAC, m_strMac);
    DDX_Text(pDX, IDC_DEV_CONN_TEXT, m_strConnText);
    DDX_Text(pDX, IDC_DEV_PORT, m_strPortText);
    DDX_Text(pDX, IDC_DEV_USER, m_strUser);
    DDX_Text(pDX, IDC_DEV_PASSWORD, m_strPassword);
    DDX_Text(pDX, IDC_DEV_CONFIRM, m_strConfirm);
}

// Exchanges the whole form and not just the port, so the members must be current before
// PortsToControls runs, or older values overwrite what the user typed in other fields.
void CAddDeviceDlg::PortsFromControls() { UpdateData(TRUE); }
void CAddDeviceDlg::PortsToControls() { UpdateData(FALSE); }

CRect CAddDeviceDlg::PortFieldScreenRect() {
    CRect r;
    if (CWnd* w = GetDlgItem(IDC_DEV_PORT)) w->GetWindowRect(&r);
    return r;
}

CString CAddDeviceDlg::ComboText(UINT id) const { return ComboSelText(this, id); }

// Also sets the icons and the typing limits. The controls must already exist, because the second
// loop uses them without a null test.
void CAddDeviceDlg::SetFonts() {
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    for (UINT id : {IDC_DEV_NAME_LABEL, IDC_DEV_MODEL_LABEL, IDC_DEV_FIRMWARE_LABEL, IDC_DEV_CAMERAS_LABEL,
                    IDC_DEV_CONN_TYPE_LABEL, IDC_DEV_CONN_LABEL, IDC_DEV_PORT_LABEL, IDC_DEV_USER_LABEL,
                    IDC_DEV_PASSWORD_LABEL, IDC_DEV_CONFIRM_LABEL, IDC_DEV_VIDEO_LABEL, IDC_DEV_VENDOR_LABEL,
                    IDC_DEV_CAMERA_LABEL})
        SetItemFont(this, id, m_bold);
    // LimitText restrains typing only. Text placed by code can be longer, so a stored name of more
    // than 30 characters still appears whole in the edit form.
    for (UINT id : {IDC_DEV_NAME, IDC_DEV_DESCRIPTION, IDC_DEV_MAC, IDC_DEV_CONN_TEXT, IDC_DEV_USER, IDC_DEV_PASSWORD,
                    IDC_DEV_CONFIRM})
        static_cast<CEdit*>(GetDlgItem(static_cast<int>(id)))->LimitText(30);
}

BOOL CAddDeviceDlg::OnInitDialog() {
    // Has to come first: it performs the initial data exchange that attaches m_address, which the
    // later steps show and hide.
    CDialog::OnInitDialog();
    SetWindowText(Str(IDS_DEV_ADD_CAPTION));
    SetFonts();
    m_strConnText = DefaultDynamicDnsHost();
    SetDlgItemText(IDC_DEV_CONN_TEXT, m_strConnText);
    EnableItem(this, IDC_DEV_CONN_TEXT, false);
    SetDlgItemText(IDC_DEV_MAC_LABEL, Str(IDS_DEV_MAC_ADDRESS));
    LoadModelList();
    // Selecting a vendor from code sends no notification, so the handler is called by hand to fill
    // the models and what depends on them.
    OnVendorChange();
    // Once more in this order, so the video formats come after the
    // connection types.
    FillFirmwareAndCounts();
    FillChannelLists();
    FillConnectionTypes();
    // FillConnectionTypes empties and disables this list for some vendors. Filling it again leaves
    // the enabled state alone, but gives the list a selection wherever ListsVideoFormats allows
    // one, and Save reads that selection.
    FillVideoFormats();
    SelectConnectionType(0);
    if (const DEVICE_MODEL_ENTRY* e = SelectedModel()) {
        m_nModelId = e->ModelID;
        m_bTwoPort = IsTwoPortVendor(ZyvModelVendorCode(static_cast<int>(e->ModelID)));
    }
    return TRUE;
}

void CAddDeviceDlg::LoadModelList() {
    Combo(this, IDC_DEV_VENDOR)->ResetContent();
    Combo(this, IDC_DEV_MODEL)->ResetContent();
    CDeviceCatalog catalog(SetupDb());
    catalog.LoadModels(false, m_arrModels, m_arrVendors);
    for (const CString& v : m_arrVendors) Combo(this, IDC_DEV_VENDOR)->AddString(v);
    // The vendor list is sorted, so index 0 is the first name in sort order and not necessarily
    // the first element of m_arrVendors.
    Combo(this, IDC_DEV_VENDOR)->SetCurSel(0);
}

void CAddDeviceDlg::FillModelsOfVendor(const CString& vendor) {
    CComboBox* models = Combo(this, IDC_DEV_MODEL);
    models->ResetContent();
    for (const DEVICE_MODEL_ENTRY& e : m_arrModels) {
        if (vendor != e.Vendor) continue;
        const int at = models->AddString(e.Model);
        // AddString returns the sorted position, so the id must be attached at that index and not
        // at a running count. Going through DWORD keeps a negative id from being sign-extended on
        // 64-bit builds: -1 is stored as 0xFFFFFFFF. SelectedModel does not use this data, it
        // searches by text.
        if (at >= 0) models->SetItemData(at, static_cast<DWORD_PTR>(static_cast<DWORD>(e.ModelID)));
    }
    // A vendor without models leaves the list empty and unselected, and SelectedModel then returns
    // null.
    models->SetCurSel(0);
}

// Returns a pointer into m_arrModels, which is valid only until that list is loaded again, so do
// not keep it across LoadModels. Null means that nothing is selected or that the name is not in
// the list.
const DEVICE_MODEL_ENTRY* CAddDeviceDlg::SelectedModel() const {
    const CString model = ComboText(IDC_DEV_MODEL);
    if (model.IsEmpty()) return nullptr;
    const CString vendor = ComboText(IDC_DEV_VENDOR);
    // The model of the selected vendor first (two vendors may name a model
    // alike), then any entry of that model name.
    for (const DEVICE_MODEL_ENTRY& e : m_arrModels)
        if (model == e.Model && vendor == e.Vendor) return &e;
    for (const DEVICE_MODEL_ENTRY& e : m_arrModels)
        if (model == e.Model) return &e;
    return nullptr;
}

// 0 stands for no selected model; the quick form uses the same 0 for a model the catalog does not
// know.
int CAddDeviceDlg::SelectedVendorCode() const {
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    return e ? ZyvModelVendorCode(static_cast<int>(e->ModelID)) : 0;
}

void CAddDeviceDlg::OnVendorChange() {
    // The model list must be rebuilt first, because the sequence that follows reads the selected
    // model, and this call sets that to the vendor's first one.
    FillModelsOfVendor(ComboText(IDC_DEV_VENDOR));
    ModelChangeSequence();
}

void CAddDeviceDlg::OnModelChange() { ModelChangeSequence(); }

// The order matters. FillFirmwareAndCounts sets the counts that FillChannelLists reads.
// FillConnectionTypes follows FillVideoFormats because it may empty the format list, and it
// supplies the entries that SelectConnectionType indexes.
void CAddDeviceDlg::ModelChangeSequence() {
    FillVideoFormats();
    ApplyDefaultPorts();
    FillFirmwareAndCounts();
    FillChannelLists();
    FillConnectionTypes();
    SelectConnectionType(0);
    if (const DEVICE_MODEL_ENTRY* e = SelectedModel()) {
        // Without a selected model the former values stay. That does not reach the database, since
        // CheckEntries refuses a form without a model and sets the id and catalog name again
        // before Save.
        m_nModelId = e->ModelID;
        m_strCatalogName = e->CatalogName;
        m_bTwoPort = IsTwoPortVendor(ZyvModelVendorCode(static_cast<int>(e->ModelID)));
    }
}

void CAddDeviceDlg::FillVideoFormats(LONG selectValue) {
    CComboBox* box = Combo(this, IDC_DEV_VIDEO);
    box->ResetContent();
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (e && e->ModelID >= 0 && ListsVideoFormats(ZyvModelVendorCode(static_cast<int>(e->ModelID)))) {
        // at is the insert position and chosen remembers where selectValue was met. For values 4,
        // 7 and 9 with selectValue 7, chosen becomes 1. If no value matches, the first format is
        // selected.
        int at = 0, chosen = 0;
        for (const auto& [name, value] : CDeviceCatalog(SetupDb()).VideoFormats(e->ModelID)) {
            if (value == selectValue) chosen = at;
            box->InsertString(at++, name);
        }
        box->SetCurSel(chosen);
        return;
    }
    // The list is empty at this point, so nothing becomes selected and SelectedVideoValue returns
    // its fallback.
    box->SetCurSel(0);
}

void CAddDeviceDlg::ApplyDefaultPorts() {
    // Collects what the user has typed so far, because the UpdateData(FALSE) at the end rewrites
    // all exchanged fields from the members.
    UpdateData(TRUE);
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    // Replaces both ports, including ones the user entered, whenever the model changes. Without a
    // model the numbers stay and are only formatted again.
    if (e) DefaultDevicePorts(ZyvModelVendorCode(static_cast<int>(e->ModelID)), m_nPort, m_nPort2);
    m_strPortText = DevicePortText(m_nPort, m_nPort2);
    UpdateData(FALSE);
}

void CAddDeviceDlg::FillFirmwareAndCounts() {
    CComboBox* box = Combo(this, IDC_DEV_FIRMWARE);
    box->ResetContent();
    // Cleared before the early return, so an absent model does not leave the previous model's
    // counts behind for FillChannelLists and Save.
    m_nCameras = m_nSensors = m_nRelays = 0;
    SetDlgItemText(IDC_DEV_CAMERAS, "0");
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (!e) return;
    CDeviceCatalog catalog(SetupDb());
    // A negative id gets an empty firmware list, but the channel counts are still asked for below.
    if (e->ModelID >= 0) {
        int at = 0;
        for (const auto& [id, version] : catalog.Firmwares(e->ModelID)) box->InsertString(at++, version);
        box->SetCurSel(0);
    }
    if (catalog.ModelCounts(e->ModelID, m_nCameras, m_nSensors, m_nRelays)) {
        CString s;
        s.Format("%d", static_cast<int>(m_nCameras));
        SetDlgItemText(IDC_DEV_CAMERAS, s);
    }
}

void CAddDeviceDlg::FillChannelLists(LONG camera, LONG sensor, LONG relay) {
    FillEntries(this, IDC_DEV_CAMERA, IDC_DEV_SENSOR, IDC_DEV_RELAY, m_nCameras, m_nSensors, m_nRelays, camera,
                sensor, relay);
}

void CAddDeviceDlg::FillConnectionTypes() {
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (!e) return;
    const int code = ZyvModelVendorCode(static_cast<int>(e->ModelID));
    CComboBox* types = Combo(this, IDC_DEV_CONN_TYPE);
    types->ResetContent();
    // The previous model may have disabled these, so they are enabled first and the exceptions
    // applied afterwards.
    EnableItem(this, IDC_DEV_VIDEO, true);
    EnableItem(this, IDC_DEV_USER, true);
    EnableItem(this, IDC_DEV_USER_LABEL, true);
    int at = 0;
    for (const CString& t : ConnectionTypesOf(code)) types->InsertString(at++, t);
    // Emptying the list matters as much as disabling it: with no format name selected,
    // SelectedVideoValue returns its fallback, which is -1 when adding and the stored value when
    // editing.
    if (!KeepsVideoFormatList(code)) {
        Combo(this, IDC_DEV_VIDEO)->ResetContent();
        EnableItem(this, IDC_DEV_VIDEO, false);
    }
    // CheckEntries makes the matching exception and accepts a blank user name for code 3.
    if (code == 3) EnableItem(this, IDC_DEV_USER, false);
}

// SetCurSel sends no CBN_SELCHANGE, so the handler is called directly. Otherwise the address, port
// and MAC fields would keep the layout of the previous type.
void CAddDeviceDlg::SelectConnectionType(int index) {
    Combo(this, IDC_DEV_CONN_TYPE)->SetCurSel(index);
    OnConnectionTypeChange();
}

// Switches labels and visible fields to the selected type. Except for static IP it also overwrites
// the connection text with a default or a blank, so a stored address must be written after this
// call, not before.
void CAddDeviceDlg::OnConnectionTypeChange() {
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (!e) return;
    const int code = ZyvModelVendorCode(static_cast<int>(e->ModelID));
    const CString type = ComboText(IDC_DEV_CONN_TYPE);
    const CString portLabel = Str(PortLabelString(code));
    const bool edit = m_bEditForm;
    // The bold label goes with the dynamic IP, dynamic MAC and PSTN types. It does not mean that
    // the field is required: CheckEntries insists on a MAC address for kConnDynamicMac alone.
    auto mac = [&](bool shown, bool bold) {
        if (edit) return;  // the edit form keeps the MAC field for every type
        ShowItem(this, IDC_DEV_MAC_LABEL, shown);
        ShowItem(this, IDC_DEV_MAC, shown);
        SetItemFont(this, IDC_DEV_MAC_LABEL, bold ? m_bold : m_font);
    };
    if (type == kConnStaticIp) {
        SetDlgItemText(IDC_DEV_CONN_LABEL, Str(IDS_DEV_IP_ADDRESS));
        ShowItem(this, IDC_DEV_ADDRESS, true);
        ShowItem(this, IDC_DEV_CONN_TEXT, false);
        SetDlgItemText(IDC_DEV_PORT_LABEL, portLabel);
        mac(true, false);
    } else if (type == kConnDynamicIp || type == kConnDynamicMac || type == kConnPstn) {
        SetDlgItemText(IDC_DEV_CONN_LABEL, type == kConnPstn ? CString("Phone Number:") : Str(IDS_DEV_DOMAIN_NAME));
        ShowItem(this, IDC_DEV_ADDRESS, false);
        ShowItem(this, IDC_DEV_CONN_TEXT, true);
        SetDlgItemText(IDC_DEV_CONN_TEXT, DefaultDynamicDnsHost());
        EnableItem(this, IDC_DEV_CONN_TEXT, false);
        SetDlgItemText(IDC_DEV_PORT_LABEL, portLabel);
        mac(true, true);
    } else if (type == kConnDynamicDdns) {
        SetDlgItemText(IDC_DEV_CONN_LABEL, Str(IDS_DEV_SERVER_ADDRESS));
        ShowItem(this, IDC_DEV_ADDRESS, false);
        ShowItem(this, IDC_DEV_CONN_TEXT, true);
        SetDlgItemText(IDC_DEV_CONN_TEXT, DefaultDdnsServer());
        EnableItem(this, IDC_DEV_CONN_TEXT, true);
        // For DDNS the port field takes the user ID, hence the new label and the cleared text. The
        // MAC field is hidden because CheckEntries overwrites its value with that ID.
        SetDlgItemText(IDC_DEV_PORT_LABEL, Str(IDS_DEV_USER_ID));
        SetDlgItemText(IDC_DEV_PORT, "");
        mac(false, false);
    } else if (type == kConnDomainName) {
        SetDlgItemText(IDC_DEV_CONN_LABEL, Str(IDS_DEV_DOMAIN_NAME));
        ShowItem(this, IDC_DEV_ADDRESS, false);
        ShowItem(this, IDC_DEV_CONN_TEXT, true);
        SetDlgItemText(IDC_DEV_CONN_TEXT, "");
        EnableItem(this, IDC_DEV_CONN_TEXT, true);
        SetDlgItemText(IDC_DEV_PORT_LABEL, portLabel);
        mac(true, false);
    }
}

void CAddDeviceDlg::OnPortFocus() {
    if (!m_bTwoPort) return;
    // Focus leaves the port field before the box opens. When the box closes, Windows gives focus
    // back to the control that had it, and if that were the port field this handler would run
    // again and reopen the box.
    if (CWnd* user = GetDlgItem(IDC_DEV_USER)) user->SetFocus();
    UpdateData(TRUE);
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (!e) return;
    CDialogAddPort2 box(this);
    // The last argument tells the box which form opened it, 2 for edit and 1 for add.
    box.SetPortOwner(this, ZyvModelVendorCode(static_cast<int>(e->ModelID)),
                     m_bEditForm ? 2 : 1);
    box.DoModal();
}

// Callers write "return Refuse(...), false", where the comma operator runs the message first and
// then yields false. Focus is set after the message box, which would otherwise take it away again.
void CAddDeviceDlg::Refuse(UINT stringId, UINT fieldId, bool empty) {
    ::MessageBox(GetSafeHwnd(), Str(stringId), Title(), MB_OK | MB_ICONEXCLAMATION);
    if (empty) SetDlgItemText(static_cast<int>(fieldId), "");
    if (CWnd* w = GetDlgItem(static_cast<int>(fieldId))) w->SetFocus();
}

// The list holds names only, so the value is found by reading the model's formats again and
// comparing names. The fallback covers no model, no selection and an unmatched name.
int CAddDeviceDlg::SelectedVideoValue(LONG fallback) const {
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    const CString name = ComboText(IDC_DEV_VIDEO);
    if (!e || name.IsEmpty()) return fallback;
    for (const auto& [n, value] : CDeviceCatalog(SetupDb()).VideoFormats(e->ModelID))
        if (n == name) return value;
    return fallback;
}

// Stops at the first entry that fails. On success connection, m_nPort, m_nModelId and
// m_strCatalogName are ready for Save. On failure some of them may already have changed, so the
// caller must not go on with them.
bool CAddDeviceDlg::CheckEntries(bool editForm, CString& connection) {
    UpdateData(TRUE);
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (!e) return false;
    // The downcast is unchecked, so editForm may be true only for a CEditDeviceDlg, whose
    // constructor is what sets m_bEditForm. The device's own id is passed to the name check so
    // that it can keep its name; a new device has no id yet and passes -1.
    const LONG ownId = editForm ? static_cast<CEditDeviceDlg*>(this)->m_row.DeviceID : -1;
    CDeviceCatalog catalog(SetupDb());
    if (m_strName.IsEmpty()) return Refuse(IDS_DEV_ENTER_NAME, IDC_DEV_NAME, true), false;
    if (catalog.IsDeviceNameUsed(m_strName, ownId)) return Refuse(IDS_DEV_NAME_IN_USE, IDC_DEV_NAME, false), false;
    const CString type = ComboText(IDC_DEV_CONN_TYPE);
    if (type == kConnStaticIp) {
        BYTE a = 0, b = 0, c = 0, d = 0;
        // GetAddress returns how many of the four parts are filled in, so an address with a blank
        // last part gives 3 and is refused.
        if (m_address.GetAddress(a, b, c, d) != 4) {
            ::MessageBox(GetSafeHwnd(), Str(IDS_DEV_ENTER_IP), Title(), MB_OK | MB_ICONEXCLAMATION);
            m_address.ClearAddress();
            m_address.SetFocus();
            return false;
        }
        connection.Format("%d.%d.%d.%d", a, b, c, d);
    } else if (IsDynamicType(type)) {
        if (m_strConnText.IsEmpty())
            return Refuse(type == kConnPstn ? IDS_DEV_ENTER_PHONE : IDS_DEV_ENTER_DYNAMIC, IDC_DEV_CONN_TEXT, true),
                   false;
        if (type == kConnDynamicMac && m_strMac.IsEmpty()) return Refuse(IDS_DEV_ENTER_MAC, IDC_DEV_MAC, true), false;
        if (type == kConnDynamicDdns && m_strPortText.IsEmpty())
            return Refuse(IDS_DEV_ENTER_USER_ID, IDC_DEV_PORT, false), false;
        connection = m_strConnText;
    } else if (type == kConnDomainName) {
        if (m_strConnText.IsEmpty()) return Refuse(IDS_DEV_ENTER_DOMAIN, IDC_DEV_CONN_TEXT, true), false;
        connection = m_strConnText;
    } else {
        connection = m_strConnText;
    }
    const int code = ZyvModelVendorCode(static_cast<int>(e->ModelID));
    // Tested before the vendor, so that a DDNS user ID is never checked as a port number.
    if (type == kConnDynamicDdns) {
        m_strMac = m_strPortText;  // the DDNS user ID is stored as SerialNumber
        m_nPort = 0;
    } else if (IsTwoPortVendor(code)) {
        // Only a blank is refused; the numbers are not parsed from this text. With m_bTwoPort set,
        // the focus that Refuse puts on the field also triggers OnPortFocus, so the port box
        // follows the message.
        if (m_strPortText.IsEmpty()) return Refuse(IDS_DEVICE_ENTER_PORT, IDC_DEV_PORT, true), false;
    } else {
        LONG value = 0;
        // The edit form reports a number that is too large with the range message, the add form
        // with the enter-port message. m_nPort is assigned only once the text has passed.
        const UINT problem = CheckSinglePort(m_strPortText, editForm, value);
        if (problem) return Refuse(problem, IDC_DEV_PORT, m_strPortText.IsEmpty()), false;
        m_nPort = value;
    }
    if (code != 3 && m_strUser.IsEmpty()) return Refuse(IDS_DEV_ENTER_USER, IDC_DEV_USER, true), false;
    if (m_strPassword.IsEmpty()) return Refuse(IDS_DEV_ENTER_PASSWORD, IDC_DEV_PASSWORD, true), false;
    // The comparison is case-sensitive, and only the confirmation is cleared, so the first entry
    // need not be typed again.
    if (m_strPassword != m_strConfirm) return Refuse(IDS_DEV_PASSWORD_MISMATCH, IDC_DEV_CONFIRM, true), false;
    m_nModelId = e->ModelID;
    m_strCatalogName = e->CatalogName;
    return true;
}

void CAddDeviceDlg::ShowSaveError() {
    CString text = m_strLastError.IsEmpty() ? CString("The device could not be saved.") : m_strLastError;
    ::MessageBox(GetSafeHwnd(), text, Title(), MB_OK | MB_ICONERROR);
}

// Replaces CDialog::OnOK, which would close the form at once. After a failed check or save the
// form stays open with its entries, so the user can correct them and try again.
void CAddDeviceDlg::OnOK() {
    CString connection;
    if (!CheckEntries(m_bEditForm, connection)) return;
    if (!Save(connection)) return;
    EndDialog(IDOK);
}

bool CAddDeviceDlg::Save(const CString& connection) {
    m_strLastError.Empty();
    CDeviceCatalog catalog(SetupDb());
    LONG firmwareId = -1;
    const CString version = ComboText(IDC_DEV_FIRMWARE);
    // The list shows versions while the row stores an id. The test on firmwareId keeps the first
    // match: if the same version appears with ids 5 and 9, 5 is used.
    for (const auto& [id, v] : catalog.Firmwares(m_nModelId))
        if (v == version && firmwareId < 0) firmwareId = id;
    if (firmwareId < 0) {
        m_strLastError = "The model has no firmware of that version in the NVR's catalog.";
        ShowSaveError();
        return false;
    }
    // Value-initialised, so fields that the form does not set, such as Port3 to Port5, start out
    // as zero.
    DEVICE_ROW_INFO row{};
    // An NVRID of zero or less is replaced by 1, so the row always carries a positive owner id.
    row.NVRID = _NVRInfo.NVRID > 0 ? _NVRInfo.NVRID : 1;
    Copy(row.Name, m_strName);
    Copy(row.Description, m_strDescription);
    row.DeviceModelID = m_nModelId;
    Copy(row.ModelName, m_strCatalogName);
    row.DeviceFirmwareID = firmwareId;
    Copy(row.FirmwareVersion, version);
    row.NumberOfCameras = m_nCameras;
    Copy(row.SerialNumber, m_strMac);
    Copy(row.ConnectionType, ComboText(IDC_DEV_CONN_TYPE));
    Copy(row.Connection, connection);
    row.Port = m_nPort;
    // -1 is stored when no format is selected, as for vendors whose format list is empty.
    row.VideoFormat = SelectedVideoValue(-1);
    Copy(row.UserName, m_strUser);
    Copy(row.Password, m_strPassword);
    row.Port2 = m_nPort2;
    m_strCameraEntry = ComboText(IDC_DEV_CAMERA);
    m_strSensorEntry = ComboText(IDC_DEV_SENSOR);
    m_strRelayEntry = ComboText(IDC_DEV_RELAY);
    bool ok;
    // The page also receives the camera, sensor and relay choices. Without a page only the device
    // row is inserted, and the choices remain in the members.
    if (m_pPage) {
        ok = m_pPage->AssignNewDevice(row, m_nCameras, m_strName, m_strCameraEntry, m_strSensorEntry, m_strRelayEntry,
                                      m_nDeviceId, m_strLastError);
    } else {
        ok = catalog.InsertDevice(row, m_nCameras, m_nDeviceId);
        if (!ok) m_strLastError = catalog.LastError();
    }
    if (!ok) {
        ShowSaveError();
        return false;
    }
    // Runs after the device is stored, and its outcome does not change the result, so it cannot
    // undo the save.
    if (ZyvModelVendorCode(static_cast<int>(m_nModelId)) == 14)
        CheckActiStreamingMethod(connection, static_cast<WORD>(m_nPort), m_strUser, m_strPassword);
    return true;
}

// ---- the edit dialog --------------------------------------------------------------

CEditDeviceDlg::CEditDeviceDlg(CWnd* parent) : CAddDeviceDlg(parent) { m_bEditForm = true; }

// Call before the dialog is shown, because OnInitDialog reads the row and the channel's inputs.
// The row read here is also what Save compares against. m_nChannel, which Save needs for its
// conflict search, is not set by this method.
void CEditDeviceDlg::SetDevice(CDeviceAssignDlg* page, const DEVICE_ROW_INFO& row, LONG camera, LONG sensor,
                               LONG relay) {
    m_pPage = page;
    m_row = row;
    m_nChannelCamera = camera;
    m_nChannelSensor = sensor;
    m_nChannelRelay = relay;
}

// Records that the user picked another entry. The preselection made while the lists are filled
// goes through SetCurSel, which sends no notification and so leaves these flags alone.
void CEditDeviceDlg::OnCameraChange() { m_bCameraChanged = true; }
void CEditDeviceDlg::OnSensorChange() { m_bSensorChanged = true; }
void CEditDeviceDlg::OnRelayChange() { m_bRelayChanged = true; }

// Differs from the add form in that it leaves out ApplyDefaultPorts, which would replace the
// stored ports, and preselects the stored format and channel inputs.
void CEditDeviceDlg::ModelChangeSequence() {
    FillVideoFormats(m_row.VideoFormat);
    FillFirmwareAndCounts();
    FillChannelLists(m_nChannelCamera, m_nChannelSensor, m_nChannelRelay);
    FillConnectionTypes();
    // FillConnectionTypes has just enabled the format list, so it can only be locked after that
    // call.
    EnableItem(this, IDC_DEV_VIDEO, false);
    SelectConnectionType(0);
}

BOOL CEditDeviceDlg::OnInitDialog() {
    // Calls CDialog directly and skips the add form's version, which would load the other model
    // list and fill in defaults for a new device.
    CDialog::OnInitDialog();
    SetWindowText(Str(IDS_DEV_EDIT_CAPTION));
    SetFonts();
    static_cast<CEdit*>(GetDlgItem(IDC_DEV_CONFIRM))->LimitText(30);
    for (UINT id : {IDC_DEV_VENDOR, IDC_DEV_VENDOR_LABEL, IDC_DEV_MODEL, IDC_DEV_MODEL_LABEL})
        EnableItem(this, id, false);
    SetDlgItemText(IDC_DEV_CONN_TEXT, DefaultDynamicDnsHost());
    EnableItem(this, IDC_DEV_CONN_TEXT, false);
    SetDlgItemText(IDC_DEV_MAC_LABEL, Str(IDS_DEV_MAC_ADDRESS));
    SetDlgItemText(IDC_DEV_NAME, m_row.Name);
    SetDlgItemText(IDC_DEV_DESCRIPTION, m_row.Description);
    // The model list of every kind, the vendor by the edit table.
    Combo(this, IDC_DEV_VENDOR)->ResetContent();
    Combo(this, IDC_DEV_MODEL)->ResetContent();
    CDeviceCatalog(SetupDb()).LoadModels(true, m_arrModels, m_arrVendors);
    CString vendor, model;
    for (const DEVICE_MODEL_ENTRY& e : m_arrModels)
        if (e.ModelID == m_row.DeviceModelID) vendor = e.Vendor, model = e.Model;
    bool known = false;
    for (const CString& v : m_arrVendors) known = known || v == vendor;
    // A device of a vendor outside the list still shows its own model.
    if (!vendor.IsEmpty() && !known) m_arrVendors.push_back(vendor);
    for (const CString& v : m_arrVendors) Combo(this, IDC_DEV_VENDOR)->AddString(v);
    // The list is sorted, so the position must be searched for and cannot be taken from
    // m_arrVendors.
    const int at = Combo(this, IDC_DEV_VENDOR)->FindStringExact(-1, vendor);
    Combo(this, IDC_DEV_VENDOR)->SetCurSel(at >= 0 ? at : 0);
    OnVendorChange();
    const int m = Combo(this, IDC_DEV_MODEL)->FindStringExact(-1, model);
    // OnVendorChange has already run the sequence for the vendor's first model. It is repeated
    // only if the stored model is another one, so that the firmware and connection lists searched
    // below belong to the right model.
    if (m >= 0 && m != Combo(this, IDC_DEV_MODEL)->GetCurSel()) {
        Combo(this, IDC_DEV_MODEL)->SetCurSel(m);
        ModelChangeSequence();
    }
    // A stored version that the catalog no longer lists leaves the first entry selected, and
    // saving would then store that one.
    const int fw = Combo(this, IDC_DEV_FIRMWARE)->FindStringExact(-1, m_row.FirmwareVersion);
    if (fw >= 0) Combo(this, IDC_DEV_FIRMWARE)->SetCurSel(fw);
    SetDlgItemText(IDC_DEV_MAC, m_row.SerialNumber);
    const int type = Combo(this, IDC_DEV_CONN_TYPE)->FindStringExact(-1, m_row.ConnectionType);
    // Must come before the stored address is written, because it replaces the connection text with
    // the type's default. A type that the model does not offer falls back to the first in the
    // list.
    SelectConnectionType(type >= 0 ? type : 0);
    const CString t = ComboText(IDC_DEV_CONN_TYPE);
    if (t == kConnStaticIp) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Each part is checked before it is narrowed to a BYTE, where 300 would silently become
        // 44. A text that does not parse leaves the address blank, and OK then asks for one.
        if (std::sscanf(m_row.Connection, "%u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 && c < 256 &&
            d < 256)
            m_address.SetAddress(static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c),
                                 static_cast<BYTE>(d));
    } else {
        SetDlgItemText(IDC_DEV_CONN_TEXT, m_row.Connection);
    }
    // Name, description, MAC and connection text were set directly in the controls. Reading them
    // into the members here keeps the UpdateData(FALSE) below from blanking them.
    UpdateData(TRUE);
    const int code = ZyvModelVendorCode(static_cast<int>(m_row.DeviceModelID));
    // The reverse of what CheckEntries does: the user ID comes back from SerialNumber into the
    // port field.
    if (t == kConnDynamicDdns) {
        m_nPort = 0;
        m_strPortText = m_row.SerialNumber;
    } else {
        m_nPort = m_row.Port;
        m_strPortText.Format("%d", static_cast<int>(m_row.Port));
    }
    m_strUser = m_row.UserName;
    m_strPassword = m_strConfirm = m_row.Password;
    m_nPort2 = 0;
    m_bTwoPort = IsTwoPortVendor(code);
    // Replaces the single-port text set above. Ports 8000 and 8001 are shown as "8000, 8001".
    if (m_bTwoPort) {
        m_nPort = m_row.Port;
        m_nPort2 = m_row.Port2;
        m_strPortText.Format("%d, %d", static_cast<int>(m_nPort), static_cast<int>(m_nPort2));
    }
    UpdateData(FALSE);
    // A read-only field still receives focus, so OnPortFocus keeps working and opens the port box,
    // while direct typing is blocked.
    if (m_bTwoPort) static_cast<CEdit*>(GetDlgItem(IDC_DEV_PORT))->SetReadOnly(TRUE);
    m_nModelId = m_row.DeviceModelID;
    // For this kind the connection type, IP address and port are shown but locked. Disabled
    // controls still return their contents, so CheckEntries and Save read them as usual.
    if (ZyvModelKind(static_cast<int>(m_row.DeviceModelID)) == 1)
        for (UINT id : {IDC_DEV_CONN_LABEL, IDC_DEV_ADDRESS, IDC_DEV_CONN_TYPE_LABEL, IDC_DEV_CONN_TYPE,
                        IDC_DEV_PORT_LABEL, IDC_DEV_PORT})
            EnableItem(this, id, false);
    return TRUE;
}

bool CEditDeviceDlg::Save(const CString& connection) {
    m_strLastError.Empty();
    const DEVICE_MODEL_ENTRY* e = SelectedModel();
    if (!e) return true;  // nothing to update
    const LONG model = e->ModelID;
    const int code = ZyvModelVendorCode(static_cast<int>(model));
    CDeviceCatalog catalog(SetupDb());
    // A recorder's channel may not take a camera, input or output another
    // channel of the same device already maps.
    if (ZyvModelKind(static_cast<int>(model)) == 1) {
        // The camera list has no None entry, so index 0 is camera 1 and needs the + 1. In the
        // other two lists None is index 0 and the index already is the number. An empty list gives
        // CB_ERR, which is -1 and is passed over by the tests for > 0.
        const LONG camera = Combo(this, IDC_DEV_CAMERA)->GetCurSel() + 1;
        const LONG sensor = Combo(this, IDC_DEV_SENSOR)->GetCurSel();
        const LONG relay = Combo(this, IDC_DEV_RELAY)->GetCurSel();
        UINT conflict = 0;
        // A choice equal to the channel's own is not looked up, so a form saved without changes
        // here cannot conflict. One conflict is reported at a time, the camera first, and nothing
        // has been written yet.
        if (camera != m_nChannelCamera && catalog.IsCameraMappedElsewhere(m_row.DeviceID, camera, m_nChannel))
            conflict = IDS_DEV_CAMERA_IN_USE;
        else if (sensor > 0 && sensor != m_nChannelSensor &&
                 catalog.IsSensorMappedElsewhere(m_row.DeviceID, sensor, m_nChannel))
            conflict = IDS_DEV_SENSOR_IN_USE;
        else if (relay > 0 && relay != m_nChannelRelay &&
                 catalog.IsRelayMappedElsewhere(m_row.DeviceID, relay, m_nChannel))
            conflict = IDS_DEV_RELAY_IN_USE;
        if (conflict) {
            ::MessageBox(GetSafeHwnd(), Str(conflict), Title(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    LONG firmwareId = -1;
    const CString version = ComboText(IDC_DEV_FIRMWARE);
    for (const auto& [id, v] : catalog.Firmwares(model))
        if (v == version && firmwareId < 0) firmwareId = id;
    if (firmwareId < 0) {
        m_strLastError = "The model has no firmware of that version in the NVR's catalog.";
        ShowSaveError();
        return false;
    }
    // Start from the row read, so what the form does not show is kept.
    m_edited = m_row;
    Copy(m_edited.Name, m_strName);
    Copy(m_edited.Description, m_strDescription);
    m_edited.DeviceModelID = model;
    Copy(m_edited.ModelName, e->CatalogName);
    m_edited.DeviceFirmwareID = firmwareId;
    Copy(m_edited.FirmwareVersion, version);
    m_edited.NumberOfCameras = m_nCameras;
    Copy(m_edited.SerialNumber, m_strMac);
    Copy(m_edited.ConnectionType, ComboText(IDC_DEV_CONN_TYPE));
    Copy(m_edited.Connection, connection);
    m_edited.Port = m_nPort;
    // An empty format list shows nothing to change: the stored value stays.
    m_edited.VideoFormat = SelectedVideoValue(m_row.VideoFormat);
    Copy(m_edited.UserName, m_strUser);
    Copy(m_edited.Password, m_strPassword);
    // OnInitDialog sets m_nPort2 to 0 for other vendors, so copying it for them would erase a
    // stored Port2.
    if (IsTwoPortVendor(code)) m_edited.Port2 = m_nPort2;
    auto same = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
    const DEVICE_ROW_INFO& r = m_row;
    const DEVICE_ROW_INFO& n = m_edited;
    // Decides whether others must be told, not whether to save. The description is not compared,
    // so an edit of that alone is stored without a notice. The model and firmware texts need no
    // comparison because their ids are compared. The device and NVR ids match, since m_edited
    // began as a copy of m_row.
    const bool changed = n.DeviceID == r.DeviceID && n.NVRID == r.NVRID &&
                         (!same(n.Name, r.Name) || n.DeviceModelID != r.DeviceModelID ||
                          n.DeviceFirmwareID != r.DeviceFirmwareID || n.NumberOfCameras != r.NumberOfCameras ||
                          !same(n.SerialNumber, r.SerialNumber) || !same(n.ConnectionType, r.ConnectionType) ||
                          !same(n.Connection, r.Connection) || n.Port != r.Port || n.Port2 != r.Port2 ||
                          n.Port3 != r.Port3 || n.Port4 != r.Port4 || n.Port5 != r.Port5 ||
                          n.VideoFormat != r.VideoFormat || !same(n.UserName, r.UserName) ||
                          !same(n.Password, r.Password));
    // A device that belongs to another NVR is saved but not announced.
    m_bNotified = changed && r.NVRID == _NVRInfo.NVRID;
    m_strCameraEntry = ComboText(IDC_DEV_CAMERA);
    m_strSensorEntry = ComboText(IDC_DEV_SENSOR);
    m_strRelayEntry = ComboText(IDC_DEV_RELAY);
    bool ok;
    if (m_pPage) {
        // The page is handed the whole dialog, so m_edited, m_bNotified and the three entry texts
        // must be filled in before this call.
        ok = m_pPage->SaveEditedDevice(*this, m_strLastError);
    } else {
        ok = catalog.UpdateDevice(m_edited);
        if (!ok) m_strLastError = catalog.LastError();
        // With no page attached the notice is sent from here, and only once the row has been
        // updated.
        if (ok && m_bNotified) SendSetupNotices({{kNoticeDeviceChanged, static_cast<DWORD>(code),
                                                  static_cast<DWORD>(m_edited.DeviceID)}});
    }
    if (!ok) {
        // Taken back so that a caller does not read a failed save as an announced change.
        m_bNotified = false;
        ShowSaveError();
        return false;
    }
    m_nDeviceId = m_row.DeviceID;
    // Stricter than in the add form: it runs only if a compared field changed on a device of this
    // NVR.
    if (m_bNotified && code == 14)
        CheckActiStreamingMethod(connection, static_cast<WORD>(m_nPort), m_strUser, m_strPassword);
    return true;
}

// ---- the quick add dialog ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CNewAddDeviceDlg, CDialog)
ON_EN_SETFOCUS(IDC_DEV_PORT, OnPortFocus)
END_MESSAGE_MAP()

CNewAddDeviceDlg::CNewAddDeviceDlg(CWnd* parent) : CDialog(IDD_QUICK_ADD_DEVICE, parent) {
    RegisterDeviceDialogResources();
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_PROGRAM) : nullptr;
    MakeFonts(m_font, m_bold);
}

CNewAddDeviceDlg::~CNewAddDeviceDlg() = default;

// Call before the dialog is shown, because OnInitDialog takes the label, address and port from
// m_device. The unnamed last argument is ignored.
void CNewAddDeviceDlg::SetDiscoveredDevice(CDeviceAssignDlg* page, const DISCOVERED_DEVICE_INFO& device, LONG) {
    m_pPage = page;
    m_device = device;
}

// Moves the port text alone, unlike the add form, which exchanges all its texts; OnOK reads the
// other controls directly.
void CNewAddDeviceDlg::PortsFromControls() { GetDlgItemText(IDC_DEV_PORT, m_strPortText); }
void CNewAddDeviceDlg::PortsToControls() { SetDlgItemText(IDC_DEV_PORT, m_strPortText); }

CRect CNewAddDeviceDlg::PortFieldScreenRect() {
    CRect r;
    if (CWnd* w = GetDlgItem(IDC_DEV_PORT)) w->GetWindowRect(&r);
    return r;
}

CString CNewAddDeviceDlg::ComboText(UINT id) const { return ComboSelText(this, id); }

BOOL CNewAddDeviceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(Str(IDS_DEV_ADD_CAPTION));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    for (UINT id : {IDC_DEV_NAME_LABEL, IDC_DEV_CONN_LABEL, IDC_DEV_PORT_LABEL, IDC_DEV_USER_LABEL,
                    IDC_DEV_PASSWORD_LABEL, IDC_QUICK_VIDEO_LABEL, IDC_DEV_CAMERAS_LABEL})
        SetItemFont(this, id, m_bold);
    EnableItem(this, IDC_DEV_CONN_LABEL, false);
    for (UINT id : {IDC_DEV_NAME, IDC_DEV_USER, IDC_DEV_PASSWORD})
        static_cast<CEdit*>(GetDlgItem(static_cast<int>(id)))->LimitText(30);
    SetDlgItemText(IDC_DEV_NAME, m_device.Label);
    unsigned a = 0, b = 0, c = 0, d = 0;
    auto* address = static_cast<CIPAddressCtrl*>(GetDlgItem(IDC_DEV_ADDRESS));
    if (std::sscanf(m_device.Address, "%u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 && c < 256 &&
        d < 256)
        address->SetAddress(static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c), static_cast<BYTE>(d));
    // The address is for display only. OnOK stores m_device.Address and does not read this
    // control.
    address->EnableWindow(FALSE);
    CDeviceCatalog catalog(SetupDb());
    // The label doubles as the model name to look up. A negative id means an unknown model: the
    // vendor code becomes 0 and the form still opens, but OnOK refuses to store the device.
    m_nModelId = catalog.ModelIdByName(m_device.Label);
    m_nVendorCode = m_nModelId >= 0 ? ZyvModelVendorCode(static_cast<int>(m_nModelId)) : 0;
    CComboBox* formats = Combo(this, IDC_QUICK_VIDEO);
    formats->ResetContent();
    m_formats.clear();
    if (ListsVideoFormats(m_nVendorCode)) {
        EnableItem(this, IDC_QUICK_VIDEO_LABEL, true);
        EnableItem(this, IDC_QUICK_VIDEO, true);
        if (m_nModelId > 0) {
            int at = 0;
            for (const auto& f : catalog.VideoFormats(m_nModelId)) {
                // Only codes 6 and 13 get a list to choose from. For another code the first format
                // met disables the field and ends the loop, so m_formats stays empty and OnOK
                // stores format 0.
                if (m_nVendorCode == 6 || m_nVendorCode == 13) {
                    formats->InsertString(at++, f.first);
                    // Kept beside the list so that OnOK can turn the chosen name back into its
                    // value without asking the catalog again.
                    m_formats.push_back(f);
                } else {
                    EnableItem(this, IDC_QUICK_VIDEO_LABEL, false);
                    EnableItem(this, IDC_QUICK_VIDEO, false);
                    break;
                }
            }
        }
        formats->SetCurSel(0);
    } else {
        EnableItem(this, IDC_QUICK_VIDEO_LABEL, false);
        EnableItem(this, IDC_QUICK_VIDEO, false);
    }
    catalog.ModelCounts(m_nModelId, m_nCameras, m_nSensors, m_nRelays);
    // IDC_DEV_DESCRIPTION is the camera list here. The three 1s preselect Camera 1 and, where the
    // model has inputs and outputs, the first of each in place of None.
    FillEntries(this, IDC_DEV_DESCRIPTION, IDC_DEV_SENSOR, IDC_DEV_RELAY, m_nCameras, m_nSensors, m_nRelays, 1, 1, 1);
    // Needs the vendor code found above. The numbers and the text are taken together, since for
    // two-port vendors OnOK stores the numbers and tests the text only for a blank.
    const QuickAddProposal p = QuickAddDefaults(m_nVendorCode, m_device.Port);
    m_nPort = p.port;
    m_nPort2 = p.port2;
    m_bTwoPort = p.twoPort;
    m_strPortText = p.portText;
    SetDlgItemText(IDC_DEV_PORT, p.portText);
    SetDlgItemText(IDC_DEV_USER, p.user);
    SetDlgItemText(IDC_DEV_PASSWORD, p.password);
    return TRUE;
}

void CNewAddDeviceDlg::OnPortFocus() {
    if (!m_bTwoPort) return;
    if (CWnd* user = GetDlgItem(IDC_DEV_USER)) user->SetFocus();
    m_nModelId = CDeviceCatalog(SetupDb()).ModelIdByName(m_device.Label);
    CDialogAddPort2 box(this);
    box.SetPortOwner(this, m_nVendorCode, 1);
    box.DoModal();
    // Text typed here would not reach m_nPort and m_nPort2, which are what a two-port device is
    // saved with, so typing is blocked after the box has been used.
    static_cast<CEdit*>(GetDlgItem(IDC_DEV_PORT))->SetReadOnly(TRUE);
}

void CNewAddDeviceDlg::Refuse(UINT stringId, UINT fieldId, bool empty) {
    ::MessageBox(GetSafeHwnd(), Str(stringId), Title(), MB_OK | MB_ICONEXCLAMATION);
    if (empty) SetDlgItemText(static_cast<int>(fieldId), "");
    if (CWnd* w = GetDlgItem(static_cast<int>(fieldId))) w->SetFocus();
}

// Unlike the add form, checking and storing happen in one pass and there is no password
// confirmation. Each refusal returns early and leaves the dialog open.
void CNewAddDeviceDlg::OnOK() {
    CString name, user, password;
    GetDlgItemText(IDC_DEV_NAME, name);
    GetDlgItemText(IDC_DEV_PORT, m_strPortText);
    GetDlgItemText(IDC_DEV_USER, user);
    GetDlgItemText(IDC_DEV_PASSWORD, password);
    CDeviceCatalog catalog(SetupDb());
    if (name.IsEmpty()) return Refuse(IDS_DEV_ENTER_NAME, IDC_DEV_NAME, true);
    if (catalog.IsDeviceNameUsed(name)) return Refuse(IDS_DEV_NAME_IN_USE, IDC_DEV_NAME, false);
    m_nModelId = catalog.ModelIdByName(m_device.Label);
    // The empty vector has its type spelled out so that both branches of the conditional agree. An
    // unknown model thus skips the query and falls into the same refusal as a model without
    // firmware.
    const auto firmwares = m_nModelId >= 0 ? catalog.Firmwares(m_nModelId) : std::vector<std::pair<LONG, CString>>{};
    if (m_nModelId < 0 || firmwares.empty()) {
        m_strLastError = "The NVR's catalog does not know this model or its firmware.";
        ::MessageBox(GetSafeHwnd(), m_strLastError, Title(), MB_OK | MB_ICONERROR);
        return;
    }
    m_nVendorCode = ZyvModelVendorCode(static_cast<int>(m_nModelId));
    // Stays 0 if no format is selected, whereas the add form stores -1 in that case.
    LONG format = 0;
    const CString formatName = ComboText(IDC_QUICK_VIDEO);
    for (const auto& [n, v] : m_formats)
        if (n == formatName && !formatName.IsEmpty()) {
            format = v;
            break;
        }
    if (IsTwoPortVendor(m_nVendorCode)) {
        if (m_strPortText.IsEmpty()) return Refuse(IDS_DEVICE_ENTER_PORT, IDC_DEV_PORT, true);
    } else {
        LONG value = 0;
        const UINT problem = CheckSinglePort(m_strPortText, false, value);
        if (problem) return Refuse(problem, IDC_DEV_PORT, m_strPortText.IsEmpty());
        m_nPort = value;
    }
    if (user.IsEmpty()) return Refuse(IDS_DEV_ENTER_USER, IDC_DEV_USER, true);
    if (password.IsEmpty()) return Refuse(IDS_DEV_ENTER_PASSWORD, IDC_DEV_PASSWORD, true);
    DEVICE_ROW_INFO row{};
    row.NVRID = _NVRInfo.NVRID > 0 ? _NVRInfo.NVRID : 1;
    Copy(row.Name, name);
    row.DeviceModelID = m_nModelId;
    Copy(row.ModelName, m_device.Label);
    // The form offers no firmware choice, so the first one in the catalog's list is used. The
    // check above guarantees that the list has one.
    row.DeviceFirmwareID = firmwares.front().first;
    // The type is not a choice here: discovery supplies an IP address, and that is stored as the
    // connection.
    Copy(row.ConnectionType, kConnStaticIp);
    Copy(row.Connection, m_device.Address);
    row.Port = m_nPort;
    row.VideoFormat = format;
    Copy(row.UserName, user);
    Copy(row.Password, password);
    row.Port2 = m_nPort2;
    m_strCameraEntry = ComboText(IDC_DEV_DESCRIPTION);
    m_strSensorEntry = ComboText(IDC_DEV_SENSOR);
    m_strRelayEntry = ComboText(IDC_DEV_RELAY);
    bool ok;
    m_strLastError.Empty();
    // Same two routes as in the add form; a failure on either shows the error and leaves the
    // dialog open for another try.
    if (m_pPage) {
        ok = m_pPage->AssignNewDevice(row, m_nCameras, name, m_strCameraEntry, m_strSensorEntry, m_strRelayEntry,
                                      m_nDeviceId, m_strLastError);
    } else {
        ok = catalog.InsertDevice(row, m_nCameras, m_nDeviceId);
        if (!ok) m_strLastError = catalog.LastError();
    }
    if (!ok) {
        ::MessageBox(GetSafeHwnd(), m_strLastError.IsEmpty() ? CString("The device could not be saved.") : m_strLastError,
                     Title(), MB_OK | MB_ICONERROR);
        return;
    }
    if (m_nVendorCode == 14) CheckActiStreamingMethod(m_device.Address, static_cast<WORD>(m_nPort), user, password);
    EndDialog(IDOK);
}
