// The video tile without a device: picture layout, status texts, indicators,
// camera names, snapshot files and instant-recording paths.
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/menu.h>
#include <mfc/msgbox.h>
#include <win/roots.h>
#include <zyvtest/TempRoot.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stands in for the frame the tile reports to. Calls from the tile are recorded in public members
// for the tests to compare, and the queries are answered from fields a test may change between two
// actions. The fixture registers it with SetWallHost, which takes a pointer, so it has to outlive
// its registration.
class FakeHost : public CWallHost {
public:
    std::vector<std::string> renames, trays;
    CString snapshotFolder;
    int snapshotFormat = 1;
    void RenameCamera(int deviceID, int cameraNumber, const char* oldName, const char* name) override {
        // One entry per call, as "old->new", so the size of the vector also shows that no further
        // rename was sent.
        renames.push_back(std::string(oldName) + "->" + name);
    }
    void ShowTrayNotification(const char* text) override { trays.push_back(text); }
    CString GetSnapshotFolder() override { return snapshotFolder; }
    BOOL full = FALSE;
    // The tile's number is ignored: one flag answers for the whole wall.
    BOOL IsFullScreen(int) override { return full; }
    std::vector<CString> presetNames, tourNames;
    std::vector<int> presetNumbers, tourNumbers;
    // The counters tell a call with empty lists from no call at all, which the vectors alone could
    // not show.
    int presetFills = 0, tourFills = 0;
    void FillPtzPresetLists(const CWndMonitor*, const std::vector<CString>& names,
                            const std::vector<int>& numbers) override {
        ++presetFills;
        // Copied, because the references belong to the tile and need not last beyond the call.
        presetNames = names;
        presetNumbers = numbers;
    }
    void FillPtzTourLists(const CWndMonitor*, const std::vector<CString>& names,
                          const std::vector<int>& numbers) override {
        ++tourFills;
        tourNames = names;
        tourNumbers = numbers;
    }
    int GetSnapshotFormat() override { return snapshotFormat; }
};

TEST(TileLayout, FittedPictureFollowsTheFormula) {
    // 400 x 300: s = min(400 / 352, 257 / 240) = 1.0708..., so the picture is
    // 376 x 257 at x = 12 (the formula, not the 352 x 240 at 24 of the example).
    MonitorVideoRect r = LayoutMonitorVideo(400, 300, false, false, 0, 0);
    // 257 is 300 less a 43-pixel strip under the picture. 257 / 240 is smaller than 400 / 352 =
    // 1.136, so the height decides: 352 * 257 / 240 = 376.9, cut to 376, and (400 - 376) / 2 = 12.
    EXPECT_EQ(r.width, 376);
    EXPECT_EQ(r.height, 257);
    EXPECT_EQ(r.x, 12);
    EXPECT_EQ(r.y, 0);
    // A client exactly 352 x 283 holds the picture at its own size.
    r = LayoutMonitorVideo(352, 283, false, false, 0, 0);
    EXPECT_EQ(r.width, 352);
    EXPECT_EQ(r.height, 240);
    // Window mode 2 fills the client area; native size centres the stream's picture.
    r = LayoutMonitorVideo(400, 300, true, false, 0, 0);
    EXPECT_EQ(r.width, 400);
    // The full 300 rows: this mode does not keep the 43-pixel strip free.
    EXPECT_EQ(r.height, 300);
    r = LayoutMonitorVideo(800, 600, false, true, 704, 480);
    // (800 - 704) / 2 = 48 across. Down, the strip goes first: (600 - 43 - 480) / 2 = 77 / 2, cut
    // to 38.
    EXPECT_EQ(r.x, 48);
    EXPECT_EQ(r.y, 38);
    r = LayoutMonitorVideo(400, 300, false, true, 704, 480);
    // 704 x 480 does not fit into 400 x 257, so the picture takes the whole area above the strip
    // and starts at 0 instead of a negative offset.
    EXPECT_EQ(r.width, 400);
    EXPECT_EQ(r.height, 257);
    EXPECT_EQ(r.x, 0);
}

TEST(TileStatus, ResultCodesAndTexts) {
    // The same result can mean different things at the two stages. 0x80000069 is a bad password
    // (69) on connecting but a plain video failure (50) on starting live video; 0x800004B0 is the
    // reverse, a general connect failure (47) but an unsupported codec (90) for video. The last
    // row shows the general answers, 47 and 50.
    const struct {
        ZYV_RESULT result;
        int connect, live;
    } cases[] = {
        {ZYV_RESULT(0x80000013u), 94, 94}, {ZYV_RESULT(0x80000064u), 95, 50}, {ZYV_RESULT(0x80000068u), 35, 50},
        {ZYV_RESULT(0x80000069u), 69, 50}, {ZYV_RESULT(0x800003EAu), 47, 37}, {ZYV_RESULT(0x800004B0u), 47, 90},
        {ZYV_RESULT(0x80000001u), 47, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectResultToStatus(c.result), c.connect) << std::hex << c.result;
        EXPECT_EQ(LiveStartResultToStatus(c.result), c.live) << std::hex << c.result;
    }
    EXPECT_EQ(std::string(GetMonitorStatusText(TILE_STATUS_USER_NOT_AUTHORIZED)),
              "Ошибка: Неавторизованный пользователь");
    EXPECT_EQ(std::string(GetMonitorStatusText(TILE_STATUS_LIVE)), "Воспроизведение видео");
    EXPECT_EQ(std::string(GetMonitorStatusText(TILE_STATUS_NO_DATA)), "Error : No data received ");
    EXPECT_EQ(std::string(GetMonitorStatusText(TILE_STATUS_NO_MORE_STREAM)), "Error : No More Stream");
    // 6 belongs to no named status; such a number must yield an empty text.
    EXPECT_EQ(std::string(GetMonitorStatusText(TileStatus(6))), "");
}

// Every status keeps the number the tiles and the frame exchange.
TEST(TileStatusNames, EachNameHasItsNumber) {
    // The numbers have gaps, such as 6 to 16 and 64 to 67, so they cannot be had by counting the
    // names. A renumbered status would be read as another one by whoever receives it.
    const struct {
        TileStatus status;
        int number;
    } names[] = {
        {TILE_STATUS_NONE, 0},
        {TILE_STATUS_ALREADY_CONNECTED, 1},
        {TILE_STATUS_CONNECTING, 2},
        {TILE_STATUS_CONNECTED, 3},
        {TILE_STATUS_NO_VIDEO, 4},
        {TILE_STATUS_STARTING_VIDEO, 5},
        {TILE_STATUS_LIVE, 17},
        {TILE_STATUS_STOPPING_VIDEO, 22},
        {TILE_STATUS_STOPPING_PLAYBACK, 27},
        {TILE_STATUS_DISCONNECTING, 32},
        {TILE_STATUS_DISCONNECTED, 33},
        {TILE_STATUS_IP_NOT_AUTHORIZED, 34},
        {TILE_STATUS_USER_NOT_AUTHORIZED, 35},
        {TILE_STATUS_NO_PICTURE, 36},
        {TILE_STATUS_VIDEO_CHANNEL_CLOSED, 37},
        {TILE_STATUS_VIDEO_SERVER_FULL, 38},
        {TILE_STATUS_NO_SOUND, 39},
        {TILE_STATUS_AUDIO_CHANNEL_CLOSED, 40},
        {TILE_STATUS_AUDIO_SERVER_FULL, 41},
        {TILE_STATUS_PROTOCOL_VERSION, 42},
        {TILE_STATUS_BAD_PACKET, 43},
        {TILE_STATUS_BAD_CATEGORY, 44},
        {TILE_STATUS_BAD_COMMAND, 45},
        {TILE_STATUS_BAD_OPTION, 46},
        {TILE_STATUS_CONNECT_FAILED, 47},
        {TILE_STATUS_CONNECTION_LOST, 48},
        {TILE_STATUS_SOCKET_ERROR, 49},
        {TILE_STATUS_VIDEO_FAILED, 50},
        {TILE_STATUS_SOCKET_SEND, 51},
        {TILE_STATUS_SOCKET_RECEIVE, 52},
        {TILE_STATUS_BODY_SIZE, 53},
        {TILE_STATUS_BAD_DATA, 54},
        {TILE_STATUS_INTERNAL, 55},
        {TILE_STATUS_OUT_OF_RANGE, 56},
        {TILE_STATUS_NO_SUCH_VALUE, 57},
        {TILE_STATUS_BAD_CONTENT, 58},
        {TILE_STATUS_WRITE_ERROR, 59},
        {TILE_STATUS_DIRECTX_CREATE, 60},
        {TILE_STATUS_DIRECTX_INTERFACE, 61},
        {TILE_STATUS_DIRECTX_INIT_1, 62},
        {TILE_STATUS_DIRECTX_INIT_2, 63},
        {TILE_STATUS_OTHER_ERROR, 68},
        {TILE_STATUS_BAD_PASSWORD, 69},
        {TILE_STATUS_ADMIN_CONNECTED, 70},
        {TILE_STATUS_SOCKET_CONNECT, 71},
        {TILE_STATUS_NO_CAMERA_INFO, 72},
        {TILE_STATUS_CMS_FULL, 73},
        {TILE_STATUS_CAMERA_NOT_ASSIGNED, 74},
        {TILE_STATUS_PLAYED_ELSEWHERE, 75},
        {TILE_STATUS_NO_PERMISSION, 76},
        {TILE_STATUS_BAD_DVR_ID, 77},
        {TILE_STATUS_STREAM_LOCKED, 78},
        {TILE_STATUS_DATA_CHANNEL_BUSY, 79},
        {TILE_STATUS_AUTHORIZED, 80},
        {TILE_STATUS_NETWORK_PROBLEMS, 81},
        {TILE_STATUS_NO_MORE_STREAM, 82},
        {TILE_STATUS_WRONG_MEDIA_TYPE, 83},
        {TILE_STATUS_KEY_CREATE, 84},
        {TILE_STATUS_UNKNOWN_SYSTEM_ERROR, 85},
        {TILE_STATUS_STREAM_PORT, 86},
        {TILE_STATUS_NOT_REGISTERED, 87},
        {TILE_STATUS_COVERT, 88},
        {TILE_STATUS_CAMERA_USER_LIMIT, 89},
        {TILE_STATUS_CODEC_NOT_SUPPORTED, 90},
        {TILE_STATUS_CAMERA_CONNECT_FAILED, 91},
        {TILE_STATUS_CAMERA_DISCONNECTED, 92},
        {TILE_STATUS_PROTOCOL_MISMATCH, 93},
        {TILE_STATUS_NO_DATA, 94},
        {TILE_STATUS_AUTHORIZATION_FAILED, 95},
        {TILE_STATUS_ADMIN_ID_IN_USE, 96},
        {TILE_STATUS_NO_RIGHTS, 97},
    };
    for (const auto& n : names) EXPECT_EQ(static_cast<int>(n.status), n.number);
}

// Gives each test a real tile window, 400 x 300, as a child of a hidden-frame popup, with a fake
// host behind it and camera data already filled in. No device is connected, so tests call the
// tile's methods directly or send it window messages. Members are destroyed in reverse order,
// which leaves the temporary folder in place until the windows, the host and the box script are
// gone.
class TileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        // Registered before the windows are made, so that a tile asking for its host during
        // creation finds one.
        SetWallHost(&host);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "grid", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, HWND(), nullptr));
        tile = new CWndMonitor(0);
        ASSERT_TRUE(tile->Create(nullptr, "Monitor", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 0));
        // Any key but -1 will do here: the menu tests use -1 for an empty tile.
        tile->m_info.lMonitorKey = 5;
        tile->m_info.nDeviceID = 12;
        tile->m_info.nCameraID = 40;
        tile->m_info.nCameraNumber = 3;
        std::strcpy(tile->m_info.DeviceInfo.Name, "NVR");
        // Has to match nCameraNumber 3: the name test relies on "Camera 3" being taken for a
        // generated name that may be replaced.
        std::strcpy(tile->m_info.szCameraName, "Camera 3");
    }
    void TearDown() override {
        // An unexpected message box fails the test here, even when all checks in its body passed.
        EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
        // The window goes before the object, while the derived class can still handle its last
        // messages. The parent follows its child.
        tile->DestroyWindow();
        delete tile;
        parent.DestroyWindow();
        // The host is a member of the fixture and dies soon after, so the global pointer must be
        // cleared first. Events still queued are then run with no host set.
        SetWallHost(nullptr);
        zyv::PumpUiEvents();
    }
    // A 24-bit bottom-up picture of one colour as the manager's snapshot gives it.
    void FakeSnapshot(int w, int h, BYTE b, BYTE g, BYTE r) {
        BITMAPINFOHEADER& hd = tile->m_snapHeader;
        std::memset(&hd, 0, sizeof hd);
        hd.biSize = 40;
        hd.biWidth = w;
        // A positive height means bottom-up rows: row 0 of the buffer is the lowest line of the
        // picture.
        hd.biHeight = h;
        hd.biPlanes = 1;
        hd.biBitCount = 24;
        // Rows are padded to 4 bytes. A width of 5 gives (120 + 31) / 32 = 4, times 4 = 16 bytes
        // for 15 bytes of pixels; a width of 64 gives 192 with no padding.
        const int stride = ((w * 24 + 31) / 32) * 4;
        hd.biSizeImage = stride * h;
        tile->m_snapBits.SetBuffer(stride * h);
        // Taken after SetBuffer, since sizing the buffer may change where it lies.
        BYTE* p = tile->m_snapBits;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // DIB pixels are stored blue, green, red.
                p[y * stride + x * 3] = b;
                p[y * stride + x * 3 + 1] = g;
                p[y * stride + x * 3 + 2] = r;
            }
    }
    // Replaces the whole map. Each line is a drive, its type and the folder behind it, separated
    // by tabs. The temporary stream closes at the end of the statement, so the text is on disk
    // before the next call reads it.
    void WriteDriveMap(const std::string& text) { std::ofstream(zyv::InstallRoot() + "/drives.map") << text; }
    zyvtest::TempRoot root;
    // No box may show unless a test expects it.
    zyv::MessageBoxScript boxes;
    FakeHost host;
    CWnd parent;
    CWndMonitor* tile = nullptr;
};

TEST_F(TileTest, EventIndicatorsAndAlertBackground) {
    tagDeviceEventInfo ev{};
    // Zeroed, so the motion event goes in with channel 0.
    ev.nEventCode = 19;
    tile->ApplyEventRecord(&ev);
    ev.nEventCode = 23;
    ev.nChannel = 5;
    tile->ApplyEventRecord(&ev);
    // Code 19 turned on "MD" and code 23 with channel 5 added "SD5"; the two are kept side by
    // side.
    EXPECT_EQ(std::string(tile->BuildIndicatorLine()), "MD SD5");
    EXPECT_TRUE(tile->IsAlert());
    // COLORREF is 0x00BBGGRR, so 0x100772 is red 0x72, green 0x07, blue 0x10. The pixel is in the
    // buffer's last row, below the picture.
    EXPECT_EQ(tile->GetBackBuffer()->GetPixel(1, tile->GetBufferHeight() - 1), COLORREF(0x100772));
    // A sensor input beyond 64 changes nothing and keeps no record.
    ev.nEventCode = 23;
    ev.nChannel = 65;
    // The record slot is emptied first, so that a record written for input 65 would show as a code
    // other than 0.
    tile->m_lastEvents[1] = tagDeviceEventInfo{};
    tile->ApplyEventRecord(&ev);
    EXPECT_EQ(tile->m_lastEvents[1].nEventCode, 0);
    EXPECT_EQ(std::string(tile->BuildIndicatorLine()), "MD SD5");
    // Motion off: the sensor alone does not colour the tile.
    ev.nEventCode = 20;
    tile->ApplyEventRecord(&ev);
    // Code 20 removes motion and leaves SD5 set, which separates the alert state from the mere
    // presence of an indicator.
    EXPECT_FALSE(tile->IsAlert());
    EXPECT_EQ(tile->GetBackBuffer()->GetPixel(1, tile->GetBufferHeight() - 1), COLORREF(0x7D7D7D));
    tile->SetAudioIndicator(1);
    EXPECT_EQ(std::string(tile->BuildIndicatorLine()), "Audio SD5");
}

// The NVR's camera names replace only names the operator did not give.
TEST_F(TileTest, NvrNamesDoNotOverwriteTheOperatorsNames) {
    tile->ApplyNVRCameraName("Lobby", 3);  // "Camera 3" is the generated name
    EXPECT_STREQ(tile->m_info.szCameraName, "Lobby");
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(host.renames.size(), 1u);
    EXPECT_EQ(host.renames[0], "Camera 3->Lobby");
    // Now the operator's own name: a later connect reporting another name keeps it.
    std::strcpy(tile->m_info.szCameraName, "Склад");
    tile->ApplyNVRCameraName("Lobby", 3);
    tile->ApplyNVRCameraName("", 3);
    EXPECT_STREQ(tile->m_info.szCameraName, "Склад");
    // Still the one rename from the start: neither a different name nor an empty one touched the
    // operator's name.
    EXPECT_EQ(host.renames.size(), 1u);
    // An empty tile name and no reported name: nothing.
    tile->m_info.szCameraName[0] = 0;
    tile->ApplyNVRCameraName("", 3);
    EXPECT_STREQ(tile->m_info.szCameraName, "");
    // The name the NVR reports again after a reconnect is not written again.
    tile->ApplyNVRCameraName("Hall", 3);
    tile->ApplyNVRCameraName("Hall", 3);
    // "Lobby" was the first entry and "Hall" into the empty name the second. The repeated "Hall"
    // equals the name already there and adds none.
    EXPECT_EQ(host.renames.size(), 2u);
}

TEST(FileNames, DeviceAndCameraNamesCannotLeaveTheFolder) {
    // Two rules show in "../../etc/x": each slash becomes "_", and dots are replaced at the start
    // only, giving "___.._etc_x" with the inner dots kept. An empty name becomes "_", so a path
    // part is never blank, and Cyrillic letters pass unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"NVR", "NVR"},
        {"../../etc/x", "___.._etc_x"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"..", "__"},
        {"", "_"},
        {"Камера 1", "Камера 1"},
        {"tab\there", "tab_here"},
    };
    for (const auto& c : cases) EXPECT_EQ(SanitizeFileNamePart(c.in), c.out) << c.in;
    // Checks the rule itself apart from the exact texts, so a case added with a wrong expected
    // value still fails if it has a slash or a leading dot.
    for (const auto& c : cases) {
        const std::string s = SanitizeFileNamePart(c.in);
        EXPECT_EQ(s.find('/'), std::string::npos);
        EXPECT_NE(s[0], '.');
    }
}

// A BMP that cannot be written reports failure and leaves no file; one that
// can holds the header, the stamped picture and nothing else.
TEST_F(TileTest, BitmapFileIsWrittenWholeOrReportedMissing) {
    FakeSnapshot(64, 48, 0x20, 0x40, 0x60);
    // The time text is what gets stamped into the picture, so it has to be set before saving.
    std::strcpy(tile->m_snapResult.szTime, "2009/12/31 23:59:59");
    const std::string missing = root.path() + "/no/such/folder/x.bmp";
    EXPECT_FALSE(tile->SaveBitmapFile(missing.c_str()));
    EXPECT_FALSE(fs::exists(missing));
    const std::string ok = root.path() + "/x.bmp";
    ASSERT_TRUE(tile->SaveBitmapFile(ok.c_str()));
    const int stride = ((64 * 24 + 31) / 32) * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. With a stride of 192 the file is
    // 54 + 192 * 48 = 9270 bytes.
    ASSERT_EQ(fs::file_size(ok), uintmax_t(54 + stride * 48));
    std::ifstream f(ok, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The lowest byte of the offset to the pixels, stored little-endian; it must agree with the
    // header size above.
    EXPECT_EQ(bytes[10], 54);
    // The stamp: white text near (5, h - 20) from the top, i.e. rows near the
    // bottom of a bottom-up picture; the far corner keeps the picture's colour.
    int white = 0;
    // File rows 0 to 23 are the lowest 24 lines. Text starting at h - 20 = 28 from the top falls
    // among them.
    for (int row = 0; row < 24; ++row)
        for (int x = 0; x < 64; ++x) {
            const unsigned char* px = &bytes[54 + row * stride + x * 3];
            // The background's brightest component is 0x60, so a pixel above 0xC0 in all three can
            // come from the text alone. The count is loose because the font decides the exact
            // shape.
            white += px[0] > 0xC0 && px[1] > 0xC0 && px[2] > 0xC0;
        }
    EXPECT_GT(white, 5);
    // The last pixel of the file, the picture's top right corner: 54 + 47 * 192 + 63 * 3 = 9267,
    // three bytes before the end at 9270.
    const unsigned char* corner = &bytes[54 + 47 * stride + 63 * 3];
    EXPECT_EQ(corner[0], 0x20);
    EXPECT_EQ(corner[2], 0x60);
    // Without a frame nothing is written.
    SetWallHost(nullptr);
    EXPECT_FALSE(tile->SaveBitmapFile((root.path() + "/y.bmp").c_str()));
    EXPECT_FALSE(fs::exists(root.path() + "/y.bmp"));
}

TEST_F(TileTest, SnapshotFolderIsMadeOnADriveAndTheJpegNamed) {
    fs::create_directories(root.path() + "/d");
    WriteDriveMap("C:\tfixed\t" + root.path() + "/c\nD:\tfixed\t" + root.path() + "/d\n");
    FakeSnapshot(32, 24, 10, 200, 10);
    // Neither Pictures nor Cam exists yet, so both levels have to be made. The name comes without
    // an extension, and format 1 adds ".jpg".
    ASSERT_TRUE(tile->SaveSnapshotFile(1, "D:\\Pictures\\Cam", "NVR_Camera 3_20091231_235959", "2009/12/31 23:59:59"));
    const std::string jpg = root.path() + "/d/Pictures/Cam/NVR_Camera 3_20091231_235959.jpg";
    ASSERT_TRUE(fs::exists(jpg));
    std::ifstream f(jpg, std::ios::binary);
    unsigned char soi[2] = {};
    f.read(reinterpret_cast<char*>(soi), 2);
    // 0xFF 0xD8 opens every JPEG file, so this checks the content and not just the extension.
    EXPECT_EQ(soi[0], 0xFF);
    EXPECT_EQ(soi[1], 0xD8);
    // Other formats fail.
    EXPECT_FALSE(tile->SaveSnapshotFile(7, "D:\\Pictures", "x", "t"));
}

TEST(Recording, DriveRoomBoundary) {
    // One whole unit more than asked for is needed. 6143 / 1024 is 5, no more than the 5
    // requested, while 6144 / 1024 is 6.
    EXPECT_FALSE(DriveHasRoomForRecording(5120, 5));
    EXPECT_FALSE(DriveHasRoomForRecording(6143, 5));
    EXPECT_TRUE(DriveHasRoomForRecording(6144, 5));
}

TEST_F(TileTest, RecordingDriveAndUniqueNames) {
    const std::string c = root.path() + "/c", d = root.path() + "/d";
    fs::create_directories(c);
    fs::create_directories(d);
    // Removable and remote drives are passed over; the first fixed drive with room is taken.
    WriteDriveMap("C:\tremovable\t" + c + "\nD:\tremote\t" + c + "\nE:\tfixed\t" + d + "\n");
    if (fs::space(d).free < (7ull << 30)) GTEST_SKIP() << "the test folder's disk has less than 7 GiB free";
    EXPECT_EQ(std::string(FindRecordingDrive(5)), "E:\\");
    WriteDriveMap("C:\tremovable\t" + c + "\n");
    // No drive qualifies, and the answer is an empty text, not a fallback drive.
    EXPECT_EQ(std::string(FindRecordingDrive(5)), "");
    WriteDriveMap("C:\tfixed\t" + c + "\nE:\tfixed\t" + d + "\n");
    // Both are fixed and lie on the same disk, so the order in the map decides.
    EXPECT_EQ(std::string(FindRecordingDrive(5)), "C:\\");

    // struct tm counts years from 1900 and months from 0: 110 and 2 stand for March 2010, hence
    // 20100314 in the path.
    struct tm t {};
    t.tm_year = 110;
    t.tm_mon = 2;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    // Nothing exists under the folder yet, so the name gets no suffix. The path carries no
    // extension; 12 and 40 form the folder "12_40".
    const CString first = MakeRecordingPath("C:\\", 12, 40, t);
    EXPECT_EQ(std::string(first), "C:\\QZRecordingSR\\12_40\\20100314_09_05_07");
    // A recording started in the same second gets "(2)", also when the first
    // file carries an extension.
    fs::create_directories(c + "/QZRecordingSR/12_40");
    std::ofstream(c + "/QZRecordingSR/12_40/20100314_09_05_07.h264") << "x";
    EXPECT_EQ(std::string(MakeRecordingPath("C:\\", 12, 40, t)), "C:\\QZRecordingSR\\12_40\\20100314_09_05_07(2)");
    // The second name is taken too, this time without an extension, and the search moves on to
    // "(3)".
    std::ofstream(c + "/QZRecordingSR/12_40/20100314_09_05_07(2)") << "x";
    EXPECT_EQ(std::string(MakeRecordingPath("C:\\", 12, 40, t)), "C:\\QZRecordingSR\\12_40\\20100314_09_05_07(3)");
}

// ---- the tile menu ----

struct MenuLine {
    UINT id;
    std::string text;
    bool enabled;
};

// What the popup hook saw: the number of popups so far and the lines of the latest one.
struct MenuCapture {
    int shown = 0;
    std::vector<MenuLine> lines;  // id 0: a separator
};

// Runs in place of showing the popup. ctx is the MenuCapture given to SetPopupMenuHook; the lines
// are copied out because the menu need not exist after the call.
UINT CaptureMenu(void* ctx, const zyv::PopupRequest& rq) {
    auto* c = static_cast<MenuCapture*>(ctx);
    ++c->shown;
    // Without this the lines of an earlier right click would be counted with the new ones.
    c->lines.clear();
    // FromHandle gives an object that does not own the menu; it must not be deleted here.
    CMenu* m = CMenu::FromHandle(rq.menu);
    for (UINT i = 0; i < m->GetMenuItemCount(); ++i) {
        const UINT id = m->GetMenuItemID(int(i));
        CString text;
        // Read by position, since separators have no id of their own to ask for.
        m->GetMenuString(i, text, MF_BYPOSITION);
        const UINT state = m->GetMenuState(i, MF_BYPOSITION);
        // GetMenuItemID returns -1 for an item that opens a submenu; it is stored as 0, like a
        // separator. Grayed or disabled, either one makes the item count as not enabled.
        c->lines.push_back({id == UINT(-1) ? 0u : id, std::string(text), !(state & (MF_GRAYED | MF_DISABLED))});
    }
    return 0;
}

// Adds the popup hook to the tile fixture, so that a right click fills menu instead of opening a
// window that would wait for input.
class TileMenuTest : public TileTest {
protected:
    void SetUp() override {
        TileTest::SetUp();
        zyv::SetPopupMenuHook(&CaptureMenu, &menu);
    }
    void TearDown() override {
        // The hook holds a pointer to menu, so it is removed before the windows are taken down.
        zyv::SetPopupMenuHook(nullptr, nullptr);
        TileTest::TearDown();
    }
    // Returns nullptr when no item has the id. The pointer leads into menu.lines and is good until
    // the next right click clears them.
    const MenuLine* Line(UINT id) const {
        for (const auto& l : menu.lines)
            if (l.id == id) return &l;
        return nullptr;
    }
    // SendMessage returns after the tile has handled the click, so the capture can be checked at
    // once. The point (10, 10) lies inside the tile.
    void RightClick() { tile->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10)); }
    MenuCapture menu;
};

// The full menu comes from the menu resource: its commands in order with
// separators, the speaker and mic texts of the strings, the full-screen
// text of the grid's state; a tile that shows no live video offers only
// disconnect and full screen.
TEST_F(TileMenuTest, TheFullMenuComesFromTheResource) {
    RightClick();
    ASSERT_EQ(menu.shown, 1);
    const std::vector<UINT> ids = {33041, 0,     33039, 33159, 0,     32916, 32905, 0, 32910, 32912,
                                   0,     32909, 32915, 32998, 33005, 0,     33043, 0, 33013};
    // An ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(menu.lines.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(menu.lines[i].id, ids[i]) << i;
    EXPECT_EQ(Line(32910)->text, "Громкоговоритель вкл.");
    EXPECT_EQ(Line(32912)->text, "Микрофон вкл.");
    EXPECT_EQ(Line(33039)->text, "Полный экран");
    // The trailing spaces belong to the expected text; the second screen's menu has the same words
    // without them.
    EXPECT_EQ(Line(32998)->text, "Мгновенное воспроизведение               ");
    for (const auto& l : menu.lines)
        if (l.id) EXPECT_EQ(l.enabled, l.id == 33041 || l.id == 33039) << l.id;
    // Full screen, the speaker on, a tile that may not be edited.
    host.full = TRUE;
    tile->m_bSpeakerOn = 1;
    tile->m_bEditable = 0;
    RightClick();
    EXPECT_EQ(Line(33039)->text, "Заранее заданный экран");
    EXPECT_EQ(Line(32910)->text, "Громкоговоритель выкл.");
    EXPECT_FALSE(Line(33041)->enabled);
}

TEST_F(TileMenuTest, TheOtherModesShowTheirPopups) {
    tile->m_nContextMenuMode = 2;
    RightClick();
    ASSERT_EQ(menu.lines.size(), 1u);
    EXPECT_EQ(menu.lines[0].id, 32878u);
    EXPECT_EQ(menu.lines[0].text, "Отключить");
    EXPECT_TRUE(menu.lines[0].enabled);
    tile->m_bEditable = 0;
    RightClick();
    EXPECT_FALSE(menu.lines[0].enabled);
    // The second screen's menu: its PTZ item is never disabled.
    tile->m_nContextMenuMode = 3;
    RightClick();
    ASSERT_EQ(menu.lines.size(), 16u);
    EXPECT_EQ(menu.lines[0].id, 33158u);
    EXPECT_TRUE(menu.lines[0].enabled);
    EXPECT_EQ(Line(32956)->text, "Мгновенное воспроизведение");
    // No menu for an empty tile, a panorama tile or another mode.
    const int shown = menu.shown;
    tile->m_nContextMenuMode = 4;
    RightClick();
    tile->m_nContextMenuMode = 1;
    tile->m_bPanorama = 1;
    RightClick();
    tile->m_bPanorama = 0;
    tile->m_info.lMonitorKey = -1;
    RightClick();
    EXPECT_EQ(menu.shown, shown);
}

// ---- the camera's preset and tour lists ----

TEST_F(TileTest, PresetAndTourListsReachTheFrame) {
    CDequeue<ZYV_PTZ_PRESET> presets;
    // The list owns its elements and frees them with itself, so the pointers from AddTail are not
    // deleted here.
    presets.SetAutoDelete(TRUE);
    // 130 entries go two beyond the 128 numbers expected below, with numbers from 200 to 329.
    for (int i = 0; i < 130; ++i) {
        ZYV_PTZ_PRESET* p = presets.AddTail();
        p->nNumber = 200 + i;
        std::snprintf(p->szName, sizeof p->szName, "Пресет %d", i + 1);
    }
    // A name that fills its field without a terminator stays within it.
    std::memset(presets.GetAt(0)->szName, 'x', sizeof presets.GetAt(0)->szName);
    // The status test treats this result as a failed connection, yet the list handed over with it
    // still has to reach the host.
    tile->OnGetPTZPresetInfo(ZYV_RESULT(0x80000001u), 0, &presets);
    ASSERT_EQ(host.presetFills, 1);
    ASSERT_EQ(host.presetNames.size(), 130u);
    // All 64 characters of the field and no more: the copy must stop at the field's end when no
    // terminator is found.
    EXPECT_EQ(std::string(host.presetNames[0]), std::string(64, 'x'));
    EXPECT_EQ(std::string(host.presetNames[129]), "Пресет 130");
    // The names run to 130 but the numbers stop at 128, so the two lists differ in length and the
    // last two names have no number. The last number is 200 + 127 = 327.
    ASSERT_EQ(host.presetNumbers.size(), 128u);
    EXPECT_EQ(host.presetNumbers[127], 327);
    // The steps of a tour are no preset list.
    tile->OnGetPTZPresetInfo(0, 3, &presets);
    EXPECT_EQ(host.presetFills, 1);
    // No list at all still empties the frame's lists.
    tile->OnGetPTZPresetInfo(0, 0, nullptr);
    // The counter proves that the host was called, so its empty lists come from this call and not
    // from a skipped one.
    EXPECT_EQ(host.presetFills, 2);
    EXPECT_TRUE(host.presetNames.empty());
    CDequeue<ZYV_PTZ_TOUR> tours;
    tours.SetAutoDelete(TRUE);
    ZYV_PTZ_TOUR* t = tours.AddTail();
    std::strcpy(t->szName, "Обход");
    t->nNumber = 3;
    tile->OnGetPTZTourInfo(0, &tours);
    ASSERT_EQ(host.tourNames.size(), 1u);
    EXPECT_EQ(std::string(host.tourNames[0]), "Обход");
    EXPECT_EQ(host.tourNumbers, std::vector<int>{3});
}

}  // namespace
