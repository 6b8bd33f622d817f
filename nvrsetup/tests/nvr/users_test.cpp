// The sheet's "Remote User" and "Change Password" tabs after the login,
// against the catalogs: the remote users' rows with their entries in the web
// server's password file (Debian's htpasswd writes it, `htpasswd -v` checks
// it), the checks of the dialogs, the rows rolled back when the tool fails,
// and the Administrator's password.
#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/UserPages.h>

#include <zyvtest/ModalScript.h>
#include <zyvtest/Registry.h>

#include <mfc/msgbox.h>
#include <win/process.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "NvrFixture.h"

namespace {

// The same program serves twice: the page runs it to write the password file, and Verifies runs it
// to check what was written.
constexpr char kHtpasswd[] = "/usr/bin/htpasswd";

// Fixture for the two user tabs. It points the product's registry values at a private htdocs
// folder and at the htpasswd program, then starts the simulator. Tests compare three views of a
// user: the page's list, the table row, and the entry in the password file as htpasswd itself
// judges it.
class QuorlanUsers : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does;
        // it depends on nothing created after this point.
        if (!std::filesystem::exists(kHtpasswd)) GTEST_SKIP() << "htpasswd (apache2-utils) not installed";
        htdocs_ = root() + "/htdocs";
        std::filesystem::create_directories(htdocs_);
        // Both values are read by the program under test. A test may change the program value
        // while the sheet is open to make the tool fail.
        zyvtest::SetMachineText(kQuorlanProductKey, kHtdocsFolderValue, htdocs_);
        zyvtest::SetMachineText(kQuorlanProductKey, kHtpasswdProgramValue, kHtpasswd);
        SetHelperRestartPause(10);
        StartSim();
    }
    void TearDown() override {
        SetHelperRestartPause(500);
        QuorlanNvr::TearDown();
    }
    std::string File() const { return htdocs_ + "/.htpasswd"; }
    // A missing file gives an empty string, so a search for a leftover entry simply finds nothing.
    std::string FileText() const {
        std::ifstream in(File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // `htpasswd -v -i`: whether the file holds the user with this password.
    bool Verifies(const std::string& name, const std::string& password) {
        zyv::ProcessStart start;
        start.path = kHtpasswd;
        // With -i the password comes from standard input, so blanks and quotes such as those in
        // "Se cret'1" need no quoting and it does not appear among the arguments.
        start.args = {"-v", "-i", File(), name};
        start.input = &password;
        HANDLE h = zyv::StartProcess(start);
        if (!h) return false;
        // The code starts at 1 so that it cannot read as success unless the process has really
        // reported 0. A start that fails, a wait beyond 10 seconds and a wrong password all give
        // false.
        DWORD code = 1;
        const bool ended = WaitForSingleObject(h, 10000) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code);
        CloseHandle(h);
        return ended && code == 0;
    }
    static void Fill(CDialog& d, const char* name, const char* password, const char* confirm) {
        // The edit dialog disables the name field. The name argument is then ignored, which is why
        // the edit steps below pass an empty one.
        if (d.GetDlgItem(IDC_CU_NAME)->IsWindowEnabled()) d.SetDlgItemText(IDC_CU_NAME, name);
        d.SetDlgItemText(IDC_CU_PASSWORD, password);
        d.SetDlgItemText(IDC_CU_CONFIRM, confirm);
    }
    static std::string Field(CDialog& d, UINT id) {
        CString s;
        d.GetDlgItemText(id, s);
        return s.GetString();
    }
    std::string htdocs_;
};

TEST_F(QuorlanUsers, RemoteUsersAreKeptInTheTableAndThePasswordFile) {
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        ASSERT_TRUE(sheet->SetActivePage(3));
        auto* page = dynamic_cast<CClientUserManager*>(sheet->GetPage(3));
        ASSERT_NE(page, nullptr);
        // The catalog starts with one remote user. The indexes below rely on that: 0 is the
        // default user and 1 the user added by this test.
        ASSERT_EQ(page->m_arrUsers.size(), 1u) << "the default remote user";
        EXPECT_STREQ(page->m_arrUsers[0].Name, "admin");
        EXPECT_EQ(page->m_list.GetItemCount(), 1);
        EXPECT_STREQ(page->m_list.GetCellInfo(0, 0)->m_strText, "admin");
        EXPECT_FALSE(page->GetDlgItem(IDC_CLIENT_USER_EDIT)->IsWindowEnabled()) << "nothing selected";

        // The default user: Remove stays disabled, and refuses when asked.
        page->SetSelected(0);
        page->UpdateButtons();
        EXPECT_TRUE(page->GetDlgItem(IDC_CLIENT_USER_EDIT)->IsWindowEnabled());
        EXPECT_FALSE(page->GetDlgItem(IDC_CLIENT_USER_REMOVE)->IsWindowEnabled());
        boxes.Expect("This user is default remote user", IDOK);
        // Called directly, past the disabled button, to show that the handler makes its own check
        // and does not rely on the button's state.
        page->OnRemove();

        // Add: each check in turn on one dialog, then the user stored.
        struct Step {
            // A step gives the three inputs, a part of the expected message, and the control that
            // must have the focus afterwards. "-D" would be taken for an option by htpasswd, and
            // the colon in "a:b" separates name and password in its file. Later steps pass the
            // earlier checks: "O'Hara" with no password gets beyond the name and stops at the
            // password.
            const char *name, *password, *confirm, *box;
            UINT focus;
        } steps[] = {
            {"", "pw", "pw", "Please enter a remote user name.", IDC_CU_NAME},
            {"-D", "pw", "pw", "may not begin with", IDC_CU_NAME},
            {"a:b", "pw", "pw", "may not begin with", IDC_CU_NAME},
            {"admin", "pw", "pw", "already in use", IDC_CU_NAME},
            {"O'Hara", "", "", "Please enter a user password.", IDC_CU_PASSWORD},
            {"O'Hara", "Se cret'1", "Se cret'2", "does not match", IDC_CU_CONFIRM},
        };
        {
            // The script must be in place before the dialog is opened, because the call that opens
            // it returns only when the dialog has ended.
            zyvtest::ModalScript script;
            script.On(IDD_CLIENT_USER_EDIT, [&](CDialog& d) {
                CString caption;
                d.GetWindowText(caption);
                EXPECT_STREQ(caption, "Add Remote User");
                EXPECT_FALSE(d.GetDlgItem(IDC_CU_ADDRESS)->IsWindowEnabled());
                // The steps share one dialog, so a refusal must leave it open and usable for the
                // next attempt.
                for (const Step& s : steps) {
                    boxes.Expect(s.box, IDOK);
                    Fill(d, s.name, s.password, s.confirm);
                    d.SendMessage(WM_COMMAND, IDOK, 0);
                    EXPECT_TRUE(d.IsWindowVisible()) << s.name << ": the dialog stays open";
                    // GetFocus can give null, which is turned into 0 here so that the step fails
                    // with a message instead of crashing.
                    EXPECT_EQ(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0, static_cast<int>(s.focus))
                        << s.box;
                }
                // The last step failed on the confirmation, which is why that field is empty now.
                EXPECT_EQ(Field(d, IDC_CU_CONFIRM), "") << "the confirmation is emptied";
                Fill(d, "O'Hara", "Se cret'1", "Se cret'1");
                d.SetDlgItemText(IDC_CU_DESCRIPTION, "Night shift");
                // These inputs pass the checks, so the dialog closes itself and the SendMessage
                // that opened it can return.
                d.SendMessage(WM_COMMAND, IDOK, 0);
            });
            // The message carries the button's window handle, as it does when a user presses the
            // button.
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLIENT_USER_ADD, BN_CLICKED),
                              static_cast<LPARAM>(HwndToValue(page->GetDlgItem(IDC_CLIENT_USER_ADD)->GetSafeHwnd())));
        }
        ASSERT_EQ(page->m_arrUsers.size(), 2u);
        EXPECT_EQ(page->m_list.GetItemCount(), 2);
        if (const char* keep = std::getenv("ZYV_USERS_PNG"))  // for a look at the page
            EXPECT_TRUE(zyv::GrabWindowToPng(sheet->GetSafeHwnd(), keep));
        // A copy, not a reference: the array changes as users are edited and removed, and the key
        // is compared again after the failed removal.
        const tagClientUserInfo added = page->m_arrUsers[1];
        EXPECT_STREQ(added.Name, "O'Hara");
        EXPECT_GT(added.UserID, 1) << "the key the insert wrote";
        // The doubled quote is SQL for O'Hara. The quotes in both name and password show that the
        // page's own statements survive them.
        EXPECT_EQ(Column(Setup(), "SELECT Password FROM ClientUser WHERE Name = 'O''Hara'"), "Se cret'1")
            << "the row keeps the password as the NVR reads it";
        EXPECT_EQ(Column(Setup(), "SELECT Connection FROM ClientUser WHERE Name = 'O''Hara'"), "0.0.0.0")
            << "the address is stored though not allowed";
        // Two sides of the same entry: htpasswd accepts the password, yet the file does not
        // contain its text.
        EXPECT_TRUE(Verifies("O'Hara", "Se cret'1")) << FileText();
        EXPECT_EQ(FileText().find("Se cret"), std::string::npos) << "no password in the clear";

        // Properties: one asterisk per character, no allowed address.
        page->SetSelected(1);
        {
            zyvtest::ModalScript script;
            script.On(IDD_CLIENT_USER_PROPERTY, [&](CDialog& d) {
                // "Se cret'1" has nine characters, counting the blank and the quote, so nine
                // asterisks are shown.
                EXPECT_EQ(Field(d, IDC_CUP_PASSWORD), "*********");
                EXPECT_EQ(Field(d, IDC_CUP_ALLOWED_IP), "");
                EXPECT_EQ(Field(d, IDC_CUP_DESCRIPTION), "Night shift");
                d.SendMessage(WM_COMMAND, IDOK, 0);
            });
            page->OnProperties();
        }

        // Edit: the name stays; a new password and an allowed address.
        {
            zyvtest::ModalScript script;
            script.On(IDD_CLIENT_USER_EDIT, [&](CDialog& d) {
                EXPECT_FALSE(d.GetDlgItem(IDC_CU_NAME)->IsWindowEnabled());
                EXPECT_EQ(Field(d, IDC_CU_PASSWORD), "Se cret'1");
                // The edit dialog words this message differently from the add dialog, which says
                // "a user password".
                boxes.Expect("Please enter a remote user password.", IDOK);
                Fill(d, "", "", "");
                d.SendMessage(WM_COMMAND, IDOK, 0);
                Fill(d, "", "n3w", "n3w");
                d.CheckDlgButton(IDC_CU_ALLOW_IP, BST_CHECKED);
                // The mark alone does not run the page's handler, so the click is sent too; the
                // address field is enabled by it and must be before the address is typed.
                d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CU_ALLOW_IP, BN_CLICKED), 0);
                EXPECT_TRUE(d.GetDlgItem(IDC_CU_ADDRESS)->IsWindowEnabled());
                static_cast<CIPAddressCtrl*>(d.GetDlgItem(IDC_CU_ADDRESS))->SetAddress(10, 0, 0, 7);
                d.SendMessage(WM_COMMAND, IDOK, 0);
            });
            page->OnEdit();
        }
        EXPECT_STREQ(page->m_arrUsers[1].Name, "O'Hara");
        EXPECT_EQ(Column(Setup(), "SELECT Password FROM ClientUser WHERE Name = 'O''Hara'"), "n3w");
        EXPECT_EQ(Column(Setup(), "SELECT Connection FROM ClientUser WHERE Name = 'O''Hara'"), "10.0.0.7");
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT Security FROM ClientUser WHERE Name = 'O''Hara'"), 1);
        EXPECT_TRUE(Verifies("O'Hara", "n3w"));
        // The old password must fail as well, which shows that the entry was replaced and not
        // added beside the old one.
        EXPECT_FALSE(Verifies("O'Hara", "Se cret'1"));

        // The tool fails: nothing is kept, and the dialog says so and stays.
        zyvtest::SetMachineText(kQuorlanProductKey, kHtpasswdProgramValue, "/bin/false");
        {
            // /bin/false ends with a failure code and touches nothing, so the row is written but
            // the password file is not. The page has to undo the row to keep the two in step.
            zyvtest::ModalScript script;
            script.On(IDD_CLIENT_USER_EDIT, [&](CDialog& d) {
                boxes.Expect("password file could not be updated", IDOK);
                Fill(d, "Zed", "zz", "zz");
                d.SendMessage(WM_COMMAND, IDOK, 0);
                EXPECT_TRUE(d.IsWindowVisible()) << "the dialog stays open";
                // After the failure the dialog stays open, so the script must end it or OnAdd
                // would not return.
                d.EndDialog(IDCANCEL);
            });
            page->OnAdd();
        }
        EXPECT_EQ(page->m_arrUsers.size(), 2u);
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM ClientUser WHERE Name = 'Zed'"), 0)
            << "the inserted row is taken back";
        {
            zyvtest::ModalScript script;
            script.On(IDD_CLIENT_USER_EDIT, [&](CDialog& d) {
                boxes.Expect("password file could not be updated", IDOK);
                // The name is left empty because the field is disabled; the user being edited is
                // still row 1, selected earlier.
                Fill(d, "", "other", "other");
                d.SendMessage(WM_COMMAND, IDOK, 0);
                d.EndDialog(IDCANCEL);  // left open by the failure
            });
            page->OnEdit();
        }
        EXPECT_EQ(Column(Setup(), "SELECT Password FROM ClientUser WHERE Name = 'O''Hara'"), "n3w")
            << "the update is taken back";
        // Two boxes from one call: the question, answered with OK, then the failure of the tool.
        boxes.Expect("Are you sure to remove the remote user named O'Hara?", IDOK);
        boxes.Expect("password file could not be updated", IDOK);
        page->OnRemove();
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM ClientUser WHERE Name = 'O''Hara'"), 1)
            << "the row is back under its key";
        // The same key must return with the row. A plain new insert could give the user another
        // UserID.
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT UserID FROM ClientUser WHERE Name = 'O''Hara'"), added.UserID);
        EXPECT_EQ(page->m_arrUsers.size(), 2u);

        // Remove with the tool back: the row and the entry go.
        zyvtest::SetMachineText(kQuorlanProductKey, kHtpasswdProgramValue, kHtpasswd);
        // The question is first answered with Cancel, which must change nothing, and then with OK
        // for the real removal.
        boxes.Expect("Are you sure to remove the remote user named O'Hara?", IDCANCEL);
        page->OnRemove();
        EXPECT_EQ(page->m_arrUsers.size(), 2u) << "Cancel keeps the user";
        boxes.Expect("Are you sure to remove the remote user named O'Hara?", IDOK);
        page->OnRemove();
        EXPECT_EQ(page->m_arrUsers.size(), 1u);
        // The selected row has gone, so the selection is reset to -1 and does not point past the
        // end of the list.
        EXPECT_EQ(page->GetSelected(), -1);
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM ClientUser WHERE Name = 'O''Hara'"), 0);
        // The colon is part of the search because an entry starts with the name followed by a
        // colon.
        EXPECT_EQ(FileText().find("O'Hara:"), std::string::npos) << FileText();
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
}

TEST_F(QuorlanUsers, ChangePasswordChecksAndStoresTheAdministratorsPassword) {
    // In SQL the doubled quote stands for one, so the password is Adm'in1. It is set before the
    // program starts, so the login finds it.
    Exec(Setup(), "UPDATE [User] SET Password = 'Adm''in1' WHERE Name = 'Administrator'");
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        ASSERT_TRUE(sheet->SetActivePage(2));
        auto* page = dynamic_cast<CChangePasswordDlg*>(sheet->GetPage(2));
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(_LoginUserInfo.Name, "Administrator");
        // A case gives the three inputs, the expected message and the field that must be empty
        // after it. "adm'in1" differs from the stored password only in its first letter, so letter
        // case counts. "N'ew" and "N'ex" differ only in the last letter.
        struct Case {
            const char *current, *fresh, *confirm, *box;
            UINT emptied;
        } cases[] = {
            {"", "a", "a", "Please enter a current password.", IDC_CURRENT_PASSWORD},
            {"adm'in1", "a", "a", "Invalid password.", IDC_CURRENT_PASSWORD},
            {"Adm'in1", "", "", "Please enter a new password", IDC_NEW_PASSWORD},
            {"Adm'in1", "N'ew", "N'ex", "The password does not match.", IDC_CONFIRM_NEW_PASSWORD},
        };
        for (const Case& c : cases) {
            page->SetDlgItemText(IDC_CURRENT_PASSWORD, c.current);
            page->SetDlgItemText(IDC_NEW_PASSWORD, c.fresh);
            page->SetDlgItemText(IDC_CONFIRM_NEW_PASSWORD, c.confirm);
            boxes.Expect(c.box, IDOK);
            page->SendMessage(WM_COMMAND, IDOK, 0);
            CString left;
            page->GetDlgItemText(c.emptied, left);
            EXPECT_STREQ(left, "") << c.box;
            // Checked after each refusal, so a case that wrote too early is caught where it
            // happens and not at the end.
            EXPECT_EQ(Column(Setup(), "SELECT Password FROM [User] WHERE Name = 'Administrator'"), "Adm'in1");
        }
        page->SetDlgItemText(IDC_CURRENT_PASSWORD, "Adm'in1");
        page->SetDlgItemText(IDC_NEW_PASSWORD, "N'ew");
        page->SetDlgItemText(IDC_CONFIRM_NEW_PASSWORD, "N'ew");
        page->SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Column(Setup(), "SELECT Password FROM [User] WHERE Name = 'Administrator'"), "N'ew");
        // The login record held in memory must follow the table, since it was filled with the old
        // password at login.
        EXPECT_STREQ(_LoginUserInfo.Password, "N'ew");
        EXPECT_TRUE(::IsWindow(sheet->GetSafeHwnd())) << "Apply leaves the sheet open";
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
}

TEST(WebUserNames, OptionsAndSeparatorsAreRefused) {
    // Names become an argument of htpasswd and a line in its file. A leading dash would read as an
    // option, a colon would end the name, and a line break would split the entry. Blanks, quotes
    // and letters outside ASCII do none of this and pass.
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"admin", true}, {"O'Hara", true}, {"a b", true}, {"Иван", true}, {"", false},
                 {"-D", false},   {"--", false},    {"a:b", false}, {"a\nb", false}};
    for (const Case& c : cases) EXPECT_EQ(IsSafeWebUserName(c.name), c.safe) << c.name;
}

}  // namespace
