// Shared set-up of the drawn-window tests: isolated roots, the toolkit on the
// test's thread, and a bounded pump.
#pragma once

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/sync.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uitest {

inline std::string TempRoot() {
    static std::string root = [] {
        char tmpl[] = "/tmp/zyv-mfcui-XXXXXX";
        char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return root;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZYV_ROOT", TempRoot().c_str(), 1);
        zyv::ResetRoots();
        ASSERT_TRUE(AfxWinInit());
    }
    void TearDown() override { zyv::PumpUiEvents(); }

    // Runs the thread's messages and the toolkit's events until done() or
    // a bounded number of rounds of at most 50 ms each.
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 200) {
        for (int i = 0; i < rounds && !done(); ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG m;
            while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        return done();
    }

    static std::string OutputDir() {
        const char* bin = std::getenv("ZYV_BIN_DIR");
        std::string d = bin ? std::string(bin) + "/../ui-grabs" : TempRoot();
        std::filesystem::create_directories(d);
        return d;
    }
};

}  // namespace uitest
