// Render windows in a drawn host window, and pictures to show in them.
#pragma once

#include <zyvtest/TempRoot.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvrender/ZyvVideoRender.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

constexpr int kPicW = 160, kPicH = 120;
constexpr int kWinW = 320, kWinH = 240;

// A 4:2:0 picture with smooth ramps in every plane, so scaled drawing can
// be compared pixel by pixel.
inline CZyvPicturePtr Pattern() {
    CZyvPicturePtr p = CZyvPicture::Create(kPicW, kPicH);
    int stride = 0;
    BYTE* y = p->GetPlane(0, &stride);
    for (int r = 0; r < kPicH; ++r)
        for (int c = 0; c < kPicW; ++c) y[r * stride + c] = static_cast<BYTE>(30 + c + r / 2);
    for (int plane = 1; plane <= 2; ++plane) {
        BYTE* uv = p->GetPlane(plane, &stride);
        for (int r = 0; r < kPicH / 2; ++r)
            for (int c = 0; c < kPicW / 2; ++c) uv[r * stride + c] = static_cast<BYTE>(plane == 1 ? 80 + c : 170 - r);
    }
    return p;
}

// What the software conversion gives for the window.
inline std::vector<uint32_t> Software(const CZyvPicture& p, BOOL flip, const RECT* zoom) {
    std::vector<uint32_t> out(static_cast<size_t>(kWinW) * kWinH);
    CZyvColorSpace cs;
    EXPECT_TRUE(cs.ToBGRA(p, reinterpret_cast<BYTE*>(out.data()), kWinW * 4, kWinW, kWinH, flip, zoom));
    return out;
}

struct Difference {
    double mean = 0;    // per channel
    double within = 0;  // share of channel values within the tolerance
};
inline Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
    Difference d;
    if (a.size() != b.size() || a.empty()) return Difference{1e9, 0};
    double sum = 0;
    size_t ok = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const int x = (a[i] >> s) & 0xFF, y = (b[i] >> s) & 0xFF;
            sum += std::abs(x - y);
            ok += std::abs(x - y) <= tolerance;
        }
    d.mean = sum / (a.size() * 3.0);
    d.within = static_cast<double>(ok) / (a.size() * 3.0);
    return d;
}

class RenderTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        host_ = std::make_unique<CWnd>();
        ASSERT_TRUE(host_->CreateEx(0, "ZyvWnd", "render", WS_POPUP | WS_VISIBLE, 0, 0, kWinW, kWinH, HWND(), nullptr));
        ASSERT_TRUE(render_.Create(host_->GetSafeHwnd(), RECT{0, 0, kWinW, kWinH}));
        zyv::PumpUiEvents();
    }
    void TearDown() override {
        render_.SetHandler(nullptr);  // a test's owner goes before the render
        render_.Destroy();
        if (host_) host_->DestroyWindow();
        host_.reset();
        zyv::PumpUiEvents();
    }
    std::vector<uint32_t> Shown() {
        zyv::PumpUiEvents();
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(render_.CopyDrawn(px, w, h));
        EXPECT_EQ(w, kWinW);
        EXPECT_EQ(h, kWinH);
        return px;
    }

    std::unique_ptr<CWnd> host_;
    CZyvVideoRender render_;
};

}  // namespace rendertest
