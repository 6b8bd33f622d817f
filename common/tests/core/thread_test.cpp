/*
 * Checks three building blocks: CThreadEx, which runs create, process and destroy hooks on a
 * thread of its own, CMemoryChecker, which tells live objects from gone ones, and CMsgThread, a
 * worker that handles posted and sent messages. Small derived classes record what their hooks see
 * and park the worker on events, so a test can act at a known moment. Their destructors stop the
 * worker while the derived members still exist, since the hooks use them. The count of running
 * message threads covers the whole process, so tests poll until it has settled.
 */
#include <zyvcommon/MemoryChecker.h>
#include <zyvcommon/MsgThread.h>
#include <zyvcommon/Thread.h>

#include "TestSupport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::Event;
using testsupport::LogCapture;
using testsupport::Thread;
using testsupport::WaitUntil;

// ---- CThreadEx ---------------------------------------------------------------------

class Worker : public CThreadEx {
public:
    // The thread has to end here, because the hooks and the members they use are gone once the
    // base destructor runs. The event is set first so that a worker parked on it can leave.
    ~Worker() override {
        release.Set();
        WaitOnDestroyThread(testsupport::kWait);
    }
    Event started, release;
    // Atomic because the test and the worker thread both touch them while the worker runs.
    std::atomic<bool> created{false}, processed{false}, pollsStop{false};
    std::atomic<DWORD> hookThread{0};
    // Without a lock, so it may be read only after a wait has confirmed that the thread ended.
    std::vector<std::string> calls;

    using CThreadBase::ThreadProc;

protected:
    void OnCreateThread() override {
        calls.push_back("create");
        hookThread = GetCurrentThreadId();
    }
    void OnProcessThread() override {
        calls.push_back("process");
        started.Set();
        if (pollsStop) {
            // Polls the stop request that ForceDestroyThread makes. The 20 seconds end the loop
            // even without a request, well inside the 30 seconds the destructor waits.
            WaitUntil([] { return IsStopRequested() != FALSE; }, 20000);
            return;
        }
        release.Wait(20000);
    }
    void OnDestroyThread() override {
        calls.push_back("destroy");
        CThreadEx::OnDestroyThread();
    }
};

TEST(ThreadEx, RunsHooksInOrderOnItsOwnThread) {
    Worker w;
    EXPECT_FALSE(w.IsRunning());
    ASSERT_TRUE(w.CreateThread());
    EXPECT_TRUE(w.IsRunning());
    EXPECT_NE(w.GetThreadID(), 0u);
    EXPECT_FALSE(w.CreateThread());  // one thread at a time
    ASSERT_TRUE(w.started.Wait());
    EXPECT_EQ(w.hookThread.load(), w.GetThreadID());
    EXPECT_NE(w.hookThread.load(), GetCurrentThreadId());
    // A wait of 0 just asks for the state. The worker is parked on its release event, so the
    // answer must be FALSE.
    EXPECT_FALSE(w.WaitOnDestroyThread(0));  // still working
    w.release.Set();
    EXPECT_TRUE(w.WaitOnDestroyThread(testsupport::kWait));
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.GetThreadID(), 0u);
    EXPECT_TRUE(w.WaitOnDestroyThread(0));  // finished
    EXPECT_EQ(w.calls, (std::vector<std::string>{"create", "process", "destroy"}));
    // It can be started again.
    ResetEvent(w.release);
    // This second run is ended by the destructor of w, which sets the release event and waits.
    ASSERT_TRUE(w.CreateThread());
    ASSERT_TRUE(w.started.Wait());
}

TEST(ThreadEx, ForceDestroyStopsAThreadThatPolls) {
    // Declared before the worker, so the log is still open when the worker is destroyed.
    LogCapture log;
    Worker w;
    w.pollsStop = true;
    ASSERT_TRUE(w.CreateThread());
    ASSERT_TRUE(w.started.Wait());
    // Returns after the thread has ended, which is why IsRunning can be checked without another
    // wait.
    w.ForceDestroyThread();
    EXPECT_FALSE(w.IsRunning());
    EXPECT_TRUE(w.WaitOnDestroyThread(0));
    const std::string text = log.Text();
    // The trace consists of the message once and two lines of 74 slashes.
    const std::string slashes(74, '/');
    EXPECT_EQ(testsupport::Count(text, slashes + "\n"), 2u) << text;
    EXPECT_EQ(testsupport::Count(text, "\tCThreadBase::ForceDestroyThread().\n"), 1u);
    EXPECT_EQ(testsupport::Count(text, "did not stop"), 0u);
}

TEST(ThreadEx, ForceDestroyReportsAThreadThatDoesNotStop) {
    LogCapture log;
    // The stop timeout is shared by the process. It is saved, lowered to 100 ms to keep the test
    // short, and put back right after the call.
    const DWORD before = zyv::ThreadStopTimeout();
    zyv::SetThreadStopTimeout(100);
    Worker w;  // waits on its release event only
    ASSERT_TRUE(w.CreateThread());
    ASSERT_TRUE(w.started.Wait());
    w.ForceDestroyThread();
    zyv::SetThreadStopTimeout(before);
    EXPECT_TRUE(w.IsRunning());  // never killed
    EXPECT_EQ(testsupport::Count(log.Text(), "did not stop"), 1u);
    // The thread outlived the forced stop, so it must be let go before the object is destroyed.
    w.release.Set();
    EXPECT_TRUE(w.WaitOnDestroyThread(testsupport::kWait));
}

class SelfStopper : public CThreadEx {
public:
    ~SelfStopper() override { WaitOnDestroyThread(testsupport::kWait); }
    std::atomic<bool> stillRunning{false};
    std::atomic<BOOL> waitResult{FALSE};

protected:
    void OnProcessThread() override {
        // A thread that waited for its own end would never return, so both calls must notice that
        // they run on the thread they are aimed at.
        ForceDestroyThread();  // on itself: nothing
        stillRunning = IsRunning() != FALSE;
        waitResult = WaitOnDestroyThread(0);  // on itself: TRUE at once
    }
};

TEST(ThreadEx, ForceAndWaitOnTheThreadItselfDoNothing) {
    SelfStopper s;
    ASSERT_TRUE(s.CreateThread());
    ASSERT_TRUE(s.WaitOnDestroyThread(testsupport::kWait));
    EXPECT_TRUE(s.stillRunning);
    EXPECT_TRUE(s.waitResult);
}

TEST(ThreadEx, ThreadProcSkipsAnObjectThatIsGone) {
    LogCapture log;
    auto* w = new Worker;
    Worker* gone = w;
    // Stands for a thread procedure that starts after its object was deleted. It gets just the
    // address, and has to check it before using the object.
    delete w;
    EXPECT_EQ(Worker::ThreadProc(gone), 0u);  // returns without touching it
    EXPECT_EQ(testsupport::Count(log.Text(), ") was Failed.\n"), 1u);
}

// ---- CMemoryChecker ------------------------------------------------------------------

TEST(MemoryChecker, TellsLiveObjectsFromGoneOnes) {
    LogCapture log;
    // Starts at -1, so the 0 expected below shows that the call really wrote the value.
    int fault = -1;
    {
        CMemoryChecker live;
        EXPECT_TRUE(CMemoryChecker::IsValidMemory(&live, &fault, TRUE));
        EXPECT_EQ(fault, 0);
        CMemoryChecker copy(live);  // a copy is an object of its own
        EXPECT_TRUE(CMemoryChecker::IsValidMemory(&copy, nullptr, FALSE));
        EXPECT_NE(copy.GetCheckerId(), live.GetCheckerId());
    }
    // Tracing was requested for a valid object above, yet just failures are written.
    EXPECT_EQ(log.Text(), "");

    auto* heap = new CMemoryChecker;
    CMemoryChecker* stale = heap;
    delete heap;  // the pointer now designates released memory; it is never read
    EXPECT_FALSE(CMemoryChecker::IsValidMemory(stale, &fault, TRUE));
    EXPECT_EQ(fault, 1);
    EXPECT_FALSE(CMemoryChecker::IsValidMemory(stale, nullptr, FALSE));  // no trace
    // Null is refused like a stale pointer, but the fault value is 0 here and 1 there, so callers
    // can tell the two apart.
    EXPECT_FALSE(CMemoryChecker::IsValidMemory(nullptr, &fault, TRUE));  // no trace either
    EXPECT_EQ(fault, 0);
    const std::string text = log.Text();
    // Of the three refused calls above, one leaves a trace: the stale pointer with tracing on.
    EXPECT_EQ(testsupport::Count(text, "CMemoryChecker::IsValidMemory( 0x"), 1u) << text;
    EXPECT_EQ(testsupport::Count(text, " ) was Failed.\n"), 1u);
}

// ---- CMsgThread ----------------------------------------------------------------------

class Recorder : public CMsgThread {
public:
    // Signals at the start of destruction, not after the memory is released. Auto-delete is then
    // switched off because DestroyThread would otherwise return at once, while the worker could
    // still use these members.
    ~Recorder() override {
        if (destroyed) destroyed->Set();
        SetAutoDelete(FALSE);  // a synchronous stop from here on
        DestroyThread();
    }
    // Guards handled, which the test may read while the worker adds to it.
    std::mutex lock;
    std::vector<UINT> handled;
    Event gate;          // OnCreateThread waits for it when holdStart is set
    Event blockRelease;  // OnMessage(kBlock) waits for it
    Event blocked;       // set when OnMessage(kBlock) is entered
    Event lastSeen;      // set when kLast is handled
    // Points to an event outside this object, as the object's own events are destroyed with it.
    Event* destroyed = nullptr;
    std::atomic<DWORD> destroyThread{0}, createThread{0};
    // Not atomic, so it must be set before CreateThread.
    bool holdStart = false;
    static constexpr UINT kBlock = 100, kLast = 999, kNested = 200, kInner = 201;

    std::vector<UINT> Handled() {
        std::lock_guard<std::mutex> g(lock);
        return handled;
    }

protected:
    void OnCreateThread() override {
        createThread = GetCurrentThreadId();
        if (holdStart) gate.Wait();
    }
    void OnDestroyThread() override { destroyThread = GetCurrentThreadId(); }
    void OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == kBlock) {
            blocked.Set();
            // The event stays set once released, so a later kBlock would pass without stopping.
            blockRelease.Wait();
        }
        // Must run before the mutex is taken: the inner message enters OnMessage again on this
        // thread, and a std::mutex cannot be locked twice by its owner. It also puts kInner ahead
        // of kNested in the record.
        if (message == kNested) SendMessageA(kInner, 0, 0);  // runs at once, on this thread
        {
            std::lock_guard<std::mutex> g(lock);
            handled.push_back(message);
        }
        // Set after the message is recorded, so a test that waited for it finds the complete list.
        if (message == kLast) lastSeen.Set();
    }
};

TEST(MsgThread, MessagesPostedBeforeTheWorkerRunsAreAllHandledInOrder) {
    Recorder r;
    // Keeps the worker in OnCreateThread until the gate opens, so the three posts arrive before it
    // handles any message.
    r.holdStart = true;
    ASSERT_TRUE(r.CreateThread());
    EXPECT_TRUE(r.IsRunning());
    r.PostMessageA(1, 0, 0);
    r.PostMessageA(2, 0, 0);
    r.PostMessageA(Recorder::kLast, 0, 0);
    r.gate.Set();
    ASSERT_TRUE(r.lastSeen.Wait());
    EXPECT_EQ(r.Handled(), (std::vector<UINT>{1, 2, Recorder::kLast}));
    EXPECT_NE(r.createThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(CMsgThread::IsRegisteredThread(r.GetThreadID()));
}

// The ten are queued either while the worker is busy or before it starts
// (then it takes them off together with the blocking message, in one go).
class SentOvertakes : public ::testing::TestWithParam<bool> {};

TEST_P(SentOvertakes, QueuedOnesAndWaitsForItsHandler) {
    const bool queuedBeforeStart = GetParam();
    Recorder r;
    r.holdStart = queuedBeforeStart;
    ASSERT_TRUE(r.CreateThread());
    r.PostMessageA(Recorder::kBlock, 0, 0);
    if (queuedBeforeStart) {
        for (UINT m = 1; m <= 10; ++m) r.PostMessageA(m, 0, 0);
        r.gate.Set();
        // The worker can reach the blocking message only after the gate has opened, so this wait
        // must follow it.
        ASSERT_TRUE(r.blocked.Wait());
    } else {
        ASSERT_TRUE(r.blocked.Wait());
        for (UINT m = 1; m <= 10; ++m) r.PostMessageA(m, 0, 0);
    }
    std::atomic<bool> sendReturned{false};
    // Written by the sender thread and read after its join.
    std::vector<UINT> seenAtReturn;
    Thread sender([&] {
        r.SendMessageA(50, 0, 0);
        seenAtReturn = r.Handled();
        sendReturned = true;
    });
    // Ten posted messages and the sent one; the blocking message no longer counts. When all were
    // queued before the start, those already taken off but not yet handled must count as well.
    ASSERT_TRUE(WaitUntil([&] { return r.GetQueueCount() == 11; }));
    EXPECT_FALSE(sendReturned);
    r.blockRelease.Set();
    ASSERT_TRUE(sender.Join());
    // At least kBlock and 50 are there. Some of the ten may follow, because the worker goes on
    // while the sender copies the list.
    ASSERT_GE(seenAtReturn.size(), 2u);
    EXPECT_EQ(seenAtReturn[0], Recorder::kBlock);
    EXPECT_EQ(seenAtReturn[1], 50u);  // handled before any of the ten
    r.PostMessageA(Recorder::kLast, 0, 0);
    ASSERT_TRUE(r.lastSeen.Wait());
    const auto all = r.Handled();
    ASSERT_EQ(all.size(), 13u);
    // The record is kBlock, 50, the ten and kLast, 13 in all, so message 1 is at index 2 and
    // message 10 at index 11.
    for (UINT m = 1; m <= 10; ++m) EXPECT_EQ(all[1 + m], m);
}
INSTANTIATE_TEST_SUITE_P(MsgThread, SentOvertakes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the two runs readable names in place of numbers.
                             return info.param ? std::string("QueuedBeforeStart") : std::string("QueuedWhileBusy");
                         });

TEST(MsgThread, SendFromItsOwnHandlerRunsAtOnce) {
    Recorder r;
    ASSERT_TRUE(r.CreateThread());
    r.PostMessageA(Recorder::kNested, 0, 0);
    r.PostMessageA(Recorder::kLast, 0, 0);
    ASSERT_TRUE(r.lastSeen.Wait());
    EXPECT_EQ(r.Handled(), (std::vector<UINT>{Recorder::kInner, Recorder::kNested, Recorder::kLast}));
}

TEST(MsgThread, NoThreadMeansNothingIsHandled) {
    Recorder r;
    // A message posted without a thread is dropped, not kept: the list is still empty at the end
    // although a thread was started in between.
    r.PostMessageA(1, 0, 0);
    r.SendMessageA(2, 0, 0);  // returns at once
    ASSERT_TRUE(r.CreateThread());
    // Read while the thread exists, since it is needed for the check after the destruction.
    const DWORD id = r.GetThreadID();
    r.DestroyThread();
    EXPECT_FALSE(r.IsRunning());
    EXPECT_FALSE(CMsgThread::IsRegisteredThread(id));
    r.PostMessageA(3, 0, 0);
    r.SendMessageA(4, 0, 0);
    EXPECT_TRUE(r.Handled().empty());
}

TEST(MsgThread, DestroyRunsOnDestroyThreadOnTheWorkerBeforeReturning) {
    Recorder r;
    ASSERT_TRUE(r.CreateThread());
    const DWORD worker = r.GetThreadID();
    r.DestroyThread();
    // Holds the id seen inside the hook, so the hook ran on the worker and had finished when
    // DestroyThread returned.
    EXPECT_EQ(r.destroyThread.load(), worker);
    EXPECT_FALSE(r.IsRunning());
    // And it starts again.
    ASSERT_TRUE(r.ReCreateThread());
    r.PostMessageA(Recorder::kLast, 0, 0);
    ASSERT_TRUE(r.lastSeen.Wait());
}

TEST(MsgThread, AutoDeleteObjectIsDeletedByItsOwnThread) {
    Event destroyed;
    auto* r = new Recorder;
    r->destroyed = &destroyed;
    r->SetAutoDelete(TRUE);
    ASSERT_TRUE(r->CreateThread());
    r->PostMessageA(Recorder::kBlock, 0, 0);
    ASSERT_TRUE(r->blocked.Wait());
    r->DestroyThread();  // returns at once, while the worker is still busy
    EXPECT_FALSE(destroyed.Wait(0));
    // The last permitted use of r. The parked worker kept the object alive until here, and from
    // now on may delete it at any moment.
    r->blockRelease.Set();
    EXPECT_TRUE(destroyed.Wait());
    // The event comes from the destructor, while the thread takes itself off the count later, so
    // the count is polled.
    EXPECT_TRUE(WaitUntil([] { return CMsgThread::GetRunningThreadCount() == 0; }));
}

TEST(MsgThread, BlockedSenderIsReleasedWhenTheThreadIsDestroyed) {
    Recorder r;
    ASSERT_TRUE(r.CreateThread());
    r.PostMessageA(Recorder::kBlock, 0, 0);
    ASSERT_TRUE(r.blocked.Wait());
    Thread sender([&] { r.SendMessageA(77, 0, 0); });
    // Makes sure the sent message is queued before the destroyer starts. The count going from 1 to
    // 2 then shows that the stop request has arrived.
    ASSERT_TRUE(WaitUntil([&] { return r.GetQueueCount() == 1; }));
    Thread destroyer([&] { r.DestroyThread(); });
    ASSERT_TRUE(WaitUntil([&] { return r.GetQueueCount() == 2; }));  // the stop request, ahead
    r.blockRelease.Set();
    // The join proves that SendMessageA returned although its message was never handled. Without
    // that release the sender would wait forever.
    EXPECT_TRUE(sender.Join());
    EXPECT_TRUE(destroyer.Join());
    EXPECT_FALSE(r.IsRunning());
    EXPECT_EQ(r.Handled(), (std::vector<UINT>{Recorder::kBlock}));  // 77 was never handled
}

TEST(MsgThread, RunningThreadListFollowsTheThreads) {
    // The workers of earlier tests count themselves off after their destroy
    // sequence has returned; let them finish first.
    ASSERT_TRUE(WaitUntil([] { return CMsgThread::GetRunningThreadCount() == 0; }));
    const int before = CMsgThread::GetRunningThreadCount();
    {
        Recorder a, b;
        ASSERT_TRUE(a.CreateThread());
        ASSERT_TRUE(b.CreateThread());
        ASSERT_TRUE(WaitUntil([&] { return CMsgThread::GetRunningThreadCount() == before + 2; }));
        // Each worker enters its id itself when it starts running.
        EXPECT_TRUE(WaitUntil([&] { return CMsgThread::IsRegisteredThread(a.GetThreadID()) != FALSE; }));
        EXPECT_TRUE(WaitUntil([&] { return CMsgThread::IsRegisteredThread(b.GetThreadID()) != FALSE; }));
        const DWORD aId = a.GetThreadID();
        a.DestroyThread();
        // The id is off the list as soon as DestroyThread returns, while the count may follow a
        // little later and is therefore polled.
        EXPECT_FALSE(CMsgThread::IsRegisteredThread(aId));
        EXPECT_TRUE(CMsgThread::IsRegisteredThread(b.GetThreadID()));
    }
    // Leaving the scope destroyed both recorders, whose destructors stop whatever still runs.
    EXPECT_TRUE(WaitUntil([&] { return CMsgThread::GetRunningThreadCount() == before; }));
}

TEST(MsgThread, OwnerDeletingARunningAutoDeleteObjectStopsItFirst) {
    auto* r = new Recorder;
    r->SetAutoDelete(TRUE);
    ASSERT_TRUE(r->CreateThread());
    r->PostMessageA(Recorder::kLast, 0, 0);
    ASSERT_TRUE(r->lastSeen.Wait());
    // The Recorder destructor turns auto-delete off before DestroyThread, so this delete waits for
    // the worker and the object is not deleted a second time by it.
    delete r;  // against the rule, but the worker must not outlive the memory
    EXPECT_TRUE(WaitUntil([] { return CMsgThread::GetRunningThreadCount() == 0; }));
}

}  // namespace
