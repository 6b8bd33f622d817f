/*
 * Drives the screen, event and system setup pages without creating their windows. Each test writes
 * known bytes into a SetupBlocks, sets the model code where it matters, calls LoadPage, edits
 * through setters or m_form, and checks the bytes CollectPage returns. Setters act on the channel
 * chosen last, so the order of ChooseChannel and the edits decides which byte changes. Bytes no
 * edit touches must come back as loaded.
 */
#include <tulverin/Pages.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tulverin;

TEST(TulverinScreenPage, ChannelsContrastTitlesAndCovert) {
    SetupBlocks blocks;
    // Channel 1 "Вход" (UTF-16LE), channel 12 "K12"; contrast of channel 1 at 16; VGA.
    const char16_t in1[] = u"Вход";
    // Titles are stored low byte first: В is U+0412, so it goes in as 12 04.
    for (int k = 0; k < 4; ++k) {
        blocks.screen[2 * k] = (BYTE)in1[k];
        blocks.screen[2 * k + 1] = (BYTE)(in1[k] >> 8);
    }
    // The literal is split after each zero because "\01" would be read as one octal escape, not a
    // zero and the digit 1. Each title takes 16 bytes, so channel 12 starts at 176.
    std::memcpy(blocks.screen.data() + 16 * 11,
                "K\0"
                "1\0"
                "2\0",
                6);
    blocks.screen[272] = 16;
    blocks.screen[304] = 1;
    blocks.screen[344] = 0;
    CScreenPage page(blocks);
    page.m_wModelCode = 32771;
    page.LoadPage();
    EXPECT_EQ(page.m_form.channels, 9);
    EXPECT_FALSE(page.m_form.spotTitleEnabled);
    EXPECT_EQ(page.m_form.videoOutput, "COMPOSITE");
    ASSERT_EQ(page.m_form.contrastItems.size(), 19u);
    // With 19 items the list runs from -9 to 9, so stored index 16 reads 16 - 9 = 7.
    EXPECT_EQ(page.m_form.contrastItems[page.m_form.contrast], "7");
    EXPECT_EQ(page.m_form.title, "Вход");

    page.SetTitle("ABCDEFGHIJ");  // ten characters: cut to eight
    // Channel indexes count from 0, so the title above went to channel 1 and the edits below go to
    // channel 2.
    page.ChooseChannel(1);
    page.SetTitle("한국어다");  // four double-byte characters fit
    page.SetContrast(3);
    page.ChooseCovertChannel(4);
    page.SetLiveCovert(1);
    page.m_form.display[1] = 1;
    std::vector<BYTE> out;
    size_t width = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    std::string t1(reinterpret_cast<const char*>(out.data()), 16);
    EXPECT_EQ(t1, std::string("A\0B\0C\0D\0E\0F\0G\0H\0", 16));
    EXPECT_EQ(out[16], 0x5C);  // 한 U+D55C
    EXPECT_EQ(out[17], 0xD5);
    EXPECT_EQ(out[16 + 6], 0xE4);  // 다 U+B2E4
    EXPECT_EQ(out[16 + 7], 0xB2);
    EXPECT_EQ(out[16 + 8], 0);
    // The length is passed explicitly because a plain C string would end at the first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 176, 6), std::string("K\0"
                                                                                           "1\0"
                                                                                           "2\0",
                                                                                           6))
        << "a channel beyond the model's nine goes back as received";
    EXPECT_EQ(out[273], 3);
    // Live covert flags start at 309, one per channel, and the chosen index was 4.
    EXPECT_EQ(out[309 + 4], 1);
    EXPECT_EQ(out[305], 1);
    EXPECT_EQ(out[304], 1) << "as loaded";

    page.m_form.title = std::string(17, 'x');
    EXPECT_FALSE(page.CollectPage(&out, &width)) << "the title edit holds at most 16 characters";

    blocks.screen[344] = 1;
    CScreenPage vga(blocks);
    vga.m_wModelCode = 0x8001;
    vga.LoadPage();
    EXPECT_EQ(vga.m_form.channels, 16);
    EXPECT_EQ(vga.m_form.videoOutput, "VGA");
    EXPECT_EQ(vga.m_form.contrastItems.front(), "-7");
    EXPECT_EQ(vga.m_form.contrastItems.size(), 15u);
}

TEST(TulverinEventPage, DisplayTimesChannelsAndRelays) {
    SetupBlocks blocks;
    blocks.event[5] = 99;
    blocks.event[7] = 0xAB;  // kept
    blocks.event[82] = 1;
    std::memcpy(blocks.event.data() + 83, "STX", 3);
    blocks.event[117] = 3;
    CEventPage page(blocks);
    page.m_wModelCode = 0x8001;
    page.LoadPage();
    EXPECT_EQ(page.m_form.maxTime, 0) << "99 shows ALWAYS";
    EXPECT_EQ(page.m_form.header1, "STX");
    // The line count is stored less one: byte 3 means 4 lines.
    EXPECT_EQ(page.m_form.lines, 4);

    page.ChooseMotionChannel(2);
    page.SetMotion(1);
    page.ChooseMotionChannel(5);
    page.SetAreaDisplay(1);
    page.ChooseSensorChannel(16);  // "ALL"
    page.SetSensorType(1);
    page.m_form.maxTime = 1;  // "3 sec"
    page.m_form.relays[5] = 1;
    std::vector<BYTE> out;
    size_t width = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    // List index and stored byte differ: index 1, "3 sec", is stored as 2, while index 0, ALWAYS,
    // is stored as 99.
    EXPECT_EQ(out[5], 2);
    EXPECT_EQ(out[24 + 2], 1);
    EXPECT_EQ(out[24 + 5], 0) << "only the chosen channel's byte";
    EXPECT_EQ(out[40 + 5], 1);
    // "ALL" writes the sensor type into each of the 16 channel bytes from 8 to 23.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(out[8 + c], 1);
    EXPECT_EQ(out[61], 1);
    EXPECT_EQ(out[7], 0xAB);
    page.m_form.maxTime = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    EXPECT_EQ(out[5], 99);
}

TEST(TulverinSystemPage, AliasCameraIdsAndProtocols) {
    SetupBlocks blocks;
    std::memcpy(blocks.system.data() + 2, "Main DVR", 8);
    blocks.system[58] = 0x77;  // kept
    CSystemPage page(blocks);
    page.LoadPage();
    EXPECT_EQ(page.m_form.alias, "Main DVR");
    page.ChooseChannel(3);
    page.SetCameraId("300");
    EXPECT_EQ(blocks.system[25 + 3], 44) << "the number's low 8 bits";
    page.SetProtocol(2);
    page.m_form.alias = "ab한국";
    page.m_form.language = 10;
    std::vector<BYTE> out;
    size_t width = 0;
    ASSERT_TRUE(page.CollectPage(&out, &width));
    // The two Korean letters are dropped and the rest of the 20-byte field is zeroed, so nothing
    // of "Main DVR" remains.
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 2, out.begin() + 22),
              (std::vector<BYTE>{'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[41 + 3], 2);
    EXPECT_EQ(out[58], 0x77);
    page.m_form.alias = std::string(21, 'a');
    EXPECT_FALSE(page.CollectPage(&out, &width));
    // On failure width reports the limit that was exceeded, here the alias field's 20 bytes.
    EXPECT_EQ(width, 20u);
}
