// The pages' segment catalogue and segment reading: segments the simulated
// recorder software leaves on the drives of a drive map, listed for a PC time
// range and shown by PC date; headers and indexes that are refused, with
// their traces.
#include <playerrecorded/SegmentCatalog.h>

#include <nvrsim/Media.h>
#include <nvrsim/Segments.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/TempRoot.h>

#include <mfc/treectrl.h>
#include <mfc/wnd.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A recorder clock runs at UTC plus its zone and daylight saving.
time_t ToLocal(time_t t, int zone, int dst) { return t ? t - zone * 60 - dst * 60 : 0; }

// timegm reads the fields as UTC whatever TZ says, so these times do not depend on the fixture's
// zone. The struct counts years from 1900 and months from 0: 2026 and 5 become 126 and 4.
time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

// Runs each test with the PC's zone set to UTC, so that the dates and times shown in the tree are
// the same on every machine, and gives it a temporary root to write segments into.
class SegmentCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The value is copied before setenv, which may invalidate the pointer getenv returned.
        if (tz) oldTz = tz;
        // Kept apart from the string because an empty TZ and an unset one are different states to
        // restore.
        hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library takes over the changed variable here; TearDown needs the same call after
        // restoring it.
        tzset();
    }
    void TearDown() override {
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // A header file of a segment with one index entry (channel 5) behind it.
    std::string WriteFile(const std::string& name, DWORD camera, DWORD start, DWORD end, const char* version,
                          DWORD indexSize = 40, DWORD dataSize = 100, DWORD indexOffset = 276) {
        ZYVI_SEGMENT_HEADER h{};
        h.dwDeviceId = 7;
        strcpy(h.szDeviceName, "PC NVR");
        h.dwCameraId = camera;
        strcpy(h.szCameraName, "Gate");
        h.dwStart = start;
        h.dwEnd = end;
        h.dwDataSize = dataSize;
        h.dwIndexOffset = indexOffset;
        h.dwIndexSize = indexSize;
        // The file is 316 bytes long whatever sizes and offset the header claims, which lets a
        // test claim an index at 100000 that is not there.
        std::vector<BYTE> bytes(276 + 40);
        ZyviBuildSegmentHeader(bytes.data(), h, version);
        ZYVI_FRAME_HEADER e{};
        // The frame's 100 bytes from 176 end at 276, just where the index starts by default. No
        // frame data is written, so these files serve for reading headers and indexes, not for
        // playing.
        e.dwOffset = 176;
        e.dwLength = 100;
        e.dwTime = start;
        e.byType = 1;
        e.wChannel = 5;
        ZyviPutFrameHeader(bytes.data() + 276, e);
        const std::string path = root.path() + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    zyvtest::TempRoot root;
    std::string oldTz;
    bool hadTz = false;
};

}  // namespace

// Three segments of camera 3 on two fixed drives, one on a removable drive
// and one of another camera. The range is the PC's: a segment whose recorder
// clock runs nine hours ahead is found by its PC time, one that ends exactly
// at the range's start is not; all finds every one of camera 3, ordered by
// camera and start, under the PC date of its start. Each plays from its .VTP
// when it has one, else from its .NFV.
TEST_F(SegmentCatalogTest, SimulatedSegmentsOnTheFixedDrivesByPcTime) {
    nvrsim::MediaOptions o;
    o.seconds = 1;
    std::string err;
    fs::create_directories(root.path() + "/clip");
    auto clip = nvrsim::MediaClip::Generate(o, root.path() + "/clip", &err);
    ASSERT_TRUE(clip) << err;
    const std::string c = root.path() + "/c", d = root.path() + "/d", e = root.path() + "/e";
    fs::create_directories(zyv::InstallRoot());
    // The map ties each drive letter to a folder under the test root and gives its type. It has to
    // be written before the drives are first asked for.
    std::ofstream(zyv::InstallRoot() + "/drives.map")
        << "C:\tfixed\t" << c << "\nD:\tremovable\t" << d << "\nE:\tfixed\t" << e << "\n";
    ASSERT_EQ(GetLogicalDrives(), 0x1Cu);  // C, D, E
    // Start and end are on the recorder's clock; zone and dst are the minutes by which that clock
    // runs ahead of the PC's UTC.
    struct Seg {
        std::string drive, folder, name;
        time_t start, end;
        int zone, dst;
        bool separate;
    };
    // In PC time "ahead" starts at 10:00 - 540 min = 01:00 and "summer" at 01:30 - 60 min = 00:30.
    // The checks below use segs[0] and segs[1] by position, so these two must stay first.
    const std::vector<Seg> segs = {
        {c, "7_3", "ahead", Utc(2026, 5, 2, 10, 0, 0), Utc(2026, 5, 2, 10, 0, 2), 540, 0, true},
        {e, "7_3", "summer", Utc(2026, 5, 2, 1, 30, 0), Utc(2026, 5, 2, 1, 30, 2), 0, 60, false},
        {c, "7_3", "before", Utc(2026, 5, 1, 23, 59, 58), Utc(2026, 5, 2, 0, 0, 0), 0, 0, false},
        {d, "7_3", "removable", Utc(2026, 5, 2, 0, 10, 0), Utc(2026, 5, 2, 0, 10, 1), 0, 0, false},
        {c, "7_4", "other", Utc(2026, 5, 2, 0, 10, 0), Utc(2026, 5, 2, 0, 10, 1), 0, 0, false},
    };
    for (const Seg& s : segs) {
        nvrsim::SegmentSpec spec;
        // The search goes by the folder name, device then camera: 7_3 is device 7, camera 3. The
        // ids set in the header below must agree with it.
        spec.folder = s.drive + "/QZRecordingSR/" + s.folder;
        fs::create_directories(spec.folder);
        spec.baseName = s.name;
        // Channel 9 comes back below as bit 8 of the first mask word.
        spec.channel = 9;
        spec.start = static_cast<std::uint32_t>(s.start);
        spec.end = static_cast<std::uint32_t>(s.end);
        spec.zone = static_cast<std::int16_t>(s.zone);
        spec.dst = static_cast<std::uint8_t>(s.dst);
        spec.separateIndex = s.separate;
        spec.deviceId = 7;
        spec.cameraId = s.folder == "7_3" ? 3 : 4;
        ASSERT_TRUE(nvrsim::WriteSegment(*clip, spec, &err)) << err;
    }

    CSegmentCatalog catalog(ToLocal);
    // From 00:00 to 02:00 PC time this finds 00:30 and 01:00. On the recorder's clock "ahead"
    // starts at 10:00, outside the range, so comparing without the conversion would miss it.
    catalog.ScanRecordingFolders(7, 3, Utc(2026, 5, 2, 0, 0, 0), Utc(2026, 5, 2, 2, 0, 0), FALSE);
    ASSERT_EQ(catalog.GetCount(), 2u);
    EXPECT_STREQ(catalog.GetAt(0)->szPath, "E:\\QZRecordingSR\\7_3\\summer.NFV");
    EXPECT_STREQ(catalog.GetAt(1)->szPath, "C:\\QZRecordingSR\\7_3\\ahead.NFV");
    EXPECT_TRUE(catalog.m_traces.empty());

    catalog.Clear();
    catalog.ScanRecordingFolders(7, 3, 0, 0, FALSE);  // no range, no search
    EXPECT_EQ(catalog.GetCount(), 0u);
    // With the last argument TRUE the zero range is ignored, and "before" joins the other two. The
    // removable drive and the other camera stay out even so.
    catalog.ScanRecordingFolders(7, 3, 0, 0, TRUE);
    ASSERT_EQ(catalog.GetCount(), 3u);
    // A reference into the catalogue, usable only until the Clear near the end of the test.
    const SegmentCatalogEntry& ahead = *catalog.GetAt(2);
    EXPECT_STREQ(catalog.GetAt(0)->szPath, "C:\\QZRecordingSR\\7_3\\before.NFV");
    EXPECT_EQ(ahead.dwDeviceId, 7u);
    EXPECT_EQ(ahead.dwCameraId, 3u);
    EXPECT_EQ(ahead.nZone, 540);
    // The entry keeps the recorder's own 10:00; the conversion to 01:00 is left to those who show
    // or compare it.
    EXPECT_EQ(ahead.dwStart, static_cast<DWORD>(segs[0].start));

    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "results", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 300, 300), &parent, 1639));
    ASSERT_TRUE(catalog.FillResultTree(tree));
    HTREEITEM day1 = tree.GetRootItem();
    ASSERT_NE(day1, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(day1)), "2026-05-01");
    HTREEITEM day2 = tree.GetNextSiblingItem(day1);
    ASSERT_NE(day2, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(day2)), "2026-05-02");
    EXPECT_EQ(tree.GetNextSiblingItem(day2), nullptr);
    HTREEITEM first = tree.GetChildItem(day1);
    EXPECT_EQ(std::string(tree.GetItemText(first)), "23:59:58 ~ 00:00:00");
    // Filling the tree also selects the earliest segment, so a page has a selection without a
    // click.
    EXPECT_EQ(tree.GetSelectedItem(), first);
    HTREEITEM b = tree.GetChildItem(day2);
    EXPECT_EQ(std::string(tree.GetItemText(b)), "00:30:00 ~ 00:30:02");
    HTREEITEM a = tree.GetNextSiblingItem(b);
    EXPECT_EQ(std::string(tree.GetItemText(a)), "01:00:00 ~ 01:00:02");
    // An item carries the address of its catalogue entry, not a copy. The tree must be refilled or
    // emptied whenever the catalogue's entries go.
    EXPECT_EQ(tree.GetItemData(a), reinterpret_cast<DWORD_PTR>(&ahead));
    int image = 0, selected = 0;
    tree.GetItemImage(day2, image, selected);
    // Day items show image 7 and segment items image 6, so the image list given to the tree needs
    // at least eight images.
    EXPECT_EQ(image, 7);
    tree.GetItemImage(a, image, selected);
    EXPECT_EQ(image, 6);

    std::string trace;
    const std::string vtp = ChooseSegmentPlayPath(ahead, &trace);
    EXPECT_EQ(vtp, "C:\\QZRecordingSR\\7_3\\ahead.VTP");
    EXPECT_TRUE(trace.empty());
    SegmentFileInfo info;
    ASSERT_TRUE(ReadSegmentFileInfo(vtp.c_str(), ToLocal, &info, &trace)) << trace;
    EXPECT_EQ(info.version, 0x20001u);
    // Unlike the catalogue entry, the file info has its times already converted: 10:00 less 540
    // minutes is 01:00.
    EXPECT_EQ(info.start, Utc(2026, 5, 2, 1, 0, 0));
    EXPECT_EQ(info.end, Utc(2026, 5, 2, 1, 0, 2));
    EXPECT_EQ(info.zone, 540);
    // Channel n sets bit n - 1, so channel 9 gives 1 << 8.
    EXPECT_EQ(info.masks[0], 1u << 8);
    EXPECT_EQ(info.first.byType, 1);

    const std::string nfv = ChooseSegmentPlayPath(*catalog.GetAt(1), &trace);
    EXPECT_EQ(nfv, "E:\\QZRecordingSR\\7_3\\summer.NFV");
    // The trace tells of the .VTP that was looked for and not found. It does not mean failure
    // here, as the .NFV is still returned.
    EXPECT_EQ(trace, "Failed to CreateFile. ErrCode=2");
    ASSERT_TRUE(ReadSegmentFileInfo(nfv.c_str(), ToLocal, &info, &trace)) << trace;
    EXPECT_EQ(info.start, Utc(2026, 5, 2, 0, 30, 0));
    EXPECT_EQ(info.dst, 60);
    // The first entry of the data file's own index points at its frame.
    std::ifstream f(e + "/QZRecordingSR/7_3/summer.NFV", std::ios::binary);
    std::vector<char> frame(info.first.dwLength);
    f.seekg(info.first.dwOffset);
    ASSERT_TRUE(f.read(frame.data(), frame.size()));
    // The clip is asked in milliseconds on the recorder's clock, so the start goes in unconverted,
    // 01:30 and not the PC's 00:30.
    const auto& want = clip->VideoAt(static_cast<std::uint64_t>(segs[1].start) * 1000).data;
    ASSERT_EQ(frame.size(), want.size());
    EXPECT_EQ(memcmp(frame.data(), want.data(), want.size()), 0);

    // The SDK's file player walks both from their drive paths.
    CZyviSDK sdk;
    sdk.SetParentWnd(parent.GetSafeHwnd());
    ASSERT_EQ(sdk.InitSDKOption(1, 1), 1);
    ASSERT_EQ(sdk.GetFileTimelineInfo(vtp.c_str(), ZYVI_FILE_FORMAT_SEGMENT), 1);
    EXPECT_EQ(sdk.GetFilePlayer()->GetVideoIndexSize(), 50u);  // 2 s at 25 a second
    ASSERT_EQ(sdk.GetFileTimelineInfo(nfv.c_str(), ZYVI_FILE_FORMAT_SEGMENT), 1);
    EXPECT_EQ(sdk.GetFilePlayer()->GetVideoIndexSize(), 50u);
    EXPECT_GT(sdk.GetFilePlayer()->GetAudioIndexSize(), 0u);
    sdk.CloseFilePlay();

    catalog.Clear();
    // An empty catalogue gives FALSE but still clears the tree, so no item is left with the
    // address of an entry that is gone.
    EXPECT_FALSE(catalog.FillResultTree(tree));
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

// Headers a scan leaves out, with their traces, and the order of equal keys.
TEST_F(SegmentCatalogTest, ScanSkipsWhatItCannotListAndKeepsOrder) {
    // The two size cases carry versions 1.0 and 1.1, which pass the version check, so their traces
    // can come only from the zero size.
    struct Case {
        const char* name;
        const char* version;
        DWORD indexSize, dataSize;
        const char* trace;
    } cases[] = {
        {"v3", "NVR File System Ver.3.0", 40, 100, "Unknown File System Version."},
        {"noindex", "NVR File System Ver.1.0", 0, 100, "IndexSize is zero."},
        {"nodata", "NVR File System Ver.1.1", 40, 0, "DataSize is zero."},
    };
    CSegmentCatalog catalog(ToLocal);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Traces pile up from call to call; without this the count of one below would fail from
        // the second case on.
        catalog.m_traces.clear();
        catalog.AddSegmentToCatalog(WriteFile(std::string(k.name) + ".NFV", 1, 1000, 2000, k.version, k.indexSize,
                                              k.dataSize).c_str(), 0, 0, TRUE);
        EXPECT_EQ(catalog.GetCount(), 0u);
        ASSERT_EQ(catalog.m_traces.size(), 1u);
        EXPECT_EQ(catalog.m_traces[0], k.trace);
    }
    // A foreign file and a short one.
    const std::string foreign = WriteFile("foreign.NFV", 1, 1000, 2000, "NVR File System Ver.2.0");
    {
        // Opening for both reading and writing keeps the content. Only the first five bytes
        // change, so the signature alone makes the file foreign.
        std::fstream f(foreign, std::ios::binary | std::ios::in | std::ios::out);
        f.write("Other", 5);
    }
    catalog.m_traces.clear();
    catalog.AddSegmentToCatalog(foreign.c_str(), 0, 0, TRUE);
    std::ofstream(root.path() + "/short.NFV") << "Zyvora";
    catalog.AddSegmentToCatalog((root.path() + "/short.NFV").c_str(), 0, 0, TRUE);
    catalog.AddSegmentToCatalog((root.path() + "/missing.NFV").c_str(), 0, 0, TRUE);
    EXPECT_EQ(catalog.GetCount(), 0u);
    // Three files were refused but one trace is left: a file too short for a header and a missing
    // one are passed over silently.
    EXPECT_EQ(catalog.m_traces, std::vector<std::string>{"Unknown File System."});

    // Camera first, then start; equal keys keep the order they were added in.
    const std::string b1 = WriteFile("b1.NFV", 2, 1000, 2000, "NVR File System Ver.2.0");
    const std::string a = WriteFile("a.NFV", 1, 5000, 6000, "NVR File System Ver.2.0");
    const std::string b2 = WriteFile("b2.NFV", 2, 1000, 2000, "NVR File System Ver.2.1");
    const std::string b0 = WriteFile("b0.NFV", 2, 500, 2000, "NVR File System Ver.2.1");
    // Added as b1, a, b2, b0 and listed as a, b0, b1, b2. Camera 1 comes first despite its later
    // start of 5000, and b1 stays before b2 because both have camera 2 and start 1000.
    for (const std::string* p : {&b1, &a, &b2, &b0}) catalog.AddSegmentToCatalog(p->c_str(), 0, 0, TRUE);
    ASSERT_EQ(catalog.GetCount(), 4u);
    const std::string order[] = {a, b0, b1, b2};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(catalog.GetAt(i)->szPath, order[i]) << i;
}

// Reading one segment: the refusals and their traces.
TEST_F(SegmentCatalogTest, ReadingASegmentRefusesWhatItCannotPlay) {
    // Each case spoils one thing in an otherwise readable file: an index one byte short of a
    // 40-byte entry, an unknown version, an index offset beyond the file's 316 bytes, and an end
    // equal to the start. The first is refused without a trace.
    struct Case {
        const char* name;
        DWORD start, end;
        const char* version;
        DWORD indexSize, indexOffset;
        const char* trace;
    } cases[] = {
        {"small.VTP", 1000, 2000, "NVR File System Ver.2.0", 39, 276, ""},
        {"unknown.NFV", 1000, 2000, "NVR File System Ver.9.9", 40, 276, "Unsupported file system."},
        {"beyond.NFV", 1000, 2000, "NVR File System Ver.2.0", 40, 100000, "Failed to Read VideoHeader ErrCode=5"},
        {"empty.NFV", 2000, 2000, "NVR File System Ver.2.0", 40, 276,
         "Error occurred in GetFileInfo. StartTime=2000, EndTime=2000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string p = WriteFile(k.name, 1, k.start, k.end, k.version, k.indexSize, 100, k.indexOffset);
        SegmentFileInfo info;
        // Set to a value other than zero so that the check for 0 below proves the refusal resets
        // the info, leaving nothing of an earlier segment in it.
        info.version = 1;
        std::string trace;
        EXPECT_FALSE(ReadSegmentFileInfo(p.c_str(), ToLocal, &info, &trace));
        EXPECT_EQ(trace, k.trace);
        EXPECT_EQ(info.version, 0u);
        EXPECT_EQ(info.masks[0], 0u);
    }
    std::string trace;
    SegmentFileInfo info;
    EXPECT_FALSE(ReadSegmentFileInfo((root.path() + "/none.NFV").c_str(), ToLocal, &info, &trace));
    EXPECT_EQ(trace, "Failed to CreateFile. ErrCode=2");
    // A start before the clock's epoch once in the PC's time is refused.
    const std::string early = WriteFile("early.NFV", 1, 1000, 5000, "NVR File System Ver.2.0");
    // Moves every time back by 3000 seconds and ignores zone and dst: the start 1000 becomes -2000
    // and the end 5000 becomes 2000.
    const auto behind = [](time_t t, int, int) { return t - 3000; };
    std::string early_trace;
    EXPECT_FALSE(ReadSegmentFileInfo(early.c_str(), behind, &info, &early_trace));
    // The trace prints the start as an unsigned 32-bit number, so -2000 shows as 4294967296 - 2000
    // = 4294965296. Compared unsigned, it would also lie after the end.
    EXPECT_EQ(early_trace, "Error occurred in GetFileInfo. StartTime=4294965296, EndTime=2000");
    // A data file whose index lies behind its data.
    const std::string good = WriteFile("good.NFV", 1, 1000, 2000, "NVR File System Ver.1.0");
    // The counterpart to the refusals: the same helper's defaults give a readable file, so the
    // cases above fail for what they change. Version 1.0 is read as 0x10000 and the entry's
    // channel 5 as bit 4.
    ASSERT_TRUE(ReadSegmentFileInfo(good.c_str(), ToLocal, &info, &trace));
    EXPECT_EQ(info.version, 0x10000u);
    EXPECT_EQ(info.masks[0], 1u << 4);
    EXPECT_EQ(info.first.dwLength, 100u);
    EXPECT_EQ(info.cameraName, "Gate");
}
