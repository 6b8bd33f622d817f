// The start of the benchmarks whose plug-in manager loads a built module:
// the off-screen platform (unless the environment names one), the
// installation root, the user-interface thread and the module linked into the
// root's plug-in folder.
#pragma once

#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvtest/BuildFolder.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zyvtest {

// root: the installation root; module: the built file, e.g. "plugins/Ulvastre.so".
// False, with the run skipped, when the user-interface thread does not start.
inline bool StartWithPlugin(benchmark::State& state, const std::string& root, const std::string& module) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    if (!AfxWinInit()) {
        state.SkipWithError("no user-interface thread");
        return false;
    }
    const std::string plugins = zyv::InstallRoot() + "/plugins";
    std::filesystem::create_directories(plugins);
    std::error_code ec;
    std::filesystem::create_symlink(BuiltFile(module), plugins + "/" + std::filesystem::path(module).filename().string(),
                                    ec);
    return true;
}

}  // namespace zyvtest
