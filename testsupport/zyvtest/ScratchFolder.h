// A new folder of its own under the system's temporary folder, for the files
// of a test or a benchmark: named after the prefix, the process and a count,
// made only where nothing stood. Empty when none could be made.
#pragma once

#include <win/thread.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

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

}  // namespace zyvtest
