// Process-wide state of the wall: the connection key counter, the frame's
// services, traces and the install folder.
#include <videowall/MonitorRecords.h>
#include <videowall/WallHost.h>
#include "WallTrace.h"

#include <win/roots.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

int g_nConnectionKey = 1;

namespace {
std::mutex s_keyLock;
std::set<int> s_takenKeys;
}  // namespace

// Hands out keys 1 to 999 in a circle, passing over those still taken: after 999 the next
// candidate is 1. At most 999 candidates are tried, one for each possible key. The lock covers the
// counter and the set together.
int TakeConnectionKey() {
    std::lock_guard<std::mutex> g(s_keyLock);
    int key = 0;
    for (int tries = 0; tries < 999; ++tries) {
        if (g_nConnectionKey < 1 || g_nConnectionKey > 999) g_nConnectionKey = 1;
        key = g_nConnectionKey;
        g_nConnectionKey = key >= 999 ? 1 : key + 1;
        if (!s_takenKeys.count(key)) break;
    }
    s_takenKeys.insert(key);
    return key;
}

void ReleaseConnectionKey(int key) {
    std::lock_guard<std::mutex> g(s_keyLock);
    s_takenKeys.erase(key);
}

bool IsConnectionKeyTaken(int key) {
    std::lock_guard<std::mutex> g(s_keyLock);
    return s_takenKeys.count(key) != 0;
}

namespace {
CWallHost* s_host = nullptr;
}

CWallHost* GetWallHost() { return s_host; }
void SetWallHost(CWallHost* host) { s_host = host; }

// Set by start-up from the installation's settings (InstallDir).
extern CString _strInstallPath;

// Ends the result with one "/" if none is there, so callers such as GetSnapshotFolder can append a
// name directly.
CString GetInstallPath() {
    if (!_strInstallPath.IsEmpty()) {
        CString path = _strInstallPath;
        if (path.Right(1) != "/") path += "/";
        return path;
    }
    std::string root = zyv::InstallRoot();
    if (root.empty() || root.back() != '/') root += '/';
    return CString(root.c_str());
}

CString CWallHost::GetSnapshotFolder() { return GetInstallPath() + "Snapshots"; }

void WallTrace(const char* format, ...) {
    // The environment is read once, at the first call; changing the variable later has no effect.
    static const bool on = std::getenv("ZYV_WALL_TRACE") != nullptr;
    if (!on) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

// Links the commands from newest to oldest and passes the newest as lParam with the count as
// wParam. For A, B, C the message carries 3 and C, whose pOlder leads to B and then A.
void SendMonitorCommandList(UINT message, const std::vector<tagMonitorCommandInfo>& list) {
    if (list.empty()) return;
    CWallHost* host = GetWallHost();
    tagMonitorCommandNode* newest = nullptr;
    for (const auto& cmd : list) {
        auto* node = new tagMonitorCommandNode();
        node->info = cmd;
        node->pOlder = newest;
        if (newest) newest->pNewer = node;
        newest = node;
    }
    if (host) host->SendFrameMessage(message, WPARAM(list.size()), LPARAM(newest));
    // After this message the nodes are not freed here, so they must outlive the call; for other
    // messages they are gone once it returns.
    if (message == WM_CLOSEMONITORS && host) return;
    while (newest) {
        tagMonitorCommandNode* older = newest->pOlder;
        delete newest;
        newest = older;
    }
}
