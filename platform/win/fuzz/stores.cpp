// Feeds arbitrary bytes to the registry hive reader and the profile reader
// as the files they read, then reads and changes them. Neither may crash, and
// a hive that does not parse must come through a write untouched.
#include "win/profile.h"
#include "win/registry.h"
#include "win/roots.h"

#include "storefile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Each input is tried twice, as the user's registry hive and as an INI file, both inside one
// temporary folder that Root makes on its first call and keeps for the process. Root must run
// before any store is touched, since it points ZYV_ROOT there and resets the roots. The registry
// pass walks the hive and then tries to create a key; the profile pass lists, reads and writes. A
// broken expectation ends in abort, which the fuzzer records as a crash.
std::string Root() {
    static std::string root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zyvfuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        setenv("ZYV_ROOT", tmpl.c_str(), 1);
        zyv::ResetRoots();
        return tmpl;
    }();
    return root;
}

// Values are read at depths 0 to 8, but subkeys are entered only from depths below 8, which bounds
// the recursion whatever the hive holds.
void Walk(HKEY key, int depth) {
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0; i < values; ++i) {
        char name[512];
        BYTE data[256];
        // Both sizes are in-out parameters, so they are set afresh for each value. The result is
        // ignored: reading is the point.
        DWORD cch = sizeof(name), cb = sizeof(data), type = 0;
        RegEnumValueA(key, i, name, &cch, nullptr, &type, data, &cb);
    }
    for (DWORD i = 0; i < subkeys && depth < 8; ++i) {
        char name[512];
        DWORD cch = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Walk(sub, depth + 1);
            RegCloseKey(sub);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = Root();
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string hive = root + "/user/registry/user.reg";
    std::filesystem::create_directories(root + "/user/registry");
    if (zyv::store::ReplaceAtomically(hive, input, 0600) != 0) std::abort();
    // The file was replaced beneath the registry code, so what it remembers of the previous input
    // has to go before the walk.
    zyv::store::ForgetRegistryCache();
    Walk(HKEY_CURRENT_USER, 0);
    HKEY k = nullptr;
    LSTATUS rc = RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Fuzz", &k);
    // Only a hive reported as damaged is compared byte for byte; other errors are accepted as they
    // are.
    if (rc == ERROR_BADDB) {
        std::string after;
        if (!zyv::store::ReadWhole(hive, after) || after != input) std::abort();  // a damaged hive stays as it was
    } else if (rc == ERROR_SUCCESS) {
        // Stores at most the first 64 bytes: an input of 100 bytes gives 64, one of 10 gives 10.
        RegSetValueExA(k, "v", 0, REG_BINARY, data, static_cast<DWORD>(size < 64 ? size : 64));
        RegCloseKey(k);
    }

    const std::string ini = root + "/fuzz.ini";
    if (zyv::store::ReplaceAtomically(ini, input, 0600) != 0) std::abort();
    char buf[512];
    GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), ini.c_str());
    // The call above listed the section names, each ended by a NUL, so buf read as a string is the
    // first section, whose keys are listed here.
    GetPrivateProfileStringA(buf, nullptr, "", buf, sizeof(buf), ini.c_str());
    GetPrivateProfileStringA("a", "b", "d", buf, sizeof(buf), ini.c_str());
    WritePrivateProfileStringA("a", "b", "c", ini.c_str());
    return 0;
}
