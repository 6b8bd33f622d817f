// The main dialog with a scripted configuration control registered under the
// control's class id: it records every dispatch call and fires the events
// a test asks for.
#include <tulverin/Tulverin.h>

#include <zyvtest/Pump.h>
#include <zyvtest/Registry.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/msgbox.h>
#include <win/process.h>
#include <win/sync.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tulverin;

namespace {

// One dispatch call with its arguments as they reached the control, after the wrapper's
// conversion.
struct Call {
    DISPID dispid;
    std::vector<zyv::HostedValue> args;
};

// The factory is a plain function with no way to pass state, so the scripted control and the tests
// share these globals. SetUp resets them before each fixture test.
std::vector<Call> g_calls;
// 0x8001 does not fit a positive short, hence the cast; the dialog turns it back into 32769, a
// model with four pages.
short g_modelCode = (short)0x8001;
std::vector<BYTE> g_reply;  // what RequestSetup answers with (empty: nothing)
bool g_connectFires = true;

class ScriptedStw : public zyv::HostedControl {
public:
    bool Invoke(DISPID dispid, WORD, const std::vector<zyv::HostedValue>& args, zyv::HostedValue* result) override {
        // Recorded before any event is fired. Calls the dialog makes from inside an event
        // therefore follow the call that caused them: connect, model code, request.
        g_calls.push_back({dispid, args});
        result->vt = VT_I2;
        if (dispid == DISPID_MODELCODE) result->l = g_modelCode;
        // The event runs OnConnected before the connect call returns, the tightest order the
        // dialog has to cope with.
        if ((dispid == DISPID_CONNECT || dispid == DISPID_CONNECT2) && g_connectFires) Fire(EVENT_ONCONNECTED, {});
        if (dispid == DISPID_REQUESTSETUP && !g_reply.empty()) {
            // The answer carries the type that was asked for, so one g_reply serves any page.
            zyv::HostedValue type{VT_I2, args[0].l};
            zyv::HostedValue data;
            data.vt = VT_ARRAY | VT_UI1;
            data.bytes = g_reply;
            Fire(EVENT_ONSETUPRECEIVED, {type, data});
        }
        return dispid >= 1 && dispid <= 8;
    }
};

// The class id is ignored, as the factory is registered for one control.
std::unique_ptr<zyv::HostedControl> MakeStw(REFCLSID) { return std::make_unique<ScriptedStw>(); }

std::vector<DISPID> Dispids() {
    std::vector<DISPID> out;
    for (const auto& c : g_calls) out.push_back(c.dispid);
    return out;
}

class TulverinDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Made at the first SetUp and kept until the program ends, so the fixture's tests share
        // one root.
        static zyvtest::TempRoot root;
        ASSERT_TRUE(AfxWinInit());
        zyv::RegisterHostedControl(CLSID_STWConfigCtrl, MakeStw);
        g_calls.clear();
        g_modelCode = (short)0x8001;
        g_reply.clear();
        g_connectFires = true;
    }
    void TearDown() override {
        // Tests that never call Open leave dlg_ null. The window is destroyed before the object
        // that handles its messages.
        if (dlg_) {
            dlg_->DestroyWindow();
            delete dlg_;
        }
        // Takes the factory away again, so later tests start without the control.
        zyv::RegisterHostedControl(CLSID_STWConfigCtrl, nullptr);
    }
    // Makes the dialog and waits for its connect call.
    CTulverinDlg* Open(ConnectSettings s = DefaultSettings()) {
        dlg_ = new CTulverinDlg(s);
        // Modeless, so the test goes on and can call the dialog's methods directly; DoModal would
        // block here.
        EXPECT_TRUE(dlg_->Create(CTulverinDlg::IDD));
        dlg_->ShowWindow(SW_SHOW);
        // The connect call comes from the dialog's timer, so messages must be pumped for it. The
        // scripted events fire inside that call, so the first page has been requested too.
        EXPECT_TRUE(zyvtest::PumpMessagesUntil(
            [&] {
                for (const auto& c : g_calls)
                    if (c.dispid == DISPID_CONNECT || c.dispid == DISPID_CONNECT2) return true;
                return false;
            },
            1200));
        return dlg_;
    }
    CTulverinDlg* dlg_ = nullptr;
};

}  // namespace

TEST(TulverinArguments, DefaultsAndTheCommandLine) {
    zyvtest::TempRoot root;
    // The defaults are checked before the test stores any settings, because stored values would
    // replace them.
    ConnectSettings d = ParseArguments({});
    EXPECT_EQ(d.nKind, 1);
    EXPECT_EQ(d.wPort, 4000);
    EXPECT_EQ(d.Address(), "192.168.1.100");
    EXPECT_EQ(d.strUser, "admin");
    EXPECT_EQ(d.strPassword, "40592637");
    ConnectSettings two = ParseArguments({"2", "5000", "10.0.0.9", "op", "pw x"});
    EXPECT_EQ(two.nKind, 2);
    EXPECT_EQ(two.wPort, 5000);
    EXPECT_EQ(two.Address(), "10.0.0.9");
    EXPECT_EQ(two.strAddress[0], "192.168.1.100") << "the slot of kind 1 keeps its default";
    EXPECT_EQ(two.strPassword, "pw x");
    // Kind 3 takes the third address slot, which Address() must then pick.
    EXPECT_EQ(ParseArguments({"3", "1", "10.0.0.7"}).Address(), "10.0.0.7");
    // The defaults are settings: stored values stand in for them.
    const char* key = "SOFTWARE\\Weskomar\\Weskomar CMS\\Tulverin";
    zyvtest::SetMachineText(key, "Password", "x9");
    zyvtest::SetMachineText(key, "Address", "10.1.2.3");
    const ConnectSettings stored = ParseArguments({});
    EXPECT_EQ(stored.strPassword, "x9");
    EXPECT_EQ(stored.Address(), "10.1.2.3");
    EXPECT_EQ(stored.strUser, "admin");
    EXPECT_EQ(ParseArguments({"1", "4000", "10.0.0.9", "op", "pw"}).strPassword, "pw") << "the command line wins";
}

TEST_F(TulverinDialogTest, ConnectsWithTheDefaultsAndOffersThePagesOfTheModel) {
    // No reply is scripted, so the Screen page is requested but does not load.
    Open();
    ASSERT_GE(g_calls.size(), 1u);
    const Call& c = g_calls[0];
    ASSERT_EQ(c.dispid, DISPID_CONNECT);
    ASSERT_EQ(c.args.size(), 5u);
    EXPECT_EQ(c.args[0].s, "192.168.1.100");
    EXPECT_EQ(c.args[0].vt, VT_BSTR);
    EXPECT_EQ(c.args[1].vt, VT_I2);
    EXPECT_EQ(c.args[1].l, 4000);
    EXPECT_EQ(c.args[2].s, "admin");
    EXPECT_EQ(c.args[3].s, "40592637");
    EXPECT_EQ(c.args[4].l, 4);
    // Four pages (model code 0x8001): the Screen block is asked for first.
    EXPECT_EQ(Dispids(), (std::vector<DISPID>{DISPID_CONNECT, DISPID_MODELCODE, DISPID_REQUESTSETUP}));
    EXPECT_EQ(g_calls[2].args[0].l, BLOCK_SCREEN);
    EXPECT_TRUE(dlg_->FourPages());
    EXPECT_TRUE(dlg_->GetDlgItem(IDC_BUTTON_LINK)->IsWindowEnabled());
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_BUTTON_WEB)->IsWindowVisible());
}

TEST_F(TulverinDialogTest, ModelCode32768GivesTheWebPageAndKind2Connect2) {
    // One less than the fixture's code, 32768 instead of 32769, is enough to switch from four
    // pages to the Web page.
    g_modelCode = (short)0x8000;
    ConnectSettings s = ParseArguments({"2", "4001", "10.0.0.9", "admin", "pw"});
    Open(s);
    EXPECT_EQ(g_calls[0].dispid, DISPID_CONNECT2);
    EXPECT_EQ(g_calls[0].args[0].s, "10.0.0.9");
    EXPECT_FALSE(dlg_->FourPages());
    // The last call is compared, as connect and model code come before it.
    EXPECT_EQ(g_calls.back().dispid, DISPID_REQUESTSETUP);
    EXPECT_EQ(g_calls.back().args[0].l, BLOCK_WEB);
    EXPECT_TRUE(dlg_->GetDlgItem(IDC_BUTTON_WEB)->IsWindowEnabled());
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_BUTTON_SCREEN)->IsWindowVisible());
}

TEST_F(TulverinDialogTest, BlocksLoadOnceAndTheSaveSendsOnlyLoadedPages) {
    // 500 bytes is the transfer size, longer than the Screen block; the first byte is marked so
    // that it can be followed into the block and out again.
    g_reply = std::vector<BYTE>(500, 0);
    g_reply[0] = 0x41;
    Open();
    EXPECT_TRUE(dlg_->Page(BLOCK_SCREEN)->m_bLoaded);
    EXPECT_EQ(dlg_->m_blocks.screen[0], 0x41);
    // A short array or an unknown type changes nothing.
    dlg_->OnSetupReceived(BLOCK_EVENT, std::vector<BYTE>(100, 1));
    EXPECT_FALSE(dlg_->Page(BLOCK_EVENT)->m_bLoaded);
    // SetupBlocks::Of gives null for these types, so OnSetupReceived returns before it touches a
    // block.
    for (short t : {2, 6, 7, 8}) dlg_->OnSetupReceived(t, std::vector<BYTE>(500, 1));

    // Without a reply the Event page stays unloaded. The second ShowPage then asks again, although
    // the page is already current.
    g_reply.clear();
    g_calls.clear();
    dlg_->ShowPage(BLOCK_EVENT);
    dlg_->ShowPage(BLOCK_EVENT);
    EXPECT_EQ(Dispids(), (std::vector<DISPID>{DISPID_REQUESTSETUP, DISPID_REQUESTSETUP}))
        << "the Event block is asked for while it has not come";
    // The page shown is the current one, laid over the page area; the others are hidden.
    CRect area, shown;
    dlg_->GetDlgItem(IDC_PAGE_AREA)->GetWindowRect(&area);
    dlg_->Page(BLOCK_EVENT)->GetWindowRect(&shown);
    EXPECT_EQ(shown, area);
    EXPECT_TRUE(dlg_->Page(BLOCK_EVENT)->IsWindowVisible());
    EXPECT_FALSE(dlg_->Page(BLOCK_SCREEN)->IsWindowVisible());
    EXPECT_EQ(dlg_->CurrentPage(), dlg_->Page(BLOCK_EVENT));
    dlg_->ShowPage(BLOCK_SCREEN);
    EXPECT_TRUE(dlg_->Page(BLOCK_SCREEN)->IsWindowVisible());
    EXPECT_FALSE(dlg_->Page(BLOCK_EVENT)->IsWindowVisible());
    // The condition never holds, so this pumps for the whole wait and lets the windows paint
    // before the picture is taken.
    zyvtest::PumpMessagesUntil([] { return false; }, 4);
    // ZYV_TEST_DIR must be set, since a std::string cannot be built from a null pointer.
    const std::string shots = std::string(std::getenv("ZYV_TEST_DIR")) + "/shots";
    std::filesystem::create_directories(shots);
    zyv::GrabWindowToPng(dlg_->GetSafeHwnd(), (shots + "/tulverin-dialog.png").c_str());
    g_calls.clear();

    g_calls.clear();
    // The Event page has no block, so OnSave skips it and sends the Screen block alone.
    dlg_->OnSave();
    ASSERT_EQ(Dispids(), (std::vector<DISPID>{DISPID_SENDSETUP, DISPID_APPLYSETUP, DISPID_DISCONNECT}));
    const auto& sent = g_calls[0].args;
    EXPECT_EQ(sent[0].l, BLOCK_SCREEN);
    EXPECT_TRUE(sent[1].byRef);
    EXPECT_EQ(sent[1].vt, VT_ARRAY | VT_UI1);
    ASSERT_EQ(sent[1].bytes.size(), 500u);
    EXPECT_EQ(sent[1].bytes[0], 0x41);
    EXPECT_EQ(sent[1].bytes[345], 0) << "the rest of the 500 bytes is zero";
    EXPECT_FALSE(dlg_->Page(BLOCK_SCREEN)->m_bLoaded) << "collected pages are asked for again";
}

TEST_F(TulverinDialogTest, ASaveWithABadLinkPageSendsNothingAndKeepsThePages) {
    Open();
    std::vector<BYTE> link(500, 0);  // Ethernet, DHCP off, address 0.0.0.0
    dlg_->OnSetupReceived(BLOCK_SCREEN, std::vector<BYTE>(500, 0));
    // The Screen page is loaded and valid, yet it must not be sent either: OnSave validates all
    // pages before the first send. Screen is also the current page, so the message comes from
    // OnSave and not from LinkRejects.
    dlg_->OnSetupReceived(BLOCK_LINK, link);
    g_calls.clear();
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Invalid input IP/Subnet/Gateway !!!", IDOK);
        dlg_->OnSave();
        EXPECT_TRUE(boxes.Failures().empty());
    }
    EXPECT_TRUE(g_calls.empty()) << "nothing sent, not applied, still connected";
    EXPECT_TRUE(dlg_->Page(BLOCK_SCREEN)->m_bLoaded);
    EXPECT_TRUE(dlg_->Page(BLOCK_LINK)->m_bLoaded);

    // A text too long for its field stops the Save the same way (edited
    // through the page's controls: DHCP on, e-mail check on, the recipient).
    auto* page = static_cast<CLinkPage*>(dlg_->Page(BLOCK_LINK));
    // With DHCP on, the zero address passes validation and the Save gets as far as CollectPage.
    // Offset 61 is the block's DHCP flag.
    page->GetDlgItem(1130)->SendMessage(BM_CLICK);
    EXPECT_EQ(dlg_->m_blocks.link[61], 1);
    // CollectPage looks at the recipient only while the e-mail check is on, so without this click
    // the long text would pass.
    page->GetDlgItem(1149)->SendMessage(BM_CLICK);
    // One character more than the field's 30.
    page->SetDlgItemText(1066, std::string(31, 'r').c_str());
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Enter no more than 30 characters.", IDOK);
        dlg_->OnSave();
        EXPECT_TRUE(boxes.Failures().empty());
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(page->m_bLoaded);
}

TEST_F(TulverinDialogTest, AfterTheDisconnectOnlyTheTitleBarEndsTheTool) {
    Open();
    // Called directly, since the scripted control fires no disconnected event of its own.
    dlg_->OnDisconnected(0);
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_BUTTON_CLOSE)->IsWindowEnabled());
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_BUTTON_SAVE)->IsWindowEnabled());
    EXPECT_TRUE(dlg_->GetDlgItem(IDC_BUTTON_SCREEN)->IsWindowVisible());
    g_calls.clear();
    dlg_->SendMessage(WM_CLOSE);
    // OnClose destroys the pages and ends the dialog without a call to the control.
    EXPECT_TRUE(g_calls.empty()) << "no Disconnect, no block";
}

TEST_F(TulverinDialogTest, WithoutTheControlTheDialogCannotBeMade) {
    zyv::RegisterHostedControl(CLSID_STWConfigCtrl, nullptr);
    CTulverinDlg dlg(DefaultSettings());
    // DoModal is usable here because OnInitDialog ends the dialog itself. The timer is never set,
    // so no call can be recorded.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(g_calls.empty());
}

TEST(TulverinProgram, AsShippedWithoutTheControlItEndsAtOnce) {
    static zyvtest::TempRoot root;
    zyv::ProcessStart s;
    // A separate process does not see the factory registered in this one. ZYV_BIN_DIR must be set,
    // as above.
    s.path = std::string(std::getenv("ZYV_BIN_DIR")) + "/Tulverin";
    s.args = {"1", "4000", "10.0.0.9", "admin", "secret"};
    HANDLE h = zyv::StartProcess(s);
    ASSERT_TRUE(h);
    const bool ended = zyvtest::PumpMessagesUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 1200);
    // A program that hangs is ended with code 1, so both expectations below fail and the test does
    // not wait forever.
    if (!ended) TerminateProcess(h, 1);
    // The exit code is final only after the process has ended, and TerminateProcess does not wait
    // for that.
    WaitForSingleObject(h, 30000);
    DWORD code = 99;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 0u);
}
