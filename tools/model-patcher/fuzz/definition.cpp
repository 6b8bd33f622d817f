// Definition files of any bytes: CModelDefinition::Load reads or refuses
// them, and what it reads saves and reads back the same.
#include <fenwaly/ModelDefinition.h>

#include <zyvtest/ScratchFolder.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const std::string folder = zyvtest::NewScratchFolder("fuzz-kvq");
    static const std::string path = folder + "/17138177.KVQ", copy = folder + "/copy.KVQ";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    CModelDefinition d;
    if (d.Load(path.c_str()) != kDefinitionOk) return 0;
    if (d.Save(copy.c_str()) != kDefinitionOk) __builtin_trap();
    CModelDefinition back;
    if (back.Load(copy.c_str()) != kDefinitionOk || back.Serialize() != d.Serialize()) __builtin_trap();
    return 0;
}
