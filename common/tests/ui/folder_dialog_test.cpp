// The folder dialogs: answered through the dialog hook (which drives the
// browser like an operator) and drawn offscreen.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "win/roots.h"
#include "zyvcommon/FolderDialog.h"

namespace fs = std::filesystem;

namespace {

// The test's answer to the browser: gets the request, returns the chosen
// path or nothing (Cancel).
using Answer = std::function<bool(const zyv::FileDialogRequest&, std::string&)>;

class FolderDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        // A fresh folder for each test, with one nested folder, so the tests can compare exact
        // listings and paths.
        dir = zyvtest::NewScratchFolder("zyv-folders");
        ASSERT_FALSE(dir.empty());
        fs::create_directories(dir + "/photos/2024");
        fs::create_directories(dir + "/video");
        // Only a.jpg and B.JPEG may pass a JPEG filter: the capitals test case folding, and
        // d.jpg.bak tests that a pattern must reach the end of the name.
        for (const char* f : {"a.jpg", "B.JPEG", "c.txt", "d.jpg.bak"}) std::ofstream(dir + "/" + f) << "x";
    }
    // The hook holds a raw pointer to this fixture, so it is removed before the fixture goes. The
    // error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        zyv::SetFileDialogHook(nullptr, nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Installs or replaces the answer for later browses. The method hides the alias of the same
    // name inside the class, hence the qualified ::Answer. The count in asked is not reset here.
    void Answer(::Answer a) {
        answer = std::move(a);
        zyv::SetFileDialogHook(&Hook, this);
    }
    // Static because the hook is a plain function with a context pointer, which carries the
    // fixture. The request is counted before it is answered, so a cancelled browse counts too. On
    // Cancel, paths stays untouched.
    static bool Hook(void* ctx, const zyv::FileDialogRequest& rq, std::vector<std::string>& paths) {
        auto* self = static_cast<FolderDialogTest*>(ctx);
        ++self->asked;
        std::string p;
        if (!self->answer(rq, p)) return false;
        paths.push_back(p);
        return true;
    }
    // Returns the path for a picture and creates its folder first. With ZYV_BIN_DIR set to /b the
    // picture goes to /b/../ui-grabs, without it to /tmp.
    static std::string Grab(const char* name) {
        const char* bin = std::getenv("ZYV_BIN_DIR");
        std::string d = bin ? std::string(bin) + "/../ui-grabs" : std::string("/tmp");
        fs::create_directories(d);
        return d + "/" + name;
    }
    std::string dir;
    ::Answer answer;
    // Counts hook calls, not DoModal calls: one browse that stays open after a refused answer
    // raises it more than once.
    int asked = 0;
};

TEST_F(FolderDialogTest, CancelReturnsCancelAndLeavesThePathEmpty) {
    Answer([](const zyv::FileDialogRequest& rq, std::string&) {
        EXPECT_STREQ(rq.kind, "folder");
        EXPECT_STREQ(rq.title, "Папка для записи");
        return false;
    });
    CFolderDialog dlg("Папка для записи");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_STREQ(dlg.GetFolderPath(), "");
    EXPECT_EQ(asked, 1);
}

TEST_F(FolderDialogTest, OpensOnTheInitialFolderAndTheStatusLineFollowsTheSelection) {
    const std::string initial = dir + "/photos", chosen = dir + "/video";
    std::vector<std::string> statuses;
    Answer([&](const zyv::FileDialogRequest& rq, std::string& p) {
        EXPECT_EQ(std::string(rq.initial), initial);
        // The initial folder is already selected when the hook runs.
        EXPECT_EQ(zyv::BrowserSelection(rq.window), initial);
        statuses.push_back(zyv::BrowserStatusText(rq.window));
        EXPECT_TRUE(zyv::BrowserSelect(rq.window, chosen.c_str()));
        // A missing folder is refused and leaves the selection alone, so the status read next
        // still shows the chosen folder.
        EXPECT_FALSE(zyv::BrowserSelect(rq.window, (dir + "/none").c_str()));
        statuses.push_back(zyv::BrowserStatusText(rq.window));
        p = chosen;
        return true;
    });
    CFolderDialog dlg("Выбор", initial.c_str(), nullptr, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
    // Before any browse, the selected folder is the initial one passed in.
    EXPECT_STREQ(dlg.GetSelectedFolder(), initial.c_str());
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.GetFolderPath()), chosen);
    EXPECT_STREQ(dlg.GetFolderName(), "video");
    EXPECT_EQ(statuses, (std::vector<std::string>{initial, chosen}));
    // Without BIF_STATUSTEXT the status line stays empty.
    statuses.clear();
    // The same answer serves this dialog too and again records two statuses, one before and one
    // after the selection. Only the flags differ.
    CFolderDialog plain("Выбор", initial.c_str());
    ASSERT_EQ(plain.DoModal(), IDOK);
    EXPECT_EQ(statuses, (std::vector<std::string>{"", ""}));
}

TEST_F(FolderDialogTest, RootFolderKeepsTheOldRootForAPathThatDoesNotExist) {
    CFolderDialog dlg;
    char path[MAX_PATH];
    EXPECT_FALSE(dlg.GetRootFolder(path));  // the desktop: no root item
    ASSERT_TRUE(dlg.SetRootFolder(dir.c_str()));
    // A refused path must not clear the root set before it; the GetRootFolder below still returns
    // dir.
    EXPECT_FALSE(dlg.SetRootFolder((dir + "/missing").c_str()));
    ASSERT_TRUE(dlg.GetRootFolder(path));
    EXPECT_EQ(std::string(path), dir);
    // The browser starts at the root.
    Answer([&](const zyv::FileDialogRequest& rq, std::string& p) {
        EXPECT_EQ(std::string(rq.initial), dir);
        p = rq.initial;
        return true;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.GetFolderPath()), dir);
    // Null puts the root back to the desktop, so GetRootFolder again has nothing to report.
    EXPECT_TRUE(dlg.SetRootFolder(nullptr));
    EXPECT_FALSE(dlg.GetRootFolder(path));
}

TEST_F(FolderDialogTest, ListingShowsFoldersAndOnlyMatchingFilesThroughTheFilter) {
    struct Case {
        const char* name;
        bool filtered;
        UINT flags;
        std::vector<std::string> listed;
    };
    // The expected names are in byte order, which puts B.JPEG before a.jpg. Folders stay listed
    // under the file filter although their names match no pattern.
    const Case cases[] = {
        {"folders only", false, BIF_RETURNONLYFSDIRS, {"photos", "video"}},
        {"all files", false, BIF_BROWSEINCLUDEFILES, {"B.JPEG", "a.jpg", "c.txt", "d.jpg.bak", "photos", "video"}},
        {"jpeg files", true, BIF_BROWSEINCLUDEFILES, {"B.JPEG", "a.jpg", "photos", "video"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> listed;
        Answer([&](const zyv::FileDialogRequest& rq, std::string&) {
            // The listing needs the open browser's window, so it is taken inside the hook;
            // returning false then cancels the browse.
            listed = zyv::BrowserListing(rq.window, dir.c_str());
            return false;
        });
        CFilteredFolderDialog filtered("Снимки", nullptr, nullptr, c.flags);
        if (c.filtered) filtered.SetFilter("*.jpg; *.jpeg");
        // Each browse gets a filter of its own: the second must work as the first.
        for (int round = 0; round < 2; ++round) {
            // Without this, a second browse that never reached the hook would pass on the first
            // one's listing.
            listed.clear();
            EXPECT_EQ(filtered.DoModal(), IDCANCEL);
            EXPECT_EQ(listed, c.listed);
        }
    }
}

// Records the validation callback, refuses the first name.
class ValidatingDialog : public CFolderDialog {
public:
    using CFolderDialog::CFolderDialog;
    std::vector<std::string> refused;
    // Returned from the callback: 1 keeps the browser open for another answer, 0 lets it close.
    int keepOpen = 1;

protected:
    int OnValidateFailed(LPCTSTR name) override {
        refused.emplace_back(name);
        // The base class's own answer is to stay open.
        EXPECT_EQ(CFolderDialog::OnValidateFailed(name), 1);
        return keepOpen;
    }
};

TEST_F(FolderDialogTest, ATypedNameThatIsNoFolderIsValidatedAndTheBrowserStaysOpen) {
    int round = 0;
    Answer([&](const zyv::FileDialogRequest&, std::string& p) {
        // The first answer is a name that is no folder, the second a real one. One DoModal
        // therefore asks twice and records a single refused name.
        p = ++round == 1 ? std::string("no such folder") : dir + "/photos/2024";
        return true;
    });
    ValidatingDialog dlg("Куда", dir.c_str(), nullptr, BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dlg.refused, (std::vector<std::string>{"no such folder"}));
    EXPECT_EQ(std::string(dlg.GetFolderPath()), dir + "/photos/2024");
    // A callback that lets the browser close gives up the browse.
    round = 0;
    // Both counters restart, so the bad name comes first again and asked covers this browse alone.
    asked = 0;
    dlg.keepOpen = 0;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(asked, 1);
    // The path accepted by the earlier browse must not survive a cancelled one.
    EXPECT_STREQ(dlg.GetFolderPath(), "");
}

// Disables OK for folders without a picture in them and names the button.
class PictureFolderDialog : public CFolderDialog {
public:
    using CFolderDialog::CFolderDialog;
    // Read during OnInitialized, because the browser window it comes from exists only while
    // DoModal runs.
    std::string okText;

protected:
    void OnInitialized() override {
        CFolderDialog::OnInitialized();
        SetOKText("Выбрать");
        okText = zyv::BrowserOkText(m_hWnd_Browse);
    }
    void OnSelChanged(LPITEMIDLIST item) override {
        char path[MAX_PATH];
        // The path is looked at only if the conversion succeeded, since the buffer is unset
        // otherwise. The text may stand anywhere in the full path, so dir/photos/2024 would also
        // enable OK.
        EnableOK(SHGetPathFromIDList(item, path) && std::string(path).find("photos") != std::string::npos);
    }
};

TEST_F(FolderDialogTest, CallbacksDriveTheBrowserOnlyWhileItIsOpen) {
    int round = 0;
    Answer([&](const zyv::FileDialogRequest& rq, std::string& p) {
        // OK is disabled for the first choice, so the browser asks again.
        p = ++round == 1 ? dir + "/video" : dir + "/photos";
        // Round 1 answered with dir/video, which OnSelChanged disabled OK for. The browser
        // therefore did not close, and the button is still disabled when round 2 begins.
        if (round == 2) {
            EXPECT_FALSE(zyv::BrowserOkEnabled(rq.window));
        }
        return true;
    });
    PictureFolderDialog dlg("Снимки", (dir + "/video").c_str());
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(round, 2);
    EXPECT_EQ(dlg.okText, "Выбрать");
    EXPECT_EQ(std::string(dlg.GetFolderPath()), dir + "/photos");
}

TEST(FolderFilter, CountsReferencesAndAnswersItsInterfaces) {
    auto* f = new IMyFolderFilter;
    EXPECT_EQ(f->QueryInterface(IID_IFolderFilter, nullptr), E_FAIL);
    // A non-null start value shows that the refused query itself writes null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->QueryInterface(IID_IFolderFilterSite, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(f->QueryInterface(IID_IFolderFilter, &out), S_OK);
    EXPECT_EQ(out, static_cast<IFolderFilter*>(f));
    ASSERT_EQ(f->QueryInterface(IID_IUnknown, &out), S_OK);
    // Only the two successful queries added a reference; the null and the unknown-interface
    // queries did not.
    EXPECT_EQ(f->m_cRef, 2);
    DWORD flags = 0;
    EXPECT_EQ(f->GetEnumFlags(nullptr, nullptr, nullptr, &flags), S_OK);
    EXPECT_EQ(flags, 0x60u);
    // No pattern: nothing to decide.
    IShellFolder* desktop = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    LPITEMIDLIST item = ILCreateFromPath("/");
    EXPECT_EQ(f->ShouldShow(desktop, nullptr, item), E_FAIL);
    // With a pattern set, folders are still shown, whatever their names.
    f->m_pszFilter = "*.jpg";
    EXPECT_EQ(f->ShouldShow(desktop, nullptr, item), S_OK);  // a folder
    ILFree(item);
    // The two releases balance the two successful queries. The filter deletes itself at 0, so f
    // must not be used after the second.
    EXPECT_EQ(f->Release(), 1u);
    EXPECT_EQ(f->Release(), 0u);  // deleted here (the leak checker sees it otherwise)
}

TEST(FolderFilter, PathPatternsMatchLikeTheShell) {
    struct Case {
        const char* file;
        const char* spec;
        BOOL match;
    };
    // Blanks around a pattern are ignored, an empty pattern matches nothing, and case does not
    // count. In *a?.txt the question mark takes the b of ab.txt.
    const Case cases[] = {
        {"/tmp/a.jpg", "*.jpg", TRUE},
        {"/tmp/A.JPG", "*.jpg", TRUE},
        {"/tmp/a.jpeg", "*.jpg;*.jpeg", TRUE},
        {"/tmp/a.jpeg", "*.jpg; *.jpeg ", TRUE},
        {"/tmp/a.jpg.bak", "*.jpg", FALSE},
        {"/tmp/ab.txt", "*a?.txt", TRUE},
        {"/tmp/a.txt", "*.jpg;", FALSE},
        {"/tmp/a.txt", "", FALSE},
        {"x", "*", TRUE},
    };
    for (const Case& c : cases) EXPECT_EQ(PathMatchSpec(c.file, c.spec), c.match) << c.file << " ~ " << c.spec;
}

// Grabs the drawn browser once it runs and closes it with OK.
class DrawnDialog : public CFilteredFolderDialog {
public:
    using CFilteredFolderDialog::CFilteredFolderDialog;
    std::string png;
    bool finished = false;

protected:
    void OnInitialized() override {
        CFilteredFolderDialog::OnInitialized();
        // Runs inside DoModal, so the browser closes without an operator. The png path must be set
        // before DoModal is called.
        finished = zyv::BrowserFinish(m_hWnd_Browse, true, png.c_str());
    }
};

TEST_F(FolderDialogTest, DrawnBrowserOpensOnTheInitialFolderAndReturnsIt) {
    // Without a hook the dialog draws its own browser instead of asking the test.
    zyv::SetFileDialogHook(nullptr, nullptr);
    const std::string png = Grab("folder_dialog.png");
    // A picture left by an earlier run would otherwise satisfy the checks at the end.
    fs::remove(png);
    DrawnDialog dlg("Выберите папку со снимками", (dir + "/photos").c_str(), nullptr,
                    BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_BROWSEINCLUDEFILES);
    dlg.SetFilter("*.jpg;*.jpeg");
    // The root lies above the initial folder; the browser must still open on the initial one.
    ASSERT_TRUE(dlg.SetRootFolder(dir.c_str()));
    dlg.png = png;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.finished);
    EXPECT_EQ(std::string(dlg.GetFolderPath()), dir + "/photos");
    EXPECT_TRUE(fs::exists(png));
    EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace
