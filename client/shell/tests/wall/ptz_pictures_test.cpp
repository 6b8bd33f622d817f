// The PTZ pane's speed slider and caption labels and the control panel's
// tips, as the operator sees and uses them on a live tile of the simulated
// recorder: the slider drawn from its pictures, dragged, disabled; the
// captions showing their pictures; the tips shown on hover.
#include "wall_fixture.h"

#include <panes/DialogRelayControl.h>
#include <panes/PtzButtons.h>

#include <mfc/resource.h>
#include <mfc/tooltipctrl.h>

#include <zyvtest/Picture.h>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kThumbFace = 0xE8E8E8, kClear = 0xFF00FF;

// A pane of template 1001 that keeps what its slider tells it, and the
// slider's position once the pane has handled each notification.
class CRecordingPane : public CDialogDockWindow7 {
public:
    struct Told {
        UINT message;
        WPARAM id;
        LPARAM pos;
        int after;
    };
    std::vector<Told> told;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_BITMAPSLIDER_MOVING && message != WM_BITMAPSLIDER_MOVED)
            return CDialogDockWindow7::WindowProc(message, wParam, lParam);
        const LRESULT r = CDialogDockWindow7::WindowProc(message, wParam, lParam);
        told.push_back({message, wParam, lParam, GetSpeedSlider().GetPos()});
        return r;
    }
};

class PtzPicturesTest : public walltest::LiveTileTest {
protected:
    // The window as the operator sees it.
    zyvtest::Pixels Shot(CWnd* w, const char* name) {
        Grab(w, name, 100);
        return zyvtest::Picture(shots_ + "/" + name + ".png").Rgb();
    }
    static zyvtest::Pixels Picture(UINT id) {
        HBITMAP b = ::LoadBitmap(nullptr, MAKEINTRESOURCE(id));
        if (!b) return {};
        zyvtest::Pixels p = zyvtest::Picture(b).Rgb();
        DeleteObject(reinterpret_cast<HGDIOBJ>(b));
        return p;
    }
    static DWORD At(const zyvtest::Pixels& img, int x, int y) { return img.At(x, y); }
    static bool AllGrey(const zyvtest::Pixels& img) {
        for (DWORD c : img.rgb)
            if ((c >> 16 & 0xFF) != (c >> 8 & 0xFF) || (c >> 8 & 0xFF) != (c & 0xFF)) return false;
        return true;
    }
    static bool Holds(const zyvtest::Pixels& img, DWORD colour) {
        for (DWORD c : img.rgb)
            if (c == colour) return true;
        return false;
    }
    // The tip shown once the mouse rests over the control.
    bool TipShows(CWnd* control, const char* text) {
        CRect r;
        control->GetClientRect(&r);
        if (!zyv::HoverWindow(control->GetSafeHwnd(), r.Width() / 2, r.Height() / 2)) return false;
        return PumpUntil([&] { return zyv::ShownToolTipText() == text; });
    }
};

// The speed slider of a pane: its thumb drawn over the channel at the
// position's place (7 pixels from the left at 0, 16 from the right at 6),
// without its corner colour; a drag tells the pane moving, then moved,
// with the slider's id and position, and the pane leaves the position
// where the drag put it; disabled, it is drawn in greys.
TEST_F(PtzPicturesTest, TheSpeedSliderIsDrawnFromItsPicturesAndTellsItsPane) {
    CRecordingPane pane;
    ASSERT_TRUE(pane.CreatePane(frame_));
    pane.MoveWindow(0, 0, 200, 420);
    pane.ShowWindow(SW_SHOW);
    CBitmapSlider& slider = pane.GetSpeedSlider();
    slider.EnableWindow(TRUE);
    CRect r;
    slider.GetClientRect(&r);
    ASSERT_EQ(r.Width(), 95);
    ASSERT_EQ(r.Height(), 21);

    struct Case {
        int pos, thumbX;
    };
    for (const Case c : {Case{6, 79}, Case{0, 7}}) {
        slider.SetPos(c.pos);
        const zyvtest::Pixels shot = Shot(&slider, c.pos ? "slider-at-6" : "slider-at-0");
        ASSERT_EQ(shot.width, 95);
        // The thumb's face left of its grip, two rows into its body.
        EXPECT_EQ(At(shot, c.thumbX - 3, 5), kThumbFace) << c.pos;
        EXPECT_NE(At(shot, (c.pos ? 7 : 79) - 3, 5), kThumbFace) << "no thumb at the other end, " << c.pos;
        EXPECT_FALSE(Holds(shot, kClear)) << c.pos;
        // The channel's groove beside the thumb and its sign in the right margin.
        EXPECT_EQ(At(shot, 43 + (c.pos ? -12 : 12), 10), At(Picture(592), 43 + (c.pos ? -12 : 12), 10));
        EXPECT_FALSE(AllGrey(shot));
    }

    // A drag from position 0 to the middle (position 3).
    pane.told.clear();
    ASSERT_TRUE(zyv::DragWindow(slider.GetSafeHwnd(), 7, 10, 43, 10));
    ASSERT_TRUE(PumpUntil([&] { return !pane.told.empty() && pane.told.back().message == WM_BITMAPSLIDER_MOVED; }));
    EXPECT_EQ(pane.told.front().message, WM_BITMAPSLIDER_MOVING);
    for (const CRecordingPane::Told& t : pane.told) {
        EXPECT_EQ(t.id, WPARAM(IDC_PTZ_SPEED));
        EXPECT_EQ(t.after, int(t.pos)) << "the pane keeps the slider's own position";
    }
    EXPECT_EQ(pane.told.back().pos, 3);
    EXPECT_EQ(slider.GetPos(), 3);

    // Disabled: greys only, and a click moves nothing.
    slider.EnableWindow(FALSE);
    EXPECT_TRUE(AllGrey(Shot(&slider, "slider-disabled")));
    pane.told.clear();
    zyv::ClickWindow(slider.GetSafeHwnd(), 80, 10);
    zyv::PumpUiEvents();
    EXPECT_TRUE(pane.told.empty());
    EXPECT_EQ(slider.GetPos(), 3);
    pane.DestroyWindow();
}

// The frame's pane on the live tile, driven by the mouse: a drag sets the
// speed, and a click on a direction button sends its press at that speed
// and its stop (the recorder counts speeds from 1).
TEST_F(PtzPicturesTest, TheDraggedSpeedReachesTheRecorder) {
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    CBitmapSlider& slider = pane->GetSpeedSlider();
    ASSERT_TRUE(slider.IsWindowEnabled());
    ASSERT_EQ(slider.GetPos(), 6);
    ASSERT_TRUE(zyv::DragWindow(slider.GetSafeHwnd(), 79, 10, 31, 10));
    ASSERT_TRUE(PumpUntil([&] { return slider.GetPos() == 2; })) << slider.GetPos();
    ASSERT_TRUE(zyv::ClickWindow(pane->GetPtzButton(1215)->GetSafeHwnd()));
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.controls.size() >= 2; }, std::chrono::seconds(30)));
    const std::vector<nvrsim::ControlCommand> got = sim_->Stats().controls;
    EXPECT_EQ(got[0].command, 3u);
    EXPECT_EQ(got[0].value, 3u);
    EXPECT_EQ(got[1].command, 0u);
}

// The captions show their pictures (the same picture in every state), each
// with its tip; the control panel's buttons show theirs, a disabled one
// too, and so do its tool-tip holders.
TEST_F(PtzPicturesTest, CaptionsShowTheirPicturesAndEveryTipShowsOnHover) {
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    const std::tuple<UINT, UINT, const char*> captions[] = {{1337, 1088, "Скорость PTZ "},
                                                            {1196, 437, "Предварительная установка положений"}};
    for (auto [id, bitmap, tip] : captions) {
        auto* label = dynamic_cast<CBitmapButton*>(CWnd::FromHandlePermanent(pane->GetDlgItem(id)->GetSafeHwnd()));
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->GetBitmapID(0), bitmap);
        EXPECT_EQ((label->GetStyle() & BS_TYPEMASK), DWORD(BS_OWNERDRAW));
        const zyvtest::Pixels want = Picture(bitmap),
                              shot = Shot(label, id == 1337 ? "caption-speed" : "caption-preset");
        ASSERT_EQ(want.width, 82);
        ASSERT_EQ(want.height, 21);
        ASSERT_EQ(shot.width, want.width) << id;
        ASSERT_EQ(shot.height, want.height) << id;
        EXPECT_EQ(shot, want) << "the label shows its picture, " << id;
        EXPECT_TRUE(Holds(want, 0x202830)) << "the caption's letters, " << id;
        EXPECT_TRUE(TipShows(label, tip)) << id << " shows " << zyv::ShownToolTipText();
    }
    EXPECT_NE(Picture(1088), Picture(437));
    EXPECT_NE(Picture(436), Picture(435));

    auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(View()->m_pControlPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(TipShows(panel->GetDlgItem(IDC_PANEL_FULLSCREEN), "Полный экран"));
    EXPECT_TRUE(TipShows(panel->GetDlgItem(IDC_PANEL_ZOOM), "Зум"));
    Select(3);  // an empty tile: the per-camera buttons are disabled
    ASSERT_FALSE(panel->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowEnabled());
    EXPECT_TRUE(TipShows(panel->GetDlgItem(IDC_PANEL_SNAPSHOT), "Скопировать экран"));
    const std::tuple<UINT, UINT, const char*> holders[] = {
        {IDC_PANEL_PRESET_TIP, 437, "Предварительная установка положений"},
        {IDC_PANEL_PATTERN_TIP, 436, "Схема"},
        {IDC_PANEL_AUX_TIP, 435, "Дополнительно"}};
    for (auto [id, bitmap, tip] : holders) {
        CBitmapButton* holder = panel->GetTipHolder(id);
        ASSERT_NE(holder, nullptr) << id;
        EXPECT_FALSE(holder->IsWindowVisible()) << id;
        EXPECT_EQ(holder->GetBitmapID(0), bitmap);
        holder->ShowWindow(SW_SHOW);  // hidden in the panel; shown here to be hovered
        EXPECT_TRUE(TipShows(holder, tip)) << id << " shows " << zyv::ShownToolTipText();
        holder->ShowWindow(SW_HIDE);
    }
    // The panel's hidden sliders: the vertical speed at 3, the volumes at 0.
    for (auto [id, pos, vertical] : {std::tuple{1129u, 3, true}, {1130u, 0, false}, {1131u, 0, false}}) {
        CBitmapSlider* s = panel->GetPanelSlider(id);
        ASSERT_NE(s, nullptr) << id;
        EXPECT_EQ(s->GetPos(), pos) << id;
        EXPECT_EQ(s->IsVertical() != FALSE, vertical) << id;
        EXPECT_FALSE(s->IsWindowVisible()) << id;
    }
}

// The relay window: each relay's shown picture is its own (its number, lit
// when usable, greyed and struck through when not), its buttons the on and
// off faces.
TEST_F(PtzPicturesTest, TheRelayWindowShowsEachRelaysPicture) {
    CDialogRelayControl* relay = frame_->GetRelayControl();
    View()->SendMessage(WM_MONITORRELAY, 1, 0);
    ASSERT_TRUE(relay->IsWindowVisible());
    Grab(relay, "relay-window");
    int usable = 0;
    for (int k : {1, 2, 9, 10, 31, 32, 33, 36}) {
        CWnd* on = relay->GetDlgItem(IDC_RELAY_USABLE_FIRST + UINT(k - 1));
        CWnd* off = relay->GetDlgItem(IDC_RELAY_UNUSABLE_FIRST + UINT(k - 1));
        ASSERT_NE(on->IsWindowVisible(), off->IsWindowVisible()) << k;
        const bool shown = on->IsWindowVisible() != FALSE;
        usable += shown;
        const std::string name = "relay-" + std::to_string(k);
        const zyvtest::Pixels want = Picture(RelayPictureId(k, shown));
        ASSERT_EQ(want.width, 30) << k;
        ASSERT_EQ(want.height, 15) << k;
        EXPECT_EQ(Shot(shown ? on : off, name.c_str()).Part(0, 0, 30, 15), want) << k;
    }
    EXPECT_GT(usable, 0);
    EXPECT_NE(Picture(RelayPictureId(3, true)), Picture(RelayPictureId(4, true)));
    EXPECT_NE(Picture(RelayPictureId(3, true)), Picture(RelayPictureId(3, false)));
    for (UINT id : {UINT(IDC_RELAY_ON_FIRST), UINT(IDC_RELAY_OFF_FIRST + 35)}) {
        auto* b =
            dynamic_cast<CToolTipRessourceButton*>(CWnd::FromHandlePermanent(relay->GetDlgItem(id)->GetSafeHwnd()));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetBitmapID(), id == IDC_RELAY_ON_FIRST ? 1112u : 1111u);
        EXPECT_NE(zyv::res::FindBitmap(b->GetBitmapID()), nullptr);
    }
    relay->ShowWindow(SW_HIDE);
}

}  // namespace
