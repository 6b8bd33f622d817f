// A fixture for the programs the client starts and talks to (the player, the
// map viewer): a client window in this process that keeps what the program
// tells it, a fresh installation named in the registry with its databases,
// and the started programs with their output, ended with the test.
#pragma once

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <clientdb/windowpos.h>
#include <zyvtest/InheritedOutput.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <win/message.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/roots.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zyvtest {

// The program's notices to its client: the messages that announce its frame,
// its end and an unlock request, and the copy-data code of its placements.
struct PartnerNotices {
    UINT created, destroyed, unlockRequest;
    ULONG_PTR placement;
};

// What the client window was told.
struct PartnerLog {
    std::vector<UINT> messages;
    std::vector<HWND> created;
    std::vector<DWORD> senders;
    std::vector<tagWindowPosInfo> placements;
    int Count(UINT m) const {
        int n = 0;
        for (UINT x : messages) n += x == m;
        return n;
    }
};

class PartnerStartupTest : public ::testing::Test {
protected:
    PartnerStartupTest(const PartnerNotices& notices, const char* windowClass)
        : notices_(notices), class_(windowClass) {}

    void SetUp() override {
        // One root for the whole run: the process's message channel lives in
        // the root it first used (the programs started here inherit it).
        static TempRoot root;
        ASSERT_TRUE(AfxWinInit());
        s_log = PartnerLog{};
        s_notices = notices_;
        install_ = zyv::InstallRoot() + "/";
        std::filesystem::create_directories(install_);
        // The installation names its folder.
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Weskomar\\Weskomar CMS", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        RegSetValueEx(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(install_.c_str()),
                      static_cast<DWORD>(install_.size() + 1));
        RegCloseKey(key);
        strings_ = clientdb::BuildConnectStrings(install_, "", clientdb::DatabaseSettings{});
        std::string error;
        ASSERT_TRUE(clientdb::EnsureDatabases(strings_.setup, strings_.eventLog, error)) << error;
        WNDCLASS wc{};
        wc.lpfnWndProc = ClientProc;
        wc.lpszClassName = class_;
        RegisterClass(&wc);
        client_ = CreateWindowEx(0, class_, "Weskomar CMS", WS_OVERLAPPED, 0, 0, 320, 240, HWND(), nullptr, nullptr,
                                 nullptr);
        ASSERT_TRUE(client_);
    }
    void TearDown() override {
        for (HANDLE h : processes_) {
            if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) TerminateProcess(h, 1);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
        started_.clear();
        if (client_) DestroyWindow(client_);
    }

    // Starts a program; what it writes to the descriptor (1, its output, or
    // 2, its error output) is kept as Output(i) of the i-th start.
    HANDLE Start(const std::string& program, const std::vector<std::string>& args, int descriptor = 1) {
        Started s;
        s.output = std::make_unique<InheritedOutput>(descriptor);
        zyv::ProcessStart start;
        start.path = program;
        start.args = args;
        s.process = zyv::StartProcess(start);
        s.output->Stop();
        if (s.process) processes_.push_back(s.process);
        const HANDLE h = s.process;
        started_.push_back(std::move(s));
        return h;
    }
    // What the i-th start wrote so far (the last one by default); all of it
    // once that program has ended.
    std::string Output(int i = -1) const {
        if (started_.empty()) return std::string();
        const Started& s = started_[i < 0 ? started_.size() - 1 : static_cast<size_t>(i)];
        if (s.process && WaitForSingleObject(s.process, 0) == WAIT_OBJECT_0) s.output->WaitForEnd(10000);
        return s.output->Text();
    }
    bool OutputHas(int i, const std::string& text) const {
        return PumpMessagesUntil([&] { return Output(i).find(text) != std::string::npos; }, 2400);
    }
    std::string Window() const { return std::to_string(HwndToValue(client_)); }
    // Whether the process ends within a generous bound, pumping meanwhile.
    bool Ends(HANDLE h) {
        return PumpMessagesUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 2400);
    }
    // The program's frame, once announced and placed.
    HWND WaitForFrame() {
        PumpMessagesUntil([] { return !s_log.created.empty() && !s_log.placements.empty(); }, 2400);
        return s_log.created.empty() ? HWND{} : s_log.created.front();
    }
    static PartnerLog& Log() { return s_log; }

    std::string install_;
    clientdb::ConnectStrings strings_;
    HWND client_{};
    std::vector<HANDLE> processes_;

private:
    static LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == s_notices.created) {
            s_log.messages.push_back(msg);
            s_log.created.push_back(HwndFromValue(static_cast<uint32_t>(lParam)));
            s_log.senders.push_back(zyv::CurrentSenderProcessId());
            return 0;
        }
        if (msg == s_notices.destroyed || msg == s_notices.unlockRequest) {
            s_log.messages.push_back(msg);
            return 0;
        }
        if (msg == WM_COPYDATA) {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (cds && cds->dwData == s_notices.placement && cds->cbData == sizeof(tagWindowPosInfo)) {
                tagWindowPosInfo p;
                std::memcpy(&p, cds->lpData, sizeof p);
                s_log.placements.push_back(p);
            }
            return 1;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }

    PartnerNotices notices_;
    const char* class_;
    struct Started {
        HANDLE process = nullptr;
        std::unique_ptr<InheritedOutput> output;
    };
    std::vector<Started> started_;
    static inline PartnerLog s_log;
    static inline PartnerNotices s_notices{};
};

}  // namespace zyvtest
