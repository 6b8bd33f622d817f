// Shared set-up of the drawn-window tests: isolated roots, the toolkit on the
// test's thread, and a bounded pump.
#pragma once

#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <zyvtest/Pump.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/sync.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uitest {

inline std::string ScratchDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-mfcui");
    return dir;
}

class UiTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
    }
    void TearDown() override { zyv::PumpUiEvents(); }

    // Runs the thread's messages and the toolkit's events until done() or
    // a bounded number of rounds of at most 50 ms each.
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 600) {  // a ceiling of 30 s for a loaded machine
        for (int i = 0; i < rounds && !done(); ++i) {
            zyvtest::PumpMessagesOnce(50);
        }
        return done();
    }

    static std::string OutputDir() {
        const char* bin = std::getenv("ZYV_BIN_DIR");
        std::string d = bin ? std::string(bin) + "/../ui-grabs" : ScratchDir();
        std::filesystem::create_directories(d);
        return d;
    }
};

}  // namespace uitest
