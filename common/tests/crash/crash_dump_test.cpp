// Crash dump set-up: the state word, the default file name, and real crashes
// of a child (this executable started again with --crash-child=...).
#include <zyvtest/ScratchFolder.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zyvcommon/CrashDump.h"

namespace {

std::vector<std::string> OwnArgs() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    std::string a;
    while (std::getline(in, a, '\0')) argv.push_back(a);
    return argv;
}

// An address no mapping covers (not null, so the fault itself is reached).
volatile uintptr_t g_bad = 16;

// Child: set up with the code and file given, then crash.
const int g_child = [] {
    auto argv = OwnArgs();
    if (argv.size() >= 4 && argv[1] == "--crash-child") {
        dmp::Initialize(std::atoi(argv[2].c_str()), CString(argv[3].c_str()));
        std::fprintf(stderr, "child set up\n");
        *reinterpret_cast<volatile int*>(g_bad) = 1;  // the fault
        std::_Exit(50);                               // not reached
    }
    return 0;
}();

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    bool signalled;
    int signal;
    int exitCode;
    std::string err;
};

Outcome RunCrash(int code, const std::string& dumpPath, const std::string& dir) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string errFile = dir + "/stderr.txt";
    std::string cmd =
        "'" + self + "' --crash-child " + std::to_string(code) + " '" + dumpPath + "' 2>'" + errFile + "'";
    int status = std::system(cmd.c_str());
    Outcome o{};
    // The shell reports a child killed by a signal as 128 + signal.
    int shellCode = (status >> 8) & 0xFF;
    bool viaShell = shellCode > 128 && shellCode <= 128 + 64;
    o.signalled = (status & 0x7F) != 0 || viaShell;
    o.signal = (status & 0x7F) ? (status & 0x7F) : (viaShell ? shellCode - 128 : 0);
    o.exitCode = shellCode;
    o.err = Slurp(errFile);
    return o;
}

class CrashDump : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own: the tests of this group run side by side in
        // separate processes, which may share seed and object addresses.
        dir_ = zyvtest::NewScratchFolder("zyvcrash");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(CrashDump, StateWordAndDefaultName) {
    // Before any set-up.
    EXPECT_EQ(dmp::GetStatus(), 0);
    EXPECT_EQ(dmp::SetLevel(16), 0);
    EXPECT_EQ(dmp::SetHideErrorDlg(1), 0);
    dmp::SetHideErrorDlg(0);
    dmp::SetLevel(0);

    dmp::Initialize(8, CString(""));
    EXPECT_EQ(dmp::GetStatus(), 1);
    EXPECT_EQ(dmp::GetLevel(), 8);
    EXPECT_EQ(dmp::GetHideErrorDlg(), 0);
    std::string name = static_cast<const char*>(dmp::GetFilename());
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(test_common_crash \[ \d{8}_\d{2}_\d{2}_\d{2} \]\.dmp)"))) << name;

    EXPECT_EQ(dmp::SetLevel(16 | 4), 1);  // only bits 3-5 change
    EXPECT_EQ(dmp::GetLevel(), 16);
    EXPECT_EQ(dmp::GetHideErrorDlg(), 0);
    EXPECT_EQ(dmp::SetHideErrorDlg(1), 1);
    EXPECT_EQ(dmp::GetHideErrorDlg(), 1);
    EXPECT_EQ(dmp::GetLevel(), 16);
    EXPECT_EQ(dmp::SetCode(32 | 2), 1);
    EXPECT_EQ(dmp::GetStatus(), 1);  // bit 1 cleared, bit 0 set
    EXPECT_EQ(dmp::GetLevel(), 32);

    for (int i = 0; i < 2; ++i) {
        dmp::Deinitialize();
        EXPECT_EQ(dmp::GetStatus(), 3);
        EXPECT_TRUE(dmp::GetFilename().IsEmpty());
    }
    dmp::Initialize(8, CString("given.dmp"));
    EXPECT_STREQ(static_cast<const char*>(dmp::GetFilename()), "given.dmp");
    dmp::Deinitialize();
}

TEST_F(CrashDump, ChildCrashWritesTheDumpAndChainsToThePreviousHandler) {
    struct Case {
        int code;
        bool dump;
        bool memoryMap;
        bool hidden;  // ended quietly with 0xFFFFFFFF instead of the earlier handler
    } cases[] = {
        {8, true, false, false},  {16, true, true, false},    {32, true, true, false},
        {0, false, false, false}, {8 | 4, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        std::string dump = dir_ + "/Sample.exe [ 20240101_00_00_00 ].dmp";
        std::filesystem::remove(dump);
        Outcome o = RunCrash(c.code, dump, dir_);
        ASSERT_NE(o.err.find("child set up"), std::string::npos) << o.err;
        EXPECT_EQ(std::filesystem::exists(dump), c.dump);
        if (c.dump) {
            std::string text = Slurp(dump);
            EXPECT_NE(text.find("exception code 0x00000000c0000005"), std::string::npos) << text;
            EXPECT_NE(text.find("signal 11"), std::string::npos);
            EXPECT_NE(text.find("fault address 0x0000000000000010"), std::string::npos);
            EXPECT_NE(text.find("rip 0x"), std::string::npos);
            EXPECT_NE(text.find("stack\n"), std::string::npos);
            EXPECT_NE(text.find("end\n"), std::string::npos);
            EXPECT_EQ(text.find("memory map") != std::string::npos, c.memoryMap);
        }
        if (c.hidden) {
            EXPECT_FALSE(o.signalled);
            EXPECT_EQ(o.exitCode, 255);
            EXPECT_EQ(o.err.find("AddressSanitizer"), std::string::npos);
        } else {
#if defined(__SANITIZE_ADDRESS__)
            // The sanitizer's own report still comes.
            EXPECT_NE(o.err.find("AddressSanitizer: SEGV"), std::string::npos) << o.err;
#else
            EXPECT_TRUE(o.signalled);
            EXPECT_EQ(o.signal, 11);
#endif
        }
    }
}

TEST_F(CrashDump, UnwritableDumpFileStillChains) {
    std::string dump = dir_ + "/missing-folder/x.dmp";
    Outcome o = RunCrash(8 | 4, dump, dir_);
    EXPECT_FALSE(std::filesystem::exists(dump));
    // No dump: the hide flag does not end it quietly; the earlier handler runs.
    EXPECT_NE(o.exitCode, 255);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(o.err.find("AddressSanitizer: SEGV"), std::string::npos) << o.err;
#else
    EXPECT_TRUE(o.signalled);
#endif
}

}  // namespace
