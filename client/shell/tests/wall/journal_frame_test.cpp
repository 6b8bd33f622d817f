// The journal through the real frame: the menu command opens it at the
// logons and the panes' History buttons at the device events, each with
// empty lists; a search's pages print through the main view into a PDF, one
// printed row per journal row; a camera event's row, chosen in the list,
// opens the instant viewer on its device and camera.
#include "wall_fixture.h"

#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <clientdb/schema.h>
#include <instantviewer/InstantViewer.h>
#include <journal/ADOHistory.h>
#include <journal/DialogHistory.h>

#include <db/files.h>
#include <db/schema.h>
#include <mfc/printdlg.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace journalframe {

using walltest::WallFrameTest;

bool AnswerPdf(void*, const zyv::PrintDialogRequest&, zyv::PrintDialogAnswer& a) {
    a.printer = "PDF";
    return true;
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Closes the viewer once its connection is answered (30 s at most) and
// keeps its title and status line.
std::string g_viewerTitle, g_viewerStatus;
int g_viewerTicks = 0;
void CALLBACK CloseViewer(HWND, UINT, UINT_PTR, DWORD) {
    HWND h = CRunInstantViewer::LastWindow();
    if (!IsWindow(h)) return;
    char text[256] = {};
    GetDlgItemText(h, 1001, text, sizeof text);
    g_viewerStatus = text;
    if (g_viewerStatus.find("...") != std::string::npos && ++g_viewerTicks < 600) return;
    GetWindowText(h, text, sizeof text);
    g_viewerTitle = text;
    PostMessage(h, WM_CLOSE, 0, 0);
}

TEST_F(WallFrameTest, TheJournalOpensFromTheMenuAndThePanesPrintsThroughTheViewAndOpensTheViewer) {
    // The installation's empty index, the first data file, 40 motion events
    // on camera 2 of the recorder an hour ago.
    const std::string folder = _strDataFolder.GetString();
    {
        std::string error;
        const std::string index = folder + clientdb::kJournalIndexName;
        ASSERT_TRUE(zyv::db::CreateDatabaseFile(index, error)) << error;
        CADODataBase db;
        ASSERT_TRUE(db.Open(HistoryConnectString(index.c_str())));
        zyv::db::CreateSchema(db.GetDatabase(), clientdb::JournalIndexDef());
        db.Close();
    }
    CADOHistory writer;
    writer.SetFolder(folder.c_str());
    CADODataBase index, data;
    ASSERT_TRUE(writer.PrepareJournal(index, data));
    const int start = static_cast<int>(std::time(nullptr)) - 3600;
    for (int i = 0; i < 40; ++i) {
        const std::string channel = "Вход-" + std::to_string(i);
        ASSERT_TRUE(data.Execute("INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, "
                                 "DeviceTime, DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, "
                                 "EventChannelName) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 std::vector<LONG>{GetHistoryFileID(), 1, 1, start + i, 180, 0, start + i, 180, 0, 17,
                                                   device_, 2},
                                 {CString(channel.c_str())}));
    }
    data.Close();
    index.Close();

    CDialogHistory* journal = JournalWindow;
    ASSERT_NE(journal, nullptr);
    EXPECT_FALSE(journal->IsWindowVisible()) << "made hidden with the frame";
    CDialogHistoryQuery* query = journal->m_pQuery;
    CDialogHistoryNormalEventList* list = query->m_pEventList;

    // "Журнал" opens the logons; the panes' History buttons the device events.
    const BYTE right = _UserGroupInfo.SetupLogHistory;
    _UserGroupInfo.SetupLogHistory = 1;
    frame_->SendMessage(WM_COMMAND, ID_JOURNAL);
    EXPECT_TRUE(journal->IsWindowVisible());
    EXPECT_EQ(query->CurrentTab(), 0);
    EXPECT_TRUE(query->m_pLoginList->IsWindowVisible());
    journal->SendMessage(WM_CLOSE);
    EXPECT_FALSE(journal->IsWindowVisible()) << "closing hides";
    CDialogDockWindow2* alarms = frame_->GetAlarmPane();
    ASSERT_TRUE(alarms && alarms->GetSafeHwnd());
    alarms->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogDockWindow2::IDC_HISTORY, BN_CLICKED), 0);
    EXPECT_TRUE(journal->IsWindowVisible());
    EXPECT_EQ(query->CurrentTab(), 1);
    EXPECT_TRUE(list->IsWindowVisible());

    // A search of the last two hours by PC time: 40 rows, two pages.
    CHistoryPageBase* page = query->m_pEventPage;
    const std::time_t now = std::time(nullptr);
    page->SendDlgItemMessage(1283, CB_SETCURSEL, 1);
    page->SetPicker(1305, now - 7200);
    page->SetPicker(1306, now - 7200);
    page->SetPicker(1307, now);
    page->SetPicker(1308, now);
    ASSERT_TRUE(page->OnSearch());
    ASSERT_EQ(list->Total(), 40);
    ASSERT_EQ(list->PageCount(), 2);
    list->ShowPage(1);
    ASSERT_EQ(list->RowCount(), 31);

    // Print: the main view asks the frame for the list and its page count and prints every row.
    const std::string pdf = folder + "journal.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    void* previous = nullptr;
    auto old = zyv::SetPrintDialogHook(&AnswerPdf, nullptr, &previous);
    journal->OnPrint();
    zyv::SetPrintDialogHook(old, previous);
    unsetenv("ZYV_PRINT_TO_PDF");
    CWallHost* host = GetWallHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetEventPrintPageCount(), 2);
    EXPECT_EQ(host->GetEventPrintList(), list);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 2) << info;
    const std::string text = CommandOutput("pdftotext '" + pdf + "' -");
    EXPECT_EQ(Occurrences(text, "Вход-"), 40u) << text;
    EXPECT_EQ(Occurrences(text, "Вход-39"), 1u);

    // A new page chooses nothing; the chosen camera event opens the viewer on its camera.
    list->m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    CQuickList::CListHitInfo hit{3, 0};
    list->SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(list->m_nChosen, 3);
    CWnd* viewerButton = list->GetDlgItem(1521);
    ASSERT_NE(viewerButton, nullptr);
    EXPECT_TRUE(viewerButton->IsWindowEnabled()) << "a camera event, chosen by a member of group 1";
    g_viewerTitle.clear();
    g_viewerStatus.clear();
    g_viewerTicks = 0;
    const UINT_PTR timer = SetTimer(HWND{}, 0, 50, CloseViewer);
    list->SendMessage(WM_COMMAND, MAKEWPARAM(1521, BN_CLICKED), 0);
    KillTimer(HWND{}, timer);
    EXPECT_EQ(g_viewerTitle, "Мгновенный просмотр");
    EXPECT_EQ(g_viewerStatus, "NVR - 2") << "connected with the device's account";
    list->ShowPage(2);
    EXPECT_EQ(list->m_nChosen, -1);
    EXPECT_FALSE(list->GetDlgItem(1521)->IsWindowEnabled());

    // The normal-event pane's History button opens the device events again, emptied.
    frame_->SendMessage(WM_COMMAND, ID_JOURNAL);
    EXPECT_EQ(query->CurrentTab(), 0);
    CDialogDockWindow3* events = frame_->GetEventsPane();
    ASSERT_TRUE(events && events->GetSafeHwnd());
    events->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogDockWindow3::IDC_HISTORY, BN_CLICKED), 0);
    EXPECT_EQ(query->CurrentTab(), 1);
    EXPECT_EQ(list->RowCount(), 0) << "a reopened journal starts empty";
    EXPECT_EQ(list->m_nChosen, -1);
    journal->ShowWindow(SW_HIDE);
    _UserGroupInfo.SetupLogHistory = right;
}

// The journal thread's stop notice reaches the tray notifier through the
// frame's own thread, also while that thread is busy elsewhere.
TEST_F(WallFrameTest, TheJournalsStopNoticeIsShownOnTheFramesThread) {
    const CString text = "Журнал остановлен: не удалось создать файл журнала QHistory[20261217-000000].mdb";
    std::thread journal([&] { frame_->PostTrayNotification(text); });
    journal.join();
    EXPECT_NE(frame_->LastTrayNotification(), text) << "not shown on the journal's thread";
    ASSERT_TRUE(PumpUntil([&] { return frame_->LastTrayNotification() == text; }));
}

}  // namespace journalframe
