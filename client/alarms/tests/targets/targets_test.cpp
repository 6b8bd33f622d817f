// E-mail targets and FTP servers on SQLite and PostgreSQL: the add and edit
// dialogs' checks, the first target becoming the default, keys from the
// insert, the owner kept by an edit, Default within the owner's rows, other
// users' rows refused outside group 1, the FTP password sealed at rest.
#include "setup_db_fixture.h"

#include <alarms/TargetDialogs.h>
#include <alarms/WorkingHoursEditors.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <zyvtest/ModalScript.h>
#include <mfc/commctrl.h>
#include <mfc/menu.h>

#include <gtest/gtest.h>

namespace {

// Checks the port text rule by itself, then works the target dialogs and their managers through
// scripted handlers. Rows come from Insert and a manager's load, or from an add dialog whose owner
// is a manager; the tests then compare the controls, the manager's m_vRows and the stored row,
// which have to agree. Edit, remove and default act on m_nCurrent, so it is set first. Expected
// boxes are queued in boxes_ and handlers in a ModalScript before the call that opens a dialog,
// because DoModal and EditCurrent run the handler before they return.
TEST(FtpPortText, AcceptsDecimalPortsOnly) {
    // A refusal of 0 means the text is accepted and port is compared; otherwise port is ignored.
    // Empty text has its own code, 170, while other bad text gives 162. "021" is read as decimal
    // 21, not as octal 17, and a leading space is refused.
    struct Case {
        const char* text;
        UINT refusal;
        int port;
    } cases[] = {{"21", 0, 21},  {"0", 0, 0},    {"65535", 0, 65535}, {"021", 0, 21}, {"65536", 162, 0},
                 {"-1", 162, 0}, {"2a", 162, 0}, {" 21", 162, 0},     {"", 170, 0},   {"99999999999", 162, 0}};
    for (const Case& c : cases) {
        // No accepted case expects -7, so a call that accepts the text without writing the port
        // fails the comparison.
        int port = -7;
        EXPECT_EQ(CheckFtpPortText(c.text, port), c.refusal) << c.text;
        if (!c.refusal) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

class TargetDialogs : public setupdbtest::SetupDbTest {
protected:
    void SetUp() override {
        SetupDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
    }
    // Returns the key of the new row. The two addresses are filler; the tests look at the owner,
    // the name and the default flag.
    int AddEMailRow(int user, const char* name, bool isDefault) {
        return Insert<CRSEMail>([&](CRSEMail& rs) {
            rs.m_UserID = user;
            rs.m_Name = name;
            rs.m_Default = isDefault;
            rs.m_FromAddress = "a@b";
            rs.m_ToAddress = "c@d";
        });
    }
    // (UserID, Default) of an EMail row.
    std::pair<int, bool> EMailRow(int id) {
        CRSEMail rs(&db_);
        rs.m_strFilter.Format("[EMailID] = %d", id);
        EXPECT_TRUE(rs.Open());
        // A missing row gives an owner of -1, which the tests use to show that a row was deleted.
        if (rs.IsEOF()) return {-1, false};
        return {rs.m_UserID, rs.m_Default != FALSE};
    }
    // Sends a mouse click just inside the control's corner and pumps events so that its handler
    // has run on return. A failed ASSERT here leaves this helper only; the calling test goes on.
    static void Click(CDialog& d, UINT id) {
        ASSERT_TRUE(zyv::ClickWindow(d.GetDlgItem(id)->GetSafeHwnd(), 4, 4));
        zyv::PumpUiEvents();
    }
    static void Fill(CDialog& d, std::initializer_list<std::pair<UINT, const char*>> fields) {
        for (auto [id, text] : fields) d.SetDlgItemText(id, text);
    }
    static CString Text(CDialog& d, UINT id) {
        CString s;
        d.GetDlgItemText(id, s);
        return s;
    }
};

TEST_P(TargetDialogs, AddedEMailTargetsTakeTheirInsertKeyAndTheFirstIsTheDefault) {
    // The manager is not opened here. It serves as the owner of the add dialogs and collects their
    // rows in m_vRows.
    CDialogEMailManager manager;
    // The boxes belong to different rounds of the loop: the first target is tried without a
    // sender, the second with a name already taken.
    boxes_->Expect("Введите адрес e-mail(отправитель).", IDOK).Expect("Данный e-mail уже используется.", IDOK);
    for (const char* name : {"Охрана", "Дежурный"}) {
        zyvtest::ModalScript script;
        script.On(CDialogAddEMail::IDD, [&](CDialog& d) {
            Fill(d, {{CDialogAddEMail::IDC_NAME, name}, {CDialogAddEMail::IDC_TO, "ops@example.org"}});
            if (std::string(name) == "Охрана") {
                // The sender is still empty, so OK is refused, the focus moves to that field and
                // the recipient stays as typed.
                d.SendMessage(WM_COMMAND, IDOK);
                EXPECT_TRUE(d.IsWindowVisible());
                EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(CDialogAddEMail::IDC_FROM));
                EXPECT_STREQ(Text(d, CDialogAddEMail::IDC_TO).GetString(), "ops@example.org") << "typed text kept";
            } else {
                // Another case of a taken Cyrillic name is the same name.
                Fill(d, {{CDialogAddEMail::IDC_NAME, "ОХРАНА"}, {CDialogAddEMail::IDC_FROM, "nvr@example.org"}});
                // ОХРАНА differs from the stored Охрана in case alone. The comparison has to fold
                // Cyrillic letters, not just ASCII ones, to refuse it.
                d.SendMessage(WM_COMMAND, IDOK);
                EXPECT_TRUE(d.IsWindowVisible());
                Fill(d, {{CDialogAddEMail::IDC_NAME, name}});
            }
            // Both branches meet here with one fault corrected: the first target gets its sender,
            // the second already has its own name back.
            Fill(d, {{CDialogAddEMail::IDC_FROM, "nvr@example.org"}});
            d.SendMessage(WM_COMMAND, IDOK);
            EXPECT_FALSE(d.IsWindowVisible());
        });
        CDialogAddEMail add;
        add.SetOwner(&manager);
        add.DoModal();
    }
    EXPECT_EQ(boxes_->Pending(), 0u);
    ASSERT_EQ(manager.m_vRows.size(), 2u);
    EXPECT_EQ(manager.m_vRows[0].Default, 1);
    EXPECT_EQ(manager.m_vRows[1].Default, 0);
    EXPECT_NE(manager.m_vRows[0].EMailID, manager.m_vRows[1].EMailID);
    // Looking each row up by the key held in memory proves that the key is the one in the table; a
    // wrong key would give an owner of -1.
    for (const tagEMailInfo& r : manager.m_vRows) EXPECT_EQ(EMailRow(r.EMailID).first, 1) << r.Name;
    EXPECT_TRUE(EMailRow(manager.m_vRows[0].EMailID).second);
}

TEST_P(TargetDialogs, EditKeepsTheOwnerAndDefaultStaysWithinTheOwnersRows) {
    // Two owners with a default each, plus a second row for user 7. The rows load in this order,
    // so the indexes 0, 1 and 2 below stand for mine, theirs and theirsToo.
    const int mine = AddEMailRow(1, "Мой", true);
    const int theirs = AddEMailRow(7, "Их", true);
    const int theirsToo = AddEMailRow(7, "Их второй", false);
    CDialogEMailManager manager;
    manager.LoadAccounts();
    ASSERT_EQ(manager.m_vRows.size(), 3u);
    manager.m_nCurrent = 1;
    zyvtest::ModalScript script;
    script.On(CDialogAddEMail::IDD, [&](CDialog& d) {
        EXPECT_STREQ(Text(d, CDialogAddEMail::IDC_NAME).GetString(), "Их");
        Fill(d, {{CDialogAddEMail::IDC_DESCRIPTION, "изменён"}});
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(d.IsWindowVisible());
    });
    manager.EditCurrent();
    // User 1 is logged in and edits a row of user 7. Saving must not replace the owner with the
    // user who made the edit.
    EXPECT_EQ(EMailRow(theirs).first, 7) << "the edited row keeps its owner";
    EXPECT_EQ(manager.m_vRows[1].UserID, 7);
    EXPECT_STREQ(manager.m_vRows[1].Description, "изменён");

    manager.m_nCurrent = 2;
    // Moves the default from theirs to theirsToo. The flag is cleared among user 7's rows only, so
    // user 1's default is still set afterwards.
    ASSERT_TRUE(manager.MakeCurrentDefault());
    EXPECT_TRUE(EMailRow(theirsToo).second);
    EXPECT_FALSE(EMailRow(theirs).second) << "the owner's old default is cleared";
    EXPECT_TRUE(EMailRow(mine).second) << "the editor's own default stays";

    // Outside group 1 another user's row is refused; nothing changes.
    _UserInfo.UserGroupID = 2;
    // One refusal for each of the three calls below: edit, remove and default. All of them act on
    // index 1, which belongs to user 7 while user 1 is logged in.
    boxes_->Expect("ID пользователя неверный.", IDOK)
        .Expect("ID пользователя неверный.", IDOK)
        .Expect("ID пользователя неверный.", IDOK);
    manager.m_nCurrent = 1;
    manager.EditCurrent();
    EXPECT_FALSE(manager.RemoveCurrent());
    EXPECT_FALSE(manager.MakeCurrentDefault());
    EXPECT_EQ(boxes_->Pending(), 0u);
    // This row lost its default above, so a flag found set here would mean the refused call had
    // still written it.
    EXPECT_FALSE(EMailRow(theirs).second);
    EXPECT_EQ(manager.m_vRows.size(), 3u);

    // The user's own default row cannot be removed; another can, after the question.
    _UserInfo.UserGroupID = 1;
    // The first box ends the attempt on index 0 without a question. The second is the question for
    // index 1, and its scripted answer IDOK lets the removal go on.
    boxes_->Expect("Данный e-mail является заводской настройкой.", IDOK)
        .Expect("Вы уверены, что хотите удалить e-mail под именем Их? ", IDOK);
    manager.m_nCurrent = 0;
    EXPECT_FALSE(manager.RemoveCurrent());
    manager.m_nCurrent = 1;
    EXPECT_TRUE(manager.RemoveCurrent());
    EXPECT_EQ(EMailRow(theirs).first, -1);
    EXPECT_EQ(manager.m_vRows.size(), 2u);
}

TEST_P(TargetDialogs, FtpPasswordsAreSealedAndAFailedSaveKeepsTheDialogOpen) {
    CDialogFtpManager manager;
    boxes_->Expect("Введите номер порта(0 ~ 65535).", IDOK);
    zyvtest::ModalScript script;
    script.On(CDialogAddFtp::IDD, [&](CDialog& d) {
        // The port is the one wrong field, so the refusal can only come from it. The quote in the
        // password has to survive both the write and the later comparison.
        Fill(d, {{CDialogAddFtp::IDC_NAME, "Архив"},
                 {CDialogAddFtp::IDC_ADDRESS, "127.0.0.1"},
                 {CDialogAddFtp::IDC_PORT, "2a"},
                 {CDialogAddFtp::IDC_USER, "oper"},
                 {CDialogAddFtp::IDC_PASSWORD, "s3cr'et"}});
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_PORT).GetString(), "2a") << "the port text is left as typed";
        // The leading zero is accepted and the value is kept as a number: row.PortNumber is 21,
        // and the edit dialog further down shows "21".
        Fill(d, {{CDialogAddFtp::IDC_PORT, "021"}});
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(d.IsWindowVisible());
    });
    CDialogAddFtp add;
    add.SetOwner(&manager);
    add.DoModal();
    ASSERT_EQ(manager.m_vRows.size(), 1u);
    // A copy, so it still holds the server's values when the edit dialog is opened after the table
    // has been emptied.
    const tagFtpInfo row = manager.m_vRows[0];
    // The same name in other letter case is taken.
    boxes_->Expect("Данное имя FTP уже используется.", IDOK);
    // The same script takes a further handler for the next opening; the first one has served the
    // dialog that was just closed.
    script.On(CDialogAddFtp::IDD, [&](CDialog& d) {
        Fill(d, {{CDialogAddFtp::IDC_NAME, "АРХИВ"}});
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(CDialogAddFtp::IDC_NAME));
    });
    CDialogAddFtp taken;
    taken.SetOwner(&manager);
    taken.DoModal();
    EXPECT_EQ(manager.m_vRows.size(), 1u);
    EXPECT_EQ(row.PortNumber, 21);
    EXPECT_EQ(row.Default, 1);
    CRSFtp rs(&db_);
    rs.m_strFilter.Format("[FtpID] = %d", row.FtpID);
    ASSERT_TRUE(rs.Open());
    ASSERT_FALSE(rs.IsEOF());
    // Three checks on the stored text: it has the sealed form, no readable part of the password is
    // in it, and opening it gives back exactly what was typed.
    EXPECT_TRUE(clientdb::IsSealedCredential(rs.m_Password.GetString())) << "sealed at rest";
    EXPECT_EQ(rs.m_Password.Find("s3cr"), -1);
    EXPECT_EQ(clientdb::OpenCredential(rs.m_Password.GetString()), "s3cr'et");
    rs.Close();

    // The row gone meanwhile: the edit shows 311 and stays open with the typed values.
    Run("DELETE FROM [Ftp]");
    boxes_->Expect("База данных не содержит FTP.", IDOK);
    zyvtest::ModalScript again;
    again.On(CDialogAddFtp::IDD, [&](CDialog& d) {
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_PORT).GetString(), "21");
        // Ticking the box replaces the user name and empties the password, so the login typed
        // before is not carried along.
        Click(d, CDialogAddFtp::IDC_ANONYMOUS);
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_USER).GetString(), "Anonymous");
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_PASSWORD).GetString(), "");
        Fill(d, {{CDialogAddFtp::IDC_DESCRIPTION, "новое"}});
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_DESCRIPTION).GetString(), "новое");
    });
    CDialogEditFtp edit;
    manager.m_nCurrent = 0;
    edit.SetServer(&manager, row);
    EXPECT_EQ(edit.DoModal(), IDCANCEL);
    // The new description was typed but the save failed, so the copy in m_vRows must not have been
    // changed ahead of the table.
    EXPECT_STREQ(manager.m_vRows[0].Description, "") << "the manager's row is left as it was";
}

ZYV_BOTH_ENGINES(TargetDialogs);

}  // namespace

namespace targetviews {
namespace {

// Adds nothing to its base; it gives the tests below a suite of their own that still has the
// base's helpers and database set-up.
class TargetViews : public TargetDialogs {};

TEST_P(TargetViews, TheFtpViewMasksAStoredPasswordWithAFixedMask) {
    // Passwords of six characters and of one show the same eight asterisks, so the mask does not
    // give away the length. An empty password shows nothing.
    struct Case {
        const char* password;
        const char* shown;
    } cases[] = {{"abcdef", "********"}, {"x", "********"}, {"", ""}};
    CDialogFtpManager manager;
    for (const Case& c : cases) {
        tagFtpInfo r{};
        r.FtpID = 1;
        zyv::Utf8CopyToField(r.Name, "Архив");
        // Above 32767 on purpose: held in a signed 16-bit field, 40000 would come out as 40000 -
        // 65536 = -25536.
        r.PortNumber = 40000;
        // An empty password is stored empty and not sealed, which lets the view tell "no password"
        // from a stored one.
        zyv::Utf8CopyToField(r.Password, c.password[0] ? clientdb::SealCredential(c.password).c_str() : "");
        // The row exists in memory only. The view gets it from its owner's current row, so nothing
        // has to be inserted into the table.
        manager.m_vRows = {r};
        manager.m_nCurrent = 0;
        zyvtest::ModalScript script;
        script.On(CDialogFtpProperty::IDD, [&](CDialog& d) {
            CString shown, port;
            d.GetDlgItemText(CDialogFtpProperty::IDC_PASSWORD_TEXT, shown);
            d.GetDlgItemText(1352, port);
            EXPECT_STREQ(shown.GetString(), c.shown) << c.password;
            EXPECT_STREQ(port.GetString(), "40000");
        });
        CDialogFtpProperty view;
        view.SetOwner(&manager);
        view.DoModal();
    }
}

// This also covers the TargetViews tests further down, because gtest combines tests and parameters
// at start-up, not at this line. The later blocks need no instantiation of their own.
ZYV_BOTH_ENGINES(TargetViews);

}  // namespace
}  // namespace targetviews

namespace targetviews {
namespace {

// A long password's sealed form is wider than the record's field: the edit
// dialog opens the row's own stored form, so saving it again keeps it.
TEST_P(TargetViews, ALongPasswordSurvivesAnEdit) {
    const std::string longPassword(200, 'p');
    const int id = Insert<CRSFtp>([&](CRSFtp& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Длинный";
        rs.m_NetworkAddress = "127.0.0.1";
        rs.m_UserName = "up";
        rs.m_PortNumber = 21;
        rs.m_Password = clientdb::SealCredential(longPassword).c_str();
    });
    CDialogFtpManager manager;
    manager.LoadServers();
    ASSERT_EQ(manager.m_vRows.size(), 1u);
    manager.m_nCurrent = 0;
    zyvtest::ModalScript script;
    script.On(CDialogAddFtp::IDD, [&](CDialog& d) {
        CString shown;
        d.GetDlgItemText(CDialogAddFtp::IDC_PASSWORD, shown);
        // All 200 characters have to be back in the control. A form cut to the record's field
        // could not give them, and the untouched OK below would then store a damaged password.
        EXPECT_EQ(std::string(shown.GetString()), longPassword);
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(d.IsWindowVisible());
    });
    manager.EditCurrent();
    CRSFtp rs(&db_);
    rs.m_strFilter.Format("[FtpID] = %d", id);
    ASSERT_TRUE(rs.Open());
    EXPECT_EQ(clientdb::OpenCredential(rs.m_Password.GetString()), longPassword);
}

}  // namespace
}  // namespace targetviews

namespace targetviews {
namespace {

// Stands in for the user's pick in a popup menu: the value that chosen points to is returned as
// the selected command. The pointed-to value must live as long as the hook is set.
UINT ChooseDefault(void* chosen, const zyv::PopupRequest&) { return *static_cast<UINT*>(chosen); }

TEST_P(TargetViews, TheRowMenuMakesARowItsOwnersDefault) {
    const int first = Insert<CRSEMail>([](CRSEMail& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Первый";
        rs.m_Default = TRUE;
    });
    const int second = Insert<CRSEMail>([](CRSEMail& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Второй";
    });
    UINT command = 32950;
    void* previous = nullptr;
    // Keeps the former hook and its argument so that both can be put back.
    zyv::PopupMenuHook old = zyv::SetPopupMenuHook(&ChooseDefault, &command, &previous);
    zyvtest::ModalScript script;
    script.On(CDialogEMailManager::IDD, [&](CDialog& d) {
        auto& m = static_cast<CDialogEMailManager&>(d);
        ASSERT_EQ(m.m_vRows.size(), 2u);
        // A right click on the second row, built by hand and sent to the dialog as the list's own
        // notification. The row index comes from iItem, so no mouse position is needed.
        NMITEMACTIVATE nm{};
        nm.hdr.hwndFrom = m.m_list.GetSafeHwnd();
        nm.hdr.idFrom = CDialogEMailManager::IDC_LIST;
        nm.hdr.code = NM_RCLICK;
        nm.iItem = 1;
        m.SendMessage(WM_NOTIFY, CDialogEMailManager::IDC_LIST, reinterpret_cast<LPARAM>(&nm));
        // Gives a command that the menu may have posted, rather than sent, the time to arrive
        // before the rows are checked.
        for (int i = 0; i < 5; ++i) zyv::PumpUiEvents();
        EXPECT_EQ(m.m_nCurrent, 1);
        EXPECT_EQ(m.m_vRows[1].Default, 1);
        EXPECT_EQ(m.m_vRows[0].Default, 0);
    });
    CDialogEMailManager manager;
    manager.DoModal();
    // Needed before the test ends: the hook's argument points to the local variable command, which
    // is gone after the return.
    zyv::SetPopupMenuHook(old, previous);
    CString f;
    // The same change is checked in the table: the new default is set and the old one is cleared,
    // so the owner does not end up with two.
    f.Format("[EMailID] = %d AND [Default] = TRUE", second);
    EXPECT_EQ(Count<CRSEMail>(f), 1);
    f.Format("[EMailID] = %d AND [Default] = TRUE", first);
    EXPECT_EQ(Count<CRSEMail>(f), 0);
}

}  // namespace
}  // namespace targetviews

namespace targetviews {
namespace {

// A manager's column widths, stored in its list table when it closes, are
// found again at the next opening.
template <class Manager>
void ExpectWidthsKept(int width) {
    // Two handlers for one IDD serve two openings in turn: the first sets the widths, the second
    // reads them.
    zyvtest::ModalScript script;
    script.On(Manager::IDD, [&](CDialog& d) {
        auto& m = static_cast<Manager&>(d);
        m.m_list.SetColumnWidth(0, width);
        // The second column gets another width, for example 131 and 138, so that swapped columns
        // or one value used for both would be noticed.
        m.m_list.SetColumnWidth(1, width + 7);
    });
    script.On(Manager::IDD, [&](CDialog& d) {
        auto& m = static_cast<Manager&>(d);
        EXPECT_EQ(m.m_list.GetColumnWidth(0), width) << Manager::IDD;
        EXPECT_EQ(m.m_list.GetColumnWidth(1), width + 7) << Manager::IDD;
    });
    for (int i = 0; i < 2; ++i) {
        // A new object for each opening, so the widths cannot come from a member left over from
        // the first one.
        Manager m;
        m.DoModal();
    }
}

TEST_P(TargetViews, ColumnWidthsAreFoundAgainAndARowGoneMeanwhileOpensNothing) {
    ExpectWidthsKept<CDialogEMailManager>(131);
    ExpectWidthsKept<CDialogFtpManager>(142);
    ExpectWidthsKept<CDialogWorkingHoursManager>(153);

    // Rows deleted after the lists were loaded: Edit, Properties and Remove
    // say so and open nothing (no dialog is scripted).
    AddEMailRow(1, "Охрана", true);
    const int gone = AddEMailRow(1, "Склад", false);
    Insert<CRSFtp>([](CRSFtp& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Архив";
        rs.m_NetworkAddress = "127.0.0.1";
        rs.m_PortNumber = 21;
    });
    Insert<CRSWorkingHours>([](CRSWorkingHours& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Ночь";
    });
    // One line per manager. The row is the index of the entry that the DELETE below removes: 1 for
    // e-mail, where Охрана at index 0 is kept for the last part of the test, and 0 for the other
    // two, which hold a single row.
    struct Case {
        UINT idd;
        const char* said;
        UINT edit, properties, remove;
        int row;
        const char* table;
    } cases[] = {
        {CDialogEMailManager::IDD, "База данных не содержит e-mail.", CDialogEMailManager::IDC_EDIT,
         CDialogEMailManager::IDC_PROPERTIES, CDialogEMailManager::IDC_REMOVE, 1, "EMail"},
        {CDialogFtpManager::IDD, "База данных не содержит FTP.", CDialogFtpManager::IDC_EDIT,
         CDialogFtpManager::IDC_PROPERTIES, CDialogFtpManager::IDC_REMOVE, 0, "Ftp"},
        {CDialogWorkingHoursManager::IDD, "База данных не содержит списка расписаний.",
         CDialogWorkingHoursManager::IDC_EDIT, CDialogWorkingHoursManager::IDC_PROPERTIES,
         CDialogWorkingHoursManager::IDC_REMOVE, 0, "WorkingHours"},
    };
    for (const Case& c : cases) {
        // One box each for Edit, Properties and Remove. Remove has to find the row missing before
        // it asks its question, or a box that is not in the script would appear.
        for (int i = 0; i < 3; ++i) boxes_->Expect(c.said, IDOK);
        zyvtest::ModalScript script;
        script.On(c.idd, [&](CDialog& d) {
            // The casts rely on the IDD naming the dialog's real type. The working hours manager
            // is reached through its own class, the other two through CDialogTargetManager.
            if (c.idd == CDialogWorkingHoursManager::IDD) {
                static_cast<CDialogWorkingHoursManager&>(d).m_nCurrent = c.row;
            } else {
                static_cast<CDialogTargetManager&>(d).m_nCurrent = c.row;
            }
            CString sql;
            // Runs while the dialog is open, so its list still shows the rows that have just left
            // the table.
            sql.Format("DELETE FROM [%s] WHERE [UserID] = 1 AND [Name] <> 'Охрана'", c.table);
            Run(sql);
            for (UINT id : {c.edit, c.properties, c.remove}) d.SendMessage(WM_COMMAND, id);
        });
        if (c.idd == CDialogEMailManager::IDD) {
            CDialogEMailManager m;
            m.DoModal();
        } else if (c.idd == CDialogFtpManager::IDD) {
            CDialogFtpManager m;
            m.DoModal();
        } else {
            CDialogWorkingHoursManager m;
            m.DoModal();
        }
        // Checked in each round, so that a box left over from one manager is not used up by the
        // next.
        EXPECT_EQ(boxes_->Pending(), 0u) << c.table;
    }
    EXPECT_EQ(EMailRow(gone).first, -1);

    // Default for an owner who has no default row: 332, and nothing changes.
    Run("UPDATE [EMail] SET [Default] = FALSE");
    CDialogEMailManager manager;
    manager.LoadAccounts();
    ASSERT_EQ(manager.m_vRows.size(), 1u);
    manager.m_nCurrent = 0;
    boxes_->Expect("База данных не содержит email по умолчанию.", IDOK);
    // The one remaining row is selected, but its owner has no default to take over from. The call
    // returns false and must leave the flag unset in the table as well as in m_vRows.
    EXPECT_FALSE(manager.MakeCurrentDefault());
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(Count<CRSEMail>("[Default] = TRUE"), 0);
    EXPECT_EQ(manager.m_vRows[0].Default, 0);
}

}  // namespace
}  // namespace targetviews

namespace targetviews {
namespace {

// An edited server keeps its high port; the settings this dialog does not
// show are reset; Anonymous fills the login and clearing it empties it again.
TEST_P(TargetViews, AnEditedServerKeepsItsPortAndResetsWhatTheDialogDoesNotShow) {
    // The values are chosen to differ from their reset state: a path, two flags set and a timeout
    // of 30. A field that was merely left alone would therefore show up at the end.
    const int id = Insert<CRSFtp>([](CRSFtp& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Архив";
        rs.m_NetworkAddress = "127.0.0.1";
        rs.m_PortNumber = 40000;
        rs.m_UserName = "up";
        rs.m_Password = clientdb::SealCredential("pw").c_str();
        rs.m_DownloadPath = "/down";
        rs.m_PassiveMode = TRUE;
        rs.m_TemporaryFile = TRUE;
        rs.m_Timeout = 30;
    });
    CDialogFtpManager manager;
    manager.LoadServers();
    ASSERT_EQ(manager.m_vRows.size(), 1u);
    manager.m_nCurrent = 0;
    zyvtest::ModalScript script;
    script.On(CDialogAddFtp::IDD, [&](CDialog& d) {
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_PORT).GetString(), "40000");
        Click(d, CDialogAddFtp::IDC_ANONYMOUS);
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_USER).GetString(), "Anonymous");
        // The second click clears the box again. The former login "up" does not come back; both
        // fields are empty, and a new login is typed below.
        Click(d, CDialogAddFtp::IDC_ANONYMOUS);
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_USER).GetString(), "");
        EXPECT_STREQ(Text(d, CDialogAddFtp::IDC_PASSWORD).GetString(), "");
        Fill(d, {{CDialogAddFtp::IDC_USER, "up2"}, {CDialogAddFtp::IDC_PASSWORD, "pw2"}});
        d.SendMessage(WM_COMMAND, IDOK);
        EXPECT_FALSE(d.IsWindowVisible());
    });
    manager.EditCurrent();
    CRSFtp rs(&db_);
    rs.m_strFilter.Format("[FtpID] = %d", id);
    ASSERT_TRUE(rs.Open());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_PortNumber, 40000);
    EXPECT_STREQ(rs.m_UserName.GetString(), "up2");
    EXPECT_EQ(clientdb::OpenCredential(rs.m_Password.GetString()), "pw2");
    // The path, both flags and the timeout are not among the dialog's fields, so saving writes
    // them back as empty, false and 0 instead of keeping the inserted values.
    EXPECT_STREQ(rs.m_DownloadPath.GetString(), "");
    EXPECT_FALSE(rs.m_PassiveMode);
    EXPECT_FALSE(rs.m_TemporaryFile);
    EXPECT_EQ(rs.m_Timeout, 0);
}

}  // namespace
}  // namespace targetviews
