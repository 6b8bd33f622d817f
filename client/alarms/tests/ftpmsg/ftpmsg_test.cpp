// The senders' progress window offscreen, owned by a frame: the lines and
// their breaks, the caret kept on the last line, closing that only hides,
// and two sender threads appending while a third clears, the window's own
// thread pumping.
#include <alarms/DialogFtpMsg.h>
#include <zyvtest/Pump.h>

#include <mfc/app.h>
#include <mfc/controls.h>
#include <mfc/frame.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT IDC_MESSAGES = 1363;

class FtpMsgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(AfxWinInit()); }
    void SetUp() override {
        frame_ = new CFrameWnd;
        ASSERT_TRUE(frame_->Create(nullptr, "Кадр", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600)));
        frame_->ShowWindow(SW_SHOW);
        ASSERT_TRUE(dlg_.Create(CDialogFtpMsg::IDD, frame_));
        dlg_.ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        if (dlg_.GetSafeHwnd()) dlg_.DestroyWindow();
        if (frame_->GetSafeHwnd()) frame_->DestroyWindow();
    }
    std::string Shown() {
        CString s;
        dlg_.GetDlgItemText(IDC_MESSAGES, s);
        return s.GetString();
    }
    CEdit* Edit() { return static_cast<CEdit*>(dlg_.GetDlgItem(IDC_MESSAGES)); }

    CFrameWnd* frame_ = nullptr;
    CDialogFtpMsg dlg_;
};

TEST_F(FtpMsgTest, LinesAreJoinedWithBreaksAndClearEmptiesTheControl) {
    CString caption;
    dlg_.GetWindowText(caption);
    EXPECT_STREQ(caption.GetString(), "Сообщение");
    EXPECT_EQ(dlg_.GetOwner(), frame_);
    EXPECT_FALSE(dlg_.IsWindowVisible());
    EXPECT_EQ(Shown(), "");

    struct Step {
        const char* add;  // null: clear
        const char* expected;
    } steps[] = {
        {"Соединение с ftp.example", "Соединение с ftp.example"},
        {"Вход", "Соединение с ftp.example\r\nВход"},
        {"", "Соединение с ftp.example\r\nВход\r\n"},
        {"Готово", "Соединение с ftp.example\r\nВход\r\n\r\nГотово"},
        {nullptr, ""},
        {"Снова", "Снова"},
    };
    for (const Step& s : steps) {
        if (s.add) dlg_.AddMessage(s.add);
        else dlg_.ClearMessages();
        EXPECT_EQ(dlg_.GetMessages(), s.expected) << (s.add ? s.add : "(clear)");
        EXPECT_EQ(Shown(), s.expected) << (s.add ? s.add : "(clear)");
    }
    // Hidden, the window keeps its text for the next show.
    EXPECT_FALSE(dlg_.IsWindowVisible());
    EXPECT_EQ(Shown(), "Снова");
}

TEST_F(FtpMsgTest, TheLastLineStaysInView) {
    dlg_.ShowWindow(SW_SHOW);
    for (int i = 0; i < 60; ++i) {
        dlg_.AddMessage(CString("Передача файла ") + std::to_string(i).c_str());
        int start = -1, end = -1;
        Edit()->GetSel(start, end);
        // The control's positions count a line break as one byte.
        const int length = static_cast<int>(dlg_.GetMessages().size()) - i;
        if (i == 0) continue;  // one line: nothing to scroll
        EXPECT_EQ(start, length) << i;
        EXPECT_EQ(end, length) << i;
    }
    // Sixty lines do not fit in the control: its top line has moved down.
    EXPECT_GT(Edit()->SendMessage(EM_GETFIRSTVISIBLELINE), 20);
    // The drawn window, kept for a look when asked.
    if (const char* keep = std::getenv("ZYV_FTPMSG_PNG")) EXPECT_TRUE(zyv::GrabWindowToPng(dlg_.GetSafeHwnd(), keep));
}

TEST_F(FtpMsgTest, ClosingOnlyHidesAndTheWindowTakesTheNextJob) {
    for (UINT how : {UINT(WM_CLOSE), UINT(IDCANCEL), UINT(IDOK)}) {
        dlg_.ClearMessages();
        dlg_.AddMessage("Отправка");
        dlg_.ShowWindow(SW_SHOW);
        ASSERT_TRUE(dlg_.IsWindowVisible());
        if (how == WM_CLOSE) dlg_.SendMessage(WM_CLOSE);
        else dlg_.SendMessage(WM_COMMAND, how);
        ASSERT_TRUE(::IsWindow(dlg_.GetSafeHwnd())) << how;
        EXPECT_FALSE(dlg_.IsWindowVisible()) << how;
        EXPECT_EQ(Shown(), "Отправка") << how;
    }
    dlg_.ClearMessages();
    dlg_.AddMessage("Следующее задание");
    dlg_.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg_.IsWindowVisible());
    EXPECT_EQ(Shown(), "Следующее задание");
}

// Two senders append numbered lines while a third thread clears now and
// then. Every call waits for the window's thread, so the control always
// ends up showing exactly the accumulated text; each line is whole, and
// each sender's lines keep their order.
TEST_F(FtpMsgTest, SendersAndAClearFromOtherThreadsNeverInterleave) {
    constexpr int kLines = 300;
    std::atomic<int> finished{0};
    auto sender = [&](char who) {
        for (int i = 0; i < kLines; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%c-%04d передача части файла", who, i);
            dlg_.AddMessage(line);
        }
        ++finished;
    };
    std::thread a(sender, 'A'), b(sender, 'B');
    std::thread c([&] {
        for (int i = 0; i < 20; ++i) {
            dlg_.ClearMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ++finished;
    });
    // Between two handled calls the control shows the whole accumulated text.
    int mismatches = 0;
    const bool done = zyvtest::PumpMessagesUntil(
        [&] {
            if (Shown() != dlg_.GetMessages()) ++mismatches;
            return finished == 3;
        },
        2400);
    a.join();
    b.join();
    c.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(mismatches, 0);

    const std::string text = dlg_.GetMessages();
    EXPECT_EQ(Shown(), text);
    std::map<char, int> last{{'A', -1}, {'B', -1}};
    std::istringstream in(text);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        char who = 0;
        int n = -1, used = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%c-%4d%n", &who, &n, &used), 2) << line;
        ASSERT_EQ(line.substr(used), " передача части файла") << line;
        ASSERT_TRUE(last.count(who)) << line;
        EXPECT_GT(n, last[who]) << line;
        last[who] = n;
        ++count;
    }
    EXPECT_LE(count, 2 * kLines);

    // A clear from another thread, then an append: the control shows just it.
    std::thread d([&] {
        dlg_.ClearMessages();
        dlg_.AddMessage("Отключение");
        ++finished;
    });
    const bool cleared = zyvtest::PumpMessagesUntil([&] { return finished == 4; }, 400);
    d.join();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(Shown(), "Отключение");
}

}  // namespace
