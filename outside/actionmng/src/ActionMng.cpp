#include <actionmng/ActionMng.h>

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <zyvcommon/Console.h>
#include <win/module.h>
#include <win/roots.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

namespace {

const UINT WM_ACTIONMNG_WAKE = WM_APP + 0x3E0;
const UINT_PTR kSweepTimer = 0x5B;
std::atomic<CActionMng*> g_running{nullptr};

}  // namespace

// The user-interface queue. Its drains run on the user-interface thread (depth
// counts those on the stack: a task's modal loop nests one in another); when
// the manager goes while one runs, it is marked gone, the modules wait in
// retired and the window in wnd until the outermost drain returns.
struct CActionMng::UiQueue {
    mutable std::mutex lock;
    std::deque<std::function<void()>> tasks;
    bool wakePosted = false;
    HWND hWnd = HWND();
    int depth = 0;
    bool gone = false;
    std::vector<HMODULE> retired;
    std::unique_ptr<CWnd> wnd;

    void FreeRetired() {
        for (HMODULE m : retired) FreeLibrary(m);
        retired.clear();
    }
    // false when the wake could not be posted (the sweep timer then finds the tasks).
    bool PostWake() {
        if (::PostMessage(hWnd, WM_ACTIONMNG_WAKE, 0, 0)) return true;
        std::lock_guard<std::mutex> g(lock);
        wakePosted = false;
        return false;
    }
};

// The manager's hidden window: reports and tasks for the user-interface thread run in its procedure.
class CActionMng::CUiWnd : public CWnd {
public:
    explicit CUiWnd(const std::shared_ptr<UiQueue>& q) : m_q(q) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ACTIONMNG_WAKE || (message == WM_TIMER && wParam == kSweepTimer)) {
            // The queue (and with it this window) may be let go by a task; the
            // copy keeps both until the drain is over.
            if (std::shared_ptr<UiQueue> q = m_q.lock()) DrainUi(q, true);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::weak_ptr<UiQueue> m_q;
};

CActionMng::CActionMng() : m_q(std::make_shared<UiQueue>()) {
    if (zyv::IsUiThread()) {
        auto w = std::make_unique<CUiWnd>(m_q);
        if (w->CreateEx(0, "ZyvWnd", "ZyvActionMng", WS_POPUP, 0, 0, 0, 0, HWND(), nullptr)) {
            m_q->hWnd = w->GetSafeHwnd();
            m_q->wnd = std::move(w);
            // A wake that did not fit into a full message queue is not lost.
            ::SetTimer(m_q->hWnd, kSweepTimer, 100, nullptr);
        } else {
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
    for (int i = 0; i < 4 && zyv::IsUiThread() && PendingUi() > 0; ++i) DrainUi(m_q);
    std::deque<std::function<void()>> left;
    {
        std::lock_guard<std::mutex> g(m_q->lock);
        left.swap(m_q->tasks);
    }
    left.clear();  // (their code may be a module's: before any is unloaded)
    if (m_q->hWnd) {
        HWND hWnd;
        {
            std::lock_guard<std::mutex> g(m_q->lock);
            hWnd = m_q->hWnd;
            m_q->hWnd = HWND();
        }
        ::KillTimer(hWnd, kSweepTimer);
        ::DestroyWindow(hWnd);
    }
    g_running = nullptr;
    if (m_q->depth > 0) {
        // Destroyed from inside a task (a viewer's loop): its code and the
        // drain around it are still on the stack. The outermost drain frees
        // the modules and the window once they have returned.
        for (auto& l : m_plugins) m_q->retired.push_back(l.module);
        m_plugins.clear();
        m_q->gone = true;
        CConsole::Trace("CActionMng: released inside a running action, its plug-ins go when it returns\n");
        return;
    }
    UnloadAll();
    m_q->FreeRetired();
    m_q->wnd.reset();
}

void CActionMng::StopWorkers() {
    m_bStopping = true;
    {
        std::lock_guard<std::mutex> g(m_workLock);
        m_bStop = true;
        m_work.clear();
    }
    m_workSem.release(static_cast<std::ptrdiff_t>(m_workers.size()));
    for (auto& t : m_workers)
        if (t.joinable()) t.join();
    m_workers.clear();
}

namespace {
thread_local const CActionMng* t_workerOf = nullptr;  // the manager whose worker this thread is
}

void CActionMng::WorkerLoop() {
    t_workerOf = this;
    for (;;) {
        m_workSem.acquire();
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> g(m_workLock);
            if (m_bStop) return;
            if (m_bPaused || m_work.empty()) continue;  // its task went with a reload
            task = std::move(m_work.front());
            m_work.pop_front();
            ++m_busy;
        }
        task();
        task = nullptr;  // what it holds goes before the task counts as done
        {
            std::lock_guard<std::mutex> g(m_workLock);
            --m_busy;
        }
        m_idleCv.notify_all();
    }
}

void CActionMng::Work(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> g(m_workLock);
        if (m_bStop || m_bPaused) return;
        m_work.push_back(std::move(task));
    }
    m_workSem.release();
}

bool CActionMng::Ui(std::function<void()> task) {
    UiQueue& q = *m_q;
    bool wake = false;
    HWND hWnd;
    {
        std::lock_guard<std::mutex> g(q.lock);
        hWnd = q.hWnd;
    }
    // The window table is asked outside the queue's lock, which each task's
    // take on the user-interface thread needs; the window goes only on that
    // thread, after the handle is cleared under the lock.
    const bool live = ::IsWindow(hWnd);
    {
        std::lock_guard<std::mutex> g(q.lock);
        if (!live || q.hWnd != hWnd) {
            static bool traced = false;
            if (!traced) CConsole::Trace("CActionMng: no user-interface thread, results are dropped\n");
            traced = true;
            return false;
        }
        q.tasks.push_back(std::move(task));
        wake = !q.wakePosted;
        q.wakePosted = true;
    }
    if (wake) q.PostWake();
    return true;
}

size_t CActionMng::PendingUi() const {
    std::lock_guard<std::mutex> g(m_q->lock);
    return m_q->tasks.size();
}

size_t CActionMng::PendingWork() const {
    std::lock_guard<std::mutex> g(m_workLock);
    return m_work.size();
}

void CActionMng::DrainUi(const std::shared_ptr<UiQueue>& q, bool bounded) {
    // One task at a time, up to those queued when the round began (what the
    // tasks queue comes next round). A task may run a message loop of its own
    // (a modal window): the wake posted before it lets that loop go on with
    // the tasks behind it, in order.
    size_t left;
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->wakePosted = false;
        left = q->tasks.size();
    }
    ++q->depth;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiRoundMs);
    for (; left > 0 && !q->gone; --left) {
        // A wake is posted already when tasks remain (below).
        if (bounded && std::chrono::steady_clock::now() >= until) break;
        std::function<void()> task;
        bool wake = false;
        {
            std::lock_guard<std::mutex> g(q->lock);
            if (q->tasks.empty()) break;  // a nested loop took them
            task = std::move(q->tasks.front());
            q->tasks.pop_front();
            if (!q->tasks.empty() && !q->wakePosted) wake = q->wakePosted = true;
        }
        if (wake) q->PostWake();
        task();
    }
    if (--q->depth == 0) {
        // The tasks that were running have returned: what a reload or the
        // manager's end left loaded can go now.
        q->FreeRetired();
        if (q->gone) q->wnd.reset();
    }
}

void CActionMng::UnloadAll() {
    for (auto& l : m_plugins) FreeLibrary(l.module);
    m_plugins.clear();
}

void CActionMng::Quiesce() {
    m_bStopping = true;
    {
        std::unique_lock<std::mutex> g(m_workLock);
        m_bPaused = true;
        m_work.clear();
        m_idleCv.wait(g, [this] { return m_busy == 0; });
    }
    for (auto& l : m_plugins) l.plugin->Shutdown();
    // What the old plug-ins queued for the user-interface thread runs while their code is there.
    for (int i = 0; i < 4 && zyv::IsUiThread() && PendingUi() > 0; ++i) DrainUi(m_q);
    std::deque<std::function<void()>> left;
    {
        std::lock_guard<std::mutex> g(m_q->lock);
        left.swap(m_q->tasks);
    }
    left.clear();
    {
        std::lock_guard<std::mutex> g(m_workLock);
        m_bPaused = false;
    }
    m_bStopping = false;
}

int CActionMng::LoadAllAction() {
    if (t_workerOf == this) {
        CConsole::Trace("CActionMng: the action plug-ins are not reloaded from a worker thread\n");
        return GetCount();
    }
    // Loaded again: the plug-ins' work ends and what they hold goes before their modules do.
    if (!m_plugins.empty()) Quiesce();
    if (m_q->depth > 0) {
        // A task of the user-interface queue (perhaps a plug-in's) is running:
        // its module stays until it returns.
        for (auto& l : m_plugins) m_q->retired.push_back(l.module);
        m_plugins.clear();
    }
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
    self->Ui([self, result, p, r]() mutable {
        if (self->m_handler) self->m_handler->OnAction(result, *p, r.get());
        // Made on a worker, the copies go back to a worker's heap on a
        // worker: a free here would wait for that heap's lock, which a worker
        // holds while it allocates (a large picture's buffers), however long
        // that worker waits for a core.
        self->Work([p = std::move(p), r = std::move(r)] {});
    });
}

int CActionMng::DoAction(ACTION_PARAM& param) {
    if (m_plugins.empty()) return ACTION_ERR_NO_PLUGIN;
    for (auto& l : m_plugins)
        if (l.plugin->Serves(param.ActionType)) return l.plugin->Run(param, &CActionMng::Report, this);
    return ACTION_ERR_NO_TYPE;
}
