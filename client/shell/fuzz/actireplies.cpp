// Bytes of any shape as a filled receive area of either port, through the
// reply scan and the reduction of each result to the device manager's record.
#include <shell/ActiSearch.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the port and how much of the area is filled.
    const bool longPort = (data[0] & 1) != 0;
    const int payload = longPort ? ACTI_LONG_PAYLOAD : ACTI_SHORT_PAYLOAD;
    const int maxResults = 1 + (data[0] >> 1) % ACTI_MAX_RESULTS;
    ++data;
    --size;
    // The area is exactly as large as the input, so that any read past its
    // end is seen; the fill is a share of it given by the second byte.
    std::vector<char> area(data, data + size);
    const int fill = static_cast<int>(size * (1 + data[0]) / 256);
    std::vector<tagActiSearchResult> results(ACTI_MAX_RESULTS);
    int count = 0;
    ScanActiReplies(area.data(), fill, static_cast<int>(area.size()), payload, longPort ? "6005" : "6006",
                    results.data(), maxResults, &count);
    if (count < 0 || count > maxResults) __builtin_trap();
    for (int i = 0; i < count; ++i) {
        tagActiDeviceInfo info;
        MakeActiDeviceInfo(results[i], &info);
        if (std::strlen(info.IPAddress) >= sizeof info.IPAddress) __builtin_trap();
    }
    return 0;
}
