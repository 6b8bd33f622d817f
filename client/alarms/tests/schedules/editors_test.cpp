// The schedule editors offscreen on SQLite and PostgreSQL: a stroke drawn
// with the mouse (grey while it lasts, pink after), Shift ending it, the
// name checks, a save as one transaction and the manager's rows.
#include "setup_db_fixture.h"

#include <alarms/WorkingHoursEditors.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <zyvtest/Picture.h>
#include <zyvtest/ModalScript.h>


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

namespace {

// Each test starts with one schedule of user 1 and one of user 7. The editors work for user 1, so
// the second row shows whether lookups, lists and deletes keep to their own user.
class ScheduleEditors : public setupdbtest::SetupDbTest {
protected:
    void SetUp() override {
        SetupDbTest::SetUp();
        // The base may have skipped the test or failed, and then there is no database to insert
        // into.
        if (IsSkipped() || HasFatalFailure()) return;
        always_ = AddSchedule(1, "Всегда");
        night_ = AddSchedule(7, "Ночь");
    }
    int AddSchedule(int user, const char* name) {
        return Insert<CRSWorkingHours>([&](CRSWorkingHours& rs) {
            rs.m_UserID = user;
            rs.m_Name = name;
        });
    }
    // Writes a range straight into the table, past the editor. Days are stored from 1 for Sunday,
    // so day 2 is Monday and grid row 1; hour 24 as the end means the whole evening is included.
    void AddRange(int id, int day, int fh, int th) {
        CString sql;
        sql.Format(
            "INSERT INTO [SubWorkingHours] ([WorkingHoursID], [FormDayOfWeek], [FromHour], [FromMinute], "
            "[ToDayOfWeek], [ToHour], [ToMinute]) VALUES (%d, %d, %d, 0, %d, %d, 0)",
            id, day, fh, day, th);
        Run(sql);
    }
    int always_ = 0, night_ = 0;
    // The centre of a cell in the dialog's client coordinates.
    static CPoint CellPoint(CDialogWorkingHoursEditor& dlg, int d, int j) {
        const RECT& r = dlg.m_Grid.Cells[d][j];
        CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Cell rectangles are relative to the grid control, so the point passes through screen
        // coordinates to reach the dialog's own.
        dlg.GetDlgItem(CDialogWorkingHoursEditor::IDC_GRID)->ClientToScreen(&p);
        dlg.ScreenToClient(&p);
        return p;
    }
    static void Mouse(CDialog& dlg, UINT msg, UINT keys, CPoint p) {
        dlg.SendMessage(msg, keys, MAKELPARAM(p.x, p.y));
        // Pumping after each message lets its repaint happen before a colour is read.
        zyv::PumpUiEvents();
    }
    // The colour of a cell's centre on a grab of the dialog.
    DWORD CellColour(CDialogWorkingHoursEditor& dlg, int d, int j) {
        // Several rounds are pumped because handling one event can queue another, and the grab
        // must show the finished drawing.
        for (int i = 0; i < 5; ++i) zyv::PumpUiEvents();
        std::string png = (scratchDir_ / "grid.png").string();
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.GetSafeHwnd(), png.c_str()));
        // When the variable is set, its value is the path of an extra copy; each grab overwrites
        // the one before.
        if (const char* keep = std::getenv("ZYV_KEEP_GRAB")) zyv::GrabWindowToPng(dlg.GetSafeHwnd(), keep);
        const zyvtest::Picture image(png);
        CPoint p = CellPoint(dlg, d, j);
        // The mask drops the top byte, leaving a 24-bit value comparable with the constants below.
        return image.Pixel(p.x, p.y) & 0xFFFFFF;
    }
    void TypeName(CDialog& dlg, const char* name) { dlg.SetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME, name); }

    std::filesystem::path scratchDir_ = zyvtest::NewScratchFolder("grid");
};

// Grey is a cell touched by the running stroke, pink a selected one and white a free one.
constexpr DWORD kGrey = 0xC8C8C8, kPink = 0xFF80C0, kWhite = 0xFFFFFF;

// The grab's colours may differ from the drawn ones by a few steps.
MATCHER_P(NearColour, expected, "") {
    // Each colour channel is compared on its own. Grey's 0xC8 accepts 0xC0 to 0xD0, far from
    // white's 0xFF, so the three colours cannot be mistaken for one another.
    for (int shift : {0, 8, 16})
        if (std::abs(int((arg >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 8) return false;
    return true;
}

TEST_P(ScheduleEditors, MondayDrawnWithTheMouseIsStoredAsOneRange) {
    CDialogWorkingHoursManager manager;
    zyvtest::ModalScript script;
    script.On(CDialogWorkingHoursEditor::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogWorkingHoursEditor&>(d);
        CString caption;
        dlg.GetWindowText(caption);
        EXPECT_STREQ(caption.GetString(), "Добавить расписание");
        EXPECT_THAT(CellColour(dlg, 1, 16), NearColour(kWhite));
        // Monday 08:00 to 09:30: the cells of 08:00, 08:30 and 09:00.
        Mouse(dlg, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(dlg, 1, 16));
        Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, CellPoint(dlg, 1, 17));
        Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, CellPoint(dlg, 1, 16));  // back over a pending cell
        Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, CellPoint(dlg, 1, 18));
        EXPECT_THAT(CellColour(dlg, 1, 17), NearColour(kGrey)) << "pending while the stroke lasts";
        EXPECT_THAT(CellColour(dlg, 1, 19), NearColour(kWhite));
        Mouse(dlg, WM_LBUTTONUP, 0, CellPoint(dlg, 1, 18));
        // The pointer crossed this cell twice in one stroke. Had the second pass inverted it
        // again, it would be white now.
        EXPECT_THAT(CellColour(dlg, 1, 16), NearColour(kPink));
        EXPECT_THAT(CellColour(dlg, 1, 18), NearColour(kPink));
        EXPECT_THAT(CellColour(dlg, 1, 19), NearColour(kWhite));
        // Shift or Ctrl ends a stroke at the next move: only its first cell changes.
        for (UINT key : {MK_SHIFT, MK_CONTROL}) {
            // Each key gets a row of its own, so the second stroke does not meet the cell left
            // selected by the first.
            const int row = key == MK_SHIFT ? 3 : 4;
            Mouse(dlg, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(dlg, row, 0));
            Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON | key, CellPoint(dlg, row, 1));
            // This move has no modifier any more and must not revive the stroke; no button-up is
            // sent, so Stroke at 0 comes from the key alone.
            Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, CellPoint(dlg, row, 2));
            EXPECT_EQ(dlg.m_Grid.Stroke, 0);
            EXPECT_THAT(CellColour(dlg, row, 0), NearColour(kPink));
            EXPECT_THAT(CellColour(dlg, row, 1), NearColour(kWhite));
        }
        // The grid is emptied because a stroke inverts cells: the drag below would otherwise clear
        // Monday's three cells, and rows 3 and 4 would be stored as extra ranges.
        dlg.SendMessage(WM_COMMAND, CDialogWorkingHoursEditor::IDC_SELECT_NONE);
        // A real drag over Monday's three cells.
        CPoint a = CellPoint(dlg, 1, 16), b = CellPoint(dlg, 1, 18);
        // Only the two end points are given here, so the middle cell turning pink shows that the
        // drag covered the way between them.
        ASSERT_TRUE(zyv::DragInWindow(dlg.GetSafeHwnd(), a.x, a.y, b.x, b.y));
        for (int i = 0; i < 5; ++i) zyv::PumpUiEvents();
        EXPECT_THAT(CellColour(dlg, 1, 17), NearColour(kPink));
        TypeName(dlg, "Рабочие часы");
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(dlg.IsWindowVisible());
        // The save leaves one trace line per range, written as day/hour/minute. Three adjoining
        // cells merge into one range, and grid row 1 appears as day 2.
        ASSERT_EQ(dlg.m_vTrace.size(), 1u);
        EXPECT_EQ(dlg.m_vTrace[0], "From 2/8/0 To 2/9/30\n");
    });
    CDialogAddWorkingHours add;
    add.SetOwnerWnd(&manager);
    EXPECT_EQ(add.DoModal(), IDOK);
    ASSERT_EQ(manager.m_vRows.size(), 1u);
    EXPECT_STREQ(manager.m_vRows[0].Name, "Рабочие часы");
    const int id = manager.m_vRows[0].WorkingHoursID;
    // The night schedule was the last one inserted, so a real new key has to be larger than its
    // key.
    ASSERT_GT(id, night_) << "the key the insert wrote";
    CString f;
    f.Format("[WorkingHoursID] = %d", id);
    CRSSubWorkingHours rs(&db_);
    rs.m_strFilter = f;
    ASSERT_TRUE(rs.Open());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_FormDayOfWeek, 2);
    EXPECT_EQ(rs.m_ToDayOfWeek, 2);
    EXPECT_EQ(rs.m_FromHour, 8);
    EXPECT_EQ(rs.m_FromMinute, 0);
    EXPECT_EQ(rs.m_ToHour, 9);
    EXPECT_EQ(rs.m_ToMinute, 30);
    // Stepping past the first row must reach the end, which proves that a single range was stored.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(ScheduleEditors, NamesAreCheckedWithoutRegardToCaseAndKeptOnRefusal) {
    CDialogWorkingHoursManager manager;
    // The boxes are expected in this order: one for the empty name, then one for each spelling of
    // the taken name. Pending at 0 after the dialog shows that all three came up.
    boxes_->Expect("Введите имя расписания.", IDOK)
        .Expect("Данное имя расписания уже используется.", IDOK)
        .Expect("Данное имя расписания уже используется.", IDOK);
    zyvtest::ModalScript script;
    script.On(CDialogWorkingHoursEditor::IDD, [&](CDialog& dlg) {
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible());
        // The second spelling differs only in the case of Cyrillic letters, so a comparison that
        // folds ASCII letters alone would let it through.
        for (const char* taken : {"Всегда", "ВСЕГДА"}) {
            TypeName(dlg, taken);
            dlg.SendMessage(WM_COMMAND, IDOK);
            EXPECT_TRUE(dlg.IsWindowVisible()) << taken;
            CString kept;
            dlg.GetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME, kept);
            EXPECT_STREQ(kept.GetString(), taken) << "the refused text stays";
            EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(CDialogWorkingHoursEditor::IDC_NAME));
        }
        // Typing counts UTF-8 bytes: 130 Cyrillic letters stop at 127 (254 bytes).
        {
            CWnd* edit = dlg.GetDlgItem(CDialogWorkingHoursEditor::IDC_NAME);
            // The refused name is removed first, as its bytes would count towards the limit; the
            // focus is set because the text is typed as keys.
            dlg.SetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME, "");
            edit->SetFocus();
            std::string letters;
            for (int i = 0; i < 130; ++i) letters += "я";
            ASSERT_TRUE(zyv::TypeText(edit->GetSafeHwnd(), letters.c_str()));
            zyv::PumpUiEvents();
            CString typed;
            dlg.GetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME, typed);
            // Unlimited typing would give 260 bytes. The lower bound catches a field that stops
            // much too early.
            EXPECT_LE(typed.GetLength(), 255);
            EXPECT_GE(typed.GetLength(), 250);
        }
        TypeName(dlg, "Ночь");  // only another user's schedule has it
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(dlg.IsWindowVisible());
    });
    CDialogAddWorkingHours add;
    add.SetOwnerWnd(&manager);
    add.DoModal();
    EXPECT_EQ(boxes_->Pending(), 0u);
    // User 1 now has the first schedule and the new one; the schedule of the same name belonging
    // to user 7 is not counted.
    EXPECT_EQ(Count<CRSWorkingHours>("[UserID] = 1"), 2);
    ASSERT_EQ(manager.m_vRows.size(), 1u);

    // A name holding a quote is stored and found again by the edit editor.
    WorkingHoursRecord row = manager.m_vRows[0];
    Run("UPDATE [WorkingHours] SET [Name] = 'O''Neil' WHERE [Name] = 'Ночь' AND [UserID] = 1");
    // The row was renamed directly in the table, so the copy held here gets the same name before
    // it is looked up. The doubled quote in the SQL text stands for one quote in the stored name.
    zyv::Utf8CopyToField(row.Name, "O'Neil");
    CDialogEditWorkingHours edit;
    edit.SetSchedule(&manager, row);
    // SetSchedule fills m_Loaded by itself, so the lookup can be checked without showing the
    // dialog.
    EXPECT_EQ(edit.m_Loaded.WorkingHoursID, row.WorkingHoursID);
    EXPECT_STREQ(edit.m_Loaded.Name, "O'Neil");
}

TEST_P(ScheduleEditors, ChangingReplacesTheRangesAndAFailedSaveChangesNothing) {
    AddRange(always_, 2, 8, 10);
    AddRange(always_, 3, 0, 24);
    CDialogWorkingHoursManager manager;
    // The manager is not shown here, so its list and current row are filled by hand; the edit then
    // has a row to update.
    manager.m_vRows.push_back(WorkingHoursRecord{always_, 1, "Всегда", ""});
    manager.m_nCurrent = 0;
    WorkingHoursRecord row = manager.m_vRows[0];
    {
        // This script lives only for the first edit; the failing one below has a script of its
        // own.
        zyvtest::ModalScript script;
        script.On(CDialogWorkingHoursEditor::IDD, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogWorkingHoursEditor&>(d);
            // 08:00 to 10:00 covers columns 16 to 19, and a range ending at hour 24 reaches column
            // 47, the last of the day.
            EXPECT_THAT(CellColour(dlg, 1, 18), NearColour(kPink)) << "the stored ranges are shown";
            EXPECT_THAT(CellColour(dlg, 2, 47), NearColour(kPink));
            // Clear Tuesday's whole day with one stroke along its row.
            Mouse(dlg, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(dlg, 2, 0));
            // One move per column touches all 48 cells, and since each was set, inverting clears
            // it. Monday's range is then the only one left to save.
            for (int j = 1; j < 48; ++j) Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, CellPoint(dlg, 2, j));
            Mouse(dlg, WM_LBUTTONUP, 0, CellPoint(dlg, 2, 47));
            dlg.SetDlgItemText(CDialogWorkingHoursEditor::IDC_DESCRIPTION, "будни");
            dlg.SendMessage(WM_COMMAND, IDOK);  // its own name may be kept
            EXPECT_FALSE(dlg.IsWindowVisible());
        });
        CDialogEditWorkingHours edit;
        // The schedule has to be set before DoModal, because the handler expects its ranges to be
        // drawn already.
        edit.SetSchedule(&manager, row);
        EXPECT_EQ(edit.DoModal(), IDOK);
    }
    CString mine;
    mine.Format("[WorkingHoursID] = %d", always_);
    EXPECT_EQ(Count<CRSSubWorkingHours>(mine), 1) << "only the new ranges remain";
    EXPECT_STREQ(manager.m_vRows[0].Description, "будни");

    // With the ranges' table gone the save fails: nothing changes, the dialog stays.
    Run("DROP TABLE [SubWorkingHours]");
    // Only the ranges' table is missing, so the schedule's own row could still be updated. That
    // makes the rollback visible: a save without a transaction could leave the new name behind.
    boxes_->Expect("База данных не содержит списка расписаний.", IDOK);
    zyvtest::ModalScript script;
    script.On(CDialogWorkingHoursEditor::IDD, [&](CDialog& dlg) {
        TypeName(dlg, "Новое имя");
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible());
        CString kept;
        dlg.GetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME, kept);
        EXPECT_STREQ(kept.GetString(), "Новое имя");
    });
    CDialogEditWorkingHours edit;
    edit.SetSchedule(&manager, row);
    // The handler leaves the dialog open after the refused OK, so the result must not be IDOK.
    EXPECT_EQ(edit.DoModal(), IDCANCEL);
    // The filter asks for the old name together with the description of the first edit: the
    // earlier save stands and the failed one left no trace.
    EXPECT_EQ(Count<CRSWorkingHours>("[Name] = 'Всегда' AND [Description] = 'будни'"), 1) << "rolled back";
    // The manager's list has to stay in step with the table, so a failed save may not change it
    // either.
    EXPECT_STREQ(manager.m_vRows[0].Name, "Всегда");
}

TEST_P(ScheduleEditors, RemovingAScheduleRemovesItsRanges) {
    AddRange(always_, 2, 8, 10);
    // A range of the other schedule on the same day shows whether the delete goes by schedule key
    // and not by day.
    AddRange(night_, 2, 0, 6);
    EXPECT_TRUE(CDialogWorkingHoursManager::DeleteSchedule(always_, 1, "Всегда"));
    CString mine, other;
    mine.Format("[WorkingHoursID] = %d", always_);
    other.Format("[WorkingHoursID] = %d", night_);
    EXPECT_EQ(Count<CRSWorkingHours>(mine), 0);
    EXPECT_EQ(Count<CRSSubWorkingHours>(mine), 0);
    boxes_->Expect("База данных не содержит списка расписаний.", IDOK);
    // The key and the name are right but the user is not, so the delete must find nothing, report
    // it in the box and leave the ranges alone too.
    EXPECT_FALSE(CDialogWorkingHoursManager::DeleteSchedule(night_, 1, "Ночь")) << "another user's row is not found";
    EXPECT_EQ(Count<CRSWorkingHours>(other), 1);
    EXPECT_EQ(Count<CRSSubWorkingHours>(other), 1) << "nothing of it deleted";
}

// The tests of this suite further down run on both engines as well, because GoogleTest combines
// tests and parameters when it registers them, not where the macro stands.
ZYV_BOTH_ENGINES(ScheduleEditors);

}  // namespace

namespace {

TEST(ScheduleManagerButtons, TheBuiltInScheduleOffersOnlyItsView) {
    ASSERT_TRUE(AfxWinInit());
    // Only the exact spelling counts as the built-in schedule: in lower case it is an ordinary one
    // with all buttons on. This differs from the duplicate check on names, which ignores case.
    struct Case {
        const char* name;  // null: no current row
        bool edit, remove, properties;
    } cases[] = {{nullptr, false, false, false},
                 {"Всегда", false, false, true},
                 {"всегда", true, true, true},
                 {"Ночь", true, true, true}};
    for (const Case& c : cases) {
        WorkingHoursRecord r{};
        if (c.name) zyv::Utf8CopyToField(r.Name, c.name);
        // A null record stands for no current row and must turn all three buttons off.
        auto b = CDialogWorkingHoursManager::ButtonsFor(c.name ? &r : nullptr);
        EXPECT_EQ(b.edit, c.edit) << (c.name ? c.name : "none");
        EXPECT_EQ(b.remove, c.remove) << (c.name ? c.name : "none");
        EXPECT_EQ(b.properties, c.properties) << (c.name ? c.name : "none");
    }
}

TEST_P(ScheduleEditors, TheManagerListsTheUsersSchedulesAndRemovesWithTheirRanges) {
    const int later = AddSchedule(1, "Вечер");
    AddRange(later, 2, 18, 22);
    zyvtest::ModalScript script;
    script.On(CDialogWorkingHoursManager::IDD, [&](CDialog& d) {
        auto& m = static_cast<CDialogWorkingHoursManager&>(d);
        ASSERT_EQ(m.m_vRows.size(), 2u) << "another user's schedule is not listed";
        EXPECT_EQ(m.m_vRows[0].WorkingHoursID, always_);
        // By name this schedule would come first, so the expected order is that of insertion and
        // not the alphabet.
        EXPECT_EQ(m.m_vRows[1].WorkingHoursID, later);
        // No row has been clicked yet, so there is nothing to edit.
        EXPECT_FALSE(m.GetDlgItem(CDialogWorkingHoursManager::IDC_EDIT)->IsWindowEnabled());
        int row = 1;
        // The list passes the address of the row number. SendMessage returns only after the
        // handler has run, so a local variable lives long enough.
        m.SendMessage(WM_QUICKLIST_CLICK, CDialogWorkingHoursManager::IDC_LIST, reinterpret_cast<LPARAM>(&row));
        EXPECT_TRUE(m.GetDlgItem(CDialogWorkingHoursManager::IDC_REMOVE)->IsWindowEnabled());
        // The answer has to be registered before the command, since the question comes up while
        // SendMessage is still running. IDOK lets the removal go on.
        boxes_->Expect("Вы уверены, что хотите удалить расписание под именем Вечер? ", IDOK);
        m.SendMessage(WM_COMMAND, CDialogWorkingHoursManager::IDC_REMOVE);
        EXPECT_EQ(m.m_vRows.size(), 1u);
        EXPECT_EQ(m.m_nCurrent, -1) << "the last row removed clears the current row";
        EXPECT_FALSE(m.GetDlgItem(CDialogWorkingHoursManager::IDC_REMOVE)->IsWindowEnabled());
        m.SendMessage(WM_COMMAND, IDOK);
    });
    CDialogWorkingHoursManager manager;
    manager.DoModal();
    CString f;
    f.Format("[WorkingHoursID] = %d", later);
    EXPECT_EQ(Count<CRSWorkingHours>(f), 0);
    EXPECT_EQ(Count<CRSSubWorkingHours>(f), 0) << "its ranges went with it";
}

}  // namespace

namespace {

TEST_P(ScheduleEditors, ThePropertiesViewShowsTheStoredGridReadOnly) {
    AddRange(always_, 2, 8, 10);
    zyvtest::ModalScript script;
    // The properties view opens from inside this handler, so its own handler, registered next,
    // runs nested in it. Both must be in place before the manager's DoModal.
    script.On(CDialogWorkingHoursManager::IDD, [&](CDialog& m) {
        int row = 0;
        m.SendMessage(WM_QUICKLIST_CLICK, CDialogWorkingHoursManager::IDC_LIST, reinterpret_cast<LPARAM>(&row));
        EXPECT_TRUE(m.GetDlgItem(CDialogWorkingHoursManager::IDC_PROPERTIES)->IsWindowEnabled());
        EXPECT_FALSE(m.GetDlgItem(CDialogWorkingHoursManager::IDC_EDIT)->IsWindowEnabled()) << "the built-in one";
        m.SendMessage(WM_COMMAND, CDialogWorkingHoursManager::IDC_PROPERTIES);
    });
    script.On(CDialogWorkingHoursProperty::IDD, [&](CDialog& d) {
        auto& view = static_cast<CDialogWorkingHoursProperty&>(d);
        CString name;
        view.GetDlgItemText(1078, name);
        EXPECT_STREQ(name.GetString(), "Всегда");
        // The grid can be read from the grab only while its page is showing, so the page is
        // switched and drawn first.
        view.m_nPage = 2;
        view.ShowPage(2);
        for (int i = 0; i < 5; ++i) zyv::PumpUiEvents();
        std::string png = (scratchDir_ / "view.png").string();
        ASSERT_TRUE(zyv::GrabWindowToPng(view.GetSafeHwnd(), png.c_str()));
        if (const char* keep = std::getenv("ZYV_KEEP_GRAB")) zyv::GrabWindowToPng(view.GetSafeHwnd(), keep);
        const zyvtest::Picture image(png);
        // CellPoint takes an editor, so the same conversion is repeated for this view; the colours
        // come from the one grab above.
        auto at = [&](int dd, int j) {
            const RECT& r = view.m_Grid.Cells[dd][j];
            CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            view.GetDlgItem(CDialogWorkingHoursEditor::IDC_GRID)->ClientToScreen(&p);
            view.ScreenToClient(&p);
            return image.Pixel(p.x, p.y) & 0xFFFFFF;
        };
        EXPECT_THAT(at(1, 17), NearColour(kPink));
        // Column 20 starts at 10:00, the exclusive end of the stored range, and must stay free.
        EXPECT_THAT(at(1, 20), NearColour(kWhite));
        d.SendMessage(WM_COMMAND, IDOK);
    });
    CDialogWorkingHoursManager manager;
    manager.DoModal();
}

}  // namespace

namespace {

TEST_P(ScheduleEditors, AFailedAddLeavesNoRowsBehind) {
    // The table goes before the dialog opens, so the schedule row can be written but its ranges
    // cannot.
    Run("DROP TABLE [SubWorkingHours]");
    boxes_->Expect("База данных не содержит списка расписаний.", IDOK);
    CDialogWorkingHoursManager manager;
    zyvtest::ModalScript script;
    script.On(CDialogWorkingHoursEditor::IDD, [&](CDialog& dlg) {
        // A full week gives ranges to write, so the save has to reach the missing table.
        dlg.SendMessage(WM_COMMAND, CDialogWorkingHoursEditor::IDC_SELECT_ALL);
        TypeName(dlg, "Неделя");
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(dlg.IsWindowVisible()) << "the dialog stays with what was typed";
    });
    CDialogAddWorkingHours add;
    add.SetOwnerWnd(&manager);
    EXPECT_EQ(add.DoModal(), IDCANCEL);
    EXPECT_EQ(Count<CRSWorkingHours>("[Name] = 'Неделя'"), 0) << "no schedule row without its ranges";
    // The owner hears of a new schedule only when the save has succeeded.
    EXPECT_TRUE(manager.m_vRows.empty());
}

}  // namespace
