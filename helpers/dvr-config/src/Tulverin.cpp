/*
 * Runs the setup dialog around a hosted ActiveX control that talks to the device. OnInitDialog
 * makes the control and the pages, and a one-shot timer then connects. The connected event reads
 * the model code, which selects either four pages or the Web page, and ShowPage asks for a block
 * the page does not have yet. Received blocks land in m_blocks, which dialog and pages share,
 * before the page decodes them. OnSave validates and collects the loaded pages first, then sends
 * the blocks, applies them and disconnects. m_bLoaded links these steps: it marks a page whose
 * block has arrived and may be saved.
 */
#include <tulverin/Tulverin.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <win/oleauto.h>
#include <win/registry.h>
#include <win/window.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tulverin {

const CLSID CLSID_STWConfigCtrl = {0x17A7F731, 0xC9EC, 0x461C, {0xB8, 0x13, 0x2F, 0x42, 0xA1, 0xBB, 0x58, 0xEB}};

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\Weskomar\\Weskomar CMS\\Tulverin";
constexpr const char* kInvalidAddress = "Invalid input IP/Subnet/Gateway !!!";

// Falls back when the key is null, the value is missing, is not REG_SZ, or does not fit in 255
// bytes. Registry text may lack its terminating zero, hence the zeroed buffer and the strnlen
// bounded by size.
std::string ReadSetting(HKEY key, const char* name, const char* fallback) {
    char buf[256] = {};
    DWORD type = 0, size = sizeof buf - 1;
    if (key && RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        return std::string(buf, strnlen(buf, size));
    return fallback;
}

// Draws a 32 by 32 picture: a framed box over columns 2 to 29 and rows 9 to 22, with five green
// dots on row 16 at x = 6, 10, 14, 18 and 22. The bytes are static because the resource source
// keeps a pointer to them.
const std::vector<unsigned char>& ProgramIconBytes() {
    static const std::vector<unsigned char> bytes = [] {
        const int n = 32;
        std::vector<uint32_t> px(n * n, 0xFFFFFF);
        for (int y = 9; y < 23; ++y)
            for (int x = 2; x < 30; ++x) px[y * n + x] = (y == 9 || y == 22) ? 0x202020 : 0x7F7F8F;
        for (int x = 6; x < 26; x += 4) px[16 * n + x] = 0x3FBF3F;
        return zyv::res::BitmapFile24(n, n, px);
    }();
    return bytes;
}

}  // namespace

void RegisterTulverinResources() {
    using namespace zyv::res;
    // Static because Register is given its address. The Web button lies on the same spot as the
    // Screen button and starts without WS_VISIBLE; OnConnected shows one or the other.
    static const Source source = {
        {},
        {{CTulverinDlg::IDD,
          "Tulverin",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          457,
          455,
          "MS Shell Dlg",
          9,
          {{"Static", IDC_PAGE_AREA, "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 7, 32, 443, 415},
           PushButton("Screen", IDC_BUTTON_SCREEN, 7, 7, 50, 18, WS_DISABLED),
           PushButton("Event", IDC_BUTTON_EVENT, 60, 7, 50, 18, WS_DISABLED),
           PushButton("Link", IDC_BUTTON_LINK, 113, 7, 50, 18, WS_DISABLED),
           PushButton("System", IDC_BUTTON_SYSTEM, 166, 7, 50, 18, WS_DISABLED),
           {"Button", IDC_BUTTON_WEB, "Web", WS_CHILD | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 7, 7, 50, 18},
           PushButton("Save", IDC_BUTTON_SAVE, 340, 7, 50, 18, WS_DISABLED),
           PushButton("Close", IDC_BUTTON_CLOSE, 400, 7, 50, 18)}}},
        {},
        {},
        {{CTulverinDlg::IDI_PROGRAM, ProgramIconBytes().data(), ProgramIconBytes().size()}},
    };
    static bool done = false;
    // Each dialog constructor comes through here, but the source is registered once.
    if (!done) Register(&source);
    done = true;
}

ConnectSettings DefaultSettings() {
    HKEY key = nullptr;
    // A key that cannot be opened becomes null, which makes ReadSetting return the fallbacks.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
    ConnectSettings s;
    s.strAddress[0] = ReadSetting(key, "Address", "192.168.1.100");
    s.strUser = ReadSetting(key, "User", "admin");
    s.strPassword = ReadSetting(key, "Password", "40592637");
    if (key) RegCloseKey(key);
    return s;
}

// Arguments come in the order kind, port, address, user, password, and those left out at the end
// mostly keep their defaults. The address is the exception: once a kind is given, a missing
// address empties the slot of that kind.
ConnectSettings ParseArguments(const std::vector<std::string>& args) {
    ConnectSettings s = DefaultSettings();
    if (args.empty()) return s;
    s.nKind = std::atoi(args[0].c_str());
    if (args.size() > 1) s.wPort = (WORD)std::atoi(args[1].c_str());
    const int slot = s.nKind == 1 ? 0 : s.nKind == 2 ? 1 : 2;
    s.strAddress[slot] = args.size() > 2 ? args[2] : std::string();
    if (args.size() > 3) s.strUser = args[3];
    if (args.size() > 4) s.strPassword = args[4];
    return s;
}

// ---- the control's wrapper ---------------------------------------------------------

short ROVORazuzi::Connect2(LPCTSTR address, short port, LPCTSTR user, LPCTSTR password, short option) {
    short r = 0;
    // InvokeHelper takes the values as variable arguments, so the VTS list must name their types
    // in exactly the order passed; the compiler does not check it.
    InvokeHelper(DISPID_CONNECT2, DISPATCH_METHOD, VT_I2, &r,
                 reinterpret_cast<const BYTE*>(VTS_BSTR VTS_I2 VTS_BSTR VTS_BSTR VTS_I2), address, port, user, password,
                 option);
    return r;
}
short ROVORazuzi::Connect(LPCTSTR address, short port, LPCTSTR user, LPCTSTR password, short option) {
    short r = 0;
    InvokeHelper(DISPID_CONNECT, DISPATCH_METHOD, VT_I2, &r,
                 reinterpret_cast<const BYTE*>(VTS_BSTR VTS_I2 VTS_BSTR VTS_BSTR VTS_I2), address, port, user, password,
                 option);
    return r;
}
short ROVORazuzi::Disconnect() {
    short r = 0;
    InvokeHelper(DISPID_DISCONNECT, DISPATCH_METHOD, VT_I2, &r, reinterpret_cast<const BYTE*>(VTS_NONE));
    return r;
}
short ROVORazuzi::RequestSetup(short type) {
    short r = 0;
    InvokeHelper(DISPID_REQUESTSETUP, DISPATCH_METHOD, VT_I2, &r, reinterpret_cast<const BYTE*>(VTS_I2), type);
    return r;
}
// The VARIANT goes by pointer and stays the caller's; SendBlock frees its array after the call.
short ROVORazuzi::SendSetup(short type, VARIANT* data) {
    short r = 0;
    InvokeHelper(DISPID_SENDSETUP, DISPATCH_METHOD, VT_I2, &r, reinterpret_cast<const BYTE*>(VTS_I2 VTS_PVARIANT), type,
                 data);
    return r;
}
void ROVORazuzi::ApplySetup() {
    InvokeHelper(DISPID_APPLYSETUP, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_NONE));
}
// The code arrives as a signed short, so 0x8001 is negative here until OnConnected casts it to
// WORD and gets 32769.
short ROVORazuzi::GetModelCode() {
    short r = 0;
    InvokeHelper(DISPID_MODELCODE, DISPATCH_PROPERTYGET, VT_I2, &r, reinterpret_cast<const BYTE*>(VTS_NONE));
    return r;
}

// ---- the main dialog -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTulverinDlg, CDialog)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BUTTON_SCREEN, OnScreen)
ON_BN_CLICKED(IDC_BUTTON_EVENT, OnEvent)
ON_BN_CLICKED(IDC_BUTTON_LINK, OnLink)
ON_BN_CLICKED(IDC_BUTTON_SYSTEM, OnSystem)
ON_BN_CLICKED(IDC_BUTTON_WEB, OnWeb)
ON_BN_CLICKED(IDC_BUTTON_SAVE, OnSave)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CTulverinDlg, CDialog)
ON_EVENT(CTulverinDlg, IDC_STW_CONTROL, EVENT_ONCONNECTED, OnConnected, VTS_NONE)
ON_EVENT(CTulverinDlg, IDC_STW_CONTROL, EVENT_ONDISCONNECTED, OnDisconnected, VTS_I2)
ON_EVENT(CTulverinDlg, IDC_STW_CONTROL, EVENT_ONSETUPRECEIVED, OnSetupReceived, VTS_I2 VTS_VARIANT)
END_EVENTSINK_MAP()

CTulverinDlg::CTulverinDlg(ConnectSettings settings, CWnd* parent)
    : CDialog(IDD, parent), m_settings(std::move(settings)) {
    // The dialog template must be registered before Create or DoModal looks it up by IDD.
    RegisterTulverinResources();
}

CTulverinDlg::~CTulverinDlg() = default;

// Gives null before OnInitDialog has made the pages and after DestroyPages.
CSetupPage* CTulverinDlg::Page(int type) {
    for (auto& p : m_pages)
        if (p->BlockType() == type) return p.get();
    return nullptr;
}

BOOL CTulverinDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_PROGRAM));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // The hosted control: without it the dialog cannot be made.
    if (!m_ctrl.CreateControl(CLSID_STWConfigCtrl, "", WS_CHILD | WS_VISIBLE, CRect(330, 10, 405, 44), this,
                              IDC_STW_CONTROL)) {
        // DoModal returns -1. Leaving here means no pages and no timer, so no connect is tried.
        EndDialog(-1);
        return TRUE;
    }
    // In the order Event, System, Link, Screen, Web.
    m_pages.push_back(std::make_unique<CEventPage>(m_blocks));
    m_pages.push_back(std::make_unique<CSystemPage>(m_blocks));
    m_pages.push_back(std::make_unique<CLinkPage>(m_blocks));
    m_pages.push_back(std::make_unique<CScreenPage>(m_blocks));
    m_pages.push_back(std::make_unique<CWebPage>(m_blocks));
    for (auto& p : m_pages) p->CreatePage(this);
    // Connecting waits until OnInitDialog has returned and messages are being handled.
    SetTimer(kConnectTimer, 100, nullptr);
    return TRUE;
}

void CTulverinDlg::OnTimer(UINT_PTR id) {
    if (id != kConnectTimer) return;
    // Makes the timer fire once; otherwise the dialog would connect again every 100 ms.
    KillTimer(kConnectTimer);
    if (CSetupPage* web = Page(BLOCK_WEB)) static_cast<CWebPage*>(web)->Reset();
    // Every page over the page area, hidden.
    if (CWnd* area = GetDlgItem(IDC_PAGE_AREA)) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        // Pages are placed and hidden before the connect call, because the control may fire its
        // connected event inside that call, and hiding them later would hide the page just shown.
        for (auto& p : m_pages) {
            if (!p->GetSafeHwnd()) continue;
            p->MoveWindow(&r);
            p->ShowWindow(SW_HIDE);
        }
    }
    const std::string& address = m_settings.Address();
    // The port travels as a signed short with the same 16 bits: 40000 is passed as -25536.
    if (m_settings.nKind == 2)
        m_ctrl.Connect2(address.c_str(), (short)m_settings.wPort, m_settings.strUser.c_str(),
                        m_settings.strPassword.c_str(), 4);
    else
        m_ctrl.Connect(address.c_str(), (short)m_settings.wPort, m_settings.strUser.c_str(),
                       m_settings.strPassword.c_str(), 4);
}

// Showing and enabling are separate, so OnDisconnected can leave buttons visible but grey.
void CTulverinDlg::EnableButton(UINT id, bool show, bool enable) {
    if (CWnd* w = GetDlgItem(id)) {
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
        w->EnableWindow(enable);
    }
}

// True means the user must stay on the Link page. Once the pages exist, a null m_pCurrent differs
// from the Link page, so the first test ends the check before anything is dereferenced.
// ValidateAddress also takes the form, so asking is not free of effects.
bool CTulverinDlg::LinkRejects() {
    if (m_pCurrent != Page(BLOCK_LINK) || !m_pCurrent->m_bLoaded || m_pCurrent->ValidateAddress()) return false;
    AfxMessageBox(kInvalidAddress);
    return true;
}

void CTulverinDlg::OnConnected() {
    EnableButton(IDC_BUTTON_CLOSE, true, true);
    EnableButton(IDC_BUTTON_SAVE, true, true);
    m_wModelCode = (WORD)m_ctrl.GetModelCode();
    // Must precede ShowPage: the block may arrive during the request, and the Web page's LoadPage
    // uses the code to count channels.
    for (auto& p : m_pages) p->m_wModelCode = m_wModelCode;
    const bool four = FourPages();
    for (UINT id : {IDC_BUTTON_SCREEN, IDC_BUTTON_EVENT, IDC_BUTTON_LINK, IDC_BUTTON_SYSTEM})
        EnableButton(id, four, four);
    EnableButton(IDC_BUTTON_WEB, !four, !four);
    if (LinkRejects()) return;
    ShowPage(four ? BLOCK_SCREEN : BLOCK_WEB);
}

void CTulverinDlg::ShowPage(int type) {
    if (LinkRejects()) return;
    CSetupPage* target = Page(type);
    if (!target) return;
    // Comes before the test for the current page, so pressing the button of the page shown asks
    // again while its block is still missing.
    if (!target->m_bLoaded) m_ctrl.RequestSetup((short)type);
    if (target == m_pCurrent) return;
    if (m_pCurrent && m_pCurrent->GetSafeHwnd()) m_pCurrent->ShowWindow(SW_HIDE);
    if (target->GetSafeHwnd()) target->ShowWindow(SW_SHOW);
    m_pCurrent = target;
}

// Close is disabled as well, which leaves the title bar to end the dialog.
void CTulverinDlg::OnDisconnected(short) {
    for (UINT id : {IDC_BUTTON_SCREEN, IDC_BUTTON_EVENT, IDC_BUTTON_LINK, IDC_BUTTON_SYSTEM})
        EnableButton(id, true, false);
    EnableButton(IDC_BUTTON_WEB, false, false);
    EnableButton(IDC_BUTTON_CLOSE, true, false);
    EnableButton(IDC_BUTTON_SAVE, true, false);
}

void CTulverinDlg::OnSetupReceived(short type, std::vector<BYTE> data) {
    CSetupPage* page = Page(type);
    std::vector<BYTE>* block = m_blocks.Of(type);
    if (!page || !block) return;
    // An array shorter than the block leaves the page as it was.
    if (!FromTransfer(type, data, block)) return;
    page->LoadPage();
}

// Sends the padded transfer form of a block as a one-dimensional byte array with lower bound 0.
void CTulverinDlg::SendBlock(int type, const std::vector<BYTE>& block) {
    const std::vector<BYTE> bytes = ToTransfer(block);
    SAFEARRAYBOUND bound{(ULONG)bytes.size(), 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
    if (!sa) return;
    void* data = nullptr;
    SafeArrayAccessData(sa, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    // The array must be unlocked before it is handed on, and SafeArrayDestroy refuses a locked
    // one.
    SafeArrayUnaccessData(sa);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = sa;
    m_ctrl.SendSetup((short)type, &v);
    // Frees the array the VARIANT points to, so the VARIANT must not be cleared too.
    SafeArrayDestroy(sa);
}

void CTulverinDlg::OnSave() {
    const bool four = FourPages();
    const std::vector<int> order =
        four ? std::vector<int>{BLOCK_SCREEN, BLOCK_EVENT, BLOCK_LINK, BLOCK_SYSTEM} : std::vector<int>{BLOCK_WEB};
    // Every loaded page is checked and collected before anything is sent;
    // a page that fails stops the Save and stays as it is.
    for (int type : order) {
        CSetupPage* p = Page(type);
        if (p->m_bLoaded && (type == BLOCK_LINK || type == BLOCK_WEB) && !p->ValidateAddress()) {
            AfxMessageBox(kInvalidAddress);
            return;
        }
    }
    std::vector<std::pair<int, std::vector<BYTE>>> collected;
    for (int type : order) {
        CSetupPage* p = Page(type);
        if (!p->m_bLoaded) continue;
        std::vector<BYTE> block;
        size_t width = 0;
        // Collected blocks stay in a local list until all pages have passed, so a refusal here
        // leaves m_blocks untouched.
        if (!p->CollectPage(&block, &width)) {
            char text[64];
            std::snprintf(text, sizeof text, "Enter no more than %zu characters.", width);
            AfxMessageBox(text, MB_ICONEXCLAMATION);
            return;
        }
        collected.emplace_back(type, std::move(block));
    }
    for (auto& [type, block] : collected) {
        *m_blocks.Of(type) = block;
        // A sent page counts as not loaded, so showing it again would request its block afresh.
        Page(type)->m_bLoaded = false;
        SendBlock(type, block);
    }
    // Applied once after the last block and before the disconnect. With no page loaded, nothing is
    // sent but both calls are still made.
    m_ctrl.ApplySetup();
    m_ctrl.Disconnect();
    EndDialog(IDOK);
}

void CTulverinDlg::OnCloseButton() {
    // With no current page, LinkRejects can no longer raise the address message.
    m_pCurrent = nullptr;
    m_ctrl.Disconnect();
    EndDialog(IDOK);
}

// May run twice, from OnClose and then OnDestroy; the second run finds an empty list. m_pCurrent
// points into that list, so it is cleared first.
void CTulverinDlg::DestroyPages() {
    m_pCurrent = nullptr;
    for (auto& p : m_pages)
        if (p->GetSafeHwnd()) p->DestroyWindow();
    m_pages.clear();
}

// Unlike the Close button, the title bar makes no Disconnect call and ends with IDCANCEL.
void CTulverinDlg::OnClose() {
    DestroyPages();
    EndDialog(IDCANCEL);
}

// Enter and Escape neither close the dialog nor press a button.
BOOL CTulverinDlg::PreTranslateMessage(MSG* pMsg) {
    // Swallowed here, before the dialog's key handling would turn them into IDOK and IDCANCEL.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CTulverinDlg::OnDestroy() {
    // The window can go before the 100 ms have passed, with the timer still set.
    KillTimer(kConnectTimer);
    DestroyPages();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
    CDialog::OnDestroy();
}

BOOL CTulverinApp::InitInstance() {
    CTulverinDlg dlg(ParseArguments(m_args));
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog lives on the stack, so the pointer is cleared before it goes out of scope.
    m_pMainWnd = nullptr;
    // FALSE makes MFC leave without running a main message loop; DoModal has already run its own.
    return FALSE;
}

}  // namespace tulverin
