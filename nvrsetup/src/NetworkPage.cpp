/*
 * Runs the network settings page: it shows row 1 of the NVR table together with the machine's
 * current IP address and lets the user change five ports. OnInitDialog fills the fields, a
 * one-second timer follows the address, and the marks set by CheckAddress and OnPortChanged decide
 * whether Apply does anything. Apply checks the fields, writes the row through SaveNvrRow, then
 * updates the shared _NVRInfo and tells the main frame. The helpers at the top start or restart
 * separate programs, such as the web control and the DDNS tool.
 */
#include <quorlan/NetworkPage.h>

#include <quorlan/Drives.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/Texts.h>

#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>
#include <win/files.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/thread.h>

#include <cstdlib>
#include <string>

const char kDdnsFolderValue[] = "DdnsFolder";
const char kDesktopToolsKey[] = "SOFTWARE\\Zyvora Technologies\\Talvora NVR+\\DesktopTools";

namespace {

using namespace zyv::res;

constexpr char kDefaultDdnsFolder[] = "C:\\Program Files\\DynDNS Updater\\";
constexpr char kSqlPortKey[] = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\SQLEXPRESS\\MSSQLServer\\SuperSocketNetLib\\Tcp";
constexpr UINT_PTR kAddressTimer = 1;
// The editable fields in the order they are checked, with their marks.
constexpr UINT kPortFields[5] = {IDC_NET_CONTROL_PORT, IDC_NET_PLAYER_PORT, IDC_NET_VIDEO_PORT, IDC_NET_AUDIO_PORT,
                                 IDC_NET_HTTP_PORT};
// True while OnInitDialog writes the fields. SetDlgItemText on an edit control raises EN_CHANGE
// before it returns, so without this flag the first fill would count as a user edit.
thread_local bool t_filling = false;

// Null as long as there is no application object; SaveNvrRow tests for that before using the
// pointer.
CADODataBase* SetupDb() { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

// Ends a program by name, pauses, and starts it from a folder with its arguments.
bool RestartFrom(const char* processName, CString folder, const char* file, std::vector<std::string> args,
                 bool hidden) {
    // The path is made by plain joining, so a missing separator is added first: folder "C:\Tools"
    // and file "a.exe" give "C:\Tools\a.exe". An empty folder stays empty and leaves the bare file
    // name as the path.
    if (!folder.IsEmpty() && folder.Right(1) != "\\" && folder.Right(1) != "/") folder += "\\";
    const int ended = TerminateProcessByName(processName);
    if (ended == 0 || ended == 2) Sleep(HelperRestartPause());
    // This changes the directory of the whole process, not just of the new program, so relative
    // paths used later resolve against this folder.
    SetCurrentDirectoryA(folder);
    zyv::ProcessStart start;
    start.path = (folder + file).GetString();
    start.args = std::move(args);
    start.currentDir = folder.GetString();
    start.showWindow = hidden ? SW_HIDE : -1;
    HANDLE h = zyv::StartProcess(start);
    if (!h) return false;
    // Closing the handle does not end the program. True means that it was started, not that it is
    // ready.
    CloseHandle(h);
    return true;
}

}  // namespace

// Hands the page's texts and dialog template to the resource layer once per run. The source is
// static because Register gets its address, and the done flag keeps later page constructions from
// adding it again.
void RegisterNetworkPageResources() {
    static const Source source = {
        {{IDS_ENTER_PORT, "Please enter a port number."},
         {IDS_PORT_RANGE, "Please enter a port number(0 ~ 32767)."},
         {IDS_ENTER_PLAYER_PORT, "Please enter a player port number."},
         {IDS_PLAYER_PORT_RANGE, "Please enter a player port number(0 ~ 32767)."},
         {IDS_PORT_IN_USE, "Two or more of the same port is in use."}},
        {{IDD_NVR_INFO,
          "Network",
          WS_CHILD | WS_CAPTION,
          0,
          0,
          360,
          230,
          "MS Shell Dlg",
          8,
          {LText("Model:", IDC_STATIC, 12, 12, 90, 10),
           EditText(IDC_NET_MODEL, 110, 10, 150, 12, ES_READONLY | ES_AUTOHSCROLL),
           LText("Software Version:", IDC_STATIC, 12, 28, 90, 10),
           EditText(IDC_NET_VERSION, 110, 26, 150, 12, ES_READONLY | ES_AUTOHSCROLL),
           LText("IP Address:", IDC_STATIC, 12, 44, 90, 10),
           EditText(IDC_NET_ADDRESS, 110, 42, 150, 12, ES_READONLY | ES_AUTOHSCROLL),
           PushButton("IP Setting", IDC_NET_IP_SETTING, 266, 42, 70, 13),
           LText("Control Port:", IDC_STATIC, 12, 68, 90, 10), EditText(IDC_NET_CONTROL_PORT, 110, 66, 60, 12),
           LText("Player Port:", IDC_STATIC, 12, 84, 90, 10), EditText(IDC_NET_PLAYER_PORT, 110, 82, 60, 12),
           LText("Config Port:", IDC_STATIC, 12, 100, 90, 10),
           EditText(IDC_NET_CONFIG_PORT, 110, 98, 60, 12, WS_DISABLED),
           LText("Video Stream Port:", IDC_STATIC, 12, 116, 90, 10), EditText(IDC_NET_VIDEO_PORT, 110, 114, 60, 12),
           LText("Audio Stream Port:", IDC_STATIC, 12, 132, 90, 10), EditText(IDC_NET_AUDIO_PORT, 110, 130, 60, 12),
           LText("HTTP Port:", IDC_STATIC, 12, 148, 90, 10), EditText(IDC_NET_HTTP_PORT, 110, 146, 60, 12),
           PushButton("DDNS Setting", IDC_NET_DDNS_SETTING, 266, 146, 70, 13),
           DefPushButton("Apply", IDOK, 286, 206, 50, 14)}}}};
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

// Looks up the command line stored under the item's name, splits it, and starts the first part
// with the rest as arguments. A non-null result is an open process handle that the caller has to
// close, as OpenControlPanelItem does.
HANDLE StartControlPanelItem(const char* item) {
    const CString line = ReadMachineText(kDesktopToolsKey, item);
    if (line.IsEmpty()) return nullptr;  // no tool stands for it: nothing opens, as the shell fails
    std::vector<std::string> argv = zyv::SplitCommandLine(line.GetString());
    // The two uses of argv below need at least one part, so an empty split has to stop here.
    if (argv.empty()) return nullptr;
    zyv::ProcessStart start;
    start.path = argv[0];
    start.args.assign(argv.begin() + 1, argv.end());
    return zyv::StartProcess(start);
}

bool OpenControlPanelItem(const char* item) {
    HANDLE h = StartControlPanelItem(item);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

CString ReadSqlServerPort() { return ReadMachineText(kSqlPortKey, "TcpPort"); }

// Returns 0 and sets *value for a good port; otherwise it returns the string id of the warning to
// show and leaves *value alone. Both ends count as good, so "0" and "32767" pass and "32768" does
// not.
UINT CheckPortText(const CString& text, bool playerPort, LONG* value) {
    if (text.IsEmpty()) return playerPort ? IDS_ENTER_PLAYER_PORT : IDS_ENTER_PORT;
    // The length test also keeps std::atol within range, as five digits reach 99999 at most. It
    // counts leading zeros: "00080" is read as 80, while "000080" is refused.
    if (!IsDigitString(text) || text.GetLength() > 5 || std::atol(text) > 32767)
        return playerPort ? IDS_PLAYER_PORT_RANGE : IDS_PORT_RANGE;
    *value = static_cast<LONG>(std::atol(text));
    return 0;
}

// The port reaches the program as its command-line argument, so a running copy has to be ended and
// started again to receive a new one.
bool RestartWebControl(const CString& httpPort) {
    return RestartFrom("Cressomir.exe", theInstallFolder, "Cressomir.exe", {httpPort.GetString()}, true);
}

// ---- the page ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNVRInforDlg, CPropertyPage)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_CONTROL_RANGE(EN_CHANGE, IDC_NET_CONTROL_PORT, IDC_NET_AUDIO_PORT, OnPortChanged)
ON_BN_CLICKED(IDC_NET_IP_SETTING, OnIpSetting)
ON_BN_CLICKED(IDC_NET_DDNS_SETTING, OnDdnsSetting)
ON_BN_CLICKED(IDOK, OnApplyButton)
END_MESSAGE_MAP()

CNVRInforDlg::CNVRInforDlg() : CPropertyPage(IDD_NVR_INFO) { RegisterNetworkPageResources(); }

// Reads into a local row first, so a failed load leaves m_info as it was.
bool CNVRInforDlg::LoadNvrRow(LONG id) {
    tagNVRInfo row{};
    if (!::LoadNvrRow(SetupDb(), id, row, true)) return false;
    m_info = row;
    return true;
}

// Writes the whole of m_info, not just the fields shown on the page. It updates an existing row
// and does not insert one: an id without a row gives false with no message, while a failed
// statement also shows the database error.
bool CNVRInforDlg::SaveNvrRow(LONG id) {
    CADODataBase* db = SetupDb();
    if (!db) return false;
    const tagNVRInfo& n = m_info;
    using zyv::db::BoundValue;
    // Values bind to the question marks by position: 20 here, then five locations, four notes and
    // the id for the WHERE clause, 30 in all. A new column has to go to the same place in both
    // lists.
    std::vector<BoundValue> v = {
        BoundValue::OfText(n.Name),          BoundValue::OfText(n.Description),  BoundValue::OfInt(n.NVRModelID),
        BoundValue::OfInt(n.NVRSoftwareID),  BoundValue::OfText(n.SerialNumber), BoundValue::OfText(n.ConnectionType),
        BoundValue::OfText(n.Connection),    BoundValue::OfInt(n.Port),          BoundValue::OfInt(n.Port2),
        BoundValue::OfInt(n.Port3),          BoundValue::OfInt(n.Port4),         BoundValue::OfInt(n.Port5),
        BoundValue::OfText(n.UserName),      BoundValue::OfText(n.Password),
        BoundValue::OfText(n.RegistrationServerConnection),                      BoundValue::OfInt(n.RegistrationServerPort),
        BoundValue::OfText(n.RegistrationServerUserName),
        BoundValue::OfText(n.RegistrationServerPassword),                        BoundValue::OfText(n.AdministratorOfNVR),
        BoundValue::OfText(n.ContactPhoneNumber)};
    for (const auto& l : n.Location) v.push_back(BoundValue::OfText(l));
    for (const auto& x : n.Notes) v.push_back(BoundValue::OfText(x));
    v.push_back(BoundValue::OfInt(id));
    if (db->Execute("UPDATE NVR SET Name = ?, Description = ?, NVRModelID = ?, NVRSoftwareID = ?, SerialNumber = ?, "
                    "ConnectionType = ?, Connection = ?, Port = ?, Port2 = ?, Port3 = ?, Port4 = ?, Port5 = ?, "
                    "UserName = ?, Password = ?, RegistrationServerConnection = ?, RegistrationServerPort = ?, "
                    "RegistrationServerUserName = ?, RegistrationServerPassword = ?, AdministratorOfNVR = ?, "
                    "ContactPhoneNumber = ?, Location1 = ?, Location2 = ?, Location3 = ?, Location4 = ?, "
                    "Location5 = ?, Notes1 = ?, Notes2 = ?, Notes3 = ?, Notes4 = ? WHERE NVRID = ?",
                    std::move(v)))
        return db->GetRecordsAffected() > 0;
    ShowDbError(db->GetLastErrorString());
    return false;
}

// The stored address is replaced in memory by the machine's current one. If the row cannot be
// loaded the page still opens, but m_bLoaded stays false and Apply then writes nothing to the
// table.
BOOL CNVRInforDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_bLoaded = LoadNvrRow(1);
    if (m_bLoaded) {
        const CString local = GetLocalIpAddress();
        if (!local.IsEmpty()) {
            // The comparison has to come before the copy, since afterwards both are equal. The
            // mark lets Apply save the new address even when no port was edited.
            if (local != m_info.Connection) m_bAddressChanged = true;
            zyv::Utf8CopyToField(m_info.Connection, local);
        }
    }
    t_filling = true;
    SetDlgItemText(IDC_NET_MODEL, theWindowTitle);
    SetDlgItemText(IDC_NET_VERSION, theProductInfo().version);
    SetDlgItemText(IDC_NET_ADDRESS, m_info.Connection);
    // The order must match kPortFields, because one index ties together the field, its number and
    // its mark in m_bEdited. Index 1 is the player port and index 4 the HTTP port.
    const LONG ports[5] = {m_info.Port, m_info.Port2, m_info.Port3, m_info.Port4, m_info.Port5};
    for (int i = 0; i < 5; ++i) {
        CString s;
        s.Format("%d", ports[i]);
        SetDlgItemText(kPortFields[i], s);
    }
    SetDlgItemText(IDC_NET_CONFIG_PORT, ReadSqlServerPort());
    if (CWnd* w = GetDlgItem(IDC_NET_CONFIG_PORT)) w->EnableWindow(FALSE);
    t_filling = false;
    m_nTimer = SetTimer(kAddressTimer, 1000);
    return TRUE;
}

void CNVRInforDlg::OnDestroy() {
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    CPropertyPage::OnDestroy();
}

void CNVRInforDlg::OnTimer(UINT_PTR id) {
    if (id == m_nTimer) CheckAddress();
    CPropertyPage::OnTimer(id);
}

// An empty result keeps the last known address on the page instead of blanking it.
void CNVRInforDlg::CheckAddress() {
    const CString local = GetLocalIpAddress();
    if (local.IsEmpty()) return;
    // A change is kept until Apply has saved it: a later tick with the same
    // address does not clear it.
    if (local != m_info.Connection) {
        m_bAddressChanged = true;
        zyv::Utf8CopyToField(m_info.Connection, local);
        SetDlgItemText(IDC_NET_ADDRESS, local);
    }
}

void CNVRInforDlg::OnPortChanged(UINT id) {
    if (t_filling) return;
    for (int i = 0; i < 5; ++i)
        if (kPortFields[i] == id) m_bEdited[i] = true;
}

// Returns true only if the row was written. False covers no change marks, a refused port, a
// missing row, a failed save, and edits that leave the same numbers.
bool CNVRInforDlg::Apply() {
    bool anyMark = m_bAddressChanged;
    for (bool e : m_bEdited) anyMark = anyMark || e;
    if (!anyMark) return false;
    LONG values[5] = {};
    for (int i = 0; i < 5; ++i) {
        CString text;
        GetDlgItemText(kPortFields[i], text);
        // The first bad field ends the check and gets the focus, so nothing is stored until all
        // five texts have passed.
        if (const UINT warning = CheckPortText(text, i == 1, &values[i])) {
            CString message;
            message.LoadString(warning);
            ::MessageBox(GetSafeHwnd(), message, theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
            if (CWnd* w = GetDlgItem(kPortFields[i])) GotoDlgCtrl(w);
            return false;
        }
    }
    // Numbers are compared rather than texts, so "80" and "080" clash. The focus goes to the
    // player port whichever pair it was.
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            if (values[i] == values[j]) {
                CString message;
                message.LoadString(IDS_PORT_IN_USE);
                ::MessageBox(GetSafeHwnd(), message, theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
                if (CWnd* w = GetDlgItem(IDC_NET_PLAYER_PORT)) GotoDlgCtrl(w);
                return false;
            }
    bool saved = false;
    // A mark tells that a field was touched, not that its number differs: typing 80 over 80 sets
    // the mark but needs no write.
    const bool same = values[0] == m_info.Port && values[1] == m_info.Port2 && values[2] == m_info.Port3 &&
                      values[3] == m_info.Port4 && values[4] == m_info.Port5;
    if (!same || m_bAddressChanged) {
        m_info.Port = values[0];
        m_info.Port2 = values[1];
        m_info.Port3 = values[2];
        m_info.Port4 = values[3];
        m_info.Port5 = values[4];
        CString address;
        GetDlgItemText(IDC_NET_ADDRESS, address);
        zyv::Utf8CopyToField(m_info.Connection, address);
        // Without the row nothing is written: the page then holds no row.
        if (m_bLoaded && SaveNvrRow(1)) {
            saved = true;
            m_bAddressChanged = false;
            // The shared copy changes after the save has succeeded and before the notice goes out,
            // so a receiver that reads _NVRInfo finds the new values.
            _NVRInfo.Port = m_info.Port;
            _NVRInfo.Port2 = m_info.Port2;
            _NVRInfo.Port3 = m_info.Port3;
            _NVRInfo.Port4 = m_info.Port4;
            _NVRInfo.Port5 = m_info.Port5;
            zyv::Utf8CopyToField(_NVRInfo.Connection, m_info.Connection);
            if (theMainFrame) theMainFrame->NotifySetupChanged(NVR_CHANGE_NETWORK, 0, 0);
        }
    }
    // The restart depends on the mark of the HTTP field and not on the result of the save.
    if (m_bEdited[4]) {
        CString http;
        GetDlgItemText(IDC_NET_HTTP_PORT, http);
        RestartWebControl(http);
        Sleep(HelperRestartPause());
    }
    CPropertyPage::OnOK();
    return saved;
}

void CNVRInforDlg::OnApplyButton() { Apply(); }

void CNVRInforDlg::OnIpSetting() { OpenControlPanelItem("ncpa.cpl"); }

void CNVRInforDlg::OnDdnsSetting() {
    const CString folder = ReadProductSetting(kDdnsFolderValue, kDefaultDdnsFolder);
    RestartFrom("DynUpConfig.exe", folder, "DynUpConfig.exe", {}, false);
}
