// The web-page launcher.
#include <devices/DialogHomepage.h>

#include "DbUse.h"
#include "DeviceInfoTable.h"
#include "DevicesUi.h"

#include <devices/SetupLaunch.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <shell/resource.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/shellapi.h>

namespace {

using namespace zyv::res;
using devices::LoadText;

const Source& Resources() {
    // Built on the first call and kept from then on, since Register is handed a pointer to it.
    static const Source s{
        {{IDS_HP_BAD_ADDRESS, "Адрес устройства не годится для веб-страницы: %s"}},
        {
            {IDD_HOMEPAGE,
             "Перейти на веб-странницу",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             330,
             245,
             "MS Sans Serif",
             8,
             {Control("", IDC_DM_DEVICES, "SysListView32",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 7, 7,
                      255, 192),
              DefPushButton("Веб-страница", IDC_HP_WEBPAGE, 269, 7, 54, 14),
              PushButton("Закрыть", IDOK, 269, 25, 54, 14)}},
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

}  // namespace

// Messages not listed here pass on to the map of CDialogDeviceTable.
BEGIN_MESSAGE_MAP(CDialogHomepage, CDialogDeviceTable)
ON_BN_CLICKED(IDC_HP_WEBPAGE, OnWebPage)
ON_MESSAGE(0x467, OnUpdateWebButton)
END_MESSAGE_MAP()

BOOL CDialogHomepage::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpTable();
    // Runs before the load, so the button already has a proper state if the method returns early.
    OnUpdateWebButton(0, 0);
    CDatabase* db = shell::SetupDb();
    shell::CDeviceInfoTable table;
    // Without a database or a loaded table the dialog still opens, with no devices set.
    if (!db || !table.Load(db)) return TRUE;
    // The cached group, devices and access rights decide which IDs appear; the table only supplies
    // the details for them.
    const std::vector<int> ids = devices::HomepageDeviceIds(
        _UserInfo.UserGroupID, _DeviceCache,
        {&_CameraAccess, &_SensorInputAccess, &_RelayOutputAccess, &_AudioInAccess, &_AudioOutAccess, &_PTZAccess},
        _HardDriveAccess);
    std::vector<tagDeviceInfo> devices;
    for (int id : ids) {
        if (!table.Has(id)) continue;  // no Device row: left out silently
        // Zeroed anew for each ID, so no field carries over from the device before. A failed Fill
        // drops that device and the loop goes on.
        tagDeviceInfo d{};
        if (table.Fill(id, d)) devices.push_back(d);
    }
    SetDevices(std::move(devices));
    return TRUE;
}

// SendMessage returns only after the handler has run, so the button matches the new selection at
// once.
void CDialogHomepage::OnSelectionChanged() { SendMessage(0x467); }

LRESULT CDialogHomepage::OnUpdateWebButton(WPARAM, LPARAM) {
    const tagDeviceInfo* d = Selected();
    // With nothing selected, d is null and the test stops there, which disables the button.
    if (CWnd* b = GetDlgItem(IDC_HP_WEBPAGE)) b->EnableWindow(d && devices::WebButtonEnabled(d->ModelID));
    return 0;
}

void CDialogHomepage::OnWebPage() {
    const tagDeviceInfo* d = Selected();
    // Repeats the button's own test, because d is dereferenced below.
    if (!d || !devices::WebButtonEnabled(d->ModelID)) return;
    const std::string url = devices::DeviceWebUrl(*d);
    // An empty result means no web address could be made from the device; the user is shown the
    // Connection text instead.
    if (url.empty()) {
        CString text;
        // Reads at most 256 characters, so a Connection without a terminator in that range still
        // ends there.
        text.Format(LoadText(IDS_HP_BAD_ADDRESS), std::string(d->Connection, strnlen(d->Connection, 256)).c_str());
        ::MessageBox(m_hWnd, text, LoadText(IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Set before the launch, so it holds the address even when no browser starts.
    m_strBaseUrl = url;
    OpenWebPage(url);
}

// Tries the system's handler for the address first, and the registered browser command only if
// that fails. If both fail, it returns without a message.
void CDialogHomepage::OpenWebPage(const std::string& url) {
    if (ShellExecuteSucceeded(ShellExecute(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) return;
    // The "http" class's browser, started with the address as one argument, never through a shell.
    char command[261] = {};
    if (ReadRegistryDefaultValue(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", command) != 0) return;
    const std::vector<std::string> parts = devices::BrowserCommand(command, url);
    if (parts.empty()) return;
    zyv::ProcessStart start;
    // The first part is the program and the rest are its arguments: three parts give one path and
    // two arguments.
    start.path = parts[0];
    start.args.assign(parts.begin() + 1, parts.end());
    start.showWindow = SW_SHOWNORMAL;
    // Closing the handle only gives up this reference to the process; the browser keeps running.
    if (HANDLE h = zyv::StartProcess(start)) CloseHandle(h);
}
