// Large pages asked for a block: exactly the whole 2 MiB pieces inside it are
// advised (seen in the process's own map), never memory beside the block.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "win/process.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// The ranges of [base, base + size) whose mappings carry the large-page
// advice, as offsets from base.
std::vector<std::pair<size_t, size_t>> AdvisedRanges(uintptr_t base, size_t size) {
    std::vector<std::pair<size_t, size_t>> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    uintptr_t from = 0, to = 0;
    while (std::getline(smaps, line)) {
        unsigned long a = 0, b = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> a >> dash >> b && dash == '-') {
            from = a;
            to = b;
            continue;
        }
        if (line.rfind("VmFlags:", 0) != 0 || to <= base || from >= base + size) continue;
        std::istringstream flags(line.substr(8));
        for (std::string f; flags >> f;)
            if (f == "hg") out.emplace_back(std::max(from, base) - base, std::min(to, base + size) - base);
    }
    return out;
}

TEST(LargePages, OnlyTheWholePiecesInsideTheBlocksPagesAreAdvised) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "the system has no large pages for anonymous memory";
    // Twelve megabytes reserved, used from their first 2 MiB boundary on.
    const size_t reserved = 12 * kMiB;
    void* map = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    const uintptr_t base = (reinterpret_cast<uintptr_t>(map) + 2 * kMiB - 1) & ~(2 * kMiB - 1);
    struct Case {
        size_t offset, bytes;                           // the block, from the boundary
        size_t advised;                                 // what the call reports
        std::vector<std::pair<size_t, size_t>> ranges;  // what the map shows
    };
    const Case cases[] = {
        {0, 2 * kMiB, 2 * kMiB, {{0, 2 * kMiB}}},
        {16, 2 * kMiB - 24, 2 * kMiB, {{0, 2 * kMiB}}},  // as the heap maps a block apart
        {16, 4 * kMiB, 4 * kMiB, {{0, 4 * kMiB}}},
        {4096, 6 * kMiB + 4096, 4 * kMiB, {{2 * kMiB, 6 * kMiB}}},  // the first page lies after the boundary
        {4096 + 16, 2 * kMiB, 0, {}},                               // its pages hold no whole piece
        {0, 6 * kMiB - 1, 6 * kMiB, {{0, 6 * kMiB}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", " << c.bytes << " bytes");
        EXPECT_EQ(zyv::AdviseLargePages(reinterpret_cast<void*>(base + c.offset), c.bytes), c.advised);
        EXPECT_EQ(AdvisedRanges(base, 8 * kMiB), c.ranges);
        ASSERT_EQ(madvise(reinterpret_cast<void*>(base), 8 * kMiB, MADV_NOHUGEPAGE), 0);
    }
    EXPECT_EQ(zyv::AdviseLargePages(nullptr, 4 * kMiB), 0u);
    // Memory advised and written reads back as written.
    ASSERT_EQ(zyv::AdviseLargePages(reinterpret_cast<void*>(base), 4 * kMiB), 4 * kMiB);
    auto* bytes = reinterpret_cast<unsigned char*>(base);
    for (size_t i = 0; i < 4 * kMiB; i += 4096) bytes[i] = static_cast<unsigned char>(i >> 12);
    for (size_t i = 0; i < 4 * kMiB; i += 4096) ASSERT_EQ(bytes[i], static_cast<unsigned char>(i >> 12)) << i;
    munmap(map, reserved);
}

// The heap maps a block apart as the block and 24 bytes of its own, rounded
// up to the page; the count given makes that a whole number of pieces with
// less than a piece (and an element) to spare. Blocks under 8 MiB, and a size
// of nothing, stay as asked.
TEST(LargePages, RoomForAWholeNumberOfPieces) {
    struct Case {
        size_t count, size;
        bool rounded;
    };
    const Case cases[] = {
        {2000, 5680, true},  {1477, 5680, true}, {1476, 5680, false}, {2215, 5680, true},
        {100000, 96, true},  {3000, 4096, true}, {700000, 24, true},  {1, 9 * kMiB, false},
        {1000, 5680, false}, {10, 0, false},     {0, 5680, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " of " << c.size);
        const size_t got = zyv::LargePageBlockCount(c.count, c.size);
        if (!c.rounded) {
            EXPECT_EQ(got, c.count);
            continue;
        }
        ASSERT_GE(got, c.count);
        const size_t mapped = ((got * c.size + 24) + 4095) / 4096 * 4096;
        EXPECT_EQ(mapped % (2 * kMiB), 0u);
        EXPECT_LT(got * c.size, c.count * c.size + 2 * kMiB + c.size);
        EXPECT_LE(got * c.size + 24, mapped);
    }
}

}  // namespace
