// The setup program's small windows offscreen: the waiting box with its busy
// bar, the day and slot picker, the about box and the setup sheet's frame.
#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/Quorlan.h>
#include <quorlan/Windows.h>
#include <quorlan/resource.h>

#include <uictrls/treepropsheet.h>
#include <zyvtest/Pump.h>
#include <zyvtest/Registry.h>
#include <zyvtest/TempRoot.h>

#include <mfc/dialog.h>
#include <win/profile.h>
#include <win/registry.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include "UiFixture.h"

#include <ctime>
#include <fstream>

// The class library expects one application object that exists before windows are made, so it is
// global. The about box test also loads the install folder and the product data through it.
CQuorlanApp theApp;

namespace {

// Adds the setup program's resources to the owned-window fixture, so dialogs can be created from
// their templates.
class QuorlanWindows : public QuorlanOwnedTest {
protected:
    void SetUp() override {
        QuorlanOwnedTest::SetUp();
        // The base SetUp can fail with an assertion that ends only that function, so this checks
        // before going on.
        if (HasFatalFailure()) return;
        RegisterQuorlanResources();
    }
};

// Takes one box through its life: closed while hidden, opened, opened again with another kind,
// closed, and cancelled. The kind picks the text: 5 is the discovering message, 0 the processing
// one.
TEST_F(QuorlanWindows, WaitingBoxOpensWithItsTextAndCloses) {
    // Made as the frame makes it: shown while the frame stays hidden.
    CWaitingDlg box;
    ASSERT_TRUE(box.CreateHidden(nullptr));
    EXPECT_FALSE(box.IsWindowVisible());
    box.Close();
    EXPECT_EQ(box.Kind(), 0) << "closing a hidden box only clears the kind";
    box.Open(5);
    // Waits by pumping messages up to a limit, so the box gets its turn to appear.
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return box.IsWindowVisible() != FALSE; }, 1200));
    EXPECT_EQ(box.Kind(), 5);
    CString text;
    box.GetDlgItemText(IDC_WAIT_TEXT, text);
    EXPECT_STREQ(text, "Please waiting for discovering...");
    EXPECT_TRUE(box.m_ctrlBusy.IsRunning());
    // The model is copied here, so the checks below look at one moment while the bar goes on
    // moving.
    const CBusyProgressModel m = box.m_ctrlBusy.Model();
    EXPECT_EQ(m.blocks, 14);
    EXPECT_EQ(m.busyType, BPC_BUSY_WRAP_FORWARD);
    EXPECT_EQ(m.low, -100);
    EXPECT_EQ(m.high, 100);
    // The bar moves on its own thread while this one pumps.
    const int start = box.m_ctrlBusy.Model().position;
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return box.m_ctrlBusy.Model().position != start; }, 1200));
    // A box that is already open takes the new kind and text without being closed first.
    box.Open(0);
    box.GetDlgItemText(IDC_WAIT_TEXT, text);
    EXPECT_STREQ(text, "Please waiting for processing...");
    box.Close();
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !box.IsWindowVisible(); }, 1200));
    // Closing must also stop the animation, not only hide the window.
    EXPECT_FALSE(box.m_ctrlBusy.IsRunning());
    EXPECT_EQ(box.Kind(), 0);
    box.Open(3);
    box.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(box.Kind(), 0) << "Escape closes the box";
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !box.IsWindowVisible(); }, 1200));
    box.DestroyWindow();
}

TEST_F(QuorlanWindows, PickerChecksThePresentTimeOnlyForThePresentSlot) {
    // Fixes the time zone for the whole process, so the picker and the test work out the same day
    // and slot; tzset makes the new value take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    CStatusLeftDlg picker;
    ASSERT_TRUE(picker.Create(IDD_STATUS_LEFT, parent_.get()));
    picker.SelectPresentTime();
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    auto* day = static_cast<CComboBox*>(picker.GetDlgItem(IDC_DAY_COMBO));
    auto* slot = static_cast<CComboBox*>(picker.GetDlgItem(IDC_SLOT_COMBO));
    ASSERT_TRUE(day && slot);
    // Seven days, and 48 slots of half an hour. The last slot ends at 23:59, not at midnight.
    EXPECT_EQ(day->GetCount(), 7);
    EXPECT_EQ(slot->GetCount(), 48);
    CString last;
    slot->GetLBText(47, last);
    EXPECT_STREQ(last, "23:30 - 23:59");
    // PresentDayOf and PresentSlotOf count from 1, the combo boxes from 0.
    EXPECT_EQ(day->GetCurSel(), PresentDayOf(t) - 1);
    EXPECT_EQ(slot->GetCurSel(), PresentSlotOf(t) - 1);
    EXPECT_EQ(picker.IsDlgButtonChecked(IDC_PRESENT_TIME), BST_CHECKED);
    // Another slot: the box clears; back to the present one: it is checked again.
    const int other = (PresentSlotOf(t) % 48);
    slot->SetCurSel(other);
    // Selecting from code sends no CBN_SELCHANGE, so the notification is sent by hand, as if a
    // user had chosen.
    picker.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SLOT_COMBO, CBN_SELCHANGE), (LPARAM)HwndToValue(slot->GetSafeHwnd()));
    EXPECT_EQ(picker.IsDlgButtonChecked(IDC_PRESENT_TIME), BST_UNCHECKED);
    slot->SetCurSel(PresentSlotOf(t) - 1);
    picker.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SLOT_COMBO, CBN_SELCHANGE), (LPARAM)HwndToValue(slot->GetSafeHwnd()));
    EXPECT_EQ(picker.IsDlgButtonChecked(IDC_PRESENT_TIME), BST_CHECKED);
    // Enter and Escape do not close the child dialog.
    picker.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(::IsWindow(picker.GetSafeHwnd()));
    // The layout follows the client rectangle.
    picker.MoveWindow(0, 0, 300, 200);
    CRect r;
    day->GetWindowRect(&r);
    // GetWindowRect gives screen positions, and the layout is checked relative to the dialog.
    picker.ScreenToClient(&r);
    EXPECT_EQ(r.left, 86);
    EXPECT_EQ(r.top, 43);
    // The combo box reaches to 10 pixels from the right edge: 300 - 10 - 86 = 204.
    EXPECT_EQ(r.Width(), 300 - 10 - 86);
    picker.DestroyWindow();
}

// The steps build on each other: the product file and the registry value come first, then the
// install folder is loaded, and then the product data that lies in it.
TEST_F(QuorlanWindows, AboutBoxShowsTheProductFile) {
    const std::string install = root() + "/install";
    std::filesystem::create_directories(install);
    {
        // The inner block closes the stream, so the text is in the file before the program reads
        // it.
        std::ofstream ini(install + "/NVRInfo.ini");
        ini << "[NVRInfo]\nModel=ZQK\nModel1=NVR\nProduct=Talvora NVR+\nVersion=Version 2.1\nCopyRight=(c) Zyvora\n";
    }
    zyvtest::SetMachineText(kQuorlanProductKey, "InstallDir", install);
    theApp.LoadInstallFolder();
    // The folder gets a closing backslash, so a file name can be added directly.
    EXPECT_EQ(std::string(theInstallFolder.GetString()), install + "\\");
    theApp.LoadProductInfo();
    struct Seen {
        std::string caption, product, version, copyright;
    } seen;
    void* prevContext = nullptr;
    // DoModal doesn't return while the box is open, so the hook reads the texts and then posts OK.
    // The lambda captures nothing because it has to become a plain function pointer; its results
    // travel through the context pointer.
    zyv::ModalDialogHook prev = zyv::SetModalDialogHook(
        [](void* ctx, HWND h, UINT) {
            auto* s = static_cast<Seen*>(ctx);
            char buf[256];
            ::GetWindowText(h, buf, sizeof buf);
            s->caption = buf;
            ::GetDlgItemText(h, IDC_ABOUT_PRODUCT, buf, sizeof buf);
            s->product = buf;
            ::GetDlgItemText(h, IDC_ABOUT_VERSION, buf, sizeof buf);
            s->version = buf;
            ::GetDlgItemText(h, IDC_ABOUT_COPYRIGHT, buf, sizeof buf);
            s->copyright = buf;
            ::PostMessage(h, WM_COMMAND, IDOK, 0);
        },
        &seen, &prevContext);
    CDilogAboutBox box(parent_.get());
    EXPECT_EQ(box.DoModal(), IDOK);
    // The hook holds a pointer to a local variable, so the former one is put back before that
    // variable goes.
    zyv::SetModalDialogHook(prev, prevContext);
    EXPECT_EQ(seen.caption, "About NVR");
    EXPECT_EQ(seen.product, "Talvora NVR+");
    EXPECT_EQ(seen.version, "Version 2.1");
    EXPECT_EQ(seen.copyright, "(c) Zyvora");
}

// The pages are declared before the sheet and so are destroyed after it, which matters because the
// sheet holds pointers to them.
TEST_F(QuorlanWindows, SheetInTabModeWithoutApply) {
    RegisterPageResources();
    CDeviceAssignDlg assign;
    CNewRecordDlg record;
    CChangePasswordDlg password;
    CClientUserManager users;
    CTreePropSheet sheet("NVR Setup", parent_.get());
    EXPECT_TRUE(sheet.SetTreeViewMode(FALSE, FALSE, FALSE));
    // The flag has to be set before DoModal creates the sheet's window.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&assign, &record, &password, &users})
        sheet.AddPage(p);
    struct Seen {
        // The starting values are the opposite of what is expected, so a hook that never ran makes
        // the checks fail.
        CTreePropSheet* sheet;
        bool apply = true;
        int tabs = 0;
        int active = -1;
        bool secondShown = false;
    } seen{&sheet};
    void* prevContext = nullptr;
    zyv::ModalDialogHook prev = zyv::SetModalDialogHook(
        [](void* ctx, HWND h, UINT) {
            auto* s = static_cast<Seen*>(ctx);
            s->apply = ::GetDlgItem(h, ID_APPLY_NOW) != HWND();
            s->tabs = s->sheet->GetTabControl()->GetItemCount();
            s->active = s->sheet->GetActiveIndex();
            // The former page must also be hidden, so the styles of both pages are looked at after
            // the switch.
            s->sheet->SetActivePage(1);
            s->secondShown =
                (s->sheet->GetPage(1)->GetStyle() & WS_VISIBLE) && !(s->sheet->GetPage(0)->GetStyle() & WS_VISIBLE);
            ::PostMessage(h, WM_CLOSE, 0, 0);
        },
        &seen, &prevContext);
    const INT_PTR result = sheet.DoModal();
    zyv::SetModalDialogHook(prev, prevContext);
    // The hook posts WM_CLOSE, so this result comes from the close box and not from a button.
    EXPECT_EQ(result, IDCANCEL) << "the close box is Cancel";
    EXPECT_FALSE(seen.apply);
    EXPECT_EQ(seen.tabs, 4);
    EXPECT_EQ(seen.active, 0) << "the camera page is the first tab";
    EXPECT_TRUE(seen.secondShown);
}

}  // namespace

namespace {

// Without a registry key the last user goes to the profile file, binary
// values in the class library's letter form.
TEST_F(QuorlanWindows, LastLoginUserInTheProfileFile) {
    LastLoginUser u;
    u.userId = 2;
    u.name = "Оператор";
    // Four different bytes, so that their order can be seen in the file.
    u.groupId = 0x01020304;
    ASSERT_TRUE(WriteLastLoginUser(u));
    const LastLoginUser back = ReadLastLoginUser();
    EXPECT_EQ(back.userId, 2);
    EXPECT_EQ(back.groupId, 0x01020304);
    EXPECT_STREQ(back.name, "Оператор");
    // Reading the file directly fixes the stored form; a round trip alone would also pass if
    // writing and reading changed together.
    std::ifstream ini(zyv::UserRoot() + "/Quorlan.ini");
    std::string all((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("User ID=ACAAAAAA"), std::string::npos) << all;
    // The bytes are stored lowest first, and a byte becomes two letters counted from A, the upper
    // half first: 04 03 02 01 gives AE AD AC AB. User 2 is therefore AC followed by six letters A.
    EXPECT_NE(all.find("User Group ID=AEADACAB"), std::string::npos) << all;
}

}  // namespace

namespace {

TEST_F(QuorlanWindows, BusyBarTakesItsSettingsAsMessages) {
    CWaitingDlg box;
    ASSERT_TRUE(box.CreateHidden(nullptr));
    CBusyProgressCtrl& bar = box.m_ctrlBusy;
    bar.SendMessage(BPM_SETNUMBLOCKS, 10);
    bar.SendMessage(BPM_SETBUSYTYPE, BPC_BUSY_BOUNCE);
    bar.SendMessage(BPM_RESET);
    // From 0, nine steps reach the last of the 10 blocks, index 9, and three more go back over 8
    // and 7 to 6.
    for (int i = 0; i < 12; ++i) bar.SendMessage(BPM_STEPIT);
    EXPECT_EQ(bar.Model().position, 6) << "up to 9 and back";
    bar.SendMessage(BPM_SETRANGE, 0, 100);
    bar.SendMessage(BPM_SETMODE, BPC_MODE_PROGRESS);
    // Position 50 of 100 covers 5 of the 10 blocks, so block 4 is the last full one and block 5 is
    // empty.
    bar.SendMessage(BPM_SETPOS, 50);
    const CBusyProgressModel m = bar.Model();
    EXPECT_EQ(m.mode, BPC_MODE_PROGRESS);
    double part = 0;
    EXPECT_EQ(m.BlockLook(4, &part), 1);
    EXPECT_EQ(m.BlockLook(5, &part), 0);
    // SendMessage returns only after the bar has handled the message, so its state can be checked
    // on the next line.
    bar.SendMessage(BPM_STARTBUSY);
    EXPECT_FALSE(bar.IsRunning()) << "no animation in progress mode";
    bar.SendMessage(BPM_SETMODE, BPC_MODE_BUSY);
    bar.SendMessage(BPM_STARTBUSY);
    EXPECT_TRUE(bar.IsRunning());
    bar.SendMessage(BPM_STARTBUSY);
    EXPECT_TRUE(bar.IsRunning()) << "a second start replaces the worker";
    // Stops the worker before the window it draws in is destroyed.
    bar.SendMessage(BPM_ENDBUSY);
    EXPECT_FALSE(bar.IsRunning());
    box.DestroyWindow();
}

}  // namespace
