/*
 * Turns each camera announced as new into a fixed-size record and sends it with WM_COPYDATA to
 * another window. InitInstance stores that window and runs the dialog, whose OnInitDialog loads
 * the library, publishes the dialog's handle and pointer and then starts the search. The
 * notifications are plain functions without a context argument, so they find their target through
 * process-wide atomics, which the library's threads read. OnDestroy goes the other way: it stops
 * the search, clears the dialog pointer and unloads the library.
 */
#include <pelandro/Pelandro.h>

#include <mfc/paint.h>
#include <mfc/resource.h>
#include <win/files.h>
#include <win/message.h>
#include <win/module.h>
#include <win/utf8text.h>
#include <win/window.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace pelandro {

namespace {

// Set once before the search starts; read by the library's threads.
std::atomic<HWND> g_hNotifyWnd{};
// Names the sender in WM_COPYDATA and is the context value handed to the library.
std::atomic<HWND> g_hDialogWnd{};
// Used only as a flag: while it is null, records are dropped.
std::atomic<CPelandroDlg*> g_pDialog{nullptr};

HMODULE g_hLibrary = nullptr;
// All null while no library is loaded, so callers test the slot they need before calling it.
DiscoveryFunctions g_functions{};

// Draws the icon once. The vector is static because the registered resource keeps a pointer to its
// bytes.
const std::vector<unsigned char>& ProgramIconBytes() {
    static const std::vector<unsigned char> bytes = [] {
        const int n = 32;
        std::vector<uint32_t> px(n * n, 0xFFFFFF);
        for (int y = 8; y < 24; ++y)
            for (int x = 4; x < 22; ++x) px[y * n + x] = (y == 8 || y == 23 || x == 4 || x == 21) ? 0x202020 : 0x5F5F6F;
        // The lens widens towards the middle: row 11 fills columns 22 to 24, rows 15 and 16 fill
        // 22 to 28, and row 20 is back to 22 to 24.
        for (int y = 11; y < 21; ++y)
            for (int x = 22; x < 29; ++x)
                if (x - 22 <= (y < 16 ? y - 11 : 20 - y) + 2) px[y * n + x] = 0x202020;
        return zyv::res::BitmapFile24(n, n, px);
    }();
    return bytes;
}

// SendMessage returns only after the receiver has handled the record, so the caller's local record
// can be passed by address.
void SendCopyData(const tagDiscoveredCameraInfo& info) {
    const HWND to = g_hNotifyWnd.load();
    if (!to) return;
    COPYDATASTRUCT cds{CD_CAMERADISCOVERED, sizeof info, const_cast<tagDiscoveredCameraInfo*>(&info)};
    ::SendMessage(to, WM_COPYDATA, (WPARAM)HwndToValue(g_hDialogWnd.load()), reinterpret_cast<LPARAM>(&cds));
}

void SendDeviceRecord(const SNC::ATD::DeviceProfile& profile) {
    const tagDiscoveredCameraInfo info = BuildCameraRecord(profile);
    if (g_pDialog.load()) SendCopyData(info);
}

// The notifications; each owns its profile, released as it returns.
void OnNewDevice(SNC::ATD::DeviceProfile profile) { SendDeviceRecord(profile); }
// Passed for the second and third notifications, which send no record.
void OnDeviceEvent(SNC::ATD::DeviceProfile) {}
void OnStatus(DWORD) {}

}  // namespace

// The source is static because its address is registered. Each dialog constructor calls this, and
// the flag keeps it to one registration.
void RegisterPelandroResources() {
    static const zyv::res::Source source = {
        {{IDS_ABOUTBOX, "Pelandro 정보(&A)..."}},
        {{CPelandroDlg::IDD,
          "Pelandro",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          97,
          51,
          "MS Shell Dlg",
          9,
          {zyv::res::DefPushButton("확인", IDOK, 23, 7, 50, 14),
           zyv::res::PushButton("Discovery", IDC_DISCOVERY, 23, 28, 50, 14)}},
         {CAboutDlg::IDD,
          "Pelandro 정보",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          170,
          62,
          "MS Shell Dlg",
          9,
          {zyv::res::Icon(CPelandroDlg::IDI_PROGRAM, 0xFFFF, 11, 17, 20, 20),
           zyv::res::LText("Pelandro 버전 1.0", 0xFFFF, 40, 10, 119, 8),
           zyv::res::DefPushButton("확인", IDOK, 113, 41, 50, 14)}}},
        {},
        {},
        {{CPelandroDlg::IDI_PROGRAM, ProgramIconBytes().data(), ProgramIconBytes().size()}},
    };
    static bool done = false;
    if (!done) zyv::res::Register(&source);
    done = true;
}

// "4326 77" gives 4326, as only the first token is read; "window" and an empty line give a null
// window, which turns sending off.
HWND ParseCommandLine(const std::string& line) {
    std::istringstream in(line);
    std::string token;
    if (!(in >> token)) return HWND{};
    // As atol: the leading digits, 0 when there are none.
    return HwndFromValue((uint32_t)std::strtoul(token.c_str(), nullptr, 10));
}

std::string FormatIpAddress(const BYTE ip[4]) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return buf;
}

std::string FormatMacAddress(const BYTE mac[6]) {
    // Six pairs of digits, five dashes and the terminator make 18.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

bool ParseIpAddress(const std::string& text, BYTE ip[4]) {
    std::vector<std::string> parts;
    // Split keeps empty parts, so "1..3.4" yields four parts and is refused by the empty check
    // below.
    boost::split(parts, text, boost::is_any_of("."));
    if (parts.size() != 4) return false;
    BYTE out[4];
    for (size_t i = 0; i < 4; ++i) {
        unsigned v = 0;
        // The conversion to unsigned accepts a sign, and a minus would wrap to a large number, so
        // signs are refused first.
        if (parts[i].empty() || parts[i][0] == '-' || parts[i][0] == '+') return false;
        try {
            v = boost::lexical_cast<unsigned>(parts[i]);
        } catch (const boost::bad_lexical_cast&) {
            return false;
        }
        if (v > 255) return false;
        out[i] = (BYTE)v;
    }
    // Copied only once all four parts are valid, so a failed parse leaves the caller's bytes
    // unchanged.
    std::memcpy(ip, out, 4);
    return true;
}

tagDiscoveredCameraInfo BuildCameraRecord(const SNC::ATD::DeviceProfile& profile) {
    tagDiscoveredCameraInfo info;
    // The whole struct is sent, so bytes the texts do not reach must not carry leftovers of the
    // stack.
    std::memset(&info, 0, sizeof info);
    zyv::Utf8CopyToField(info.ModelName, profile.ModelName.c_str());
    zyv::Utf8CopyToField(info.IPAddress, FormatIpAddress(profile.IPAddress).c_str());
    zyv::Utf8CopyToField(info.MACAddress, FormatMacAddress(profile.MACAddress).c_str());
    return info;
}

void SetNotifyWindow(HWND hwnd) { g_hNotifyWnd = hwnd; }
HWND NotifyWindow() { return g_hNotifyWnd.load(); }

bool DiscoveryLibraryLoaded() { return g_hLibrary != nullptr; }

// Does no harm when nothing is loaded. The table is cleared as well, since its pointers lead into
// the released library.
void UnloadDiscoveryLibrary() {
    if (g_hLibrary) FreeLibrary(g_hLibrary);
    g_hLibrary = nullptr;
    g_functions = DiscoveryFunctions{};
}

bool LoadDiscoveryLibrary(const std::string& folder) {
    // A loaded library is kept, whatever folder is asked for.
    if (g_hLibrary) return true;
    std::string dir = folder;
    if (dir.empty()) {
        char path[MAX_PATH + 1] = {};
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A result of MAX_PATH means the path was cut off.
        if (n == 0 || n >= MAX_PATH) return false;
        std::string p(path);
        const size_t slash = p.find_last_of("/\\");
        if (slash == std::string::npos) return false;
        dir = p.substr(0, slash + 1);
    }
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    // The altered search path lets the library find the libraries it needs in its own folder.
    g_hLibrary = LoadLibraryExA((dir + kDiscoveryLibraryFile).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!g_hLibrary) return false;
    try {
        // Walks the struct as an array of eleven slots, so its members must stay in the order of
        // kDiscoveryFunctionNames.
        FARPROC* slots = &g_functions.sncdGetAdapterList;
        for (size_t i = 0; i < 11; ++i) {
            slots[i] = GetProcAddress(g_hLibrary, kDiscoveryFunctionNames[i]);
            if (!slots[i]) throw SNC::ATD::BadProcAddress{kDiscoveryFunctionNames[i]};
        }
    } catch (const SNC::ATD::BadProcAddress&) {
        // Also clears the slots filled before the missing one.
        UnloadDiscoveryLibrary();
        return false;
    }
    return true;
}

BEGIN_MESSAGE_MAP(CPelandroDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_DISCOVERY, OnDiscovery)
END_MESSAGE_MAP()

CPelandroDlg::CPelandroDlg(CWnd* parent) : CDialog(IDD, parent) { RegisterPelandroResources(); }

CPelandroDlg::~CPelandroDlg() = default;

BOOL CPelandroDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The class library here draws no system menu: the about box opens for
    // the system command IDM_ABOUTBOX alone.
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_PROGRAM));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // A failure is not reported: StartDiscovery then finds no function and the dialog stays idle.
    LoadDiscoveryLibrary(m_strLibraryFolder);
    // Both must be set before the search starts, because a notification may arrive on another
    // thread at once.
    g_hDialogWnd = m_hWnd;
    g_pDialog = this;
    StartDiscovery();
    return TRUE;
}

void CPelandroDlg::StartDiscovery() {
    BYTE adapter[4] = {};
    ParseIpAddress("0.0.0.0", adapter);
    if (!g_functions.sncdAsyncDiscoverStart) return;
    const DWORD_PTR context = HwndToValue(g_hDialogWnd.load());
    zyv::ProcAs<SNCD_ASYNCSTART>(g_functions.sncdAsyncDiscoverStart)(
        adapter, OnNewDevice, context, OnDeviceEvent, context, OnDeviceEvent, context, OnStatus, context);
}

void CPelandroDlg::OnDiscovery() { StartDiscovery(); }

void CPelandroDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

void CPelandroDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        zyv::DrawIconCentred(this, dc, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
    // Hides the dialog again after every paint, so it does not stay visible if something shows it.
    ShowWindow(SW_HIDE);
}

HCURSOR CPelandroDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CPelandroDlg::OnDestroy() {
    // The search stops before the library goes; no record after this.
    if (g_functions.sncdAsyncDiscoverStop) zyv::ProcAs<SNCD_ASYNCSTOP>(g_functions.sncdAsyncDiscoverStop)();
    // Cleared after the stop and before the unload, so a notification that still comes finds no
    // dialog and sends nothing.
    g_pDialog = nullptr;
    UnloadDiscoveryLibrary();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
    CDialog::OnDestroy();
}

BOOL CPelandroApp::InitInstance() {
    // Must come before DoModal, whose OnInitDialog starts the search.
    SetNotifyWindow(ParseCommandLine(m_strCmdLine));
    CPelandroDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog has already run its own message loop; FALSE ends the program without entering the
    // main one.
    return FALSE;
}

}  // namespace pelandro
