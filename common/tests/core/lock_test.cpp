/*
 * Checks CLock, a re-entrant lock whose waiters carry a level, and CSharedLock, a lock for many
 * readers or one writer. Threads are parked at known points with events, and waiter counts are
 * polled before a lock is released, so the order under test is forced and not left to timing.
 * Where a thread must still be blocked, the test waits 50 or 100 ms and expects its event to stay
 * unset. Locks and events are declared before the threads that use them, so the threads are joined
 * first at the end of the scope.
 */
#include <zyvcommon/Lock.h>

#include "TestSupport.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using testsupport::Event;
using testsupport::Thread;
using testsupport::WaitUntil;

TEST(Lock, NestedLockAndUnlockLeaveNoCounts) {
    CLock lock;
    EXPECT_FALSE(lock.IsLock());
    // The values of an unused lock: a count of -1 and level 255 stand for no holder so far.
    EXPECT_EQ(lock.GetLockCount(), -1);
    EXPECT_EQ(lock.GetHolderLevel(), 255);
    lock.Lock(1);
    // The owner gets in again at once, and two unlocks are then needed before the lock is free.
    lock.Lock(1);
    EXPECT_TRUE(lock.IsLock());
    EXPECT_EQ(lock.GetOwnerThreadID(), GetCurrentThreadId());
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetWaiterCounts(), 0u);
    EXPECT_FALSE(lock.IsLock());
    EXPECT_EQ(lock.GetOwnerThreadID(), 0u);
    EXPECT_EQ(lock.GetHolderLevel(), 1);  // stays recorded
}

TEST(Lock, TryLockTakesNoPartInTheCounts) {
    CLock fresh;
    ASSERT_TRUE(fresh.TryLock());
    fresh.Unlock();
    EXPECT_EQ(fresh.GetWaiterCounts(), 0u);
    EXPECT_FALSE(fresh.IsLock());

    // After a Lock has recorded a level, an outer TryLock still leaves the
    // counts balanced, and so does a TryLock nested in a Lock.
    CLock used;
    // Leaves level 2 recorded after the unlock. The Unlock after TryLock must not take this as a
    // reason to count down a waiter that TryLock never added.
    used.Lock(2);
    used.Unlock();
    ASSERT_TRUE(used.TryLock());
    used.Unlock();
    EXPECT_EQ(used.GetWaiterCounts(), 0u);
    used.Lock(1);
    ASSERT_TRUE(used.TryLock());
    // The first of these two unlocks undoes the TryLock, the second the Lock. Both must leave the
    // waiter count at 0.
    used.Unlock();
    used.Unlock();
    EXPECT_EQ(used.GetWaiterCounts(), 0u);
}

TEST(Lock, TryLockFailsWhileAnotherThreadHolds) {
    CLock lock;
    Event held, release;
    Thread holder([&] {
        lock.Lock(1);
        held.Set();
        release.Wait();
        lock.Unlock();
    });
    ASSERT_TRUE(held.Wait());
    // The holder is parked between its two events, so this attempt meets a lock that is really
    // held.
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(lock.IsLock());
    EXPECT_NE(lock.GetOwnerThreadID(), GetCurrentThreadId());
    release.Set();
    ASSERT_TRUE(holder.Join());
    EXPECT_FALSE(lock.IsLock());
}

// A level-0 and a level-2 thread both wait while a third holds the lock: the
// level-2 thread gets it first, whatever order the platform wakes them in.
TEST(Lock, HigherLevelWinsAfterRelease) {
    for (int round = 0; round < 20; ++round) {
        CLock lock;
        // Written while holding the lock and read after both joins, so it needs no protection of
        // its own.
        std::vector<int> order;
        lock.Lock(1);
        Thread low([&] {
            lock.Lock(0);
            order.push_back(0);
            lock.Unlock();
        });
        Thread high([&] {
            lock.Lock(2);
            order.push_back(2);
            lock.Unlock();
        });
        // Both threads must be counted as waiting before the release. Otherwise the low one could
        // win just because the high one had not arrived yet.
        ASSERT_TRUE(WaitUntil([&] { return lock.GetWaiterCount(0) == 1 && lock.GetWaiterCount(2) == 1; }));
        lock.Unlock();
        ASSERT_TRUE(low.Join());
        ASSERT_TRUE(high.Join());
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(order[0], 2) << "round " << round;
        EXPECT_EQ(lock.GetWaiterCounts(), 0u);
    }
}

TEST(Lock, ExcludesOtherThreads) {
    CLock lock;
    // A plain int on purpose: if two threads got in together, increments could be lost and the sum
    // of 3 * 2000 = 6000 missed.
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto work = [&](int level) {
        for (int i = 0; i < 2000; ++i) {
            lock.Lock(level);
            // The result includes this thread, so a value above 1 means another one is between
            // Lock and Unlock as well.
            if (++inside > 1) overlap = true;
            ++counter;
            --inside;
            lock.Unlock();
        }
    };
    {
        Thread a([&] { work(1); });
        Thread b([&] { work(1); });
        Thread c([&] { work(2); });
        EXPECT_TRUE(a.Join(20000) && b.Join(20000) && c.Join(20000));
    }
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, 6000);
    EXPECT_EQ(lock.GetWaiterCounts(), 0u);
}

// ---- CSharedLock ---------------------------------------------------------------------

TEST(SharedLock, ReadersRunSideBySideAndAWriterWaitsForBoth) {
    CSharedLock lock;
    Event r1In, r2In, releaseReaders, writerStarting, writerIn;
    Thread r1([&] {
        lock.LockReading();
        r1In.Set();
        releaseReaders.Wait();
        lock.Unlock();
    });
    Thread r2([&] {
        lock.LockReading();
        r2In.Set();
        releaseReaders.Wait();
        lock.Unlock();
    });
    // Both hold a read lock at the same time.
    ASSERT_TRUE(r1In.Wait());
    // The first reader still holds its lock here. If readers excluded each other, this wait would
    // time out.
    ASSERT_TRUE(r2In.Wait());
    EXPECT_EQ(lock.GetReaderCount(), 2);
    Thread writer([&] {
        writerStarting.Set();
        lock.LockWriting();
        writerIn.Set();
        lock.Unlock();
    });
    // Set before LockWriting, so it proves that the thread runs, not that it already waits. The
    // 100 ms below give it time to reach the lock.
    ASSERT_TRUE(writerStarting.Wait());
    EXPECT_FALSE(writerIn.Wait(100));  // still blocked by the readers
    releaseReaders.Set();
    EXPECT_TRUE(writerIn.Wait());
    EXPECT_TRUE(writer.Join());
    EXPECT_EQ(lock.GetReaderCount(), 0);
}

TEST(SharedLock, WriterExcludesReadersUntilUnlock) {
    CSharedLock lock;
    lock.LockWriting();
    Event readerStarting, readerIn;
    Thread reader([&] {
        readerStarting.Set();
        lock.LockReading();
        readerIn.Set();
        lock.Unlock();
    });
    ASSERT_TRUE(readerStarting.Wait());
    EXPECT_FALSE(readerIn.Wait(100));
    lock.Unlock();
    EXPECT_TRUE(readerIn.Wait());
    EXPECT_TRUE(reader.Join());
}

TEST(SharedLock, WriterMayReadAndWriteAgain) {
    CSharedLock lock;
    lock.LockWriting();
    lock.LockReading();  // a nested write, at once
    lock.LockWriting();
    // The nested LockReading counts as one more write, so no reader is recorded. Three
    // acquisitions are open, and the two unlocks below leave one.
    EXPECT_EQ(lock.GetReaderCount(), 0);
    lock.Unlock();
    lock.Unlock();
    Event otherIn;
    Thread other([&] {
        lock.LockWriting();
        otherIn.Set();
        lock.Unlock();
    });
    EXPECT_FALSE(otherIn.Wait(50));  // one acquisition still held
    lock.Unlock();
    EXPECT_TRUE(otherIn.Wait());
}

TEST(SharedLock, ManyReadersAndWritersKeepDataConsistent) {
    CSharedLock lock;
    int a = 0, b = 0;
    // The writers change a and b together under the lock. A reader that sees them differ has read
    // between the two increments.
    std::atomic<bool> torn{false};
    auto writer = [&] {
        for (int i = 0; i < 500; ++i) {
            lock.LockWriting();
            ++a;
            ++b;
            lock.Unlock();
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 500; ++i) {
            lock.LockReading();
            if (a != b) torn = true;
            lock.Unlock();
        }
    };
    {
        Thread w1(writer), w2(writer), r1(reader), r2(reader);
        EXPECT_TRUE(w1.Join(20000) && w2.Join(20000) && r1.Join(20000) && r2.Join(20000));
    }
    EXPECT_FALSE(torn);
    // Two writers of 500 rounds each.
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(lock.GetReaderCount(), 0);
}

}  // namespace
