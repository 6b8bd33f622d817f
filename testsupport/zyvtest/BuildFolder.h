// The build's output folder (ZYV_BIN_DIR; "bin" when unset) and the files in
// it that tests and benchmarks load or start.
#pragma once

#include <cstdlib>
#include <string>

namespace zyvtest {

inline std::string BuildFolder() {
    const char* bin = std::getenv("ZYV_BIN_DIR");
    return bin ? bin : "bin";
}
// A file of the build's output folder, e.g. "plugins/Gavrosel.so".
inline std::string BuiltFile(const std::string& relative) { return BuildFolder() + "/" + relative; }

}  // namespace zyvtest
