// The crash feedback service: the report carries the program's software
// information, only a "send" answer writes it, and a real fatal signal in a
// child process runs the handlers before the process dies of it.
#include <zyvtest/TempRoot.h>

#include <zyvfeedback/ZyvFeedback.h>

#include <win/roots.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The handlers are plain function pointers, so Prompt counts its calls and takes its answer
// through these; a test sets them before use.
int s_prompts = 0;
int s_answer = 0;

void Info(CString& text, void* ctx) { text = static_cast<const char*>(ctx); }
int Prompt(void*) {
    ++s_prompts;
    return s_answer;
}

class Feedback : public zyvtest::RootFixture {
protected:
    // The singleton can outlive a test, so its handlers and filter are cleared here; the base
    // lookup with its null check avoids calling Create just to clean up.
    void TearDown() override {
        if (CZyvFeedback* f = CSingleTone<CZyvFeedback>::GetInstance()) {
            f->SetSoftwareInfoHandler(nullptr, nullptr);
            f->SetUIHandler(nullptr, nullptr);
            f->Deactivate();
        }
        RootFixture::TearDown();
    }
    std::vector<std::filesystem::path> Reports() {
        std::vector<std::filesystem::path> out;
        // With an error code, a missing folder yields an end iterator instead of throwing, so the
        // list is simply empty.
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(zyv::RuntimeRoot() + "/Feedback", ec))
            out.push_back(e.path());
        return out;
    }
};

TEST_F(Feedback, ReportIsWrittenOnlyWhenTheOperatorSendsIt) {
    CZyvFeedback* f = CZyvFeedback::GetInstance();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->IsActive());
    EXPECT_TRUE(f->Activate());
    EXPECT_TRUE(f->IsActive());
    // The service keeps only the pointer, so the text must last as long as the handler is set;
    // Info only reads through it, so the const_cast leads to no write.
    static const char kInfo[] = "[SoftwareInfo]\n1   Talvora                  v1.0.0.1\n\n";
    f->SetSoftwareInfoHandler(&Info, const_cast<char*>(kInfo));
    EXPECT_EQ(f->BuildReport("fault"), std::string("[Fault]\nfault\n\n") + kInfo);

    s_prompts = 0;
    s_answer = 0;
    f->SetUIHandler(&Prompt, nullptr);
    EXPECT_EQ(f->HandleFault("not sent"), "");
    EXPECT_EQ(s_prompts, 1);
    EXPECT_TRUE(Reports().empty());

    s_answer = 1;
    std::string path = f->HandleFault("sent");
    ASSERT_FALSE(path.empty());
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("sent"), std::string::npos);
    EXPECT_NE(ss.str().find("v1.0.0.1"), std::string::npos);
    EXPECT_EQ(Reports().size(), 1u);

    // Without a prompt handler nothing is sent.
    f->SetUIHandler(nullptr, nullptr);
    EXPECT_EQ(f->HandleFault("no prompt"), "");
}

TEST_F(Feedback, AFatalSignalRunsTheHandlersBeforeTheProcessDies) {
    // The child works on its own copy of memory, so its handlers and s_answer don't reach the
    // parent; the parent judges by the exit status and the report on disk.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CZyvFeedback* f = CZyvFeedback::GetInstance();
        f->Activate();
        f->SetSoftwareInfoHandler(&Info, const_cast<char*>("child info\n"));
        s_answer = 1;
        f->SetUIHandler(&Prompt, nullptr);
        std::raise(SIGABRT);
        // Reached only if raise returns; exit status 0 is the one outcome the parent rejects.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Death by signal and a non-zero exit both pass, since a sanitizer may end the process with
    // its own exit code.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the process still dies of its fault";
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports[0]);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("child info"), std::string::npos);
    EXPECT_NE(ss.str().find("[Fault]"), std::string::npos);
}

}  // namespace
