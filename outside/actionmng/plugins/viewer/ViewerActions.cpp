// ZyvActViewer: the instant viewer (type 1) and instant playback (type 2).
//
// Type 1 opens the suite's instant viewer (CRunInstantViewer) for the
// action's device and channel, live, at most four viewers at a time. The
// viewer's window is modal and lives until it is closed, so it is opened from
// the user-interface queue after DoAction returned, and the result (0 when its
// window showed) is reported while it is open. When the manager goes (or
// reloads its plug-ins) the viewers it opened are closed and report nothing.
//
// Type 2 hands the action to the application's instant player (the way the
// application registered with the manager), inside DoAction on the
// user-interface thread: the player opens the camera's recording around
// EventTime. Its answer is the result reported (after DoAction returned);
// without a way to a player it is a failed result and a trace line.
#include <actionmng/ActionMng.h>

#include <instantviewer/InstantViewer.h>

#include <win/window.h>
#include <zyvcommon/Console.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace {

constexpr int kMaxViewers = 4;
std::atomic<bool> g_shut{false};  // the manager went while a viewer was open
std::set<HWND> g_open;            // the viewers shown by this plug-in (user-interface thread)

int OpenViewers() {
    struct Ctx {
        int count = 0;
    } ctx;
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            char text[512] = {};
            GetWindowText(h, text, sizeof text);
            if (std::strcmp(text, kInstantViewerTitle) == 0) ++reinterpret_cast<Ctx*>(l)->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.count;
}

void Copy(char* field, size_t size, const CString& text) {
    std::strncpy(field, text.GetString(), size - 1);
    field[size - 1] = 0;
}

class CViewerActions : public IZyvActionPlugin {
public:
    // The open viewers close; they report nothing more.
    void Shutdown() override {
        g_shut = true;
        for (HWND h : g_open)
            if (::IsWindow(h)) ::PostMessage(h, WM_CLOSE, 0, 0);
    }
    const char* GetName() const override { return "viewer"; }
    bool Serves(int type) const override { return type == 1 || type == 2; }
    int Run(ACTION_PARAM& p, ReportFn report, void* ctx) override {
        CActionMng* mng = CActionMng::Running();
        if (!mng) return ACTION_RESULT_FAILED;
        g_shut = false;
        if (p.ActionType == 2) {
            // The application's instant player takes the request at once
            // (while the record's caller still holds what it was built from).
            const CActionMng::InstantPlayerFn& play = mng->GetInstantPlayer();
            const int rc = play ? play(p) : ACTION_RESULT_FAILED;
            if (rc != 0)
                CConsole::Trace("Action playback: no instant player took %s channel %d\n", p.DeviceName.GetString(),
                                p.ChannelNumber);
            ACTION_PARAM copy = p;
            mng->Ui(
                [copy, rc, report, ctx]() mutable { report(ctx, rc == 0 ? 0 : ACTION_RESULT_FAILED, copy, nullptr); });
            return 0;
        }
        if (OpenViewers() >= kMaxViewers) {
            CConsole::Trace("Action viewer: %d instant viewers are open already\n", kMaxViewers);
            return ACTION_RESULT_FAILED;
        }
        auto device = std::make_shared<tagPlugInDeviceInfo>();
        std::memset(device.get(), 0, sizeof *device);
        Copy(device->DeviceName, sizeof device->DeviceName, p.DeviceName);
        device->ModelID = p.ModelID;
        device->Reserved2 = -1;
        Copy(device->Address, sizeof device->Address, p.Connection);
        device->Port = p.Port;
        device->Port2 = p.Port2;
        Copy(device->UserName, sizeof device->UserName, p.UserName);
        Copy(device->Password, sizeof device->Password, p.Password);
        device->CameraNumber = p.ChannelNumber;
        auto camera = std::make_shared<tagSmallCameraInfo>();
        std::memset(camera.get(), 0, sizeof *camera);
        Copy(camera->CameraName, sizeof camera->CameraName, p.ChannelName);
        ACTION_PARAM copy = p;
        mng->Ui([mng, copy, report, ctx, device, camera]() mutable {
            if (g_shut) return;  // the manager went (or reloaded) before the viewer opened
            auto reported = std::make_shared<bool>(false);
            auto shown = std::make_shared<HWND>();
            // Runs inside the viewer's own message loop and reports once its
            // window shows; until then it looks again next round (a bounded
            // number of times). What it has not reported when the viewer
            // returns is reported then. (The function knows itself weakly:
            // the queued task holds it while it runs.)
            auto check = std::make_shared<std::function<void(int)>>();
            std::weak_ptr<std::function<void(int)>> self = check;
            *check = [mng, copy, report, ctx, reported, shown, self](int round) mutable {
                if (*reported) return;
                const HWND h = CRunInstantViewer::LastWindow();
                if (!::IsWindowVisible(h)) {
                    if (round < 1000)
                        if (auto again = self.lock()) mng->Ui([again, round] { (*again)(round + 1); });
                    return;
                }
                *reported = true;
                *shown = h;
                g_open.insert(h);
                report(ctx, 0, copy, nullptr);
            };
            mng->Ui([check] { (*check)(0); });
            CRunInstantViewer viewer;
            const INT_PTR rc = viewer.OpenDialogInstantViewer(1, nullptr, device.get(), camera.get(), nullptr);
            g_open.erase(*shown);
            if (!*reported && !g_shut) {
                *reported = true;
                report(ctx, rc >= 0 ? 0 : ACTION_RESULT_FAILED, copy, nullptr);
            }
        });
        return 0;
    }
};

CViewerActions g_plugin;

}  // namespace

extern "C" IZyvActionPlugin* GetZyvActionInterface() { return &g_plugin; }
