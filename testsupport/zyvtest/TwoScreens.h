// Two screens side by side for the offscreen platform: 1280 x 1024 primary
// and 1024 x 768 to its right. Call before the toolkit starts (a static
// initialiser of the test); false when the screens file cannot be written.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zyvtest {

inline bool UseTwoOffscreenScreens() {
    char folder[] = "/tmp/zyvtest-screens-XXXXXX";
    if (!mkdtemp(folder)) return false;
    const std::string path = std::string(folder) + "/screens.json";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(
        R"({"screens": [)"
        R"({"name": "one", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
        R"({"name": "two", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
        f);
    std::fclose(f);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    return true;
}

}  // namespace zyvtest
