// The client's two crash feedback handlers: the software information lines
// and the operator's answer of the prompt dialog.
#include <zyvtest/TempRoot.h>

#include <shell/DialogFeedback.h>

#include <mfc/app.h>
#include <mfc/dialog.h>
#include <zyvdpm/ZyvDPM.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

class FeedbackHandlers : public zyvtest::RootFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(AfxWinInit()); }
};

TEST_F(FeedbackHandlers, SoftwareInfoListsTheClientAndTheManagerWithoutPlugins) {
    CSingleTone<CZyvDPM>::Create();
    CString text = "old text";
    FeedbackSoftwareInfoHandler(text, nullptr);
    CSingleTone<CZyvDPM>::Destroy();
    std::string t = text.GetString();
    // Exactly: the header, line 1 (this program), line 2 (the manager), an empty line.
    std::regex want(
        "\\[SoftwareInfo\\]\n1   test_talvora_shell_feedback +v[0-9.]*\n2   ZyvDPM(_d)?\\.dll {12,}v[0-9.]*\n\n");
    EXPECT_TRUE(std::regex_match(t, want)) << t;
    EXPECT_EQ(t.find(','), std::string::npos) << "versions are dotted";
}

struct Press {
    UINT button;
    UINT seen = 0;
};

void PressButton(void* ctx, HWND dlg, UINT id) {
    auto* p = static_cast<Press*>(ctx);
    p->seen = id;
    ::PostMessage(dlg, WM_COMMAND, p->button, 0);
}

TEST_F(FeedbackHandlers, ThePromptSendsOnlyOnSendReport) {
    for (auto [button, result] : {std::pair<UINT, int>{IDOK, 1}, {IDCANCEL, 0}}) {
        Press press{button};
        void* prevCtx = nullptr;
        auto prev = zyv::SetModalDialogHook(&PressButton, &press, &prevCtx);
        EXPECT_EQ(FeedbackPromptHandler(nullptr), result);
        zyv::SetModalDialogHook(prev, prevCtx);
        EXPECT_EQ(press.seen, 137u);
    }
}

}  // namespace
