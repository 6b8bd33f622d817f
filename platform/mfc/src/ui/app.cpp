// The user-interface thread: the toolkit's application, the pump between its
// event loop and platform/win's message queue, and CWinApp.
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtCore/QThread>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mfc/app.h"
#include "mfc/frame.h"
#include "mfc/dialog.h"
#include "mfc/msgbox.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"
#include "win/error.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace zyv::ui {

namespace {

// The default id equals no running thread, so OnUiThread is false everywhere until EnsureApp has
// run.
std::atomic<std::thread::id> g_uiThread{};

// Wakes the toolkit loop when the queue gets input and drains the queue when
// a toolkit loop (not one of the system's message functions) is running.
class Pump : public QObject {
public:
    Pump() {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { Wake(); });
        // Nothing is connected to this timer: its timeout is itself the event that ends the
        // blocking wait in WaitHook.
        waitTimer.setSingleShot(true);
    }
    void Wake() {
        // Many wakes collapse into one posted event until event() clears the flag. Both the
        // exchange and postEvent may be used from any thread, so a worker that queues a message
        // can call this.
        if (!pending.exchange(true)) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        // Cleared before draining, so input that arrives during the drain posts a new event
        // instead of being missed.
        pending = false;
        // An empty stack means the toolkit's own loop is running, and 'D' that a DrainScope asked
        // for draining. With 'S' on top a system message function is waiting and will take the
        // messages itself, so dispatching them here would steal them from its caller.
        if (modes.empty() || modes.back() == 'D') Drain();
        return true;
    }
    void Drain() {
        // A handler dispatched below may run a nested toolkit loop and come back here. After
        // WM_QUIT the queue is left alone until WaitHook or PeekHook clears quitPending.
        if (draining || quitPending) return;
        draining = true;
        MSG m;
        int budget = 1000;  // let the toolkit paint between long bursts
        while (budget-- > 0 && PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quitPending = true;
                // PeekMessage has removed the quit message, so it is posted again with the same
                // exit code for the message loop that must end on it. Without quitPending the next
                // drain would just take it out again.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (!CWnd::WalkPreTranslateTree(HWND(), &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        draining = false;
        // After 1000 messages the failed loop test leaves budget at -1, and a new event continues
        // the work once the toolkit has had its turn. A queue that empties early leaves it
        // positive.
        if (budget <= 0) Wake();
        DWORD d = zyv::NextTimerDelayMs();
        if (d == INFINITE) timer.stop();
        else timer.start(static_cast<int>(std::min<DWORD>(d, 0x7FFFFFFF)));
    }
    void WaitHook(DWORD ms) {
        // Marks that a system message function is pumping, so event() leaves the queued messages
        // to that function's caller.
        modes.push_back('S');
        quitPending = false;
        if (ms == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } else {
            if (ms != INFINITE) waitTimer.start(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
            // Blocks until some toolkit event arrives: window input, the event posted by Wake, or
            // waitTimer when the wait is finite.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            // Stopped at once, or the leftover timeout would cut a later wait short.
            waitTimer.stop();
        }
        modes.pop_back();
    }
    void PeekHook() {
        // Drain already runs inside a toolkit event, so handling more events for a peek made
        // during it would nest them.
        if (draining) return;
        modes.push_back('S');
        quitPending = false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        modes.pop_back();
    }

    QTimer timer, waitTimer;
    std::atomic<bool> pending{false};
    // The stack and the two flags below have no lock and belong to the user-interface thread;
    // pending is atomic because Wake may come from other threads.
    std::vector<char> modes;
    bool draining = false;
    bool quitPending = false;
};

Pump* g_pump = nullptr;

int Presenter(void*, const ZYV_MESSAGEBOX& box);
}  // namespace

int PresentMessageBox(const ZYV_MESSAGEBOX& box);

DrainScope::DrainScope() {
    if (g_pump) {
        // The top entry decides, so a scope opened inside a waiting message function gives S, D
        // and drains; when it closes, S is on top again. The wake picks up messages that were
        // queued before the scope opened.
        g_pump->modes.push_back('D');
        g_pump->Wake();
    }
}
DrainScope::~DrainScope() {
    if (g_pump) g_pump->modes.pop_back();
}

bool OnUiThread() { return g_uiThread.load() == std::this_thread::get_id(); }

// The first successful call makes its thread the user-interface thread. Later calls create nothing
// and return true on that thread alone, so callers must treat false as "no toolkit work here".
bool EnsureApp() {
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    if (g_pump) return OnUiThread();
    if (!QCoreApplication::instance()) {
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "zyv";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        // Closing the last window must not end the toolkit loop: the program ends through WM_QUIT.
        QApplication::setQuitOnLastWindowClosed(false);
    } else if (QCoreApplication::instance()->thread() != QThread::currentThread()) {
        return false;
    }
    g_uiThread = std::this_thread::get_id();
    QApplication::setFont(DialogFont("MS Sans Serif", 8));
    // Created on this thread on purpose: its timers and posted events are delivered on the thread
    // the object belongs to.
    g_pump = new Pump;
    zyv::PumpHooks hooks;
    hooks.wake = [](void*) { g_pump->Wake(); };
    hooks.wait = [](void*, DWORD ms) { g_pump->WaitHook(ms); };
    hooks.peek = [](void*) { g_pump->PeekHook(); };
    zyv::SetThreadPumpHooks(hooks);
    RegisterClasses();
    // ZYV_MESSAGEBOXES=console: every box of the process is answered as the
    // console would (text to the error output, the default button), so a
    // program started by a test does not wait on a box nobody clicks.
    const char* boxes = std::getenv("ZYV_MESSAGEBOXES");
    if (!boxes || std::strcmp(boxes, "console") != 0) zyv::SetMessageBoxPresenter(&Presenter, nullptr);
    return true;
}

namespace {
int Presenter(void*, const ZYV_MESSAGEBOX& box) {
    // Widgets may be used on the user-interface thread alone, so a box from any other thread is
    // printed and gets its default button without waiting.
    if (!OnUiThread()) {
        // A worker's box is shown by the user-interface thread's owner window
        // when it has one; otherwise it is answered as the console would.
        int answer = zyv::MessageBoxDefaultButton(box.type);
        std::fprintf(stderr, "[%s] %s (answered %d)\n", box.caption, box.text, answer);
        return answer;
    }
    return PresentMessageBox(box);
}
}  // namespace

QString Q(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QString StripMnemonic(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            // A doubled ampersand stands for a literal one and a single one is dropped: "&Save &&
            // Exit" becomes "Save & Exit". A lone ampersand at the end disappears too.
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

QFont DialogFont(const char* face, int pointSize) {
    QFont f(Q(zyv::MappedFontFace(face ? face : "MS Sans Serif")));
    // QFont needs a size above zero, so zero and negative sizes become 8 points.
    f.setPointSize(pointSize > 0 ? pointSize : 8);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void BaseUnits(const QFont& f, int* bx, int* by) {
    static std::mutex mu;
    static std::unordered_map<std::string, std::pair<int, int>> cache;
    std::string key = S(f.key());
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFontMetrics fm(f);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // Average width of the 52 letters, rounded to the nearest pixel: a total of 390 gives 15
        // for a pair of letters, then (15 + 1) / 2 = 8. Dividing by 52 directly would cut 7.5 down
        // to 7.
        int x = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
        // Both units are kept at 1 or more, so dialog sizes computed from them cannot collapse to
        // zero.
        it = cache.emplace(key, std::make_pair(std::max(1, x), std::max(1, fm.height()))).first;
    }
    *bx = it->second.first;
    *by = it->second.second;
}

}  // namespace zyv::ui

namespace zyv {

const char* MappedFontFace(const char* face) {
    static const struct {
        const char* from;
        const char* to;
    } map[] = {
        {"MS Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Verdana", "DejaVu Sans"},
        {"System", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Fixedsys", "Liberation Mono"},
        {"Lucida Console", "DejaVu Sans Mono"},
    };
    if (!face || !*face) return "Liberation Sans";
    for (const auto& m : map)
        if (strcasecmp(m.from, face) == 0) return m.to;
    // A face missing from the table comes back as the caller's own pointer, so the result lives no
    // longer than the argument. The comparison ignores case but needs the whole name.
    return face;
}

bool IsUiThread() { return ui::OnUiThread(); }

void PumpUiEvents() {
    if (!ui::OnUiThread()) return;
    // Lets the event handling below dispatch queued messages as well, even when called from inside
    // a waiting message function.
    ui::DrainScope drain;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents does not by itself carry out deleteLater requests, so they are delivered
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zyv

// ---- CWinApp ----------------------------------------------------------------------

namespace {
CWinApp* g_app = nullptr;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) {
        m_appName = lpszAppName;
        // Points into m_appName, so changing that string later would leave this pointer stale.
        m_pszAppName = m_appName.GetString();
        zyv::SetMessageBoxCaption(lpszAppName);
    }
    m_bAutoDelete = FALSE;
    // The first application object constructed is the one AfxGetApp returns; a later one does not
    // replace it.
    if (!g_app) g_app = this;
}

CWinApp::~CWinApp() {
    // Documents are closed while their templates still exist; the templates are deleted
    // afterwards.
    CloseAllDocuments(TRUE);
    for (CDocTemplate* t : m_templates) delete t;
    m_templates.clear();
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_nExitCode; }
BOOL CWinApp::OnIdle(LONG lCount) {
    // The first idle round brings the main frame's bars up to date.
    if (lCount == 0)
        if (auto* f = dynamic_cast<CFrameWnd*>(m_pMainWnd); f && f->m_hWnd) f->UpdateControlBars();
    // FALSE means no idle work is left, so Run goes on to wait for a message. An override that
    // returns TRUE is called again with a higher count while the queue stays empty.
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    return CWnd::WalkPreTranslateTree(m_pMainWnd ? m_pMainWnd->m_hWnd : HWND(), pMsg);
}

BOOL CWinApp::PumpMessage() {
    MSG msg;
    // GetMessage returns zero for WM_QUIT, whose wParam is the exit code that ExitInstance later
    // returns.
    if (!GetMessage(&msg, HWND(), 0, 0)) {
        m_nExitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    if (!PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return TRUE;
}

int CWinApp::Run() {
    LONG idle = 0;
    for (;;) {
        MSG msg;
        // The message is left in the queue, for PumpMessage to fetch it and filter it through
        // PreTranslateMessage.
        while (!PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idle++)) break;
        }
        if (!PumpMessage()) break;
        // Counting restarts after each message, so the next quiet moment begins with round 0, the
        // one that updates the control bars.
        idle = 0;
    }
    return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(nIDResource)); }
HICON CWinApp::LoadStandardIcon(LPCTSTR lpszIconName) const { return ::LoadIcon(nullptr, lpszIconName); }

CWinApp* AfxGetApp() { return g_app; }

BOOL AfxWinInit(int, char**) { return zyv::ui::EnsureApp() ? TRUE : FALSE; }

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    // The application object must be constructed before this call, usually as a global. Without
    // one, or when the toolkit cannot be used on this thread, the result is -1.
    if (!app || !AfxWinInit(argc, argv)) return -1;
    if (argc > 0 && argv && argv[0]) app->m_pszExeName = argv[0];
    // A failed InitInstance skips the message loop, but the main window is still destroyed and
    // ExitInstance still supplies the result.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

CWnd* AfxGetMainWnd() {
    CWinThread* t = AfxGetThread();
    if (t && t->m_pMainWnd) return t->m_pMainWnd;
    // A thread without a main window of its own falls back to the application's.
    return g_app ? g_app->m_pMainWnd : nullptr;
}

// ---- icons and bitmaps ------------------------------------------------------------
// A loaded image handle points at one of these.
namespace zyv::ui {
struct ImageObj {
    uint32_t magic = 0x5A494D47;  // "ZIMG"
    bool icon;
    QPixmap pixmap;
    bool shared = false;  // an icon LoadIcon hands out: kept, never destroyed
};
ImageObj* ImageFromHandle(const void* h) {
    auto* o = static_cast<ImageObj*>(const_cast<void*>(h));
    // The magic is read before anything is known about the handle, so a non-null handle must point
    // to readable memory. Handles of other kinds are told apart by it and give null.
    return o && o->magic == 0x5A494D47 ? o : nullptr;
}
QPixmap PixmapOf(const void* h) {
    ImageObj* o = ImageFromHandle(h);
    return o ? o->pixmap : QPixmap();
}
namespace {
ImageObj* LoadImageRes(const zyv::res::Image* img, bool icon) {
    // A QPixmap needs a running application, so EnsureApp comes before decoding. Off the
    // user-interface thread this returns null, just as for a missing resource.
    if (!img || !EnsureApp()) return nullptr;
    QPixmap p;
    if (!p.loadFromData(static_cast<const uchar*>(img->data), static_cast<uint>(img->size))) return nullptr;
    auto* o = new ImageObj;
    o->icon = icon;
    o->pixmap = p;
    return o;
}
ImageObj* StandardIcon(UINT id) {
    if (!EnsureApp()) return nullptr;
    QStyle::StandardPixmap sp;
    switch (id) {
    case 32513: sp = QStyle::SP_MessageBoxCritical; break;
    case 32514: sp = QStyle::SP_MessageBoxQuestion; break;
    case 32515: sp = QStyle::SP_MessageBoxWarning; break;
    case 32516: sp = QStyle::SP_MessageBoxInformation; break;
    case 32512: sp = QStyle::SP_ComputerIcon; break;
    default: return nullptr;
    }
    auto* o = new ImageObj;
    o->icon = true;
    o->pixmap = QApplication::style()->standardIcon(sp).pixmap(32, 32);
    return o;
}
}  // namespace
}  // namespace zyv::ui

// As on Windows, an icon LoadIcon gives is shared: one handle for each icon
// resource (and standard icon) for the program's life, which the callers
// need not destroy and DestroyIcon leaves alone.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName) {
    if (!IS_INTRESOURCE(lpIconName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpIconName));
    // The instance decides as well as the number: 32513 with a null instance is the standard error
    // icon, but with a module it is looked up as a resource.
    const bool standard = hInstance == nullptr && id >= 32512 && id <= 32517;
    // Keyed by the resource found and its bytes, so a source registered
    // later is seen.
    const zyv::res::Image* r = standard ? nullptr : zyv::res::FindIcon(id);
    using Key = std::tuple<UINT, const void*, const void*, size_t>;
    // Resource keys carry a non-null address and standard keys carry null, so the two kinds never
    // collide in one map.
    const Key key = r ? Key{0, r, r->data, r->size} : Key{id, nullptr, nullptr, 0};
    static std::mutex mu;
    static auto* loaded = new std::map<Key, zyv::ui::ImageObj*>;
    zyv::ui::ImageObj* o = nullptr;
    if (standard || r) {
        // Held from the lookup to the insertion, so two callers cannot create two handles for one
        // icon.
        std::lock_guard<std::mutex> lock(mu);
        auto it = loaded->find(key);
        if (it != loaded->end()) return reinterpret_cast<HICON>(it->second);
        o = standard ? zyv::ui::StandardIcon(id) : zyv::ui::LoadImageRes(r, true);
        // Failures are not stored, so a later call for the same icon tries again.
        if (o) {
            o->shared = true;
            (*loaded)[key] = o;
        }
    }
    if (!o) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(o);
}

HBITMAP LoadBitmap(HINSTANCE, LPCSTR lpBitmapName) {
    if (!IS_INTRESOURCE(lpBitmapName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpBitmapName));
    // Unlike icons, each call makes a new object that is not shared, so the caller must release
    // every handle with DeleteObject.
    auto* o = zyv::ui::LoadImageRes(zyv::res::FindBitmap(id), false);
    if (!o) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return reinterpret_cast<HBITMAP>(o);
}

BOOL DestroyIcon(HICON hIcon) {
    auto* o = zyv::ui::ImageFromHandle(hIcon);
    // Bitmap handles are refused here, just as DeleteImageObject refuses icons.
    if (!o || !o->icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports success but keeps the object, since other callers of LoadIcon hold the same handle.
    if (o->shared) return TRUE;
    o->magic = 0;
    delete o;
    return TRUE;
}

BOOL GetIconInfo(HICON hIcon, ICONINFO* info) {
    auto* o = zyv::ui::ImageFromHandle(hIcon);
    if (!o || !o->icon || !info || o->pixmap.isNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Gives 32 bits per pixel with colours not multiplied by alpha, which the QRgb access below
    // depends on.
    QImage colour = o->pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage mask(colour.size(), QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y) {
        auto* c = reinterpret_cast<QRgb*>(colour.scanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < colour.width(); ++x) {
            // Tested before the pixel is overwritten. Only alpha 0 counts as clear: 0x80FF0000
            // becomes opaque 0xFFFF0000 with a black mask pixel, while a clear pixel becomes black
            // with a white mask pixel.
            const bool clear = qAlpha(c[x]) == 0;
            m[x] = clear ? 0xFFFFFFFFu : 0xFF000000u;
            c[x] = clear ? 0xFF000000u : (c[x] | 0xFF000000u);
        }
    }
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(colour.width() / 2);
    info->yHotspot = static_cast<DWORD>(colour.height() / 2);
    // As on Windows, the caller must delete both bitmaps.
    info->hbmColor = zyv::gdi::BitmapFromImage(colour);
    info->hbmMask = zyv::gdi::MaskFromImage(mask);
    return TRUE;
}

// The bitmaps of the resource source (DeleteObject in gdi.cpp hands them here).
BOOL zyv::ui::DeleteImageObject(HGDIOBJ hObject) {
    auto* o = zyv::ui::ImageFromHandle(hObject);
    if (!o || o->icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    o->magic = 0;
    delete o;
    return TRUE;
}

namespace zyv {
bool ImageSize(const void* handle, int* width, int* height) {
    auto* o = ui::ImageFromHandle(handle);
    // On failure the outputs are left untouched; on success both pointers are written, so neither
    // may be null. Icons and bitmaps are both accepted.
    if (!o) return false;
    *width = o->pixmap.width();
    *height = o->pixmap.height();
    return true;
}
}  // namespace zyv
