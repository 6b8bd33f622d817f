// The pop-up notifier: its own window rising at the corner of the work
// area, staying while the mouse is over it, telling its parent of a click
// on the text and going down after its time; and, where the session has a
// notification service, the notice handed to that service instead.
#include "bars_fixture.h"

#include <uictrls/notifier.h>

#include <mfc/monitor.h>

#include <cstdio>
#include <csignal>
#include <thread>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef ZYV_UICTRLS_DBUS
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#endif

namespace {

using barstest::BarsTest;

class CClickRecorder : public CWnd {
public:
    int clicks = 0;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_TASKBARNOTIFIERCLICKED) {
            ++clicks;
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
};

class NotifierTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus) savedBus_ = bus;
        hadBus_ = bus != nullptr;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(parent.CreateEx(0, "ZyvWnd", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), HMENU()));
    }
    void TearDown() override {
        parent.DestroyWindow();
        if (hadBus_) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
        BarsTest::TearDown();
    }
    void Dress(CTaskbarNotifier& n) {
        ASSERT_EQ(n.Create(&parent), 1);
        ASSERT_TRUE(n.SetSkin(barstest::IDB_SKIN, -1, -1, -1));
        n.SetTextFont("Arial", 90, TN_TEXT_NORMAL, TN_TEXT_UNDERLINE);
        n.SetTextColor(0, 0xC80000);
        n.SetTextRect(CRect(5, 60, n.m_nSkinWidth - 10, n.m_nSkinHeight - 10));
    }
    static void Tick(CTaskbarNotifier& n, UINT_PTR timer, int times = 1) {
        for (int i = 0; i < times; ++i) n.SendMessage(WM_TIMER, timer, 0);
    }
    CClickRecorder parent;
    std::string savedBus_;
    bool hadBus_ = false;
};

bool AnyPixel(const QImage& img, const CRect& r, QColor c) {
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(img.height(), static_cast<int>(r.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(img.width(), static_cast<int>(r.right)); ++x) {
            QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60)
                return true;
        }
    return false;
}

TEST_F(NotifierTest, OwnWindowRisesStaysWhileTheMouseIsOverItAndTellsOfAClick) {
    CTaskbarNotifier n;
    Dress(n);
    EXPECT_EQ(n.m_nSkinWidth, 180);
    EXPECT_EQ(n.m_nSkinHeight, 120);
    EXPECT_FALSE(n.IsOnDesktopService());
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Hidden);

    // 500 ms in, long enough up that only the test's ticks move it.
    n.Show("Отправка изображения на FTP-сервер.", 500, 60000, 500, 40);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Appearing);
    EXPECT_TRUE(n.IsWindowVisible());
    EXPECT_EQ(n.GetShownHeight(), 0);
    Tick(n, CTaskbarNotifier::IDT_APPEARING);
    EXPECT_EQ(n.GetShownHeight(), 40);
    CRect area, wr;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
    n.GetWindowRect(&wr);
    EXPECT_EQ(wr.right, area.right);
    EXPECT_EQ(wr.bottom, area.bottom);
    EXPECT_EQ(wr.Height(), 40);
    Tick(n, CTaskbarNotifier::IDT_APPEARING, 2);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Waiting);
    n.GetWindowRect(&wr);
    EXPECT_EQ(wr, CRect(area.right - 180, area.bottom - 120, area.right, area.bottom));

    // Under the mouse the text takes the selected colour.
    n.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 80));
    EXPECT_TRUE(n.IsTextSelected());
    QImage shot = Grab(n.m_hWnd, "notifier.png");
    EXPECT_TRUE(AnyPixel(shot, CRect(5, 60, 170, 110), QColor(0, 0, 200)));
    n.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 10));  // over the skin, off the text
    EXPECT_FALSE(n.IsTextSelected());
    shot = Grab(n.m_hWnd, "notifier-plain.png");
    EXPECT_FALSE(AnyPixel(shot, CRect(5, 60, 170, 110), QColor(0, 0, 200)));
    EXPECT_TRUE(AnyPixel(shot, CRect(5, 60, 170, 110), QColor(0, 0, 0)));

    // A click on the text tells the parent; one beside it does not.
    n.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 10));
    n.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 80));
    Drain();
    EXPECT_EQ(parent.clicks, 1);

    // Its time ends while the mouse is over it: it stays until the mouse leaves.
    Tick(n, CTaskbarNotifier::IDT_WAITING);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Waiting);
    n.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Disappearing);
    Tick(n, CTaskbarNotifier::IDT_DISAPPEARING, 2);
    EXPECT_EQ(n.GetShownHeight(), 40);
    // A new text while it goes down brings it up again from where it is.
    n.Show("Отправка электронного письма.", 500, 60000, 500, 40);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Appearing);
    EXPECT_EQ(n.GetText(), "Отправка электронного письма.");
    Tick(n, CTaskbarNotifier::IDT_APPEARING, 2);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Waiting);
    Tick(n, CTaskbarNotifier::IDT_WAITING);
    Tick(n, CTaskbarNotifier::IDT_DISAPPEARING, 3);
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Hidden);
    EXPECT_FALSE(n.IsWindowVisible());
    // A click on a window that went down tells nobody.
    n.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 80));
    Drain();
    EXPECT_EQ(parent.clicks, 1);
}

TEST_F(NotifierTest, ItsOwnTimersTakeItUpAndDownAgain) {
    CTaskbarNotifier n;
    Dress(n);
    std::vector<CTaskbarNotifier::State> seen;
    n.Show("Скопировать экран", 40, 40, 40, 60);
    EXPECT_TRUE(PumpUntil([&] {
        if (seen.empty() || seen.back() != n.GetState()) seen.push_back(n.GetState());
        return n.GetState() == CTaskbarNotifier::Hidden;
    }));
    EXPECT_FALSE(n.IsWindowVisible());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), CTaskbarNotifier::Appearing);
    EXPECT_NE(std::find(seen.begin(), seen.end(), CTaskbarNotifier::Waiting), seen.end());
    EXPECT_EQ(parent.clicks, 0);

    // Hide takes it away at once, and Show from another thread works on
    // the window's own thread.
    std::thread sender([&] { n.Show("Из потока", 40, 60000, 40, 60); });
    EXPECT_TRUE(PumpUntil([&] { return n.GetState() == CTaskbarNotifier::Waiting; }));
    sender.join();
    EXPECT_EQ(n.GetText(), "Из потока");
    n.Hide();
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Hidden);
    EXPECT_FALSE(n.IsWindowVisible());
}

TEST_F(NotifierTest, WithoutSkinNothingShows) {
    CTaskbarNotifier n;
    ASSERT_EQ(n.Create(&parent), 1);
    EXPECT_EQ(n.Create(&parent), 0);
    EXPECT_FALSE(n.SetSkin(4242));
    n.Show("текст");
    EXPECT_EQ(n.GetState(), CTaskbarNotifier::Hidden);
    EXPECT_FALSE(n.IsWindowVisible());
}

#ifdef ZYV_UICTRLS_DBUS

// A notification service of the test's own on a private session bus.
class FakeService : public QDBusVirtualObject {
public:
    QMutex mu;
    QStringList bodies;
    QList<uint> closed;
    uint nextId = 7;
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.interface() != "org.freedesktop.Notifications") return false;
        QMutexLocker lock(&mu);
        if (m.member() == "Notify" && m.arguments().size() == 8) {
            bodies << m.arguments().at(3).toString();
            c.send(m.createReply(QVariant::fromValue(nextId)));
            return true;
        }
        if (m.member() == "CloseNotification") {
            closed << m.arguments().value(0).toUInt();
            c.send(m.createReply());
            return true;
        }
        return false;
    }
};

class Bus {
public:
    Bus() {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char buf[512] = {};
        ssize_t n = 0, got;
        // The daemon prints its address once it listens; a bounded wait for it.
        pollfd pfd{fds[0], POLLIN, 0};
        while (n < static_cast<ssize_t>(sizeof(buf) - 1) && poll(&pfd, 1, 5000) > 0 &&
               (got = read(fds[0], buf + n, sizeof(buf) - 1 - n)) > 0) {
            n += got;
            if (memchr(buf, '\n', static_cast<size_t>(n))) break;
        }
        close(fds[0]);
        address_ = std::string(buf, static_cast<size_t>(n));
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    }
    ~Bus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

TEST_F(NotifierTest, WithADesktopServiceTheNoticeGoesThereAndItsClickComesBack) {
    Bus bus;
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon";
    // The service answers on a thread of its own, as a separate program would.
    QThread serviceThread;
    serviceThread.start();
    auto* service = new FakeService;
    service->moveToThread(&serviceThread);
    QDBusConnection sc = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "fake-service");
    ASSERT_TRUE(sc.isConnected());
    ASSERT_TRUE(sc.registerVirtualObject("/org/freedesktop/Notifications", service));
    ASSERT_TRUE(sc.registerService("org.freedesktop.Notifications"));

    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    {
        CTaskbarNotifier n;
        Dress(n);
        n.Show("Отправка изображения на FTP-сервер.", 500, 3000, 500, 1);
        EXPECT_TRUE(n.IsOnDesktopService());
        EXPECT_FALSE(n.IsWindowVisible());  // the service shows it, not our window
        EXPECT_EQ(n.GetState(), CTaskbarNotifier::Hidden);
        {
            QMutexLocker lock(&service->mu);
            EXPECT_EQ(service->bodies, QStringList{"Отправка изображения на FTP-сервер."});
        }
        // The operator clicks another program's notice, then ours.
        QDBusMessage other = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                        "org.freedesktop.Notifications", "ActionInvoked");
        other << 99u << QString("default");
        sc.send(other);
        QDBusMessage ours = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "ActionInvoked");
        ours << 7u << QString("default");
        sc.send(ours);
        EXPECT_TRUE(PumpUntil([&] { return parent.clicks > 0; }));
        Drain();
        EXPECT_EQ(parent.clicks, 1);

        // Turned off, the notifier uses its own window again.
        CTaskbarNotifier::UseDesktopNotifications(FALSE);
        n.Show("Своё окно", 500, 60000, 500, 40);
        EXPECT_EQ(n.GetState(), CTaskbarNotifier::Appearing);
        EXPECT_TRUE(n.IsWindowVisible());
        CTaskbarNotifier::UseDesktopNotifications(TRUE);
        n.Hide();
        QMutexLocker lock(&service->mu);
        EXPECT_EQ(service->closed, QList<uint>{7u});
    }
    sc.unregisterService("org.freedesktop.Notifications");
    sc.unregisterObject("/org/freedesktop/Notifications");
    serviceThread.quit();
    serviceThread.wait();
    delete service;
    QDBusConnection::disconnectFromBus("fake-service");
}

#endif

}  // namespace
