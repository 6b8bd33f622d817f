// The fixture of the window tests: a private root and the window layer
// started once for the test program.
#pragma once

#include <zyvtest/TempRoot.h>

#include <mfc/afxwin.h>
#include <mfc/frame.h>

#include <gtest/gtest.h>

#include <memory>

class QuorlanUiTest : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        static bool inited = false;
        if (!inited) ASSERT_TRUE(AfxWinInit());
        inited = true;
    }
};

// With a hidden frame that owns the dialogs under test.
class QuorlanOwnedTest : public QuorlanUiTest {
protected:
    void SetUp() override {
        QuorlanUiTest::SetUp();
        if (HasFatalFailure()) return;
        parent_ = std::make_unique<CFrameWnd>();
        ASSERT_TRUE(parent_->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    }
    void TearDown() override {
        if (parent_ && parent_->GetSafeHwnd()) parent_->DestroyWindow();
        parent_.release();  // a frame deletes itself when destroyed
        QuorlanUiTest::TearDown();
    }
    std::unique_ptr<CFrameWnd> parent_;
};
