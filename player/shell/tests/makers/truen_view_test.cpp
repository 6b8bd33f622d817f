// Truen pictures in the view's tiles: a scripted control in the Truen
// decoder control's place gives the playback decoder its handles, the
// decoder matches a decoded picture to its frame by the time stamp and hands
// it to the view, which draws it in its camera's tile, upright; the play
// position follows. Pictures outside the window, against the play direction,
// of cameras outside the masks, of other formats or malformed are dropped.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include "../ViewTestHost.h"

#include <playeradapters/PlaybackDecoder.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/ctlsite.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace truenview {

using playertest::Boxes;
using playertest::TileLuma;

constexpr int kRedY = 82, kBlueY = 41;

// The control: method 2 gives handle 100, 101, ...; the others succeed.
LONG g_nextHandle = 100;
class ScriptedTruen : public zyv::HostedControl {
public:
    bool Invoke(DISPID dispid, WORD, const std::vector<zyv::HostedValue>&, zyv::HostedValue* result) override {
        if (dispid == 2 && result) {
            result->vt = VT_I4;
            result->l = g_nextHandle++;
        }
        return true;
    }
};

class TruenView : public playertest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure()) return;
        view_->SetChannelMasks(0x6, 0, 0, 0);  // cameras 2 and 3
        view_->ApplyTileLayout();
        view_->SetCurrentQuery(0, static_cast<int>(kStart), static_cast<int>(kStart + 3600), 3600, 0);
        view_->m_tPlayPosition = kStart;
        view_->m_nPlayControl = 1;
        view_->SetStreamAccepted();
        // A 64 x 48 picture, red above and blue below; the picture record as
        // the decoder hands it: 32 bits, the bottom row first.
        pixels_.resize(64 * 48 * 4);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                BYTE* p = &pixels_[(static_cast<size_t>(y) * 64 + x) * 4];
                const bool top = 47 - y < 24;
                p[0] = top ? 0 : 255, p[1] = 0, p[2] = top ? 255 : 0, p[3] = 0;
            }
        picture_.dwKind = 2;
        picture_.header.biSize = 40;
        picture_.header.biWidth = 64;
        picture_.header.biHeight = 48;
        picture_.header.biPlanes = 1;
        picture_.header.biBitCount = 32;
        picture_.header.biSizeImage = 64 * 48 * 4;
        picture_.dwDataSize = 64 * 48 * 4;
        picture_.pData = pixels_.data();
    }
    void TearDown() override {
        ViewTest::TearDown();
        zyv::RegisterHostedControl(CTVSDecodeControl::kClassId, nullptr);
    }
    void Send(int channel, time_t t, WORD flags = 0) {
        ZYVI_FRAME_HEADER d{};
        d.dwTime = static_cast<DWORD>(t);
        d.wChannel = static_cast<WORD>(channel);
        d.wFlags = flags;
        view_->SendMessage(WM_PLAYBACK_PICTURE, reinterpret_cast<WPARAM>(&d), reinterpret_cast<LPARAM>(&picture_));
    }
    DWORD Shown(int tile) { return view_->Monitors()->GetMonitor(tile)->GetShownCount(); }

    static constexpr time_t kStart = 1800000000;
    std::vector<BYTE> pixels_;
    PLAYBACK_PICTURE picture_{};
};

// The decoder's controls behind the class id: a frame's time stamp queued,
// its decoded picture matched and handed to the view, drawn in camera 3's
// tile upright.
TEST_F(TruenView, ADecodedPictureReachesItsCamerasTileThroughTheDecoder) {
    zyv::RegisterHostedControl(CTVSDecodeControl::kClassId, [](REFCLSID) -> std::unique_ptr<zyv::HostedControl> {
        return std::make_unique<ScriptedTruen>();
    });
    g_nextHandle = 100;
    CPlaybackDecoder* decoder = view_->PlaybackDecoder();
    ASSERT_NE(decoder, nullptr);
    decoder->CreateTruenDecoder();
    ASSERT_EQ(decoder->GetTruenCount(), 1);
    decoder->SetPlayMode(1);
    ZYVI_FRAME_HEADER frame{};
    frame.dwTime = static_cast<DWORD>(kStart + 30);
    frame.wChannel = 3;
    frame.wFlags = 0x04;
    decoder->QueuePts(0, 7, frame);
    // 352 x 240 (resolution code 3), rows of 3,072 bytes top first: red
    // above, blue below.
    std::vector<BYTE> source(3072 * 240, 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 352; ++x) {
            BYTE* p = &source[static_cast<size_t>(y) * 3072 + x * 4];
            p[0] = y < 120 ? 0 : 255, p[2] = y < 120 ? 255 : 0;
        }
    const DWORD info[4] = {44, 0, 18, 3};
    const DWORD shown = Shown(1);
    decoder->OnDecodedPicture(100, 7, info, source.data());
    ASSERT_TRUE(Pump([&] { return Shown(1) > shown; })) << "camera 3 is the second tile";
    int top = 0, bottom = 0;
    ASSERT_TRUE(TileLuma(view_->Monitors()->GetMonitor(1), &top, &bottom));
    EXPECT_NEAR(top, kRedY, 3);
    EXPECT_NEAR(bottom, kBlueY, 3);
    EXPECT_EQ(view_->Monitors()->GetMonitor(1)->GetVideoFlags(), 0x04u);
    EXPECT_EQ(view_->m_tPlayPosition, view_->RecorderTimeToLocal(kStart + 30));
    decoder->DestroyTruenDecoders();
}

TEST_F(TruenView, PicturesOutsideTheWindowDirectionOrCamerasAreDropped) {
    const time_t base = view_->RecorderTimeToLocal(kStart) - kStart;  // the recorder clock's offset
    struct Case {
        const char* name;
        int channel;
        int offset;  // after the query start, recorder time
        int control;
        int tile;  // -1: not drawn
        bool moves;
    } cases[] = {
        {"camera 2 forward", 2, 100, 1, 0, true},
        {"camera 3 forward", 3, 101, 1, 1, true},
        {"older than the position, forward", 2, 50, 1, -1, false},
        {"older than the position, step forward", 3, 60, 3, -1, false},
        {"newer than the position, backward", 2, 200, 2, -1, false},
        {"older than the position, backward", 2, 90, 2, 0, true},
        {"newer than the position, step backward", 3, 95, 4, -1, false},
        {"camera 4: outside the masks", 4, 120, 1, -1, false},
        {"camera 0", 0, 120, 1, -1, false},
        {"after the query window", 2, 3700, 1, -1, false},
        {"paused: any time", 3, 30, 0x100, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->m_nPlayControl = c.control;
        const time_t position = view_->m_tPlayPosition;
        const DWORD shown0 = Shown(0), shown1 = Shown(1);
        Send(c.channel, kStart + c.offset);
        if (c.tile >= 0) {
            ASSERT_TRUE(Pump([&] { return Shown(c.tile) > (c.tile ? shown1 : shown0); }));
        } else {
            Settle();
        }
        EXPECT_EQ(Shown(0) - shown0 + Shown(1) - shown1, c.tile >= 0 ? 1u : 0u);
        EXPECT_EQ(view_->m_tPlayPosition, c.moves ? kStart + c.offset + base : position);
    }
    // Not while the stream is not accepted.
    view_->m_nPlayControl = 1;
    view_->ClearStreamAccepted();
    const unsigned rendered = view_->RenderedFrames();
    Send(2, kStart + 3000);
    Settle();
    EXPECT_EQ(view_->RenderedFrames(), rendered);
    EXPECT_NE(view_->m_tPlayPosition, kStart + 3000 + base);
}

// Formats: 2 and 257 are drawn, 1, 258, 259 and 0xFFFF move the position
// only, others too (traced); malformed pictures move nothing and draw
// nothing. On the backup tab pictures are drawn only with the preview.
TEST_F(TruenView, FormatsAndMalformedPicturesAndTheBackupPreview) {
    const time_t base = view_->RecorderTimeToLocal(kStart) - kStart;
    struct Case {
        const char* name;
        std::function<void(PLAYBACK_PICTURE&)> spoil;
        bool drawn, moves;
    } cases[] = {
        {"format 2", [](PLAYBACK_PICTURE&) {}, true, true},
        {"format 257", [](PLAYBACK_PICTURE& p) { p.dwKind = 257; }, true, true},
        {"format 1", [](PLAYBACK_PICTURE& p) { p.dwKind = 1; }, false, true},
        {"format 258", [](PLAYBACK_PICTURE& p) { p.dwKind = 258; }, false, true},
        {"format 0xFFFF", [](PLAYBACK_PICTURE& p) { p.dwKind = 0xFFFF; }, false, true},
        {"format 7", [](PLAYBACK_PICTURE& p) { p.dwKind = 7; }, false, true},
        {"header size 41", [](PLAYBACK_PICTURE& p) { p.header.biSize = 41; }, false, false},
        {"24 bits", [](PLAYBACK_PICTURE& p) { p.header.biBitCount = 24; }, false, false},
        {"no pixels", [](PLAYBACK_PICTURE& p) { p.pData = nullptr; }, false, false},
        {"short data", [](PLAYBACK_PICTURE& p) { p.dwDataSize = 100; }, false, false},
        {"width 0", [](PLAYBACK_PICTURE& p) { p.header.biWidth = 0; }, false, false},
        {"huge", [](PLAYBACK_PICTURE& p) { p.header.biWidth = 1 << 20; }, false, false},
    };
    int offset = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLAYBACK_PICTURE saved = picture_;
        c.spoil(picture_);
        const time_t position = view_->m_tPlayPosition;
        const DWORD shown = Shown(0);
        offset += 10;
        Send(2, kStart + offset);
        if (c.drawn) ASSERT_TRUE(Pump([&] { return Shown(0) > shown; }));
        else Settle();
        EXPECT_EQ(Shown(0) - shown, c.drawn ? 1u : 0u);
        EXPECT_EQ(view_->m_tPlayPosition, c.moves ? kStart + offset + base : position);
        picture_ = saved;
    }
    // The backup tab: the query's cameras, drawn only with the preview.
    view_->SetPageTab(2);
    view_->SetStreamAccepted();
    ASSERT_FALSE(view_->BackupPage()->IsPreviewChecked());
    const DWORD shown = Shown(0);
    Send(2, kStart + 1000);
    Settle();
    EXPECT_EQ(Shown(0), shown);
    EXPECT_EQ(view_->m_tPlayPosition, kStart + 1000 + base) << "the position follows all the same";
}

}  // namespace truenview
