// The main function of every test executable: puts the environment the tests
// expect (offscreen Qt, where the build's programs are, the source tree) in
// place unless the caller set it already, then runs GoogleTest.
#include <gtest/gtest.h>
#include <zyvtest/LeakSuppressions.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifndef ZYV_TEST_ENV
#define ZYV_TEST_ENV ""
#endif

int main(int argc, char** argv) {
    const std::string env = ZYV_TEST_ENV;
    size_t pos = 0;
    while (pos < env.size()) {
        size_t end = env.find('|', pos);
        if (end == std::string::npos) end = env.size();
        const std::string kv = env.substr(pos, end - pos);
        const size_t eq = kv.find('=');
        if (eq != std::string::npos && eq > 0) setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 0);
        pos = end + 1;
    }
    // The programs the tests start (the client, the X tools that find its
    // windows by their Cyrillic titles) need a UTF-8 locale; a machine where
    // none is set gives them the C locale, which loses those titles.
    const char* all = std::getenv("LC_ALL");
    const char* lang = std::getenv("LANG");
    const bool plain = !lang || !*lang || std::strcmp(lang, "C") == 0 || std::strcmp(lang, "POSIX") == 0;
    if ((!all || !*all) && plain) setenv("LC_ALL", "C.UTF-8", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
