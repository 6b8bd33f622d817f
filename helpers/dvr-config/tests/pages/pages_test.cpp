/*
 * Checks the block helpers and then the link and web pages at byte level, with no window created.
 * The helper tests cover the padded transfer form, address order, text fields and the address
 * check. The page tests build a block from hex, call LoadPage, edit and compare what CollectPage
 * returns. Setters such as SetSerial write into the shared SetupBlocks at once, while values put
 * in m_form are picked up by CollectPage, which fails if a text is wider than its field.
 */
#include <tulverin/Blocks.h>
#include <tulverin/Pages.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tulverin;

namespace {

// "0A 01 ..." (blanks ignored) to bytes.
std::vector<BYTE> Hex(const std::string& text) {
    std::vector<BYTE> out;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n') digits += c;
    // Digits are taken in pairs, and a single digit left at the end is ignored.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back((BYTE)std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

// A block of that size with bytes written at offsets.
std::vector<BYTE> Block(size_t size, std::initializer_list<std::pair<size_t, std::string>> parts) {
    // Bytes not listed in parts stay 0. Each part must fit inside size, since the block does not
    // grow.
    std::vector<BYTE> b(size, 0);
    for (const auto& [off, hex] : parts) {
        const auto bytes = Hex(hex);
        std::memcpy(b.data() + off, bytes.data(), bytes.size());
    }
    return b;
}

}  // namespace

TEST(TulverinBlocks, TransferFormAddressesAndTexts) {
    // A filler other than 0 makes the end of the block at 167 distinct from the zero padding up to
    // 500.
    const std::vector<BYTE> block(kLinkBlockSize, 0x5A);
    const auto t = ToTransfer(block);
    ASSERT_EQ(t.size(), 500u);
    EXPECT_EQ(t[167], 0x5A);
    EXPECT_EQ(t[168], 0);
    EXPECT_EQ(t[499], 0);
    std::vector<BYTE> back;
    // The way back needs the block type to know how many of the 500 bytes belong to the block.
    ASSERT_TRUE(FromTransfer(BLOCK_LINK, t, &back));
    EXPECT_EQ(back, block);
    EXPECT_FALSE(FromTransfer(BLOCK_LINK, std::vector<BYTE>(167, 1), &back)) << "shorter than the block";
    EXPECT_FALSE(FromTransfer(2, t, &back)) << "no block of type 2";
    for (int type : {1, 3, 4, 5, 9}) EXPECT_GT(BlockSize(type), 0u);
    EXPECT_EQ(BlockSize(1) + BlockSize(3) + BlockSize(4) + BlockSize(5) + BlockSize(9), 345u + 120 + 168 + 60 + 171);

    BYTE f[4];
    PutAddress(f, AddressValue(192, 168, 1, 10));
    EXPECT_EQ(std::vector<BYTE>(f, f + 4), Hex("0A 01 A8 C0"));
    EXPECT_EQ(GetAddress(f), AddressValue(192, 168, 1, 10));

    BYTE text[10];
    // In Windows-1251 each letter is one byte, so five letters and the terminator take six of the
    // ten.
    EXPECT_TRUE(PutText(text, 10, "Склад"));
    EXPECT_EQ(std::vector<BYTE>(text, text + 6), Hex("D1 EA EB E0 E4 00")) << "Windows-1251";
    EXPECT_EQ(GetText(text, 10), "Склад");
    EXPECT_FALSE(PutText(text, 10, "eleven chrs")) << "held to the field's width";
    // Reading must stop at the field's width, because no zero byte follows the tenth character.
    std::memcpy(text, "0123456789", 10);
    EXPECT_EQ(GetText(text, 10), "0123456789") << "a text filling its field has no terminator";
}

TEST(TulverinBlocks, TheAddressCheck) {
    const uint32_t ip = AddressValue(192, 168, 1, 10), mask = AddressValue(255, 255, 255, 0);
    const struct {
        uint32_t address, mask, gateway;
        bool dhcp, ok;
    } cases[] = {
        {ip, mask, AddressValue(192, 168, 1, 1), false, true},
        {ip, mask, AddressValue(192, 168, 2, 1), false, false},
        {AddressValue(192, 168, 1, 255), mask, AddressValue(192, 168, 1, 1), false, false},
        {AddressValue(10, 1, 2, 3), AddressValue(254, 0, 0, 0), AddressValue(20, 0, 0, 1), false, true},
        {0, 0, 0, true, true},
        {0, mask, AddressValue(192, 168, 1, 1), false, false},
        {AddressValue(10, 0, 0, 0), AddressValue(255, 0, 0, 0), AddressValue(10, 0, 0, 1), false, false},
        {AddressValue(10, 1, 0, 0), AddressValue(255, 255, 0, 0), AddressValue(10, 1, 0, 1), false, false},
        {AddressValue(10, 1, 2, 3), AddressValue(255, 255, 0, 0), AddressValue(10, 2, 0, 1), false, false},
        {AddressValue(10, 1, 2, 3), AddressValue(255, 255, 0, 0), AddressValue(10, 1, 9, 9), false, true},
        {AddressValue(10, 1, 2, 3), AddressValue(255, 255, 255, 128), AddressValue(10, 1, 2, 200), false, false},
    };
    // The values are printed in hex so that a failure tells which row it came from.
    for (const auto& c : cases)
        EXPECT_EQ(ValidateAddress(c.dhcp, c.address, c.mask, c.gateway), c.ok)
            << std::hex << c.address << " " << c.mask << " " << c.gateway;
}

TEST(TulverinLinkPage, LoadsEditsAndCollectsTheBlock) {
    SetupBlocks blocks;
    // Ethernet, port 4000, SWR on, DHCP off, 192.168.1.10/24 via .1, DNS 8.8.8.8,
    // RS 232 9600 8N1, e-mail on with authentication.
    blocks.link = Block(kLinkBlockSize, {{0, "00"},
                                         {61, "00 A0 0F 00 00 01"},
                                         {67, "0A 01 A8 C0 00 FF FF FF 01 01 A8 C0 08 08 08 08"},
                                         {83, "02 01 00 00"},
                                         {96, "01 6F 70 40 78"},
                                         {127, "01 73 6D 74 70"},
                                         {148, "75 73 65 72"},
                                         {158, "70 77"}});
    CLinkPage page(blocks);
    page.LoadPage();
    EXPECT_TRUE(page.m_bLoaded);
    EXPECT_EQ(page.m_form.port, "4000");
    EXPECT_EQ(page.m_form.recipient, "op@x");
    EXPECT_EQ(page.m_form.smtpServer, "smtp");
    EXPECT_TRUE(page.ValidateAddress());

    // Serial settings are stored at once: RS 232, then port B of RS 422/485.
    page.SetSerial(CLinkPage::kBaud, 4);
    page.SetSerialType(1);
    // Port 1 is port B, so the parity below goes to 93, and the rate set earlier for RS 232 at 83
    // stays.
    page.SetSerialPort(1);
    page.SetSerial(CLinkPage::kParity, 2);
    page.SetSystemId("300");
    EXPECT_EQ(blocks.link[83], 4);
    EXPECT_EQ(blocks.link[93], 2) << "parity of port B";
    EXPECT_EQ(blocks.link[87], 44) << "the number's low 8 bits";

    page.m_form.gateway = AddressValue(192, 168, 1, 254);
    page.m_form.smtpUser = "admin";
    std::vector<BYTE> out;
    size_t width = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    // Taken after the setters ran, so it already holds the new rate, parity and system id; only
    // the m_form edits are patched in below.
    std::vector<BYTE> expected = blocks.link;
    const auto gw = Hex("FE 01 A8 C0");
    std::memcpy(expected.data() + 75, gw.data(), 4);
    // The whole 10-byte user field is cleared first, because the collected text must be followed
    // by zeros up to the field's end.
    std::memset(expected.data() + 148, 0, 10);
    std::memcpy(expected.data() + 148, "admin", 5);
    EXPECT_EQ(out, expected);

    // xDSL: bytes 1 to 61 cleared, the texts copied, DHCP 0.
    page.SetDhcp(1);
    // DHCP is now on in both the block and the form, so the 0 expected at 61 can only come from
    // collecting as xDSL.
    page.m_form.dhcp = 1;
    page.m_form.linkType = 1;
    page.m_form.userId = "dsl";
    page.m_form.password = "secret";
    ASSERT_TRUE(page.CollectPage(&out, &width));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 1, out.begin() + 5), Hex("64 73 6C 00"));
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 31, out.begin() + 38), Hex("73 65 63 72 65 74 00"));
    EXPECT_EQ(out[61], 0) << "saving as xDSL stores DHCP 0";

    // E-mail check off clears 97 to 167.
    page.m_form.emailCheck = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    // ASSERT stops at the first byte that is not 0 and prints its index.
    for (size_t i = 97; i < kLinkBlockSize; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(TulverinLinkPage, ATextWiderThanItsFieldFailsTheCollectionAndChangesNothing) {
    SetupBlocks blocks;
    // The e-mail check must be on: with it off the mail texts are cleared, and the long server
    // name would not be tested against its field.
    blocks.link[96] = 1;
    CLinkPage page(blocks);
    page.LoadPage();
    page.m_form.smtpServer = std::string(21, 's');
    const std::vector<BYTE> before = blocks.link;
    // Three sevens serve as a marker: a failed collection must leave the caller's vector as it
    // was, not empty or half filled.
    std::vector<BYTE> out(3, 7);
    size_t width = 0;
    EXPECT_FALSE(page.CollectPage(&out, &width));
    // The server field runs from 128 to 147, so 20 characters fit and 21 do not.
    EXPECT_EQ(width, 20u);
    EXPECT_EQ(out, std::vector<BYTE>(3, 7));
    EXPECT_EQ(blocks.link, before);
    EXPECT_TRUE(page.m_bLoaded);
}

TEST(TulverinWebPage, ChannelsFrameRatesAndTitles) {
    SetupBlocks blocks;
    // Four channels (model 8194): titles "ONE" and "THREE", frame rates 30 and 15.
    blocks.web = Block(kWebBlockSize, {{17, "0A 01 A8 C0 00 FF FF FF 01 01 A8 C0"},
                                       {33, "A0 0F 50 00 15 00"},
                                       {84, "01 02"},
                                       {86, "01 4F 4E 45"},
                                       {104, "1E 01"},
                                       {126, "01 54 48 52 45 45"},
                                       {144, "0F 02"}});
    CWebPage page(blocks);
    page.m_wModelCode = 8194;
    page.LoadPage();
    EXPECT_EQ(page.m_form.channels, 4);
    EXPECT_EQ(page.m_form.title, "ONE");
    // The form holds a list index, one less than the rate: the byte 1E is 30 fps, index 29.
    EXPECT_EQ(page.m_form.frameRate, 29);
    EXPECT_EQ(page.m_form.mode, 0);
    EXPECT_EQ(page.m_form.httpPort, "80");
    // Index 2 is channel 3, whose record starts at 126.
    page.ChooseChannel(2);
    EXPECT_EQ(page.m_form.title, "THREE");
    page.SetTitle("3RD");
    page.m_form.bitrate = 3;
    std::vector<BYTE> out;
    size_t width = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    // "3RD" is shorter than "THREE", so the zero after it shows that the old letters are cut off.
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 127, out.begin() + 131), Hex("33 52 44 00"));
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 87, out.begin() + 90), Hex("4F 4E 45")) << "channel 1 unchanged";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[86 + 20 * c + 19], 3) << "bitrate in every record";

    // A one-channel model 16400: frame rates saved in steps of 5.
    CWebPage one(blocks);
    one.m_wModelCode = 16400;
    one.LoadPage();
    EXPECT_EQ(one.m_form.channels, 1);
    one.SetFrameRate(11);
    EXPECT_EQ(blocks.web[86 + 18], 12) << "stored at once as chosen";
    ASSERT_TRUE(one.CollectPage(&out, &width));
    // The chosen 12 stays in the block, but collecting for this model lowers it to 10, a multiple
    // of 5.
    EXPECT_EQ(out[86 + 18], 10);
    // Index 2 is 3 fps, which is below the first step of 5 and is saved as 1.
    one.m_form.frameRate = 2;
    ASSERT_TRUE(one.CollectPage(&out, &width));
    EXPECT_EQ(out[86 + 18], 1);
    one.m_form.title = std::string(18, 't');
    EXPECT_FALSE(one.CollectPage(&out, &width));
    // The title lies between the flag and the frame rate of its record, at +1 to +17, which leaves
    // 17 bytes.
    EXPECT_EQ(width, 17u);
}
