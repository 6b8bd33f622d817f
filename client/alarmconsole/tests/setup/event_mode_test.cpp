// The event-receiving mode dialog on both engines: both modes offered with
// the one in force selected, a changed choice stored in the user's row and
// put in force, an unchanged OK writing nothing, a failed store changing
// nothing.
#include "setup_fixture.h"

#include <alarmconsole/DialogChangeEventMode.h>

namespace setuptest {
namespace {

// Each test opens the dialog several times in a row, and the global mode and user 1's row carry
// the result from one opening to the next. Run registers a script for the dialog, starts it with
// DoModal and checks the list, the description and the closing from inside the script. StoredMode
// then reads the row back, so the value in force and the stored one are compared separately. The
// expected selection of a Run is the mode the previous Run left.
class EventModeTest : public SetupTest {
protected:
    void TearDown() override {
        // The tests assign the mode directly, so 2 is put back before the shared teardown runs.
        _nEventConnectionMode = 2;
        SetupTest::TearDown();
    }
    // Opens the dialog, checks what it selected, picks mode (0: leaves the
    // choice alone) and presses OK.
    void Run(int expectSelected, int pick, bool expectClosed = true) {
        zyvtest::ModalScript script;
        script.On(CDialogChangeEventMode::IDD, [&](CDialog& d) {
            EXPECT_NE(d.GetIcon(TRUE), nullptr) << "the program's icon";
            EXPECT_EQ(d.GetIcon(FALSE), d.GetIcon(TRUE));
            auto* c = static_cast<CComboBox*>(d.GetDlgItem(CDialogChangeEventMode::IDC_MODE));
            ASSERT_EQ(c->GetCount(), 2);
            CString text;
            c->GetLBText(c->GetCurSel(), text);
            EXPECT_STREQ(text, expectSelected == 1 ? "Со всех зарегистрированных устройств"
                                                   : "С отображаемых на видео устройств");
            EXPECT_EQ(static_cast<int>(c->GetItemData(c->GetCurSel())), expectSelected);
            if (pick) {
                for (int i = 0; i < c->GetCount(); ++i)
                    if (static_cast<int>(c->GetItemData(i)) == pick) c->SetCurSel(i);
                // SetCurSel sends no CBN_SELCHANGE, so the notification is sent by hand; the
                // description checked next is the one for the new choice.
                d.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogChangeEventMode::IDC_MODE, CBN_SELCHANGE),
                              static_cast<LPARAM>(HwndToValue(c->m_hWnd)));
                CString description;
                d.GetDlgItemText(CDialogChangeEventMode::IDC_DESCRIPTION, description);
                EXPECT_NE(std::string(description).find(pick == 1 ? "всех зарегистрированных" : "только отображает"),
                          std::string::npos)
                    << description;
            }
            d.SendMessage(WM_COMMAND, IDOK, 0);
            EXPECT_EQ(!d.IsWindowVisible(), expectClosed);
        });
        CDialogChangeEventMode dlg;
        dlg.DoModal();
    }
    int StoredMode() {
        CRSEventConnectionMode rs(&db_);
        rs.m_strFilter = "[UserID] = 1";
        // A failed open and a missing row both give -1, which matches neither mode, so the
        // comparison in the test fails.
        if (!rs.Open() || rs.IsEOF()) return -1;
        return static_cast<short>(rs.m_EventConnectionMode);
    }
};

TEST_P(EventModeTest, AChangedChoiceIsStoredAndPutInForceAnUnchangedOneWritesNothing) {
    _nEventConnectionMode = 2;
    Run(2, 0);
    EXPECT_EQ(Count<CRSEventConnectionMode>(), 0) << "nothing written without a change";
    EXPECT_EQ(_nEventConnectionMode, 2);
    Run(2, 1);
    EXPECT_EQ(StoredMode(), 1);
    EXPECT_EQ(_nEventConnectionMode, 1);
    Run(1, 2);
    EXPECT_EQ(StoredMode(), 2);
    EXPECT_EQ(Count<CRSEventConnectionMode>(), 1) << "the user's row updated, not a second one";
    EXPECT_EQ(_nEventConnectionMode, 2);
}

TEST_P(EventModeTest, AFailedStoreShowsTheMessageAndChangesNothing) {
    _nEventConnectionMode = 2;
    Run(2, 0);
    // The qualified name is needed because this class's own Run hides the fixture's SQL one.
    SetupTest::Run("DROP TABLE [EventConnectionMode]");
    boxes_->Expect("Не установлен ODBC-драйвер для доступа.", IDOK);
    Run(2, 1, false);
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(_nEventConnectionMode, 2);
}

ZYV_BOTH_ENGINES(EventModeTest);

}  // namespace
}  // namespace setuptest
