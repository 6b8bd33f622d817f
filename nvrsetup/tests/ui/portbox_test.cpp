// The two-port box offscreen: its defaults, the vendor with control and
// stream ports, the checks of both texts and what it writes to its owner.
#include <quorlan/PortBox.h>

#include <zyvtest/ModalScript.h>
#include <zyvtest/TempRoot.h>

#include <mfc/msgbox.h>

#include <gtest/gtest.h>

#include "UiFixture.h"

#include <memory>
#include <string>

namespace {

// Stands in for the dialog that owns the port field. It counts the two callbacks, so a test can
// tell when the box reads from its owner and when it writes back; the port numbers and their text
// are inherited members.
struct Owner : CTwoPortOwner {
    void PortsFromControls() override { ++fromControls; }
    void PortsToControls() override { ++toControls; }
    // A fixed field makes the box's place predictable: its left edge 140 and its bottom edge 120
    // are the corner expected below.
    CRect PortFieldScreenRect() override { return CRect(140, 100, 240, 120); }
    int fromControls = 0, toControls = 0;
};

std::string Text(CDialog& d, UINT id) {
    CString s;
    d.GetDlgItemText(id, s);
    return s.GetString();
}

using PortBox = QuorlanOwnedTest;

// One box goes through four presses of OK. The first three are refused, for an empty text, for a
// text that is no number and for one out of range, and only the fourth closes the box and writes
// to the owner.
TEST_F(PortBox, ChecksBothPortsThenWritesThemToTheOwner) {
    Owner owner;
    zyv::MessageBoxScript boxes;
    zyvtest::ModalScript script;
    // The handler has to be set before DoModal, because that call doesn't return until the box is
    // closed and the handler runs inside it.
    script.On(IDD_ADD_PORT2, [&](CDialog& d) {
        EXPECT_EQ(Text(d, IDC_PORT2_FIRST), "80") << "an empty owner text keeps the defaults";
        EXPECT_EQ(Text(d, IDC_PORT2_SECOND), "554");
        EXPECT_EQ(Text(d, IDC_PORT2_FIRST_LABEL), "Http :");
        CRect r;
        d.GetWindowRect(&r);
        EXPECT_EQ(r.left, 140);
        EXPECT_EQ(r.top, 120) << "below the owner's port field";

        d.SetDlgItemText(IDC_PORT2_FIRST, "");
        // The expected message is named before OK is sent, since the message box comes up while
        // SendMessage is still running.
        boxes.Expect("Please enter a port number.", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(owner.toControls, 0) << "the box stays open, nothing written";
        // GetFocus can return null, which is turned into 0 so that the comparison fails instead of
        // the test crashing.
        EXPECT_EQ(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0, IDC_PORT2_FIRST);

        d.SetDlgItemText(IDC_PORT2_FIRST, "8080");
        // Leading digits aren't enough; the letter after "55" makes the whole text invalid.
        d.SetDlgItemText(IDC_PORT2_SECOND, "55x");
        boxes.Expect("Please enter a port number(0 ~ 32767).", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(owner.toControls, 0) << "the box stays open, nothing written";
        EXPECT_EQ(Text(d, IDC_PORT2_SECOND), "55x") << "the text stays for mending";
        EXPECT_EQ(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0, IDC_PORT2_SECOND);

        // This is a proper number but above 32767, so the range check alone refuses it.
        d.SetDlgItemText(IDC_PORT2_SECOND, "40000");
        boxes.Expect("Please enter a port number(0 ~ 32767).", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(owner.toControls, 0) << "the box stays open, nothing written";

        d.SetDlgItemText(IDC_PORT2_SECOND, "554");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    CDialogAddPort2 box(parent_.get());
    // The arguments after the owner are the vendor code and the mode, where 1 is an add dialog and
    // 2 the edit dialog.
    box.SetPortOwner(&owner, 6, 1);
    EXPECT_EQ(box.DoModal(), IDOK);
    // The owner is read once and written once, although OK was pressed four times.
    EXPECT_EQ(owner.fromControls, 1);
    EXPECT_EQ(owner.toControls, 1);
    EXPECT_EQ(owner.m_nPort, 8080);
    EXPECT_EQ(owner.m_nPort2, 554);
    EXPECT_STREQ(owner.m_strPortText, "8080, 554");
    EXPECT_TRUE(boxes.Done());
}

TEST_F(PortBox, ControlAndStreamPortsOfVendorTen) {
    Owner owner;
    // The owner's ports differ from the vendor's 5920 and 5921, otherwise the two modes would show
    // the same texts.
    owner.m_strPortText = "7000, 7001";
    owner.m_nPort = 7000;
    owner.m_nPort2 = 7001;
    zyvtest::ModalScript script;
    // The add dialogs always start from 5920 and 5921; the edit dialog shows
    // the device's ports.
    for (const auto& [mode, first, second] :
         {std::tuple<int, const char*, const char*>{1, "5920", "5921"}, {2, "7000", "7001"}}) {
        // Names from a structured binding can't be captured portably by a lambda, so they are
        // copied under the same names. The copied pointers refer to string literals and stay
        // valid.
        script.On(IDD_ADD_PORT2, [&, first = first, second = second](CDialog& d) {
            EXPECT_EQ(Text(d, IDC_PORT2_FIRST_LABEL), "Control :");
            EXPECT_EQ(Text(d, IDC_PORT2_SECOND_LABEL), "Stream :");
            EXPECT_EQ(Text(d, IDC_PORT2_FIRST), first);
            EXPECT_EQ(Text(d, IDC_PORT2_SECOND), second);
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        CDialogAddPort2 box(parent_.get());
        box.SetPortOwner(&owner, 10, mode);
        EXPECT_EQ(box.DoModal(), IDCANCEL);
    }
    // Both rounds share this owner, so a write by either box would still show here.
    EXPECT_EQ(owner.toControls, 0) << "Cancel leaves the owner as it was";
    EXPECT_STREQ(owner.m_strPortText, "7000, 7001");
}

}  // namespace
