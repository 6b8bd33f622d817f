// The senders' tests: a frame with the progress window on the test's
// thread, a host that records the taskbar notices, and the scratch root.
#pragma once

#include <alarms/DialogFtpMsg.h>
#include <journal/SenderThreads.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Stands between a sender's thread and the test's thread. The sender asks it for the progress
// window and reports notices to it, while the test reads both back, so the notices are kept under
// a lock and the call counter is atomic. SenderTest creates the window and hands it to this host;
// a test then has to pump messages through PumpUntil while it waits, since the window belongs to
// its own thread.
class RecordingHost : public CSenderHost {
public:
    explicit RecordingHost(CDialogFtpMsg* window) : m_pWindow(window) {}
    CDialogFtpMsg* GetProgressWindow() override {
        ++m_nWindowCalls;
        return m_pWindow;
    }
    // How often a sender asked for the window (from its thread).
    std::atomic<int> m_nWindowCalls{0};
    void ShowTrayNotification(const char* text) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_notices.push_back(text);
    }
    CString GetLoggedInUserName() override { return "Оператор"; }
    // Returns a copy, so a test can walk through it while the sender adds more.
    std::vector<std::string> Notices() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_notices;
    }

private:
    CDialogFtpMsg* m_pWindow;
    std::mutex m_lock;
    std::vector<std::string> m_notices;
};

class SenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(AfxWinInit()); }
    void SetUp() override {
        // A CFrameWnd deletes itself once its window is destroyed, which is why it is made with
        // new and TearDown has no delete.
        frame_ = new CFrameWnd;
        ASSERT_TRUE(frame_->Create(nullptr, "Кадр", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600)));
        frame_->ShowWindow(SW_SHOW);
        ASSERT_TRUE(window_.Create(CDialogFtpMsg::IDD, frame_));
        // Starts hidden, so a window seen later was shown by a job.
        window_.ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        if (window_.GetSafeHwnd()) window_.DestroyWindow();
        if (frame_->GetSafeHwnd()) frame_->DestroyWindow();
    }
    // The progress window's lines.
    std::vector<std::string> Lines() {
        // Splits at CR LF. Text without any gives one line, and empty text gives none instead of a
        // single empty line.
        std::vector<std::string> out;
        const std::string text = window_.GetMessages();
        if (text.empty()) return out;
        size_t at = 0;
        for (;;) {
            const size_t end = text.find("\r\n", at);
            out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        return out;
    }
    // Waits by handling messages, not by sleeping, so that calls into the window are served. The
    // limit handed on is 40 for each second: the default of 60 becomes 2400.
    template <class F>
    bool PumpUntil(F&& done, int seconds = 60) {
        return zyvtest::PumpMessagesUntil(done, seconds * 40);
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The same bytes on each run, beginning with a zero. Adding i / 7 keeps the pattern from
    // repeating every 256 bytes, so a lost or shifted block would show.
    static std::string Binary(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
        return s;
    }

    zyvtest::TempRoot root_;
    CFrameWnd* frame_ = nullptr;
    CDialogFtpMsg window_;
    RecordingHost host_{&window_};
};
