// What a sender thread reports, line by line in order, for the sender tests.
#pragma once

#include <playershell/SenderThreads.h>

#include <mutex>
#include <string>
#include <vector>

// The sender thread adds lines while the test's thread reads them, so both ways to lines_ take the
// lock. Calls other than AddProgress are kept as bracketed markers, which preserves their place in
// the order.
class ProgressLines : public talplayer::CSenderHost {
public:
    void BeginProgress() override { Add("<begin>"); }
    void AddProgress(const CString& line) override { Add(line.GetString()); }
    void HideProgress() override { Add("<hide>"); }
    void TrayNotice(const CString& text) override { Add("<notice " + std::string(text.GetString()) + ">"); }
    // Returns a copy, so a caller can search it without the lock while further lines arrive.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }

private:
    void Add(const std::string& s) {
        std::lock_guard<std::mutex> g(lock_);
        lines_.push_back(s);
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
};
