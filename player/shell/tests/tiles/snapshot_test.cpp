// A tile's snapshots (BMP and JPEG with the time stamped in), its print on
// the platform's PDF printer, and the FTP sender uploading a tile's picture
// to a real FTP server, with its progress lines in order.
#include <playershell/SenderThreads.h>

#include "progress_lines.h"
#include <playershell/TileHost.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <clientdb/credentials.h>
#include <nvrsim/Media.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/printdlg.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string and no error, so callers check the size or
// compare the content before they index into it.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the shell around a tile: the tests set the public fields that it answers from, and
// it records what the tile hands back. Jobs are only collected, not sent, so a test can inspect
// one before it passes it to a real sender thread.
class FakeHost : public talplayer::CTileHost {
public:
    CString GetInstallFolder() override { return install.c_str(); }
    CString GetSnapshotFolder() override { return folder.c_str(); }
    int GetSnapshotFormat() override { return format; }
    void ShowNotice(const CString& text) override { notices.emplace_back(text.GetString()); }
    void SetLastSnapshotFile(const CString& path) override { last = path.GetString(); }
    void LoadDefaultFtp(tagFtpInfo* row) override { *row = ftp; }
    void LoadDefaultEMail(tagEMailInfo* row) override { *row = mail; }
    // Takes ownership of the job. One that a test does not release is deleted together with the
    // host.
    bool PostFtpJob(tagFtpJob* job) override {
        ftpJobs.emplace_back(job);
        return true;
    }
    bool PostEMailJob(tagEMailJob* job) override {
        mailJobs.emplace_back(job);
        return true;
    }
    std::string install, folder, last;
    int format = 0;
    std::vector<std::string> notices;
    tagFtpInfo ftp{};
    tagEMailInfo mail{};
    std::vector<std::unique_ptr<tagFtpJob>> ftpJobs;
    std::vector<std::unique_ptr<tagEMailJob>> mailJobs;
};

// The progress a sender reports, in order.
bool AnswerPrint(void* ctx, const zyv::PrintDialogRequest& request, zyv::PrintDialogAnswer& answer) {
    ++*static_cast<int*>(ctx);
    if (request.printers.empty()) return false;
    answer.printer = request.printers.front();
    return true;
}

class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        // Being static, the root is made by the first case and shared by the later ones in the
        // same process, so files written by one case stay for the next. The case that expects no
        // snapshot folder therefore has to run before those that write snapshots.
        static zyvtest::TempRoot root;
        ASSERT_TRUE(AfxWinInit());
        // File names and the stamp carry local time. Fixing the zone makes the expected 14:07:09
        // independent of the machine, and tzset makes the C library take the change over.
        setenv("TZ", "UTC", 1);
        tzset();
        host_.install = zyv::InstallRoot() + "/";
        host_.folder = zyv::InstallRoot() + "/Shots/2009";
        // The tiles keep using this pointer to a member of the fixture, so TearDown has to clear
        // it before the fixture goes.
        talplayer::SetTileHost(&host_);
        // An MFC frame window deletes its own object once its window is destroyed. It must come
        // from new, and TearDown calls DestroyWindow without a delete.
        frame_ = new CFrameWnd;
        ASSERT_TRUE(frame_->Create(nullptr, "Snapshots", WS_OVERLAPPEDWINDOW, CRect(0, 0, 720, 520)));
        grid_ = std::make_unique<CWndPlayerMonitorManager>();
        ASSERT_TRUE(grid_->Create(nullptr, "Player Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 708, 484), frame_, 0));
        grid_->CreateMonitors(16);
        grid_->SetDivision(1);
        tile_ = grid_->MonitorInSlot(0);
        tagPlayerCameraEntry camera{};
        camera.Channel = 1;
        std::strcpy(camera.Name, "Gate");
        // The rest of the 32 bytes is zero, which ends the name. Device and camera name together
        // give the "NVR1_Gate" at the start of the expected file names.
        BYTE device[32] = {'N', 'V', 'R', '1'};
        tile_->SetCameraInfo(device, &camera);
    }
    void TearDown() override {
        // The grid is a child of the frame and goes first, while its parent still exists. The host
        // is cleared last, after the windows that may call it. The test for null matters because
        // TearDown also runs when SetUp stopped early.
        grid_.reset();
        if (frame_) frame_->DestroyWindow();
        talplayer::SetTileHost(nullptr);
    }
    // Shows one key frame at 2009-03-05 14:07:09.
    void ShowPicture() {
        nvrsim::MediaOptions options;
        options.seconds = 1;
        std::string error;
        auto clip = nvrsim::MediaClip::Generate(options, zyv::RuntimeRoot() + "/media", &error);
        ASSERT_TRUE(clip) << error;
        // The reference points into the clip, which stays alive until the function returns and so
        // outlasts the wait below.
        const nvrsim::AccessUnit& au = clip->Video()[0];
        // 1236262029 is 50829 seconds after midnight UTC on 2009-03-05, and 50829 = 14 * 3600 + 7
        // * 60 + 9. From it come the "20090305_140709" of the file names and the time stamped into
        // the picture.
        grid_->ForwardVideoFrame(0, 28, static_cast<int>(au.data.size()), au.data.data(), 1236262029, 0, 0, 352, 240, 0,
                                 1, 0);
        // The picture does not have to be on the tile when ForwardVideoFrame returns, so messages
        // are pumped until the tile has counted one as shown.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return tile_->GetShownCount() >= 1; }, 2400));
    }

    FakeHost host_;
    CFrameWnd* frame_ = nullptr;
    std::unique_ptr<CWndPlayerMonitorManager> grid_;
    CWndPlayerMonitor* tile_ = nullptr;
};

TEST_F(Snapshots, NoPictureNoFileAndNoNotice) {
    tile_->OnSnapshot();
    EXPECT_TRUE(host_.notices.empty());
    EXPECT_FALSE(fs::exists(host_.folder));
    // With a default FTP entry present, the missing picture is the reason left for no job being
    // posted.
    host_.ftp.Default = 1;
    tile_->OnSendFtp();
    EXPECT_TRUE(host_.ftpJobs.empty());
}

TEST_F(Snapshots, BmpAndJpegWithTheTimeStamped) {
    ShowPicture();
    tile_->OnSnapshot();
    ASSERT_EQ(host_.notices.size(), 1u);
    EXPECT_EQ(host_.notices[0], "Скопировать экран");
    // The missing levels are made; the name is device, camera and time.
    const fs::path bmp = fs::path(host_.folder) / "NVR1_Gate_20090305_140709.BMP";
    EXPECT_EQ(host_.last, bmp.string());
    const std::string bytes = ReadAll(bmp);
    // 54 bytes are the 14-byte file header and the 40-byte info header. At 4 bytes a pixel the
    // rows need no padding, so the file has 54 + 352 * 240 * 4 = 337974 bytes.
    ASSERT_EQ(bytes.size(), 54u + 352 * 240 * 4);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    uint32_t size = 0, offset = 0;
    // The header fields lie at offsets that are not aligned for their types, such as 2 and 10, so
    // they are copied out instead of read through a cast pointer.
    std::memcpy(&size, bytes.data() + 2, 4);
    std::memcpy(&offset, bytes.data() + 10, 4);
    EXPECT_EQ(size, 352u * 240 * 4 + 54);
    EXPECT_EQ(offset, 54u);
    int32_t width = 0, height = 0;
    std::memcpy(&width, bytes.data() + 18, 4);
    std::memcpy(&height, bytes.data() + 22, 4);
    EXPECT_EQ(width, 352);
    // A positive height means that the rows are stored from the bottom up, which the search for
    // the stamp below depends on.
    EXPECT_EQ(height, 240);
    // The stamp: white text with a black outline 20 rows above the bottom
    // edge (bottom-up rows: row 20 from the file's first row).
    int white = 0, black = 0;
    // The window covers file rows 8 to 29 and columns 4 to 139, so 22 * 136 = 2992 pixels. The
    // pixel at x = 4, y = 8 starts at byte 54 + (8 * 352 + 4) * 4 = 11334. The fourth byte of a
    // pixel is ignored, and the low thresholds leave room for differences in how the font is
    // drawn.
    for (int y = 8; y < 30; ++y)
        for (int x = 4; x < 140; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 54 + (y * 352 + x) * 4;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
            black += p[0] == 0 && p[1] == 0 && p[2] == 0;
        }
    EXPECT_GT(white, 30);
    EXPECT_GT(black, 30);
    // The same picture is saved again, so the name keeps its time and only the extension changes
    // with the format.
    host_.format = 1;
    tile_->OnSnapshot();
    const std::string jpeg = ReadAll(fs::path(host_.folder) / "NVR1_Gate_20090305_140709.JPG");
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
}

TEST_F(Snapshots, PrintGoesToThePdfPrinterAndItsFileGoes) {
    ShowPicture();
    const std::string pdf = zyv::RuntimeRoot() + "/tile.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    int asked = 0;
    // The hook gets the address of a local counter, so it is taken out again right after the
    // print, before the counter goes out of scope.
    zyv::SetPrintDialogHook(&AnswerPrint, &asked);
    tile_->OnPrint();
    zyv::SetPrintDialogHook(nullptr, nullptr);
    unsetenv("ZYV_PRINT_TO_PDF");
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(ReadAll(pdf).substr(0, 4), "%PDF");
    // The temporary picture is gone.
    int left = 0;
    // Only regular files count, so a subfolder would not matter. The iterator throws if the folder
    // does not exist, so the check also needs Temp to have been made.
    for (auto& e : fs::directory_iterator(host_.install + "Temp")) left += e.is_regular_file();
    EXPECT_EQ(left, 0);
}

TEST_F(Snapshots, FtpSenderUploadsThePictureAndDeletesItsFile) {
    ShowPicture();
    const fs::path home = fs::path(zyv::RuntimeRoot()) / "ftp-home";
    fs::create_directories(home / "cams");
    zyvtest::FtpServer server;
    ASSERT_TRUE(server.Start(home.string(), "s3cret-pw"));
    // The tile gets a copy of this row through LoadDefaultFtp when it builds its job, so the row
    // has to be complete before OnSendFtp.
    host_.ftp.Default = 1;
    std::strcpy(host_.ftp.NetworkAddress, "127.0.0.1");
    std::strcpy(host_.ftp.UserName, "cam");
    // The row keeps the password sealed, as the client stores it.
    std::strcpy(host_.ftp.Password, clientdb::SealCredential("s3cret-pw").c_str());
    std::strcpy(host_.ftp.UploadPath, "cams");
    host_.ftp.PortNumber = server.Port();
    host_.ftp.PassiveMode = 1;
    tile_->OnSendFtp();
    ASSERT_EQ(host_.ftpJobs.size(), 1u);
    const tagFtpJob& job = *host_.ftpJobs[0];
    EXPECT_EQ(job.Snapshot.bSaved, 1);
    EXPECT_STREQ(job.Snapshot.szFileName, "NVR1_Gate_20090305_140709");
    const fs::path local = fs::path(job.Snapshot.szFolder) / "NVR1_Gate_20090305_140709.BMP";
    ASSERT_TRUE(fs::exists(local));
    // The bytes are kept now because the sender deletes the local file, and the uploaded copies
    // are compared with them later.
    const std::string picture = ReadAll(local);

    auto* progress = new ProgressLines;
    talplayer::CFtpThread thread(progress);
    ASSERT_TRUE(thread.Start());
    // release() hands the job to the thread, so the reference job must not be used from here on.
    // The emptied entry stays in the list, which is why the next jobs are found at indexes 1 and
    // 2.
    thread.PostJob(host_.ftpJobs[0].release(), true);
    const fs::path remote = home / "cams" / "NVR1_Gate_20090305_140709.BMP";
    // The lines of the last job (from its "<begin>").
    auto lastJob = [&] {
        // Searching backwards finds the newest job. The base() of a reverse iterator points one
        // past its element, hence the - 1: for "<begin>", "a", "<begin>", "b" the result is
        // "<begin>", "b". Before any job has begun the result is empty.
        const std::vector<std::string> lines = progress->Get();
        const auto begin = std::find(lines.rbegin(), lines.rend(), "<begin>");
        return begin == lines.rend() ? std::vector<std::string>() : std::vector<std::string>(begin.base() - 1, lines.end());
    };
    auto has = [&](const std::string& line) {
        const std::vector<std::string> lines = lastJob();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // "<hide>" is the last of the job's own lines, but the session's status reports may still be
    // coming then. Waiting for the closing status as well makes sure that the statuses checked
    // below have arrived.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return has("<hide>") && has("70:Successfully terminated this handle value."); }, 2400));
    EXPECT_EQ(ReadAll(remote), picture);
    EXPECT_FALSE(fs::exists(local));
    const std::vector<std::string> expected = {
        "<begin>",
        "Подключение к серверу FTP.",
        "Подключение к серверу ftp прошло успешно.",
        "Подключение к текущему каталогу.",
        "Подключение к текущему каталогу успешно.",
        "Выполняется передача файла.",
        "Передача файла прошла успешно.",
        "<notice Отправка видео на FTP-сервер>",
        "Выполняется отключение от сервера ftp.",
        "Отключение от сервера FTP прошло успешно.",
        "<hide>",
    };
    const std::vector<std::string> lines = progress->Get();
    ASSERT_GE(lines.size(), expected.size());
    // Only the start of the list is compared exactly; the status lines after it are searched one
    // by one, without regard to their order.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    // The session's status reports follow the job's own lines.
    const std::vector<std::string> statuses(lines.begin() + expected.size(), lines.end());
    for (const char* status : {"10:Name=127.0.0.1", "20:IP=127.0.0.1", "Connected.",
                               "41:Successfully received a response from the server."})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status;
    // No line carries the password.
    for (const std::string& l : lines) EXPECT_EQ(l.find("s3cret-pw"), std::string::npos);

    // Without an upload path the file goes into the server's current folder.
    tile_->OnSendFtp();
    ASSERT_EQ(host_.ftpJobs.size(), 2u);
    // The path is cleared in this job's copy only. The host's row still says "cams", so the third
    // job gets it again.
    host_.ftpJobs[1]->Ftp.UploadPath[0] = 0;
    thread.PostJob(host_.ftpJobs[1].release(), true);
    // The first job uploaded into cams, so a file directly under home can only come from this one.
    // That keeps the first job's "<hide>" from ending the wait too early.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return fs::exists(home / "NVR1_Gate_20090305_140709.BMP") && has("<hide>") && !fs::exists(local); },
                                           2400));
    EXPECT_EQ(ReadAll(home / "NVR1_Gate_20090305_140709.BMP"), picture);
    EXPECT_FALSE(fs::exists(local));

    // A refused login: the failure line, and the job's file still goes.
    tile_->OnSendFtp();
    ASSERT_EQ(host_.ftpJobs.size(), 3u);
    // The wrong password is sealed like the right one, so it can be opened as usual and it is the
    // server that refuses it.
    std::strcpy(host_.ftpJobs[2]->Ftp.Password, clientdb::SealCredential("wrong").c_str());
    thread.PostJob(host_.ftpJobs[2].release(), true);
    // The finished second job already has more than three lines. What ties the wait to the third
    // job is its local file, which OnSendFtp has just written and which goes only when that job is
    // done.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return lastJob().size() >= 3 && !fs::exists(local); }, 2400));
    const std::vector<std::string> refused = lastJob();
    EXPECT_EQ(refused[1], "Подключение к серверу FTP.");
    EXPECT_FALSE(has("Передача файла прошла успешно."));
}

}  // namespace

#include <mfc/menu.h>
#include <playershell/resource.h>

#include <map>

namespace {

// The hook refills enabled, keyed by command id, for each menu that opens. The test sets choose
// beforehand to the command to be picked; 0 picks nothing.
struct MenuSeen {
    std::map<UINT, bool> enabled;
    UINT choose = 0;
};

// Takes the user's place at a popup menu: it notes which commands are enabled, then returns the
// command to be treated as chosen.
UINT SeeMenu(void* ctx, const zyv::PopupRequest& rq) {
    auto* seen = static_cast<MenuSeen*>(ctx);
    seen->enabled.clear();
    CMenu* menu = CMenu::FromHandle(rq.menu);
    // Separators have the id 0 and submenus report -1, so neither is recorded. An item counts as
    // enabled when it is neither grayed nor disabled.
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (UINT id = menu->GetMenuItemID(static_cast<int>(i)); id && id != UINT(-1))
            seen->enabled[id] = !(menu->GetMenuState(i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
    return seen->choose;
}

// The tile's menu offers its picture commands only while the tile plays;
// its Snapshot item writes the snapshot.
TEST_F(Snapshots, TheMenusPictureCommandsFollowThePlayingStatus) {
    ShowPicture();
    MenuSeen seen;
    zyv::SetPopupMenuHook(&SeeMenu, &seen);
    // The picture is already shown here, so this first menu proves that a picture alone does not
    // enable the commands. SendMessage returns after the click was handled, so the hook's record
    // can be read on the next line.
    tile_->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    for (UINT id : {ID_TILE_SNAPSHOT, ID_TILE_PRINT, ID_TILE_EMAIL, ID_TILE_FTP}) EXPECT_FALSE(seen.enabled[id]) << id;
    EXPECT_TRUE(seen.enabled[ID_TILE_INSTANTVIEWER]);
    tile_->SetStatusCode(17);
    // Set only for the second menu; with 0 the first one was closed without a command.
    seen.choose = ID_TILE_SNAPSHOT;
    tile_->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    // The hook holds the address of a local object and is removed before the test ends.
    zyv::SetPopupMenuHook(nullptr, nullptr);
    for (UINT id : {ID_TILE_SNAPSHOT, ID_TILE_PRINT, ID_TILE_EMAIL, ID_TILE_FTP}) EXPECT_TRUE(seen.enabled[id]) << id;
    const fs::path bmp = fs::path(host_.folder) / "NVR1_Gate_20090305_140709.BMP";
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return fs::exists(bmp); }, 2400));
}

}  // namespace
