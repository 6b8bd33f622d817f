// A partner program for the client's tests. Copied into the install folder
// under a program's name (TalPlayer.exe, Brisvane.exe, Quellin.exe,
// Ostrabel.exe, Pelandro.exe), it takes that program's command line,
// announces its window as that program does, and logs what it gets to
// <ZYV_ROOT>/partner-<role>.log, one line per event:
//   start <args...> show=<ZYV_SHOWWINDOW>
//   msg <message> <wParam> <lParam>
//   copydata <dwData> <cbData> <sender window> [password=clear|set]
// Commands, posted to its window by a test:
//   WM_APP+1  send this role's records to the client
//   WM_APP+2  crash (killed by a signal)
//   WM_APP+3  announce the window's end to the client and exit
//   WM_APP+4  send a record of the wrong size (wParam: its code)
//   WM_APP+5  announce the end of the window whose value is wParam (a stray sender)
//   WM_APP+6  send CD_PLAYERPLACEMENT naming the window whose value is wParam
//   WM_APP+7  send the client's in-process record messages with a bogus pointer
//   WM_APP+9  announce the window whose value is wParam as the map viewer's
//   WM_APP+8  send video options and a window placement (wParam: the row id
//             of the first option, for its rewrite; 0 sends no rewrite)
// RuvoroSetup.exe and RuvoroDeviceSetup.exe play an outside device setup tool
// (its window titled "RuvoroDeviceSetup"); Quorlan.exe plays the NVR setup
// (window "Zyvora Kelvane Setup"), logging "secret <text>" for the secret its
// parent handed over through the pipe, or "secret none".
// Role "stray" (file name zyvtest-partner itself): a program that is none of
// the client's partners; its first argument is the client's window.
#include <shell/DiscoveryRecords.h>
#include <shell/ProgramRecords.h>

#include <clientdb/records.h>
#include <win/process.h>
#include <win/window.h>
#include <win/windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_role;
HWND g_client{};
HWND g_self{};
int g_userID = 0;  // the first value of the player's and map viewer's command line
FILE* g_log = nullptr;

void Log(const std::string& line) {
    if (!g_log) return;
    fprintf(g_log, "%s\n", line.c_str());
    fflush(g_log);
}

void SendRecord(ULONG_PTR code, const void* data, DWORD size, HWND claimed) {
    COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
    ::SendMessage(g_client, WM_COPYDATA, (WPARAM)HwndToValue(claimed), reinterpret_cast<LPARAM>(&cds));
}

void SendRecords() {
    if (g_role == "sitemap") {
        tagWindowPosInfo pos;
        memset(&pos, 0, sizeof(pos));
        pos.WindowPosInfoID = -1;
        pos.WindowType = 3;
        pos.WPNormalWidth = 640;
        pos.WPNormalHeight = 480;
        SendRecord(CD_SITEMAPPLACEMENT, &pos, sizeof(pos), g_self);
        tagInstantPlayerRequest req;
        memset(&req, 0, sizeof(req));
        req.Source = 1;
        req.DeviceID = 7;
        req.DeviceID2 = 7;
        strcpy(req.DeviceName, "Склад");
        req.CameraNumber = 2;
        req.CameraID = 71;
        strcpy(req.DeviceInfo.Password, "s3cret");
        SendRecord(CD_INSTANTPLAYREQUEST, &req, sizeof(req), g_self);
    } else if (g_role == "player") {
        tagWindowPosInfo pos;
        memset(&pos, 0, sizeof(pos));
        pos.WindowType = 4;
        pos.WPNormalWidth = 800;
        SendRecord(CD_PLAYERPLACEMENT, &pos, sizeof(pos), g_self);
    } else if (g_role == "upnp") {
        for (int i = 1; i <= 2; ++i) {
            tagUPnPDeviceInfo info;
            memset(&info, 0, sizeof(info));
            // A camera of the D-Link selection: the second one has no serial number.
            strcpy(info.ManufacturerName, "D-Link");
            snprintf(info.ModelName, sizeof(info.ModelName), "UPNP-%d", i);
            snprintf(info.ModelNumber, sizeof(info.ModelNumber), "DCS-93%d", i);
            snprintf(info.PresentationURL, sizeof(info.PresentationURL), "http://10.0.0.%d/", i);
            if (i == 1) strcpy(info.SerialNumber, "00055d010203");
            SendRecord(CD_UPNPDEVICE, &info, sizeof(info), g_self);
        }
        SendRecord(CD_UPNPSEARCHEND, nullptr, 0, g_self);
    } else if (g_role == "camera") {
        tagDiscoveredCameraInfo info;
        memset(&info, 0, sizeof(info));
        strcpy(info.IPAddress, "10.0.0.9");
        strcpy(info.ModelName, "SNC-CH140");
        strcpy(info.MACAddress, "08-00-46-11-22-33");
        SendRecord(CD_CAMERADISCOVERED, &info, sizeof(info), g_self);
    }
}

LRESULT CALLBACK PartnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        std::string line = "copydata " + std::to_string(cds->dwData) + " " + std::to_string(cds->cbData) + " " +
                           std::to_string((unsigned)wParam);
        if (cds->dwData == CD_INSTANTPLAYREQUEST && cds->cbData == sizeof(tagInstantPlayerMessage)) {
            auto* m = static_cast<const tagInstantPlayerMessage*>(cds->lpData);
            bool clear = true;
            for (char c : m->Request.DeviceInfo.Password)
                if (c) clear = false;
            line += std::string(" password=") + (clear ? "clear" : "set") +
                    " device=" + std::to_string(m->Request.DeviceID) + " name=" + m->Request.DeviceName +
                    " opt=" + std::to_string(m->InstantPlayerOptID) + " pre=" + std::to_string(m->PreSeconds);
        }
        if (cds->dwData == CD_DEVICESETUP && cds->cbData == sizeof(tagDeviceInfo)) {
            auto* d = static_cast<const tagDeviceInfo*>(cds->lpData);
            bool clear = true;
            for (char c : d->Password)
                if (c) clear = false;
            line += std::string(" password=") + (clear ? "clear" : "set") + " user=" + d->UserName;
        }
        Log(line);
        return 1;
    }
    case WM_APP + 1: SendRecords(); return 0;
    case WM_APP + 2:
        Log("crash");
        raise(SIGKILL);
        return 0;
    case WM_APP + 3:
        ::SendMessage(g_client, g_role == "player" ? WM_PLAYERDESTROYED : WM_SITEMAPDESTROYED, 0, 0);
        Log("exit");
        exit(0);
    case WM_APP + 4: {
        static char junk[9000];
        SendRecord((ULONG_PTR)wParam, junk, 100, g_self);
        Log("sent");
        return 0;
    }
    case WM_APP + 5:
        ::SendMessage(g_client, WM_PLAYERDESTROYED, 0, 0);
        Log("sent");
        return 0;
    case WM_APP + 6: {
        tagWindowPosInfo pos;
        memset(&pos, 0, sizeof(pos));
        pos.WPNormalWidth = 1234;
        SendRecord(CD_PLAYERPLACEMENT, &pos, sizeof(pos), HwndFromValue((uint32_t)wParam));
        Log("sent");
        return 0;
    }
    case WM_APP + 8: {
        // Video options of camera 31 for the user of the command line (twice:
        // added, then rewritten), one for another user, and a window placement.
        tagVideoOpt2Info opt;
        memset(&opt, 0, sizeof(opt));
        opt.VideoOpt2ID = -1;
        opt.UserID = g_userID;
        opt.CameraID = 31;
        opt.ResolutionValue = 2;
        opt.CompressionValue = 7;
        opt.ModelID = 999;  // beyond the 48 bytes that travel
        SendRecord(CD_VIDEOOPTION, &opt, CD_VIDEOOPTION_SIZE, g_self);
        opt.VideoOpt2ID = (int32_t)wParam;  // the row the client made
        opt.ResolutionValue = 4;
        if (wParam) SendRecord(CD_VIDEOOPTION, &opt, CD_VIDEOOPTION_SIZE, g_self);
        opt.UserID = g_userID + 1;
        opt.CameraID = 32;
        SendRecord(CD_VIDEOOPTION, &opt, CD_VIDEOOPTION_SIZE, g_self);
        tagWindowPosInfo pos;
        memset(&pos, 0, sizeof(pos));
        pos.WindowPosInfoID = -1;
        pos.WindowType = 4;
        pos.WPNormalWidth = 1024;
        SendRecord(CD_WINDOWPOSINFO, &pos, sizeof(pos), g_self);
        Log("sent");
        return 0;
    }
    case WM_APP + 9:
        ::SendMessage(g_client, WM_SITEMAPCREATED, 0, (LPARAM)wParam);
        Log("sent");
        return 0;
    case WM_APP + 7:
        // Messages that carry a pointer inside the client, with a number.
        ::SendMessage(g_client, WM_VIDEOOPTIONRECORD, 0, 16);
        ::SendMessage(g_client, WM_WINDOWPOSRECORD, 0, 16);
        Log("sent");
        return 0;
    default:
        if (msg >= 0x8000 && msg < 0xC000)
            Log("msg " + std::to_string(msg) + " " + std::to_string((unsigned long long)wParam) + " " +
                std::to_string((long long)lParam));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

std::string RoleOf(const char* argv0) {
    std::string name = argv0;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name == "TalPlayer.exe") return "player";
    if (name == "Brisvane.exe") return "sitemap";
    if (name == "Quellin.exe") return "instant";
    if (name == "Ostrabel.exe") return "upnp";
    if (name == "Pelandro.exe") return "camera";
    if (name == "RuvoroSetup.exe" || name == "RuvoroDeviceSetup.exe") return "devicesetup";
    if (name == "Quorlan.exe") return "quorlan";
    return "stray";
}

}  // namespace

int main(int argc, char** argv) {
    g_role = RoleOf(argv[0]);
    const char* root = getenv("ZYV_ROOT");
    std::string logPath = std::string(root ? root : "/tmp") + "/partner-" + g_role + ".log";
    g_log = fopen(logPath.c_str(), "a");
    std::string start = "start";
    for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
    const char* show = getenv("ZYV_SHOWWINDOW");
    start += std::string(" show=") + (show ? show : "-");
    Log(start);
    if (g_role == "quorlan") {
        std::string secret;
        Log(zyv::ReadSecretFromParent(&secret) ? "secret " + secret : std::string("secret none"));
    }
    if (argc > 2) g_userID = atoi(argv[1]);
    // The client's window is the last argument; the first of a stray and of
    // the search helpers (the NVR setup starts the UPnP one with its window
    // and the search value 30).
    const bool first = g_role == "stray" || g_role == "upnp" || g_role == "camera";
    if (argc > 1) g_client = HwndFromValue((uint32_t)strtoul(argv[first ? 1 : argc - 1], nullptr, 10));

    WNDCLASS wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = PartnerProc;
    wc.lpszClassName = "ZyvTestPartner";
    RegisterClass(&wc);
    const char* title = g_role == "player"        ? "TalPlayer"
                        : g_role == "sitemap"     ? "Brisvane"
                        : g_role == "instant"     ? INSTANT_PLAYER_TITLE
                        : g_role == "devicesetup" ? DEVICE_SETUP_TITLE
                        : g_role == "quorlan"     ? "Zyvora Kelvane Setup"
                                                  : "ZyvTestPartner";
    g_self = CreateWindowEx(0, "ZyvTestPartner", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, HWND{},
                            nullptr, nullptr, nullptr);
    Log("window " + std::to_string(HwndToValue(g_self)));
    if (g_role == "player") ::SendMessage(g_client, WM_PLAYERCREATED, 0, (LPARAM)HwndToValue(g_self));
    if (g_role == "sitemap") ::SendMessage(g_client, WM_SITEMAPCREATED, 0, (LPARAM)HwndToValue(g_self));
    if (g_role == "upnp" || g_role == "camera") SendRecords();
    Log("ready");
    MSG m;
    while (GetMessage(&m, HWND{}, 0, 0) > 0) DispatchMessage(&m);
    return 0;
}
