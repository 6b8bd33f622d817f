// The export page's conversion steps with the real writer: the sizes offered,
// the file's folder and name, an existing file (asked about) and a busy one
// (refused), finishing keeps the file, cancelling and a refusal by the view
// delete it.
#include <playerrecorded/AviExport.h>

#include <zyvtest/ScratchFolder.h>

#include <mfc/cfile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(AviExport, SizesAndNames) {
    EXPECT_STREQ(kAviPictureSizes[0].text, "NTSC - CIF (352 x 240)");
    EXPECT_EQ(kAviPictureSizes[3].width * 1000 + kAviPictureSizes[3].height, 704480);
    EXPECT_STREQ(kAviPictureSizes[20].text, "QXGA (2048 x 1536)");
    for (const AviPictureSize& s : kAviPictureSizes)
        EXPECT_NE(std::string(s.text).find(std::to_string(s.width) + " x " + std::to_string(s.height)),
                  std::string::npos)
            << s.text;
    EXPECT_EQ(FormatProbedSizeItem("Источник", 352, 240), "Источник (352 x 240)");

    struct Case {
        const char* name;
        int kind, channel;
        const char* path;
    } cases[] = {
        {"NVR_20070803_230607.tal", kAviSourceBackup, 1, "/out/NVR_20070803_230607_CH01.avi"},
        {"Gate.TAL", kAviSourceBackup, 12, "/out/Gate_CH12.avi"},
        {"20100314.nfv", kAviSourceSegment, 3, "/out/20100314_CH03.avi"},
        {"20100314.NFV", kAviSourceBackup, 3, ""},
        {"x.tal", kAviSourceNone, 1, ""},
        {".tal", kAviSourceBackup, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeAviPath("/out", c.name, c.kind, c.channel), c.path) << c.name;
}

TEST(AviExport, ExistingBusyFinishedCancelledAndRefused) {
    const std::string dir = zyvtest::NewScratchFolder("zyv-aviexport");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/Backup/NVR_20070803_230607_CH01.avi";
    int asked = 0, busy = 0;
    bool answer = false;
    auto ask = [&] {
        ++asked;
        return answer;
    };
    auto sayBusy = [&] { ++busy; };
    auto start = [&](CAviExport& e) {
        return e.Start("", dir, "NVR_20070803_230607.tal", kAviSourceBackup, 1, 64, 48, ask, sayBusy);
    };

    CAviExport exp;
    ASSERT_TRUE(start(exp));
    EXPECT_EQ(exp.GetPath(), file);
    EXPECT_TRUE(exp.IsConverting());
    EXPECT_EQ(asked, 0);
    std::vector<BYTE> picture(64 * 48 * 4, 0x80);
    for (int i = 0; i < 3; ++i) exp.Writer().PutVideoFrame(picture.data(), static_cast<int>(picture.size()), 1000, i * 100);
    EXPECT_TRUE(exp.Finish());
    EXPECT_FALSE(exp.IsConverting());
    ASSERT_TRUE(fs::exists(file));
    const auto size = fs::file_size(file);
    EXPECT_GT(size, 0u);

    // It exists: the operator is asked; no keeps it as it was.
    EXPECT_FALSE(start(exp));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fs::file_size(file), size);
    // Held by another program: refused without asking.
    {
        CFile holder;
        ASSERT_TRUE(holder.Open(file.c_str(), CFile::modeRead | CFile::shareExclusive));
        EXPECT_FALSE(start(exp));
        EXPECT_EQ(busy, 1);
        EXPECT_EQ(asked, 1);
    }
    // Yes writes over it; cancelling deletes it.
    answer = true;
    ASSERT_TRUE(start(exp));
    EXPECT_EQ(asked, 2);
    exp.Cancel(0);
    EXPECT_FALSE(exp.IsConverting());
    EXPECT_FALSE(fs::exists(file));
    // The view refuses to play after the file was opened: it goes too.
    ASSERT_TRUE(start(exp));
    EXPECT_TRUE(fs::exists(file));
    exp.Refused();
    EXPECT_FALSE(exp.IsConverting());
    EXPECT_FALSE(fs::exists(file));
    // Another kind of source starts nothing.
    EXPECT_FALSE(exp.Start("", dir, "NVR_20070803_230607.tal", kAviSourceNone, 1, 64, 48, ask, sayBusy));
    EXPECT_FALSE(exp.IsConverting());
    std::error_code ec;
    fs::remove_all(dir, ec);
}
