// A new folder of its own under the system's temporary folder, for the files
// of a test or a benchmark: named after the prefix, the process and a count,
// made only where nothing stood. Empty when none could be made.
#pragma once

#include <win/thread.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace zyvtest {

inline std::string NewScratchFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> count{0};
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return {};
    for (int tries = 0; tries < 1000; ++tries) {
        const fs::path p =
            temp / (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++));
        if (fs::create_directory(p, ec)) return p.string();
    }
    return {};
}

// As NewScratchFolder, and removed with everything in it when this process
// ends normally (the return from main, or exit): for the fixtures of a
// benchmark, which live to the end of the run. A process forked from this
// one leaves the folder alone.
inline std::string NewScratchFolderRemovedAtExit(const std::string& prefix) {
    struct Folders {
        std::mutex lock;
        std::vector<std::string> paths;
        const DWORD owner = GetCurrentProcessId();
        ~Folders() {
            if (GetCurrentProcessId() != owner) return;
            std::error_code ec;
            for (const std::string& p : paths) std::filesystem::remove_all(p, ec);
        }
    };
    static Folders folders;
    const std::string p = NewScratchFolder(prefix);
    if (!p.empty()) {
        std::lock_guard<std::mutex> g(folders.lock);
        folders.paths.push_back(p);
    }
    return p;
}

}  // namespace zyvtest
