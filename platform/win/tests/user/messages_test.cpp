// Window handles, queues, sending and posting inside one process.
#include <atomic>
#include <set>
#include <thread>

#include "helpers.h"

using namespace usertest;

namespace {

class Messages : public RootFixture {};

// Many tests call this in the same process, so the class name may already be registered. The
// result of RegisterClass is ignored; a class that is truly absent shows up later, when MakeWindow
// returns null.
void RegisterAnswer() {
    WNDCLASS wc{};
    wc.lpfnWndProc = AnswerProc;
    wc.lpszClassName = "ZyvTestAnswer";
    RegisterClass(&wc);
}

// With the default parent HWND_MESSAGE the window is message-only, which FindWindow does not
// report. A test that needs a top-level window must pass a null parent instead. The window belongs
// to the calling thread, so that thread has to handle what is sent to it.
HWND MakeWindow(const char* cls, const char* title, HWND parent = HWND_MESSAGE, DWORD style = 0) {
    return CreateWindowEx(0, cls, title, style, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
}

// Checks the layout of a handle value: bit 31 is clear and the bits from 22 up hold the process
// slot, which leaves the low 22 bits to tell windows apart. In slot 3, for example, values run
// from 0xC00000 to 0xFFFFFF.
TEST_F(Messages, HandlesCarrySlotAndAreNeverReused) {
    RegisterAnswer();
    std::set<uint32_t> seen;
    uint32_t slot = zyv::ProcessSlot();
    HWND first;
    for (int i = 0; i < 50; ++i) {
        HWND h = MakeWindow("ZyvTestAnswer", "w");
        ASSERT_TRUE(h);
        if (i == 0) first = h;
        uint32_t v = HwndToValue(h);
        EXPECT_EQ(v & 0x80000000u, 0u);
        EXPECT_EQ(v >> 22, slot);
        // The set keeps the values of windows already destroyed, so insert reports a duplicate
        // even when the earlier owner is long gone.
        EXPECT_TRUE(seen.insert(v).second) << "handle value reused: " << v;
        ASSERT_TRUE(DestroyWindow(h));
    }
    // This handle died before 49 more windows were made, so a recycled value would be most likely
    // to show here. A send to it answers 0, which a window procedure could also return, hence the
    // check of the last error.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(SendMessage(first, kDouble, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessage(first, kDouble, 1, 0));
}

TEST_F(Messages, CreateRefusesUnknownClassAndChildWithoutParent) {
    EXPECT_FALSE(MakeWindow("NoSuchClass", "x"));
    RegisterAnswer();
    // A null parent is acceptable for a top-level window but not together with WS_CHILD.
    EXPECT_FALSE(MakeWindow("ZyvTestAnswer", "x", HWND(), WS_CHILD));
    // A parent handle that names no window makes creation fail; it is not treated as if no parent
    // had been given.
    EXPECT_FALSE(MakeWindow("ZyvTestAnswer", "x", HwndFromValue(12345)));
}

TEST_F(Messages, PostedMessagesKeepOrderAndQuitEndsTheLoop) {
    RegisterAnswer();
    HWND h = MakeWindow("ZyvTestAnswer", "w");
    for (WPARAM i = 0; i < 5; ++i) ASSERT_TRUE(PostMessage(h, WM_USER + 10, i, 0));
    // The quit is requested while five posts are still waiting. It must not overtake them:
    // GetMessage hands out the posts first, then returns zero with WM_QUIT and the exit code 42 in
    // wParam.
    PostQuitMessage(42);
    MSG m;
    for (WPARAM i = 0; i < 5; ++i) {
        ASSERT_TRUE(GetMessage(&m, HWND(), 0, 0));
        EXPECT_EQ(m.hwnd, h);
        EXPECT_EQ(m.wParam, i);
    }
    EXPECT_FALSE(GetMessage(&m, HWND(), 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 42u);
    DestroyWindow(h);
}

TEST_F(Messages, PeekFiltersByRangeAndLeavesOthers) {
    RegisterAnswer();
    HWND h = MakeWindow("ZyvTestAnswer", "w");
    PostMessage(h, WM_USER + 1, 1, 0);
    PostMessage(h, WM_USER + 7, 7, 0);
    MSG m;
    // PM_NOREMOVE leaves message 7 in the queue, so the next call finds it again and takes it out.
    // The third call then finds nothing in the range although message 1 is still waiting, and a
    // range of 0 to 0 means no filter, which brings that one out.
    ASSERT_TRUE(PeekMessage(&m, HWND(), WM_USER + 5, WM_USER + 9, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 7u);
    ASSERT_TRUE(PeekMessage(&m, HWND(), WM_USER + 5, WM_USER + 9, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_USER + 5, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    DestroyWindow(h);
}

TEST_F(Messages, PostedQueueIsBounded) {
    RegisterAnswer();
    HWND h = MakeWindow("ZyvTestAnswer", "w");
    // Counts the posts that were accepted. The loop tries at most five beyond the limit, so it
    // ends even if the queue has no bound, and the count is then too high for the check below.
    size_t ok = 0;
    while (ok < zyv::PostedQueueLimit + 5 && PostMessage(h, WM_USER, 0, 0)) ++ok;
    EXPECT_EQ(ok, zyv::PostedQueueLimit);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    MSG m;
    // Emptying the queue makes room again: the limit applies to messages waiting, not to the
    // number ever posted.
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {}
    EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0));
    DestroyWindow(h);
}

TEST_F(Messages, ThreadMessageToAThreadThatHasNotPumpedYetIsKept) {
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Zero means the thread has not yet stored its id; the test spins on this before posting. The
    // thread then sits on the event, so the message arrives before its first PeekMessage.
    std::atomic<DWORD> tid{0};
    std::atomic<UINT> got{0};
    std::thread t([&] {
        tid = GetCurrentThreadId();
        WaitForSingleObject(go, 30000);  // the post happens before this thread touches its queue
        MSG m;
        if (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) got = m.message;
    });
    while (!tid) std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 3, 0, 0));
    SetEvent(go);
    t.join();
    EXPECT_EQ(got.load(), static_cast<UINT>(WM_APP + 3));
    EXPECT_FALSE(PostThreadMessage(tid, WM_APP, 0, 0));  // the thread has ended
    CloseHandle(go);
}

// Both threads send to each other's window at the same time: neither blocks
// for good, because a thread waiting for its answer handles sent messages.
LRESULT SendMany(HWND to, HANDLE myDone, HANDLE otherDone) {
    LRESULT sum = 0;
    for (int i = 0; i < 300; ++i) sum += SendMessage(to, kDouble, static_cast<WPARAM>(i), 0);
    // Set before the loop below, since the other side stays in its own loop until it sees this
    // event. Were it set after the loop, both sides would wait until their time limit.
    SetEvent(myDone);
    // Keep answering until the other side is through too.
    while (MsgWaitForMultipleObjects(1, &otherDone, FALSE, 30000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        // The peek is made for its side effect: it runs the procedures of sent messages that are
        // waiting. PM_NOREMOVE keeps posted messages in the queue. With one object in the wait,
        // WAIT_OBJECT_0 + 1 means queue input, and the other side's event or a timeout ends the
        // loop.
        MSG m;
        PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE);
    }
    return sum;
}

TEST_F(Messages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    RegisterAnswer();
    HWND mine = MakeWindow("ZyvTestAnswer", "a");
    std::atomic<uint32_t> theirs{0};
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Holds the second thread back until this one is about to send as well, so that the two runs
    // of 300 sends overlap.
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE doneA = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE doneB = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> theirSum{0};
    std::thread t([&] {
        HWND h = MakeWindow("ZyvTestAnswer", "b");
        theirs = HwndToValue(h);
        SetEvent(ready);
        WaitForSingleObject(go, 30000);
        theirSum = SendMany(mine, doneB, doneA);
        // SendMany normally returns here after doneA is set, which means the main thread has made
        // its last send to this window. Destroying it earlier would make those sends fail.
        DestroyWindow(h);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
    SetEvent(go);
    LRESULT sum = SendMany(HwndFromValue(theirs), doneA, doneB);
    t.join();
    // Sum of 2i+1 for i < 300.
    EXPECT_EQ(sum, 300 * 300);
    EXPECT_EQ(theirSum.load(), 300 * 300);
    DestroyWindow(mine);
    for (HANDLE e : {ready, go, doneA, doneB}) CloseHandle(e);
}

// While a thread waits for its answer, a message posted to it stays queued;
// only the sent one is handled.
std::atomic<int> g_postedSeen{0};
// Starts at -1 so that a probe that never ran differs from a probe that saw no posted message.
std::atomic<int> g_postedSeenAtProbe{-1};
// Message 20 is the posted one and is counted. Message 21 is the sent one: it records how many
// posts had been handled by then and answers 5.
LRESULT CALLBACK ProbeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 20) {
        ++g_postedSeen;
        return 0;
    }
    if (msg == WM_USER + 21) {
        g_postedSeenAtProbe = g_postedSeen.load();
        return 5;
    }
    return DefWindowProc(h, msg, w, l);
}
// Posts to the caller's window first and sends to it second, so the post is already queued when
// the send is handled. The added 1 shows that the answer passed through both procedures.
LRESULT CALLBACK PosterProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 30) {
        HWND back = HwndFromValue(static_cast<uint32_t>(w));
        PostMessage(back, WM_USER + 20, 0, 0);
        return SendMessage(back, WM_USER + 21, 0, 0) + 1;
    }
    return DefWindowProc(h, msg, w, l);
}

TEST_F(Messages, WaitingForAnAnswerHandlesSentMessagesOnly) {
    WNDCLASS a{}, b{};
    a.lpfnWndProc = ProbeProc;
    a.lpszClassName = "ZyvTestProbe";
    b.lpfnWndProc = PosterProc;
    b.lpszClassName = "ZyvTestPoster";
    RegisterClass(&a);
    RegisterClass(&b);
    // Made on the test's own thread, so ProbeProc runs on this thread while it is blocked in the
    // SendMessage below.
    HWND probe = MakeWindow("ZyvTestProbe", "p");
    std::atomic<uint32_t> poster{0};
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread t([&] {
        HWND h = MakeWindow("ZyvTestPoster", "q");
        poster = HwndToValue(h);
        SetEvent(ready);
        while (MsgWaitForMultipleObjects(1, &stop, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG m;
            while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
        }
        DestroyWindow(h);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
    g_postedSeen = 0;
    // The poster thread posts 20 and sends 21 back to this thread, which answers 5 while still
    // waiting; the poster adds 1, giving 6. The recorded count must be 0, because the post stays
    // queued until the loop further down dispatches it.
    EXPECT_EQ(SendMessage(HwndFromValue(poster), WM_USER + 30, HwndToValue(probe), 0), 6);
    EXPECT_EQ(g_postedSeenAtProbe.load(), 0);
    MSG m;
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
    EXPECT_EQ(g_postedSeen.load(), 1);
    SetEvent(stop);
    t.join();
    DestroyWindow(probe);
    CloseHandle(ready);
    CloseHandle(stop);
}

TEST_F(Messages, SendToAWindowWhoseThreadEndedFails) {
    RegisterAnswer();
    std::atomic<uint32_t> v{0};
    // The window is never destroyed explicitly; the end of its thread must be enough to make the
    // handle invalid.
    std::thread t([&] { v = HwndToValue(MakeWindow("ZyvTestAnswer", "gone")); });
    t.join();
    HWND h = HwndFromValue(v);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, kDouble, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A plain int is enough: CountTimer is called from DispatchMessage on the test's own thread.
int g_timerCalls = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

TEST_F(Messages, TimersFireAndStopWhenKilled) {
    RegisterAnswer();
    HWND h = MakeWindow("ZyvTestAnswer", "t");
    ASSERT_EQ(SetTimer(h, 7, 10, nullptr), 7u);
    MSG m;
    bool fired = false;
    for (int i = 0; i < 100 && !fired; ++i) {
        // With no objects the wait ends on a due timer or after five seconds. The outer loop
        // allows for wakes that bring no timer message, and its 100 rounds keep a broken timer
        // from hanging the test.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER);
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE))
            if (m.message == WM_TIMER && m.hwnd == h && m.wParam == 7u) fired = true;
    }
    EXPECT_TRUE(fired);
    EXPECT_TRUE(KillTimer(h, 7));
    EXPECT_FALSE(KillTimer(h, 7));
    // With its last timer killed, the thread has no due time left, which is reported as INFINITE.
    EXPECT_EQ(zyv::NextTimerDelayMs(), INFINITE);

    // A thread timer with a procedure: DispatchMessage calls it.
    g_timerCalls = 0;
    // Without a window the id passed in is not used and the call returns a new one, so two such
    // timers must get different ids. The second has a ten-second interval and is here to be
    // compared, not to fire.
    UINT_PTR a = SetTimer(HWND(), 0, 10, CountTimer);
    UINT_PTR b = SetTimer(HWND(), 0, 10000, CountTimer);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    for (int i = 0; i < 100 && g_timerCalls == 0; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER);
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    EXPECT_GE(g_timerCalls, 1);
    KillTimer(HWND(), a);
    KillTimer(HWND(), b);
    DestroyWindow(h);
}

// Posted messages come before timers, except that a timer which fell due
// before a message was posted comes before that message; among due timers
// the one due first comes first. A thread whose every round brings a new
// post (a wall whose pictures come faster than its window paints them)
// still gets its timers.
TEST_F(Messages, AStreamOfPostsDoesNotHoldTimersBack) {
    constexpr UINT kWork = WM_USER + 40;
    const DWORD self = GetCurrentThreadId();
    MSG m;
    // Each message takes longer to handle than the timer's interval and
    // posts the next one.
    const UINT_PTR t = SetTimer(HWND(), 0, 10, nullptr);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(PostThreadMessage(self, kWork, 0, 0));
    int handled = 0;
    bool fired = false;
    while (!fired && handled < 100) {
        ASSERT_TRUE(GetMessage(&m, HWND(), 0, 0));
        if (m.message == WM_TIMER && m.wParam == t) {
            fired = true;
        } else if (m.message == kWork) {
            ++handled;
            Sleep(20);
            ASSERT_TRUE(PostThreadMessage(self, kWork, 0, 0));
        }
    }
    EXPECT_TRUE(fired) << "the timer never came through " << handled << " posts";
    // The timer falls due at about 10 ms, while the first message is still being handled. That
    // message posts its successor at about 20 ms, so the timer is the older of the two and must
    // come next, after a single handled post.
    EXPECT_LE(handled, 1);
    KillTimer(HWND(), t);
    // The last round may have left a post behind; it must go, or the order checks below would meet
    // it first.
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
    }

    // A message posted before the timer fell due still comes first.
    ASSERT_TRUE(PostThreadMessage(self, kWork, 7, 0));
    const UINT_PTR u = SetTimer(HWND(), 0, 10, nullptr);
    // Long enough for the timer to be due, so both messages are available and the order alone
    // decides.
    Sleep(30);
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, kWork);
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    KillTimer(HWND(), u);

    // Two due timers: the one due first, whatever the order they were made in.
    const UINT_PTR a = SetTimer(HWND(), 0, 10, nullptr);
    const UINT_PTR b = SetTimer(HWND(), 0, 10, nullptr);
    ASSERT_EQ(SetTimer(HWND(), a, 10, nullptr), a);  // a falls due after b now
    Sleep(30);
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, b);
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, a);
    KillTimer(HWND(), a);
    KillTimer(HWND(), b);
}

TEST_F(Messages, MsgWaitReportsObjectsAndQueueInput) {
    // An auto-reset event: the successful wait below consumes the signal. Otherwise the later wait
    // for the posted message could end on the event instead.
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    SetEvent(ev);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    DWORD me = GetCurrentThreadId();
    std::thread t([&] { PostThreadMessage(me, WM_APP + 9, 0, 0); });
    // One object is passed, so index 1 stands for queue input. The wait does not take the message
    // out; PeekMessage does that afterwards.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    t.join();
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 9));
    CloseHandle(ev);
}

// With a socket's event among the objects the waiting thread watches the
// socket itself: a message posted meanwhile still ends the wait, and so do
// the socket's bytes.
TEST_F(Messages, MsgWaitOnASocketEventSeesPostedMessagesAndTheSocketsBytes) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The port was left at zero for the system to choose, so the address is read back before
    // connecting to it.
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ASSERT_EQ(listen(l, 1), 0);
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The connection completes against the listening queue, which lets one thread connect first
    // and accept afterwards.
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    SOCKET s = accept(l, nullptr, nullptr);
    ASSERT_NE(s, INVALID_SOCKET);
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(WSAEventSelect(s, ev, FD_READ | FD_CLOSE), 0);

    DWORD me = GetCurrentThreadId();
    std::thread poster([&] {
        // The delay gives the main thread time to be inside its wait, so the post has to wake it
        // rather than be found on entry.
        Sleep(30);
        PostThreadMessage(me, WM_APP + 11, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    poster.join();
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 11));

    std::thread sender([&] {
        Sleep(30);
        send(c, "q", 1, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    sender.join();
    WSANETWORKEVENTS ne{};
    // Reading the recorded network events also resets the event object. FD_READ confirms that the
    // wait ended because of the byte and not because the connection closed.
    ASSERT_EQ(WSAEnumNetworkEvents(s, ev, &ne), 0);
    EXPECT_TRUE(ne.lNetworkEvents & FD_READ);
    closesocket(s);
    closesocket(c);
    closesocket(l);
    CloseHandle(ev);
    WSACleanup();
}

std::atomic<int> g_wakes{0};
void CountWake(void*) { ++g_wakes; }

TEST_F(Messages, PumpHookIsToldOfArrivals) {
    zyv::PumpHooks hooks;
    hooks.wake = CountWake;
    zyv::SetThreadPumpHooks(hooks);
    // Compared against a starting count because other activity may already have raised it; one
    // post must raise it further.
    int before = g_wakes;
    DWORD me = GetCurrentThreadId();
    std::thread t([&] { PostThreadMessage(me, WM_APP, 0, 0); });
    t.join();
    EXPECT_GT(g_wakes.load(), before);
    EXPECT_TRUE(zyv::HasPendingMessages());
    MSG m;
    PeekMessage(&m, HWND(), 0, 0, PM_REMOVE);
    EXPECT_FALSE(zyv::HasPendingMessages());
    // The hooks belong to the thread, and later tests run on the same one, so they are cleared
    // here.
    zyv::SetThreadPumpHooks(zyv::PumpHooks{});
}

TEST_F(Messages, CopyDataOfTheWrongSizeIsRefused) {
    RegisterAnswer();
    HWND h = MakeWindow("ZyvTestAnswer", "cd");
    zyv::SetCopyDataSize(h, 3548, 72);
    // Larger than the biggest size tried for the restricted code, so the 73-byte case still
    // describes readable memory and is refused for its size alone.
    std::vector<char> buf(100, 1);
    struct Case {
        ULONG_PTR code;
        DWORD size;
        bool delivered;
    } cases[] = {{3548, 72, true}, {3548, 71, false}, {3548, 73, false}, {3548, 0, false}, {9999, 5, true}};
    for (const Case& c : cases) {
        COPYDATASTRUCT cds{c.code, c.size, buf.data()};
        // Cleared in each round, or the error of a refused case would carry over to the next
        // delivered one.
        SetLastError(0);
        SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        EXPECT_EQ(GetLastError() == static_cast<DWORD>(ERROR_INVALID_PARAMETER), !c.delivered)
            << c.code << "/" << c.size;
    }
    COPYDATASTRUCT cds{3548, 72, buf.data()};
    // Refused even with the right size: a post returns before the message is handled, so nothing
    // would keep the caller's buffer alive until then.
    EXPECT_FALSE(PostMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    DestroyWindow(h);
}

TEST_F(Messages, RegisteredMessagesIgnoreCase) {
    UINT a = RegisterWindowMessage("ZyvTest.One");
    UINT b = RegisterWindowMessage("zyvtest.one");
    UINT c = RegisterWindowMessage("ZyvTest.Two");
    // Registered messages come from the range 0xC000 to 0xFFFF, apart from WM_USER and WM_APP
    // numbers. Zero is the failure value, as for the empty name below.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(Messages, FindWindowSeesTopLevelWindowsOnly) {
    RegisterAnswer();
    // Created directly with a null parent to be top-level, and with a title outside ASCII that the
    // search must match.
    HWND top = CreateWindowEx(0, "ZyvTestAnswer", "Окно проверки", 0, 0, 0, 1, 1, HWND(), nullptr, nullptr, nullptr);
    HWND msgOnly = MakeWindow("ZyvTestAnswer", "Hidden Message Window");
    ASSERT_TRUE(top);
    EXPECT_EQ(FindWindow(nullptr, "Окно проверки"), top);
    EXPECT_EQ(FindWindow("zyvtestanswer", nullptr), top);
    EXPECT_FALSE(FindWindow(nullptr, "Hidden Message Window"));
    // Created without WS_VISIBLE, so the searches above have already found a hidden window.
    EXPECT_FALSE(IsWindowVisible(top));
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(top));
    ShowWindow(top, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(top));
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsIconic(top));
    SetWindowText(top, "Renamed");
    EXPECT_FALSE(FindWindow(nullptr, "Окно проверки"));
    EXPECT_EQ(FindWindow(nullptr, "renamed"), top);
    // Exactly enough for the seven letters of the new title and the terminating zero; the returned
    // length leaves the zero out.
    char buf[8];
    EXPECT_EQ(GetWindowText(top, buf, sizeof(buf)), 7);
    EXPECT_STREQ(buf, "Renamed");
    // Posting merely queues the close; the window goes away when the loop below dispatches it.
    PostMessage(top, WM_CLOSE, 0, 0);
    MSG m;
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(FindWindow(nullptr, "Renamed"));
    DestroyWindow(msgOnly);
}

}  // namespace
