/*
 * Runs one modal dialog whose upper area is filled by a separately loaded library with its own
 * setup controls. InitInstance parses the command line and opens the dialog; OnInitDialog looks
 * for the library beside the executable, resolves its two functions and has it build its window.
 * The OK, Cancel and close handlers differ in whether they call the library's destroy function and
 * keep its result in m_nSetupSize. OnDestroy then unloads the library and posts that number, so
 * m_nSetupSize has to be final before the dialog is destroyed.
 */
#include <kessimor/Kessimor.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <win/files.h>
#include <win/message.h>
#include <win/module.h>
#include <win/window.h>

#include <cstdio>
#include <cstring>

namespace kessimor {

namespace {

// The ground 0x49505A holds the bytes 73, 80 and 90 that OnPaint fills the dialog with. The vector
// is static because RegisterKessimorResources passes on a pointer into it.
const std::vector<unsigned char>& ProgramIconBytes() {
    static const std::vector<unsigned char> bytes = [] {
        const int n = 32;
        std::vector<uint32_t> px(n * n, 0x49505A);
        for (int y = 6; y < 26; ++y)
            for (int x = 3; x < 29; ++x) px[y * n + x] = (y == 6 || y == 25 || x == 3 || x == 28) ? 0xDFDFDF : 0x202020;
        for (int x = 8; x < 24; ++x) px[15 * n + x] = 0x3FBF3F;
        return zyv::res::BitmapFile24(n, n, px);
    }();
    return bytes;
}

}  // namespace

void RegisterKessimorResources() {
    // Static because Register is given its address; the done flag keeps a second dialog from
    // registering the same source again.
    static const zyv::res::Source source = {
        {},
        {{CKessimorDlg::IDD,
          "Kessimor",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          430,
          329,
          "MS Shell Dlg",
          9,
          {zyv::res::PushButton("OK", IDC_BUTTON_OK, 150, 308, 50, 14),
           zyv::res::PushButton("Cancel", IDC_BUTTON_CANCEL, 250, 308, 50, 14)}}},
        {},
        {},
        {{CKessimorDlg::IDI_PROGRAM, ProgramIconBytes().data(), ProgramIconBytes().size()}},
    };
    static bool done = false;
    if (!done) zyv::res::Register(&source);
    done = true;
}

CommandLine ParseCommandLine(const std::string& line) {
    CommandLine c;
    int value = 0, notify = 0;
    // Scanning stops at the first field that is not a number: "7" sets the value alone, and "x 5"
    // sets neither, as the 5 is never reached.
    const int n = std::sscanf(line.c_str(), "%d %d", &value, &notify);
    if (n >= 1) c.nSetupValue = value;
    if (n >= 2) c.hNotify = HwndFromValue((uint32_t)notify);
    return c;
}

// The library's name has 12 characters, so the folder with its separator may have 243 at most (243
// + 12 = 255). Without a separator the outputs stay untouched, but a path that is too long still
// fills them, so go by the result.
bool GetModulePath(const std::string& executable, std::string* folder, std::string* library) {
    const size_t slash = executable.find_last_of("/\\");
    if (slash == std::string::npos) return false;
    *folder = executable.substr(0, slash + 1);
    *library = *folder + kSetupLibraryFile;
    // Both live in 256-byte buffers: a longer path is not loaded at all.
    return executable.size() < kPathBuffer && library->size() < kPathBuffer;
}

BEGIN_MESSAGE_MAP(CKessimorDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BUTTON_OK, OnButtonOK)
ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnButtonCancel)
END_MESSAGE_MAP()

CKessimorDlg::CKessimorDlg(int setupValue, HWND notify, CWnd* parent)
    : CDialog(IDD, parent), m_nSetupValue(setupValue), m_hNotify(notify) {
    RegisterKessimorResources();
}

CKessimorDlg::~CKessimorDlg() = default;

// A failure at the second or third step leaves the library loaded; OnDestroy frees it.
bool CKessimorDlg::LoadSetupLibrary(const std::string& path) {
    m_hLibrary = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (!m_hLibrary) {
        AfxMessageBox("LoadLibray error");
        return false;
    }
    m_pCreate = zyv::GetProc<CREATESETUPWINDOW>(m_hLibrary, "CreateSetupWindow");
    if (!m_pCreate) {
        AfxMessageBox("GetProcAddress CreateSetupWindow error");
        return false;
    }
    m_pDestroy = zyv::GetProc<DESTROYSETUPWINDOW>(m_hLibrary, "DestroySetupWindow");
    if (!m_pDestroy) {
        AfxMessageBox("GetProcAddress DestroySetupWindow error");
        return false;
    }
    return true;
}

BOOL CKessimorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_PROGRAM));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_nSetupSize = 0;
    std::string exe = m_strExecutable;
    if (exe.empty()) {
        char path[1024] = {};
        const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        // A return equal to the buffer size means the path was cut. The name then stays empty,
        // GetModulePath refuses it and the load error box appears.
        if (n > 0 && n < sizeof path) exe = path;
    }
    std::string folder, library;
    const bool fits = GetModulePath(exe, &folder, &library);
    // Ending here still leads through OnDestroy, so the notified window gets its message, with 0.
    if (!LoadSetupLibrary(fits ? library : std::string())) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    MoveWindow(0, 0, 713, 550);
    CenterWindow();
    // Has to exist before m_pCreate is called, which takes its handle and its measured size, 704 x
    // 480.
    m_wndSetup.Create("Static Setup", WS_CHILD | WS_VISIBLE | SS_BLACKRECT | SS_NOTIFY, CRect(0, 0, 704, 480), this,
                      IDC_STATIC_SETUP);
    if (CWnd* ok = GetDlgItem(IDC_BUTTON_OK)) ok->MoveWindow(225, 483, 103, 25);
    if (CWnd* cancel = GetDlgItem(IDC_BUTTON_CANCEL)) cancel->MoveWindow(378, 483, 103, 25);
    CRect rc;
    m_wndSetup.GetWindowRect(&rc);
    // A 0 only brings up the box: the dialog stays open and its buttons still call the destroy
    // function.
    if (m_pCreate(m_wndSetup.m_hWnd, m_hWnd, rc.Width(), rc.Height(), m_nSetupValue, folder.c_str()) == 0)
        AfxMessageBox("Setup Window Error");
    return TRUE;
}

// Enter and Escape reach neither the dialog nor the setup window.
BOOL CKessimorDlg::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CKessimorDlg::OnButtonOK() {
    const int answer = AfxMessageBox(
        "This will change setup configuration for remote DVR system.\r\nPlease make sure configuration for remote DVR "
        "system is correct!\r\nAre you sure to proceed?",
        MB_OKCANCEL);
    // Called whatever the answer was, while the library is still loaded. With a result of 42, OK
    // posts 42 and Cancel posts 0.
    m_nSetupSize = m_pDestroy ? m_pDestroy() : 0;
    if (answer == IDOK) {
        EndDialog(IDOK);
        return;
    }
    m_nSetupSize = 0;
    EndDialog(IDCANCEL);
}

void CKessimorDlg::OnButtonCancel() {
    m_nSetupSize = 0;
    if (m_pDestroy) m_pDestroy();
    EndDialog(IDCANCEL);
}

// The close command: Cancel without asking the library.
void CKessimorDlg::OnCancel() {
    m_nSetupSize = 0;
    CDialog::OnCancel();
}

// Reports the background as erased, since OnPaint fills the whole client area itself; erasing
// first would only flicker.
BOOL CKessimorDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CKessimorDlg::OnPaint() {
    CPaintDC dc(this);
    if (IsIconic()) {
        zyv::DrawIconCentred(this, dc, m_hIcon);
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(73, 80, 90));
}

HCURSOR CKessimorDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CKessimorDlg::OnDestroy() {
    CDialog::OnDestroy();
    // The host area goes before the library is freed, because child windows built on it may still
    // run library code while they are destroyed. It has no handle when OnInitDialog gave up early.
    if (m_wndSetup.m_hWnd) m_wndSetup.DestroyWindow();
    if (m_hLibrary) FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
    m_pCreate = nullptr;
    m_pDestroy = nullptr;
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
    ::PostMessage(m_hNotify, WM_SETUPHELPERCLOSED, 1, (LPARAM)m_nSetupSize);
}

BOOL CKessimorApp::InitInstance() {
    CommandLine args;
    if (!m_strCmdLine.empty()) args = ParseCommandLine(m_strCmdLine);
    CKessimorDlg dlg(args.nSetupValue, args.hNotify);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // FALSE ends the program here instead of entering the application's message loop, as the
    // dialog has already run its own.
    return FALSE;
}

}  // namespace kessimor
