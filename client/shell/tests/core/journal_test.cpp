// The journal watch thread: started and stopped within bounds, no check
// during an export, and no further check after the fifth failure.
#include "core_fixture.h"

#include <shell/Helpers.h>

#include <win/sync.h>
#include <win/thread.h>

namespace {

class JournalThread : public ::testing::Test {
protected:
    void SetUp() override {
        _bAppExiting = 0;
        _bHistoryExporting = 0;
        frame_.m_dwHistoryCheckInterval = 5;
    }
    void TearDown() override {
        frame_.StopHistoryThread();
        _bAppExiting = 0;
        _bHistoryExporting = 0;
        SetHistoryFailCount(0);
        if (frame_.m_hHistoryStopEvent) CloseHandle(frame_.m_hHistoryStopEvent);
        frame_.m_hHistoryStopEvent = nullptr;
    }
    // Waits (bounded) until the thread has run at least n checks.
    bool WaitChecks(LONG n) {
        for (int i = 0; i < 6000 && frame_.m_lHistoryChecks < n; ++i) Sleep(5);  // 30 s at least
        return frame_.m_lHistoryChecks >= n;
    }
    CMainFrame frame_;
};

TEST_F(JournalThread, ChecksUntilStoppedAndStopsWithinBounds) {
    ASSERT_TRUE(frame_.StartHistoryThread());
    EXPECT_FALSE(frame_.StartHistoryThread()) << "one thread per frame";
    ASSERT_TRUE(WaitChecks(3));
    HANDLE thread = frame_.m_hHistoryThread;
    EXPECT_TRUE(frame_.StopHistoryThread());
    EXPECT_EQ(frame_.m_hHistoryThread, nullptr);
    EXPECT_NE(thread, nullptr);
    EXPECT_EQ(_bAppExiting, 1);
}

TEST_F(JournalThread, NoCheckRunsDuringAnExport) {
    _bHistoryExporting = 1;
    ASSERT_TRUE(frame_.StartHistoryThread());
    Sleep(60);  // a dozen intervals go by
    EXPECT_EQ(frame_.m_lHistoryChecks, 0);
    _bHistoryExporting = 0;
    EXPECT_TRUE(WaitChecks(1));
}

TEST_F(JournalThread, EndsForGoodAtTheFifthFailure) {
    ASSERT_TRUE(frame_.StartHistoryThread());
    ASSERT_TRUE(WaitChecks(1));
    SetHistoryFailCount(5);
    EXPECT_EQ(WaitForSingleObject(frame_.m_hHistoryThread, 30000), WAIT_OBJECT_0);
    LONG after = frame_.m_lHistoryChecks;
    Sleep(30);
    EXPECT_EQ(frame_.m_lHistoryChecks, after);
}

}  // namespace
