// Fenwaly as the installer runs it, in a folder with two setup databases; its
// dialog on a package of one definition and on a file without one.
#include <fenwaly/ModelPatchDlg.h>

#include <clientdb/schema.h>

#include <db/ado.h>
#include <mfc/app.h>

#include <zyvtest/TempRoot.h>

#include "odbc/engines.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Needs no databases of its own: each test makes its folder and, where wanted, the databases in
// it.
class Fenwaly : public zyvtest::RootFixture {
protected:
    std::string Connect(const std::string& file) {
        return "Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + file + "; Uid=; Pwd=zubmefor7;";
    }
};

TEST_F(Fenwaly, ProgramWritesItsDefinitionsAndPatchesBothDatabases) {
    const std::string folder = root() + "/install";
    fs::create_directories(folder);
    std::vector<std::string> dbs;
    for (const char* name : {"QBSetup_rsa.mdb", "QBSetup_jpn.mdb"}) {
        std::string error;
        dbs.push_back(Connect(folder + "/" + name));
        ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(dbs.back(), clientdb::kSetupRevisionLatest, error)) << error;
    }
    const long before = zyvtest::QueryLong(dbs[0], "SELECT COUNT(*) FROM Model");
    // The program is run from inside the folder, where it writes its definitions and finds the
    // databases. The quotes keep paths with blanks whole, and ZYV_BIN_DIR must name the folder of
    // the built program.
    const std::string cmd = "cd '" + folder + "' && '" + std::string(std::getenv("ZYV_BIN_DIR")) + "/Fenwaly'";
    // Zero only when both the change of folder and the program succeeded.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder + "/deviceplugin/seyeon")) {
        ++files;
        CModelDefinition d;
        ASSERT_EQ(d.Load(e.path().string().c_str()), kDefinitionOk) << e.path();
        // Name and content must agree: a file called 17138177.kvq holds the model with that id.
        EXPECT_EQ(std::to_string(d.m_dwModelId) + ".kvq", e.path().filename().string());
        EXPECT_EQ(std::string(d.m_strMaker.GetString()), "Seyeon Tech");
        // Being in the patch range is what lets a second run replace a model instead of leaving it
        // as it is.
        EXPECT_TRUE(IsPatchRangeModel(d.m_dwModelId));
    }
    EXPECT_EQ(files, 39u);
    for (const std::string& c : dbs) {
        // A rise by the full 39 means that none of these ids was in the database before.
        EXPECT_EQ(zyvtest::QueryLong(c, "SELECT COUNT(*) FROM Model"), before + 39);
        EXPECT_EQ(zyvtest::QueryLong(c, "SELECT COUNT(*) FROM Model WHERE ModelName LIKE '[WK] %'"), 39);
    }
    // A second run replaces the models of the patch range: nothing twice.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(zyvtest::QueryLong(dbs[1], "SELECT COUNT(*) FROM Model"), before + 39);
    // The dependent rows are checked too: a replaced model must not keep its old firmware row
    // beside the new one.
    EXPECT_EQ(zyvtest::QueryLong(dbs[1], "SELECT COUNT(*) FROM Firmware WHERE ModelID = 17138177"), 1);
}

TEST_F(Fenwaly, DialogShowsTheProgressAndClosesItself) {
    ASSERT_TRUE(AfxWinInit());
    const std::string folder = root() + "/one";
    fs::create_directories(folder);
    // Only id and name are set, which is enough for a definition that can be packed and written.
    CModelDefinition d;
    d.m_dwModelId = 17138177;
    d.m_strModelName = "FW-1";
    const std::string package = root() + "/package";
    // The block starts at byte 100, right after the filler, and is told so by its last argument;
    // false marks it as a package for setup databases.
    zyvtest::WriteFile(
        package, std::string(100, 'x') +
                     CPatchPackage::MakeBlock({{"\\deviceplugin\\seyeon\\17138177.kvq", d.Serialize()}}, false, 100));
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The item's path starts with a separator but is taken relative to the current folder, so the
    // file appears below this one.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    CModelPatchDlg dlg;
    // The program's icon, which the dialog takes as its big and small icon.
    HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(CModelPatchDlg::IDI_PROGRAM));
    ASSERT_NE(icon, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(zyv::ImageSize(icon, &w, &h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    ::DestroyIcon(icon);
    dlg.m_strPackagePath = package.c_str();
    // The folder has no setup database, and the dialog still ends with IDOK.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.m_strLastPercent.GetString()), "100%");
    EXPECT_EQ(std::string(dlg.m_strLastFileName.GetString()), "17138177.kvq");
    EXPECT_TRUE(fs::exists(folder + "/deviceplugin/seyeon/17138177.kvq"));
    // An item whose folder cannot be made (a file stands there) is skipped and
    // the run goes on to the next.
    zyvtest::WriteFile(folder + "/blocked", "a file");
    d.m_dwModelId = 17138178;
    // Replaces the first package. Both items hold the same definition; only the folder in the
    // first path makes a difference.
    zyvtest::WriteFile(package, std::string(100, 'x') +
                                    CPatchPackage::MakeBlock({{"\\blocked\\17138177.kvq", d.Serialize()},
                                                              {"\\deviceplugin\\seyeon\\17138178.kvq", d.Serialize()}},
                                                             false, 100));
    CModelPatchDlg two;
    two.m_strPackagePath = package.c_str();
    EXPECT_EQ(two.DoModal(), IDOK);
    // The skipped item counts as progress, so the run still reaches the end.
    EXPECT_EQ(std::string(two.m_strLastPercent.GetString()), "100%");
    EXPECT_TRUE(fs::exists(folder + "/deviceplugin/seyeon/17138178.kvq"));
    EXPECT_EQ(zyvtest::ReadFile(folder + "/blocked"), "a file");
    // No patch data: closed at once as cancelled, nothing written.
    CModelPatchDlg none;
    // A plain definition file serves as the package: it exists and can be read but carries no
    // block.
    none.m_strPackagePath = (folder + "/deviceplugin/seyeon/17138177.kvq").c_str();
    EXPECT_EQ(none.DoModal(), IDCANCEL);
    // Still empty because the dialog closed before it showed any progress.
    EXPECT_TRUE(none.m_strLastPercent.IsEmpty());
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
