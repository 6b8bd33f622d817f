// The program's entry and message loop, and the file dialogs (through the
// hook and drawn).
#include "ui_fixture.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <fstream>

#include <mfc/filedlg.h>

namespace {

using namespace zyv::res;

class AppTest : public uitest::UiTest {};

// A function static, so the address passed to CreateIndirect stays valid for the rest of the
// process.
const DlgTemplate& MainTemplate() {
    static const DlgTemplate t{300,
                               "Главное окно",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               0,
                               0,
                               160,
                               60,
                               "MS Sans Serif",
                               8,
                               {DefPushButton("OK", IDOK, 100, 40, 50, 14)}};
    return t;
}

// From the range Windows leaves to applications. The failed start test uses WM_APP + 9, so the two
// stay distinct.
constexpr UINT WM_STARTED = WM_APP + 1;

class CMainDlg : public CDialog {
public:
    int started = 0;

protected:
    // The first parameter becomes the code of WM_QUIT, which lets the test follow the number 7
    // from the posted message to the program's result.
    LRESULT OnStarted(WPARAM w, LPARAM) {
        ++started;
        PostQuitMessage(static_cast<int>(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
ON_MESSAGE(WM_STARTED, OnStarted)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    explicit CTestApp(bool ok) : CWinApp("Проверка"), m_ok(ok) {}
    CMainDlg dlg;
    int idles = 0, exits = 0;
    // A copy of the window handle, so that the test can ask about the window after it has been
    // destroyed. It is set once the dialog has been created.
    HWND main;

    BOOL InitInstance() override {
        if (!dlg.CreateIndirect(&MainTemplate())) return FALSE;
        // Set before the result is returned, so that a failed start leaves a main window for the
        // framework to destroy.
        m_pMainWnd = &dlg;
        main = dlg.m_hWnd;
        dlg.ShowWindow(SW_SHOW);
        return m_ok ? TRUE : FALSE;
    }
    // The first idle round (the queue is empty) starts the work.
    BOOL OnIdle(LONG count) override {
        ++idles;
        // Posted from idle time, so it can be handled only by a loop that is really running.
        // Returning FALSE below asks for no further idle rounds until messages have come.
        if (count == 0) dlg.PostMessage(WM_STARTED, 7, 0);
        return FALSE;
    }
    int ExitInstance() override {
        ++exits;
        // The added 100 shows that the program returns this override's value and not the bare quit
        // code: 7 becomes 107, and 0 becomes 100.
        return CWinApp::ExitInstance() + 100;
    }

private:
    bool m_ok;
};

TEST_F(AppTest, WinMainRunsTheLoopUntilQuitAndReturnsTheExitInstanceCode) {
    CTestApp app(true);
    ASSERT_EQ(AfxGetApp(), &app);
    char name[] = "zyv-test";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 107);  // WM_QUIT's code 7, through ExitInstance
    EXPECT_EQ(app.dlg.started, 1);
    EXPECT_EQ(app.exits, 1);
    EXPECT_GE(app.idles, 1);
    EXPECT_STREQ(app.m_pszExeName, "zyv-test");
    EXPECT_EQ(AfxGetMainWnd(), &app.dlg);
    // A normal quit leaves the window standing, as the check above shows, so it is destroyed here
    // while app and its dialog still exist.
    app.dlg.DestroyWindow();
}

TEST_F(AppTest, FailedInitInstanceDestroysTheMainWindowAndSkipsTheLoop) {
    CTestApp app(false);
    PostThreadMessage(GetCurrentThreadId(), WM_APP + 9, 0, 0);  // left for the loop that does not run
    // No WM_QUIT was handled, so the base result is 0 and the override makes it 100. ExitInstance
    // runs even though the start failed.
    EXPECT_EQ(AfxWinMain(0, nullptr), 100);
    EXPECT_EQ(app.exits, 1);
    EXPECT_EQ(app.idles, 0);
    EXPECT_FALSE(IsWindow(app.main));
    MSG m;
    // The message posted above must still be queued, which proves that no loop took it. PM_REMOVE
    // also keeps it from reaching a later test.
    EXPECT_TRUE(PeekMessage(&m, HWND(), WM_APP + 9, WM_APP + 9, PM_REMOVE));
}

// ---- file dialogs ----
struct Scripted {
    std::vector<zyv::FileDialogRequest> seen;
    // The texts are copied during the call, so the checks after DoModal do not depend on how long
    // the request's pointers stay valid.
    std::vector<std::string> filters, initials;
    std::vector<std::string> answer;
    static bool Hook(void* ctx, const zyv::FileDialogRequest& rq, std::vector<std::string>& paths) {
        auto* s = static_cast<Scripted*>(ctx);
        s->seen.push_back(rq);
        s->filters.emplace_back(rq.filter);
        s->initials.emplace_back(rq.initial);
        paths = s->answer;
        // An empty answer plays the operator pressing Cancel.
        return !paths.empty();
    }
};

class FileDialogTest : public AppTest {
protected:
    void TearDown() override {
        // The hook still points to a Scripted that was local to the test body, so it is cleared
        // before the base class tears down.
        zyv::SetFileDialogHook(nullptr, nullptr);
        AppTest::TearDown();
    }
};

TEST_F(FileDialogTest, HookedDialogsGetTheirRequestAndGiveBackTheChosenNames) {
    Scripted s;
    zyv::SetFileDialogHook(&Scripted::Hook, &s);
    struct Case {
        const char* name;
        BOOL open;
        DWORD flags;
        std::vector<std::string> answer;
        INT_PTR result;
        std::string path, fileName, ext, title, folder;
        size_t count;
    };
    // In the save case the hook answers without an extension and the dialog adds the default one:
    // /data/clips/export becomes export.avi. With several files the single-name getters describe
    // the first, and after Cancel they are all empty.
    const Case cases[] = {
        {"open one",
         TRUE,
         OFN_FILEMUSTEXIST,
         {"/data/clips/cam 1.avi"},
         IDOK,
         "/data/clips/cam 1.avi",
         "cam 1.avi",
         "avi",
         "cam 1",
         "/data/clips",
         1},
        {"save adds the extension",
         FALSE,
         OFN_OVERWRITEPROMPT,
         {"/data/clips/export"},
         IDOK,
         "/data/clips/export.avi",
         "export.avi",
         "avi",
         "export",
         "/data/clips",
         1},
        {"open several",
         TRUE,
         OFN_ALLOWMULTISELECT,
         {"/a/1.avi", "/a/2.avi", "/a/3.avi"},
         IDOK,
         "/a/1.avi",
         "1.avi",
         "avi",
         "1",
         "/a",
         3},
        {"cancel", TRUE, 0, {}, IDCANCEL, "", "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that entry 0 below belongs to the dialog just run.
        s.seen.clear();
        s.filters.clear();
        s.initials.clear();
        s.answer = c.answer;
        CFileDialog dlg(c.open, "avi", "start.avi", c.flags, "Видео (*.avi)|*.avi|Все файлы (*.*)|*.*||");
        EXPECT_EQ(dlg.DoModal(), c.result);
        ASSERT_EQ(s.seen.size(), 1u);
        EXPECT_STREQ(s.seen[0].kind, c.open ? "open" : "save");
        EXPECT_EQ(s.filters[0], "Видео (*.avi)|*.avi|Все файлы (*.*)|*.*||");
        EXPECT_EQ(s.initials[0], "start.avi");
        EXPECT_EQ(s.seen[0].flags, c.flags);
        EXPECT_EQ(std::string(dlg.GetPathName()), c.path);
        EXPECT_EQ(std::string(dlg.GetFileName()), c.fileName);
        EXPECT_EQ(std::string(dlg.GetFileExt()), c.ext);
        EXPECT_EQ(std::string(dlg.GetFileTitle()), c.title);
        EXPECT_EQ(std::string(dlg.GetFolderPath()), c.folder);
        size_t n = 0;
        for (POSITION pos = dlg.GetStartPosition(); pos;) {
            CString p = dlg.GetNextPathName(pos);
            // The first name is compared with the expected path, because saving may have added an
            // extension; later ones must equal the hook's answer. A name too many makes at() throw
            // instead of reading past the end.
            EXPECT_EQ(std::string(p), n == 0 ? c.path : c.answer.at(n));
            ++n;
        }
        EXPECT_EQ(n, c.count);
        if (c.result == IDOK) {
            // The offset leads past the folder to the file name: for /data/clips/cam 1.avi it is
            // 12.
            EXPECT_EQ(std::string(dlg.m_ofn.lpstrFile + dlg.m_ofn.nFileOffset), c.fileName);
        }
    }
    // The initial folder comes before a file name that has no folder of its own.
    struct Start {
        const char* file;
        const char* folder;
        const char* initial;
    } starts[] = {
        {"*.wav", "/opt/talvora/Sound/", "/opt/talvora/Sound/*.wav"},
        {"bell.wav", "/snd", "/snd/bell.wav"},
        {"/other/bell.wav", "/snd", "/other/bell.wav"},
        {nullptr, "/snd", "/snd"},
        {"bell.wav", nullptr, "bell.wav"},
    };
    // With no answer every dialog below ends in Cancel; only the initial path it asked for
    // matters.
    s.answer.clear();
    for (const Start& c : starts) {
        CFileDialog dlg(TRUE, "wav", c.file, OFN_FILEMUSTEXIST, "wav|*.wav|");
        // Set between construction and DoModal, as programs do through m_ofn. A slash is added
        // where the folder lacks one and not doubled where it has one: /snd gives /snd/bell.wav.
        dlg.m_ofn.lpstrInitialDir = c.folder;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(s.initials.back(), c.initial) << (c.file ? c.file : "(none)");
    }
    // Folders go through the same hook.
    s.answer = {"/data/export"};
    std::string chosen;
    EXPECT_TRUE(zyv::BrowseForFolder(HWND(), "Папка", "/data", chosen));
    EXPECT_EQ(chosen, "/data/export");
    EXPECT_STREQ(s.seen.back().kind, "folder");
    EXPECT_EQ(s.initials.back(), "/data");
    s.answer.clear();
    EXPECT_FALSE(zyv::BrowseForFolder(HWND(), "Папка", "/data", chosen));
}

// Waits (bounded) for the drawn file dialog to run, grabs it and picks file.
void AnswerDrawn(const QString& file, const QString& png, bool* seen) {
    // DoModal blocks the test, so the answer has to come from a timer that fires inside the
    // dialog's own event loop. This must therefore be called before DoModal, and seen must outlive
    // it.
    auto* timer = new QTimer;
    auto rounds = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, file, png, seen, rounds] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // At 10 ms a round this gives up after about 2 seconds. The 200th miss falls through, so
        // the timer is stopped and seen stays false.
        if (!d && ++*rounds < 200) return;
        timer->stop();
        // Deleted later and not at once, because this code runs inside the timer's own signal.
        timer->deleteLater();
        if (!d) return;
        *seen = true;
        d->grab().save(png, "PNG");
        d->selectFile(file);
        // QFileDialog makes accept() protected, while QDialog has it public; the call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    timer->start(10);
}

TEST_F(FileDialogTest, DrawnOpenDialogListsTheFolderAndReturnsTheSelectedFile) {
    const std::string folder = uitest::ScratchDir() + "/clips";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/cam1.avi") << "x";
    std::ofstream(folder + "/notes.txt") << "x";
    const std::string png = OutputDir() + "/file_dialog.png";
    // Removed first, so that the check at the end proves the picture was saved by this run.
    std::filesystem::remove(png);
    bool seen = false;
    AnswerDrawn(QString::fromStdString(folder + "/cam1.avi"), QString::fromStdString(png), &seen);
    // No hook is set in this test, so the real dialog is drawn. The trailing slash makes the
    // initial path a folder with no file name.
    CFileDialog dlg(TRUE, "avi", (folder + "/").c_str(), OFN_FILEMUSTEXIST, "Видео (*.avi)|*.avi||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(seen);
    EXPECT_EQ(std::string(dlg.GetPathName()), folder + "/cam1.avi");
    EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
