// A scripted stand-in of the DVR setup library for the tests: it builds an
// edit field on the host area, logs every call, and does what the test set
// with fakeScript once its window is made: post a command or a close to the
// dialog. With FAKE_WITHOUT_DESTROY it
// lacks DestroySetupWindow.
#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <win/message.h>

#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string g_log;
int g_createResult = 1, g_destroyResult = 0;
UINT g_command = 0;  // WM_COMMAND id to post, or 0
bool g_close = false;
CEdit* g_edit = nullptr;
}  // namespace

extern "C" {
int CreateSetupWindow(HWND host, HWND dialog, int width, int height, int value, const char* folder) {
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_log += "create " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(value) + " " +
                 folder + ";";
    }
    delete g_edit;  // the field of an earlier window (gone with its host)
    g_edit = new CEdit;
    g_edit->Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 40), CWnd::FromHandle(host), 7001);
    if (g_command) ::PostMessage(dialog, WM_COMMAND, g_command, 0);
    if (g_close) ::PostMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return g_createResult;
}
#ifndef FAKE_WITHOUT_DESTROY
int DestroySetupWindow() {
    std::lock_guard<std::mutex> g(g_lock);
    g_log += "destroy;";
    // The field goes with the host area; only the object is left to free.
    return g_destroyResult;
}
#endif

void fakeScript(int createResult, int destroyResult, UINT command, bool close) {
    std::lock_guard<std::mutex> g(g_lock);
    g_createResult = createResult;
    g_destroyResult = destroyResult;
    g_command = command;
    g_close = close;
    g_log.clear();
}
const char* fakeLog() {
    static std::string copy;
    std::lock_guard<std::mutex> g(g_lock);
    copy = g_log;
    return copy.c_str();
}
bool fakeFieldAlive() { return g_edit && ::IsWindow(g_edit->m_hWnd); }
void fakeRelease() {
    delete g_edit;
    g_edit = nullptr;
}
}
