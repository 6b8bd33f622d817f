// The remote-setup launcher.
#include <devices/DialogDVRSetup.h>

#include "DbUse.h"
#include "DeviceInfoTable.h"
#include "DevicesUi.h"

#include <devices/SetupLaunch.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Helpers.h>
#include <videowall/WallHost.h>
#include <win/process.h>
#include <win/window.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace zyv::res;
using devices::LoadText;

// The tables live in a function-local static, so they are built on the first call. That matters
// because Registrar asks for them during static initialisation, when the order of other globals
// can't be relied on.
const Source& Resources() {
    static const Source s{
        {{IDS_DS_NO_TULVERIN, "Tulverin Program не найдена."}},
        {
            {IDD_DVR_SETUP,
             "Установки",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             400,
             240,
             "MS Sans Serif",
             8,
             {Control("", IDC_DS_FRAME, "Static", SS_BLACKFRAME, 7, 7, 386, 206),
              Control("", IDC_DM_DEVICES, "SysListView32",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 7, 7,
                      386, 206),
              DefPushButton("Настройка", IDC_DS_SETUP, 289, 219, 50, 14),
              PushButton("Закрыть", IDOK, 343, 219, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// Constructing the one global object registers the dialog before any window code runs. The
// registered address stays valid because the tables are static.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

// The top-level window of the title that the process owns, or none.
HWND FindProcessWindow(DWORD pid, const char* title) {
    // EnumWindows takes a plain callback, so the lambda can't capture. This struct carries the
    // query in and the result out through LPARAM.
    struct Search {
        DWORD pid;
        const char* title;
        HWND found;
    } search{pid, title, HWND{}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            // The buffer is zeroed, so a window whose text can't be read compares as an empty
            // title. A title longer than 255 bytes is compared by its truncated start.
            char text[256] = {};
            ::GetWindowText(w, text, sizeof text);
            // TRUE goes on with the enumeration and FALSE stops it, so the first window matching
            // both process and title wins.
            if (owner != s->pid || std::strcmp(text, s->title) != 0) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Sends WM_CLOSE to the windows of the title one at a time; a window that is
// still there after its WM_CLOSE ends the loop.
void CloseWindowsTitled(const char* title, bool once) {
    HWND last{};
    // With two windows of the title, the first pass closes one, the second finds the other and the
    // third finds none. The guard bounds the loop should windows of the title keep appearing.
    for (int guard = 0; guard < 256; ++guard) {
        HWND w = ::FindWindow(nullptr, title);
        if (!w || w == last) return;
        ::SendMessage(w, WM_CLOSE, 0, 0);
        if (once) return;
        last = w;
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogDVRSetup, CDialogDeviceTable)
ON_BN_CLICKED(IDC_DS_SETUP, OnSetup)
ON_MESSAGE(WM_DS_UPDATEBUTTON, OnUpdateSetupButton)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDialogDVRSetup::OnInitDialog() {
    // Calls CDialog directly, then builds the table itself. SetUpTable has to run before
    // SetDevices gives it rows. Without a database or a successful load the dialog still opens,
    // with an empty table.
    CDialog::OnInitDialog();
    SetUpTable();
    if (CWnd* frame = GetDlgItem(IDC_DS_FRAME)) frame->ShowWindow(SW_HIDE);
    OnUpdateSetupButton(0, 0);
    CDatabase* db = shell::SetupDb();
    shell::CDeviceInfoTable table;
    if (db && table.Load(db)) SetDevices(table.TakeResolved());
    return TRUE;
}

void CDialogDVRSetup::OnSelectionChanged() { SendMessage(WM_DS_UPDATEBUTTON); }

// The button needs both a selected row and a model and user name that SetupButtonEnabled accepts.
// The null test comes first because the second test reads the record.
LRESULT CDialogDVRSetup::OnUpdateSetupButton(WPARAM, LPARAM) {
    const tagDeviceInfo* d = Selected();
    if (CWnd* b = GetDlgItem(IDC_DS_SETUP)) b->EnableWindow(d && devices::SetupButtonEnabled(d->ModelID, d->UserName));
    return 0;
}

void CDialogDVRSetup::OnSetup() {
    const tagDeviceInfo* selected = Selected();
    if (!selected) return;
    // Works on a copy, because RunRuvoroSetup pumps messages while it waits and the pointer from
    // Selected() should not be relied on across that.
    const tagDeviceInfo d = *selected;
    switch (GetModelVendorCode(d.ModelID)) {
    case devices::kSetupVendorNvr: RunNvrSetup(d); break;
    case devices::kSetupVendorTulverin: RunNetDvrSetup(d); break;
    case devices::kSetupVendorRuvoro:
        // Held back while Kessimor runs.
        if (zyv::FindProcessesByName(devices::kKessimorExe).empty()) RunRuvoroSetup(d);
        break;
    default: break;
    }
}

void CDialogDVRSetup::RunNvrSetup(const tagDeviceInfo& d) {
    // A running instance is ended first, so the new one starts with this device's settings.
    zyv::EndProcessesByName(devices::kQuorlanExe);
    devices::QuorlanStart q = devices::PlanQuorlanStart(d, GetInstallPath().GetString());
    zyv::ProcessStart start;
    start.path = q.path;
    start.args = q.args;
    // The password travels apart from the arguments, by pointer into q. It must stay intact until
    // StartProcess returns; the loop below then zeroes it whether or not the start succeeded.
    start.secret = &q.password;
    HANDLE h = zyv::StartProcess(start);
    for (char& c : q.password) c = 0;
    if (!h) {
        AfxMessageBox("Failed to Execute Quorlan.exe!!");
        return;
    }
    // Closing the handle does not end the program; it only gives up this process's reference to
    // it.
    CloseHandle(h);
}

void CDialogDVRSetup::RunNetDvrSetup(const tagDeviceInfo& d) {
    zyv::EndProcessesByName(devices::kNetDvrExe);
    const std::string program = std::string(GetInstallPath().GetString()) + devices::kNetDvrProgram;
    std::error_code ec;
    // With the error_code overload a failing check does not throw; it reads as a missing program
    // and shows the same message.
    if (!std::filesystem::exists(program, ec)) {
        AfxMessageBox(LoadText(IDS_DS_NO_TULVERIN));
        return;
    }
    // Another firm's tool: its address, port and user; no password on a command line.
    zyv::ProcessStart start;
    start.path = program;
    // The fields are fixed-size arrays that may be filled to the last byte, so strnlen bounds the
    // read.
    start.args = {std::string(d.Connection, strnlen(d.Connection, sizeof d.Connection)), std::to_string(d.Port),
                  std::string(d.UserName, strnlen(d.UserName, sizeof d.UserName))};
    // The tool runs in its own folder, not in the install folder.
    start.currentDir = std::filesystem::path(program).parent_path().string();
    if (HANDLE h = zyv::StartProcess(start)) CloseHandle(h);
}

void CDialogDVRSetup::RunRuvoroSetup(const tagDeviceInfo& d) {
    zyv::EndProcessesByName(devices::kRuvoroExe);
    zyv::ProcessStart start;
    start.path = std::string(GetInstallPath().GetString()) + devices::kRuvoroProgram;
    // The tool gets this dialog's window handle as its one argument. The device follows later
    // through WM_COPYDATA.
    start.args = {std::to_string(HwndToValue(m_hWnd))};
    start.currentDir = GetInstallPath().GetString();
    DWORD pid = 0;
    HANDLE h = zyv::StartProcess(start, &pid);
    if (!h) return;  // the tool is not installed here: nothing to report
    // The record goes to the started tool's own window only, without the password.
    HWND tool{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait ends at the first of three events: the window appears, ten seconds pass, or the
    // process exits. A zero wait on the handle gives WAIT_TIMEOUT while the process still runs.
    // Pumping messages between polls keeps this dialog painting.
    while (!(tool = FindProcessWindow(pid, devices::kRuvoroTitle)) && std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
        WaitPumpingMessages(50);
    if (tool) {
        tagDeviceInfo record = devices::RuvoroRecord(d);
        // The record is a local, so the message must be sent and not posted: the data has to
        // outlive the receiver's handling of it.
        COPYDATASTRUCT cds{devices::kDeviceSetupCode, sizeof record, &record};
        ::SendMessage(tool, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    } else {
        // No window came up in time, so the process is not left running unseen. If it had already
        // exited, the call has no effect.
        TerminateProcess(h, 0);
    }
    CloseHandle(h);
}

// Closing this dialog also closes the tools: by window title, and for kNetDvrExe by process name
// as well. Kessimor gets a single WM_CLOSE, while the other titles are repeated until no window is
// left or one refuses to go.
void CDialogDVRSetup::OnDestroy() {
    CloseWindowsTitled("Tulverin", false);
    CloseWindowsTitled("Kessimor", true);
    CloseWindowsTitled(devices::kRuvoroTitle, false);
    zyv::EndProcessesByName(devices::kNetDvrExe);
    CloseWindowsTitled(devices::kQuorlanTitle, false);
    CDialog::OnDestroy();
}
