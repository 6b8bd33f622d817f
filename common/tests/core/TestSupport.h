// Helpers shared by the common library's tests: a private root folder, a log
// file to read traces back from, and bounded waits.
#pragma once

#include <zyvcommon/Console.h>
#include <zyvtest/TempRoot.h>

#include <win/roots.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace testsupport {

constexpr DWORD kWait = 30000;  // every wait in these tests is bounded by this (a loaded machine)

// The test support's isolated root while it lives, by its path.
class TempDir {
public:
    std::string Path() const { return root_.path(); }

private:
    zyvtest::TempRoot root_;
};

// Opens the log system into a temporary folder; Text() reads what was written.
class LogCapture {
public:
    LogCapture() {
        DeinitializeLogSystem();
        InitializeLogSystem((dir_.Path() + "/").c_str());
    }
    ~LogCapture() { DeinitializeLogSystem(); }
    bool IsOpen() const { return IsLogSystemOpen(); }
    std::string Text() const {
        for (auto& e : std::filesystem::directory_iterator(dir_.Path())) {
            if (e.path().extension() == ".log") {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                return ss.str();
            }
        }
        return {};
    }
    std::string Dir() const { return dir_.Path(); }

private:
    TempDir dir_;
};

// Spins (yielding) until pred holds or the bound passes; the result of pred.
template <class Pred>
bool WaitUntil(Pred pred, DWORD ms = kWait) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > ms) return pred();
        SwitchToThread();
    }
    return true;
}

inline bool Signalled(HANDLE h, DWORD ms = kWait) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A thread running a callable, joined (bounded) at the end.
class Thread {
public:
    template <class F>
    explicit Thread(F f) : fn_(new std::function<void()>(std::move(f))) {
        handle_ = CreateThread(nullptr, 0, &Thread::Run, fn_, 0, nullptr);
    }
    ~Thread() {
        Join();
        delete fn_;
    }
    bool Join(DWORD ms = kWait) {
        if (!handle_) return true;
        const bool ended = WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0;
        if (ended) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
        return ended;
    }

private:
    static DWORD WINAPI Run(void* p) {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
    }
    std::function<void()>* fn_;
    HANDLE handle_ = nullptr;
};

// An event closed at the end.
class Event {
public:
    explicit Event(BOOL manual = TRUE) : h_(CreateEventA(nullptr, manual, FALSE, nullptr)) {}
    ~Event() { CloseHandle(h_); }
    operator HANDLE() const { return h_; }
    void Set() { SetEvent(h_); }
    bool Wait(DWORD ms = kWait) { return Signalled(h_, ms); }

private:
    HANDLE h_;
};

}  // namespace testsupport
