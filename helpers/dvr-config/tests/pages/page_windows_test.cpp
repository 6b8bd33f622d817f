// The pages as windows: each loads a fixture block into its controls, is
// edited through them as a user would, and its collected block is compared
// with the bytes written out by hand.
#include <tulverin/Pages.h>

#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/controls.h>
#include <mfc/cstring.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace tulverin;

namespace {

// "0a 01 a8 c0" into its bytes.
std::vector<BYTE> BytesOf(const std::string& text) {
    // Values are split at white space, so each byte needs a blank after it; "0a01" would be parsed
    // as one number and cut to its low byte.
    std::vector<BYTE> out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back((BYTE)std::strtoul(b.c_str(), nullptr, 16));
    return out;
}

std::string HexText(const std::vector<BYTE>& bytes) {
    std::string s;
    // Room for two hex digits and the terminator.
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        // A line break before every sixteenth byte lets a failed comparison point at a short row
        // instead of one long string.
        s += (i ? (i % 16 ? " " : "\n") : "") + std::string(b);
    }
    return s;
}

// Overwrites as many bytes as the text names and leaves the rest alone. The block is not resized,
// so offset plus length must lie inside it.
void PatchBytes(std::vector<BYTE>& block, size_t offset, const std::string& hex) {
    const std::vector<BYTE> bytes = BytesOf(hex);
    std::memcpy(block.data() + offset, bytes.data(), bytes.size());
}

// A top-level window the pages are made in, as in the main dialog.
class PageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so it is made once, before the first AfxWinInit, and stays until the test
        // program ends.
        static zyvtest::TempRoot root;
        ASSERT_TRUE(AfxWinInit());
        static const zyv::res::DlgTemplate tmpl = {0,   "Tulverin", WS_POPUP | WS_CAPTION, 0, 0,
                                                   457, 425,        "MS Shell Dlg",        9, {}};
        ASSERT_TRUE(host_.CreateIndirect(&tmpl));
        // IsWindowVisible is true only if the parents are visible too, so the Visible checks on
        // controls need the host shown as well as the page.
        host_.ShowWindow(SW_SHOW);
    }
    // Pages are locals of the test body, so they are already gone when the host is destroyed.
    void TearDown() override { host_.DestroyWindow(); }

    // Creates the page's window on the host but loads nothing; the test calls LoadPage itself. The
    // model code is set first, so it is in place when the page's window is created.
    void Make(CSetupPage& page, WORD modelCode) {
        page.m_wModelCode = modelCode;
        ASSERT_TRUE(page.CreatePage(&host_));
        page.ShowWindow(SW_SHOW);
        EXPECT_FALSE(page.m_bLoaded);
    }
    static std::string Text(CWnd& page, UINT id) {
        CString s;
        page.GetDlgItemText((int)id, s);
        return s.GetString();
    }
    // Reads the entries in list order. The cast is unchecked, so the id must belong to a combo
    // box.
    static std::vector<std::string> Items(CWnd& page, UINT id) {
        auto* c = static_cast<CComboBox*>(page.GetDlgItem((int)id));
        std::vector<std::string> out;
        for (int i = 0; i < c->GetCount(); ++i) {
            CString s;
            c->GetLBText(i, s);
            out.push_back(s.GetString());
        }
        return out;
    }
    static std::string Selected(CWnd& page, UINT id) {
        auto* c = static_cast<CComboBox*>(page.GetDlgItem((int)id));
        CString s;
        // Without a selection GetCurSel is negative and the result is an empty text.
        if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
        return s.GetString();
    }
    // As the user picks an item.
    static void Choose(CWnd& page, UINT id, int index) {
        CWnd* c = page.GetDlgItem((int)id);
        // An index outside the list gives CB_ERR and ends the helper before any notification is
        // sent.
        ASSERT_NE(c->SendMessage(CB_SETCURSEL, (WPARAM)index), CB_ERR);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's pick would cause
        // is sent by hand. Without it the page would not learn of the new selection.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)HwndToValue(c->GetSafeHwnd()));
    }
    // BM_CLICK makes the button notify its parent as a mouse click would, so the page's own
    // handler runs.
    static void Click(CWnd& page, UINT id) { page.GetDlgItem((int)id)->SendMessage(BM_CLICK); }
    static void Type(CWnd& page, UINT id, const char* text) { page.SetDlgItemText((int)id, text); }
    static bool Checked(CWnd& page, UINT id) { return page.IsDlgButtonChecked((int)id) == BST_CHECKED; }
    static bool Visible(CWnd& page, UINT id) { return page.GetDlgItem((int)id)->IsWindowVisible() != FALSE; }
    static bool Enabled(CWnd& page, UINT id) { return page.GetDlgItem((int)id)->IsWindowEnabled() != FALSE; }
    static std::vector<BYTE> Collect(CSetupPage& page) {
        std::vector<BYTE> out;
        size_t width = 0;
        // EXPECT is used because ASSERT cannot return from a function with a result; on failure
        // the field limit in width is printed.
        EXPECT_TRUE(page.CollectPage(&out, &width)) << width;
        return out;
    }
    // The page's picture, for a person to look at.
    static void Grab(CWnd& page, const char* name) {
        // The condition never holds, so it does not cut the pumping short and pending paint
        // messages can be handled before the picture is taken.
        zyvtest::PumpMessagesUntil([] { return false; }, 4);
        // Pictures go under ZYV_TEST_DIR, or under the current directory when that is not set.
        const std::string dir = std::string(std::getenv("ZYV_TEST_DIR") ? std::getenv("ZYV_TEST_DIR") : ".") + "/shots";
        std::filesystem::create_directories(dir);
        zyv::GrabWindowToPng(page.GetSafeHwnd(), (dir + "/" + name + ".png").c_str());
    }

    // The pages work on this object, and some edits are stored in it at once. Tests therefore copy
    // the block before editing when they need the original bytes. Each test gets a fresh fixture,
    // so edits do not carry over.
    SetupBlocks blocks_;
    CDialog host_;
};

}  // namespace

TEST_F(PageWindowTest, ScreenPageShowsTheBlockAndStoresWhatIsEditedPerChannel) {
    // Channel 1 "CAM1" (UTF-16LE), its contrast at 16 and brightness at 7; composite output.
    PatchBytes(blocks_.screen, 0, "43 00 41 00 4d 00 31 00");
    // Brightness has one byte per channel from 256, contrast one from 272. Brightness index 7
    // shows as "0".
    PatchBytes(blocks_.screen, 256, "07");
    PatchBytes(blocks_.screen, 272, "10");
    PatchBytes(blocks_.screen, 304, "00 01 00 01 00");
    PatchBytes(blocks_.screen, 341, "01 01 00 00");
    // Copied before the page exists, so it holds the bytes as received whatever the page writes
    // into the block later.
    const std::vector<BYTE> fixture = blocks_.screen;
    CScreenPage page(blocks_);
    Make(page, 32771);
    page.LoadPage();
    EXPECT_TRUE(page.m_bLoaded);
    const auto channels = Items(page, 1067);
    ASSERT_EQ(channels.size(), 9u);
    EXPECT_EQ(channels.front(), "CH 01");
    EXPECT_EQ(channels.back(), "CH 09");
    EXPECT_EQ(Items(page, 1069).size(), 19u);
    EXPECT_EQ(Selected(page, 1069), "7") << "index 16 of -9 to 9";
    EXPECT_EQ(Selected(page, 1068), "0");
    EXPECT_EQ(Text(page, 1054), "CAM1");
    EXPECT_EQ(Text(page, 1098), "COMPOSITE");
    EXPECT_TRUE(Checked(page, 1079) && Checked(page, 1083) && Checked(page, 1078));
    EXPECT_TRUE(Checked(page, 1089) && Checked(page, 1092) && Checked(page, 1066));
    // The check box still shows the loaded value; only changing it is blocked for this model.
    EXPECT_FALSE(Enabled(page, 1089)) << "spot title display is locked for 32771";
    Grab(page, "tulverin-screen");

    // Choose takes a list index from 0, so 1 is channel 2.
    Choose(page, 1067, 1);  // channel 2
    Type(page, 1054, "ABCDEFGHIJ");
    // Index 10 reads 10 - 7 = 3 and is stored as 0a.
    Choose(page, 1068, 10);  // brightness "3"
    Click(page, 1077);       // date and time shown
    Choose(page, 1085, 2);   // covert channel 3
    Click(page, 1086);       // live covert on
    // Switching back must show channel 1's own title and brightness, which proves that channel 2's
    // edits did not spill over.
    Choose(page, 1067, 0);   // back to channel 1: its own values
    EXPECT_EQ(Text(page, 1054), "CAM1");
    EXPECT_EQ(Selected(page, 1068), "0");

    // Starting from the fixture means every byte not patched below is also checked to be
    // unchanged.
    std::vector<BYTE> expected = fixture;
    PatchBytes(expected, 16, "41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00");  // cut to eight
    // Channel 2's brightness byte, 256 + 1.
    PatchBytes(expected, 257, "0a");
    PatchBytes(expected, 304, "01");
    // Live covert of channel 3, 309 + 2.
    PatchBytes(expected, 311, "01");
    EXPECT_EQ(HexText(Collect(page)), HexText(expected));
}

TEST_F(PageWindowTest, EventPageKeepsEachMotionChannelApartAndStoresTheDisplayTimes) {
    PatchBytes(blocks_.event, 0, "01 00 01 00 02 63 01");  // min time 3 sec, max ALWAYS
    // Motion detection has one byte per channel from 24, so channels 1 and 4 start switched on.
    PatchBytes(blocks_.event, 24, "01 00 00 01");
    PatchBytes(blocks_.event, 56, "01 00 00 01");
    PatchBytes(blocks_.event, 82, "01 48 31 00");  // check protocol, header 1 "H1"
    PatchBytes(blocks_.event, 117, "03");
    const std::vector<BYTE> fixture = blocks_.event;
    CEventPage page(blocks_);
    Make(page, 32769);
    page.LoadPage();
    EXPECT_EQ(Selected(page, 1112), "ALWAYS");
    // The stored byte 2 selects "3 sec", the same coding as the maximum time below.
    EXPECT_EQ(Selected(page, 1111), "3 sec");
    // Sixteen channels and the entry "ALL" after them.
    EXPECT_EQ(Items(page, 1116).size(), 17u);
    EXPECT_EQ(Items(page, 1116).back(), "ALL");
    EXPECT_EQ(Text(page, 1126), "H1");
    EXPECT_EQ(Text(page, 1069), "4");
    EXPECT_FALSE(Enabled(page, 1126));
    EXPECT_EQ(Selected(page, 1123), "NORMAL");
    EXPECT_TRUE(Checked(page, 1120)) << "channel 1 motion detection";
    EXPECT_TRUE(Checked(page, 1065) && Checked(page, 1068));
    Grab(page, "tulverin-event");

    Choose(page, 1119, 2);  // motion channel 3
    // Channel 3's byte is 0, so the button paired with 1120 is the one checked.
    EXPECT_TRUE(Checked(page, 1121));
    Click(page, 1120);  // motion detection on for channel 3 only
    // Leaving channel 3 and finding channel 4 still on shows that the click above changed one
    // channel only.
    Choose(page, 1119, 3);
    EXPECT_TRUE(Checked(page, 1120)) << "channel 4 as received";
    Choose(page, 1112, 1);  // "3 sec"
    Click(page, 1074);      // relay 2, motion

    std::vector<BYTE> expected = fixture;
    // The maximum time moves from 63, which is 99 and ALWAYS, to 02 for "3 sec".
    PatchBytes(expected, 5, "02");
    PatchBytes(expected, 26, "01");
    // The relay flags start at 56, and this is the flag at index 5.
    PatchBytes(expected, 61, "01");
    EXPECT_EQ(HexText(Collect(page)), HexText(expected));
}

TEST_F(PageWindowTest, SystemPageStoresCameraIdsByChannelAndAnAliasOfSingleByteLetters) {
    PatchBytes(blocks_.system, 0, "01 01 44 56 52 00");  // Korean, buzzer on, alias "DVR"
    // Hex 10 is index 16, the entry after the sixteen numbered ones.
    PatchBytes(blocks_.system, 22, "10 02 01");          // remote id ALL
    PatchBytes(blocks_.system, 57, "aa bb cc");          // kept
    const std::vector<BYTE> fixture = blocks_.system;
    CSystemPage page(blocks_);
    Make(page, 32769);
    page.LoadPage();
    EXPECT_EQ(Selected(page, 1153), "KOREAN");
    EXPECT_EQ(Text(page, 1325), "DVR");
    EXPECT_EQ(Selected(page, 1157), "ALL");
    EXPECT_EQ(Selected(page, 1164), "DD/YY/MM");
    EXPECT_TRUE(Checked(page, 1064));
    Grab(page, "tulverin-system");

    Choose(page, 1055, 3);  // PTZ channel 4
    Type(page, 1075, "300");
    Choose(page, 1056, 2);  // "PELCO(D)"
    Type(page, 1325, "AB한국");
    // Channel 1's camera id was never edited, so its stored 0 must reappear instead of the 300
    // typed for channel 4.
    Choose(page, 1055, 0);
    EXPECT_EQ(Text(page, 1075), "0");

    std::vector<BYTE> expected = fixture;
    // The zero overwrites the R of the old "DVR"; the Korean letters are not stored.
    PatchBytes(expected, 2, "41 42 00");
    PatchBytes(expected, 25 + 3, "2c");  // 300 as its low 8 bits
    PatchBytes(expected, 41 + 3, "02");
    EXPECT_EQ(HexText(Collect(page)), HexText(expected));
}

TEST_F(PageWindowTest, LinkPageShowsTheRowsOfItsConnectionAndStoresSerialAndMailSettings) {
    // Ethernet with DHCP on, port 9000, address 192.168.1.10 stored as d, c, b, a.
    PatchBytes(blocks_.link, 61, "01 28 23 00 00 00 0a 01 a8 c0 00 ff ff ff 01 01 a8 c0");
    // RS 232 baud rate is at 83, the system id at 87, and the rates of ports A and B at 88 and 89:
    // 02 is 9600, 03 is 19200 and 04 is 38400.
    PatchBytes(blocks_.link, 83, "02 01 00 00 00 03 04 01 00 00 00 00 00");
    const std::vector<BYTE> fixture = blocks_.link;
    CLinkPage page(blocks_);
    Make(page, 32769);
    page.LoadPage();
    EXPECT_EQ(Selected(page, 1129), "Ethernet");
    // The port is stored low byte first: 28 23 is 0x2328, or 9000.
    EXPECT_EQ(Text(page, 1132), "9000");
    EXPECT_EQ(Text(page, 1213), "DHCP");
    EXPECT_TRUE(Visible(page, 1130));
    EXPECT_FALSE(Visible(page, 1064)) << "DHCP on hides the address rows";
    EXPECT_FALSE(Visible(page, 1215));
    EXPECT_EQ(Selected(page, 1134), "RS 232");
    EXPECT_EQ(Selected(page, 1145), "9600");
    // The system id field is locked for RS 232 and opens once RS 422/485 is chosen.
    EXPECT_FALSE(Enabled(page, 1140));
    EXPECT_FALSE(Enabled(page, 1066)) << "e-mail check off";

    Click(page, 1131);  // DHCP off: the rows come, the byte is stored at once
    EXPECT_TRUE(Visible(page, 1064) && Visible(page, 1069));
    EXPECT_EQ(blocks_.link[61], 0);
    DWORD address = 0;
    page.GetDlgItem(1064)->SendMessage(IPM_GETADDRESS, 0, (LPARAM)&address);
    // MAKEIPADDRESS puts the first octet in the highest byte, while the block stores the last
    // octet first; both must mean 192.168.1.10.
    EXPECT_EQ(address, MAKEIPADDRESS(192, 168, 1, 10));
    EXPECT_TRUE(page.ValidateAddress());
    Grab(page, "tulverin-link");

    Choose(page, 1134, 1);  // RS 422/485, port A
    EXPECT_TRUE(Enabled(page, 1140));
    EXPECT_EQ(Text(page, 1140), "0");
    EXPECT_EQ(Selected(page, 1145), "19200");
    Click(page, 1147);  // port B
    // Each port has its own settings, so the shown rate changes from port A's 03 to port B's 04.
    EXPECT_EQ(Selected(page, 1145), "38400");
    Choose(page, 1145, 6);  // port B at 115200
    Type(page, 1140, "258");
    Click(page, 1149);  // e-mail check on
    EXPECT_TRUE(Enabled(page, 1066));
    EXPECT_FALSE(Enabled(page, 1067)) << "authentication off";
    Type(page, 1066, "ops@example.org");
    Type(page, 1063, "10.0.0.25");
    Choose(page, 1129, 1);  // xDSL
    // The captions are reused: 1213 read "DHCP" for Ethernet and now labels the user id.
    EXPECT_EQ(Text(page, 1213), "ID");
    EXPECT_EQ(Text(page, 1214), "PW");
    EXPECT_TRUE(Visible(page, 1215));
    EXPECT_FALSE(Visible(page, 1130));
    Type(page, 1215, "user1");
    Type(page, 1216, "pw");

    std::vector<BYTE> expected = fixture;
    // For xDSL byte 0 is 1, the user id starts at 1 and the password at 31. The address bytes from
    // 67 on are not patched, so they must survive the change of type.
    PatchBytes(expected, 0, "01 75 73 65 72 31");  // xDSL, user "user1"
    PatchBytes(expected, 31, "70 77");
    PatchBytes(expected, 61, "00");  // the DHCP byte of xDSL
    // 258 - 256 = 2.
    PatchBytes(expected, 87, "02");  // system id 258 as its low 8 bits
    PatchBytes(expected, 89, "06");
    // The e-mail flag is at 96 and the recipient follows it from 97; the server's text starts at
    // 128.
    PatchBytes(expected, 96, "01 6f 70 73 40 65 78 61 6d 70 6c 65 2e 6f 72 67");
    PatchBytes(expected, 128, "31 30 2e 30 2e 30 2e 32 35");
    EXPECT_EQ(HexText(Collect(page)), HexText(expected));
}

TEST_F(PageWindowTest, WebPageOfFourChannelsEditsTheChosenChannelAndChecksTheControlsAddress) {
    // Channel records: channel 1 "Door", channel 3 "Yard", 10 and 15 fps; JPEG, CIF.
    PatchBytes(blocks_.web, 17, "0a 01 a8 c0 00 ff ff ff 01 01 a8 c0");
    PatchBytes(blocks_.web, 33, "50 00 51 00 15 00 00 00 00");
    PatchBytes(blocks_.web, 84, "02 02");
    // Each channel has a 20-byte record from 86: the video flag, the title from +1, the frame rate
    // at +18 and the bitrate at +19. Channel 3 therefore starts at 86 + 2 * 20 = 126.
    PatchBytes(blocks_.web, 86, "01 44 6f 6f 72");
    PatchBytes(blocks_.web, 86 + 18, "0a 01");
    PatchBytes(blocks_.web, 126, "01 59 61 72 64");
    PatchBytes(blocks_.web, 126 + 18, "0f 02");
    const std::vector<BYTE> fixture = blocks_.web;
    CWebPage page(blocks_);
    Make(page, 8194);
    // Reset before LoadPage shows the blank state, so the values checked after loading must come
    // from the block.
    page.Reset();
    EXPECT_EQ(Text(page, 1375), "0");
    EXPECT_FALSE(Checked(page, 1357) || Checked(page, 1358)) << "reset: no mode chosen";
    page.LoadPage();
    EXPECT_EQ(Items(page, 1359).size(), 4u);
    EXPECT_TRUE(Enabled(page, 1359) && Enabled(page, 1344));
    EXPECT_EQ(Text(page, 1360), "Door");
    EXPECT_EQ(Selected(page, 1072), "10 fps / 1 sec");
    EXPECT_EQ(Selected(page, 1070), "2 - CIF");
    EXPECT_TRUE(Checked(page, 1358));
    EXPECT_EQ(Text(page, 1214), "IP Address");
    EXPECT_EQ(Text(page, 1375), "80");
    // The three boxes mirror the first byte of records 1 to 3; channel 2's is 0.
    EXPECT_TRUE(Checked(page, 1341) && !Checked(page, 1342) && Checked(page, 1343));
    Grab(page, "tulverin-web");

    Choose(page, 1359, 2);  // channel 3
    EXPECT_EQ(Text(page, 1360), "Yard");
    EXPECT_EQ(Selected(page, 1072), "15 fps / 1 sec");
    Type(page, 1360, "Gate");
    // The list starts at 1 fps, so index 11 is stored as 12.
    Choose(page, 1072, 11);  // 12 fps, stored at once
    EXPECT_EQ(blocks_.web[126 + 18], 12);
    Choose(page, 1361, 3);  // bitrate "Low": every channel
    Click(page, 1342);      // video of channel 2

    std::vector<BYTE> expected = fixture;
    // The bitrate is shared: the one choice puts 03 at +19 of all four records, whichever channel
    // is shown.
    PatchBytes(expected, 86 + 19, "03");
    // The first byte of channel 2's record, 86 + 20, switched on by its video box.
    PatchBytes(expected, 106, "01");
    PatchBytes(expected, 106 + 19, "03");
    PatchBytes(expected, 126, "01 47 61 74 65");
    PatchBytes(expected, 126 + 18, "0c 03");
    PatchBytes(expected, 146 + 19, "03");
    EXPECT_EQ(HexText(Collect(page)), HexText(expected)) << "channel 1's title stays";

    // The address check reads the controls: a gateway off the address's net is refused.
    page.LoadPage();
    page.GetDlgItem(1371)->SendMessage(IPM_SETADDRESS, 0, (LPARAM)MAKEIPADDRESS(192, 168, 2, 1));
    EXPECT_FALSE(page.ValidateAddress());
    Choose(page, 1366, 1);  // xDSL: the captions after a change of type
    EXPECT_EQ(Text(page, 1214), "PASSWORD");
    // The link type is stored as soon as it is chosen, without CollectPage.
    EXPECT_EQ(blocks_.web[39], 1);
}
