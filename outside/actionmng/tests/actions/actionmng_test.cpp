// The action plug-in manager: loading the install folder's action modules
// (none, a module without the interface), and actions refused without a
// plug-in that serves them.
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>

#include <actionmng/ActionMng.h>

#include <win/roots.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Checks the manager from outside through its return codes, its failure list and the order in
// which queued tasks run. Each test makes the singleton itself, after filling the Actions folder
// where it needs modules, because LoadAllAction reads that folder once per call. The last test
// loads no plug-ins and drives only the worker and user-interface queues.
class Handler : public CActionHandler {
public:
    int calls = 0;
    void OnAction(int, ACTION_PARAM&, void*) override { ++calls; }
};

class ActionMng : public zyvtest::RootFixture {
protected:
    // The manager goes before the base fixture's own clean-up. A test that has already destroyed
    // it comes through here again.
    void TearDown() override {
        CSingleTone<CActionMng>::Destroy();
        RootFixture::TearDown();
    }
};

TEST_F(ActionMng, NoPluginsMeansEveryActionIsRefused) {
    CActionMng* m = CSingleTone<CActionMng>::Create();
    EXPECT_EQ(CSingleTone<CActionMng>::GetInstance(), m);
    EXPECT_EQ(m->LoadAllAction(), 0);
    Handler h;
    m->SetHandler(&h);
    EXPECT_EQ(m->GetHandler(), &h);
    // DoAction tests for an empty plug-in list before it looks at the type, so each type gets the
    // same code.
    for (int type = 1; type <= 7; ++type) {
        ACTION_PARAM p;
        p.ActionType = type;
        EXPECT_EQ(m->DoAction(p), ACTION_ERR_NO_PLUGIN) << type;
    }
    EXPECT_EQ(h.calls, 0) << "a refused action reports nothing";
}

TEST_F(ActionMng, ModulesThatAreNotActionPluginsAreSkippedAndNamed) {
    std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.so") << "not a module";
    // Dropped by the extension filter before any load, so it adds no failure entry and the count
    // below stays at two.
    std::ofstream(dir / "readme.txt") << "ignored";
    // A real module that exports no action interface.
    std::filesystem::copy_file(std::string(std::getenv("ZYV_BIN_DIR")) + "/libZyvActionMng.so", dir / "other.so");
    CActionMng* m = CSingleTone<CActionMng>::Create();
    EXPECT_EQ(m->LoadAllAction(), 0);
    ASSERT_EQ(m->LoadFailures().size(), 2u);
    // The indexes hold because LoadAllAction sorts the paths: broken.so comes before other.so.
    EXPECT_NE(m->LoadFailures()[0].find("broken.so: cannot be loaded"), std::string::npos);
    EXPECT_NE(m->LoadFailures()[1].find("other.so: no action interface"), std::string::npos);
}

TEST_F(ActionMng, TheBuildsActionModulesLoadTogetherAndServeEveryType) {
    const std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
    std::filesystem::create_directories(dir);
    int modules = 0;
    for (auto& e : std::filesystem::directory_iterator(std::string(std::getenv("ZYV_BIN_DIR")) + "/Actions")) {
        std::filesystem::create_symlink(e.path(), dir / e.path().filename());
        ++modules;
    }
    EXPECT_EQ(modules, 4);
    CActionMng* m = CSingleTone<CActionMng>::Create();
    EXPECT_EQ(m->LoadAllAction(), modules);
    EXPECT_TRUE(m->LoadFailures().empty());
    // Every type reaches a plug-in: none is refused for want of one.
    for (int type = 1; type <= 7; ++type) {
        ACTION_PARAM p;
        p.ActionType = type;
        // The parameters are otherwise unset, so a plug-in may still return an error of its own;
        // only the missing-type code is ruled out.
        EXPECT_NE(m->DoAction(p), ACTION_ERR_NO_TYPE) << type;
    }
    ACTION_PARAM relay;
    relay.ActionType = 16;
    EXPECT_EQ(m->DoAction(relay), ACTION_ERR_NO_TYPE);
}

TEST_F(ActionMng, WorkRunsOffTheUiThreadAndItsResultsComeBackInOrder) {
    // Must precede Create: the constructor makes its window only on the user-interface thread, and
    // without that window Ui drops its tasks.
    ASSERT_TRUE(AfxWinInit());
    CActionMng* m = CSingleTone<CActionMng>::Create();
    EXPECT_EQ(CActionMng::Running(), m);
    const std::thread::id ui = std::this_thread::get_id();
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> offUi{0};
    // Each worker task queues its answers for the user-interface thread.
    constexpr int kTasks = 40;
    for (int i = 0; i < kTasks; ++i)
        m->Work([&, i] {
            if (std::this_thread::get_id() != ui) ++offUi;
            std::lock_guard<std::mutex> g(lock);  // one task's two answers stay together
            m->Ui([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), ui);
                // Only this thread touches the vector, so it needs no lock.
                order.push_back(i);
            });
            m->Ui([&, i] { order.push_back(-i - 1); });
        });
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return order.size() == 2 * kTasks; }, 1200));
    EXPECT_EQ(offUi.load(), kTasks);
    // Workers may finish in any order, so only neighbours are compared: task 3 pushes 3, then -4,
    // which is -3 - 1.
    for (size_t k = 0; k + 1 < order.size(); k += 2) EXPECT_EQ(order[k + 1], -order[k] - 1) << k;
    // What is still queued for the user-interface thread runs as the manager goes.
    bool ran = false;
    // Nothing is pumped after this; the destructor drains the queue itself before it discards what
    // is left.
    m->Ui([&] { ran = true; });
    CSingleTone<CActionMng>::Destroy();
    EXPECT_TRUE(ran);
    EXPECT_EQ(CActionMng::Running(), nullptr);
}

}  // namespace
