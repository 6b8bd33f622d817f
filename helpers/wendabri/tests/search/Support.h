// A parent window that records what the search reports, a message pump with a
// bounded wait, and a UDP peer on loopback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <win/message.h>
#include <win/types.h>
#include <win/window.h>
#include <win/winsock.h>

#include "wendabri/Wendabri.h"

namespace wbtest {

struct Report {
    UINT msg = 0;
    DWORD code = 0;
    DWORD status = 0;  // WM_LANSEARCHSTATUS only
    tagLanRecorderInfo info{};
    bool hasInfo = false;
};

// Records every search report on the thread that made it.
class ReportWindow {
public:
    ReportWindow();
    ~ReportWindow();
    HWND hwnd() const { return hwnd_; }
    std::vector<Report> reports;
    // Called after a report has been recorded, inside its handling.
    std::function<void(const Report&)> onReport;

    size_t Count(UINT msg, DWORD code) const;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l);
    HWND hwnd_{};
};

// Handles messages of this thread until pred() holds or timeoutMs pass.
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 30000);

// A UDP socket bound to 127.0.0.1 on a free port.
class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    WORD port() const { return port_; }
    // One datagram within timeoutMs; from gets the sender.
    bool Receive(std::vector<BYTE>* out, sockaddr_in* from, DWORD timeoutMs = 30000);
    bool SendTo(const sockaddr_in& to, const std::vector<BYTE>& data);

private:
    SOCKET s_ = INVALID_SOCKET;
    WORD port_ = 0;
};

// "5A 51 4B 00 ..." (spaces ignored) to bytes.
std::vector<BYTE> Hex(const std::string& text);
std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts);

// A recorder reply record as the table gives it, filled in by hand.
std::vector<BYTE> ReplyRecord(const std::string& ip, WORD port, const std::string& mac, DWORD model, DWORD cameras,
                              const std::string& text = "");
// The 16-byte header with the given command, status and payload length.
std::vector<BYTE> Header(DWORD command, DWORD status, WORD length);

}  // namespace wbtest
