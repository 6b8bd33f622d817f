// The e-mail message texts dialog on SQLite and PostgreSQL: event items
// listed by name without regard to case, typed text kept across selections
// and modes, Apply inserting once and then updating, Enter storing as OK
// does, and OK staying open while rows cannot be written.
#include "setup_db_fixture.h"

#include <alarms/DialogEventMessageTool.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <zyvtest/ModalScript.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace messagetest {
namespace {

// Drives the message texts dialog through scripted handlers that run inside DoModal, then checks
// the stored rows with Count. SetUp cuts the event items down to four and renames three so that
// their order depends on case; the tests address them by position, so index 0 is item 21, index 1
// is item 19 and index 2 is item 20. A script and its expected message boxes have to be registered
// before DoModal. What the handler sees is checked inside the lambda, what reached the tables
// after DoModal has returned.
class MessageTexts : public setupdbtest::SetupDbTest {
protected:
    void SetUp() override {
        SetupDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Three covered items with names whose order depends on case, one not covered.
        Run("DELETE FROM [EventItem] WHERE NOT ([EventItemID] IN (18, 19, 20, 21))");
        // The lower case first letter is what makes the order test meaningful. Plain code order
        // would give Авария, Движение, вход, since capitals come before small letters; ignoring
        // case, в falls between А and Д.
        Run("UPDATE [EventItem] SET [Name] = 'вход' WHERE [EventItemID] = 19");
        Run("UPDATE [EventItem] SET [Name] = 'Движение' WHERE [EventItemID] = 20");
        Run("UPDATE [EventItem] SET [Name] = 'Авария' WHERE [EventItemID] = 21");
    }
    static std::vector<std::string> Names(CTreeCtrl* t) {
        std::vector<std::string> v;
        for (HTREEITEM i = t->GetRootItem(); i; i = t->GetNextSiblingItem(i))
            v.push_back(t->GetItemText(i).GetString());
        return v;
    }
    // Counts from zero along the root's siblings. With n past the end the loop stops on a null
    // item, so the result is null rather than the last item.
    static HTREEITEM Nth(CTreeCtrl* t, int n) {
        HTREEITEM i = t->GetRootItem();
        while (i && n-- > 0) i = t->GetNextSiblingItem(i);
        return i;
    }
};

TEST_P(MessageTexts, TextsSurviveSelectionAndAreStoredOnceThenUpdated) {
    zyvtest::ModalScript script;
    script.On(CDialogEventMessageTool::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogEventMessageTool&>(d);
        // Optional screenshot: the variable's value is the path of the PNG. The events are pumped
        // first so that pending painting can finish before the window is grabbed.
        if (const char* keep = std::getenv("ZYV_KEEP_GRAB")) {
            for (int i = 0; i < 10; ++i) zyv::PumpUiEvents();
            zyv::GrabWindowToPng(dlg.GetSafeHwnd(), keep);
        }
        CTreeCtrl* events = &dlg.m_treeEvents;
        EXPECT_EQ(Names(events), (std::vector<std::string>{"Авария", "вход", "Движение"}))
            << "by name without regard to case; item 18 is not offered";
        CWnd& page = dlg.m_pageEvent;
        CString subject, preview;
        page.GetDlgItemText(CDialogEMEMail::IDC_SUBJECT, subject);
        page.GetDlgItemText(CDialogEMEMail::IDC_DEFAULT, preview);
        EXPECT_STREQ(subject.GetString(), "Авария");
        EXPECT_NE(preview.Find("Источник: %DeviceName.%CameraName"), -1);
        // The text is typed for item 21 while index 0 is shown. Moving to index 2, switching the
        // mode twice and coming back has to bring it out again, although nothing has been stored
        // yet.
        page.SetDlgItemText(CDialogEMEMail::IDC_MESSAGE, "Потеря видео у ворот");
        events->SelectItem(Nth(events, 2));
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_MODE_CUSTOM);
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_MODE_DEFAULT);
        events->SelectItem(Nth(events, 0));
        CString kept;
        page.GetDlgItemText(CDialogEMEMail::IDC_MESSAGE, kept);
        EXPECT_STREQ(kept.GetString(), "Потеря видео у ворот") << "kept across selection and modes";
        // The arrow keys move the selection without changing the page.
        events->SetFocus();
        ASSERT_TRUE(zyv::PressKey(events->GetSafeHwnd(), VK_DOWN));
        for (int i = 0; i < 3; ++i) zyv::PumpUiEvents();
        // The highlight has moved from index 0 to index 1, yet the subject below still belongs to
        // index 0. The text typed earlier therefore still goes to item 21 when Apply runs.
        EXPECT_EQ(events->GetSelectedItem(), Nth(events, 1));
        CString still;
        page.GetDlgItemText(CDialogEMEMail::IDC_SUBJECT, still);
        EXPECT_STREQ(still.GetString(), "Авария");
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_APPLY);
        // One row for each of the three offered items and one for each of the ten slots, though
        // text was typed for a single item. Apply also stores the entries that were not touched.
        EXPECT_EQ(Count<CRSEMailMessage>("[UserID] = 1"), 3);
        EXPECT_EQ(Count<CRSEMailUserDefineMessage>("[UserID] = 1"), 10);
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_APPLY);
        // Had the second Apply inserted again, the count would be 6 instead of 3.
        EXPECT_EQ(Count<CRSEMailMessage>("[UserID] = 1"), 3) << "a second Apply updates";
        CTreeCtrl* slots = &dlg.m_treeSlots;
        EXPECT_EQ(Names(slots).back(), "Определение пользователя 10");
        // No slot has been selected by the test, so this text goes to slot 1, which the last query
        // after DoModal confirms.
        dlg.m_pageSlot.SetDlgItemText(CDialogEMEMail::IDC_MESSAGE, "Своё");
        // Enter with no button focused stores as OK does.
        events->SetFocus();
        ASSERT_TRUE(zyv::PressKey(events->GetSafeHwnd(), VK_RETURN));
        // Stops as soon as the dialog is hidden, and after three rounds at the latest, so a key
        // that did nothing fails the next check instead of hanging.
        for (int i = 0; i < 3 && dlg.IsWindowVisible(); ++i) zyv::PumpUiEvents();
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    CDialogEventMessageTool tool;
    EXPECT_EQ(tool.DoModal(), IDOK);
    EXPECT_EQ(Count<CRSEMailMessage>("[EventItemID] = 21 AND [Message] = 'Потеря видео у ворот'"), 1);
    EXPECT_EQ(
        Count<CRSEMailUserDefineMessage>("[UserDefineName] = 'Определение пользователя 1' AND [Message] = 'Своё'"), 1);
}

TEST_P(MessageTexts, OkStaysOpenWhileRowsCannotBeWritten) {
    // Without the table each slot's write fails, while the table for the event items stays usable.
    Run("DROP TABLE [EMailUserDefineMessage]");
    // One box for each of the ten slots: a failed slot does not stop the next one from being
    // tried. An eleventh box would be reported by TearDown.
    for (int i = 0; i < 10; ++i) boxes_->Expect("сообщений email для определенных пользователей", IDOK);
    zyvtest::ModalScript script;
    script.On(CDialogEventMessageTool::IDD, [&](CDialog& dlg) {
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_OK);
        EXPECT_TRUE(dlg.IsWindowVisible());
    });
    CDialogEventMessageTool tool;
    // OK did not end the dialog, so the result is IDCANCEL and not IDOK.
    EXPECT_EQ(tool.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(Count<CRSEMailMessage>("[UserID] = 1"), 3) << "the other rows were still written";
}

// Cancel drops what was typed after the last Apply; of two rows for one
// item the first found is shown and rewritten, the other left as it was.
TEST_P(MessageTexts, CancelKeepsOnlyWhatApplyStoredAndOnlyTheFirstOfTwoRowsIsRewritten) {
    // The insert order matters: "первое" goes in first and is the row the dialog is expected to
    // show and rewrite.
    for (const char* text : {"первое", "второе"}) {
        Insert<CRSEMailMessage>([&](CRSEMailMessage& rs) {
            rs.m_UserID = 1;
            rs.m_EventItemID = 20;
            rs.m_Subject = "Движение";
            rs.m_Message = text;
        });
    }
    zyvtest::ModalScript script;
    script.On(CDialogEventMessageTool::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogEventMessageTool&>(d);
        CTreeCtrl* events = &dlg.m_treeEvents;
        events->SelectItem(Nth(events, 2));
        CString shown;
        dlg.m_pageEvent.GetDlgItemText(CDialogEMEMail::IDC_MESSAGE, shown);
        EXPECT_STREQ(shown.GetString(), "первое");
        dlg.m_pageEvent.SetDlgItemText(CDialogEMEMail::IDC_MESSAGE, "новое");
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_APPLY);
        // Item 21 was already stored by the Apply above, with its text as it stood then. What is
        // typed now exists in the dialog alone and goes away with Cancel.
        events->SelectItem(Nth(events, 0));
        dlg.m_pageEvent.SetDlgItemText(CDialogEMEMail::IDC_MESSAGE, "потеряно");
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_CANCEL);
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    CDialogEventMessageTool tool;
    EXPECT_EQ(tool.DoModal(), IDCANCEL);
    EXPECT_EQ(Count<CRSEMailMessage>("[EventItemID] = 20 AND [Message] = 'новое'"), 1);
    // The second row of item 20 keeps its text, so the update addressed a single row and not all
    // rows of the user and item.
    EXPECT_EQ(Count<CRSEMailMessage>("[EventItemID] = 20 AND [Message] = 'второе'"), 1);
    EXPECT_EQ(Count<CRSEMailMessage>("[EventItemID] = 21"), 1) << "stored by Apply";
    EXPECT_EQ(Count<CRSEMailMessage>("[Message] = 'потеряно'"), 0);
}

// With none of the covered items the event list is empty, without a
// message, and nothing is stored for it.
TEST_P(MessageTexts, WithoutCoveredItemsTheListIsEmptyAndNothingIsStoredForIt) {
    Run("DELETE FROM [EventItem]");
    Run("INSERT INTO [EventItem] ([EventItemID], [Name], [Mode]) VALUES (31, 'Видеособытие', 0)");
    Run("INSERT INTO [EventItem] ([EventItemID], [Name], [Mode]) VALUES (57, 'Тревога', 0)");
    zyvtest::ModalScript script;
    script.On(CDialogEventMessageTool::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogEventMessageTool&>(d);
        // Items 31 and 57 exist in the table but are not offered, so the tree has no root item at
        // all.
        EXPECT_EQ(dlg.m_treeEvents.GetRootItem(), nullptr);
        CString subject;
        dlg.m_pageEvent.GetDlgItemText(CDialogEMEMail::IDC_SUBJECT, subject);
        EXPECT_STREQ(subject.GetString(), "");
        dlg.SendMessage(WM_COMMAND, CDialogEventMessageTool::IDC_OK);
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    CDialogEventMessageTool tool;
    EXPECT_EQ(tool.DoModal(), IDOK);
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(Count<CRSEMailMessage>(), 0);
    // The ten slots do not depend on the event list and are stored by OK even when that list is
    // empty.
    EXPECT_EQ(Count<CRSEMailUserDefineMessage>(), 10);
}

// TEST_P only defines the tests; this line makes them run, once for each engine.
ZYV_BOTH_ENGINES(MessageTexts);

}  // namespace
}  // namespace messagetest
