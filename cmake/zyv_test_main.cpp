// The main function of every test executable: puts the environment the tests
// expect (offscreen Qt, where the build's programs are, the source tree) in
// place unless the caller set it already, then runs GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef ZYV_TEST_ENV
#define ZYV_TEST_ENV ""
#endif

// One-time allocations that system libraries keep for the process's life
// (the font cache, the desktop bus connection, GLib's type system used by the
// streaming server of the camera simulators, the TLS library that libcurl loads,
// seen once keeping a 904-byte block) are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libcrypto.so\n";
}

int main(int argc, char** argv) {
    const std::string env = ZYV_TEST_ENV;
    size_t pos = 0;
    while (pos < env.size()) {
        size_t end = env.find('|', pos);
        if (end == std::string::npos) end = env.size();
        const std::string kv = env.substr(pos, end - pos);
        const size_t eq = kv.find('=');
        if (eq != std::string::npos && eq > 0)
            setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 0);
        pos = end + 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
