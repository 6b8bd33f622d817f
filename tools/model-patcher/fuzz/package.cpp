// Program files of any bytes: CPatchPackage::LoadFromFile reads their
// appended patch data or refuses it with an empty list.
#include <fenwaly/ModelDefinition.h>

#include <zyvtest/ScratchFolder.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const std::string path = zyvtest::NewScratchFolder("fuzz-pkg") + "/Fenwaly";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    CPatchPackage p;
    if (!p.LoadFromFile(path.c_str()) && p.GetCount() != 0) __builtin_trap();
    return 0;
}
