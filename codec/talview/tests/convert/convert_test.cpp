// The RGB pixel converters and the library's lock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "talview/TalView.h"

namespace {

struct Case {
    BYTE from, to;
    std::vector<BYTE> in, out;
};

// One or two pixels per conversion, worked by hand from the channel rules.
const Case kCases[] = {
    {8, 16, {0xFF, 0x00}, {0xFF, 0xFF, 0xE7, 0x18}},
    {8, 24, {0xFF, 0x00}, {0xFF, 0xFF, 0xFF, 0x3F, 0x1F, 0x1F}},
    {8, 32, {0x49}, {0x7F, 0x5F, 0x5F, 0x00}},  // r3 2, g3 2, b2 1
    {16, 8, {0x08, 0x41}, {0x45}},              // R5 8, G6 8, B5 8 -> r3 2, g3 1, b2 1
    {16, 24, {0x00, 0x00}, {0x07, 0x03, 0x07}},
    {16, 32, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}},
    {24, 8, {0xFF, 0x80, 0x40}, {0x53}},
    {24, 16, {0x18, 0x84, 0x42}, {0x23, 0x44}},  // R 0x42>>3 8, G 0x84>>2 33, B 0x18>>3 3
    {24, 32, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
    {32, 8, {0xFF, 0x80, 0x40, 0x99}, {0x53}},
    {32, 16, {0x18, 0x84, 0x42, 0x77}, {0x23, 0x44}},
    {32, 24, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
};

TEST(ConvRGBtoRGB, ConvertsEveryPairOfDepths) {
    for (const Case& c : kCases) {
        std::vector<BYTE> in = c.in, out(c.out.size() + 4, 0xEE);
        ConvRGBtoRGB(in.data(), out.data(), DWORD(in.size()), c.from, c.to);
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + c.out.size()), c.out)
            << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(out[c.out.size()], 0xEE) << "wrote past the pixels";
    }
}

TEST(ConvRGBtoRGB, CountsWholePixelsAndIgnoresUnknownDepths) {
    BYTE in[7] = {1, 2, 3, 4, 5, 6, 7};
    BYTE out[16];
    std::memset(out, 0xEE, sizeof out);
    ConvRGBtoRGB(in, out, 7, 24, 32);  // two whole pixels, the seventh byte left
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(out[8], 0xEE);
    for (auto [from, to] : {std::pair<BYTE, BYTE>{24, 24}, {12, 32}, {32, 15}, {0, 8}}) {
        std::memset(out, 0xEE, sizeof out);
        ConvRGBtoRGB(in, out, 7, from, to);
        EXPECT_EQ(out[0], 0xEE) << int(from) << "->" << int(to);
    }
}

TEST(TalLock, IsReenteredOnOneThread) {
    CTalCritialSection lock;
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    lock.Unlock();
    CTalCritialSection copy(lock);  // a lock of its own
    copy.Lock();
    lock.Lock();
    lock.Unlock();
    copy.Unlock();
    TALRESULT r;
    EXPECT_TRUE(r.Succeeded());
    r.code = TALERR_INVALID;
    EXPECT_FALSE(r.Succeeded());
}

}  // namespace
