// Shared by the tests of windows, messages, processes and named mutexes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "win/windows.h"
#include "zyvtest/TempRoot.h"

namespace usertest {

// Messages of the peer program (the test executable started again with
// --zyv-child=...).
constexpr UINT kReady = WM_USER + 100;      // peer -> test: wParam registered message, lParam peer window
constexpr UINT kStormDone = WM_USER + 101;  // peer -> test: lParam sum of the answers it got
constexpr UINT kDouble = WM_USER + 1;       // answer wParam * 2 + 1
constexpr UINT kHang = WM_USER + 2;         // never answer
constexpr UINT kDie = WM_USER + 3;          // end the process while handling
constexpr UINT kSendBack = WM_USER + 4;     // send kDouble(20) to window wParam, answer that + 1000
constexpr UINT kStorm = WM_USER + 5;        // send kDouble lParam times to window wParam, then post kStormDone
constexpr UINT kGate = WM_USER + 6;         // wait for the named mutex "gate", answer 77
constexpr ULONG_PTR kRecordCode = 1207;     // WM_COPYDATA code the peer knows: 812 bytes
constexpr DWORD kRecordSize = 812;
constexpr int kStormCount = 200;

// A fresh isolation root for one test.
class RootFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string root_;

private:
    std::unique_ptr<zyvtest::TempRoot> temp_;
};

// The test executable itself, for starting peers.
std::string SelfPath();
// Starts the test executable as a peer: argv[1] "--zyv-child=<mode>".
HANDLE StartChild(const std::string& mode, const std::vector<std::string>& args, DWORD* pid = nullptr,
                  const std::string* secret = nullptr);

// A window of this thread that collects what peers post to it.
struct Inbox {
    Inbox();
    ~Inbox();
    HWND hwnd;
    // Pumps this thread's messages until `msg` arrives at the inbox (or
    // timeoutMs passes); returns whether it came and its parameters.
    bool WaitFor(UINT msg, DWORD timeoutMs, WPARAM* wParam = nullptr, LPARAM* lParam = nullptr);
};

// The window procedure answering like the peer does (kDouble).
LRESULT CALLBACK AnswerProc(HWND h, UINT msg, WPARAM w, LPARAM l);

}  // namespace usertest
