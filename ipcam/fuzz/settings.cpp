// Any settings page through the table and the keys applied to a session.
#include <cstddef>
#include <cstdint>

#include "Session.h"
#include "Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSettingsTable table;
    table.ParseSettings(reinterpret_cast<const char*>(data), static_cast<int>(size > 100000 ? 100000 : size));
    StreamSession s;
    ResetSession(s);
    ApplyCameraSettings(s, table, size % 2 ? 1 : 2);
    for (const auto& e : table.Entries()) {
        const char* v = nullptr;
        int n = 0;
        table.FindSetting(e.name, &v, &n);
    }
    return 0;
}
