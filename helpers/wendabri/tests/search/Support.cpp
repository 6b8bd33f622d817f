/*
 * Gives the search tests a window that stores reports, a message loop with a deadline, a loopback
 * UDP socket and builders for packet bytes. Reports are stored on the window's own thread while it
 * handles messages, so a test waits in PumpUntil with a condition that reads them.
 */
#include "Support.h"

#include <cctype>
#include <cstring>

#include <win/time.h>

namespace wbtest {

namespace {
const char kClass[] = "WendabriTestParent";
}

ReportWindow::ReportWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    RegisterClass(&wc);  // a second registration fails harmlessly
    hwnd_ = CreateWindow(kClass, "search reports", 0, 0, 0, 10, 10, HWND{}, nullptr, nullptr, nullptr);
    // Proc is static and finds its object through this pointer. Messages that arrive during
    // CreateWindow still read null and go to DefWindowProc.
    SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ReportWindow::~ReportWindow() { DestroyWindow(hwnd_); }

size_t ReportWindow::Count(UINT msg, DWORD code) const {
    size_t n = 0;
    for (const auto& r : reports)
        if (r.msg == msg && r.code == code) ++n;
    return n;
}

LRESULT CALLBACK ReportWindow::Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<ReportWindow*>(GetWindowLongPtr(h, GWLP_USERDATA));
    if (self && (msg == WM_LANSEARCHRESULT || msg == WM_LANSEARCHSTATUS)) {
        Report r;
        r.msg = msg;
        // wParam points to DWORDs: the code, then for a status message the status. The values are
        // copied, so a report does not depend on the sender's memory.
        const DWORD* codes = reinterpret_cast<const DWORD*>(w);
        r.code = codes ? codes[0] : 0;
        if (msg == WM_LANSEARCHSTATUS && codes) r.status = codes[1];
        if (msg == WM_LANSEARCHRESULT && l) {
            std::memcpy(&r.info, reinterpret_cast<const void*>(l), sizeof(r.info));
            r.hasInfo = true;
        }
        self->reports.push_back(r);
        // The report is stored first, so the callback can count it. It receives the local copy
        // because a report handled inside the callback may make the vector move its elements.
        if (self->onReport) self->onReport(r);
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG m;
        while (PeekMessage(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        if (pred()) return true;
        ULONGLONG now = GetTickCount64();
        // The condition is read once more at the deadline; a timeout of 0 makes one pass without
        // waiting.
        if (now >= end) return pred();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(end - now), QS_ALLINPUT);
    }
}

UdpPeer::UdpPeer() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    s_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int len = sizeof(a);
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer() {
    closesocket(s_);
    WSACleanup();
}

bool UdpPeer::Receive(std::vector<BYTE>* out, sockaddr_in* from, DWORD timeoutMs) {
    WSAPOLLFD p{};
    p.fd = s_;
    p.events = POLLIN;
    if (WSAPoll(&p, 1, INT(timeoutMs)) != 1) return false;
    // Larger than the 65,507 bytes an IPv4 datagram can carry, so none is cut short. An empty
    // datagram counts as received and leaves out empty.
    out->assign(65536, 0);
    int len = sizeof(*from);
    int n = recvfrom(s_, reinterpret_cast<char*>(out->data()), 65536, 0, reinterpret_cast<sockaddr*>(from), &len);
    if (n < 0) return false;
    out->resize(size_t(n));
    return true;
}

bool UdpPeer::SendTo(const sockaddr_in& to, const std::vector<BYTE>& data) {
    int n = sendto(s_, reinterpret_cast<const char*>(data.data()), int(data.size()), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return n == int(data.size());
}

std::vector<BYTE> Hex(const std::string& text) {
    std::vector<BYTE> out;
    // Holds the first digit of a pair, or -1 between bytes. For "5A" it keeps 5, then 5 * 16 + 10
    // gives 0x5A.
    int hi = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(BYTE(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<BYTE> Header(DWORD command, DWORD status, WORD length) {
    std::vector<BYTE> h = {'Z', 'Q', 'K', 0, 0, 0, BYTE(length >> 8), BYTE(length)};
    for (DWORD v : {command, status})
        for (int s = 24; s >= 0; s -= 8) h.push_back(BYTE(v >> s));
    return h;
}

std::vector<BYTE> ReplyRecord(const std::string& ip, WORD port, const std::string& mac, DWORD model, DWORD cameras,
                              const std::string& text) {
    std::vector<BYTE> p(80, 0);
    // Longer text is cut to the field's 18 bytes, and then no zero ends it; shorter text is
    // followed by the zeros already there.
    std::memcpy(p.data(), ip.data(), std::min<size_t>(ip.size(), 18));
    p[18] = BYTE(port >> 8);
    p[19] = BYTE(port);
    std::memcpy(p.data() + 20, mac.data(), std::min<size_t>(mac.size(), 20));
    for (int i = 0; i < 4; ++i) p[40 + i] = BYTE(model >> (24 - 8 * i));
    std::memcpy(p.data() + 44, text.data(), std::min<size_t>(text.size(), 32));
    for (int i = 0; i < 4; ++i) p[76 + i] = BYTE(cameras >> (24 - 8 * i));
    return Concat({Header(0x07020001, 1, 80), p});
}

}  // namespace wbtest
