#include <actionmng/ActionMng.h>

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <zyvcommon/Console.h>
#include <win/module.h>
#include <win/roots.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

namespace {

const UINT WM_ACTIONMNG_WAKE = WM_APP + 0x3E0;
const UINT_PTR kSweepTimer = 0x5B;
std::atomic<CActionMng*> g_running{nullptr};

}  // namespace

// The manager's hidden window: reports and tasks for the user-interface thread run in its procedure.
class CActionMng::CUiWnd : public CWnd {
public:
    explicit CUiWnd(CActionMng* owner) : m_owner(owner) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ACTIONMNG_WAKE || (message == WM_TIMER && wParam == kSweepTimer)) {
            m_owner->DrainUi();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CActionMng* m_owner;
};

CActionMng::CActionMng() {
    if (zyv::IsUiThread()) {
        auto* w = new CUiWnd(this);
        if (w->CreateEx(0, "ZyvWnd", "ZyvActionMng", WS_POPUP, 0, 0, 0, 0, HWND(), nullptr)) {
            m_pWnd = w;
            m_hWnd = w->GetSafeHwnd();
            // A wake that did not fit into a full message queue is not lost.
            ::SetTimer(m_hWnd, kSweepTimer, 100, nullptr);
        } else {
            delete w;
            CConsole::Trace("CActionMng: the manager window could not be made\n");
        }
    }
    for (int i = 0; i < kWorkers; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    g_running = this;
}

CActionMng* CActionMng::Running() { return g_running.load(); }

CActionMng::~CActionMng() {
    StopWorkers();
    for (auto& l : m_plugins) l.plugin->Shutdown();
    m_handler = nullptr;
    // Clean-ups the plug-ins queued (a few rounds: one may queue another).
    for (int i = 0; i < 4 && zyv::IsUiThread() && PendingUi() > 0; ++i) DrainUi();
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_ui.clear();
    }
    if (m_pWnd) {
        ::KillTimer(m_hWnd, kSweepTimer);
        m_pWnd->DestroyWindow();
        delete m_pWnd;
        m_pWnd = nullptr;
        m_hWnd = HWND();
    }
    UnloadAll();
    g_running = nullptr;
}

void CActionMng::StopWorkers() {
    m_bStopping = true;
    {
        std::lock_guard<std::mutex> g(m_workLock);
        m_bStop = true;
        m_work.clear();
    }
    m_workCv.notify_all();
    for (auto& t : m_workers)
        if (t.joinable()) t.join();
    m_workers.clear();
}

void CActionMng::WorkerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> g(m_workLock);
            m_workCv.wait(g, [this] { return m_bStop || !m_work.empty(); });
            if (m_bStop) return;
            task = std::move(m_work.front());
            m_work.pop_front();
        }
        task();
    }
}

void CActionMng::Work(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> g(m_workLock);
        if (m_bStop) return;
        m_work.push_back(std::move(task));
    }
    m_workCv.notify_one();
}

bool CActionMng::Ui(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        if (!::IsWindow(m_hWnd)) {
            static bool traced = false;
            if (!traced) CConsole::Trace("CActionMng: no user-interface thread, results are dropped\n");
            traced = true;
            return false;
        }
        m_ui.push_back(std::move(task));
        wake = !m_bWakePosted;
        m_bWakePosted = true;
    }
    if (wake && !::PostMessage(m_hWnd, WM_ACTIONMNG_WAKE, 0, 0)) {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_bWakePosted = false;  // the sweep timer picks them up
    }
    return true;
}

size_t CActionMng::PendingUi() const {
    std::lock_guard<std::mutex> g(m_uiLock);
    return m_ui.size();
}

void CActionMng::DrainUi() {
    // One task at a time, up to those queued when the round began (what the
    // tasks queue comes next round). A task may run a message loop of its own
    // (a modal window): the wake posted before it lets that loop go on with
    // the tasks behind it, in order.
    size_t left;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_bWakePosted = false;
        left = m_ui.size();
    }
    for (; left > 0; --left) {
        std::function<void()> task;
        bool wake = false;
        {
            std::lock_guard<std::mutex> g(m_uiLock);
            if (m_ui.empty()) return;  // a nested loop took them
            task = std::move(m_ui.front());
            m_ui.pop_front();
            if (!m_ui.empty() && !m_bWakePosted) wake = m_bWakePosted = true;
        }
        if (wake && !::PostMessage(m_hWnd, WM_ACTIONMNG_WAKE, 0, 0)) {
            std::lock_guard<std::mutex> g(m_uiLock);
            m_bWakePosted = false;
        }
        task();
    }
}

void CActionMng::UnloadAll() {
    for (auto& l : m_plugins) FreeLibrary(l.module);
    m_plugins.clear();
}

int CActionMng::LoadAllAction() {
    // Loaded again: what the plug-ins hold goes before their modules do.
    for (auto& l : m_plugins) l.plugin->Shutdown();
    UnloadAll();
    m_failures.clear();
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".so") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        HMODULE m = LoadLibraryA(f.string().c_str());
        if (!m) {
            m_failures.push_back(f.string() + ": cannot be loaded");
            continue;
        }
        auto get = zyv::GetProc<GetZyvActionInterfaceFn>(m, "GetZyvActionInterface");
        IZyvActionPlugin* p = get ? get() : nullptr;
        if (!p) {
            m_failures.push_back(f.string() + ": no action interface");
            FreeLibrary(m);
            continue;
        }
        m_plugins.push_back({m, p});
    }
    return (int)m_plugins.size();
}

void CActionMng::Report(void* ctx, int result, ACTION_PARAM& param, void* info) {
    auto* self = static_cast<CActionMng*>(ctx);
    if (zyv::IsUiThread()) {
        if (self->m_handler) self->m_handler->OnAction(result, param, info);
        return;
    }
    // Crosses to the user-interface thread as copies: the plug-in's records may be gone by then.
    std::shared_ptr<ACTION_PARAM> p = std::make_shared<ACTION_PARAM>(param);
    std::shared_ptr<ACTION_RESULT_INFO> r;
    if (info) r = std::make_shared<ACTION_RESULT_INFO>(*static_cast<const ACTION_RESULT_INFO*>(info));
    self->Ui([self, result, p, r] {
        if (self->m_handler) self->m_handler->OnAction(result, *p, r.get());
    });
}

int CActionMng::DoAction(ACTION_PARAM& param) {
    if (m_plugins.empty()) return ACTION_ERR_NO_PLUGIN;
    for (auto& l : m_plugins)
        if (l.plugin->Serves(param.ActionType)) return l.plugin->Run(param, &CActionMng::Report, this);
    return ACTION_ERR_NO_TYPE;
}
