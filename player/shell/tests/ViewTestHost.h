// What the view tests share: message boxes answered and kept by their
// text, and the view made in a frame window as the program makes it.
#pragma once

#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>

#include <zyvcodec/ZyvCodec.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>

#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace playertest {

struct Boxes {
    static int Hook(void* ctx, const ZYV_MESSAGEBOX& box) {
        static_cast<Boxes*>(ctx)->texts.push_back(box.text ? box.text : "");
        return IDOK;
    }
    std::vector<std::string> texts;
};

// A 1024 x 748 view on the remote tab in host (made when null); null when
// a window could not be made.
inline CTalPlayerView* MakeView(CFrameWnd*& host, UINT id = 0xE900) {
    if (!host) {
        host = new CFrameWnd;
        if (!host->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 748))) return nullptr;
    }
    auto* view = new CTalPlayerView;
    if (!view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), host, id)) return nullptr;
    static_cast<CView*>(view)->OnInitialUpdate();
    view->SetPageTab(0);
    return view;
}

// A test of the view made by MakeView: the null sound, the clock in UTC,
// message boxes answered and kept in boxes_; Pump waits for a condition
// (with a generous deadline), Settle lets the posted messages run.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZYV_ROOT")) static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        prevHook_ = zyv::SetMessageBoxHook(&Boxes::Hook, &boxes_, &prevCtx_);
        view_ = MakeView(host_);
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        if (view_) view_->StopTiles();
        if (host_) host_->DestroyWindow();
        zyv::SetMessageBoxHook(prevHook_, prevCtx_);
        unsetenv("TZ");
        tzset();
    }
    bool Pump(const std::function<bool()>& until) { return zyvtest::PumpMessagesUntil(until, 1200); }
    void Settle() {
        zyvtest::PumpMessagesUntil([] { return false; }, 8);
    }

    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    Boxes boxes_;
    zyv::MessageBoxHook prevHook_ = nullptr;
    void* prevCtx_ = nullptr;
};

// The luma of a tile's last picture at its top and bottom rows, left
// column; false when the tile has shown none.
inline bool TileLuma(CWndPlayerMonitor* tile, int* top, int* bottom) {
    CZyvPicturePtr p = tile ? tile->Render().GetLastPicture() : nullptr;
    if (!p) return false;
    int stride = 0;
    const BYTE* y = p->GetPlane(0, &stride);
    *top = y[0];
    *bottom = y[(p->GetHeight() - 1) * stride];
    return true;
}

}  // namespace playertest
