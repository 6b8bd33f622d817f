// The action plug-in manager: loading the install folder's action modules
// (none, a module without the interface), and actions refused without a
// plug-in that serves them.
#include <zyvtest/TempRoot.h>

#include <actionmng/ActionMng.h>

#include <win/roots.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class Handler : public CActionHandler {
public:
    int calls = 0;
    void OnAction(int, ACTION_PARAM&, void*) override { ++calls; }
};

class ActionMng : public zyvtest::RootFixture {
protected:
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
    std::ofstream(dir / "readme.txt") << "ignored";
    // A real module that exports no action interface.
    std::filesystem::copy_file(std::string(std::getenv("ZYV_BIN_DIR")) + "/libZyvActionMng.so", dir / "other.so");
    CActionMng* m = CSingleTone<CActionMng>::Create();
    EXPECT_EQ(m->LoadAllAction(), 0);
    ASSERT_EQ(m->LoadFailures().size(), 2u);
    EXPECT_NE(m->LoadFailures()[0].find("broken.so: cannot be loaded"), std::string::npos);
    EXPECT_NE(m->LoadFailures()[1].find("other.so: no action interface"), std::string::npos);
}

}  // namespace
