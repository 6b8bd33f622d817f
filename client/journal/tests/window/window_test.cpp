// The journal window offscreen: opened at the device-event tab, a search
// whose pages run through three data files shown page by page, exported,
// printed through the main view's page message and All-Deleted, each matched
// row for row with the SQLite C API; the time spans a page refuses, the
// buttons a group gets, the deletion of closed data files.
#include "JournalFixture.h"

#include <clientdb/printpage.h>
#include <journal/DialogHistory.h>
#include <shell/Helpers.h>

#include <mfc/afxwin.h>
#include <mfc/gdi.h>
#include <mfc/filedlg.h>
#include <mfc/msgbox.h>
#include <mfc/pointclick.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using journaltest::kDay;

class FakeHost : public CJournalHost {
public:
    CDatabase db;
    std::string folder;
    int group = 1;
    int prints = 0;
    CDatabase* GetSetupDatabase() override { return db.IsOpen() ? &db : nullptr; }
    CString GetDataFolder() override { return folder.c_str(); }
    CString GetInstallPath() override { return folder.c_str(); }
    int GetUserID() override { return 1; }
    int GetUserGroupID() override { return group; }
    void PrintJournalPages() override { ++prints; }
};

// A page that keeps the cells printed into its table.
class RecordingPage : public CPrintPage {
public:
    using CPrintPage::CPrintPage;
    std::vector<std::string> cells;
    void PrintCell(CPrintTable& table, int row, int col, int pointSize, int flags, const char* format, ...) override {
        va_list a;
        va_start(a, format);
        char text[1024];
        std::vsnprintf(text, sizeof text, format, a);
        va_end(a);
        cells.push_back(text);
        CPrintPage::PrintCell(table, row, col, pointSize, flags, "%s", text);
    }
};

class Window : public journaltest::JournalFiles {
protected:
    void SetUp() override {
        JournalFiles::SetUp();
        ASSERT_TRUE(AfxWinInit());
        clientdb::ConnectStrings strings;
        std::string error;
        ASSERT_TRUE(clientdb::EnsureInstallationDatabases(strings, error)) << error;
        ASSERT_TRUE(host_.db.OpenEx(strings.setup.c_str(), 0));
        host_.db.ExecuteSQL("INSERT INTO [UserGroup] ([UserGroupID], [Name]) VALUES (2, 'Операторы')");
        host_.db.ExecuteSQL("INSERT INTO [User] ([UserID], [UserName], [UserGroupID]) VALUES (2, 'oper', 2)");
        host_.db.ExecuteSQL("INSERT INTO [Device] ([DeviceID], [Name], [ModelID]) VALUES (10, 'NVR-1', 0)");
        host_.db.ExecuteSQL("INSERT INTO [Device] ([DeviceID], [Name], [ModelID]) VALUES (11, 'Камера, вход', 0)");
        host_.db.ExecuteSQL("INSERT INTO [EventItem] ([EventItemID], [Name], [Mode]) VALUES (32, 'Сеть', 0)");
        host_.folder = folder_;
        SetJournalHost(&host_);
        if (threeFiles_) ThreeFiles();
        journal_ = std::make_unique<CDialogHistory>();
        ASSERT_TRUE(journal_->Create(CDialogHistory::IDD));
        ASSERT_EQ(JournalWindow, journal_.get());
        query_ = journal_->m_pQuery;
        ASSERT_NE(query_, nullptr);
    }
    void TearDown() override {
        journal_->DestroyWindow();
        journal_.reset();
        zyv::PumpUiEvents();
        SetJournalHost(nullptr);
        host_.db.Close();
        JournalFiles::TearDown();
    }
    // Type "Между" from start to end on the device-event page, then Search.
    BOOL SearchBetween(CHistoryPageBase* page, UINT typeId, std::time_t start, std::time_t end) {
        page->SendDlgItemMessage(typeId, CB_SETCURSEL, 1);
        page->SetPicker(1305, start);
        page->SetPicker(1306, start);
        page->SetPicker(1307, end);
        page->SetPicker(1308, end);
        return page->OnSearch();
    }
    bool threeFiles_ = true;
    FakeHost host_;
    zyv::MessageBoxScript boxes_;
    std::unique_ptr<CDialogHistory> journal_;
    CDialogHistoryQuery* query_ = nullptr;
};

TEST_F(Window, ASearchOverThreeFilesIsShownExportedPrintedAndAllDeleted) {
    EXPECT_GE(journal_->m_names.users.size(), 2u);
    EXPECT_EQ(journal_->m_names.logonActions.size(), 3u);
    query_->ResetAndShowPage(1);
    EXPECT_EQ(query_->CurrentTab(), 1);
    CDialogHistoryNormalEventList* list = query_->m_pEventList;
    EXPECT_EQ(list->RowCount(), 0) << "a reopened window starts empty";
    CString tip;
    list->m_tips.GetText(tip, list->GetDlgItem(1334));
    EXPECT_EQ(tip, CString("Удалить все"));
    ASSERT_TRUE(SearchBetween(query_->m_pEventPage, 1283, kDay, kDay + 3000));
    const auto expected = CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000);
    ASSERT_EQ(list->Total(), static_cast<int>(expected.size()));
    ASSERT_GE(list->PageCount(), 3);

    // Shown: page by page, 31 rows, the same rows as the C API in the same order.
    std::vector<std::pair<int, int>> shown;
    for (int page = 1; page <= list->PageCount(); ++page) {
        list->ShowPage(page);
        EXPECT_EQ(list->m_nCurrentPage, page);
        EXPECT_EQ(list->m_list.GetItemCount(), list->RowCount());
        for (const auto& r : list->m_eventRows) shown.push_back({r.FileID, r.NormalEventID});
    }
    EXPECT_EQ(shown, expected);
    list->ShowPage(2);
    if (const char* png = std::getenv("ZYV_JOURNAL_EVENTS_PNG")) {
        journal_->ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        zyv::GrabWindowToPng(journal_->GetSafeHwnd(), png);
    }
    list->ShowPage(1);
    EXPECT_EQ(list->FormatCell(0, 2), CString("Камера, вход")) << "device column without a channel for event 32";

    // Exported: the file holds the search's text in the Windows code page.
    const std::string csvPath = folder_ + "export.csv";
    ASSERT_TRUE(list->ExportTo(csvPath.c_str()));
    std::ifstream in(csvPath, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, zyv::Utf8ToWindowsCodePage(query_->m_pEventPage->m_search.CsvText()));
    EXPECT_EQ(static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')), list->Total() + 1);
    EXPECT_EQ(bytes.substr(0, 6), "\xD1\xEE\xE1\xFB\xF2\xE8") << "\"Событие\" in code page 1251";
    EXPECT_FALSE(list->ExportTo((folder_ + "no-such-folder/x.csv").c_str()));
    EXPECT_EQ(_bHistoryExporting, 0);

    // Printed: the toolbar's Print counts the pages, each page message prints its rows.
    journal_->OnPrint();
    EXPECT_EQ(host_.prints, 1);
    EXPECT_EQ(journal_->GetPrintPageCount(), list->PageCount());
    EXPECT_EQ(journal_->GetPrintList(), list);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 816, 1056));
    dc.SelectObject(&bmp);
    size_t printed = 0;
    for (int page = 0; page < journal_->GetPrintPageCount(); ++page) {
        RecordingPage sheet(RECT{0, 0, 816, 1056}, &dc, MM_TEXT);
        list->SendMessage(WM_HISTORY_PRINTPAGE, WPARAM(&sheet), LPARAM(page * 31));
        EXPECT_EQ(sheet.cells.size() % 4, 0u);
        printed += sheet.cells.size() / 4;
    }
    EXPECT_EQ(printed, expected.size());
    dc.DeleteDC();

    // All Delete: exactly the counted rows go; the list counts again and is empty.
    zyv::MessageBoxScript boxes;
    boxes.Expect("удалить все", IDYES);
    list->SendMessage(WM_COMMAND, MAKEWPARAM(1334, BN_CLICKED), 0);
    EXPECT_TRUE(boxes.Done());
    EXPECT_TRUE(CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000).empty());
    EXPECT_EQ(list->Total(), 0);
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(CApiCount("QHistory[20251205-000000].mdb", "NormalEvent"), 20)
        << "files outside the window keep their rows";
    if (const char* png = std::getenv("ZYV_JOURNAL_PNG")) {
        query_->m_pEventPage->SendDlgItemMessage(1283, CB_SETCURSEL, 1);
        SearchBetween(query_->m_pLoginPage, 1280, kDay, kDay + 3000);
        query_->ShowTab(0);
        journal_->ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        zyv::GrabWindowToPng(journal_->GetSafeHwnd(), png);
    }
}

// The chosen row is a row of the shown page: a click beside the rows, a new
// page, a search and a deletion each leave none chosen, and the viewer goes
// with it. Column 0 carries the event's image, none for image 34, from the
// list's image lists.
TEST_F(Window, TheChosenRowFollowsTheShownPageAndColumnZeroCarriesTheImage) {
    // The deletion's progress pumps messages: the pages' start-up reset of
    // their filters, due 100 ms after creation, is done here first.
    for (CHistoryPageBase* page : {static_cast<CHistoryPageBase*>(query_->m_pLoginPage),
                                   static_cast<CHistoryPageBase*>(query_->m_pEventPage)}) {
        page->KillTimer(1);
        page->ResetFilters();
    }
    query_->ResetAndShowPage(1);
    CDialogHistoryNormalEventList* list = query_->m_pEventList;
    ASSERT_TRUE(SearchBetween(query_->m_pEventPage, 1283, kDay, kDay + 3000));
    ASSERT_GE(list->PageCount(), 2);
    CWnd* viewer = list->GetDlgItem(1521);
    ASSERT_NE(viewer, nullptr);
    auto choose = [&](int row) {
        for (int i = 0; i < list->RowCount(); ++i) list->m_list.SetItemState(i, 0, LVIS_SELECTED);
        if (row >= 0 && row < list->RowCount()) list->m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        CQuickList::CListHitInfo hit{row, 0};
        list->SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
    };
    // The first camera event of the page.
    int video = -1;
    for (int i = 0; i < list->RowCount() && video < 0; ++i)
        if (IsVideoEvent(list->m_eventRows[static_cast<size_t>(i)].EventItemID)) video = i;
    ASSERT_GE(video, 0);
    choose(video);
    EXPECT_EQ(list->m_nChosen, video);
    EXPECT_TRUE(viewer->IsWindowEnabled());
    choose(list->RowCount());
    EXPECT_EQ(list->m_nChosen, -1) << "a click beside the rows";
    EXPECT_FALSE(viewer->IsWindowEnabled());
    choose(video);
    list->ShowPage(2);
    EXPECT_EQ(list->m_nChosen, -1) << "a new page";
    EXPECT_FALSE(viewer->IsWindowEnabled());
    choose(video);
    ASSERT_TRUE(query_->m_pEventPage->OnSearch());
    EXPECT_EQ(list->m_nChosen, -1) << "a search";
    choose(video);
    const int total = list->Total();
    list->SendMessage(WM_COMMAND, MAKEWPARAM(1504, BN_CLICKED), 0);
    EXPECT_EQ(list->Total(), total - 1);
    EXPECT_EQ(list->m_nChosen, -1) << "a deletion";
    EXPECT_FALSE(viewer->IsWindowEnabled());

    struct Case {
        int item, image;
    } cases[] = {{19, 8}, {21, 10}, {58, 8}, {59, -1}, {60, -1}, {17, -1}, {9999, -1}};  // 17: not in the item table
    ASSERT_GT(list->RowCount(), 0);
    for (const Case& c : cases) {
        list->m_eventRows[0].EventItemID = c.item;
        int image = -2;
        list->FormatCell(0, 0, &image);
        EXPECT_EQ(image, c.image) << c.item;
        list->FormatCell(0, 1, &image);
        EXPECT_EQ(image, -1) << "only column 0";
    }
    // The device events' 34 icons, on the window and the highlight colour;
    // the logons show none.
    EXPECT_EQ(list->m_images.GetImageCount(), 34);
    EXPECT_EQ(list->m_selectedImages.GetImageCount(), 34);
    EXPECT_EQ(list->m_images.GetBkColor(), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(list->m_selectedImages.GetBkColor(), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(query_->m_pLoginList->m_images.GetImageCount(), 0);
}

// The save dialog answers with this path; the export flag is seen while it is up.
std::string g_savePath;
int g_busyWhileAsked = -1;
std::string g_initial;
bool AnswerSave(void*, const zyv::FileDialogRequest& request, std::vector<std::string>& paths) {
    g_busyWhileAsked = _bHistoryExporting;
    g_initial = request.initial ? request.initial : "";
    paths = {g_savePath};
    return true;
}

TEST_F(Window, TheSaveCommandWritesTheFileOrSaysItCannot) {
    query_->ResetAndShowPage(0);
    ASSERT_TRUE(SearchBetween(query_->m_pLoginPage, 1280, kDay, kDay + 3000));
    void* previous = nullptr;
    auto old = zyv::SetFileDialogHook(AnswerSave, nullptr, &previous);
    g_savePath = folder_ + "logons.csv";
    journal_->OnSave();
    EXPECT_EQ(g_busyWhileAsked, 1) << "no journal check while the export runs";
    EXPECT_EQ(_bHistoryExporting, 0);
    EXPECT_NE(g_initial.find("Журнал-вход"), std::string::npos);
    std::ifstream in(g_savePath, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')),
              zyv::Utf8ToWindowsCodePage("Группа пользователей,Пользователь,Время ,Действия"));
    g_savePath = folder_ + "missing/logons.csv";
    boxes_.Expect("Не удалось записать файл", IDOK);
    journal_->OnSave();
    EXPECT_TRUE(boxes_.Done());
    EXPECT_EQ(_bHistoryExporting, 0);
    EXPECT_FALSE(fs::exists(g_savePath));
    zyv::SetFileDialogHook(old, previous);
}

TEST_F(Window, RefusedSpansAndTheGroupsButtons) {
    query_->ResetAndShowPage(0);
    zyv::MessageBoxScript boxes;
    boxes.Expect("За пределами временного диапазона", IDOK);
    EXPECT_FALSE(SearchBetween(query_->m_pLoginPage, 1280, kDay + 100, kDay + 100));
    EXPECT_TRUE(boxes.Done());

    struct Case {
        JournalButtonsInput in;
        bool viewer, player, remove, removeAll;
    } cases[] = {
        {{true, 10, 1, true, 1, false, false}, true, true, true, true},
        {{true, 10, 1, true, 5, false, false}, true, false, true, true},
        {{true, 10, 2, true, 1, false, false}, false, false, true, true},
        {{true, 0, 0, false, -1, false, false}, false, false, false, false},
        {{false, 10, 1, true, 2, true, false}, true, false, false, false},
        {{false, 10, 1, true, 2, true, true}, true, true, false, false},
        {{false, 10, 1, true, 2, false, true}, false, false, false, false},
        {{false, 10, 1, false, 2, true, true}, false, false, false, false},
    };
    for (const Case& c : cases) {
        const JournalButtons b = DecideJournalButtons(c.in);
        EXPECT_EQ(b.viewer, c.viewer);
        EXPECT_EQ(b.player, c.player);
        EXPECT_EQ(b.remove, c.remove);
        EXPECT_EQ(b.removeAll, c.removeAll);
    }
    struct Span {
        int type;
        std::time_t start, end;
        int duration;
        bool refused;
        std::time_t wantStart, wantEnd;
    } spans[] = {
        {1, 100, 100, 0, true, 100, 100},
        {1, 100, 200, 0, false, 100, 200},
        {2, 500, 0, 600, false, 500, 1100},
        {2, 1060, 0, 600, true, 1000, 0},
        {3, 0, 0, 86400, false, 1000 - 86400, 1000},
        {0, 5, 9, 0, false, 5, 9},
    };
    for (const Span& s : spans) {
        const JournalSpan r = CheckJournalSpan(s.type, s.start, s.end, s.duration, 1000);
        EXPECT_EQ(r.refused, s.refused) << s.type;
        EXPECT_EQ(r.start, s.wantStart) << s.type;
        if (!s.refused) EXPECT_EQ(r.end, s.wantEnd) << s.type;
    }
    EXPECT_EQ(JournalDurationSeconds(0, 4), 86400);
    EXPECT_EQ(JournalDurationSeconds(1, 0), 600);
    EXPECT_EQ(JournalDurationSeconds(1, 3), 0);
}

TEST_F(Window, ClosedFilesAreDeletedFileFirstAndTheNewestIsNeverOffered) {
    fs::create_directories(folder_ + "PopupVideo/20251206-000000");
    std::ofstream(folder_ + "PopupVideo/20251206-000000/PopupVideo1.JPG") << "x";
    CADODataBase index;
    ASSERT_TRUE(history_.OpenIndex(index));
    ASSERT_TRUE(index.Execute("INSERT INTO HistoryManager (FileStatus, FileName) values(?, ?)", std::vector<LONG>{-1},
                              {CString("notes.mdb")}));
    index.Close();
    ClearHistoryFileName();  // even with no current name the newest file stays
    auto entries = ListClosedJournalFiles(folder_.c_str(), GetHistoryFileName());
    ASSERT_EQ(entries.size(), 3u) << "three closed files; the current one and a name without a stamp are left out";
    EXPECT_STREQ(entries[0].FileName, "QHistory[20251206-010000].mdb") << "newest first";
    EXPECT_GT(entries[0].Size, 0u);
    const long long now = static_cast<long long>(std::time(nullptr));
    EXPECT_LE(std::llabs(entries[0].Modified - now), 600) << "written by this test, in seconds since 1970";
    EXPECT_LE(std::llabs(entries[0].Created - now), 600);

    CString reason;
    const tagHistoryFileEntry second = entries[1];
    ASSERT_STREQ(second.FileName, "QHistory[20251206-000000].mdb");
    ASSERT_TRUE(DeleteJournalFile(folder_.c_str(), second, reason)) << reason.GetString();
    EXPECT_FALSE(fs::exists(folder_ + second.FileName));
    EXPECT_FALSE(fs::exists(folder_ + "PopupVideo/20251206-000000"));
    EXPECT_EQ(ListClosedJournalFiles(folder_.c_str(), "").size(), 2u);

    // A file that cannot go keeps its index row.
    tagHistoryFileEntry locked = entries[0];
    fs::create_directories(folder_ + "locked");
    zyv::Utf8CopyToField(locked.FileName, "../locked/QHistory[20251206-010000].mdb");
    EXPECT_FALSE(DeleteJournalFile(folder_.c_str(), locked, reason));
    fs::remove(folder_ + entries[0].FileName);
    fs::create_directories(folder_ + entries[0].FileName);  // a folder in its place cannot be deleted as a file
    fs::create_directories(folder_ + entries[0].FileName + "/inside");
    EXPECT_FALSE(DeleteJournalFile(folder_.c_str(), entries[0], reason));
    EXPECT_EQ(ListClosedJournalFiles(folder_.c_str(), "").size(), 2u) << reason.GetString();
}

// The deletion dialog: Delete stays off until a file is chosen; Cancel keeps
// everything and the choice; after the last row nothing is chosen, after
// another the row that moved up is. Users of other groups never get it.
TEST_F(Window, TheDeletionDialogConfirmsEachFileAndMovesTheChoiceUp) {
    host_.group = 2;
    journal_->OnDeleteFile();  // would run the dialog modally
    host_.group = 1;
    SetHistoryCurrentFile("QHistory[20251206-020000].mdb", f3_);
    CHistoryFileDelete dlg(journal_.get());
    ASSERT_TRUE(dlg.Create(CHistoryFileDelete::IDD, journal_.get()));
    ASSERT_EQ(dlg.m_entries.size(), 3u);
    CWnd* remove = dlg.GetDlgItem(1520);
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->IsWindowEnabled());
    auto choose = [&](int row) {
        CQuickList::CListHitInfo hit{row, 0};
        dlg.SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
    };
    EXPECT_EQ(dlg.GetItemText(0, 2), CString("QHistory[20251205-000000].mdb")) << "the oldest last";
    choose(2);
    EXPECT_TRUE(remove->IsWindowEnabled());
    zyv::MessageBoxScript boxes;
    boxes.Expect("QHistory[20251205-000000].mdb", IDCANCEL);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1520, BN_CLICKED), 0);
    EXPECT_TRUE(boxes.Done());
    EXPECT_EQ(dlg.m_entries.size(), 3u);
    EXPECT_EQ(dlg.m_nSelected, 2);
    EXPECT_TRUE(fs::exists(folder_ + "QHistory[20251205-000000].mdb"));

    boxes.Expect("QHistory[20251205-000000].mdb", IDOK);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1520, BN_CLICKED), 0);
    EXPECT_TRUE(boxes.Done());
    EXPECT_FALSE(fs::exists(folder_ + "QHistory[20251205-000000].mdb"));
    ASSERT_EQ(dlg.m_entries.size(), 2u);
    EXPECT_EQ(dlg.m_nSelected, -1) << "the last row went";
    EXPECT_FALSE(remove->IsWindowEnabled());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1520, BN_CLICKED), 0);  // nothing chosen: nothing asked

    choose(0);
    boxes.Expect("QHistory[20251206-010000].mdb", IDOK);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1520, BN_CLICKED), 0);
    EXPECT_TRUE(boxes.Done());
    ASSERT_EQ(dlg.m_entries.size(), 1u);
    EXPECT_EQ(dlg.m_nSelected, 0) << "the row that moved up";
    EXPECT_STREQ(dlg.m_entries[0].FileName, "QHistory[20251206-000000].mdb");
    EXPECT_EQ(ListClosedJournalFiles(folder_.c_str(), GetHistoryFileName()).size(), 1u);
    EXPECT_TRUE(fs::exists(folder_ + "QHistory[20251206-020000].mdb")) << "the current file stays";
    dlg.DestroyWindow();
    ClearHistoryFileName();
}

}  // namespace

namespace {

// The window lives with the frame: its close box hides it; Enter and Escape,
// on the window or on a page's control, leave it open.
TEST_F(Window, TheCloseBoxHidesTheWindowAndTheKeysLeaveItOpen) {
    journal_->ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    CWnd* search = query_->m_pLoginPage->GetDlgItem(1521);
    for (HWND target : {journal_->m_hWnd, search->m_hWnd})
        for (UINT key : {UINT(VK_ESCAPE), UINT(VK_RETURN)}) {
            ASSERT_TRUE(zyv::PressKey(target, key));
            zyv::PumpUiEvents();
            EXPECT_TRUE(journal_->IsWindowVisible()) << "key " << key;
        }
    journal_->SendMessage(WM_CLOSE);
    EXPECT_FALSE(journal_->IsWindowVisible());
    EXPECT_TRUE(::IsWindow(journal_->m_hWnd));
    EXPECT_EQ(JournalWindow, journal_.get());
}

// The data folder as the installation leaves it: the index and no data file.
class FreshFolderWindow : public Window {
protected:
    FreshFolderWindow() { threeFiles_ = false; }
};

// The login starts the first data file and writes the administrator's logon
// into it; the operator's click on Search, at the button as the window shows
// it, finds that row today.
TEST_F(FreshFolderWindow, TheLogonJustWrittenIsFoundByTheSearchTheOperatorClicks) {
    {
        CADODataBase index, data;
        ASSERT_TRUE(history_.PrepareJournal(index, data)) << "the first data file";
        if (!data.IsOpen()) ASSERT_TRUE(history_.OpenDataFile(data, GetHistoryFileName()));
        ASSERT_TRUE(history_.InsertLogon(data, 1, 1, 1));
    }
    journal_->ReloadNameTables();
    query_->ResetAndShowPage(0);
    journal_->RecalcLayout();
    journal_->ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    CDialogHistoryLoginList* list = query_->m_pLoginList;
    ASSERT_EQ(list->RowCount(), 0);
    CRect button;
    query_->m_pLoginPage->GetDlgItem(1521)->GetWindowRect(&button);
    query_->ScreenToClient(&button);
    ASSERT_TRUE(zyv::ClickAtPoint(query_->m_hWnd, button.CenterPoint().x, button.CenterPoint().y));
    zyv::PumpUiEvents();
    ASSERT_EQ(list->Total(), 1);
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(std::string(list->FormatCell(0, 1)), "Администратор");
    EXPECT_EQ(std::string(list->FormatCell(0, 3)), "Регистрационное имя");
    CString status;
    list->GetDlgItemText(1543, status);
    EXPECT_EQ(std::string(status), " 1 Результаты поиска. ");
}

}  // namespace
