#include <upnpapi/upnp.h>

#include <win/message.h>
#include <win/window.h>

#include <upnp/ixml.h>
#include <upnp/upnp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>

namespace zyv::upnp {

namespace {

constexpr UINT WM_UPNP_EVENT = WM_APP + 0x2F1;

std::mutex g_stackLock;
int g_stackUsers = 0;
bool g_stackUp = false;

// The stack's end, bounded: its server threads may still be reading a
// device's event message that never completes (they give up only after the
// stack's own 30 s), so the stack is finished on a thread of its own and
// waited for a few seconds at most; a later start waits for it to end.
constexpr int kFinishSeconds = 3;
std::shared_future<void> g_finished;

// The finders' description readers still running, of every finder.
std::mutex g_readersLock;
std::condition_variable g_readersDone;
int g_liveReaders = 0;

void WaitForFinish() {
    if (g_finished.valid()) g_finished.wait();
    g_finished = {};
}

template <class Cookies>
void FinishStack(Cookies cookies) {
    auto promise = std::make_shared<std::promise<void>>();
    g_finished = promise->get_future().share();
    std::thread([promise, cookies = std::move(cookies)] {
        {
            std::unique_lock<std::mutex> g(g_readersLock);
            g_readersDone.wait(g, [] { return g_liveReaders == 0; });
        }
        UpnpFinish();
        for (auto* c : cookies) delete c;
        promise->set_value();
    }).detach();
    g_finished.wait_for(std::chrono::seconds(kFinishSeconds));
}

bool StackUp() {
    std::lock_guard<std::mutex> g(g_stackLock);
    if (!g_stackUp) {
        WaitForFinish();
        // An interface that has just come up cannot be bound yet while its
        // IPv6 address is still tentative: the stack is tried for a few seconds.
        int rc = UpnpInit2(nullptr, 0);
        for (int i = 0; rc == UPNP_E_SOCKET_BIND && i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            rc = UpnpInit2(nullptr, 0);
        }
        if (rc != UPNP_E_SUCCESS) return false;
        g_stackUp = true;
    }
    ++g_stackUsers;
    return true;
}

// A description fetched with bounds: a device that stays silent, or sends
// without end, is given up (libupnp's own download has neither bound).
constexpr int kOpenSeconds = 5, kReadSeconds = 5;
constexpr size_t kMaxDescription = 1024 * 1024;

IXML_Document* DownloadDescription(const std::string& url) {
    void* handle = nullptr;
    char* type = nullptr;
    int length = -1, status = 0;
    // The content type belongs to the handle and goes with it.
    if (UpnpOpenHttpGet(url.c_str(), &handle, &type, &length, &status, kOpenSeconds) != UPNP_E_SUCCESS) {
        // A failed open can leave its handle made.
        if (handle) UpnpCloseHttpGet(handle);
        return nullptr;
    }
    if (!handle) return nullptr;
    std::string body;
    bool ok = status == 200 && length <= (int)kMaxDescription;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kReadSeconds);
    char buf[4096];
    while (ok) {
        size_t n = sizeof buf;
        const int rc = UpnpReadHttpGet(handle, buf, &n, kReadSeconds);
        if (rc != UPNP_E_SUCCESS) {
            ok = false;
            break;
        }
        if (n == 0) break;
        body.append(buf, n);
        if (body.size() > kMaxDescription || std::chrono::steady_clock::now() > deadline) ok = false;
    }
    if (!ok) UpnpCancelHttpGet(handle);
    UpnpCloseHttpGet(handle);
    if (!ok || body.empty()) return nullptr;
    IXML_Document* doc = nullptr;
    if (ixmlParseBufferEx(body.c_str(), &doc) != IXML_SUCCESS) return nullptr;
    return doc;
}

std::string ChildText(IXML_Element* e, const char* name) {
    for (IXML_Node* n = ixmlNode_getFirstChild(&e->n); n; n = ixmlNode_getNextSibling(n)) {
        if (ixmlNode_getNodeType(n) != eELEMENT_NODE) continue;
        const char* nn = ixmlNode_getNodeName(n);
        if (!nn || std::string(nn) != name) continue;
        std::string text;
        for (IXML_Node* t = ixmlNode_getFirstChild(n); t; t = ixmlNode_getNextSibling(t))
            if (ixmlNode_getNodeType(t) == eTEXT_NODE || ixmlNode_getNodeType(t) == eCDATA_SECTION_NODE)
                if (const char* v = ixmlNode_getNodeValue(t)) text += v;
        return text;
    }
    return {};
}

std::vector<IXML_Element*> ChildElements(IXML_Element* e, const char* name) {
    std::vector<IXML_Element*> out;
    for (IXML_Node* n = e ? ixmlNode_getFirstChild(&e->n) : nullptr; n; n = ixmlNode_getNextSibling(n))
        if (ixmlNode_getNodeType(n) == eELEMENT_NODE && ixmlNode_getNodeName(n) &&
            std::string(ixmlNode_getNodeName(n)) == name)
            out.push_back(reinterpret_cast<IXML_Element*>(n));
    return out;
}

// A URL of a description made absolute: kept when it names its scheme,
// otherwise joined to the base (the URLBase, else the description's location
// up to its path).
std::string AbsoluteUrl(const std::string& base, const std::string& url) {
    if (url.empty() || url.compare(0, 7, "http://") == 0) return url;
    std::string root = base;
    if (url[0] == '/') {
        const size_t from = root.compare(0, 7, "http://") == 0 ? 7 : 0;
        const size_t slash = root.find('/', from);
        if (slash != std::string::npos) root.resize(slash);
        return root + url;
    }
    if (root.empty() || root.back() != '/') {
        const size_t slash = root.rfind('/');
        if (slash != std::string::npos && slash > 6) root.resize(slash + 1);
        else root += '/';
    }
    return root + url;
}

std::shared_ptr<UPnPDevice> ReadDevice(IXML_Element* e, const std::string& base, int depth) {
    auto d = std::make_shared<UPnPDevice>();
    d->UniqueDeviceName = ChildText(e, "UDN");
    d->FriendlyName = ChildText(e, "friendlyName");
    d->ModelName = ChildText(e, "modelName");
    d->Description = ChildText(e, "modelDescription");
    d->ManufacturerName = ChildText(e, "manufacturer");
    d->ModelNumber = ChildText(e, "modelNumber");
    d->PresentationURL = ChildText(e, "presentationURL");
    d->SerialNumber = ChildText(e, "serialNumber");
    for (IXML_Element* list : ChildElements(e, "serviceList"))
        for (IXML_Element* s : ChildElements(list, "service")) {
            UPnPService service;
            service.id = ChildText(s, "serviceId");
            service.type = ChildText(s, "serviceType");
            service.eventSubUrl = AbsoluteUrl(base, ChildText(s, "eventSubURL"));
            d->Services.push_back(std::move(service));
        }
    if (depth < 16)
        for (IXML_Element* list : ChildElements(e, "deviceList"))
            for (IXML_Element* c : ChildElements(list, "device")) d->Children.push_back(ReadDevice(c, base, depth + 1));
    return d;
}

void LinkServices(UPnPDevice& d, const std::weak_ptr<FinderEvents>& finder) {
    for (auto& s : d.Services) s.finder = finder;
    for (auto& c : d.Children) LinkServices(*c, finder);
}

// The variables of an event's property set: every element inside each
// property, by its name without a prefix.
std::vector<std::pair<std::string, std::string>> ChangedVariables(IXML_Document* doc) {
    std::vector<std::pair<std::string, std::string>> out;
    IXML_Node* set = doc ? ixmlNode_getFirstChild(&doc->n) : nullptr;
    while (set && ixmlNode_getNodeType(set) != eELEMENT_NODE) set = ixmlNode_getNextSibling(set);
    for (IXML_Node* p = set ? ixmlNode_getFirstChild(set) : nullptr; p; p = ixmlNode_getNextSibling(p)) {
        if (ixmlNode_getNodeType(p) != eELEMENT_NODE) continue;
        for (IXML_Node* v = ixmlNode_getFirstChild(p); v; v = ixmlNode_getNextSibling(v)) {
            if (ixmlNode_getNodeType(v) != eELEMENT_NODE || !ixmlNode_getNodeName(v)) continue;
            std::string name = ixmlNode_getNodeName(v);
            const size_t colon = name.find(':');
            if (colon != std::string::npos) name.erase(0, colon + 1);
            std::string text;
            for (IXML_Node* t = ixmlNode_getFirstChild(v); t; t = ixmlNode_getNextSibling(t))
                if (ixmlNode_getNodeType(t) == eTEXT_NODE || ixmlNode_getNodeType(t) == eCDATA_SECTION_NODE)
                    if (const char* x = ixmlNode_getNodeValue(t)) text += x;
            out.emplace_back(std::move(name), std::move(text));
        }
    }
    return out;
}

constexpr int kSubscriptionSeconds = 1800;
constexpr int kReaders = 4;  // descriptions read at once
constexpr int kSettleSeconds = 1;
constexpr int kAskingAtOnce = 8;
constexpr size_t kEarlyEvents = 64;

// One callback of a service, subscribed by the finder.
struct Subscription {
    UPnPService service;
    std::shared_ptr<IUPnPServiceCallback> callback;
    std::string sid;     // empty while the subscription is being made
    bool asked = false;  // sent to the device
};

using Variables = std::vector<std::pair<std::string, std::string>>;

}  // namespace

struct FinderEvents {
    virtual ~FinderEvents() = default;
};

struct CUPnPDeviceFinder::Impl : FinderEvents, std::enable_shared_from_this<Impl> {
    std::mutex lock;
    std::string type;
    IUPnPDeviceFinderCallback* callback = nullptr;
    UpnpClient_Handle handle = -1;
    HWND window{};
    bool created = false, started = false, cancelled = false, completed = false;
    std::set<std::string> seen;                // unique device names reported or being read
    std::deque<std::function<void()>> events;  // for the window thread
    std::shared_ptr<Impl>* cookie = nullptr;
    std::vector<std::shared_ptr<Subscription>> subscriptions;
    std::deque<std::shared_ptr<Subscription>> waiting;  // not sent yet
    int asking = 0;                                     // sent, not answered
    // Events that came before their subscription's answer was handled.
    std::deque<std::pair<std::string, Variables>> early;
    // Answers waiting for a reader, and those not read yet (queued or being read).
    std::deque<std::pair<std::string, std::string>> toRead;
    int pending = 0, busyReaders = 0;
    bool ended = false;  // the completion is on its way to the window thread
    int readers = 0;     // running; each holds the finder
    std::thread windowThread;
    std::condition_variable changed;  // answers, reads done, cancel

    // `found`: a device's report, dropped once the completion is on its way.
    void Post(std::function<void()> f, bool found = false) {
        std::lock_guard<std::mutex> g(lock);
        if (cancelled || !window || (found && ended)) return;
        events.push_back(std::move(f));
        ::PostMessage(window, WM_UPNP_EVENT, 0, 0);
    }
    void Drain() {
        for (;;) {
            std::function<void()> f;
            {
                std::lock_guard<std::mutex> g(lock);
                if (cancelled || events.empty()) return;
                f = std::move(events.front());
                events.pop_front();
            }
            f();
        }
    }
    // An answer of the search, on one of the stack's threads: it is only
    // queued for a reader of the finder's own. The stack's threads are few
    // and its job queue short (100 jobs): a description read here would hold
    // a thread for the whole download, and a burst of answers (every device
    // answers each copy of the search) would then overflow the queue, which
    // throws answers away ("too many jobs").
    void OnResult(const UpnpDiscovery* d) {
        if (UpnpDiscovery_get_ErrCode(d) != UPNP_E_SUCCESS) return;
        std::string udn = UpnpDiscovery_get_DeviceID_cstr(d);
        std::string location = UpnpDiscovery_get_Location_cstr(d);
        std::lock_guard<std::mutex> g(lock);
        if (cancelled || completed || udn.empty() || !seen.insert(udn).second) return;
        toRead.emplace_back(std::move(udn), std::move(location));
        ++pending;
        if (readers < kReaders && readers < (int)toRead.size() + busyReaders) {
            ++readers;
            {
                std::lock_guard<std::mutex> live(g_readersLock);
                ++g_liveReaders;
            }
            std::thread([self = shared_from_this()] {
                self->ReadAnswers();
                std::lock_guard<std::mutex> live(g_readersLock);
                --g_liveReaders;
                g_readersDone.notify_all();
            }).detach();
        }
        changed.notify_all();
    }
    void ReadAnswers() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            changed.wait(g, [this] { return cancelled || !toRead.empty(); });
            if (cancelled) {
                --readers;
                changed.notify_all();
                return;
            }
            auto [udn, location] = std::move(toRead.front());
            toRead.pop_front();
            ++busyReaders;
            g.unlock();
            ReadAnswer(udn, location);
            g.lock();
            --busyReaders;
            --pending;
            changed.notify_all();
        }
    }
    // The search window: exactly the search time from the start. The stack
    // counts its own time-out in whole seconds of the clock, so it ends the
    // search up to a second before; no answer comes after that. Answers taken
    // within the window are read before the completion is reported, those of
    // a device that is slow to describe itself for at most a second more; a
    // description read after the completion is not reported.
    void RunWindow(std::chrono::steady_clock::time_point end) {
        std::unique_lock<std::mutex> g(lock);
        if (changed.wait_until(g, end, [this] { return cancelled; })) return;
        completed = true;
        changed.wait_until(g, end + std::chrono::seconds(kSettleSeconds), [this] { return cancelled || pending == 0; });
        if (cancelled) return;
        ended = true;
        g.unlock();
        Post([self = shared_from_this()] {
            if (self->callback) self->callback->SearchComplete(1);
        });
    }
    void ReadAnswer(const std::string& udn, const std::string& location) {
        IXML_Document* doc = DownloadDescription(location);
        if (!doc) {
            std::lock_guard<std::mutex> g(lock);
            seen.erase(udn);  // a later answer may read
            return;
        }
        std::shared_ptr<UPnPDevice> device;
        IXML_NodeList* roots = ixmlDocument_getElementsByTagName(doc, "root");
        if (roots) {
            auto* root = reinterpret_cast<IXML_Element*>(ixmlNodeList_item(roots, 0));
            std::string base = root ? ChildText(root, "URLBase") : std::string();
            if (base.empty()) base = location;
            auto devs = ChildElements(root, "device");
            if (!devs.empty()) device = ReadDevice(devs[0], base, 0);
            ixmlNodeList_free(roots);
        }
        ixmlDocument_free(doc);
        if (!device || device->UniqueDeviceName.empty()) return;
        device->DocumentURL = location;
        auto self = shared_from_this();
        LinkServices(*device, std::weak_ptr<FinderEvents>(self));
        Post(
            [self, device] {
                if (self->callback) self->callback->DeviceAdded(1, device);
            },
            true);
    }
    HRESULT Subscribe(const UPnPService& service, std::shared_ptr<IUPnPServiceCallback> callback) {
        auto sub = std::make_shared<Subscription>();
        sub->service = service;
        sub->callback = std::move(callback);
        {
            std::lock_guard<std::mutex> g(lock);
            if (cancelled) return E_FAIL;
            subscriptions.push_back(sub);
            waiting.push_back(sub);
        }
        AskNext();
        return S_OK;
    }
    // Sends the waiting subscriptions, a few at a time: the stack's job
    // queue is short, and a hundred devices' services would overflow it.
    void AskNext() {
        for (;;) {
            std::shared_ptr<Subscription> sub;
            {
                std::lock_guard<std::mutex> g(lock);
                if (cancelled || waiting.empty() || asking >= kAskingAtOnce) return;
                sub = waiting.front();
                waiting.pop_front();
                sub->asked = true;
                ++asking;
            }
            const int rc = UpnpSubscribeAsync(handle, sub->service.eventSubUrl.c_str(), kSubscriptionSeconds,
                                              OnStackEvent, cookie);
            if (rc == UPNP_E_SUCCESS) continue;
            std::lock_guard<std::mutex> g(lock);
            --asking;
            if (rc == UPNP_E_OUTOF_MEMORY && asking > 0) {
                // The queue is full: asked again when an answer frees it.
                sub->asked = false;
                waiting.push_front(sub);
                return;
            }
            for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it)
                if (*it == sub) {
                    subscriptions.erase(it);
                    break;
                }
        }
    }
    // The first subscription to that URL still waiting for its answer.
    std::shared_ptr<Subscription> PendingFor(const std::string& url) {
        for (auto& s : subscriptions)
            if (s->asked && s->sid.empty() && s->service.eventSubUrl == url) return s;
        return nullptr;
    }
    std::shared_ptr<Subscription> BySid(const std::string& sid) {
        for (auto& s : subscriptions)
            if (!sid.empty() && s->sid == sid) return s;
        return nullptr;
    }
    void Deliver(const std::shared_ptr<Subscription>& sub, const Variables& vars) {
        for (const auto& [name, value] : vars)
            Post([sub, name = name, value = value] { sub->callback->StateVariableChanged(sub->service, name, value); });
    }
    void OnSubscribed(const UpnpEventSubscribe* e) {
        const std::string url = UpnpEventSubscribe_get_PublisherUrl_cstr(e);
        std::shared_ptr<Subscription> sub;
        std::vector<Variables> waiting;
        {
            std::lock_guard<std::mutex> g(lock);
            if (asking > 0) --asking;
        }
        AskNext();
        {
            std::lock_guard<std::mutex> g(lock);
            sub = PendingFor(url);
            if (!sub) return;
            if (UpnpEventSubscribe_get_ErrCode(e) != UPNP_E_SUCCESS) {
                for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it)
                    if (*it == sub) {
                        subscriptions.erase(it);
                        break;
                    }
                return;
            }
            sub->sid = UpnpEventSubscribe_get_SID_cstr(e);
            for (auto it = early.begin(); it != early.end();) {
                if (it->first == sub->sid) {
                    waiting.push_back(std::move(it->second));
                    it = early.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& vars : waiting) Deliver(sub, vars);
    }
    void OnEvent(const UpnpEvent* e) {
        const std::string sid = UpnpEvent_get_SID_cstr(e);
        Variables vars = ChangedVariables(UpnpEvent_get_ChangedVariables(e));
        std::shared_ptr<Subscription> sub;
        {
            std::lock_guard<std::mutex> g(lock);
            if (cancelled) return;
            sub = BySid(sid);
            if (!sub) {
                if (early.size() >= kEarlyEvents) early.pop_front();
                early.emplace_back(sid, std::move(vars));
                return;
            }
        }
        Deliver(sub, vars);
    }
    void OnLost(const UpnpEventSubscribe* e) {
        std::shared_ptr<Subscription> sub;
        {
            std::lock_guard<std::mutex> g(lock);
            sub = BySid(UpnpEventSubscribe_get_SID_cstr(e));
        }
        if (sub) Post([sub] { sub->callback->ServiceInstanceDied(sub->service); });
    }
    static int OnStackEvent(Upnp_EventType type, const void* event, void* cookie);

    // Ends the readers. A reader still in a download (a device that stays
    // silent) is waited for a few seconds at most; it ends with its bounded
    // fetch, and the stack is finished only after it.
    void StopThreads() {
        std::unique_lock<std::mutex> g(lock);
        cancelled = true;
        changed.notify_all();
        changed.wait_for(g, std::chrono::seconds(kFinishSeconds), [this] { return readers == 0; });
    }
};

namespace {

int OnUpnpEvent(Upnp_EventType type, const void* event, void* cookie) {
    auto impl = *static_cast<std::shared_ptr<CUPnPDeviceFinder::Impl>*>(cookie);
    switch (type) {
    case UPNP_DISCOVERY_SEARCH_RESULT: impl->OnResult(static_cast<const UpnpDiscovery*>(event)); break;
    case UPNP_EVENT_SUBSCRIBE_COMPLETE: impl->OnSubscribed(static_cast<const UpnpEventSubscribe*>(event)); break;
    case UPNP_EVENT_RECEIVED: impl->OnEvent(static_cast<const UpnpEvent*>(event)); break;
    case UPNP_EVENT_AUTORENEWAL_FAILED:
    case UPNP_EVENT_SUBSCRIPTION_EXPIRED: impl->OnLost(static_cast<const UpnpEventSubscribe*>(event)); break;
    default: break;
    }
    return 0;
}

LRESULT CALLBACK EventWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_UPNP_EVENT) {
        auto* impl = reinterpret_cast<CUPnPDeviceFinder::Impl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        if (impl) impl->Drain();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int CUPnPDeviceFinder::Impl::OnStackEvent(Upnp_EventType type, const void* event, void* cookie) {
    return OnUpnpEvent(type, event, cookie);
}

HRESULT UPnPService::AddCallback(std::shared_ptr<IUPnPServiceCallback> callback) const {
    if (!callback || eventSubUrl.empty()) return E_FAIL;
    auto events = finder.lock();
    if (!events) return E_FAIL;
    return static_cast<CUPnPDeviceFinder::Impl*>(events.get())->Subscribe(*this, std::move(callback));
}

int SearchSeconds() {
    const char* v = std::getenv("ZYV_UPNP_SEARCH_SECONDS");
    const int n = v ? std::atoi(v) : 3;
    return n < 1 ? 1 : n > 30 ? 30 : n;
}

CUPnPDeviceFinder::CUPnPDeviceFinder() = default;

CUPnPDeviceFinder::~CUPnPDeviceFinder() {
    if (m_impl) CancelAsyncFind(1);
}

HRESULT CUPnPDeviceFinder::CreateAsyncFind(const std::string& type, DWORD, IUPnPDeviceFinderCallback* callback,
                                           LONG* find) {
    if (!callback || !find || m_impl) return E_FAIL;
    if (!StackUp()) return E_FAIL;
    auto impl = std::make_shared<Impl>();
    impl->type = type;
    impl->callback = callback;
    impl->cookie = new std::shared_ptr<Impl>(impl);
    if (UpnpRegisterClient(OnUpnpEvent, impl->cookie, &impl->handle) != UPNP_E_SUCCESS) {
        delete impl->cookie;
        std::lock_guard<std::mutex> g(g_stackLock);
        --g_stackUsers;
        return E_FAIL;
    }
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = EventWindowProc;
        wc.lpszClassName = "ZyvUpnpFinder";
        RegisterClass(&wc);
        registered = true;
    }
    impl->window = CreateWindowEx(0, "ZyvUpnpFinder", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtr(impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    impl->created = true;
    m_impl = impl;
    *find = 1;
    return S_OK;
}

HRESULT CUPnPDeviceFinder::StartAsyncFind(LONG find) {
    if (!m_impl || find != 1 || m_impl->started) return E_FAIL;
    m_impl->started = true;
    if (m_impl->type.empty()) return E_FAIL;
    const int seconds = SearchSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The stack sends its copies of the search with pauses between them
    // (those of IPv6 first: over half a second in all) before it returns, so
    // the search is sent from the window's own thread and the caller's
    // thread is free for the devices found meanwhile. A search the stack
    // refuses finds nothing and completes with its window.
    Impl* impl = m_impl.get();
    m_impl->windowThread = std::thread([impl, seconds, end] {
        UpnpSearchAsync(impl->handle, seconds, impl->type.c_str(), impl->cookie);
        impl->RunWindow(end);
    });
    return S_OK;
}

HRESULT CUPnPDeviceFinder::CancelAsyncFind(LONG find) {
    if (!m_impl || find != 1) return E_FAIL;
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->cancelled = true;
        m_impl->events.clear();
    }
    // The window's thread ends first (it may still be sending the search);
    // unregistering waits for the stack's callbacks of this client to end;
    // a reader still in a download ends with its bounded fetch.
    m_impl->changed.notify_all();
    if (m_impl->windowThread.joinable()) m_impl->windowThread.join();
    UpnpUnRegisterClient(m_impl->handle);
    m_impl->StopThreads();
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->subscriptions.clear();
        m_impl->waiting.clear();
        m_impl->early.clear();
    }
    if (m_impl->window) DestroyWindow(m_impl->window);
    m_impl->window = HWND{};
    // A callback of the stack may still be reading the cookie: it is freed
    // once the stack has finished.
    static std::vector<std::shared_ptr<Impl>*> cookies;
    std::lock_guard<std::mutex> g(g_stackLock);
    cookies.push_back(m_impl->cookie);
    m_impl.reset();
    if (--g_stackUsers == 0 && g_stackUp) {
        std::vector<std::shared_ptr<Impl>*> done;
        done.swap(cookies);
        FinishStack(std::move(done));
        g_stackUp = false;
    }
    return S_OK;
}

}  // namespace zyv::upnp
