// A fresh demo data folder under the test's root, as the run command makes
// it: zyv-dbinit registers the demo recorder on a free loopback port, the
// plug-in folder is the build's, and the administrator gets a first password.
#pragma once

#include <win/roots.h>
#include <zyvtest/Loopback.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace shelltest {

struct DemoFolder {
    std::filesystem::path install;  // the root's install folder, with demo/ in it
    std::string password;           // the administrator's
};

inline std::string DemoPassword() {
    std::random_device rd;
    std::string s = "p-";
    for (int i = 0; i < 12; ++i) s += char('a' + rd() % 26);
    return s;
}

// A loopback port free now for the recorder program started later, below
// the range the kernel hands out itself: a port from that range, free when
// probed, can go to another program's connection before the recorder binds it.
inline int FreeRecorderPort() { return zyvtest::FreePortBelowPassingRange(SOCK_STREAM); }

// root: the test's root folder (ZYV_ROOT points at it); bin: the build's programs.
inline void MakeDemoFolder(const std::string& root, const std::string& bin, DemoFolder* out) {
    const int port = FreeRecorderPort();
    ASSERT_GT(port, 0) << "no free port for the recorder";
    const std::string env = "ZYV_ROOT='" + root + "' ";
    ASSERT_EQ(
        std::system((env + "'" + bin + "/zyv-dbinit' --demo-recorder " + std::to_string(port) + " >/dev/null").c_str()),
        0);
    out->install = zyv::InstallRoot();
    std::filesystem::create_directory_symlink(bin + "/plugins", out->install / "plugins");
    out->password = DemoPassword();
    FILE* p = popen((env + "'" + bin + "/Talvora' --set-first-password").c_str(), "w");
    ASSERT_NE(p, nullptr);
    std::fprintf(p, "%s\n", out->password.c_str());
    ASSERT_EQ(pclose(p), 0);
}

}  // namespace shelltest
