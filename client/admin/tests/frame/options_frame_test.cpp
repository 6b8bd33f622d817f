// The options sheet through the real main frame: each way of opening it
// selects what its start path names, and what the pages save reaches the
// frame's caches (the event filter, the window options, the recording
// limit) and, through the frame, windows standing for the player and the
// instant player.
#include "../../../shell/tests/core/core_fixture.h"
#include "../../../shell/tests/core/frame_fakes.h"

#include <admin/DialogPropertySheetFilter.h>
#include <admin/OptionsResource.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>

#include <mfc/filedlg.h>
#include <mfc/winuser.h>
#include <shell/resource.h>
#include <videowall/WallHost.h>
#include <zyvtest/ModalScript.h>

#include <cstdlib>
#include <filesystem>

namespace {

using zyvtest::ModalScript;

// Runs the options sheet inside a real main frame and checks what comes out of it on three sides:
// the page that opens, the global option values, and the messages posted to other windows. SetUp
// stores two recorders and StartRun then loads them into the caches, so devices must be added
// before it. Item and Choose work the sheet as a user would, while Announced and Passes read the
// results. The tests leave global state behind, a file dialog hook and a player handle, which
// TearDown resets.
class OptionsThroughTheFrame : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        AddModel(kRecorder, "NVR-4", 4);
        nvr_ = AddDevice("Демо NVR", kRecorder);
        other_ = AddDevice("Склад", kRecorder);
        for (int d : {nvr_, other_})
            for (int n = 1; n <= 4; ++n) AddCamera(d, n, ("Камера " + std::to_string(n)).c_str());
        MSG quit;
        while (PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        // The folder name is appended directly, so this relies on the install path ending in a
        // separator. Folders that already exist are no error.
        for (const char* sub : {"backup", "Snapshots"})
            std::filesystem::create_directories(std::string(GetInstallPath().GetString()) + sub);
    }
    void TearDown() override {
        // The hook holds a pointer to a string local to the test body, which is gone by now, so it
        // is removed before anything else runs.
        zyv::SetFileDialogHook(nullptr, nullptr);
        if (frame_) {
            frame_->DestroyWindow();
            frame_ = nullptr;
            coretest::App().m_pMainWnd = nullptr;
            zyv::PumpUiEvents();
        }
        // The handle belongs to a window local to the test; left in place, it would be stale for
        // the next test.
        _hPlayerWnd = HWND{};
        CoreTest::TearDown();
    }
    void StartRun() {
        coretest::App().FreeDeviceCache();
        coretest::App().FreeGroupRights();
        ASSERT_TRUE(coretest::App().ReloadUserSettings(FALSE, FALSE, FALSE));
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        coretest::App().m_pMainWnd = frame_;
        frame_->ShowWindow(SW_SHOW);
    }
    // Walks the tree one level per caption, comparing siblings until one matches. {"Опции",
    // "Просмотр"} finds the root item first and then its child. A caption missing at any level
    // gives nullptr, as does an empty path, and of equal siblings the first wins.
    static HTREEITEM Item(CDialogPropertySheetFilter& sheet, std::initializer_list<const char*> path) {
        CTreeCtrl& t = sheet.GetTreeCtrl();
        HTREEITEM at = nullptr;
        for (const char* caption : path) {
            HTREEITEM h = at ? t.GetChildItem(at) : t.GetRootItem();
            while (h && t.GetItemText(h) != CString(caption)) h = t.GetNextSiblingItem(h);
            if (!h) return nullptr;
            at = h;
        }
        return at;
    }
    static void Choose(CWnd& page, UINT list, int index) {
        auto* combo = static_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(list)));
        ASSERT_NE(combo, nullptr);
        // SetCurSel sends no notification to the parent, so CBN_SELCHANGE is sent by hand; without
        // it the page would not hear of the choice.
        combo->SetCurSel(index);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE),
                         static_cast<LPARAM>(HwndToValue(combo->GetSafeHwnd())));
    }
    // The lParam values of the WM_OPTIONSCHANGED posted to the window, in order.
    static std::vector<LPARAM> Announced(CWnd& w) {
        std::vector<LPARAM> r;
        MSG msg;
        // Matching messages are removed as they are read, so a second call returns only what was
        // posted since the first.
        while (PeekMessage(&msg, w.GetSafeHwnd(), WM_OPTIONSCHANGED, WM_OPTIONSCHANGED, PM_REMOVE))
            r.push_back(msg.lParam);
        return r;
    }
    static bool Passes(int device) {
        // Only the device id is set and the rest is zero, so the answer turns on the device.
        tagDeviceEventInfo e{};
        e.nDeviceID = device;
        return CMainFrame::IsDeviceInEventFilter(&e) != FALSE;
    }

    static constexpr int kRecorder = (1 << 11) | 1;
    int nvr_ = -1, other_ = -1;
    CMainFrame* frame_ = nullptr;
};

TEST_F(OptionsThroughTheFrame, EachStartPathOpensWhatItNames) {
    StartRun();
    // Counts the steps that really ran. The expectations inside a step prove nothing if its dialog
    // does not open.
    int shown = 0;
    ModalScript steps;
    steps.On(IDD_OPTIONS_SHEET, [&](CDialog& d) {  // the menu command
        auto& sheet = static_cast<CDialogPropertySheetFilter&>(d);
        EXPECT_EQ(sheet.GetTreeCtrl().GetSelectedItem(), Item(sheet, {"Опции"}));
        ++shown;
    });
    steps.On(IDD_OPTIONS_SHEET, [&](CDialog& d) {  // the event pane's Filter button
        auto& sheet = static_cast<CDialogPropertySheetFilter&>(d);
        EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageDevice);
        ++shown;
    });
    // The alarm pane's path and 0x808A's find nothing: no page is shown.
    for (int i = 0; i < 2; ++i)
        steps.On(IDD_OPTIONS_SHEET, [&](CDialog& d) {
            auto& sheet = static_cast<CDialogPropertySheetFilter&>(d);
            EXPECT_EQ(sheet.FindStartItem(), nullptr);
            EXPECT_EQ(sheet.GetActivePage(), nullptr);
            ++shown;
        });
    // The four openings follow the order in which the steps were registered, since all of them
    // wait for the same dialog id.
    frame_->SendMessage(WM_COMMAND, ID_OPTIONS, 0);
    ASSERT_NE(frame_->GetEventsPane(), nullptr);
    frame_->GetEventsPane()->SendMessage(WM_COMMAND, MAKEWPARAM(1202, BN_CLICKED), 0);
    ASSERT_NE(frame_->GetAlarmPane(), nullptr);
    frame_->GetAlarmPane()->SendMessage(WM_COMMAND, MAKEWPARAM(1202, BN_CLICKED), 0);
    frame_->SendMessage(WM_OPENINSTANTPLAYOPTIONS, 0, 0);
    EXPECT_EQ(shown, 4);
}

TEST_F(OptionsThroughTheFrame, SavedPagesReachTheFramesCachesAndItsPartners) {
    coretest::RecordingWnd player, instant;
    ASSERT_TRUE(player.CreateHidden("Плеер"));
    ASSERT_TRUE(instant.CreateHidden(INSTANT_PLAYER_TITLE));
    // The frame is handed the player's handle below but is given nothing for the instant player,
    // so the title has to lead to this very window.
    if (::FindWindow(nullptr, INSTANT_PLAYER_TITLE) != instant.GetSafeHwnd())
        GTEST_SKIP() << "windows by title are seen only in the process's first root";
    StartRun();
    _hPlayerWnd = player.GetSafeHwnd();
    frame_->ReloadAfterConfiguration();  // the filter rows in line with the devices, as at start-up
    ASSERT_TRUE(Passes(nvr_)) << "new filter rows let every device through";
    ASSERT_TRUE(Passes(other_));
    // Throws away whatever start-up posted, so that the count at the end covers this one save.
    Announced(player);
    Announced(instant);
    const std::string backup = root_->path() + "/резерв";
    std::filesystem::create_directories(backup);
    // A captureless lambda converts to the plain function pointer the hook takes, so the path
    // travels through ctx. The string must outlive the dialog; the callback only reads it.
    zyv::SetFileDialogHook(
        [](void* ctx, const zyv::FileDialogRequest&, std::vector<std::string>& paths) {
            paths.push_back(*static_cast<std::string*>(ctx));
            return true;
        },
        const_cast<std::string*>(&backup));
    {
        ModalScript steps;
        steps.On(IDD_OPTIONS_SHEET, [&](CDialog& d) {
            auto& sheet = static_cast<CDialogPropertySheetFilter&>(d);
            CTreeCtrl& t = sheet.GetTreeCtrl();
            t.SelectItem(Item(sheet, {"Опции", "Просмотр", "События", "Устройство"}));
            CDialogPropertyPageDevice& devices = sheet.m_pageDevice;
            // The line is looked up by name, so the test does not depend on list order. One click
            // clears it, because new filter rows start ticked.
            for (int line = 0; line < devices.LineCount(); ++line)
                if (devices.LineName(line) == CString("Склад")) devices.ClickLine(line);
            t.SelectItem(Item(sheet, {"Опции", "Common", "Отображение видео"}));
            Choose(sheet.m_pageWindow, IDC_OPT_WIN_MODE, 1);
            t.SelectItem(Item(sheet, {"Опции", "Просмотр", "Запись"}));
            Choose(sheet.m_pageRecord, IDC_OPT_REC_LENGTH, 0);
            t.SelectItem(Item(sheet, {"Опции", "Воспроизведение", "Фон"}));
            // Browse is called directly; the hook answers with the prepared folder, so no file
            // dialog needs a user.
            sheet.m_pageBackup.OnBrowse();
            t.SelectItem(Item(sheet, {"Опции", "Common", "Скопировать экран"}));
            Choose(sheet.m_pageSnapshot, IDC_OPT_FORMAT, 0);
            t.SelectItem(Item(sheet, {"Опции", "Просмотр", "Аудио"}));
            sheet.SendMessage(WM_COMMAND, IDOK, 0);
        });
        frame_->SendMessage(WM_COMMAND, ID_OPTIONS, 0);
    }
    EXPECT_TRUE(Passes(nvr_));
    EXPECT_FALSE(Passes(other_)) << "an unticked device's events stop reaching the event pane";
    // The first two lists store one more than their index: entry 1 gives window mode 2 and entry 0
    // gives a record time of 1. The snapshot format is stored as the index itself.
    EXPECT_EQ(_WindowOptInfo.WindowMode, 2);
    EXPECT_EQ(_nRecordTime, 1);
    ASSERT_NE(GetWallHost(), nullptr);
    EXPECT_EQ(GetWallHost()->GetRecordTime(), 1) << "the limit the recording tiles read";
    EXPECT_EQ(_SnapshotOptInfo.FileFormat, 0);
    EXPECT_EQ(GetWallHost()->GetSnapshotFormat(), 0) << "the tiles save BMP";
    const std::vector<LPARAM> toPlayer = Announced(player), toInstant = Announced(instant);
    // Compares whole values, so each change must arrive as a message of its own and not merged
    // with others into one mask.
    auto has = [](const std::vector<LPARAM>& v, LPARAM bits) { return std::find(v.begin(), v.end(), bits) != v.end(); };
    EXPECT_TRUE(has(toPlayer, 0x2000)) << "backup folder";
    EXPECT_TRUE(has(toPlayer, 8)) << "snapshots";
    EXPECT_TRUE(has(toPlayer, 0x20)) << "window options";
    EXPECT_TRUE(has(toInstant, 8));
    EXPECT_TRUE(has(toInstant, 0x20));
    EXPECT_FALSE(has(toInstant, 0x2000)) << "the backup folder is the player's only";
    // Five pages were changed but three messages came: the device filter and the recording length
    // are not announced to the player.
    EXPECT_EQ(toPlayer.size(), 3u);
}

}  // namespace
