// The options sheet on a fresh installation of each engine, driven as an
// operator drives it: the tree and the page each start path opens, the
// pages' loads and defaults, OK and Apply writing every changed page once
// whichever page is shown, each page's message to the main window, and the
// pages' refusals.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/DialogPropertySheetFilter.h>
#include <admin/OptionsResource.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <zyvtest/Pump.h>
#include <mfc/filedlg.h>
#include <videowall/WallHost.h>

#include "odbc/engines.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

// Stands for the main frame: counts what the pages send it.
class MainWindow : public CWnd {
public:
    // Keyed by message number. A message gets its entry on first arrival, so an empty map means
    // that no page has sent anything yet.
    std::map<UINT, int> received;
    BOOL CreateHidden() { return CreateEx(0, nullptr, "main", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0); }
    // Looks up with find rather than the index operator, which would insert a zero entry for a
    // message merely asked about and make a later received.empty() false.
    int Count(UINT message) const {
        auto it = received.find(message);
        return it == received.end() ? 0 : it->second;
    }

protected:
    // Counts before passing the message on. System messages lie below WM_USER, so the ones sent
    // while this window is created or destroyed do not disturb the tests that expect an empty map.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER) ++received[message];
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Gives each test its own databases, a hidden main window and a message box script. Much of the
// state lives outside the fixture, in the application object and the underscore globals, so SetUp
// assigns it anew for each test and two of these tests cannot run at once in one process.
class OptionsSheet : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        // A skip or a fatal failure inside the base SetUp returns from that function alone, so
        // this one has to look for it and stop by itself.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(AfxWinInit());
        coretest::App();
        // A second database of the same engine as the setup database, because the client takes two
        // connect strings.
        eventLog_ = std::make_unique<zyvtest::ScratchDatabase>(GetParam());
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(scratch_->Connect(), eventLog_->Connect(), err)) << err;
        _strSetupDBConnect = scratch_->Connect().c_str();
        _strEventLogDBConnect = eventLog_->Connect().c_str();
        // Cleared as a whole before the ids are set, so that nothing of an earlier test's user is
        // left in it.
        _UserInfo = tagLoginUserInfo{};
        // User 5 is the one whose rows FilterRows inserts and whose option rows the tests load
        // back; the other ids in the test data serve as strangers.
        _UserInfo.UserID = 5;
        _UserInfo.UserGroupID = 1;
        // The recording page is expected to show this 5 for a user without a row, and OK there has
        // to change the global to the chosen value.
        _nRecordTime = 5;
        ASSERT_TRUE(coretest::App().m_dbSetup.OpenEx(_strSetupDBConnect));
        // Made before a sheet can open, so that a box raised at any point of the test meets the
        // script.
        boxes_ = std::make_unique<zyv::MessageBoxScript>();
        ASSERT_TRUE(main_.CreateHidden());
        // The application keeps a plain pointer to a member of this fixture. TearDown has to clear
        // it before the fixture goes, or the next test would find a dangling main window.
        coretest::App().m_pMainWnd = &main_;
        // The installation's folders the pages open the picker at.
        for (const char* sub : {"backup", "Snapshots"})
            std::filesystem::create_directories(std::string(GetInstallPath().GetString()) + sub);
    }
    // Undoes SetUp in roughly reverse order. It also runs when SetUp stopped early, which is why
    // the window, the box script and the connection are each tested before use.
    void TearDown() override {
        // The hook carries a pointer to this fixture, so it must not outlive it. Clearing it is
        // also right when the test never called Pick.
        zyv::SetFileDialogHook(nullptr, nullptr);
        // The sheet goes while the main window and the databases still exist.
        sheet_.reset();
        coretest::App().m_pMainWnd = nullptr;
        if (main_.m_hWnd) main_.DestroyWindow();
        if (boxes_) {
            // Reported here rather than where the box appeared, so a test that raises an unplanned
            // box still runs to its end and then fails.
            for (const std::string& f : boxes_->Failures()) ADD_FAILURE() << "unexpected box: " << f;
            boxes_.reset();
        }
        // The application's connection is closed before the base takes down the databases it was
        // opened on.
        if (coretest::App().m_dbSetup.IsOpen()) coretest::App().m_dbSetup.Close();
        eventLog_.reset();
        RootedEngines::TearDown();
    }
    // The text is executed as it stands, so callers quote their own literals.
    void Sql(const std::string& s) { db_.ExecuteSQL(s.c_str()); }
    // Counts by walking the recordset to its end. An empty filter counts the whole table,
    // whichever user the rows belong to.
    template <class RS>
    int Rows(const CString& filter) {
        RS rs(&db_);
        rs.m_strFilter = filter;
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }
    // The sheet's window, opened at a start path.
    CDialogPropertySheetFilter& Open(const char* a = "Опции", const char* b = "", const char* c = "",
                                     const char* d = "") {
        // The new sheet replaces the one of an earlier call, so a reference returned by that call
        // is dangling from here on.
        sheet_ = std::make_unique<CDialogPropertySheetFilter>();
        // The path has to be set before Create, since the tests read the selected item as soon as
        // Create has returned.
        sheet_->SetStartPage(a, b, c, d);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function must return a reference.
        EXPECT_TRUE(sheet_->Create(IDD_OPTIONS_SHEET, nullptr));
        return *sheet_;
    }
    // The tree item of a caption path, or null.
    HTREEITEM Item(std::initializer_list<const char*> path) {
        // Goes down one level per caption, starting among the root items, and compares siblings
        // until one matches. With two siblings of one caption the first wins; an empty path gives
        // null.
        CTreeCtrl& t = sheet_->GetTreeCtrl();
        HTREEITEM at = nullptr;
        for (const char* caption : path) {
            HTREEITEM h = at ? t.GetChildItem(at) : t.GetRootItem();
            while (h && t.GetItemText(h) != CString(caption)) h = t.GetNextSiblingItem(h);
            if (!h) return nullptr;
            at = h;
        }
        return at;
    }
    void Show(std::initializer_list<const char*> path) {
        HTREEITEM h = Item(path);
        // A failed ASSERT leaves just this helper. The calling test goes on with the page shown
        // before, so its later failures may only follow from this one.
        ASSERT_NE(h, nullptr);
        // The tests rely on the selection change to make the sheet create and show the item's
        // page.
        sheet_->GetTreeCtrl().SelectItem(h);
    }
    // Sends the command straight to the sheet, so it arrives even when the button is disabled. The
    // test that presses Apply twice depends on that.
    void Press(UINT id) { sheet_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Choose(CWnd& page, UINT list, int index) {
        auto* combo = static_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(list)));
        ASSERT_NE(combo, nullptr);
        // SetCurSel does not notify the parent, so without the CBN_SELCHANGE sent next the page
        // would not learn of the choice.
        combo->SetCurSel(index);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE),
                         static_cast<LPARAM>(HwndToValue(combo->GetSafeHwnd())));
    }
    // Gives an empty text when the list is missing or has no selection, so a comparison with an
    // expected caption fails instead of crashing.
    CString Selected(CWnd& page, UINT list) {
        auto* combo = static_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(list)));
        CString text;
        if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), text);
        return text;
    }
    // A click on a button; a check box changes its tick first, as the
    // click of an automatic check box does.
    void Click(CWnd& page, UINT id) {
        auto* button = static_cast<CButton*>(page.GetDlgItem(static_cast<int>(id)));
        ASSERT_NE(button, nullptr);
        // The kind of a button is a number in the low style bits, not a flag, so it is masked out
        // and compared as a whole.
        if ((button->GetStyle() & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            button->SetCheck(button->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(HwndToValue(button->GetSafeHwnd())));
    }
    // The folder picker answers with the path (empty: cancelled; made when
    // it does not exist) and keeps the folder it was opened at.
    void Pick(std::string path) {
        std::error_code ec;
        // Paths of 250 bytes or more are not created: the overlong path of the refusal test has
        // 301 and no folder is needed for it. Errors go into ec and are ignored, as the folder may
        // exist already.
        if (!path.empty() && path.size() < 250) std::filesystem::create_directories(path, ec);
        picked_ = std::move(path);
        // The lambda captures nothing and reaches the fixture through the context pointer passed
        // as the last argument.
        zyv::SetFileDialogHook(
            [](void* ctx, const zyv::FileDialogRequest& rq, std::vector<std::string>& paths) {
                auto* self = static_cast<OptionsSheet*>(ctx);
                // Recorded before the answer is chosen, so the starting folder is known for a
                // cancelled picker too. The request may come without one.
                self->pickerOpenedAt_ = rq.initial ? rq.initial : "";
                // An empty picked_ stands for the operator's Cancel: no path is added and the hook
                // answers false.
                if (self->picked_.empty()) return false;
                paths.push_back(self->picked_);
                return true;
            },
            this);
    }
    // Fills the filter tables with every row ticked, so a test sees a change as a Select that went
    // from 1 to 0.
    void FilterRows() {
        for (int d : {7, 8})
            Sql("INSERT INTO [FilterDevice] ([UserID], [Select], [DeviceID], [DeviceName]) VALUES (5, 1, " +
                std::to_string(d) + ", 'NVR " + std::to_string(d) + "')");
        // Another user's row for the same device. The device page must leave it out, which is why
        // its test expects two lines and not three.
        Sql("INSERT INTO [FilterDevice] ([UserID], [Select], [DeviceID], [DeviceName]) VALUES (6, 1, 7, 'NVR 7')");
        const std::pair<int, const char*> items[] = {{19, "Движение вкл."}, {20, "Движение выкл."}, {29, "Реле вкл."},
                                                     {30, "Реле выкл."},    {58, "Текст"},         {21, "Потеря видео"}};
        for (const char* table : {"FilterEvent", "AlarmFilterEvent"})
            for (const auto& [code, name] : items)
                Sql(std::string("INSERT INTO [") + table + "] ([UserID], [Select], [EventItemID], [EventItemName]) "
                    "VALUES (5, 1, " + std::to_string(code) + ", '" + name + "')");
    }
    // Reads the stored tick of one row of user 5. It starts at -1, so a missing row is mistaken
    // neither for an unticked nor for a ticked one.
    int Selects(const char* table, const char* key, int value) {
        CString f;
        f.Format("[UserID] = 5 AND [%s] = %d", key, value);
        int n = -1;
        // The recordset class has to be known at compile time, so the table name picks a branch.
        // Any name other than the first two ends at AlarmFilterEvent.
        if (std::string(table) == "FilterDevice") {
            CRSFilterDevice rs(&db_);
            rs.m_strFilter = f;
            rs.Open();
            if (!rs.IsEOF()) n = rs.m_Select ? 1 : 0;
        } else if (std::string(table) == "FilterEvent") {
            CRSFilterEvent rs(&db_);
            rs.m_strFilter = f;
            rs.Open();
            if (!rs.IsEOF()) n = rs.m_Select ? 1 : 0;
        } else {
            CRSAlarmFilterEvent rs(&db_);
            rs.m_strFilter = f;
            rs.Open();
            if (!rs.IsEOF()) n = rs.m_Select ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<zyvtest::ScratchDatabase> eventLog_;
    std::unique_ptr<zyv::MessageBoxScript> boxes_;
    MainWindow main_;
    std::unique_ptr<CDialogPropertySheetFilter> sheet_;
    // The answer the picker will give next, and the folder it was last opened at. Both stay until
    // the next Pick or the next opening.
    std::string picked_, pickerOpenedAt_;
};

// Tries each path on a sheet of its own. A path that does not fit the tree has to leave it without
// a selection rather than fall back to the root.
TEST_P(OptionsSheet, EachStartPathSelectsTheItemItsRuleFinds) {
    const struct {
        std::vector<const char*> path;
        std::vector<const char*> selected;  // empty: nothing selected
    } cases[] = {
        {{"Опции", "", "", ""}, {"Опции"}},                                                // the menu command
        {{"Опции", "Просмотр", "Фильтр ", "Список"}, {}},                                  // the alarm pane
        {{"Опции", "Просмотр", "Фильтр ", "События"}, {"Опции", "Просмотр", "События", "Устройство"}},  // event pane
        {{"Опции", "Мгновенное воспроизведение", "", ""}, {}},                             // 0x808A
        {{"Опции", "Просмотр", "События", ""}, {}},  // p3 names a child of "Просмотр": no part
        {{"Options", "", "", ""}, {}},
    };
    for (const auto& c : cases) {
        CDialogPropertySheetFilter& sheet = Open(c.path[0], c.path[1], c.path[2], c.path[3]);
        HTREEITEM selected = sheet.GetTreeCtrl().GetSelectedItem();
        if (c.selected.empty()) {
            EXPECT_EQ(selected, nullptr) << c.path[1] << " / " << c.path[3];
        } else {
            HTREEITEM expected = nullptr;
            // Item takes an initializer list, which cannot be made from a vector at run time, so
            // the lengths that occur here, one and four, are spelled out.
            if (c.selected.size() == 1) expected = Item({c.selected[0]});
            else expected = Item({c.selected[0], c.selected[1], c.selected[2], c.selected[3]});
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(selected, expected) << c.path[1] << " / " << c.path[3];
        }
        // Ends the window now; the sheet object itself stays until the next Open replaces it.
        sheet.DestroyWindow();
    }
    // The device page opened at the event pane's path is shown and loaded.
    CDialogPropertySheetFilter& sheet = Open("Опции", "Просмотр", "Фильтр ", "События");
    // Selecting the item is not enough: the page behind it must be the active one and have its
    // window.
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageDevice);
    EXPECT_TRUE(sheet.m_pageDevice.GetSafeHwnd());
    EXPECT_NE(sheet.ShowTimer(), 0u);
    // Thirteen pages under the root, two levels open.
    for (auto path : std::vector<std::vector<const char*>>{{"Опции", "Просмотр", "Аудио"},
                                                           {"Опции", "Просмотр", "События", "Событие"},
                                                           {"Опции", "Просмотр", "Отображение текста"},
                                                           {"Опции", "Просмотр", "Запись"},
                                                           {"Опции", "Воспроизведение", "Мгновенное воспроизведение"},
                                                           {"Опции", "Воспроизведение", "Фон"},
                                                           {"Опции", "Common", "Скопировать экран"},
                                                           {"Опции", "Common", "Отображение видео"}}) {
        HTREEITEM h = nullptr;
        if (path.size() == 3) h = Item({path[0], path[1], path[2]});
        else h = Item({path[0], path[1], path[2], path[3]});
        EXPECT_NE(h, nullptr) << path.back();
    }
    // The state also holds other bits, so the expanded bit is masked out.
    EXPECT_TRUE(sheet.GetTreeCtrl().GetItemState(Item({"Опции", "Просмотр"}), TVIS_EXPANDED) & TVIS_EXPANDED);
    // A category page shows nothing and OK writes nothing for it.
    Show({"Опции", "Common"});
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageRootCommon);
    Press(IDOK);
    // The device page was opened too, but nothing on it was changed, so OK must not send its
    // message either.
    EXPECT_TRUE(main_.received.empty());
}

// Changes three pages, then presses OK while a fourth, unchanged one is on top. Each changed page
// has to be saved once and the shown one not at all.
TEST_P(OptionsSheet, OkOnAnotherPageWritesEveryChangedPageOnceAndTellsTheFrame) {
    FilterRows();
    CDialogPropertySheetFilter& sheet = Open();
    Show({"Опции", "Просмотр", "События", "Устройство"});
    CDialogPropertyPageDevice& devices = sheet.m_pageDevice;
    ASSERT_EQ(devices.LineCount(), 2);
    EXPECT_EQ(devices.LineName(1), CString("NVR 8"));
    // FilterRows stored the device ticked, so a single click unticks it.
    devices.ClickLine(1);  // device 8 off
    EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    // The backup page and the recording page, whose changes the sibling
    // query does not reach.
    Show({"Опции", "Воспроизведение", "Фон"});
    // The Cyrillic name checks that the path comes back from the database byte for byte.
    const std::string folder = root_->path() + "/резерв";
    Pick(folder);
    sheet.m_pageBackup.OnBrowse();
    // The user has no backup row yet, so the picker must open at the page's default folder.
    EXPECT_EQ(pickerOpenedAt_, std::string(sheet.m_pageBackup.DefaultFolder().GetString()));
    Show({"Опции", "Просмотр", "Запись"});
    EXPECT_EQ(Selected(sheet.m_pageRecord, IDC_OPT_REC_LENGTH), CString("5")) << "a user without a row";
    // The first item of this list is the value 1, which is expected below both in the row and in
    // the global.
    Choose(sheet.m_pageRecord, IDC_OPT_REC_LENGTH, 0);
    Show({"Опции", "Просмотр", "Отображение текста"});
    Press(IDOK);

    EXPECT_EQ(Selects("FilterDevice", "DeviceID", 8), 0);
    // The neighbouring line was not clicked, so saving the page must leave its tick alone.
    EXPECT_EQ(Selects("FilterDevice", "DeviceID", 7), 1);
    EXPECT_EQ(main_.Count(WM_FILTERDEVICECHANGED), 1);
    EXPECT_EQ(main_.Count(WM_BACKUPFOLDERCHANGED), 1);
    EXPECT_EQ(main_.Count(WM_FONTOPTIONSCHANGED), 0) << "the font page was shown, not changed";
    admin::tagBackupOptInfo backup{};
    // The type of the structure passed in selects which option is loaded; the 5 is the user id
    // from SetUp.
    ASSERT_EQ(admin::LoadOptionRow(db_, 5, backup), admin::StoreResult::Stored);
    EXPECT_EQ(std::string(backup.FolderName), folder);
    admin::tagRecordTimeInfo record{};
    ASSERT_EQ(admin::LoadOptionRow(db_, 5, record), admin::StoreResult::Stored);
    EXPECT_EQ(record.RecordTime, 1);
    // The row alone is not enough: the client already running reads the global, so OK has to
    // change that as well.
    EXPECT_EQ(_nRecordTime, 1) << "the running client's limit";
    // Pages never shown loaded and wrote nothing.
    EXPECT_FALSE(sheet.m_pageSnapshot.GetSafeHwnd());
    EXPECT_FALSE(sheet.m_pageAlarmDevice.GetSafeHwnd());
    EXPECT_EQ(Rows<CRSSnapshot>(""), 0);
    EXPECT_EQ(main_.Count(WM_ALARMFILTERDEVICECHANGED), 0);
}

// Follows one page through Apply, a second Apply without changes, and OK after a change that
// cancels itself out.
TEST_P(OptionsSheet, ApplyWritesAChangeOnceAndTheEventPageShowsKindsOfEvents) {
    FilterRows();
    CDialogPropertySheetFilter& sheet = Open();
    Show({"Опции", "Просмотр", "События", "Событие"});
    CDialogPropertyPageEvent& events = sheet.m_pageEvent;
    // 19/20 as one line, 21 alone without its partner, 58; 29 and 30 are
    // not this page's.
    ASSERT_EQ(events.LineCount(), 3);
    // The pair's line carries the common part of both names: "Движение вкл." and "Движение выкл."
    // become "Движение".
    EXPECT_EQ(events.LineName(0), CString("Движение"));
    EXPECT_EQ(events.LineName(2), CString("Потеря видео"));
    // One click on a joined line has to reach both of its rows, 19 and 20, as checked after Apply.
    events.ClickLine(0);
    Press(ID_APPLY_NOW);
    EXPECT_EQ(Selects("FilterEvent", "EventItemID", 19), 0);
    EXPECT_EQ(Selects("FilterEvent", "EventItemID", 20), 0);
    // Code 29 is in the same table but has no line on this page, so the save must not touch it.
    EXPECT_EQ(Selects("FilterEvent", "EventItemID", 29), 1);
    EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    // The command arrives although the button is disabled. The count of 1 shows that an Apply with
    // nothing changed sends no second message.
    Press(ID_APPLY_NOW);
    EXPECT_EQ(main_.Count(WM_FILTEREVENTCHANGED), 1);
    // Clicking a line twice changes nothing but keeps the page changed.
    events.ClickLine(2);
    events.ClickLine(2);
    // The changed mark records that a line was clicked and is not worked out by comparing ticks
    // with the stored ones.
    EXPECT_TRUE(events.IsChanged());
    Press(IDOK);
    // One message came from the first Apply and one from this OK, although the rows hold the same
    // values as before.
    EXPECT_EQ(main_.Count(WM_FILTEREVENTCHANGED), 2);
    EXPECT_EQ(Selects("FilterEvent", "EventItemID", 21), 1);
}

// Works on the alarm table, which holds the same codes as the event table, to show that the two
// pages do not write into each other's rows.
TEST_P(OptionsSheet, TheAlarmEventPagesButtonsMarkTheRowsLikeTheEventPages) {
    FilterRows();
    CDialogPropertySheetFilter& sheet = Open();
    // Not in the tree: its window is made here as the sheet would make it.
    CDialogPropertyPageAlarmEvent& alarms = sheet.m_pageAlarmEvent;
    ASSERT_TRUE(alarms.Create(IDD_OPT_EVENT, &sheet));
    ASSERT_EQ(alarms.LineCount(), 4);  // 19/20, 29/30, 58, 21
    // The relay pair 29/30, left out of the event page, does have a line here.
    EXPECT_EQ(alarms.LineName(1), CString("Реле"));
    Click(alarms, IDC_OPT_SELECT_NONE);
    // Looks at the single rows and not at the lines, so both halves of each pair must have been
    // unticked.
    for (const admin::tagFilterRow& r : alarms.Rows()) EXPECT_EQ(r.Select, 0) << r.Key;
    // Called directly, because the page was not opened through the tree and the sheet's OK button
    // is not used here.
    alarms.OnOK();
    EXPECT_EQ(Selects("AlarmFilterEvent", "EventItemID", 30), 0);
    EXPECT_EQ(Selects("AlarmFilterEvent", "EventItemID", 58), 0);
    // The event table's row for the same code keeps its tick.
    EXPECT_EQ(Selects("FilterEvent", "EventItemID", 30), 1);
    EXPECT_EQ(main_.Count(WM_ALARMFILTEREVENTCHANGED), 1);
    // The test made this window, so the test ends it before the sheet goes.
    alarms.DestroyWindow();
}

// No option rows are inserted, so what the pages show here are their defaults. Showing them must
// not count as a change.
TEST_P(OptionsSheet, DisplayPagesShowTheirDefaultsAndWriteOnlyWhatChanged) {
    CDialogPropertySheetFilter& sheet = Open();
    Show({"Опции", "Просмотр", "Отображение текста"});
    CDialogPropertyPageFont& font = sheet.m_pageFont;
    EXPECT_EQ(font.TextButton().GetColor(), RGB(0, 0, 60));
    EXPECT_EQ(font.BackButton().GetColor(), RGB(210, 210, 210));
    EXPECT_EQ(static_cast<CButton*>(font.GetDlgItem(IDC_OPT_FONT_SHADOW))->GetCheck(), BST_UNCHECKED);
    Show({"Опции", "Common", "Отображение видео"});
    CDialogPropertyPageWindow& window = sheet.m_pageWindow;
    EXPECT_EQ(Selected(window, IDC_OPT_WIN_MODE), CString("Ratio"));
    EXPECT_EQ(Selected(window, IDC_OPT_WIN_FORMAT), CString("RGB"));
    EXPECT_FALSE(window.GetDlgItem(IDC_OPT_WIN_RENDER)->IsWindowVisible());
    Show({"Опции", "Common", "Скопировать экран"});
    EXPECT_EQ(Selected(sheet.m_pageSnapshot, IDC_OPT_FORMAT), CString("JPEG(.jpg)"));
    CString folder;
    sheet.m_pageSnapshot.GetDlgItemText(IDC_OPT_FOLDER, folder);
    EXPECT_EQ(folder, sheet.m_pageSnapshot.DefaultFolder());
    EXPECT_NE(std::string(folder.GetString()).find("Snapshots"), std::string::npos);
    Show({"Опции", "Воспроизведение", "Мгновенное воспроизведение"});
    CDialogPropertyPageInstantPlayer& instant = sheet.m_pageInstantPlayer;
    EXPECT_EQ(Selected(instant, IDC_OPT_IP_PRE), CString("3 Min."));
    EXPECT_EQ(Selected(instant, IDC_OPT_IP_POST), CString("1 Min."));
    EXPECT_EQ(Selected(instant, IDC_OPT_IP_LIVE), CString("3 Min."));
    EXPECT_FALSE(instant.GetDlgItem(IDC_OPT_IP_GOTO)->IsWindowVisible());
    // Unchanged pages write no row.
    Press(IDOK);
    // Counts cannot be negative, so a sum of 0 proves that each of the four tables is empty.
    EXPECT_EQ(Rows<CRSFont>("") + Rows<CRSWindowOpt>("") + Rows<CRSSnapshot>("") + Rows<CRSInstantPlayerOpt>(""), 0);
    EXPECT_TRUE(main_.received.empty());
}

// Starts from stored rows with values that the pages hide or cannot show, changes other fields of
// the same rows, and checks that the untouched values survive the save.
TEST_P(OptionsSheet, StoredValuesTheListsDoNotShowAreWrittenBackUnchanged) {
    Sql("INSERT INTO [WindowOpt] ([UserID], [WindowMode], [YUVRGB], [Render], [OSD], [Deinterlace]) "
        "VALUES (5, 1, 1, 2, 0, 0)");
    // 45 is no item of its list and 90 belongs to a hidden one. The 60 is changed below, and the
    // 180 is left as it is.
    Sql("INSERT INTO [InstantPlayerOpt] ([UserID], [PreSeconds], [PostSeconds], [PostSeconds2], [PostSeconds3]) "
        "VALUES (5, 45, 60, 180, 90)");
    CDialogPropertySheetFilter& sheet = Open();
    Show({"Опции", "Common", "Отображение видео"});
    CDialogPropertyPageWindow& window = sheet.m_pageWindow;
    // These lists store the item index plus one: the stored 1 is item 0, "YUV", and choosing item
    // 1, "RGB", gives the 2 expected below.
    EXPECT_EQ(Selected(window, IDC_OPT_WIN_FORMAT), CString("YUV"));
    Choose(window, IDC_OPT_WIN_MODE, 1);    // "Full"
    Choose(window, IDC_OPT_WIN_FORMAT, 1);  // "RGB"
    Click(window, IDC_OPT_WIN_OSD);         // the box edits the OSD column
    Show({"Опции", "Воспроизведение", "Мгновенное воспроизведение"});
    CDialogPropertyPageInstantPlayer& instant = sheet.m_pageInstantPlayer;
    // The list falls back to "None", but this is display only. As nobody picks an item there, the
    // 45 must still be in the row after OK.
    EXPECT_EQ(Selected(instant, IDC_OPT_IP_PRE), CString("None")) << "45 s is not an item";
    // The item's minutes are stored as seconds, so "2 Min." becomes 120.
    Choose(instant, IDC_OPT_IP_POST, 5);  // "2 Min."
    // Leaves both changed pages, so OK has to save pages that are no longer shown.
    Show({"Опции", "Просмотр", "Аудио"});
    Press(IDOK);
    tagWindowOptInfo w{};
    ASSERT_EQ(admin::LoadOptionRow(db_, 5, w), admin::StoreResult::Stored);
    EXPECT_EQ(w.WindowMode, 2);
    EXPECT_EQ(w.YUVRGB, 2);
    EXPECT_EQ(w.Render, 2) << "the hidden renderer list";
    EXPECT_EQ(w.OSD, 1);
    // Still one row, so the save updated the inserted one instead of adding another.
    EXPECT_EQ(Rows<CRSWindowOpt>(""), 1);
    tagInstantPlayerOptInfo p{};
    ASSERT_EQ(admin::LoadOptionRow(db_, 5, p), admin::StoreResult::Stored);
    EXPECT_EQ(p.PreSeconds, 45);
    EXPECT_EQ(p.PostSeconds, 120);
    EXPECT_EQ(p.PostSeconds3, 90) << "the hidden list";
    EXPECT_EQ(main_.Count(WM_WINDOWOPTIONSCHANGED), 1);
    EXPECT_EQ(main_.Count(WM_INSTANTPLAYEROPTIONSCHANGED), 1);
}

// Goes through refused, cancelled and accepted answers in turn on one page. The first three must
// leave it unchanged, or the later check of IsChanged would prove nothing.
TEST_P(OptionsSheet, FolderPagesRefuseTheClientsTemporaryFolderAndOverlongPaths) {
    CDialogPropertySheetFilter& sheet = Open();
    Show({"Опции", "Common", "Скопировать экран"});
    CDialogPropertyPageSnapshot& snapshot = sheet.m_pageSnapshot;
    // The refusal concerns this very folder; a folder inside it is picked further down and
    // accepted.
    const std::string temp = std::string(GetInstallPath().GetString()) + "TEMP";
    Pick(temp);
    // Queued before the browse that raises the box, since the script has to answer while OnBrowse
    // is still running.
    boxes_->Expect("Папка '" + temp + "' является папкой системы", IDOK);
    snapshot.OnBrowse();
    EXPECT_FALSE(snapshot.IsChanged());
    // One slash and 300 letters, 301 bytes in all. Pick does not create it, so the page has to
    // refuse it by its length.
    Pick("/" + std::string(300, 'x'));
    boxes_->Expect("слишком длинный", IDOK);
    snapshot.OnBrowse();
    EXPECT_FALSE(snapshot.IsChanged());
    Pick("");  // cancelled
    // No box is queued for this one, so a message after Cancel would be reported in TearDown.
    snapshot.OnBrowse();
    EXPECT_FALSE(snapshot.IsChanged());
    const std::string inside = temp + "/снимки";
    Pick(inside);
    snapshot.OnBrowse();
    EXPECT_TRUE(snapshot.IsChanged());
    // Here the stored value equals the item index: item 0 is stored as 0, unlike the lists of the
    // window page.
    Choose(snapshot, IDC_OPT_FORMAT, 0);  // "BMP(.bmp)"
    Press(ID_APPLY_NOW);
    tagSnapshotOptInfo s{};
    ASSERT_EQ(admin::LoadOptionRow(db_, 5, s), admin::StoreResult::Stored);
    EXPECT_EQ(std::string(s.FolderName), inside);
    EXPECT_EQ(s.FileFormat, 0);
    EXPECT_EQ(main_.Count(WM_SNAPSHOTOPTIONSCHANGED), 1);
    // A second save updates the row.
    Pick(root_->path());
    snapshot.OnBrowse();
    Press(IDOK);
    // Apply has already written the row, so a second one here would mean that OK inserted instead
    // of updating.
    EXPECT_EQ(Rows<CRSSnapshot>(""), 1);
    EXPECT_EQ(main_.Count(WM_SNAPSHOTOPTIONSCHANGED), 2);
}

// The main window may be told of a change only after it is stored, or it would act on options that
// are not in the database.
TEST_P(OptionsSheet, AFailedSaveShowsItsMessageAndAnnouncesNothing) {
    CDialogPropertySheetFilter& sheet = Open();
    Show({"Опции", "Common", "Отображение видео"});
    // Without a change there would be nothing to save and the missing table would go unnoticed.
    Choose(sheet.m_pageWindow, IDC_OPT_WIN_MODE, 1);
    // The table is gone: the save fails with the page's text.
    Sql("DROP TABLE [WindowOpt]");
    boxes_->Expect("База данных не содержит WindowOpt.", IDOK);
    Press(ID_APPLY_NOW);
    EXPECT_EQ(main_.Count(WM_WINDOWOPTIONSCHANGED), 0);
}

ZYV_BOTH_ENGINES(OptionsSheet);

}  // namespace

namespace {

// With ZYV_OPTIONS_PNG naming a folder, every page of the tree is shown in
// turn and the sheet grabbed (to look at them under a display).
class OptionsSheetPictures : public OptionsSheet {};

// The suite has a class of its own, so the tests of OptionsSheet are not run again under its name.
// The skip comes after SetUp, which means the databases are made even when no pictures are wanted.
TEST_P(OptionsSheetPictures, EveryPageIsGrabbedWhenAsked) {
    const char* folder = std::getenv("ZYV_OPTIONS_PNG");
    if (!folder) GTEST_SKIP() << "ZYV_OPTIONS_PNG not set";
    FilterRows();
    CDialogPropertySheetFilter& sheet = Open("Опции", "Просмотр", "Фильтр ", "События");
    // The other tests work without showing the sheet; a grab needs it on screen.
    sheet.ShowWindow(SW_SHOW);
    const std::vector<std::vector<const char*>> pages = {
        {"Опции", "Просмотр", "События", "Устройство"},
        {"Опции", "Просмотр", "События", "Событие"},
        {"Опции", "Просмотр", "Аудио"},
        {"Опции", "Просмотр", "Отображение текста"},
        {"Опции", "Просмотр", "Запись"},
        {"Опции", "Воспроизведение", "Мгновенное воспроизведение"},
        {"Опции", "Воспроизведение", "Фон"},
        {"Опции", "Common", "Скопировать экран"},
        {"Опции", "Common", "Отображение видео"},
    };
    int n = 0;
    for (const auto& path : pages) {
        HTREEITEM h = path.size() == 4 ? Item({path[0], path[1], path[2], path[3]}) : Item({path[0], path[1], path[2]});
        ASSERT_NE(h, nullptr) << path.back();
        sheet.GetTreeCtrl().SelectItem(h);
        // The messages are handled first, so that the newly selected page has been painted when
        // the sheet is grabbed.
        zyv::PumpUiEvents();
        char name[64];
        // The counter is raised before use, so the files run from options-01.png to
        // options-09.png, and the two digits keep them in page order.
        std::snprintf(name, sizeof name, "/options-%02d.png", ++n);
        // Not fatal, so one failed grab does not cost the pictures of the remaining pages.
        EXPECT_TRUE(zyv::GrabWindowToPng(sheet.m_hWnd, (std::string(folder) + name).c_str()));
    }
    if (const char* wait = std::getenv("ZYV_OPTIONS_HOLD")) {
        // Held on screen for a grab of the whole display.
        const int seconds = std::atoi(wait);
        // The condition is never met, so the full wait runs out: a value of 10 passes 400 as the
        // limit. Text that is no number counts as 0.
        zyvtest::PumpMessagesUntil([] { return false; }, seconds * 40);
    }
}

// One engine is enough for the pictures. The file names do not carry the engine, so a second run
// would overwrite the first.
INSTANTIATE_TEST_SUITE_P(Engines, OptionsSheetPictures, testing::Values(zyvtest::TestEngine::SQLite),
                         zyvtest::EngineName);

}  // namespace
