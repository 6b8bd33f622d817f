/*
 * Runs one UPnP search from a dialog and passes the results to another window as WM_COPYDATA
 * messages. InitInstance reads the command line and opens the dialog modally, OnInitDialog starts
 * the search, OnDeviceAdded sends one record per call, and OnSearchComplete sends the end record
 * and closes the dialog. The dialog is itself the sink of m_finder.
 */
#include <ostrabel/OstrabelDlg.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <win/message.h>
#include <win/ole.h>
#include <win/window.h>

#include <cstdlib>
#include <sstream>

namespace ostrabel {

namespace {

// The program's icon (128): a magnifier over a network plug, 32 x 32 pixels.
const std::vector<unsigned char>& ProgramIconBytes() {
    // Static because the resource table keeps a pointer into these bytes; they are built on first
    // use.
    static const std::vector<unsigned char> bytes = [] {
        const int n = 32;
        std::vector<uint32_t> px(n * n, 0xFFFFFF);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int dx = x - 13, dy = y - 13;
                // Squared distance from the centre (13, 13): 64 to 100 is the ring, less is the
                // glass. Pixel (22, 13) gives 81 and lies on the ring.
                const int r2 = dx * dx + dy * dy;
                if (r2 <= 100 && r2 >= 64) px[y * n + x] = 0x1F3F7F;
                else if (r2 < 64) px[y * n + x] = 0xBFDFFF;
                // Drawn last, so the handle covers the ring where they meet, as at (19, 19) with a
                // squared distance of 72.
                if (x >= 19 && y >= 19 && x - y <= 2 && y - x <= 2) px[y * n + x] = 0x3F3F3F;
            }
        return zyv::res::BitmapFile24(n, n, px);
    }();
    return bytes;
}

}  // namespace

void RegisterOstrabelResources() {
    static const zyv::res::Source source = {
        {},
        {{COstrabelDlg::IDD,
          "Ostrabel",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          186,
          95,
          "MS Shell Dlg",
          9,
          {zyv::res::DefPushButton("확인", IDOK, 129, 7, 50, 14),
           zyv::res::PushButton("취소", IDCANCEL, 129, 24, 50, 14)}}},
        {},
        {},
        {{COstrabelDlg::IDI_PROGRAM, ProgramIconBytes().data(), ProgramIconBytes().size()}},
    };
    // Each dialog constructor calls this function, and the flag keeps the table from being
    // registered twice.
    static bool done = false;
    if (!done) zyv::res::Register(&source);
    done = true;
}

CommandLine ParseCommandLine(const std::string& line) {
    CommandLine c;
    std::istringstream in(line);
    std::string token;
    // Text that does not start with a number is read as 0. 32 bits are enough, as Windows window
    // handles have no more significant bits.
    if (in >> token) c.hRequester = HwndFromValue((uint32_t)std::strtoul(token.c_str(), nullptr, 10));
    if (in >> token) c.nSecond = std::strtol(token.c_str(), nullptr, 10);
    return c;
}

BEGIN_MESSAGE_MAP(COstrabelDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

COstrabelDlg::COstrabelDlg(HWND requester, CWnd* parent) : CDialog(IDD, parent), m_hRequester(requester) {
    RegisterOstrabelResources();
}

COstrabelDlg::~COstrabelDlg() = default;

BOOL COstrabelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_PROGRAM));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // Must be set before the search starts, because SendRecord names this window as the sender.
    // The same goes for the sinks, through which results arrive.
    m_hSelf = m_hWnd;
    m_finder.SetSinks(this, this);
    StartSearch("upnp:rootdevice");
    return TRUE;
}

bool COstrabelDlg::StartSearch(const std::string& type) {
    m_strSearchType = type;
    const bool ok = m_finder.StartSearch(type);
    if (!ok) AfxMessageBox("Search start failed.", MB_ICONERROR);
    SetTimer(kTimer, 1000, nullptr);
    return ok;
}

void COstrabelDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        zyv::DrawIconCentred(this, dc, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
    // The window hides itself once it has been painted; the search goes on without it.
    ShowWindow(SW_HIDE);
}

HCURSOR COstrabelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void COstrabelDlg::OnTimer(UINT_PTR) {}

void COstrabelDlg::OnDestroy() {
    KillTimer(kTimer);
    CDialog::OnDestroy();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
}

void COstrabelDlg::SendRecord(ULONG_PTR code, const void* data, DWORD size) {
    if (!m_hRequester) return;
    // SendMessage returns only after the receiver has handled the message, so data may point to a
    // local variable of the caller.
    COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
    ::SendMessage(m_hRequester, WM_COPYDATA, (WPARAM)HwndToValue(m_hSelf), reinterpret_cast<LPARAM>(&cds));
}

void COstrabelDlg::OnDeviceAdded(CDeviceNode* node, int) {
    const tagUPnPDeviceInfo info = BuildDeviceRecord(*node->m_pDevice);
    SendRecord(CD_UPNPDEVICE, &info, sizeof info);
}

void COstrabelDlg::OnSearchComplete() {
    // The end record goes out at most once, even if completion is reported again, for example when
    // a restarted search cancels the earlier one.
    if (m_bEndSent) return;
    m_bEndSent = true;
    SendRecord(CD_UPNPSEARCHEND, nullptr, 0);
    EndDialog(IDOK);
}

BOOL COstrabelApp::InitInstance() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        AfxMessageBox("CoInitialize failed");
        return FALSE;
    }
    m_args = ParseCommandLine(m_strCmdLine);
    {
        // The inner block destroys the dialog, and with it the finder that cancels its search,
        // before CoUninitialize runs.
        COstrabelDlg dlg(m_args.hRequester);
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
    }
    CoUninitialize();
    // FALSE tells MFC not to enter the main message loop; the work is already done when DoModal
    // returns.
    return FALSE;
}

}  // namespace ostrabel
