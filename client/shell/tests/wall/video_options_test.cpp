// The video options window on a camera of the recorder's CGI mode, through
// its plug-in's own video description: the recorder's answer fills and
// selects the lists, OK keeps the user's row and the recorder's stream is
// opened again with the chosen format.
#include "wall_fixture.h"

#include <shell/UserCache.h>

#include <nvrcgi/NvrCgi.h>
#include <zyvcodec/ZyvCodec.h>

#include <array>

#include <gtest/gtest.h>

namespace {

constexpr int kCgiModel = 0x00010610;  // the recorder's sixteen-channel CGI model

// Adds a second recorder, reached over CGI, beside the simulated NVR that the base fixture already
// runs. Both are rows of the same setup database, and tile 3 plays the CGI one before each test
// body starts.
class VideoOptionsTest : public walltest::WallFrameTest {
protected:
    // The order matters: the recorder starts first because its device row needs the port it
    // listens on, and the rows must exist before the device cache and the frame's device table are
    // loaded again. The base filled both before this recorder was there.
    void SetUp() override {
        WallFrameTest::SetUp();
        // A fatal assertion in the base ends only the base's own SetUp; going on would use a null
        // dpm_ or frame_.
        if (HasFatalFailure()) return;
        nvrcgi::NvrCgiConfig c;
        c.password = "cgi-secret";
        c.streamFps = 10;
        cgi_ = std::make_unique<nvrcgi::NvrCgi>(c);
        std::string err;
        ASSERT_TRUE(cgi_->Start(&err)) << err;
        const std::string plugin = std::string(std::getenv("ZYV_BIN_DIR")) + "/plugins/Gavrosel.so";
        // The base links just the NVR plug-in into the install folder, so LoadAllDP did not pick
        // this one up and it is loaded by its path.
        ASSERT_NE(dpm_->LoadDP(plugin.c_str()), nullptr);
        AddModel(kCgiModel, "NVR 16CH (CGI)", 16);
        recorder_ = AddDevice("NVR CGI", kCgiModel, cgi_->Port(), "cgi-secret");
        ASSERT_GE(recorder_, 0);
        AddCamera(recorder_, 2, "Склад");
        ASSERT_TRUE(coretest::App().LoadDeviceCache());
        frame_->ReloadEventDevices();
        ASSERT_TRUE(frame_->OpenCameraOnTile(3, recorder_, 2));
        ASSERT_TRUE(PumpUntil([&] { return Playing(3); })) << "status " << Tile(3)->m_nStatus;
    }
    // The base goes first, so the tiles and the plug-in manager are gone before the recorder they
    // connect to. After an early return from SetUp cgi_ is null and the reset does nothing.
    void TearDown() override {
        WallFrameTest::TearDown();
        cgi_.reset();
    }
    int Opens(int channel) {
        const nvrcgi::NvrCgiState s = cgi_->State();
        auto it = s.streamOpens.find(channel);
        return it == s.streamOpens.end() ? 0 : it->second;
    }
    // Each row is {format, resolution, model}. A query that fails to open also gives an empty
    // list.
    std::vector<std::array<int, 3>> Rows(int cameraID) {
        std::vector<std::array<int, 3>> v;
        CRSVideoOpt2 rs(&Db());
        rs.m_strFilter.Format("[UserID] = %d AND [CameraID] = %d", _UserInfo.UserID, cameraID);
        if (!rs.Open()) return v;
        for (; !rs.IsEOF(); rs.MoveNext()) v.push_back({rs.m_VideoFormatValue, rs.m_ResolutionValue, rs.m_ModelID});
        rs.Close();
        return v;
    }
    std::unique_ptr<nvrcgi::NvrCgi> cgi_;
    int recorder_ = -1;
};

TEST_F(VideoOptionsTest, TheRecordersAnswerFillsTheListsAndOkReopensItsStream) {
    CDialogVideoOptions* w = frame_->GetVideoOptions();
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 3, 0);
    ASSERT_TRUE(w->IsWindowVisible());
    auto list = [&](UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); };
    // The recorder tells its stream's format and size; it takes a format only.
    ASSERT_TRUE(PumpUntil([&] { return list(IDC_VIDEO_RESOLUTION)->GetCount() == 2; }));
    ASSERT_EQ(list(IDC_VIDEO_FORMAT)->GetCount(), 1);
    EXPECT_EQ(list(IDC_VIDEO_FORMAT)->GetCurSel(), 0);
    CString size;
    list(IDC_VIDEO_RESOLUTION)->GetLBText(list(IDC_VIDEO_RESOLUTION)->GetCurSel(), size);
    EXPECT_EQ(std::string(size), "320x240") << "the stream's own size is selected";
    EXPECT_TRUE(list(IDC_VIDEO_FORMAT)->IsWindowEnabled());
    EXPECT_FALSE(list(IDC_VIDEO_RESOLUTION)->IsWindowEnabled());
    EXPECT_FALSE(list(IDC_VIDEO_FRAMERATE)->IsWindowEnabled());
    EXPECT_FALSE(list(IDC_VIDEO_QUALITY)->IsWindowEnabled());
    ASSERT_TRUE(w->GetDlgItem(IDOK)->IsWindowEnabled());

    // Taken before OK is sent: SetUp has already opened channel 2, so only a count above this one
    // shows a new opening.
    const int opens = Opens(2);
    ASSERT_GT(opens, 0);
    w->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(w->IsWindowVisible());
    ASSERT_GT(w->m_nCameraID, 0);
    EXPECT_EQ(Rows(w->m_nCameraID), (std::vector<std::array<int, 3>>{{ZYV_CODEC_MJPEG, 1, kCgiModel}}));
    ASSERT_TRUE(cgi_->WaitFor([&](const nvrcgi::NvrCgiState& s) { auto it = s.streamOpens.find(2);
        return it != s.streamOpens.end() && it->second > opens;
    }, 30000))
        << "the recorder's stream was not opened again with the chosen format";
    // Polled, since the tile may still be between two streams.
    ASSERT_TRUE(PumpUntil([&] { return Playing(3); }));
}

}  // namespace
