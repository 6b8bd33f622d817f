// The desktop side of the pop-up notifier: notices handed to the session's
// notification service (org.freedesktop.Notifications on the session bus),
// which reports the operator's click on them.
#include "notifier_p.h"

#include <cstdlib>

#ifdef ZYV_UICTRLS_DBUS

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <mfc/app.h>

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 700;  // a service that does not answer by then is taken as absent

// Hears the service's signals and tells the notifier's window.
class Listener : public QObject {
    Q_OBJECT
public:
    Listener(HWND window, UINT message) : m_window(window), m_message(message) {}
    uint32_t id = 0;  // our notice on the service, 0 none
    bool active = false;

public Q_SLOTS:
    void actionInvoked(uint noticeId, const QString& action) {
        // The service's signals concern the notices of other programs too, so ours is picked out
        // by its id.
        if (!active || noticeId != id) return;
        (void)action;
        ::PostMessage(m_window, m_message, 0, 0);
    }
    void notificationClosed(uint noticeId, uint reason) {
        (void)reason;
        // The id is kept after closing; the next Notify passes it on as the notice to replace.
        if (noticeId == id) active = false;
    }

private:
    HWND m_window;
    UINT m_message;
};
}  // namespace

struct CTaskbarNotifier::Desktop::Impl {
    QString connectionName;
    Listener* listener = nullptr;
    bool connected = false;

    // Looks up by name the connection opened in the constructor; no new one is made.
    QDBusConnection Bus() const { return QDBusConnection(connectionName); }
};

// Each early return leaves connected false. Notify then answers false, Close does nothing and
// Active is false, so the notifier falls back to its own window.
CTaskbarNotifier::Desktop::Desktop(HWND window, UINT message) : impl(new Impl) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    // The name is derived from the bus address, so notifiers on the same bus share one connection.
    // For that reason the destructor removes just its own signal connections and leaves the bus
    // connection open.
    impl->connectionName = QString("zyv-notifier:") + QString::fromUtf8(address);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), impl->connectionName);
    if (!bus.isConnected()) return;
    impl->listener = new Listener(window, message);
    bus.connect(kService, kPath, kInterface, "ActionInvoked", impl->listener, SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, "NotificationClosed", impl->listener,
                SLOT(notificationClosed(uint, uint)));
    impl->connected = true;
}

CTaskbarNotifier::Desktop::~Desktop() {
    // Closing needs both the connection and the listener's id, so it comes before the listener is
    // unhooked and deleted.
    Close();
    if (impl->connected) {
        QDBusConnection bus = impl->Bus();
        bus.disconnect(kService, kPath, kInterface, "ActionInvoked", impl->listener,
                       SLOT(actionInvoked(uint, QString)));
        bus.disconnect(kService, kPath, kInterface, "NotificationClosed", impl->listener,
                       SLOT(notificationClosed(uint, uint)));
    }
    delete impl->listener;
    delete impl;
}

// Up to three blocking calls are made: is the service running, can the bus start it, and the
// notice itself. At 700 ms each, the caller waits about 2.1 seconds at worst. A false result tells
// StartShow to use its own window.
bool CTaskbarNotifier::Desktop::Notify(const CString& text, DWORD timeoutMs) {
    if (!impl->connected) return false;
    QDBusConnection bus = impl->Bus();
    if (!bus.isConnected()) return false;
    // Whether anyone serves notices on this bus (asked with a short time-out:
    // the operator's window waits for the answer).
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner");
    ask << QString(kService);
    QDBusMessage owned = bus.call(ask, QDBus::Block, kCallTimeoutMs);
    // An error, a time-out and an empty reply all count as no service, because each fails one of
    // these tests.
    bool present = owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
                   owned.arguments().first().toBool();
    if (!present) {
        // A service the bus starts on the first notice counts as well.
        QDBusMessage list = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "ListActivatableNames");
        QDBusMessage names = bus.call(list, QDBus::Block, kCallTimeoutMs);
        present = names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty() &&
                  names.arguments().first().toStringList().contains(kService);
    }
    if (!present) return false;
    CWinApp* app = AfxGetApp();
    QString appName = QString::fromUtf8(app && app->m_pszAppName ? app->m_pszAppName : "");
    QString body = QString::fromUtf8(text.GetString());
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // The second argument is the notice to replace, 0 for the first one. The action list holds
    // pairs of key and label; "default" is the key a service reports when the notice itself is
    // clicked, which is how actionInvoked gets to hear of it.
    call << appName << static_cast<uint>(impl->listener->id) << QString() << body << QString()
         << QStringList{"default", body} << QVariantMap() << static_cast<int>(timeoutMs);
    QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // The service's id is what the two slots compare against, so it has to be stored before their
    // signals can match. An id of 0 means no notice and makes the call fail.
    impl->listener->id = reply.arguments().first().toUInt();
    impl->listener->active = impl->listener->id != 0;
    return impl->listener->active;
}

// Nothing is sent unless a notice is still up, so repeated calls do no harm. The notice counts as
// gone afterwards whether or not the service answered.
void CTaskbarNotifier::Desktop::Close() {
    if (!impl->connected || !impl->listener || !impl->listener->active) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << static_cast<uint>(impl->listener->id);
    impl->Bus().call(call, QDBus::Block, kCallTimeoutMs);
    impl->listener->active = false;
}

// Turns false by itself once the service reports our notice closed, for example after its time has
// run out.
bool CTaskbarNotifier::Desktop::Active() const { return impl->listener && impl->listener->active; }

#include "notifier_desktop.moc"

#else  // no D-Bus library: the notifier always uses its own window

struct CTaskbarNotifier::Desktop::Impl {};
// In a build without D-Bus the class keeps its interface but holds no Impl. Notify answers false,
// which sends StartShow on to its own window.
CTaskbarNotifier::Desktop::Desktop(HWND, UINT) : impl(nullptr) {}
CTaskbarNotifier::Desktop::~Desktop() = default;
bool CTaskbarNotifier::Desktop::Notify(const CString&, DWORD) { return false; }
void CTaskbarNotifier::Desktop::Close() {}
bool CTaskbarNotifier::Desktop::Active() const { return false; }

#endif
